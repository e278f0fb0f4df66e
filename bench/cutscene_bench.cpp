// Decoding the sample pack's 1280x720 launch movie to BGRA frames, every frame converted, in
// frames per second; beside it, by turns, Debian's ffmpeg (one thread, as ours) decoding the
// same file to BGRA rawvideo into /dev/null, both without their set-up. The ratio is our time
// per frame over ffmpeg's (below 1: we decode faster).
#include "render/cutscene_video.h"
#include "tools/writers/sample_hd.h"
#include "bench/interleaved.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The movie, made once in a folder of its own that goes at exit.
const std::string& MoviePath() {
    static std::string path;
    static std::filesystem::path folder;
    if (!path.empty()) return path;
    char pattern[] = "/tmp/prism-cutscene-bench-XXXXXX";
    if (!mkdtemp(pattern)) return path;
    folder = pattern;
    std::string error;
    const std::string movie = (folder / "launch.mp4").string();
    if (!sample_hd_encode_movie(*sample_hd_movie("launch"), movie, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return path;
    }
    std::atexit([] { std::filesystem::remove_all(folder); });
    path = movie;
    return path;
}

constexpr int kLoops = 12; // passes over the movie in one opening, so the set-up weighs little

// From one opening, the movie `loops` times over (rewound in between) or, with `loops` 0, its
// first frame alone, every frame decoded and converted; the frames converted, 0 on a failure.
uint32_t DecodeFrames(const std::string& path, int loops) {
    CutsceneVideo* video = cutscene_video_open(path.c_str());
    if (!video) return 0;
    const SampleHdMovie& movie = *sample_hd_movie("launch");
    for (int loop = 0; loop < std::max(loops, 1); ++loop) {
        if (loop > 0 && !cutscene_video_rewind(video)) break;
        for (uint32_t i = 0; loops > 0 || cutscene_video_frames_converted(video) < 1; ++i) {
            const int result = cutscene_video_advance(video, (i * 1000 + uint32_t(movie.fps) - 1) /
                                                                 uint32_t(movie.fps));
            if (result < 0) break;
            int w = 0, h = 0;
            benchmark::DoNotOptimize(cutscene_video_pixels(video, &w, &h));
        }
    }
    const uint32_t frames = cutscene_video_frames_converted(video);
    cutscene_video_close(video);
    return frames;
}

// ffmpeg decoding the same file `loops` times over or, with `loops` 0, its first frame alone;
// false when it failed.
bool Ffmpeg(const std::string& path, int loops) {
    const std::string again = std::to_string(std::max(loops, 1) - 1);
    std::vector<const char*> argv = {"ffmpeg",       "-nostdin",    "-hide_banner", "-nostats",
                                     "-v",           "error",       "-threads",     "1",
                                     "-stream_loop", again.c_str(), "-i",           path.c_str()};
    if (loops == 0) argv.insert(argv.end(), {"-frames:v", "1"});
    argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "bgra", "-y", "/dev/null", nullptr});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr,
                                     const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Ours and ffmpeg, each timed on the movie kLoops times over and on its first frame alone, all
// four by turns from the CPU time of this process and its children; a frame's cost on each side
// is the difference over the frames it adds, so the opening and probing, and for ffmpeg the
// program's start, are taken out of both.
void BM_CutsceneDecode1280x720(benchmark::State& state) {
    const std::string& path = MoviePath();
    if (path.empty()) {
        state.SkipWithError("the sample movie could not be made (Debian's ffmpeg with libx264)");
        return;
    }
    const uint32_t frames = DecodeFrames(path, kLoops);
    if (frames < 2 || !Ffmpeg(path, 0)) {
        state.SkipWithError("the movie did not decode, or ffmpeg did not run");
        return;
    }
    constexpr int kPasses = 4;
    bool ok = true;
    auto ours = [&](int loops) { ok = DecodeFrames(path, loops) > 0 && ok; };
    auto theirs = [&](int loops) { ok = Ffmpeg(path, loops) && ok; };
    InterleavedTimes t;
    for (auto _ : state) {
        double ours_s = 0, ffmpeg_s = 0;
        std::vector<double> ratios;
        for (int pass = 0; pass < kPasses; ++pass) {
            const InterleavedTimes whole =
                MeasureInterleaved([&](int) { ours(kLoops); }, [&](int) { theirs(kLoops); }, 2, 1,
                                   BenchClock::WithChildren);
            const InterleavedTimes first = MeasureInterleaved(
                [&](int) { ours(0); }, [&](int) { theirs(0); }, 2, 1, BenchClock::WithChildren);
            const double o = (whole.measured_s - first.measured_s) / (frames - 1);
            const double f = (whole.baseline_s - first.baseline_s) / (frames - 1);
            ours_s += o;
            ffmpeg_s += f;
            if (f > 0) ratios.push_back(o / f);
        }
        t.measured_s = ours_s / kPasses;
        t.baseline_s = ffmpeg_s / kPasses;
        std::sort(ratios.begin(), ratios.end());
        t.median_ratio = ratios.empty() ? 0 : ratios[ratios.size() / 2];
        state.SetIterationTime(t.measured_s);
    }
    if (!ok) {
        state.SkipWithError("a decode failed");
        return;
    }
    ReportInterleaved(state, t, "frame",
                      "ffmpeg -threads 1 decoding the same file to BGRA rawvideo, per frame");
    state.counters["frames_per_s"] = t.measured_s > 0 ? 1 / t.measured_s : 0;
    state.counters["ffmpeg_frames_per_s"] = t.baseline_s > 0 ? 1 / t.baseline_s : 0;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_CutsceneDecode1280x720)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
