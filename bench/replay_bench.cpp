// The flight recorder's replay speed. BM_ReplayedFlight: a sample mission (series 1, mission 0,
// on the sample data set) flown from scripted keys while recording (up to 2,000 steps, until the
// player is shot down), then replayed from the file headless, without pacing or drawing: the
// step input from the recording, the simulation step, the cockpit's share of the step, and the
// sums compared. Its rounds alternate with the golden recording's in-process replay, its baseline
// (the ratio is CPU time per step against the baseline's). BM_GoldenReplayInProcess: the golden
// recording of that mission replayed by the in-process path the tests use (tools/replay), from
// the mission's start and its launch; and beside it BM_GoldenReplayWholeProgram, the same
// recording replayed by the real sr1-prism as a test runs it (its start-up, the scenes, the
// drawn and paced flight). Each reports replayed steps per second of wall time and of the
// replaying process's CPU time (target for the in-process paths: at least 40,000), and the steps
// that matched (all of them).
#include "coop/coop_services.h"
#include "coop/recorder.h"
#include "engine/file_table.h"
#include "engine/viewport.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/flight_keys.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "programs/game_hooks.h"
#include "bench/sample_game.h"
#include "tools/replay/headless_replay.h"
#include "bench/interleaved.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>
#include <iterator>
#include <string>

namespace {

constexpr int kSteps = 2000;
constexpr int kSeries = 1, kMission = 0;

std::string s_folder;

bool EnterSampleData() {
    const bool written = !s_folder.empty();
    if (!written) {
        char folder[] = "/tmp/prism-replay-bench.XXXXXX";
        if (!mkdtemp(folder)) return false;
        s_folder = folder;
    }
    if (EnterSampleGame(s_folder, written, "replay bench")) return true;
    s_folder.clear();
    return false;
}

void StartScreen() {
    static bool started = false;
    if (started) return;
    started = true;
    // The recorder reaches the flight through the hooks the game registers at start-up.
    RegisterGameHooks();
    StartBenchScreen();
}

// The mission from its start, as the flight loop sets it up, up to its first frame.
bool BeginMission() {
    nSpaceFrame = 0;
    cSeriesNumber = kSeries;
    cMissionNumber = kMission;
    if (StartMission(kSeries, kMission) != 0) return false;
    nCockpitArtOff = 1;
    eViewMode = VIEW_FRONT;
    sFramesPerDraw = 1;
    sFrameSkipCountdown = 1;
    replay_begin_flight();
    const int player_ship = asMissionHeader[HEADER_PLAYER_SHIP];
    EnterMissionNavPoint(
        player_ship >= 0 && player_ship < MISSION_SHIPS ? aMissionShip[player_ship].nav : 0);
    nArcadeState = ARCADE_FLYING;
    FlushEvents();
    return true;
}

// One step of the flight loop without drawing.
void Step() {
    if (HandleFlightKeys() == -1) nArcadeState = ARCADE_LEFT;
    if (nArcadeState == ARCADE_FLYING) {
        SimulateSpaceStep();
        UpdateCockpit();
    }
    replay_end_step();
}

// Scripted keys for the recorded flight: turns, guns and throttle steps.
void PostScriptedKey(int step) {
    static const int kKeys[] = {57, 75, 75, 57, 72, 77, 57, 13, 80, 57, 12, 57};
    if (step % 9 == 0) PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, kKeys[(step / 9) % 12], 0, 0);
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Outcome {
    double seconds;
    double cpu_seconds; // the replaying process's own, which a loaded machine does not inflate
    int steps;
    uint32_t matched;
};

// Each flight runs in a child process from the same state, as every flight of a fresh run of
// the game starts; the child reports its outcome through a pipe.
template <typename Flight> Outcome InChild(Flight flight) {
    Outcome outcome{};
    int fds[2];
    if (pipe(fds) != 0) return outcome;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        outcome = flight();
        const ssize_t wrote = write(fds[1], &outcome, sizeof outcome);
        _exit(wrote == ssize_t(sizeof outcome) ? 0 : 1);
    }
    close(fds[1]);
    if (pid > 0) {
        if (read(fds[0], &outcome, sizeof outcome) != ssize_t(sizeof outcome)) outcome = {};
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    return outcome;
}

const std::string kGoldenFlight =
    std::string(PRISM_SOURCE_DIR) + "/tests/coop/golden/series1_mission0.rec";

uint32_t GoldenSteps() {
    std::ifstream in(kGoldenFlight, std::ios::binary | std::ios::ate);
    const long long size = in ? static_cast<long long>(in.tellg()) : 0;
    return size > 156 ? uint32_t((size - 156) / 220) : 0;
}

// The golden flight replayed by the tests' in-process path, in a child.
Outcome GoldenReplayInChild() {
    const std::string sr1 = s_folder + "/SR1";
    return InChild([&sr1] {
        Outcome o{};
        std::string error;
        // The scenes before the flight show in a hidden window, as in the tests.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_Window* window =
            SDL_InitSubSystem(SDL_INIT_VIDEO) == 0
                ? SDL_CreateWindow("replay bench", 0, 0, 320, 200, SDL_WINDOW_HIDDEN)
                : nullptr;
        if (!window || !headless_replay_enter(sr1, window, &error)) {
            std::fprintf(stderr, "replay bench: %s\n", error.c_str());
            return o;
        }
        const auto start = std::chrono::steady_clock::now();
        const HeadlessReplay r = headless_replay_flight(kGoldenFlight);
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        o.cpu_seconds = r.cpu_seconds;
        o.steps = int(r.steps);
        o.matched = r.matched;
        return o;
    });
}

// The recorded flight replayed by the benchmark's own path, in a child.
Outcome ReplayInChild(int steps) {
    return InChild([steps] {
        Outcome o{};
        replay_reset_state();
        if (!BeginMission()) return o;
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = CpuSeconds();
        for (; o.steps < steps; ++o.steps)
            Step();
        o.cpu_seconds = CpuSeconds() - cpu_start;
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        uint32_t differed = 0;
        replay_match_counts(&o.matched, &differed);
        replay_end_flight();
        return o;
    });
}

// CPU seconds per replayed step over the calls of each round, totalled and per round.
InterleavedTimes PerStep(const std::vector<Outcome>& measured, const std::vector<Outcome>& baseline,
                         int rounds, int calls) {
    auto per_step = [](const std::vector<Outcome>& runs, size_t from, size_t count) {
        double cpu = 0;
        int64_t steps = 0;
        for (size_t k = from; k < from + count; ++k) {
            cpu += runs[k].cpu_seconds;
            steps += runs[k].steps;
        }
        return steps > 0 ? cpu / double(steps) : 0.0;
    };
    InterleavedTimes t;
    t.measured_s = per_step(measured, 0, measured.size());
    t.baseline_s = per_step(baseline, 0, baseline.size());
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        const double m = per_step(measured, size_t(r * calls), size_t(calls));
        const double b = per_step(baseline, size_t(r * calls), size_t(calls));
        if (b > 0) ratios.push_back(m / b);
    }
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        t.median_ratio = ratios[ratios.size() / 2];
    }
    return t;
}

