// Co-op's lock-step cost per step: four PCs, each its own process, fly the sample dogfight in
// lock-step over signed packets on loopback (127.0.0.1, in a network namespace of our own where
// we may), the host here and three joiners forked from it. Beside it, in the same run and by
// turns, every PC flies the same number of single-player steps (co-op off), so the four stay
// alike. Measured on the host: its process's CPU per co-op step over that of a single-player
// step, each a whole step as the flight loop runs it (the input, the simulation step, the drawn
// frame with its cockpit, the recorder's end of step); the co-op one adds both input passes, the
// exchange with its packets, the other pilots' fighters and the drawing's brackets. Target: the
// lock-step adds under 10% to a step's CPU (ratio < 1.10). A second pair of runs times the same
// steps without the drawn frame (what the lock-step adds then stands out alone) and the network's
// share inside them; the per-call timers of that share cost system calls of their own, so they
// run only there.
#include "bench/dogfight.h"
#include "bench/interleaved.h"
#include "bench/loopback.h"
#include "coop/coop_services.h"
#include "coop/coopnet.h"
#include "coop/coopnet_packet.h"
#include "flight/campaign_record.h"
#include "flight/coop.h"
#include "flight/flight_loop.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kPcs = 4;
constexpr int kRounds = 30;
constexpr int kFramesPerRound = 40;
constexpr uint32_t kSeed = 0x5EED;

// This PC's end of the wing: its seat, its socket, the four addresses and the signed links.
struct Wing {
    int seat = 0;
    int fd = -1;
    sockaddr_in address[kPcs] = {};
    SeatLink links[COOPNET_SEATS];
    uint32_t game = coopnet_game_id("BENCH");
    CoopNetPort port{};
    int lobby = COOPNET_OFF;
    int (*pump)() = nullptr;       // the game's own event pump
    void (*sleep)(uint32_t) = nullptr;
    uint64_t sent = 0, received = 0;
    uint64_t pumps = 0, sleeps = 0; // the waits' turns: a pump and a 1 ms sleep each
    double pump_s = 0;              // this thread's CPU inside the pumps
    double net_s = 0;               // and inside the sends and receives (signing, syscalls)
    bool timing = false;            // the shares above are taken (each costs system calls)
};
Wing g_wing;

// The CPU of `work` on this thread, added to the network's share while it is being timed.
template <class Work> auto Timed(Work work) {
    if (!g_wing.timing) return work();
    const double start = BenchNow(BenchClock::ThreadCpu);
    auto result = work();
    g_wing.net_s += BenchNow(BenchClock::ThreadCpu) - start;
    return result;
}

void SendSignedNow(int seat, const void* payload, int length) {
    if (seat < 0 || seat >= kPcs || seat == g_wing.seat) return;
    uint8_t packet[COOPNET_MAX_PACKET];
    const size_t size =
        coopnet_build_packet(&g_wing.links[seat], g_wing.game, COOPNET_DATA, g_wing.seat,
                             static_cast<const uint8_t*>(payload), size_t(length), packet);
    if (size == 0) return;
    sendto(g_wing.fd, packet, size, 0, reinterpret_cast<const sockaddr*>(&g_wing.address[seat]),
           sizeof g_wing.address[seat]);
    ++g_wing.sent;
}

void SendSigned(int seat, const void* payload, int length) {
    Timed([&] {
        SendSignedNow(seat, payload, length);
        return 0;
    });
}

int ReceiveVerifiedNow(int* seat, void* buffer, int capacity) {
    uint8_t packet[COOPNET_MAX_PACKET];
    for (;;) {
        const ssize_t n = recv(g_wing.fd, packet, sizeof packet, MSG_DONTWAIT);
        if (n <= 0) return 0;
        PeerPacket header;
        const int from =
            coopnet_verify_packet(packet, size_t(n), g_wing.game, g_wing.seat, g_wing.links, &header);
        if (from < 0) continue;
        const int length = std::min(capacity, header.payload_length);
        std::memcpy(buffer, packet + COOPNET_HEADER_SIZE, size_t(length));
        *seat = from;
        ++g_wing.received;
        return length;
    }
}

