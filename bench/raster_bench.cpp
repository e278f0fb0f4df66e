// The two draws every screen leans on: a 64 x 64 sprite through DrawShape and a 40-character
// line through PrintText. Each reports its rate and its ratio to a plain copy of the same
// pixels (row by row, no transparency), the two timed in alternating rounds on this thread's
// CPU clock.
#include "engine/memory.h"
#include "engine/raster.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "tools/writers/font_writer.h"
#include "tools/writers/shape_writer.h"
#include "bench/balanced.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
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

// A row-by-row copy of a w x h rectangle onto the surface: the floor of any draw of as many
// pixels.
struct RowCopy {
    int w, h;
    std::vector<uint8_t> from;
    RowCopy(int width, int height) : w(width), h(height), from(size_t(w) * size_t(h), 7) {}
    void operator()(int i) {
        Viewport& v = Surface();
        from[size_t(i) % from.size()] = uint8_t(i);
        for (int y = 0; y < h; ++y)
            std::memcpy(v.pixels + (50 + y) * 320 + 100, from.data() + size_t(y) * size_t(w),
                        size_t(w));
        benchmark::DoNotOptimize(v.pixels);
    }
};

constexpr int kRounds = 200;
constexpr double kHalfSeconds = 0.001;

void BM_DrawShape64(benchmark::State& state) {
    Viewport& v = Surface();
    const Shape* shape = Sprite64();
    DrawShape(&v, 160, 100, shape, 0); // converts once
    RowCopy copy(64, 64);
    const InterleavedTimes t = RunBalanced(
        state,
        [&](int) {
            DrawShape(&v, 160, 100, shape, 0);
            benchmark::DoNotOptimize(v.pixels);
        },
        copy, kRounds, kHalfSeconds, BenchClock::ThreadCpu, "draw",
        "row-by-row memcpy of 64 x 64 pixels");
    state.counters["sprites_per_s"] = t.measured_s > 0 ? 1 / t.measured_s : 0;
}
BENCHMARK(BM_DrawShape64)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A sprite at 255/256, as flight draws every object, beside the same sprite unscaled.
void BM_DrawShape64Scaled(benchmark::State& state) {
    Viewport& v = Surface();
    const Shape* shape = Sprite64();
    const int scale = int(state.range(0));
    DrawShape(&v, 160, 100, shape, 0);
    const InterleavedTimes t = RunBalanced(
        state,
        [&](int) {
            DrawShapeScaled(&v, 160, 100, shape, 0, 0, scale, 0);
            benchmark::DoNotOptimize(v.pixels);
        },
        [&](int) {
            DrawShape(&v, 160, 100, shape, 0);
            benchmark::DoNotOptimize(v.pixels);
        },
        kRounds, kHalfSeconds, BenchClock::ThreadCpu, "scaled", "the same sprite unscaled");
    state.counters["scaled_us"] = t.measured_s * 1e6;
    state.counters["unscaled_us"] = t.baseline_s * 1e6;
}
BENCHMARK(BM_DrawShape64Scaled)
    ->Arg(255)
    ->Arg(257)
    ->Arg(128)
    ->Arg(512)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// An absolute rate: no baseline.
void BM_DrawShape64Rotated(benchmark::State& state) {
    state.SetLabel("no baseline: an absolute figure");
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
    const int width = MeasureTextWidth(line);
    RowCopy copy(width, 8);
    const InterleavedTimes t = RunBalanced(
        state, [&](int) { PrintText("%X%Y%s", 0, 100, line); }, copy, kRounds, kHalfSeconds,
        BenchClock::ThreadCpu, "print",
        "row-by-row memcpy of the line's " + std::to_string(width) + " x 8 pixels");
    state.counters["lines_per_s"] = t.measured_s > 0 ? 1 / t.measured_s : 0;
    SetTextWindow(nullptr);
}
BENCHMARK(BM_PrintText40)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
