// End to end: two or four real sr1-prism processes fly the sample mission together through the
// test lobby, coturn's STUN and their UDP links, each test in a fresh network namespace, on the
// test clock with a fixed seed and scripted input. Every PC runs every step alike (the lock-step's
// checksum lines and the recorder's per-step sums agree), each draws its own pilot's view, and
// all see the same outcome; over the relay alone and over a loopback that loses packets too. A
// PC whose simulation is nudged on purpose is stopped by the checksum check; every datagram of
// the lock-step has its message's exact length; each PC's recording replays step for step.
#include "coop/coopnet_packet.h"
#include "tests/campaign/direct_flight.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/coop_network.h"
#include "tests/support/net_namespace.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSeed = 7;
// The waits follow the PCs' progress, not the machine's speed: a PC is stuck when it printed
// nothing for longer than the game ever waits in silence before it gives up on its own (15 s for
// the lobby or a seat, 60 s for a step), and the caps only end a run that never stops printing.
constexpr int kSeatStallMs = 30000;
constexpr int kSeatCapMs = 180000;
constexpr int kFlightStallMs = 75000; // every PC together; a hang fails with the logs
constexpr int kFlightCapMs = 600000;
// The game's own word that a PC will not take part: it flies alone or waits no more for a seat.
const std::vector<std::string> kGaveUp = {"co-op: no lobby", "co-op: no game started",
                                          "co-op: not enough players came",
                                          "co-op: waiting for the host to start"};

// Each message kind of the lock-step and its payload's length.
const std::map<int, size_t> kMessageBytes = {{1, 46}, {2, 474}, {3, 5}, {4, 5}, {5, 382}};

std::string Script(const char* name) {
    return "@" + std::string(PRISM_SOURCE_DIR) + "/tests/coop/golden/" + name;
}

struct Wing {
    int pcs = 2;
    std::vector<std::string> lobby_args;          // e.g. the relay's dead candidates
    std::vector<std::string> every_env;           // for every PC
    std::map<int, std::vector<std::string>> env;  // for one PC (0 the host)
    bool record = false;                          // SR1_PRISM_FLIGHT_RECORD on every PC
    int dump_ms = 0;                              // frame dumps every so many ms (0: none)
};

// The step at which the run's flight ended, and why ("the player ejected"); -1 when it didn't.
int EndedAtStep(const std::string& log, std::string* why = nullptr) {
    const size_t at = log.find("flight: ended at step ");
    int step = -1;
    if (at == std::string::npos || std::sscanf(log.c_str() + at, "flight: ended at step %d", &step) != 1)
        return -1;
    const size_t colon = log.find(": ", at + 22);
    if (why && colon != std::string::npos) *why = log.substr(colon + 2, log.find('\n', colon) - colon - 2);
    return step;
}

// The pilot this PC flew: the lobby's seat.
int FlownPilot(const std::string& log) {
    const std::string started = "co-op: started: ";
    const size_t at = log.find(started);
    int pilots = 0, pilot = -1;
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at, "co-op: started: %d pilots, this PC flies pilot %d", &pilots,
                    &pilot) != 2)
        return -1;
    return pilot;
}

struct PcRun {
    ProgramRun run;
    std::string gamedat, dumps, recording;
};

struct Flown {
    std::vector<PcRun> pcs;
    std::string failure; // set when the wing could not start or a PC hung
};

std::string Tail(const std::string& text, size_t bytes = 4000) {
    return text.size() <= bytes ? text : "..." + text.substr(text.size() - bytes);
}

// What every PC printed, for a failure's message.
std::string Logs(const Flown& flown) {
    std::string out;
    for (size_t i = 0; i < flown.pcs.size(); ++i)
        out += "\n---- PC " + std::to_string(i) + " (status " +
               std::to_string(flown.pcs[i].run.status) + ") ----\n" +
               Tail(flown.pcs[i].run.errors);
    return out;
}

// Ends every PC started so far, keeping what each printed and how it ended (-1: killed).
void StopAll(std::vector<std::unique_ptr<Background>>& processes, Flown* flown) {
    for (size_t i = 0; i < processes.size(); ++i) {
        processes[i]->Stop();
        flown->pcs[i].run.status = processes[i]->Status();
        flown->pcs[i].run.timed_out = processes[i]->Status() == -1;
        flown->pcs[i].run.errors = processes[i]->Errors();
        flown->pcs[i].run.output = processes[i]->Output();
    }
}

