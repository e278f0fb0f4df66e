// The Nebulon demo as a whole process on the sample demo folder.
// BM_NblOpenArchivesAndConvert: opening its archives and converting its mission (nbl-open-demo),
// against cat reading the same files, in alternating rounds of the children's CPU time.
// BM_NblDemoIdle: the real program's window sitting in its flight loop with nothing to do (free
// flight with focus, paused, or without focus) for a few seconds: the share of a core it takes,
// its CPU time (every thread's, from /proc) against the wall time that passed.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/interleaved.h"
#include "tools/writers/sample_nebulon.h"

extern char** environ;

namespace {

struct DemoFolder {
    std::string dir;
    std::vector<std::string> files;
    DemoFolder() {
        char pattern[] = "/tmp/prism-nbl-bench.XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        std::string error;
        if (!sample_nebulon_write(dir, &error)) return;
        // Without its films the demo comes to its flight loop at once (they are skipped, each
        // list with one line), and the idle measurement's keys fall in the flight.
        std::error_code ec;
        std::filesystem::remove_all(dir + "/Movies", ec);
        for (const auto& e : std::filesystem::directory_iterator(dir + "/CMFs"))
            files.push_back(e.path());
    }
    ~DemoFolder() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

const DemoFolder& Folder() {
    static DemoFolder folder;
    return folder;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Runs the program to its end with its output discarded; true on status 0.
bool Run(std::vector<std::string> argv) {
    std::vector<char*> args = Pointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void BM_NblOpenArchivesAndConvert(benchmark::State& state) {
    const DemoFolder& f = Folder();
    const std::string program = std::string(PRISM_BIN_DIR) + "/tools/nbl-open-demo";
    std::vector<std::string> cat = {"cat"};
    cat.insert(cat.end(), f.files.begin(), f.files.end());
    for (auto _ : state) {
        bool failed = false;
        // The children's CPU time, counted as each is waited for.
        const InterleavedTimes t = MeasureInterleaved(
            [&](int) {
                failed |= !Run({program, f.dir});
            },
            [&](int) { failed |= !Run(cat); }, 10, 2, BenchClock::WithChildren);
        if (failed) {
            state.SkipWithError("nbl-open-demo or cat failed");
            return;
        }
        state.SetIterationTime(t.measured_s);
        ReportInterleaved(state, t, "demo", "cat reading the same archives (child CPU time)");
    }
}
BENCHMARK(BM_NblOpenArchivesAndConvert)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The CPU time of every thread of `pid` so far, in seconds (0 once it is gone).
double ProcessCpuSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return 0;
    double total = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream sched(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long ns = 0;
        if (sched >> ns) total += double(ns) * 1e-9;
    }
    closedir(dir);
    return total;
}

// Reads what the child writes to `fd` for up to `timeout_ms` (all of it when `line` is empty);
// true once `line` was seen.
bool ReadUntil(int fd, const std::string& line, int timeout_ms, std::string* seen) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buffer[4096];
    while (line.empty() || seen->find(line) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return line.empty();
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false; // the child ended
        seen->append(buffer, size_t(n));
    }
    return true;
}

enum IdleKind { kFlying, kPaused, kUnfocused };

// The demo's window idle in its flight loop for `seconds` of wall time: its CPU time over them.
void BM_NblDemoIdle(benchmark::State& state) {
    const IdleKind kind = IdleKind(state.range(0));
    const DemoFolder& f = Folder();
    constexpr double kSeconds = 3;
    char home[] = "/tmp/prism-nbl-bench-home.XXXXXX";
    if (f.dir.empty() || !mkdtemp(home)) {
        state.SkipWithError("no demo folder");
        return;
    }
    // The script's last step lies beyond the measurement, so input can still come all along.
    const std::string script = kind == kPaused ? "300 key p;600000 key y" : "600000 key y";
    std::vector<std::string> env = {
        "SDL_VIDEODRIVER=offscreen",
        "SDL_AUDIODRIVER=dummy",
        "SDL_RENDER_DRIVER=software",
        std::string("XDG_DATA_HOME=") + home,
        std::string("SR1_PRISM_DEMO_FOCUS=") + (kind == kUnfocused ? "0" : "1"),
        "SR1_PRISM_AUTOSCRIPT=" + script,
        "PATH=/usr/bin:/bin",
    };
    std::vector<std::string> args = {std::string(PRISM_BIN_DIR) + "/sr1-prism", "--nbl-demo",
                                     f.dir};
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv = Pointers(args), envp = Pointers(env);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            state.SkipWithError("sr1-prism did not start");
            break;
        }
        std::string seen;
        bool ready = ReadUntil(fds[0], "NBL demo: flight loop", 30000, &seen);
        // The pause key comes 300 ms in; the loop settles after it.
        if (ready && kind == kPaused) ready = ReadUntil(fds[0], "autoscript: step 1", 5000, &seen);
        ReadUntil(fds[0], "", 500, &seen); // half a second for the loop to settle
        const auto wall_start = std::chrono::steady_clock::now();
        const double cpu_start = ProcessCpuSeconds(pid);
        const bool lived = ReadUntil(fds[0], "", int(kSeconds * 1000), &seen);
        const double cpu = ProcessCpuSeconds(pid) - cpu_start;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        close(fds[0]);
        if (!ready || !lived) {
            std::fprintf(stderr, "%s", seen.c_str());
            state.SkipWithError(ready ? "the demo ended while measured"
                                      : "the demo did not reach its flight loop");
            break;
        }
        state.SetIterationTime(wall);
        state.counters["cpu_ms"] = cpu * 1e3;
        state.counters["wall_ms"] = wall * 1e3;
        state.counters["cpu_share_percent"] = wall > 0 ? 100 * cpu / wall : 0;
        state.SetLabel(std::string(kind == kFlying   ? "free flight, focused"
                                   : kind == kPaused ? "paused"
                                                     : "unfocused") +
                       "; baseline: the wall time that passed (target under 2.5%)");
    }
    rmdir(home);
}
BENCHMARK(BM_NblDemoIdle)
    ->Arg(kFlying)
    ->Arg(kPaused)
    ->Arg(kUnfocused)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
