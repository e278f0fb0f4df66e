// The flight's cost: one simulation step of a sample dogfight (10 ships, 40 other objects; the
// nine computer-flown ships patrol, so they close and fight each other), one
// drawn frame (the step, the space view, the cockpit layers, the copy to the screen; the present
// goes to no presenter), and a headless flight of 10,000 steps without pacing, in steps per
// second; and one drawn frame of the front view with the full cockpit (the cockpit picture, both
// VDUs, the gauges, lights and readouts, the radar with every other ship of the fight on it and
// the space-view markers). Targets: a step below 100 us, a drawn frame below 2 ms.
#include "engine/colors.h"
#include "engine/file_table.h"
#include "engine/viewport.h"
#include "flight/ai_orders.h"
#include "flight/cockpit.h"
#include "flight/coop.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/projection.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/dib.h"
#include "bench/interleaved.h"
#include "bench/sample_game.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int32_t U = 256;
constexpr int VUZEDA = 0;
constexpr int DIDADE = 9;
constexpr int ASTEROID_ROWS[] = {34, 35, 36, 37};
constexpr int DEBRIS_ROWS[] = {41, 42, 43, 44, 45};

bool EnterSampleData() {
    char folder[] = "/tmp/prism-flight-bench.XXXXXX";
    return mkdtemp(folder) && EnterSampleGame(folder, false, "flight bench");
}

// The art of the dogfight through the flight's own loaders: the space scene's art (dust, far
// stars, shots, missiles, debris), the flight's art group, the player's type in art slot 0,
// and the nav point's other types (the enemy fighters and the asteroid field).
void LoadDogfightArt() {
    OpenSpaceScene(0);
    LoadFlightResourceGroup(INT32_MAX);
    LoadShipArt(VUZEDA, 0);
    MissionNavPoint nav{};
    nav.art_type[0] = DIDADE;
    nav.art_type[1] = TYPE_ASTEROID_FIELD;
    PrepareNavPointArt(nav);
}

// The screen without a window: the frame in memory, mode 19, the space buffer over it, and
// the sample art loaded.
void StartScreen() {
    static bool started = false;
    if (started) return;
    started = true;
    if (!EnterSampleData()) std::fputs("flight bench: drawing without the sample art\n", stderr);
    StartBenchScreen();
    BuildSpriteViewTable();
    if (pFileTable) LoadDogfightArt();
    cViewWindowIndex = VIEW_WINDOW_FULL_SCREEN;
}

// The player and four wingmen against five enemies, 2000 units apart, among 25 asteroids and
// 15 pieces of debris.
void SetUpDogfight() {
    ClearAllObjectSlots();
    StartSimRandom(12345);
    nSpaceFrame = 0;
    nArcadeState = 0;
    nCockpitArtOff = 1;
    eViewMode = VIEW_FRONT;
    sFramesPerDraw = 1;
    sFrameSkipCountdown = 1;
    std::memset(aMissionNavPoint, 0, sizeof aMissionNavPoint);
    sCurrentMissionNav = 0;
    for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
        const bool enemy = slot >= 5;
        InitObjectSlot(slot, enemy ? DIDADE : VUZEDA, -1);
        aeShipSide[slot] = enemy ? 1 : 0;
        aShipPosition[slot] = {(slot % 5) * 300 * U, 0, enemy ? 2000 * U : 0};
        if (enemy) YawShip(180, slot);
        anShipSpeed[slot] = 25 * U;
        SetVelocityFromSpeed(slot);
        anShipAiLevel[slot] = 2;
        acShipThinkPeriod[slot] = 2;
        acShipThinkCountdown[slot] = int8_t(1 + slot % 2);
        acShipPilot[slot] = -1;
        asShipMissionShip[slot] = -1;
        asShipLeader[slot] = -1;
        aeSpecialManeuver[slot] = -1;
        asObjectCounter[slot] = -1;
        if (slot > 0) SetShipGoal(slot, GOAL_PATROL);
    }
    for (int i = 0; i < 40; ++i) {
        const int slot = FIRST_OTHER_SLOT + i;
        const int row = i < 25 ? ASTEROID_ROWS[i % 4] : DEBRIS_ROWS[i % 5];
        InitObjectSlot(slot, row, -1);
        aShipPosition[slot] = {((i * 37) % 11 - 5) * 400 * U, ((i * 13) % 7 - 3) * 300 * U,
                               ((i * 29) % 9) * 500 * U};
        aShipVelocity[slot] = {(i % 3 - 1) * U, 0, (i % 5 - 2) * U};
        asObjectCounter[slot] = i < 25 ? -1 : 400;
    }
    CopyShipOrientation(0, CAMERA_SLOT);
    aShipPosition[CAMERA_SLOT] = aShipPosition[0];
    asObjectRadius[CAMERA_SLOT] = 1;
    InitStarDust();
}