// Waits until every PC ended, while some PC's standard error still grows; the PCs still running
// when none did for kFlightStallMs (or at the cap) are named in the failure.
void AwaitTheEnd(std::vector<std::unique_ptr<Background>>& processes, Flown* flown) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto grew = start;
    size_t printed = 0;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    for (;;) {
        bool all_ended = true;
        for (auto& process : processes)
            all_ended = process->Ended() && all_ended;
        if (all_ended) return;
        size_t now_printed = 0;
        for (auto& process : processes)
            now_printed += process->Errors().size();
        const auto now = Clock::now();
        if (now_printed != printed) {
            printed = now_printed;
            grew = now;
        }
        if (ms(now - grew) > kFlightStallMs || ms(now - start) > kFlightCapMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (size_t pc = 0; pc < processes.size(); ++pc)
        if (!processes[pc]->Ended())
            flown->failure += (flown->failure.empty() ? "" : "; ") + std::string("PC ") +
                              std::to_string(pc) + " hung";
}

// The wing flies: the lobby and STUN start, the host hosts, the joiners join with its game's
// code, and everyone flies to the end; every wait is bounded, and a PC still running at the bound
// is killed.
Flown FlyTogether(const TempDir& dir, const Wing& wing) {
    Flown flown;
    auto stun = StartStun(dir);
    if (!stun) {
        flown.failure = "coturn (turnserver) is missing or never listened";
        return flown;
    }
    std::vector<std::string> lobby_argv = {BuiltProgram("sr1-test-lobby")};
    lobby_argv.insert(lobby_argv.end(), wing.lobby_args.begin(), wing.lobby_args.end());
    Background lobby(dir, "lobby", lobby_argv);
    const int port = LobbyPort(lobby);
    if (port <= 0) {
        flown.failure = "the test lobby said no port: " + lobby.Errors();
        return flown;
    }
    std::vector<std::unique_ptr<Background>> processes;
    flown.pcs.resize(size_t(wing.pcs));
    std::string code;
    for (int pc = 0; pc < wing.pcs; ++pc) {
        PcRun& out = flown.pcs[size_t(pc)];
        const std::string home = dir / ("pc" + std::to_string(pc));
        std::string error;
        if (!CopySampleSet(home, &error)) {
            flown.failure = error;
            return flown;
        }
        out.gamedat = home + "/SR1/GAMEDAT";
        out.dumps = home + "/dumps";
        out.recording = home + "/flight.rec";
        WriteFile(out.dumps + "/.keep", "");
        ScriptedRun run;
        run.script = Script("flight.script");
        run.dump_dir = wing.dump_ms > 0 ? out.dumps : "";
        run.dump_ms = wing.dump_ms > 0 ? wing.dump_ms : 1;
        AddDirectFlightSettings(&run, kSeed);
        run.env.push_back("SR1_PRISM_LOBBY=" + LobbyAddress(port));
        run.env.push_back("SR1_PRISM_STUN=" + StunAddress());
        run.env.push_back("SR1_PRISM_COOP_NAME=" + std::string(pc == 0 ? "Host" : "Wing") +
                          std::to_string(pc));
        if (pc == 0) {
            run.env.push_back("SR1_PRISM_COOP_HOST=1");
            run.env.push_back("SR1_PRISM_COOP_PLAYERS=" + std::to_string(wing.pcs));
        } else {
            run.env.push_back("SR1_PRISM_COOP_JOIN=" + code);
        }
        if (wing.record) run.env.push_back("SR1_PRISM_FLIGHT_RECORD=" + out.recording);
        run.env.insert(run.env.end(), wing.every_env.begin(), wing.every_env.end());
        if (wing.env.count(pc))
            run.env.insert(run.env.end(), wing.env.at(pc).begin(), wing.env.at(pc).end());
        processes.push_back(std::make_unique<Background>(dir, "pc" + std::to_string(pc),
                                                         SampleSeriesFlight(1),
                                                         ScriptedEnvironment(run), out.gamedat));
        Background& started = *processes.back();
        if (pc > 0) {
            // Seats go in the order the joiners reach the lobby: one at a time, PC n is pilot n.
            const Background::LineWait seated =
                started.AwaitErrorLine("co-op net: joined game ", kGaveUp, kSeatStallMs, kSeatCapMs);
            if (seated.line.empty()) {
                flown.failure = "PC " + std::to_string(pc) + " took no seat: " + seated.why;
                StopAll(processes, &flown);
                return flown;
            }
        } else {
            // "co-op: hosting game CODE; waiting for N pilots"
            const std::string hosting = "co-op: hosting game ";
            const Background::LineWait hosted =
                started.AwaitErrorLine(hosting, kGaveUp, kSeatStallMs, kSeatCapMs);
            const std::string& line = hosted.line;
            code = line.empty() ? "" : line.substr(hosting.size(), line.find(';') - hosting.size());
            if (code.empty()) {
                flown.failure = "the host hosted no game: " + hosted.why;
                StopAll(processes, &flown);
                return flown;
            }
        }
    }
    AwaitTheEnd(processes, &flown);
    StopAll(processes, &flown);
    return flown;
}

// The lock-step's checksum lines, without the time each PC printed.
std::vector<std::string> ChecksumLines(const std::string& log) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(log)) {
        if (line.rfind("co-op: step ", 0) != 0) continue;
        const size_t at = line.find(" at ");
        out.push_back(line.substr(0, at));
    }
    return out;
}

