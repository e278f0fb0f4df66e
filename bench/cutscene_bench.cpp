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

// The movie's first `limit` frames (all of them with 0) decoded and converted from its opening;
// the frame count, 0 on a failure.
uint32_t DecodeFrames(const std::string& path, uint32_t limit) {
    CutsceneVideo* video = cutscene_video_open(path.c_str());
    if (!video) return 0;
    const SampleHdMovie& movie = *sample_hd_movie("launch");
    for (uint32_t i = 0; limit == 0 || cutscene_video_frames_converted(video) < limit; ++i) {
        const int result = cutscene_video_advance(video, (i * 1000 + uint32_t(movie.fps) - 1) /
                                                             uint32_t(movie.fps));
        if (result < 0) break;
        int w = 0, h = 0;
        benchmark::DoNotOptimize(cutscene_video_pixels(video, &w, &h));
    }
    const uint32_t frames = cutscene_video_frames_converted(video);
    cutscene_video_close(video);
    return frames;
}

// ffmpeg decoding the first `frames` frames of the same file; false when it failed.
bool Ffmpeg(const std::string& path, int frames) {
    const std::string count = std::to_string(frames);
    const char* argv[] = {
        "ffmpeg",   "-nostdin", "-hide_banner", "-nostats",  "-v",          "error", "-threads",
        "1",        "-i",       path.c_str(),   "-frames:v", count.c_str(), "-f",    "rawvideo",
        "-pix_fmt", "bgra",     "-y",           "/dev/null", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, "ffmpeg", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Ours and ffmpeg, each timed on the whole movie and on its first frame alone, all four by turns
// from the CPU time of this process and its children; a frame's cost on each side is the whole
// less the first frame (the opening, probing and, for ffmpeg, the program's start taken out),
// over the other frames.
void BM_CutsceneDecode1280x720(benchmark::State& state) {
    const std::string& path = MoviePath();
    if (path.empty()) {
        state.SkipWithError("the sample movie could not be made (Debian's ffmpeg with libx264)");
        return;
    }
    const uint32_t frames = DecodeFrames(path, 0);
    if (frames < 2 || !Ffmpeg(path, 1)) {
        state.SkipWithError("the movie did not decode, or ffmpeg did not run");
        return;
    }
    constexpr int kPasses = 6;
    bool ok = true;
    auto ours = [&](uint32_t limit) { ok = DecodeFrames(path, limit) > 0 && ok; };
    auto theirs = [&](int count) { ok = Ffmpeg(path, count) && ok; };
    InterleavedTimes t;
    for (auto _ : state) {
        double ours_s = 0, ffmpeg_s = 0;
        std::vector<double> ratios;
        for (int pass = 0; pass < kPasses; ++pass) {
            const InterleavedTimes whole =
                MeasureInterleaved([&](int) { ours(0); }, [&](int) { theirs(int(frames)); }, 2, 1,
                                   BenchClock::WithChildren);
            const InterleavedTimes first = MeasureInterleaved(
                [&](int) { ours(1); }, [&](int) { theirs(1); }, 2, 1, BenchClock::WithChildren);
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
}
BENCHMARK(BM_CutsceneDecode1280x720)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
