// The Streamer thread's cost while the game idles: the thread started with the DSP layer on the
// audio device (SDL's dummy driver unless SDL_AUDIODRIVER says otherwise), once with nothing
// open and once playing the sample set's pre-flight music as the title does, each over two
// seconds of wall time. Reports the share of one core the library's own threads took (the
// Streamer and the mixer's device thread; SDL's audio thread apart) beside a thread that only
// sleeps in the same way, both from the threads' run times over the same windows of wall time
// (the Streamer cannot be paused, so the two run side by side rather than by turns).
#include "audio/dsp.h"
#include "audio/streamer.h"
#include "tools/writers/sample_streams.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

constexpr auto kWindow = std::chrono::seconds(2);

struct ThreadTime {
    std::string name;
    uint64_t run_ns;
};

// Every thread of this process: its name and its time on a CPU so far.
std::map<int, ThreadTime> Threads() {
    std::map<int, ThreadTime> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return out;
    while (dirent* entry = readdir(dir)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0) continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(base + "/comm"), sched(base + "/schedstat");
        ThreadTime t{};
        std::getline(comm, t.name);
        sched >> t.run_ns;
        out[tid] = t;
    }
    closedir(dir);
    return out;
}

// Percent of one core that the threads named `name` (other than those in `skip`) took.
double CorePercent(const std::map<int, ThreadTime>& before, const std::map<int, ThreadTime>& after,
                   const std::string& name, double seconds) {
    uint64_t ns = 0;
    for (const auto& [tid, t] : after) {
        if (t.name != name) continue;
        const auto was = before.find(tid);
        ns += t.run_ns - (was == before.end() ? 0 : was->second.run_ns);
    }
    return double(ns) * 1e-9 / seconds * 100.0;
}

// A thread that waits out a one-second timeout again and again, as an idle service thread does.
struct SleepingThread {
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    std::thread thread;
    SleepingThread() {
        thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "sleeper");
            std::unique_lock<std::mutex> lock(mutex);
            while (!quit)
                wake.wait_for(lock, std::chrono::seconds(1));
        });
    }
    ~SleepingThread() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }
};

void StreamerIdle(benchmark::State& state, bool playing) {
    setenv("SDL_AUDIODRIVER",
           std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "dummy", 1);
    char folder[] = "/tmp/prism-streamer-bench.XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/preflite.str";
    {
        const Bytes file = write_stream_file(sample_stream_spec(SAMPLE_STREAM_PREFLIGHT));
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    if (Streamer_init() != 0) {
        state.SkipWithError("the Streamer did not start");
        return;
    }
    if (playing) {
        if (Streamer_open(path.c_str()) != 0) {
            state.SkipWithError("the music did not open");
            Streamer_destroy();
            return;
        }
        Streamer_play();
    }
    SleepingThread sleeper;
    double library = 0, sdl_audio = 0, baseline = 0, seconds = 0;
    uint32_t passes = 0; // the thread's own counter runs on from earlier repetitions
    for (auto _ : state) {
        const auto before = Threads();
        const uint32_t passes_before = Streamer_service_counter.load();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kWindow);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        passes += Streamer_service_counter.load() - passes_before;
        const auto after = Threads();
        library += CorePercent(before, after, "sr1", s);
        baseline += CorePercent(before, after, "sleeper", s);
        // SDL names its audio thread after the device ("SDLAudioP1" and the like).
        for (const auto& [tid, t] : after)
            if (t.name.rfind("SDLAudio", 0) == 0) {
                const auto was = before.find(tid);
                sdl_audio += double(t.run_ns - (was == before.end() ? 0 : was->second.run_ns)) *
                             1e-9 / s * 100.0;
            }
        seconds += s;
        state.SetIterationTime(s);
    }
    const double n = double(state.iterations());
    state.counters["streamer_and_mixer_core_percent"] = library / n;
    state.counters["sleeping_thread_core_percent"] = baseline / n;
    state.counters["sdl_audio_thread_core_percent"] = sdl_audio / n;
    state.counters["passes_per_s"] = seconds > 0 ? double(passes) / seconds : 0;
    state.SetLabel("baseline: a thread of ours waiting out a one-second timeout, same windows");
    if (playing) Streamer_close();
    Streamer_destroy();
    std::remove(path.c_str());
    rmdir(folder);
}

void BM_StreamerIdleNothingOpen(benchmark::State& state) {
    StreamerIdle(state, false);
}
void BM_StreamerIdleTitleMusic(benchmark::State& state) {
    StreamerIdle(state, true);
}

} // namespace

BENCHMARK(BM_StreamerIdleNothingOpen)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamerIdleTitleMusic)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
