// The cost of presenting a changed frame through the SDL renderer without a GPU (palette
// expansion, scaling into the 4:3 letterbox, present), and of SDL's own scaling of a 320 x 200
// texture, each beside a plain copy of the window's pixels: the two taken in alternating short
// rounds in one process from its CPU time, every repetition on its own.
#include "bench/interleaved.h"
#include "bench/present_frames.h"
#include "platform/dib.h"
#include "platform/presenter.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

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

// The baseline: one copy of the window's pixels.
class WindowCopy {
  public:
    WindowCopy(int w, int h) : from_(size_t(w) * size_t(h), 0x12345678u), to_(from_.size()) {}
    void operator()(int) {
        std::memcpy(to_.data(), from_.data(), from_.size() * 4);
        benchmark::DoNotOptimize(to_.data());
    }

  private:
    std::vector<uint32_t> from_, to_;
};

constexpr int kRounds = 100, kCallsARound = 10;

void Report(benchmark::State& state, const InterleavedTimes& times) {
    ReportInterleaved(state, times, "present",
                      "one memcpy of the window's 32-bit pixels (process CPU)");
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
    WindowCopy copy(w, h);
    bool ok = present_frame(frames[1].data(), palette.data()) != 0;
    InterleavedTimes times;
    for (auto _ : state) {
        times = MeasureInterleaved(
            [&](int i) { ok = present_frame(frames[i & 1].data(), palette.data()) && ok; }, copy,
            kRounds, kCallsARound, BenchClock::ProcessCpu);
    }
    if (ok)
        Report(state, times);
    else
        state.SkipWithError("present failed");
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
        const auto present = [&](int n) {
            const std::vector<uint8_t>& frame = frames[n & 1];
            for (int i = 0; i < 64000; ++i) {
                const uint8_t* e = &palette[size_t(frame[i]) * 4];
                argb[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
            }
            SDL_UpdateTexture(texture, nullptr, argb.data(), 1280);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, &rect);
            SDL_RenderPresent(renderer);
        };
        WindowCopy copy(w, h);
        present(1);
        InterleavedTimes times;
        for (auto _ : state)
            times =
                MeasureInterleaved(present, copy, kRounds, kCallsARound, BenchClock::ProcessCpu);
        Report(state, times);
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
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_SdlScaledTexture)
    ->Args({960, 600})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_MemcpyWindowPixels)
    ->Args({960, 600})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
