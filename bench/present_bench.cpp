// The cost of presenting a changed frame through the SDL renderer without a GPU (palette
// expansion, scaling into the 4:3 letterbox, present), beside a plain copy of the window's
// pixels and beside SDL's own scaling of a 320 x 200 texture.
#include "bench/present_frames.h"
#include "platform/dib.h"
#include "platform/presenter.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using bench_frames::Palette;

struct Headless {
    Headless() {
        // As the game runs headless here; the window surface's acceleration is the game's own
        // choice (the presenter's start-up), so it is measured as the game leaves it.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    }
    bool ok;
};

bool StartVideo() {
    static Headless headless;
    return headless.ok;
}

// Two frames that differ everywhere, so every present shows a changed frame.
std::vector<uint8_t> Frame(uint32_t seed) {
    std::vector<uint8_t> frame(64000);
    for (uint8_t& p : frame) {
        seed = seed * 1664525u + 1013904223u;
        p = uint8_t(seed >> 24);
    }
    return frame;
}

// Milliseconds per copy of the window's pixels.
double MemcpyMs(int w, int h) {
    std::vector<uint32_t> from(size_t(w) * size_t(h), 0x12345678u), to(from.size());
    const int copies = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < copies; ++i) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           copies;
}

void Report(benchmark::State& state, double elapsed_ms, int w, int h) {
    const double per_present = elapsed_ms / double(state.iterations());
    const double copy = MemcpyMs(w, h);
    state.counters["present_ms"] = per_present;
    state.counters["memcpy_ms"] = copy;
    state.counters["ratio_to_memcpy"] = per_present / copy;
}

void BM_PresentChangedFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    SDL_Window* window =
        StartVideo() ? SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_HIDDEN) : nullptr;
    if (!window || !present_init(window)) {
        state.SkipWithError(SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        return;
    }
    const std::vector<uint8_t> palette = Palette();
    const std::vector<uint8_t> frames[2] = {Frame(1), Frame(2)};
    int n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!present_frame(frames[n++ & 1].data(), palette.data())) {
            state.SkipWithError("present failed");
            break;
        }
    }
    Report(
        state,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
        w, h);
    present_shutdown();
    SDL_DestroyWindow(window);
}

// SDL's own path: the ARGB frame into a 320 x 200 texture that the renderer scales.
void BM_SdlScaledTexture(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    SDL_Window* window =
        StartVideo() ? SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_HIDDEN) : nullptr;
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, 320, 200)
                                    : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
    } else {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        const std::vector<uint8_t> palette = Palette();
        const std::vector<uint8_t> frames[2] = {Frame(1), Frame(2)};
        std::vector<uint32_t> argb(64000);
        int x, y, fw, fh;
        display_fit_4x3(w, h, &x, &y, &fw, &fh);
        const SDL_Rect rect = {x, h - (y + fh), fw, fh};
        int n = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            const std::vector<uint8_t>& frame = frames[n++ & 1];
            for (int i = 0; i < 64000; ++i) {
                const uint8_t* e = &palette[size_t(frame[i]) * 4];
                argb[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
            }
            SDL_UpdateTexture(texture, nullptr, argb.data(), 1280);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, &rect);
            SDL_RenderPresent(renderer);
        }
        Report(state,
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count(),
               w, h);
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
}

void BM_MemcpyWindowPixels(benchmark::State& state) {
    const size_t count = size_t(state.range(0)) * size_t(state.range(1));
    std::vector<uint32_t> from(count, 0x12345678u), to(count);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), count * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 4));
}

} // namespace

BENCHMARK(BM_PresentChangedFrame)
    ->Args({960, 600})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlScaledTexture)->Args({960, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyWindowPixels)
    ->Args({960, 600})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
