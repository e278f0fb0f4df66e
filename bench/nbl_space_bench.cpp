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

// The sample demo folder's archives, palette and cockpit picture on a software renderer over a
// window-sized surface.
struct DemoFrame {
    std::string dir;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<NblDemoContext> context = std::make_unique<NblDemoContext>();
    std::string error;
    DemoFrame() {
        char pattern[] = "/tmp/prism-nbl-space-bench.XXXXXX";
        if (!mkdtemp(pattern)) {
            error = "no temporary folder";
            return;
        }
        dir = pattern;
        if (!sample_nebulon_write(dir, &error)) return;
        NblDemoContext& d = *context;
        if (cmf_open(nbl_demo_path(dir.c_str(), "CMFs/PCShipV00.CMF").c_str(), &d.ship) != 0 ||
            cmf_open(nbl_demo_path(dir.c_str(), "CMFs/Spaceflight.CMF").c_str(), &d.space) != 0 ||
            nbl_read_clut((dir + "/NebulonDemo.rsrc").c_str(), 251, &d.palette) != 0) {
            error = SDL_GetError();
            return;
        }
        surface = SDL_CreateRGBSurfaceWithFormat(0, 960, 720, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface) sdl = SDL_CreateSoftwareRenderer(surface);
        if (!sdl || SDL_RenderSetLogicalSize(sdl, NBL_SCREEN_WIDTH, NBL_SCREEN_HEIGHT) != 0) {
            error = SDL_GetError();
            return;
        }
        d.renderer = reinterpret_cast<NblRenderer*>(sdl);
        d.sprite_layer = nbl_create_sprite_layer(d.renderer);
        NblBlob pc;
        if (cmf_load_chunk(&d.ship, "PC00", 1, &pc) == 0)
            d.cockpit_picture = nbl_frame_texture(d.renderer, &pc, 0, d.palette);
        nbl_blob_free(&pc);
        if (!d.sprite_layer || !d.cockpit_picture) {
            error = SDL_GetError();
            return;
        }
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
        NblDemoContext& d = *context;
        nbl_demo_set_context_for_test(nullptr);
        if (cockpit_loaded) nbl_cockpit_reset();
        nbl_free_object_sprites();
        if (d.cockpit_picture) nbl_texture_destroy(d.cockpit_picture);
        if (d.sprite_layer) nbl_texture_destroy(d.sprite_layer);
        cmf_close(&d.ship);
        cmf_close(&d.space);
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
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
