#include "nebulon/nbl_demo.h"

#include "nebulon/nbl_mission.h"
#include "nebulon/nebulon_services.h"
#include "platform/demo_window.h"
#include "platform/event_queue.h"
#include "platform/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kElapsedCapMs = 250;
constexpr uint32_t kPassWaitMs = 8;
constexpr int kPaletteClut = 251;
constexpr int kDemoSeries = 1;
constexpr int kDemoMission = 0;

NblGameHooks s_hooks;
NblDemoContext* s_context = nullptr;
uint8_t s_running = 0;

// The demo's own fork, raw or AppleDouble, where a Mac copy or a Mac file system keeps it.
int ReadPalette(NblDemoContext* d) {
    for (const char* candidate : {"NebulonDemo.rsrc", "Nebulon Demo/..namedfork/rsrc"}) {
        const std::string path = nbl_demo_path(".", candidate);
        if (nbl_read_clut(path.c_str(), kPaletteClut, &d->palette) == 0) {
            d->fork_path = path;
            return 0;
        }
    }
    return nbl_fail("Cannot read the NBL palette. Preserve the demo's resource fork or place the "
                    "raw fork in NebulonDemo.rsrc.");
}

int OpenArchive(const char* name, CmfArchive* archive) {
    const std::string path = nbl_demo_path(".", (std::string("CMFs/") + name).c_str());
    return cmf_open(path.c_str(), archive);
}

// The cockpit picture: frame 0 of "PC00" 1, decoded whole.
int LoadCockpit(NblDemoContext* d) {
    NblBlob set;
    if (cmf_load_chunk(&d->ship, "PC00", 1, &set) != 0) return -1;
    NblFrame frame;
    int result = nbl_frame_get(&set, 0, &frame);
    if (result == 0 && (frame.width != DEMO_WINDOW_WIDTH || frame.height != DEMO_WINDOW_HEIGHT))
        result = nbl_fail("NBL cockpit picture PC00/1 is not 320 x 240");
    if (result == 0) {
        d->cockpit.length = uint64_t(DEMO_WINDOW_WIDTH) * DEMO_WINDOW_HEIGHT;
        d->cockpit.data = static_cast<uint8_t*>(std::malloc(size_t(d->cockpit.length)));
        result = d->cockpit.data ? nbl_frame_decode(&frame, d->cockpit.data, d->cockpit.length)
                                 : nbl_fail("Out of memory");
    }
    nbl_blob_free(&set);
    return result;
}

int ShowSplash(const NblDemoContext& d) {
    NblBlob pixels;
    NblPalette palette;
    if (nbl_read_splash_pict(d.fork_path.c_str(), &pixels, &palette) != 0) return -1;
    const int result = demo_window_present(pixels.data, palette.rgba);
    nbl_blob_free(&pixels);
    return result;
}

int ConvertAndStart(const char* data_path) {
    nbl_reset_pilots();
    nNblCampaignModule = 0;
    if (nbl_convert_mission(data_path, kDemoSeries, kDemoMission) != 0) return -1;
    if (s_hooks.start_mission && s_hooks.start_mission() < 0) return -1;
    return 0;
}

// Flies until the flight ends, the window closes or no input can come; 0, 2 or -1.
int Fly(NblDemoContext* d) {
    NblFlightPacing pacing;
    uint32_t last = demo_window_ticks_ms();
    long steps = 0;
    std::fprintf(stderr, "NBL demo: flight loop\n");
    for (;;) {
        const int can_come = InputCanCome();
        if (demo_window_pump() == 2) return 2;
        if (!can_come) {
            std::fprintf(stderr, "NBL demo: no input can come; quitting after %ld flight steps.\n",
                         steps);
            return 2;
        }
        const int blocked = !demo_window_has_focus();
        const uint32_t now = demo_window_ticks_ms();
        for (int n = nbl_flight_steps_due(&pacing, now - last, blocked); n > 0; --n) {
            nbl_flight_input_step();
            ++steps;
            if (s_hooks.arcade_state && s_hooks.arcade_state() != 0) return 0;
        }
        if (nbl_draw_space_frame(*d) != 0) return -1;
        if (demo_window_present(d->cockpit.data, d->palette.rgba) != 0) return -1;
        demo_window_delay_ms(kPassWaitMs);
        last = now;
    }
}

