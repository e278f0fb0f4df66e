// CI's cost per test process: a sanitizer-built test program started with a filter that
// matches nothing (the start-up every process pays before its first test, the baseline) and
// with one suite. Reports the child processes' CPU seconds per process and, for the suite, per
// test and as a ratio to the empty filter, the two run by turns in the same repetition.
//
// The programs are the CI build's (build/ci/tests beside this build's folder), or the one
// PRISM_BENCH_TEST_PROGRAM names; PRISM_BENCH_TEST_SUITE picks the suite (a GoogleTest filter).
#include "bench/interleaved.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string TestProgram() {
    if (const char* given = std::getenv("PRISM_BENCH_TEST_PROGRAM")) return given;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    // build/bench/bench/prism-bench -> build/ci/tests/test_flight
    return (self.parent_path().parent_path().parent_path() / "ci/tests/test_flight").string();
}

struct ChildRun {
    bool ok = false;
    int tests = 0;    // "[       OK ]" lines
    double cpu_s = 0; // user and system time of the child
};

double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Runs the program with one filter, its output read through a pipe (no shell).
ChildRun RunFiltered(const std::string& program, const std::string& filter) {
    ChildRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string filter_arg = "--gtest_filter=" + filter;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                               const_cast<char*>(filter_arg.c_str()), nullptr};
    const double before = ChildrenCpuSeconds();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(got));
    close(out[0]);
    if (spawned != 0) return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return run;
    run.cpu_s = ChildrenCpuSeconds() - before;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (size_t at = output.find("[       OK ]"); at != std::string::npos;
         at = output.find("[       OK ]", at + 1))
        ++run.tests;
    return run;
}

const char* kEmptyFilter = "NoSuchSuite.NoSuchTest";

std::string Program(benchmark::State& state) {
    const std::string program = TestProgram();
    if (access(program.c_str(), X_OK) != 0) {
        state.SkipWithError(("no test program at " + program +
                             " (build the ci preset, or set PRISM_BENCH_TEST_PROGRAM)")
                                .c_str());
        return "";
    }
    return program;
}

// The start-up alone, as an absolute figure.
void BM_CiTestProcessEmptyFilter(benchmark::State& state) {
    state.SetLabel("no baseline: an absolute figure");
    const std::string program = Program(state);
    if (program.empty()) return;
    double cpu_s = 0;
    for (auto _ : state) {
        const ChildRun run = RunFiltered(program, kEmptyFilter);
        if (!run.ok) {
            state.SkipWithError((program + " with an empty filter failed").c_str());
            return;
        }
        cpu_s += run.cpu_s;
    }
    state.counters["cpu_s_per_process"] = cpu_s / double(state.iterations());
}

// One suite beside the empty filter, a process of each by turns, from the CPU time of this
// process and its children.
void BM_CiTestProcessOneSuite(benchmark::State& state) {
    const std::string program = Program(state);
    if (program.empty()) return;
    const char* given = std::getenv("PRISM_BENCH_TEST_SUITE");
    const std::string suite = given ? given : "Collisions.*";
    bool ok = true;
    int tests = 0;
    InterleavedTimes t;
    for (auto _ : state) {
        t = MeasureInterleaved(
            [&](int) {
                const ChildRun run = RunFiltered(program, suite);
                ok = ok && run.ok;
                tests = run.tests;
            },
            [&](int) { ok = RunFiltered(program, kEmptyFilter).ok && ok; }, 6, 1,
            BenchClock::WithChildren);
        state.SetIterationTime(t.measured_s);
    }
    if (!ok) {
        state.SkipWithError((program + " --gtest_filter=" + suite + " failed").c_str());
        return;
    }
    ReportInterleaved(state, t, "suite", "the same program started with a filter matching no test");
    state.counters["tests"] = tests;
    if (tests > 0) state.counters["cpu_s_per_test"] = t.measured_s / tests;
}

} // namespace

BENCHMARK(BM_CiTestProcessEmptyFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CiTestProcessOneSuite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