// The objects that have art to draw with, and the pixels of the fight's first space view drawn
// in something other than the space clear colour (a drawn frame clears the view after its
// copy, so the view is drawn once more here).
void CountDrawn(benchmark::State& state) {
    SetUpDogfight();
    int with_art = 0;
    for (int slot = 0; slot <= LAST_OBJECT_SLOT; ++slot)
        if (aeObjectClass[slot] != CLASS_FREE && apObjectArt[slot]) ++with_art;
    SimulateSpaceStep();
    RenderSpaceView();
    int drawn = 0;
    for (int y = frameViewport.top; y <= frameViewport.bottom; ++y)
        for (int x = frameViewport.left; x <= frameViewport.right; ++x)
            drawn += ReadPixel(&frameViewport, x, y) != acColorIndex[COLOR_SPACE_CLEAR];
    ClearSpaceBuffer();
    state.counters["objects_with_art"] = with_art;
    state.counters["drawn_pixels"] = drawn;
}

// Times `frame` once per iteration over the dogfight, set up afresh every 500 steps (untimed)
// so that it stays a fight.
template <typename Frame> void RunDogfight(benchmark::State& state, Frame frame) {
    StartScreen();
    SetUpDogfight();
    int steps = 0;
    for (auto _ : state) {
        if (++steps % 500 == 0) {
            state.PauseTiming();
            SetUpDogfight();
            state.ResumeTiming();
        }
        frame();
    }
}

void BM_SimulationStep(benchmark::State& state) {
    state.SetLabel("no baseline: an absolute figure");
    RunDogfight(state, [] { SimulateSpaceStep(); });
    int shots = 0; // shows that the ships are fighting
    for (int slot = FIRST_OTHER_SLOT; slot <= LAST_OBJECT_SLOT; ++slot)
        if (aeObjectClass[slot] == CLASS_GUN_SHOT) ++shots;
    state.counters["shots_in_flight"] = shots;
    state.counters["ships"] = 10;
    state.counters["ai_ships"] = 9;
    state.counters["objects"] = 40;
}
BENCHMARK(BM_SimulationStep)->Unit(benchmark::kMicrosecond);

void BM_DrawnFrame(benchmark::State& state) {
    state.SetLabel("no baseline: an absolute figure");
    RunDogfight(state, [] {
        SimulateSpaceStep();
        DrawFlightFrame();
        UpdateCockpit();
        DIBmarkDirty(); // the present itself goes to no presenter
    });
    CountDrawn(state);
}
BENCHMARK(BM_DrawnFrame)->Unit(benchmark::kMicrosecond);

// The dogfight seen from the cockpit of the player's type: the cockpit loaded once, the front
// view set up in its window, both VDUs on a page.
void SetUpCockpitFight() {
    static bool loaded = false;
    if (!loaded && pFileTable) {
        aShipWeapons[0] = aShipClass[VUZEDA].loadout;
        if (LoadCockpit(0) != 0) std::fputs("flight bench: no cockpit\n", stderr);
        loaded = true;
    }
    SetUpDogfight();
    nCockpitArtOff = 0;
    acShipTarget[0] = 5;
    FreeSpaceBuffer();
    cViewWindowIndex = VIEW_WINDOW_REBUILD;
    SetView(VIEW_FRONT, 0);
    if (!frameViewport.pixels) AllocSpaceBuffer();
    SetVduMode(VDU_LEFT, VDU_MODE_WEAPONS);
    SetVduMode(VDU_RIGHT, VDU_MODE_TARGET);
}

