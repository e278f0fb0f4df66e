// The golden recording of every sample mission (made by the optimised build from one scripted
// input, `scripts/prism golden`) replays with every step matching: in this process without a
// window or drawing, each in a child of its own so that it starts as a fresh run of the game;
// and end to end through the real sr1-prism for one of them. The real program also records a
// flight, replays it, and replays a copy with one input changed.
//
// PRISM_UPDATE_GOLDEN=1 records the golden flights anew with the program under test first; the
// new recording must then replay as any kept one does.
#include "coop/flight_recording.h"
#include "tests/support/golden.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/hidden_window.h"
#include "tests/support/test_support.h"
#include "tools/replay/headless_replay.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kGolden = std::string(PRISM_SOURCE_DIR) + "/tests/coop/golden";

struct Mission {
    int series, mission;
};

// The settings `scripts/prism golden` records with.
ProgramRun FlyMission(const std::string& gamedat, Mission m, const std::string& script,
                      const std::vector<std::string>& extra) {
    TempDir dumps;
    ScriptedRun run;
    run.script = script;
    run.dump_dir = dumps.path();
    run.dump_ms = 100000000;
    run.timeout_s = 120;
    run.env = {"SR1_PRISM_TEST_CLOCK=1",
               "SR1_PRISM_FLIGHT_SEED=" + std::to_string(m.series * 10 + m.mission),
               "SR1_PRISM_WINDOW=320x200"};
    run.env.insert(run.env.end(), extra.begin(), extra.end());
    return RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "l", "s" + std::to_string(m.series),
                        "m" + std::to_string(m.mission)},
                       gamedat, run);
}

size_t StepsIn(const std::string& bytes) {
    return bytes.size() < RECORDING_HEADER_SIZE_BYTES
               ? 0
               : (bytes.size() - RECORDING_HEADER_SIZE_BYTES) / STEP_RECORD_SIZE_BYTES;
}

std::string GoldenFile(Mission m) {
    return kGolden + "/series" + std::to_string(m.series) + "_mission" + std::to_string(m.mission) +
           ".rec";
}

// What a replay reports.
struct ChildReplay {
    int32_t started, series, mission, arcade_state;
    uint32_t steps, recorded, matched, differed;
    char error[200];
};

// The recordings replayed in this program's code, in a child process that starts from this
// process's fresh state, as a run of the game starts: the child enters the data once and
// replays each recording in a child of its own, so that every flight starts from that state.
// Each replay's log (the entry's log first) comes back in `logs`.
std::vector<ChildReplay> ReplaysInChild(const std::vector<std::string>& recordings,
                                        std::vector<std::string>* logs) {
    TempDir dir;
    const std::string enter_log = dir / "enter.log";
    auto log_file = [&](size_t i) { return dir / ("replay" + std::to_string(i) + ".log"); };
    auto report_file = [&](size_t i) { return dir / ("replay" + std::to_string(i) + ".report"); };
    // Written here: the child's copy of the set would outlive it.
    const std::string sr1 = ProgramSampleGamedat() + "/..";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // A replay that hangs ends its child, and the test fails.
        alarm(unsigned(120 + 2 * recordings.size()));
        if (std::freopen(enter_log.c_str(), "w", stderr) == nullptr) _exit(2);
        std::string error;
        HiddenWindow window(320, 200);
        if (!window.get())
            error = std::string("no hidden window: ") + TestVideoError();
        else
            headless_replay_enter(sr1, window.get(), &error);
        std::fflush(stderr);
        for (size_t i = 0; i < recordings.size(); ++i) {
            std::fflush(nullptr);
            const pid_t replay = error.empty() ? fork() : 0;
            if (replay == 0) {
                ChildReplay r{};
                std::string why = error;
                if (why.empty()) {
                    alarm(120);
                    if (std::freopen(log_file(i).c_str(), "w", stderr) == nullptr) _exit(2);
                    const HeadlessReplay h = headless_replay_flight(recordings[i]);
                    r = {h.started, h.series,   h.mission, h.arcade_state, h.steps, h.recorded,
                         h.matched, h.differed, {}};
                    why = h.error;
                    std::fflush(stderr);
                }
                std::snprintf(r.error, sizeof r.error, "%s", why.c_str());
                const bool wrote =
                    WriteFile(report_file(i), std::string(reinterpret_cast<char*>(&r), sizeof r));
                if (!error.empty()) continue; // no data: every report says why
                _exit(wrote ? 0 : 1);
            }
            if (replay > 0) waitpid(replay, nullptr, 0);
        }
        _exit(0);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    const std::string entered = ReadFile(enter_log);
    std::vector<ChildReplay> reports;
    logs->clear();
    for (size_t i = 0; i < recordings.size(); ++i) {
        ChildReplay report{};
        const std::string bytes = ReadFile(report_file(i));
        if (bytes.size() == sizeof report)
            std::memcpy(&report, bytes.data(), sizeof report);
        else
            std::snprintf(report.error, sizeof report.error,
                          "the replay's child ended without its report (status %d)", status);
        reports.push_back(report);
        logs->push_back(entered + ReadFile(log_file(i)));
    }
    return reports;
}

