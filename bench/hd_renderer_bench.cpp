// One flight frame through the HD renderer (renderer mode 2, our GPU layer on Mesa's software
// driver) at 1920 x 1080 and 960 x 600, beside the SDL renderer presenter and the OpenGL
// presenter showing the same frame in the same run; and the renderer's 2D path beside the least
// the same driver can do for it: one plain textured full-window quad, uploaded, drawn, presented
// and waited for.
#include "bench/present_frames.h"
#include "platform/presenter.h"
#include "programs/game_hooks.h"
#include "render/d3d_pipelines.h"
#include "render/d3d_renderer.h"
#include "render/render_services.h"
#include "render/gpu.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

using bench_frames::Clock;
using bench_frames::FlightFrame;
using bench_frames::Ms;
using bench_frames::Palette;

constexpr int kPresents = 12;

SDL_Window* MakeWindow(int mode, int w, int h) {
    display_set_renderer_mode(mode);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (!display_set_gl_attributes(&flags)) return nullptr;
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, w, h, flags);
    if (window && !present_init(window)) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    return window;
}

// Milliseconds per presented flight frame through one presenter; 0 when it does not start
// (or, in mode 2, fell back).
double PresentMs(int mode, int w, int h) {
    SDL_Window* window = MakeWindow(mode, w, h);
    if (!window || display_renderer_mode() != mode) {
        present_shutdown();
        if (window) SDL_DestroyWindow(window);
        return 0;
    }
    const std::vector<uint8_t> palette = Palette();
    std::vector<uint8_t> frame = FlightFrame();
    present_frame(frame.data(), palette.data()); // warm up
    const auto start = Clock::now();
    for (int i = 0; i < kPresents; ++i) {
        frame[size_t(i)] ^= 1;
        present_frame(frame.data(), palette.data());
    }
    const double ms = Ms(start) / kPresents;
    present_shutdown();
    SDL_DestroyWindow(window);
    display_set_renderer_mode(RENDERER_SDL);
    return ms;
}

bool StartVideo(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SR1_PRISM_COCKPIT_BOB", "0", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return false;
    }
    RegisterGameHooks();
    return true;
}

void BM_HdRendererFlightFrameBesideSdlAndOpenGl(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    if (!StartVideo(state)) return;
    double hd = 0, sdl = 0, gl = 0;
    for (auto _ : state) {
        hd = PresentMs(RENDERER_D3D12, w, h);
        sdl = PresentMs(RENDERER_SDL, w, h);
        gl = PresentMs(RENDERER_GL, w, h);
        if (hd <= 0) {
            state.SkipWithError("the HD renderer did not start");
            break;
        }
        state.SetIterationTime(hd / 1000.0);
    }
    state.counters["hd_ms"] = hd;
    state.counters["sdl_ms"] = sdl;
    state.counters["gl_ms"] = gl;
    state.counters["hd_per_sdl"] = sdl > 0 ? hd / sdl : 0;
    state.counters["hd_per_gl"] = gl > 0 ? hd / gl : 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_HdRendererFlightFrameBesideSdlAndOpenGl)
    ->Args({1920, 1080})
    ->Args({960, 600})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The renderer's 2D path (the frame, no scene) beside one plain textured quad over the whole
// window through the same GPU layer and pipeline, interleaved.
void BM_HdRenderer2dPathBesidePlainQuad(benchmark::State& state) {
    if (!StartVideo(state)) return;
    setenv("SR1_PRISM_PIXEL_FILTER", "0", 1);
    SDL_Window* window = MakeWindow(RENDERER_D3D12, 1920, 1080);
    if (!window || display_renderer_mode() != RENDERER_D3D12) {
        state.SkipWithError("the HD renderer did not start");
        present_shutdown();
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    std::vector<uint32_t> argb(64000, 0xFF204080u);
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(argb.data());
    double renderer_ms = 0, quad_ms = 0;
    int n = 0;
    for (auto _ : state) {
        argb[size_t(n++ % 64000)] ^= 1;
        auto start = Clock::now();
        d3d_present_frame(pixels, 160, 100);
        renderer_ms += Ms(start);

        start = Clock::now();
        GpuTexture* texture = d3d_slot_texture(D3D_SLOT_FRAME);
        gpu_write_texture(texture, 0, 0, 0, 320, 200, pixels, 1280);
        GpuPassDesc pass;
        pass.clear_color = true;
        gpu_begin_pass(pass);
        d3d_set_pipeline(d3d_pipelines.presenter);
        const float whole[4] = {0, 0, 1920, 1080};
        d3d_draw_quad(D3D_SLOT_FRAME, whole, false, false, nullptr, 0);
        gpu_end_pass();
        gpu_present(1);
        gpu_wait(D3D_GPU_WARN_MS);
        quad_ms += Ms(start);
    }
    const double frames = double(state.iterations());
    state.counters["renderer_ms"] = renderer_ms / frames;
    state.counters["quad_ms"] = quad_ms / frames;
    state.counters["renderer_per_quad"] = quad_ms > 0 ? renderer_ms / quad_ms : 0;
    present_shutdown();
    SDL_DestroyWindow(window);
    display_set_renderer_mode(RENDERER_SDL);
    unsetenv("SR1_PRISM_PIXEL_FILTER");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_HdRenderer2dPathBesidePlainQuad)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
