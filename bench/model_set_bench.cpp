// The HD ship model set's load at the renderer's start (the sample pack's models: files read and
// checked, textures decoded, mip chains averaged and uploaded, the vertex buffer made) beside
// reading the same files' bytes, in alternating rounds in one process, from the process's CPU
// time (Mesa's software driver's threads included).
#include "bench/interleaved.h"
#include "platform/presenter.h"
#include "programs/game_hooks.h"
#include "render/d3d_renderer.h"
#include "render/model_set.h"
#include "render/render_services.h"
#include "tools/writers/sample_hd.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 8;
constexpr int kCalls = 2;

// Every file under the folder, read whole; the bytes' sum so the reads are not dropped.
size_t ReadAll(const std::string& folder) {
    size_t sum = 0;
    std::vector<char> buffer(1 << 16);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        FILE* f = std::fopen(entry.path().c_str(), "rb");
        if (!f) continue;
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
            sum += got + buffer[0];
        std::fclose(f);
    }
    return sum;
}

// The loader's lines go to /dev/null while it is timed.
class QuietStderr {
  public:
    QuietStderr() : saved_(dup(2)) {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }

  private:
    int saved_;
};

void BM_ModelSetLoadBesideReadingItsFiles(benchmark::State& state) {
    char pattern[] = "/tmp/prism-model-bench-XXXXXX";
    std::string error = "no temporary folder";
    if (!mkdtemp(pattern) || !sample_hd_write_models(pattern, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } remove{pattern};
    const std::string folder = std::string(pattern) + "/models";
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SR1_PRISM_MODELS", folder.c_str(), 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    RegisterGameHooks();
    display_set_renderer_mode(RENDERER_D3D12);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    SDL_Window* window = display_set_gl_attributes(&flags)
                             ? SDL_CreateWindow("bench", 0, 0, 320, 200, flags)
                             : nullptr;
    display_set_renderer_mode(RENDERER_SDL);
    if (!window || !d3d_start(window)) {
        state.SkipWithError("the HD renderer did not start");
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SR1_PRISM_MODELS");
        return;
    }
    size_t sink = 0;
    for (auto _ : state) {
        InterleavedTimes t;
        {
            QuietStderr quiet;
            t = MeasureInterleaved([&](int) { model_set_load(); },
                                   [&](int) { sink += ReadAll(folder); }, kRounds, kCalls,
                                   BenchClock::ProcessCpu);
        }
        state.SetIterationTime(t.measured_s);
        ReportInterleaved(state, t, "load",
                          "reading the same files' bytes (" + std::to_string(sink % 10) + ")");
        state.counters["models"] = 0;
        for (int type = 0; type < 64; ++type)
            state.counters["models"] += d3d_has_model(type);
    }
    d3d_stop();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SR1_PRISM_MODELS");
}
BENCHMARK(BM_ModelSetLoadBesideReadingItsFiles)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