// Each step's number and sums from a recording's first flight, a co-op one (version 5: a
// 16-byte co-op block after the header, 44 bytes of pilots' commands after each step); empty
// when it can't be read.
std::vector<std::string> RecordedSums(const std::string& path) {
    const std::string file = ReadFile(path);
    std::vector<std::string> steps;
    constexpr size_t kHeader = 156 + 16, kStep = 220 + 44, kSumsAt = 92, kSums = 128;
    if (file.size() < kHeader || file.compare(0, 4, "SRRP") != 0 || file[4] != 5 ||
        file.compare(156, 4, "COOP") != 0)
        return steps;
    for (size_t at = kHeader; at + kStep <= file.size() && file.compare(at, 4, "STEP") == 0 &&
                              file.compare(at + 220, 4, "PCMD") == 0;
         at += kStep)
        steps.push_back(file.substr(at + 4, 4) + file.substr(at + kSumsAt, kSums));
    return steps;
}

// The lock-step's messages among the datagrams: each data packet's payload kind and length.
struct WireMessage {
    int kind;
    size_t length;
};
std::vector<WireMessage> LockstepMessages(const std::vector<LoopbackDatagram>& datagrams) {
    std::vector<WireMessage> out;
    for (const LoopbackDatagram& d : datagrams) {
        if (d.head.size() <= size_t(COOPNET_HEADER_SIZE) || std::memcmp(d.head.data(), "SRPR", 4))
            continue;
        if (d.head[8] != COOPNET_DATA) continue;
        out.push_back({d.head[COOPNET_HEADER_SIZE], d.length - COOPNET_HEADER_SIZE});
    }
    return out;
}

// The same flight with every lock-step message it put on loopback, read from the packets.
Flown FlyCaptured(const TempDir& dir, const Wing& wing, std::vector<WireMessage>* messages) {
    LoopbackCapture capture;
    std::string why;
    if (!capture.Ok(&why)) {
        Flown flown;
        flown.failure = "no loopback capture: " + why;
        return flown;
    }
    Flown flown = FlyTogether(dir, wing);
    *messages = LockstepMessages(capture.Stop());
    return flown;
}

// Every message has its kind's exact length; returns how many of each kind came.
std::map<int, int> ExpectExactLengths(const std::vector<WireMessage>& messages) {
    std::map<int, int> counts;
    std::map<std::pair<int, size_t>, int> wrong;
    for (const WireMessage& m : messages) {
        const auto known = kMessageBytes.find(m.kind);
        if (known == kMessageBytes.end() || known->second != m.length)
            ++wrong[{m.kind, m.length}];
        else
            ++counts[m.kind];
    }
    for (const auto& [form, count] : wrong)
        ADD_FAILURE() << count << " payloads of kind " << form.first << " with " << form.second
                      << " bytes";
    return counts;
}

