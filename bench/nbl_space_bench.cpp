// A demo flight frame against the first game's drawn flight frame of the same scene, in
// alternating rounds of this thread's CPU time. The scene is the flight benchmark's dogfight
// seen from the player's cockpit with twenty sprites ahead (the five enemies and fifteen
// asteroids), its dust and far stars, under the demo's class rows (whose frames fit both art
// sets). The demo's frame is drawn at the demo window's size (960 x 720 through its 320 x 240
// logical picture) on SDL's software renderer from the sample demo folder's art: projection,
// backdrops, dust, the rotated sprites, the cockpit picture, the cockpit the demo loads (its
// target brackets, instruments, radar with the scene's blips, VDUs, texts and overlays), and
// the border. The first game's frame
// is its space view, cockpit, VDUs and radar into its 320 x 200 frame (the present goes to no
// presenter).
#include "bench/balanced.h"
#include "bench/dogfight.h"
#include "bench/nbl_demo_folder.h"
#include "flight/demo_flight.h"
#include "nebulon/nbl_cockpit.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nbl_space.h"
#include "platform/dib.h"
#include "tools/writers/sample_nebulon.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRounds = 40;
constexpr double kHalfSeconds = 0.005;
constexpr int kAsteroidsAhead = 15;

// The sample demo folder with the cockpit loaded from it.
struct DemoFrame : NblBenchDemo {
    DemoFrame() : NblBenchDemo("/tmp/prism-nbl-space-bench.XXXXXX") {
        if (!error.empty()) return;
        NblDemoContext& d = *context;
        // The cockpit's font is read from the demo folder, as the demo reads it.
        char here[4096];
        if (!getcwd(here, sizeof here) || chdir(dir.c_str()) != 0) {
            error = "cannot enter the demo folder";
            return;
        }
        cockpit_loaded = nbl_cockpit_load(&d) == 0;
        if (!cockpit_loaded) error = SDL_GetError();
        if (chdir(here) != 0 && error.empty()) error = "cannot return from the demo folder";
    }
    bool cockpit_loaded = false;
    ~DemoFrame() {
        nbl_demo_set_context_for_test(nullptr);
        if (cockpit_loaded) nbl_cockpit_reset();
        nbl_free_object_sprites();
    }
};

// The cockpit fight with fifteen asteroids moved into a block 600..1500 units ahead and the
// other objects but the dust and far stars taken out: twenty sprites with the enemies.
void SetUpScene() {
    SwapInDemoShipClasses();
    dogfight::SetUpCockpitFight();
    for (int i = 0; i < kAsteroidsAhead; ++i) {
        const int slot = FIRST_OTHER_SLOT + i;
        ShipPointToWorld(aShipPosition[slot], 0, int16_t((i % 5 - 2) * 250),
                         int16_t((i / 5 - 1) * 200), int16_t(600 + 60 * i));
    }
    for (int slot = FIRST_OTHER_SLOT + kAsteroidsAhead; slot <= LAST_OBJECT_SLOT; ++slot)
        if (aeObjectClass[slot] != CLASS_FAR_STAR && aeObjectClass[slot] != CLASS_DUST)
            aeObjectClass[slot] = CLASS_FREE;
}

int SpritesOnScreen() {
    int n = 0;
    for (int s = 1; s <= LAST_OBJECT_SLOT; ++s) {
        const int32_t c = aeObjectClass[s];
        n += c >= 5 && c <= CLASS_CAPITAL && c != 7 && asObjectScreenX[s] != OFF_SCREEN;
    }
    return n;
}

void BM_NblSpaceFrame(benchmark::State& state) {
    dogfight::StartScreen();
    DemoFrame demo;
    if (!demo.error.empty()) {
        state.SkipWithError(demo.error.c_str());
        return;
    }
    nbl_demo_set_context_for_test(demo.context.get());
    SetUpScene();
    // The scope's blips and the target's brackets, as the step before the frame leaves them.
    nbl_project_objects();
    acShipTarget[0] = 1;
    nbl_update_radar();
    int failed = 0;
    const InterleavedTimes t = RunBalanced(
        state, [&](int) { failed += nbl_draw_space_frame(*demo.context) != 0; },
        [&](int) {
            DrawFlightFrame();
            UpdateCockpit();
            DIBmarkDirty(); // the present itself goes to no presenter
        },
        kRounds, kHalfSeconds, BenchClock::ThreadCpu, "demo_frame",
        "the first game's drawn flight frame of the same scene");
    nbl_draw_space_frame(*demo.context);
    state.counters["sprites"] = SpritesOnScreen();
    int blips = 0;
    for (int slot = 1; slot < SHIP_SLOTS; ++slot)
        blips += nbl_cockpit().blip_frame[slot] >= 0;
    state.counters["blips"] = blips;
    state.counters["failed_frames"] = failed;
    state.counters["frame_per_s"] = t.measured_s > 0 ? 1 / t.measured_s : 0;
    dogfight::RestoreFullScreenView();
    RestoreKeptShipClasses();
}
BENCHMARK(BM_NblSpaceFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
