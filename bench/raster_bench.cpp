// The two draws every screen leans on: a 64 x 64 sprite through DrawShape and a 40-character
// line through PrintText. Each reports its rate and its ratio to a plain copy of the same
// pixels (row by row, no transparency), measured in the same run.
#include "engine/memory.h"
#include "engine/raster.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "tools/writers/font_writer.h"
#include "tools/writers/shape_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

Viewport& Surface() {
    static Viewport view = [] {
        display_mode = DISPLAY_MODE_MCGA;
        Viewport v{};
        SetViewportClip(&v, 0, 0, 319, 199);
        alloc_viewport(&v, 0, 0);
        return v;
    }();
    return view;
}

void* Tagged(const Bytes& bytes) {
    void* block = AllocMem(uint32_t(bytes.size()), MEM_TAGGED);
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// A ship-like 64 x 64 frame: an opaque body with a transparent border and holes, so the rows
// hold skips, literal stretches and fills.
const Shape* Sprite64() {
    static const Shape* shape = [] {
        ShapePicture p = MakeShapePicture(64, 64, 32, 32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                int dx = x - 32, dy = y - 32;
                if (dx * dx + dy * dy < 30 * 30 && (x + y) % 11 != 0)
                    p.pixels[size_t(y) * 64 + size_t(x)] = uint8_t((x / 4 + y) % 200 + 16);
            }
        return static_cast<const Shape*>(Tagged(WriteShape({p})));
    }();
    return shape;
}

// Seconds per row-by-row copy of a w x h rectangle onto the surface.
double CopySeconds(int w, int h) {
    std::vector<uint8_t> from(size_t(w) * size_t(h), 7);
    Viewport& v = Surface();
    const int rounds = 20000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        from[size_t(i) % from.size()] = uint8_t(i);
        for (int y = 0; y < h; ++y)
            std::memcpy(v.pixels + (50 + y) * 320 + 100, from.data() + size_t(y) * size_t(w),
                        size_t(w));
        benchmark::DoNotOptimize(v.pixels);
        benchmark::ClobberMemory();
    }
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

template <class Body> double SecondsPer(int rounds, Body body) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        body();
        benchmark::ClobberMemory();
    }
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

void BM_DrawShape64(benchmark::State& state) {
    Viewport& v = Surface();
    const Shape* shape = Sprite64();
    DrawShape(&v, 160, 100, shape, 0); // converts once
    for (auto _ : state) {
        DrawShape(&v, 160, 100, shape, 0);
        benchmark::DoNotOptimize(v.pixels);
        benchmark::ClobberMemory();
    }
    double draw = SecondsPer(20000, [&] { DrawShape(&v, 160, 100, shape, 0); });
    state.counters["sprites_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_row_copy"] = draw / CopySeconds(64, 64);
}
BENCHMARK(BM_DrawShape64);

// A sprite at 255/256, as flight draws every object, beside the same sprite unscaled.
void BM_DrawShape64Scaled(benchmark::State& state) {
    Viewport& v = Surface();
    const Shape* shape = Sprite64();
    const int scale = int(state.range(0));
    DrawShape(&v, 160, 100, shape, 0);
    for (auto _ : state) {
        DrawShapeScaled(&v, 160, 100, shape, 0, 0, scale, 0);
        benchmark::DoNotOptimize(v.pixels);
        benchmark::ClobberMemory();
    }
    const double plain = SecondsPer(20000, [&] { DrawShape(&v, 160, 100, shape, 0); });
    const double scaled =
        SecondsPer(20000, [&] { DrawShapeScaled(&v, 160, 100, shape, 0, 0, scale, 0); });
    state.counters["unscaled_us"] = plain * 1e6;
    state.counters["scaled_us"] = scaled * 1e6;
    state.counters["x_unscaled"] = scaled / plain;
}
BENCHMARK(BM_DrawShape64Scaled)->Arg(255)->Arg(257)->Arg(128)->Arg(512);

void BM_DrawShape64Rotated(benchmark::State& state) {
    Viewport& v = Surface();
    const Shape* shape = Sprite64();
    for (auto _ : state) {
        DrawShapeScaled(&v, 160, 100, shape, 0, 30, 256, 0);
        benchmark::ClobberMemory();
    }
    state.counters["sprites_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawShape64Rotated);

void BM_PrintText40(benchmark::State& state) {
    static uint8_t* font = static_cast<uint8_t*>(Tagged(WriteFont(BuiltinFont(1))));
    TextWindow window = defaultTextWindow;
    window.viewport = &Surface();
    window.font = font;
    window.foreground = 15;
    window.background = 37;
    SetTextWindow(&window);
    const char* line = "ALPHA WING, FORM UP ON ME AND HOLD FIRE."; // 40 characters
    for (auto _ : state) {
        PrintText("%X%Y%s", 0, 100, line);
        benchmark::ClobberMemory();
    }
    double print = SecondsPer(20000, [&] { PrintText("%X%Y%s", 0, 100, line); });
    state.counters["lines_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_row_copy"] = print / CopySeconds(MeasureTextWidth(line), 8);
    SetTextWindow(nullptr);
}
BENCHMARK(BM_PrintText40);

} // namespace
