// A carrier scene frame with speech and subtitles against the demo's flight frame, in
// alternating rounds of this thread's CPU time, on SDL's software renderer over a window-sized
// surface (960 x 720 through the 320 x 240 logical picture). The scene frame is a rec-room
// portrait: its 320 x 240 background, the talking head with its eyes from an expression cue
// list and its mouth from a spoken line's markers, a two-line subtitle, and the present of the
// scene's render target. The flight frame is nbl_draw_space_frame over the sample demo folder's
// archives with nothing ahead. The share of the scenes' 16 ms frame pass is reported too.
#include "bench/balanced.h"
#include "bench/nbl_demo_folder.h"
#include "campaign/conversations.h"
#include "nebulon/nbl_aiff.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nbl_scene.h"
#include "nebulon/nbl_scene_script.h"
#include "tools/writers/nbl_writers.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_sound.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kRounds = 40;
constexpr double kHalfSeconds = 0.005;
constexpr double kScenePassSeconds = 0.016;
constexpr int kRecRoomHeads = 4; // the rec room's talking heads
constexpr int kShot = 25;

Bytes Picture(int width, int height, int seed) {
    Bytes pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(1 + (i / 7 + size_t(seed) * 13 + i % 11) % 200);
    return pixels;
}

struct Bench : NblBenchDemo {
    std::unique_ptr<NblSceneContext> scene = std::make_unique<NblSceneContext>();
    std::vector<NblMouthMarker> markers;
    uint8_t face[SCENE_CUE_BUFFER_BYTES] = {};
    Bench() : NblBenchDemo("/tmp/prism-nbl-scene-bench.XXXXXX") {
        if (!error.empty()) return;
        NblDemoContext& d = *context;
        NblSceneContext& c = *scene;
        c.renderer = d.renderer;
        c.demo_dir = dir;
        std::vector<NblFrameSpec> backgrounds, heads;
        for (int f = 0; f < 3; ++f)
            backgrounds.push_back({0, 0, 320, 240, 2, Picture(320, 240, f)});
        for (int f = 0; f < 22; ++f)
            heads.push_back({120, 40, 80, 90, 2, Picture(80, 90, f)});
        const Bytes archive =
            cmf_archive_bytes({{"RCRM", 2, frame_set_bytes(backgrounds), true},
                               {"TKHD", uint32_t(kShot - 19), frame_set_bytes(heads), true}});
        NblPalette palette;
        for (int k = 0; k < 256; ++k)
            palette.rgba[4 * k] = uint8_t(k), palette.rgba[4 * k + 1] = uint8_t(255 - k),
                             palette.rgba[4 * k + 3] = 255;
        if (nbl_scene_asset_from_bytes(&c, kRecRoomHeads, archive.data(), archive.size(), palette,
                                       palette) != 0 ||
            nbl_scene_make_targets(&c) != 0 ||
            nbl_font_load(c.renderer, &c.font, 14, dir.c_str()) != 0) {
            error = SDL_GetError();
            return;
        }
        const SampleNblSpeech line =
            sample_nbl_spoken_line("bench.aif", "somebody has to keep the scanners honest", 110, 5);
        if (nbl_aiff_markers_from_bytes(line.file.data(), line.file.size(), "bench.aif",
                                        &markers) != 0) {
            error = SDL_GetError();
            return;
        }
        ParseExpressionCues("024,R130,224,", face);
    }
    ~Bench() {
        nbl_demo_set_context_for_test(nullptr);
        nbl_scene_release(scene.get());
        scene->renderer = nullptr;
    }
    // Frame `i` of a spoken line, 16 ms apart.
    int SceneFrame(int i) {
        NblSceneContext& c = *scene;
        const int e = (i * 16) % 2600;
        const int mouth = nbl_marker_shape_at(markers, int64_t(e) * 60 / 1000);
        const int eye = nbl_cue_value(face, int64_t(e) * 30 / 1000, 1);
        if (SDL_SetRenderTarget(sdl, reinterpret_cast<SDL_Texture*>(c.target)) != 0 ||
            nbl_render_clear(c.renderer) != 0 ||
            nbl_draw_shot(&c, kShot, kShot - 20, 0, mouth, eye, e) != 0 ||
            nbl_draw_subtitle(c.renderer, &c.font,
                              "Somebody has to keep the scanners honest, and it was my turn.") != 0)
            return -1;
        return nbl_scene_present(&c, 255);
    }
};

void BM_NblSceneFrame(benchmark::State& state) {
    Bench b;
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    nbl_demo_set_context_for_test(b.context.get());
    int failed = 0;
    const InterleavedTimes t = RunBalanced(
        state, [&](int i) { failed += b.SceneFrame(i) != 0; },
        [&](int) {
            SDL_SetRenderTarget(b.sdl, nullptr);
            failed += nbl_draw_space_frame(*b.context) != 0;
        },
        kRounds, kHalfSeconds, BenchClock::ThreadCpu, "scene_frame",
        "the demo's flight frame (sample folder, nothing ahead)");
    state.counters["failed_frames"] = failed;
    state.counters["share_of_16ms_pass"] = t.measured_s / kScenePassSeconds;
}
BENCHMARK(BM_NblSceneFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