int ReceiveVerified(int* seat, void* buffer, int capacity) {
    return Timed([&] { return ReceiveVerifiedNow(seat, buffer, capacity); });
}

// The lobby has seated all four and launched the host's seed record; the packets are real.
void InstallWingPort() {
    CoopNetPort& p = g_wing.port;
    p = coop_net_port(); // the clock, the sleep and the event pump stay the game's own
    g_wing.pump = p.pump;
    g_wing.sleep = p.sleep_ms;
    p.pump = [] {
        if (!g_wing.timing) return g_wing.pump();
        const double start = BenchNow(BenchClock::ThreadCpu);
        const int result = g_wing.pump();
        g_wing.pump_s += BenchNow(BenchClock::ThreadCpu) - start;
        ++g_wing.pumps;
        return result;
    };
    p.sleep_ms = [](uint32_t ms) {
        ++g_wing.sleeps;
        g_wing.sleep(ms);
    };
    p.start = [](const char*) {
        g_wing.lobby = COOPNET_IN_LOBBY;
        return 1;
    };
    p.stop = [] { g_wing.lobby = COOPNET_OFF; };
    p.lobby_state = [] { return g_wing.lobby; };
    p.status_text = [] { return "bench wing"; };
    p.own_seat = [] { return g_wing.seat; };
    p.game_code = [] { return "BENCH"; };
    p.host_listed_game = [](const char*) { g_wing.lobby = COOPNET_IN_GAME; };
    p.join_game = [](const char*) { g_wing.lobby = COOPNET_LAUNCHED; }; // the host has launched
    p.set_ready = [](int) {};
    p.ready_mask = [] { return uint32_t(0xE); };
    p.seat_names = [](char (*names)[COOPNET_NAME_SIZE]) {
        for (int s = 0; names && s < kPcs; ++s)
            std::snprintf(names[s], COOPNET_NAME_SIZE, "Pilot %d", s);
        return uint32_t(0xF);
    };
    p.link_state = [](int) { return 2; };
    p.launch = [](const char*) { g_wing.lobby = COOPNET_LAUNCHED; };
    p.get_launch = [](char* out, size_t capacity) {
        std::snprintf(out, capacity,
                      "{\"seed\":%u,\"pilots\":%d,\"present\":%u,\"series\":%d,\"mission\":%d}",
                      kSeed, kPcs, 0xFu, int(cSeriesNumber), int(cMissionNumber));
        return 1;
    };
    p.send = SendSigned;
    p.receive = ReceiveVerified;
    coop_set_net_port(&p);
}

// Every PC runs the same frames in the same order: `coop` frames, or single-player ones, drawn
// or not.
using DrawFrame = int32_t (*)();
int32_t NoDrawing() {
    return 0;
}
void FlyFrames(bool coop, int frames, DrawFrame draw) {
    coop_set_on(coop ? 1 : 0);
    for (int f = 0; f < frames; ++f)
        RunFlightStep(draw);
}

// The same schedule as MeasureInterleaved's: in even rounds the co-op frames first; the drawn
// steps, then the undrawn ones.
void FlyJoinersSchedule() {
    for (DrawFrame draw : {DrawFrame(DrawFlightFrame), DrawFrame(NoDrawing)})
        for (int r = 0; r < kRounds; ++r)
            for (int half = 0; half < 2; ++half)
                FlyFrames((half == 0) == (r % 2 == 0), kFramesPerRound, draw);
}

InterleavedTimes MeasureSteps(DrawFrame draw) {
    static DrawFrame s_draw = nullptr;
    s_draw = draw;
    return MeasureInterleaved(
        [](int) {
            coop_set_on(1);
            RunFlightStep(s_draw);
        },
        [](int) {
            coop_set_on(0);
            RunFlightStep(s_draw);
        },
        kRounds, kFramesPerRound, BenchClock::ProcessCpu);
}

