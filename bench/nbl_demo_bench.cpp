// Opening the sample Nebulon demo's archives and converting its mission, as a whole process
// (nbl-open-demo), beside cat reading the same files in the same run. Reports both times per
// run and the ratio of the demo's to cat's.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// Runs the program to its end with its output discarded; true on status 0.
bool Run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0x1 /* O_WRONLY */, 0);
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
    double demo_s = 0, cat_s = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!Run({program, f.dir})) state.SkipWithError("nbl-open-demo failed");
        auto t1 = std::chrono::steady_clock::now();
        if (!Run(cat)) state.SkipWithError("cat failed");
        auto t2 = std::chrono::steady_clock::now();
        demo_s += std::chrono::duration<double>(t1 - t0).count();
        cat_s += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["demo_ms"] = benchmark::Counter(1000 * demo_s / double(state.iterations()));
    state.counters["cat_ms"] = benchmark::Counter(1000 * cat_s / double(state.iterations()));
    state.counters["demo_over_cat"] = benchmark::Counter(cat_s > 0 ? demo_s / cat_s : 0);
}
BENCHMARK(BM_NblOpenArchivesAndConvert)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
