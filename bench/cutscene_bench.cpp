// Decoding the sample pack's 1280x720 launch movie to BGRA frames, every frame converted, in
// frames per second; beside it, in the same run, Debian's ffmpeg (one thread, as ours) decoding
// the same file to BGRA rawvideo into /dev/null, timed by its own "-benchmark" without its
// set-up, as the ratio ours_vs_ffmpeg (above 1: we decode faster).
#include "render/cutscene_video.h"
#include "tools/writers/sample_hd.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// Every frame decoded and converted once; the frame count, 0 on a failure.
uint32_t DecodeAll(const std::string& path) {
    CutsceneVideo* video = cutscene_video_open(path.c_str());
    if (!video) return 0;
    const SampleHdMovie& movie = *sample_hd_movie("launch");
    for (uint32_t i = 0;; ++i) {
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

// ffmpeg's own time ("bench: ... rtime=Ns") for decoding the first `frames` frames of the same
// file; a negative value when it failed or said none.
double FfmpegSeconds(const std::string& path, int frames) {
    const std::string log = path + ".ffmpeg.log", count = std::to_string(frames);
    const char* argv[] = {"ffmpeg",     "-nostdin",  "-hide_banner", "-nostats",  "-benchmark",
                          "-v",         "info",      "-threads",     "1",         "-i",
                          path.c_str(), "-frames:v", count.c_str(),  "-f",        "rawvideo",
                          "-pix_fmt",   "bgra",      "-y",           "/dev/null", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, "ffmpeg", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double rtime = -1;
    if (FILE* in = std::fopen(log.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, in))
            if (const char* at = std::strstr(line, "rtime=")) rtime = std::atof(at + 6);
        std::fclose(in);
    }
    std::remove(log.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return rtime;
}

// The best of three, so that one slow start does not decide.
double BestFfmpegSeconds(const std::string& path, int frames) {
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        const double s = FfmpegSeconds(path, frames);
        if (s > 0 && (best < 0 || s < best)) best = s;
    }
    return best;
}

void BM_CutsceneDecode1280x720(benchmark::State& state) {
    const std::string& path = MoviePath();
    if (path.empty()) {
        state.SkipWithError("the sample movie could not be made (Debian's ffmpeg with libx264)");
        return;
    }
    uint64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const uint32_t n = DecodeAll(path);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (n == 0) {
            state.SkipWithError("the movie did not decode");
            return;
        }
        frames += n;
    }
    // ffmpeg's set-up (probing, its filter graph) is taken out: the time for the whole movie
    // less the time for its first frame, over the other frames.
    const int frames_in_movie = sample_hd_movie("launch")->frames;
    const double whole = BestFfmpegSeconds(path, frames_in_movie);
    const double first = BestFfmpegSeconds(path, 1);
    const double ours_fps = seconds > 0 ? double(frames) / seconds : 0;
    state.counters["frames_per_s"] = ours_fps;
    if (whole > 0 && first > 0 && whole > first) {
        const double ffmpeg_fps = (frames_in_movie - 1) / (whole - first);
        state.counters["ffmpeg_frames_per_s"] = ffmpeg_fps;
        state.counters["ours_vs_ffmpeg"] = ours_fps / ffmpeg_fps;
    }
}
BENCHMARK(BM_CutsceneDecode1280x720)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