ChildReplay ReplayInChild(const std::string& recording, std::string* log) {
    std::vector<std::string> logs;
    const ChildReplay report = ReplaysInChild({recording}, &logs).front();
    *log = logs.front();
    return report;
}

// The golden flight of `m` recorded anew by the program under test; the kept file is rewritten
// only once the run made a recording, and is then replayed as any kept one is.
void RecordGolden(Mission m) {
    TempDir made_dir;
    const std::string made_file = made_dir / "flight.rec";
    const ProgramRun made = FlyMission(ProgramSampleGamedat(), m, "@" + kGolden + "/flight.script",
                                       {"SR1_PRISM_FLIGHT_RECORD=" + made_file});
    ASSERT_FALSE(made.timed_out) << made.errors;
    ASSERT_GT(StepsIn(ReadFile(made_file)), 0u) << made.errors;
    RewriteGolden(GoldenFile(m), ReadFile(made_file));
}

class GoldenReplay : public testing::TestWithParam<Mission> {};

TEST_P(GoldenReplay, EveryStepMatches) {
    const Mission m = GetParam();
    const std::string file = GoldenFile(m);
    if (UpdatingGolden()) RecordGolden(m);
    const std::string bytes = ReadFile(file);
    ASSERT_GT(StepsIn(bytes), 0u) << file << ": no recording; run scripts/prism golden";
    std::string log;
    const ChildReplay r = ReplayInChild(file, &log);
    ASSERT_EQ(r.error[0], '\0') << r.error << "\n" << log;
    EXPECT_EQ(r.series, m.series);
    EXPECT_EQ(r.mission, m.mission);
    // The file holds one flight: all its steps run and match, and then the flight ends.
    EXPECT_EQ(r.recorded, StepsIn(bytes));
    EXPECT_EQ(r.steps, r.recorded) << log;
    EXPECT_EQ(r.matched, r.recorded)
        << file << " (regenerate with scripts/prism golden, or PRISM_UPDATE_GOLDEN=1):\n"
        << log;
    EXPECT_EQ(r.differed, 0u);
    const std::string all = "replay: all " + std::to_string(StepsIn(bytes)) + " steps matched\n";
    EXPECT_NE(log.find(all), std::string::npos) << log;
    EXPECT_EQ(log.find("the flight starts differently"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error:"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(SampleMissions, GoldenReplay,
                         testing::Values(Mission{1, 0}, Mission{1, 1}, Mission{2, 0}, Mission{2, 1},
                                         Mission{3, 0}, Mission{3, 1}, Mission{4, 2}),
                         [](const testing::TestParamInfo<Mission>& info) {
                             return "Series" + std::to_string(info.param.series) + "Mission" +
                                    std::to_string(info.param.mission);
                         });

// One golden replay through the whole program: its start-up, the direct flight's scenes, the
// drawn and paced flight loop with its music. Series 3 mission 0 is the one kept here: an
// enemy's speed at its step 184 follows the flight music's choice at step 183, whose questions
// leave the AI's shared measures behind; the in-process replay must fly it alike.
TEST(GoldenReplayEndToEnd, WholeProgramMatchesEveryStep) {
    const Mission m{3, 0};
    if (UpdatingGolden()) RecordGolden(m);
    const std::string file = GoldenFile(m);
    const std::string bytes = ReadFile(file);
    ASSERT_GT(StepsIn(bytes), 0u) << file << ": no recording; run scripts/prism golden";
    const ProgramRun replayed =
        FlyMission(ProgramSampleGamedat(), m, "@" + kGolden + "/flight.script",
                   {"SR1_PRISM_FLIGHT_REPLAY=" + file});
    ASSERT_FALSE(replayed.timed_out) << replayed.errors;
    EXPECT_EQ(replayed.status, 0) << replayed.errors;
    const std::string all = "replay: all " + std::to_string(StepsIn(bytes)) + " steps matched\n";
    EXPECT_NE(replayed.errors.find(all), std::string::npos)
        << file << " (regenerate with scripts/prism golden, or PRISM_UPDATE_GOLDEN=1):\n"
        << replayed.errors;
    EXPECT_EQ(replayed.errors.find("runtime error:"), std::string::npos) << replayed.errors;
}

// The long golden flights, each flown for thousands of steps from a script of its own on the
// settings of the others; over so many drawn frames any state that only a drawn frame moves on,
// or that the in-process replay enters differently, shows as a step that no longer matches.
// Series 1 mission 0: the autopilot's jump from the carrier, missiles at the raiders and the
// enemy capital ship in view, then turns, gunfire and missiles on the afterburner, away from the
// fight. Series 3 mission 1: the autopilot's jump to the picket, missiles and a kill there, then
// the same flight away.
struct LongFlight {
    Mission mission;
    const char* name;
};
constexpr size_t kLongSteps = 4000;

std::string LongFile(const LongFlight& f) {
    return kGolden + "/" + f.name + ".rec";
}
std::string LongScript(const LongFlight& f) {
    return "@" + kGolden + "/" + f.name + ".script";
}

void RecordLongGolden(const LongFlight& f) {
    TempDir made_dir;
    const std::string made_file = made_dir / "flight.rec";
    const ProgramRun made = FlyMission(ProgramSampleGamedat(), f.mission, LongScript(f),
                                       {"SR1_PRISM_FLIGHT_RECORD=" + made_file});
    ASSERT_FALSE(made.timed_out) << made.errors;
    ASSERT_GE(StepsIn(ReadFile(made_file)), kLongSteps) << made.errors;
    RewriteGolden(LongFile(f), ReadFile(made_file));
}

const LongFlight kLongFlights[] = {{{1, 0}, "series1_mission0_long"},
                                   {{3, 1}, "series3_mission1_long"}};

std::string LongFlightName(const testing::TestParamInfo<LongFlight>& info) {
    return "Series" + std::to_string(info.param.mission.series) + "Mission" +
           std::to_string(info.param.mission.mission);
}

class LongGoldenReplay : public testing::TestWithParam<LongFlight> {};

TEST_P(LongGoldenReplay, InProcessMatchesEveryStep) {
    const LongFlight& f = GetParam();
    if (UpdatingGolden()) RecordLongGolden(f);
    const std::string bytes = ReadFile(LongFile(f));
    ASSERT_GE(StepsIn(bytes), kLongSteps) << LongFile(f) << ": run scripts/prism golden";
    std::string log;
    const ChildReplay r = ReplayInChild(LongFile(f), &log);
    ASSERT_EQ(r.error[0], '\0') << r.error << "\n" << log;
    EXPECT_EQ(r.series, f.mission.series);
    EXPECT_EQ(r.mission, f.mission.mission);
    EXPECT_EQ(r.recorded, StepsIn(bytes));
    EXPECT_EQ(r.steps, r.recorded) << log;
    EXPECT_EQ(r.matched, r.recorded) << log;
    EXPECT_EQ(r.differed, 0u);
    const std::string all = "replay: all " + std::to_string(StepsIn(bytes)) + " steps matched\n";
    EXPECT_NE(log.find(all), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error:"), std::string::npos) << log;
    // The radio names its speakers from the roster, as in the game.
    EXPECT_NE(log.find("Radio from slot"), std::string::npos) << log;
    EXPECT_EQ(log.find(": \": "), std::string::npos) << "a radio line without its speaker:\n"
                                                     << log;
}

INSTANTIATE_TEST_SUITE_P(LongFlights, LongGoldenReplay, testing::ValuesIn(kLongFlights),
                         LongFlightName);

// The same recordings through the whole program, with their scripts again: the recording alone
// flies, and the keys keep the scenes around the flight as they were.
class LongGoldenReplayEndToEnd : public testing::TestWithParam<LongFlight> {};

TEST_P(LongGoldenReplayEndToEnd, WholeProgramMatchesEveryStep) {
    const LongFlight& f = GetParam();
    if (UpdatingGolden()) RecordLongGolden(f);
    const std::string bytes = ReadFile(LongFile(f));
    ASSERT_GE(StepsIn(bytes), kLongSteps) << LongFile(f) << ": run scripts/prism golden";
    const ProgramRun replayed = FlyMission(ProgramSampleGamedat(), f.mission, LongScript(f),
                                           {"SR1_PRISM_FLIGHT_REPLAY=" + LongFile(f)});
    ASSERT_FALSE(replayed.timed_out) << replayed.errors;
    EXPECT_EQ(replayed.status, 0) << replayed.errors;
    const std::string all = "replay: all " + std::to_string(StepsIn(bytes)) + " steps matched\n";
    EXPECT_NE(replayed.errors.find(all), std::string::npos) << replayed.errors;
    EXPECT_EQ(replayed.errors.find("runtime error:"), std::string::npos) << replayed.errors;
}

INSTANTIATE_TEST_SUITE_P(LongFlights, LongGoldenReplayEndToEnd, testing::ValuesIn(kLongFlights),
                         LongFlightName);

// Every byte of a kept recording's header and of its first two step records changed in turn
// (its lowest bit flipped): each change that can change the flight is noticed, by a refusal that
// names the file or by a replay that is no longer clean, and the fields the replay ignores by
// design are the ones listed here (a run of hundreds of replays: it runs in its own process, not
// again in the whole program). The flight is cut to its first ten steps, so that a change
// that shows a few steps on is seen too.
TEST(GoldenReplayOfChangedBytes, EveryChangeOfTheHeaderAndTheFirstStepsIsNoticedOrIgnoredByDesign) {
    constexpr size_t kSteps = 10, kChangedSteps = 2;
    const std::string golden = ReadFile(GoldenFile({1, 0}));
    ASSERT_GE(StepsIn(golden), kSteps);
    const std::string kept =
        golden.substr(0, RECORDING_HEADER_SIZE_BYTES + kSteps * STEP_RECORD_SIZE_BYTES);
    struct Field {
        size_t first, size; // in the header, or in a step record after it
        const char* name;
        const char* ignored; // why a change does not matter, or null: it must be noticed
    };
    const Field header[] = {
        {0, 4, "the SRRP mark", nullptr},
        {4, 4, "the version", nullptr},
        {8, 4, "the seed", nullptr},
        {12, 4, "the series", nullptr},
        {16, 4, "the mission", nullptr},
        {20, 4, "the ship type", nullptr},
        {24, 4, "the steps before the flight", nullptr},
        {28, 128, "the sums at the flight's start", nullptr},
    };
    // What the kept flight's first two steps hold: no actions, no Control, F1 or modifier; step
    // 0 holds the key 57, step 1 no key (0) after it.
    constexpr const char* kLast = "the previous frame's value: the step applies it, and the next "
                                  "step's input sets it again before the flight reads it";
    constexpr const char* kAlone = "acts only together with a key that reads it";
    const Field step[] = {
        {0, 4, "the STEP mark", nullptr},
        {4, 4, "the step number", nullptr},
        {8, 6, "the three axes", nullptr},
        {14, 1, "the last yaw's low byte", kLast},
        {15, 1, "the last yaw's high byte", nullptr}, // out of range
        {16, 1, "the last pitch's low byte", kLast},
        {17, 1, "the last pitch's high byte", nullptr},
        {18, 1, "the last roll's low byte", kLast},
        {19, 1, "the last roll's high byte", nullptr},
        {20, 1, "the key", nullptr},
        {21, 1, "the last key", kLast},
        {22, 1, "the Control byte", kAlone},
        {23, 1, "the action count", nullptr},
        {24, 2, "the modifier word", kAlone},
        {26, 1, "the F1 byte", kAlone},
        {27, 1, "the zero byte", nullptr},
        {28, 64, "the actions", nullptr},
        {92, 128, "the sums", nullptr},
    };
    // Step 1's key 0 made 1: a code the flight's keys do not act on (Escape comes as an event).
    const size_t kUnboundKey = RECORDING_HEADER_SIZE_BYTES + STEP_RECORD_SIZE_BYTES + 20;
    struct Change {
        size_t offset;
        std::string field;
        const char* ignored;
    };
    std::vector<Change> changes;
    for (const Field& f : header)
        for (size_t i = 0; i < f.size; ++i)
            changes.push_back({f.first + i, std::string("header: ") + f.name, f.ignored});
    for (size_t k = 0; k < kChangedSteps; ++k)
        for (const Field& f : step)
            for (size_t i = 0; i < f.size; ++i) {
                const size_t at =
                    RECORDING_HEADER_SIZE_BYTES + k * STEP_RECORD_SIZE_BYTES + f.first + i;
                changes.push_back({at, "step " + std::to_string(k) + ": " + f.name,
                                   at == kUnboundKey ? "a key no flight key acts on" : f.ignored});
            }
    ASSERT_EQ(changes.size(), RECORDING_HEADER_SIZE_BYTES + kChangedSteps * STEP_RECORD_SIZE_BYTES);

    TempDir dir;
    std::vector<std::string> files = {dir / "kept.rec"};
    ASSERT_TRUE(WriteFile(files[0], kept));
    for (const Change& c : changes) {
        std::string bytes = kept;
        bytes[c.offset] = char(bytes[c.offset] ^ 1);
        files.push_back(dir / ("byte" + std::to_string(c.offset) + ".rec"));
        ASSERT_TRUE(WriteFile(files.back(), bytes));
    }
    std::vector<std::string> logs;
    const std::vector<ChildReplay> replays = ReplaysInChild(files, &logs);
    const std::string clean = "replay: all " + std::to_string(kSteps) + " steps matched\n";
    ASSERT_EQ(replays[0].error[0], '\0') << replays[0].error << "\n" << logs[0];
    ASSERT_NE(logs[0].find(clean), std::string::npos) << logs[0];
    for (size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        const ChildReplay& r = replays[i + 1];
        const std::string& log = logs[i + 1];
        SCOPED_TRACE("byte " + std::to_string(c.offset) + " (" + c.field + ")");
        EXPECT_EQ(log.find("runtime error:"), std::string::npos) << log;
        const bool refused = r.error[0] != '\0' || log.find("flying live") != std::string::npos;
        const bool noticed = refused || log.find(clean) == std::string::npos;
        if (c.ignored) {
            EXPECT_FALSE(noticed) << "listed as ignored (" << c.ignored << ")\n" << r.error << log;
            continue;
        }
        EXPECT_TRUE(noticed) << log;
        // A refusal names the file, beyond the line that opens it.
        if (refused) {
            const std::string opened = "replay: playing " + files[i + 1] + "\n";
            std::string rest = std::string(r.error) + "\n" + log;
            if (const size_t at = rest.find(opened); at != std::string::npos)
                rest.erase(at, opened.size());
            EXPECT_NE(rest.find(files[i + 1]), std::string::npos) << r.error << "\n" << log;
        }
    }
}

// A flight recorded and replayed by the same program, then replayed with one recorded input
// changed: the log names the first differing step and the rows that differ.
// A co-op flight of two pilots on one PC, the second flown by the test bot, recorded by the real
// program: the in-process replay takes its seats and the bot's recorded commands from the file
// alone (no co-op setting), and every step matches.
TEST(RecordAndReplay, ACoopFlightReplaysInProcessFromItsRecordingAlone) {
    TempDir dir;
    const std::string file = dir / "coop.rec";
    const Mission m{1, 0};
    const ProgramRun recorded =
        FlyMission(ProgramSampleGamedat(), m, "@" + kGolden + "/flight.script",
                   {"SR1_PRISM_FLIGHT_RECORD=" + file, "SR1_PRISM_COOP=1",
                    "SR1_PRISM_COOP_PILOTS=2", "SR1_PRISM_COOP_BOTS=1"});
    ASSERT_FALSE(recorded.timed_out) << recorded.errors;
    ASSERT_EQ(recorded.status, 0) << recorded.errors;
    const std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), size_t(RECORDING_HEADER_SIZE_BYTES + COOP_FLIGHT_BLOCK_BYTES));
    EXPECT_EQ(bytes[4], char(RECORDING_VERSION_COOP));
    const size_t steps = (bytes.size() - RECORDING_HEADER_SIZE_BYTES - COOP_FLIGHT_BLOCK_BYTES) /
                         (STEP_RECORD_SIZE_BYTES + STEP_COMMANDS_SIZE_BYTES);
    ASSERT_GT(steps, 100u);
    std::string log;
    const ChildReplay r = ReplayInChild(file, &log);
    ASSERT_EQ(r.error[0], '\0') << r.error << "\n" << log;
    EXPECT_EQ(r.recorded, steps);
    EXPECT_EQ(r.matched, steps) << log;
    EXPECT_EQ(r.differed, 0u);
    EXPECT_NE(log.find("replay: a co-op flight of 2 pilots, recorded by pilot 0\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("co-op: pilot 1 flies ship"), std::string::npos) << log;
}

TEST(RecordAndReplay, ReplayMatchesAndAChangedInputIsFound) {
    TempDir dir;
    const std::string file = dir / "flight.rec";
    const Mission m{2, 0};
    // The ejection is pressed until it is taken, the launch tube's steps coming first.
    std::string script = "1500 key Space;150 key Left;150 key Left;200 key Space;"
                         "300 key Up;200 key Space;400 key Left_Ctrl;30 key e";
    for (int i = 0; i < 8; ++i)
        script += ";3000 key Left_Ctrl;30 key e";
    const ProgramRun recorded =
        FlyMission(ProgramSampleGamedat(), m, script, {"SR1_PRISM_FLIGHT_RECORD=" + file});
    ASSERT_FALSE(recorded.timed_out) << recorded.errors;
    EXPECT_EQ(recorded.status, 0) << recorded.errors;
    std::string bytes = ReadFile(file);
    const size_t steps = StepsIn(bytes);
    ASSERT_GT(steps, 30u) << recorded.errors;
    EXPECT_EQ(bytes.size(), RECORDING_HEADER_SIZE_BYTES + steps * STEP_RECORD_SIZE_BYTES);

    // Replayed without the script's keys: the recording alone flies it.
    const ProgramRun replayed =
        FlyMission(ProgramSampleGamedat(), m, "30000 key Left_Ctrl;30 key e",
                   {"SR1_PRISM_FLIGHT_REPLAY=" + file});
    EXPECT_NE(replayed.errors.find("replay: all " + std::to_string(steps) + " steps matched"),
              std::string::npos)
        << replayed.errors;

    // Step 20 turned hard to the right; the launch tube's 25 steps come before the flight's.
    const size_t yaw = RECORDING_HEADER_SIZE_BYTES + 20 * STEP_RECORD_SIZE_BYTES + 8;
    bytes[yaw] = 8;
    bytes[yaw + 1] = 0;
    const std::string changed = dir / "changed.rec";
    ASSERT_TRUE(WriteFile(changed, bytes));
    const ProgramRun perturbed =
        FlyMission(ProgramSampleGamedat(), m, "30000 key Left_Ctrl;30 key e",
                   {"SR1_PRISM_FLIGHT_REPLAY=" + changed});
    const std::string& log = perturbed.errors;
    EXPECT_NE(log.find("replay: step 20 (frame 46) differs:"), std::string::npos) << log;
    EXPECT_NE(log.find("replay: step 20 (frame 46) differs: the player's place"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("replay: step 19 "), std::string::npos) << log;
    // The turned flight outlives the recording: the summary counts the 20 steps before the change.
    EXPECT_NE(log.find("replay: the recording's flight ended at step 270 (20 steps matched, 250 "
                       "differed)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("replay: all"), std::string::npos) << log;
}

} // namespace