void StartPc(int seat) {
    g_wing.seat = seat;
    g_wing.lobby = COOPNET_OFF;
    for (SeatLink& link : g_wing.links) {
        link = SeatLink{};
        std::memset(link.key, 0x5A, COOPNET_KEY_SIZE);
        link.key_valid = 1;
    }
    InstallWingPort();
    coop_set_on(1);
    coop_set_net_role(seat == 0 ? 1 : 2);
    setenv("SR1_PRISM_COOP_PLAYERS", "4", 1);
    if (seat != 0) setenv("SR1_PRISM_COOP_JOIN", "BENCH", 1);
    coop_start(kSeed);
    // Pilots 1 to 3 fly wingmen 1 to 3 of the fight.
    for (int pilot = 1; pilot < kPcs; ++pilot)
        coop_set_pilot_ship(pilot, int16_t(pilot));
}

void BM_LockstepStepFourPcs(benchmark::State& state) {
    OwnNetNamespace();
    dogfight::StartScreen();
    for (auto _ : state) {
        dogfight::SetUpDogfight();
        for (int s = 0; s < kPcs; ++s)
            g_wing.address[s] = sockaddr_in{};
        int fds[kPcs];
        for (int s = 0; s < kPcs; ++s)
            fds[s] = LoopbackSocket(&g_wing.address[s]);
        pid_t joiners[kPcs] = {};
        for (int s = 1; s < kPcs; ++s) {
            joiners[s] = fork();
            if (joiners[s] == 0) {
                g_wing.fd = fds[s];
                StartPc(s);
                FlyJoinersSchedule();
                _exit(coop_stopped() ? 1 : 0);
            }
        }
        g_wing.fd = fds[0];
        StartPc(0);
        const InterleavedTimes t = MeasureSteps(DrawFlightFrame);
        g_wing.sent = g_wing.received = g_wing.pumps = g_wing.sleeps = 0;
        g_wing.pump_s = g_wing.net_s = 0;
        g_wing.timing = true;
        const InterleavedTimes undrawn = MeasureSteps(NoDrawing);
        g_wing.timing = false;
        const bool stopped = coop_stopped() != 0;
        int joiners_ok = 0;
        for (int s = 1; s < kPcs; ++s) {
            int status = 0;
            // A joiner that still waits for the host gives up on its own after a minute.
            waitpid(joiners[s], &status, 0);
            joiners_ok += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        for (int fd : fds)
            close(fd);
        state.SetIterationTime(t.measured_s);
        state.counters["coop_frame_us"] = t.measured_s * 1e6;
        state.counters["single_frame_us"] = t.baseline_s * 1e6;
        state.counters["added_us_per_frame"] = (t.measured_s - t.baseline_s) * 1e6;
        state.counters["ratio"] = t.Ratio();
        state.counters["median_ratio"] = t.median_ratio;
        state.counters["undrawn_coop_frame_us"] = undrawn.measured_s * 1e6;
        state.counters["undrawn_single_frame_us"] = undrawn.baseline_s * 1e6;
        state.counters["undrawn_ratio"] = undrawn.Ratio();
        const double coop_frames = double(kRounds) * kFramesPerRound;
        state.counters["wait_turns_per_frame"] = double(g_wing.sleeps) / coop_frames;
        state.counters["wait_pump_us_per_frame"] = g_wing.pump_s * 1e6 / coop_frames;
        state.counters["network_us_per_frame"] = g_wing.net_s * 1e6 / coop_frames;
        state.counters["packets_sent"] = double(g_wing.sent);
        state.counters["packets_received"] = double(g_wing.received);
        state.counters["joiners_in_step"] = joiners_ok;
        state.counters["host_stopped"] = stopped ? 1 : 0;
        state.counters["space_frames"] = nSpaceFrame; // every frame of both kinds simulated
        state.counters["flying"] = nArcadeState == ARCADE_FLYING;
        state.SetLabel(std::string("target: ratio < 1.10 (the lock-step adds under 10%)") +
                       (stopped || joiners_ok != kPcs - 1 ? "; THE WING FELL OUT OF STEP" : ""));
        coop_set_on(0);
        coop_set_net_role(0);
        coop_set_net_port(nullptr);
        unsetenv("SR1_PRISM_COOP_PLAYERS");
        ResetCoopState();
    }
}
BENCHMARK(BM_LockstepStepFourPcs)->Unit(benchmark::kMicrosecond)->Iterations(1)->UseManualTime();

} // namespace
