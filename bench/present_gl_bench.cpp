// One presented flight frame at 1920 x 1080 without a GPU: through the OpenGL presenter on
// Mesa's software driver (the frame's palette shader and 40 sprites redrawn from the atlas)
// beside the SDL renderer presenter showing the same frame, in one run, as a ratio.
#include "engine/memory.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "platform/presenter.h"
#include "programs/game_hooks.h"
#include "tools/writers/shape_writer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kSprites = 40;
constexpr int kSdlPresents = 30;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<uint8_t> Palette() {
    std::vector<uint8_t> palette(1024);
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = uint8_t(i * 3);
        palette[4 * i + 1] = uint8_t(255 - i);
        palette[4 * i + 2] = uint8_t(i);
    }
    return palette;
}

// A flight frame: space in the clear colour with cockpit art below.
std::vector<uint8_t> FlightFrame() {
    std::vector<uint8_t> frame(64000, 191);
    uint32_t seed = 5;
    for (int i = 150 * 320; i < 64000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        frame[size_t(i)] = uint8_t(seed >> 24) % 190;
    }
    return frame;
}

struct Art {
    void* block = nullptr;
    Art() {
        std::vector<ShapePicture> frames;
        for (int f = 0; f < 4; ++f) {
            ShapePicture p = MakeShapePicture(24 + 8 * f, 16 + 4 * f, 12 + 4 * f, 8 + 2 * f);
            for (size_t i = 0; i < p.pixels.size(); ++i)
                if ((i * 7 + size_t(f)) % 5) p.pixels[i] = uint8_t(32 + (i + size_t(f)) % 64);
            frames.push_back(p);
        }
        const Bytes bytes = WriteShape(frames);
        block = AllocMem(uint32_t(bytes.size()), MEM_TAGGED);
        if (block) std::memcpy(block, bytes.data(), bytes.size());
    }
    ~Art() { FreeMem(block); }
};

SDL_Window* MakeWindow(int mode) {
    display_set_renderer_mode(mode);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (!display_set_gl_attributes(&flags)) return nullptr;
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, flags);
    if (window && !present_init(window)) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    return window;
}

// Milliseconds per present of the frame through the SDL renderer presenter.
double SdlPresentMs(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& palette) {
    SDL_Window* window = MakeWindow(RENDERER_SDL);
    if (!window) return 0;
    std::vector<uint8_t> changed = frame;
    const auto start = Clock::now();
    for (int i = 0; i < kSdlPresents; ++i) {
        changed[size_t(i)] ^= 1; // a changed frame each time, as a flight frame is
        present_frame(changed.data(), palette.data());
    }
    const double ms = Ms(start) / kSdlPresents;
    present_shutdown();
    SDL_DestroyWindow(window);
    return ms;
}

void BM_FlightFrameOpenGlBesideSdl(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    RegisterGameHooks();
    const std::vector<uint8_t> palette = Palette();
    std::vector<uint8_t> frame = FlightFrame();
    const double sdl_ms = SdlPresentMs(frame, palette);

    SDL_Window* window = MakeWindow(RENDERER_GL);
    // The swap does not wait for the software driver: each frame is finished before the next.
    auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    Art art;
    std::vector<uint8_t> view(64000, 0);
    std::vector<uint16_t> rows(202, 0);
    for (int y = 0; y < 200; ++y)
        rows[size_t(y)] = uint16_t(y * 320);
    Viewport viewport{view.data(), rows.data(), 0, 0, 319, 149, nullptr};
    if (!window || !finish || !art.block) {
        state.SkipWithError("no OpenGL presenter");
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    int n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        frame[size_t(n % 100)] ^= 1;
        present_begin_space_frame(0, 0);
        for (int i = 0; i < kSprites; ++i)
            present_gl_queue_sprite(&viewport, float(20 + (i * 37) % 280),
                                    float(10 + (i * 23) % 130), static_cast<Shape*>(art.block),
                                    i % 4, (i * 9 + n) % 360, 200 + (i % 5) * 40, 0);
        present_end_space_frame();
        if (!present_frame(frame.data(), palette.data())) {
            state.SkipWithError("present failed");
            break;
        }
        finish();
        ++n;
    }
    const double gl_ms = Ms(start) / double(state.iterations());
    present_leave_flight();
    present_shutdown();
    SDL_DestroyWindow(window);
    display_set_renderer_mode(RENDERER_SDL);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state.counters["gl_frame_ms"] = gl_ms;
    state.counters["sdl_frame_ms"] = sdl_ms;
    state.counters["ratio_gl_to_sdl"] = sdl_ms > 0 ? gl_ms / sdl_ms : 0;
}

} // namespace

BENCHMARK(BM_FlightFrameOpenGlBesideSdl)->Unit(benchmark::kMillisecond)->Iterations(30);