// The flight ended the same on every PC, and every PC ran every step alike; `ending` is why the
// host's ended (null: whatever it was, the same on every PC).
void ExpectOneFlight(const Flown& flown, const char* ending = "the player ejected") {
    ASSERT_EQ(flown.failure, "") << Logs(flown);
    int state0 = -1, kills0 = -1;
    ASSERT_TRUE(ReadFlightOver(flown.pcs[0].run.errors, &state0, &kills0)) << Logs(flown);
    const std::vector<std::string> sums0 = ChecksumLines(flown.pcs[0].run.errors);
    EXPECT_GE(sums0.size(), 2u) << "a checksum line every 100 steps" << Logs(flown);
    std::set<int> pilots;
    std::string why;
    EXPECT_GT(EndedAtStep(flown.pcs[0].run.errors, &why), 100) << Logs(flown);
    if (ending) {
        EXPECT_EQ(why, ending) << Logs(flown);
    }
    for (size_t pc = 0; pc < flown.pcs.size(); ++pc) {
        const std::string& log = flown.pcs[pc].run.errors;
        ExpectCleanExit(flown.pcs[pc].run);
        EXPECT_NE(log.find("co-op: started: " + std::to_string(flown.pcs.size()) + " pilots"),
                  std::string::npos)
            << "PC " << pc << Logs(flown);
        pilots.insert(FlownPilot(log));
        EXPECT_EQ(FlownPilot(log), int(pc));
        std::string pc_why;
        EXPECT_EQ(EndedAtStep(log, &pc_why), EndedAtStep(flown.pcs[0].run.errors)) << "PC " << pc;
        EXPECT_EQ(pc_why, why) << "PC " << pc << Logs(flown);
        int state = -1, kills = -1;
        EXPECT_TRUE(ReadFlightOver(log, &state, &kills)) << "PC " << pc;
        EXPECT_EQ(state, state0) << "PC " << pc;
        EXPECT_EQ(kills, kills0) << "PC " << pc;
        EXPECT_EQ(ChecksumLines(log), sums0) << "PC " << pc;
        EXPECT_EQ(log.find("differs from the host's"), std::string::npos) << "PC " << pc;
        EXPECT_EQ(log.find("missions differ"), std::string::npos) << "PC " << pc;
        EXPECT_EQ(log.find("flying alone"), std::string::npos) << "PC " << pc;
    }
    EXPECT_EQ(pilots.size(), flown.pcs.size()) << "one pilot each";
}

// Every PC's recording holds the same sums for each step of the flight, and every step.
void ExpectRecordingsAlike(const Flown& flown) {
    const std::vector<std::string> host = RecordedSums(flown.pcs[0].recording);
    EXPECT_EQ(host.size(), size_t(EndedAtStep(flown.pcs[0].run.errors))) << "a record a step";
    for (size_t pc = 1; pc < flown.pcs.size(); ++pc)
        EXPECT_EQ(RecordedSums(flown.pcs[pc].recording), host) << "PC " << pc;
}

// Each joiner sent the host its commands (kind 1) and heard the shared steps (kind 2) once a
// frame at least: a frame is a step.
void ExpectAMessageEachWayAFrame(const Flown& flown, const std::map<int, int>& counts) {
    const int frames = EndedAtStep(flown.pcs[0].run.errors);
    const int joiners = int(flown.pcs.size()) - 1;
    for (int kind : {1, 2})
        EXPECT_GE(counts.count(kind) ? counts.at(kind) : 0, joiners * frames) << "kind " << kind;
}

TEST(CoopLockstepEndToEnd, TwoPcsFlyTheMissionAlikeEachInItsOwnPilotsView) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Wing wing;
    wing.dump_ms = 4000;
    wing.record = true;
    std::vector<WireMessage> messages;
    const Flown flown = FlyCaptured(dir, wing, &messages);
    ExpectOneFlight(flown);
    if (HasFatalFailure()) return;

    ExpectRecordingsAlike(flown);

    // Pilot 1's PC draws from pilot 1's fighter: its pictures of the flight are not the host's
    // (the first dump is of the program's first present, before the flight).
    const std::vector<BmpImage> host_frames = ReadFrameDumps(flown.pcs[0].dumps);
    const std::vector<BmpImage> wing_frames = ReadFrameDumps(flown.pcs[1].dumps);
    ASSERT_GE(host_frames.size(), 3u);
    ASSERT_GE(wing_frames.size(), 3u);
    for (size_t i = 1; i < std::min(host_frames.size(), wing_frames.size()); ++i)
        EXPECT_NE(wing_frames[i].indices, host_frames[i].indices) << "frame " << i;

    ExpectAMessageEachWayAFrame(flown, ExpectExactLengths(messages));
}

