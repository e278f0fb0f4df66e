// The video capture's cost per presented frame of the HD renderer (renderer mode 2 on Mesa's
// software driver), at 960 x 600 and 1920 x 1080: the read-back, the copy into the ring and the
// writer thread's pipe writes, as a share of a 60 Hz frame. ffmpeg is left out: a stand-in that
// only reads its input takes the frames, and it runs in a process of its own, outside the
// figure. Each round presents the same flight frame twice: once on a clock step that owes one
// video frame, once on a clock that stands (nothing owed, nothing read back).
#include "bench/interleaved.h"
#include "bench/present_frames.h"
#include "platform/presenter.h"
#include "programs/game_hooks.h"
#include "render/record.h"
#include "render/render_services.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 12;
constexpr int kCalls = 2;
constexpr double kFrameMs = 1000.0 / 60.0;

uint64_t g_step = 0;
// Step k of the clock at ceil(k x 1000 / 60) ms: each step owes exactly one frame more.
uint32_t StepClock() {
    return uint32_t((g_step * 1000 + 59) / 60);
}

void BM_CaptureCostPerFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SR1_PRISM_COCKPIT_BOB", "0", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    RegisterGameHooks();
    char folder[] = "/tmp/prism-capture-bench.XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string sink = std::string(folder) + "/ffmpeg";
    if (std::FILE* f = std::fopen(sink.c_str(), "w")) {
        std::fputs("#!/bin/sh\n[ \"$2\" = \"-encoders\" ] && exit 0\nexec cat > /dev/null\n", f);
        std::fclose(f);
    }
    chmod(sink.c_str(), 0755);
    setenv("SR1_PRISM_RECORD", (std::string(folder) + "/cap").c_str(), 1);
    setenv("SR1_PRISM_FFMPEG", sink.c_str(), 1);
    record_reset_for_test();
    g_step = 0;
    record_set_clock(StepClock);

    display_set_renderer_mode(RENDERER_D3D12);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    SDL_Window* window =
        display_set_gl_attributes(&flags) ? SDL_CreateWindow("bench", 0, 0, w, h, flags) : nullptr;
    if (!window || !present_init(window) || display_renderer_mode() != RENDERER_D3D12) {
        state.SkipWithError("the HD renderer did not start");
    } else {
        std::vector<uint8_t> frame = bench_frames::FlightFrame();
        const std::vector<uint8_t> palette = bench_frames::Palette();
        present_frame(frame.data(), palette.data()); // starts the recording
        for (auto _ : state) {
            const InterleavedTimes t = MeasureInterleaved(
                [&](int i) {
                    ++g_step;
                    frame[size_t(i % 64000)] ^= 1;
                    present_frame(frame.data(), palette.data());
                },
                [&](int i) {
                    frame[size_t(i % 64000)] ^= 1;
                    present_frame(frame.data(), palette.data());
                },
                kRounds, kCalls, BenchClock::ProcessCpu);
            state.SetIterationTime(t.measured_s);
            const double capture_ms = (t.measured_s - t.baseline_s) * 1000;
            state.counters["capture_ms"] = capture_ms;
            state.counters["share_of_60Hz_frame"] = capture_ms / kFrameMs;
            state.counters["frames_written"] = double(record_frames_written());
            ReportInterleaved(state, t, "a present that captures a frame",
                              "the same present with no frame due");
        }
    }
    record_reset_for_test(); // stops the recording and its stand-in
    present_shutdown();
    if (window) SDL_DestroyWindow(window);
    display_set_renderer_mode(RENDERER_SDL);
    for (const char* name :
         {"/cap.mkv", "/cap-ffmpeg.log", "/cap.wav", "/cap-sfx.wav", "/cap-voices.txt", "/ffmpeg"})
        unlink((std::string(folder) + name).c_str());
    rmdir(folder);
    unsetenv("SR1_PRISM_RECORD");
    unsetenv("SR1_PRISM_FFMPEG");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_CaptureCostPerFrame)
    ->ArgNames({"w", "h"})
    ->Args({960, 600})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