// The full-screen view the other benchmarks draw into, after one drawn in the cockpit.
void RestoreFullScreenView() {
    FreeSpaceBuffer();
    nCockpitArtOff = 1;
    cViewWindowIndex = VIEW_WINDOW_FULL_SCREEN;
    nViewWidth = 320;
    nViewHeight = 200;
    SetViewportClip(&frameViewport, 0, 0, 319, 199);
    AllocSpaceBuffer();
}

void BM_CockpitFrame(benchmark::State& state) {
    state.SetLabel("no baseline: an absolute figure");
    StartScreen();
    SetUpCockpitFight();
    int steps = 0;
    for (auto _ : state) {
        if (++steps % 500 == 0) {
            state.PauseTiming();
            SetUpCockpitFight();
            state.ResumeTiming();
        }
        SimulateSpaceStep();
        DrawFlightFrame();
        UpdateCockpit();
        DIBmarkDirty(); // the present itself goes to no presenter
    }
    int contacts = 0;
    for (int slot = 1; slot < SHIP_SLOTS; ++slot)
        contacts += asRadarMarkX[slot] != 0;
    state.counters["radar_contacts"] = contacts;
    state.counters["cockpit_loaded"] = bCockpitLoaded;
    state.counters["window_width"] = nViewWidth;
    RestoreFullScreenView();
}
BENCHMARK(BM_CockpitFrame)->Unit(benchmark::kMicrosecond);

// A co-op PC drawing another pilot's view (the pilot's fighter swapped into slot 0 for the
// space view and the cockpit, the simulation's state put back after) beside the same frame
// drawn as its own view without co-op, and beside the host's view in co-op (the bracket without
// the swap). The frame is the cockpit fight's, drawn again and again.
void BM_OtherPilotsView(benchmark::State& state) {
    StartScreen();
    setenv("SR1_PRISM_COOP_PILOTS", "2", 1);
    setenv("SR1_PRISM_COOP_VIEW", "1", 1);
    ResetCoopState();
    SetUpCockpitFight();
    SimulateSpaceStep();
    constexpr int16_t kPilotShip = 3;
    auto draw = [](int on, int16_t ship) {
        coop_set_on(on);
        coop_set_pilot_ship(1, ship);
        AdvanceSpaceViewState();
        DrawSpaceView();
        UpdateCockpit();
        ClearSpaceBuffer();
        DIBmarkDirty();
    };
    InterleavedTimes own, host;
    for (auto _ : state) {
        own = MeasureInterleaved([&](int) { draw(1, kPilotShip); },
                                 [&](int) { draw(0, kPilotShip); }, 20, 10, BenchClock::ThreadCpu);
        host = MeasureInterleaved([&](int) { draw(1, kPilotShip); }, [&](int) { draw(1, -1); }, 20,
                                  10, BenchClock::ThreadCpu);
    }
    ReportInterleaved(state, own, "other_pilots_view", "the own view drawn without co-op");
    state.counters["host_view_in_coop_ms"] = host.baseline_s * 1e3;
    state.counters["ratio_to_host_view"] = host.Ratio();
    coop_set_on(0);
    unsetenv("SR1_PRISM_COOP_PILOTS");
    unsetenv("SR1_PRISM_COOP_VIEW");
    ResetCoopState();
    RestoreFullScreenView();
}
BENCHMARK(BM_OtherPilotsView)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HeadlessFlight(benchmark::State& state) {
    state.SetLabel("no baseline: steps per CPU-second of this thread");
    StartScreen();
    constexpr int kSteps = 10000;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SetUpDogfight();
        state.ResumeTiming();
        const double start = BenchNow(BenchClock::ThreadCpu);
        for (int step = 0; step < kSteps; ++step) {
            SimulateSpaceStep();
            if (DrawFlightFrame()) DIBmarkDirty();
            UpdateCockpit();
        }
        seconds += BenchNow(BenchClock::ThreadCpu) - start;
    }
    // Per CPU-second of this thread: an absolute figure, no baseline.
    state.counters["steps_per_s"] = seconds > 0 ? double(kSteps) * state.iterations() / seconds : 0;
}
BENCHMARK(BM_HeadlessFlight)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