TEST(CoopLockstepEndToEnd, FourPcsFlyTheMissionAlikeEachInItsOwnPilotsView) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Wing wing;
    wing.pcs = 4;
    wing.dump_ms = 4000;
    wing.record = true;
    std::vector<WireMessage> messages;
    const Flown flown = FlyCaptured(dir, wing, &messages);
    // Four fighters flying one script close together: the host's is lost before its pilot can
    // eject, on every PC at the same step.
    ExpectOneFlight(flown, nullptr);
    if (HasFatalFailure()) return;
    ExpectRecordingsAlike(flown);
    std::vector<std::vector<BmpImage>> frames;
    for (const PcRun& pc : flown.pcs)
        frames.push_back(ReadFrameDumps(pc.dumps));
    // Four fighters, four pictures. Each PC's clock runs on its own (the lock-step waits for
    // the others), so the dumps are of nearby moments, not of one step.
    for (size_t a = 0; a < frames.size(); ++a) {
        ASSERT_GE(frames[a].size(), 3u) << "PC " << a;
        for (size_t b = a + 1; b < frames.size(); ++b)
            EXPECT_NE(frames[a][2].indices, frames[b][2].indices) << "PCs " << a << ", " << b;
    }
    ExpectAMessageEachWayAFrame(flown, ExpectExactLengths(messages));
}

TEST(CoopLockstepEndToEnd, APerturbedJoinerIsStoppedAtTheFirstDifferingStep) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    // Pilot 1's PC alone runs step 100 differently; pilot 2's stays with the host.
    Wing wing;
    wing.pcs = 3;
    wing.env[1] = {"SR1_PRISM_COOP_TEST_PERTURB=100"};
    std::vector<WireMessage> messages;
    const Flown flown = FlyCaptured(dir, wing, &messages);
    ASSERT_EQ(flown.failure, "") << Logs(flown);
    const std::string& host = flown.pcs[0].run.errors;
    EXPECT_NE(host.find("co-op: pilot 1's mission differs from the host's at step 100: stopping "
                        "the flight\n"),
              std::string::npos)
        << Logs(flown);
    EXPECT_EQ(host.find("co-op: pilot 2's mission differs"), std::string::npos) << Logs(flown);
    EXPECT_NE(host.find("recent: the host: a player's mission differs"), std::string::npos);
    EXPECT_NE(flown.pcs[1].run.errors.find("co-op: test switch: this PC's simulation nudged at "
                                           "step 100\n"),
              std::string::npos);
    for (size_t pc = 0; pc < flown.pcs.size(); ++pc) {
        const std::string& log = flown.pcs[pc].run.errors;
        ExpectCleanExit(flown.pcs[pc].run);
        if (pc > 0) {
            EXPECT_NE(log.find("co-op: the host says our missions differ: stopping the flight\n"),
                      std::string::npos)
                << "PC " << pc << Logs(flown);
            EXPECT_NE(log.find("recent: a player: the host says the missions differ"),
                      std::string::npos)
                << "PC " << pc;
        }
        // Stopped within the few steps the word takes, not flown on to the mission's end.
        std::string why;
        const int ended = EndedAtStep(log, &why);
        EXPECT_GE(ended, 100) << "PC " << pc << Logs(flown);
        EXPECT_LE(ended, 110) << "PC " << pc << Logs(flown);
        EXPECT_NE(why, "the player ejected") << "PC " << pc;
    }
    // The sums agree at step 0 and part at step 100 on pilot 1's PC only.
    const std::vector<std::string> sums = ChecksumLines(host);
    ASSERT_EQ(sums.size(), 2u) << Logs(flown);
    EXPECT_EQ(sums[1].rfind("co-op: step 100 checksum", 0), 0u) << sums[1];
    // Pilot 1's PC logged the sum it sent; the host's word may reach pilot 2's PC before that
    // PC logs its own sum of step 100, and when it does log it, the sum is the host's.
    for (size_t pc = 1; pc < flown.pcs.size(); ++pc) {
        const std::vector<std::string> lines = ChecksumLines(flown.pcs[pc].run.errors);
        ASSERT_GE(lines.size(), pc == 1 ? 2u : 1u) << "PC " << pc << Logs(flown);
        ASSERT_LE(lines.size(), 2u) << "PC " << pc;
        EXPECT_EQ(lines[0], sums[0]) << "PC " << pc;
        if (pc == 1) {
            EXPECT_NE(lines[1], sums[1]) << "pilot 1's PC parts";
        } else if (lines.size() == 2) {
            EXPECT_EQ(lines[1], sums[1]) << "PC " << pc << " stays with the host";
        }
    }
    // The host told both joiners, in 5 bytes each.
    const std::map<int, int> counts = ExpectExactLengths(messages);
    EXPECT_GE(counts.count(3) ? counts.at(3) : 0, 2);
}