int Start(NblDemoContext* d, const char* data_path) {
    if (ConvertAndStart(data_path) != 0) return -1;
    if (OpenArchive("PCShipV00.CMF", &d->ship) != 0 ||
        OpenArchive("Spaceflight.CMF", &d->space) != 0)
        return -1;
    if (ReadPalette(d) != 0) return -1;
    if (demo_window_open("Nebulon") != 0) return -1;
    if (LoadCockpit(d) != 0) return -1;
    if (nbl_font_load(nullptr, &d->font, 10, ".") != 0) return -1;
    s_running = 1;
    s_context = d;
    if (s_hooks.swap_ship_classes) s_hooks.swap_ship_classes();
    d->ship_classes_swapped = true;
    std::srand(1);
    if (s_hooks.start_mission && s_hooks.start_mission() < 0) return -1;
    if (nbl_audio_open(d->fork_path.c_str()) != 0) return -1;
    if (nbl_music_open() != 0) return -1;
    if (demo_window_pump() == 2) return 2;
    if (ShowSplash(*d) != 0) return -1;
    return nbl_run_intro(0);
}

// The sortie cycle: title, briefing, launch and flight, again and again until a quit.
int Cycle(const char* data_path) {
    for (;;) {
        if (ConvertAndStart(data_path) != 0) return -1;
        int r = nbl_run_end_scene(0);
        if (r == 1) {
            r = nbl_run_intro(1);
            if (r != 0) return r;
            continue;
        }
        if (r != 0) return r;
        if (ConvertAndStart(data_path) != 0) return -1;
        for (int (*scene)() : {nbl_play_opening_films, +[] { return nbl_run_carrier_visit(0); },
                               nbl_play_launch_films, +[] { return Fly(s_context); }}) {
            r = scene();
            if (r != 0) return r;
        }
    }
}

void Teardown(NblDemoContext* d) {
    char kept[256];
    std::snprintf(kept, sizeof kept, "%s", sdl_error_text());
    nbl_audio_close();
    if (s_hooks.restore_state) s_hooks.restore_state();
    s_running = 0;
    s_context = nullptr;
    if (d->ship_classes_swapped && s_hooks.restore_ship_classes) s_hooks.restore_ship_classes();
    nbl_blob_free(&d->cockpit);
    cmf_close(&d->ship);
    cmf_close(&d->space);
    demo_window_close();
    sdl_set_error_text(kept);
}

} // namespace

void nbl_register_game_hooks(const NblGameHooks& hooks) {
    s_hooks = hooks;
}

NblDemoContext* nbl_demo_context() {
    return s_context;
}

int nbl_demo_is_running() {
    return s_running;
}

int nbl_flight_steps_due(NblFlightPacing* pacing, uint32_t elapsed_ms, int blocked) {
    if (blocked) {
        pacing->accumulator_ms = 0;
        return 0;
    }
    pacing->accumulator_ms += elapsed_ms < kElapsedCapMs ? elapsed_ms : kElapsedCapMs;
    int steps = 0;
    while (pacing->step_ms && pacing->accumulator_ms >= pacing->step_ms) {
        pacing->accumulator_ms -= pacing->step_ms;
        ++steps;
    }
    return steps;
}

int nbl_demo_main(const char* data_path, int cockpit_off) {
    auto d = std::make_unique<NblDemoContext>();
    d->cockpit_hidden = cockpit_off;
    if (s_hooks.save_state) s_hooks.save_state();
    int result = Start(d.get(), data_path);
    if (result == 0) result = Cycle(data_path);
    Teardown(d.get());
    return result == 2 ? 0 : result;
}
