// The flight recorder's replay speed: a sample mission (series 2, mission 0, on the sample data
// set) flown for 2,000 steps from scripted keys while recording, then replayed from the file
// headless, without pacing or drawing: the step input from the recording, the simulation step,
// the cockpit's share of the step, and the sums compared. Reports replayed steps per second
// (target: at least 20,000) and the steps that matched.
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
#include "tools/writers/sample_data.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kSteps = 2000;
constexpr int kSeries = 2, kMission = 0;

std::string s_folder;

bool EnterSampleData() {
    if (s_folder.empty()) {
        char folder[] = "/tmp/prism-replay-bench.XXXXXX";
        if (!mkdtemp(folder)) return false;
        std::string error;
        if (!sample_data_write(folder, &error)) {
            std::fprintf(stderr, "replay bench: no sample data: %s\n", error.c_str());
            return false;
        }
        s_folder = folder;
    }
    const std::string gamedat = s_folder + "/SR1/GAMEDAT";
    if (chdir(gamedat.c_str()) != 0) return false;
    static std::string install;
    std::ifstream in("INSTALL.DAT", std::ios::binary);
    install.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    static FileTableEntry table[FILE_TABLE_RECORDS];
    pFileTable =
        BuildFileTable(reinterpret_cast<const uint8_t*>(install.data()), install.size(), table);
    return pFileTable != nullptr;
}

void StartScreen() {
    static bool started = false;
    if (started) return;
    started = true;
    display_mode = DISPLAY_MODE_VGA;
    DIBmakeDIB();
    alloc_screen(&dibViewport);
    nViewWidth = 320;
    nViewHeight = 200;
    sViewCentreX = 160;
    sViewCentreY = 100;
    cViewWindowIndex = VIEW_WINDOW_FULL_SCREEN;
    nSpaceBufferWanted = 1;
    SetViewportClip(&frameViewport, 0, 0, 319, 199);
    AllocSpaceBuffer();
}

// The mission from its start, as the flight loop sets it up, up to its first frame.
bool BeginMission() {
    nSpaceFrame = 0;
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
    HandleFlightKeys();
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

void BM_ReplayedFlight(benchmark::State& state) {
    StartScreen();
    if (!EnterSampleData()) {
        state.SkipWithError("no sample data");
        return;
    }
    const std::string file = s_folder + "/bench.rec";
    setenv("SR1_PRISM_FLIGHT_SEED", "7", 1);
    // The recording, once.
    unsetenv("SR1_PRISM_FLIGHT_REPLAY");
    setenv("SR1_PRISM_FLIGHT_RECORD", file.c_str(), 1);
    replay_reset_state();
    if (!BeginMission()) {
        state.SkipWithError("the sample mission did not start");
        return;
    }
    int recorded = 0;
    for (; recorded < kSteps && nArcadeState == ARCADE_FLYING; ++recorded) {
        PostScriptedKey(recorded);
        Step();
    }
    replay_end_flight();
    unsetenv("SR1_PRISM_FLIGHT_RECORD");
    setenv("SR1_PRISM_FLIGHT_REPLAY", file.c_str(), 1);

    double seconds = 0;
    int64_t steps = 0;
    uint32_t matched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        replay_reset_state();
        BeginMission();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < recorded; ++step)
            Step();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        steps += recorded;
        state.PauseTiming();
        uint32_t differed = 0;
        replay_match_counts(&matched, &differed);
        replay_end_flight();
        state.ResumeTiming();
    }
    unsetenv("SR1_PRISM_FLIGHT_REPLAY");
    unsetenv("SR1_PRISM_FLIGHT_SEED");
    replay_reset_state();
    state.counters["steps_per_s"] = seconds > 0 ? double(steps) / seconds : 0;
    state.counters["recorded_steps"] = recorded;
    state.counters["matched_steps"] = matched;
}
BENCHMARK(BM_ReplayedFlight)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