TEST(CoopLockstepEndToEnd, TheLobbysRelayAloneCarriesTheFlight) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    // Every candidate the lobby forwards is a port no one listens on.
    Wing wing;
    wing.lobby_args = {"--dead-candidates", "9"};
    wing.record = true;
    std::vector<WireMessage> messages;
    const Flown flown = FlyCaptured(dir, wing, &messages);
    ExpectOneFlight(flown);
    if (HasFatalFailure()) return;
    for (const PcRun& pc : flown.pcs)
        EXPECT_NE(pc.run.errors.find("through the lobby (no way straight through)"),
                  std::string::npos)
            << pc.run.errors;
    ExpectRecordingsAlike(flown);
    EXPECT_EQ(messages.size(), 0u) << "no lock-step message went straight through";
}

TEST(CoopLockstepEndToEnd, ALossyLoopbackCostsTheFlightNothing) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    // One datagram in twenty between the PCs is lost (STUN's are spared, so every PC learns its
    // address at once): each frame's message carries the last four steps again.
    std::string error;
    ASSERT_TRUE(LoadNftRules(dir, R"(table inet prism_loss {
  counter lost {}
  chain out {
    type filter hook output priority 0; policy accept;
    oifname "lo" udp sport != 3478 udp dport != 3478 numgen random mod 100 < 5 counter name "lost" drop
  }
}
)",
                             &error))
        << error;
    Wing wing;
    wing.record = true;
    const Flown flown = FlyTogether(dir, wing);
    ExpectOneFlight(flown);
    if (HasFatalFailure()) return;
    ExpectRecordingsAlike(flown);
    EXPECT_GT(NftCounterPackets("prism_loss", "lost"), 10) << "datagrams were lost";
}

TEST(CoopLockstepEndToEnd, EveryPcsRecordingReplaysStepForStep) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    // Each recording holds every step's shared input and the commands that steered the other
    // pilots' fighters. A replay flies without a network and without any co-op setting: the
    // recording's seats place the same fighters, its commands steer them, and it starts as the
    // co-op start did, its idle objects settled.
    Wing wing;
    wing.record = true;
    const Flown flown = FlyTogether(dir, wing);
    ExpectOneFlight(flown);
    if (HasFatalFailure()) return;
    for (size_t pc = 0; pc < flown.pcs.size(); ++pc) {
        ScriptedRun run;
        run.script = Script("flight.script"); // the live input is not taken in a replay
        run.env = {"SR1_PRISM_FLIGHT_REPLAY=" + flown.pcs[pc].recording};
        const ProgramRun replay = FlySampleSeries(flown.pcs[pc].gamedat, 1, kSeed, run);
        ExpectCleanExit(replay);
        const size_t steps = RecordedSums(flown.pcs[pc].recording).size();
        EXPECT_GT(steps, 100u);
        EXPECT_NE(replay.errors.find("replay: a co-op flight of 2 pilots, recorded by pilot " +
                                     std::to_string(pc) + "\n"),
                  std::string::npos)
            << Tail(replay.errors);
        EXPECT_NE(replay.errors.find("replay: all " + std::to_string(steps) + " steps matched\n"),
                  std::string::npos)
            << "PC " << pc << "'s recording\n"
            << Tail(replay.errors);
    }
}

