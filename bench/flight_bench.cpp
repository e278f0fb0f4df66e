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
#include "bench/dogfight.h"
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

using dogfight::RestoreFullScreenView;
using dogfight::SetUpCockpitFight;
using dogfight::SetUpDogfight;
using dogfight::StartScreen;
using dogfight::VUZEDA;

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