void BM_ReplayedFlight(benchmark::State& state) {
    StartScreen();
    if (!EnterSampleData()) {
        state.SkipWithError("no sample data");
        return;
    }
    const std::string file = s_folder + "/bench.rec";
    setenv("SR1_PRISM_FLIGHT_SEED", "7", 1);
    unsetenv("SR1_PRISM_FLIGHT_REPLAY");
    setenv("SR1_PRISM_FLIGHT_RECORD", file.c_str(), 1);
    const Outcome recorded = InChild([] {
        Outcome o{};
        replay_reset_state();
        if (!BeginMission()) return o;
        for (; o.steps < kSteps && nArcadeState == ARCADE_FLYING; ++o.steps) {
            PostScriptedKey(o.steps);
            Step();
        }
        std::fprintf(stderr, "replay bench: the recorded flight ended in state %d\n",
                     int(nArcadeState));
        replay_end_flight();
        return o;
    });
    unsetenv("SR1_PRISM_FLIGHT_RECORD");
    if (recorded.steps == 0) {
        state.SkipWithError("the sample mission did not start");
        return;
    }
    constexpr int kRounds = 6, kCalls = 1;
    for (auto _ : state) {
        // Each call's figures are its child's own; the rounds only alternate the two.
        std::vector<Outcome> replays(kRounds * kCalls), golden(kRounds * kCalls);
        MeasureInterleaved(
            [&](int i) {
                setenv("SR1_PRISM_FLIGHT_REPLAY", file.c_str(), 1);
                replays[size_t(i)] = ReplayInChild(recorded.steps);
                unsetenv("SR1_PRISM_FLIGHT_REPLAY");
            },
            [&](int i) { golden[size_t(i)] = GoldenReplayInChild(); }, kRounds, kCalls,
            BenchClock::Wall);
        double seconds = 0, cpu_seconds = 0, golden_cpu = 0;
        int64_t steps = 0, golden_steps = 0;
        for (const Outcome& o : replays) {
            seconds += o.seconds;
            cpu_seconds += o.cpu_seconds;
            steps += o.steps;
        }
        for (const Outcome& o : golden) {
            golden_cpu += o.cpu_seconds;
            golden_steps += o.steps;
        }
        if (steps == 0 || golden_steps == 0) {
            state.SkipWithError("a replay did not run");
            break;
        }
        state.SetIterationTime(seconds / double(replays.size())); // a replay's wall time
        ReportInterleaved(state, PerStep(replays, golden, kRounds, kCalls), "step",
                          "the golden recording's in-process replay, CPU time per step");
        state.counters["steps_per_s"] = seconds > 0 ? double(steps) / seconds : 0;
        state.counters["steps_per_cpu_s"] = cpu_seconds > 0 ? double(steps) / cpu_seconds : 0;
        state.counters["golden_steps_per_cpu_s"] =
            golden_cpu > 0 ? double(golden_steps) / golden_cpu : 0;
        state.counters["recorded_steps"] = recorded.steps;
        state.counters["matched_steps"] = replays.back().matched;
    }
    unsetenv("SR1_PRISM_FLIGHT_SEED");
}
BENCHMARK(BM_ReplayedFlight)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_GoldenReplayInProcess(benchmark::State& state) {
    if (!EnterSampleData()) {
        state.SkipWithError("no sample data");
        return;
    }
    double seconds = 0, cpu_seconds = 0;
    int64_t steps = 0;
    uint32_t matched = 0;
    for (auto _ : state) {
        const Outcome replayed = GoldenReplayInChild();
        if (replayed.steps == 0) {
            state.SkipWithError("the golden flight did not replay");
            return;
        }
        state.SetIterationTime(replayed.seconds);
        seconds += replayed.seconds;
        cpu_seconds += replayed.cpu_seconds;
        steps += replayed.steps;
        matched = replayed.matched;
    }
    state.counters["steps_per_s"] = seconds > 0 ? double(steps) / seconds : 0;
    state.counters["steps_per_cpu_s"] = cpu_seconds > 0 ? double(steps) / cpu_seconds : 0;
    state.counters["recorded_steps"] = GoldenSteps();
    state.counters["matched_steps"] = matched;
}
BENCHMARK(BM_GoldenReplayInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The real program, as the end-to-end golden replay runs it; its CPU time from its usage.
void BM_GoldenReplayWholeProgram(benchmark::State& state) {
    if (!EnterSampleData()) {
        state.SkipWithError("no sample data");
        return;
    }
    char home[] = "/tmp/prism-replay-bench-home.XXXXXX";
    if (!mkdtemp(home)) {
        state.SkipWithError("no data home");
        return;
    }
    const std::string program = std::string(PRISM_BIN_DIR) + "/sr1-prism";
    const std::string gamedat = s_folder + "/SR1/GAMEDAT";
    std::vector<std::string> env = {
        "SDL_VIDEODRIVER=offscreen",
        "SDL_AUDIODRIVER=dummy",
        "SDL_RENDER_DRIVER=software",
        "SR1_PRISM_TEST_CLOCK=1",
        "SR1_PRISM_WINDOW=320x200",
        "SR1_PRISM_FLIGHT_SEED=10",
        std::string("XDG_DATA_HOME=") + home,
        "SR1_PRISM_AUTOSCRIPT=@" + std::string(PRISM_SOURCE_DIR) +
            "/tests/coop/golden/flight.script",
        "SR1_PRISM_FLIGHT_REPLAY=" + kGoldenFlight,
        "PATH=/usr/bin:/bin",
    };
    std::vector<std::string> args = {program, "Kzfguc", "l", "s1", "m0"};
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    double seconds = 0, cpu_seconds = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, gamedat.c_str());
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            state.SkipWithError("sr1-prism did not start");
            break;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sr1-prism failed");
            break;
        }
        state.SetIterationTime(s);
        seconds += s;
        cpu_seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        steps += GoldenSteps();
    }
    rmdir(home);
    state.counters["steps_per_s"] = seconds > 0 ? double(steps) / seconds : 0;
    state.counters["steps_per_cpu_s"] = cpu_seconds > 0 ? double(steps) / cpu_seconds : 0;
    state.counters["recorded_steps"] = GoldenSteps();
}
BENCHMARK(BM_GoldenReplayWholeProgram)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