// Without a network, in the test mode of one PC, a test bot flies the seat no one sits in.
TEST(CoopLockstepEndToEnd, ATestBotFliesTheEmptySeat) {
    auto fly = [](bool bots) {
        TempDir dir;
        std::string error;
        EXPECT_TRUE(CopySampleSet(dir.path(), &error)) << error;
        ScriptedRun run;
        run.script = Script("flight.script");
        run.env = {"SR1_PRISM_COOP=1", "SR1_PRISM_COOP_PILOTS=2",
                   std::string("SR1_PRISM_COOP_BOTS=") + (bots ? "1" : "0"),
                   "SR1_PRISM_FLIGHT_TRACE_STEPS=60-60"};
        return FlySampleSeries(dir / "SR1/GAMEDAT", 1, kSeed, run);
    };
    const ProgramRun alone = fly(false);
    const ProgramRun botted = fly(true);
    ExpectCleanExit(alone);
    ExpectCleanExit(botted);
    // Pilot 1's fighter (slot 3) stands elsewhere at step 60 once the bot steers it; the
    // host's flight is the same up to the bot's first shot.
    auto slot3 = [](const std::string& log) {
        const size_t at = log.find("  object 3 ");
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    };
    ASSERT_NE(slot3(alone.errors), "") << alone.errors;
    EXPECT_NE(slot3(botted.errors), slot3(alone.errors));
    EXPECT_GT(EndedAtStep(botted.errors), 60) << botted.errors;
}

// The strongest frequency (10 Hz steps, 100 to 2000 Hz) of `count` samples from `from`.
double StrongestHz(const std::vector<int16_t>& samples, size_t from, size_t count) {
    double best_hz = 0, best_power = -1;
    for (int hz = 100; hz <= 2000; hz += 10) {
        // Goertzel's single bin.
        const double w = 2.0 * M_PI * hz / 16000.0, c = 2.0 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (size_t i = from; i < from + count; ++i) {
            const double s0 = samples[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > best_power) best_power = power, best_hz = hz;
    }
    return best_hz;
}

TEST(CoopLockstepEndToEnd, TheHostsVoiceToneIsHeardByTheJoinerAndShownAsTalking) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Wing wing;
    wing.env[0] = {"SR1_PRISM_VOICE_TONE=440"};
    // SDL's dummy driver opens one output device a process: the joiner's game mixer and its voice
    // chat play through the disk driver.
    wing.env[1] = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "joiner-out.raw"),
                   "SR1_PRISM_VOICE_DUMP=" + (dir / "voice.raw"),
                   "SR1_PRISM_LOBBY_DUMP=" + (dir / "overlay")};
    const Flown flown = FlyTogether(dir, wing);
    ExpectOneFlight(flown);
    if (HasFatalFailure()) return;
    const std::string& host = flown.pcs[0].run.errors;
    const std::string& joiner = flown.pcs[1].run.errors;
    EXPECT_NE(host.find("voice chat: talking\n"), std::string::npos) << Logs(flown);
    EXPECT_NE(joiner.find("voice chat: talking now 1\n"), std::string::npos) << Logs(flown);
    // The dump: the longest sounding stretch, measured in its middle.
    const std::string raw = ReadFile(dir / "voice.raw");
    std::vector<int16_t> heard(raw.size() / 2);
    std::memcpy(heard.data(), raw.data(), heard.size() * 2);
    size_t best_start = 0, best_length = 0, start = 0;
    for (size_t i = 0; i <= heard.size(); ++i) {
        // Sounding: some sample of the last 40 (over a tenth of the tone's period) is loud.
        bool loud = false;
        for (size_t k = i >= 40 ? i - 40 : 0; i < heard.size() && k <= i; ++k)
            loud = loud || std::abs(int(heard[k])) > 3000;
        if (!loud || i == heard.size()) {
            if (i - start > best_length) best_length = i - start, best_start = start;
            start = i + 1;
        }
    }
    ASSERT_GE(best_length, 4096u) << "no quarter second of the tone in " << heard.size()
                                  << " samples" << Logs(flown);
    EXPECT_EQ(StrongestHz(heard, best_start + (best_length - 4096) / 2, 4096), 440.0);
    // The overlay named the host while the flight ran.
    BmpImage overlay;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(dir / "overlay-voice.bmp", &overlay, &error)) << error << Logs(flown);
    int green = 0;
    for (uint32_t pixel : overlay.argb) {
        const int r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
        green += g > 150 && g > r + 60 && g > b + 20;
    }
    EXPECT_GT(green, 20) << "the talking pill's green outline and bars";
}

} // namespace
