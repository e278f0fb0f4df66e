// GCC 12 takes the std::function inside std::regex's compiled states for uninitialised at -O1
// under the sanitizers; the warning is about the library's code, not this file's.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "platform/crash.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

// The reports end the process, so each case runs a copy of this program as a child (the crash
// log lies beside the program, and each copy gets its own folder). The child runs the helper
// test below, which does nothing unless the mode variable names what to do.
static const char* const kModeVariable = "PRISM_CRASH_TEST_MODE";

namespace {

// ---- The child's side.

// An address nothing is mapped at; not null, so the sanitizers leave the fault to the handler.
volatile uintptr_t g_bad_address = 16;
// Volatile, so a store to it after a call must really happen, which stops the compiler from
// turning that call into a tail call and losing the caller's frame.
volatile int g_sink = 0;

// Calls itself down to depth 0 and faults there, so RecurseAndCrash(50) leaves 51 frames of the
// same name on the stack, from depth 50 to depth 0. noinline keeps the function a frame of its own
// for the report to name.
__attribute__((noinline)) int RecurseAndCrash(int depth) {
    if (depth == 0) {
        *reinterpret_cast<volatile int*>(g_bad_address) = 1;
        return 0;
    }
    int below = RecurseAndCrash(depth - 1);
    g_sink = below;
    return below + 1;
}

// Volatile, so the compiler can't assume how deep the recursion goes. At 512 bytes or more a
// level, 1 << 30 levels would need at least 512 GiB, so the stack runs out long before the limit
// is met.
volatile int g_overflow_limit = 1 << 30;

__attribute__((noinline)) int OverflowTheStack(int depth) {
    // The volatile array can't be optimised away, so every level uses at least 512 bytes: an 8 MiB
    // stack is gone within 16384 levels.
    volatile char pad[512];
    pad[0] = char(depth);
    if (depth >= g_overflow_limit) return pad[0];
    int below = OverflowTheStack(depth + 1);
    g_sink = below;
    return below + pad[0];
}

__attribute__((noinline)) void AbortFromHelper() {
    std::abort();
}

std::atomic<int> g_crashers_ready{0};

__attribute__((noinline)) void CrashTogether() {
    g_crashers_ready.fetch_add(1);
    // Each thread spins until both have arrived, so the two faults come as close together as
    // possible. A single caller would spin here for ever.
    while (g_crashers_ready.load() < 2) {
    }
    *reinterpret_cast<volatile int*>(g_bad_address) = 2;
}

// Linux lists one directory per thread in /proc/self/task, and the dot test skips "." and "..".
// The result is 0 if the folder can't be opened.
int CountOwnThreads() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

std::mutex g_worker_mutex;
std::condition_variable g_worker_wake;
bool g_worker_done = false;

__attribute__((noinline)) void BlockInWorker() {
    std::unique_lock<std::mutex> lock(g_worker_mutex);
    // The predicate covers spurious wakeups and a flag set before the wait began. The ten-second
    // bound ends the thread even if it is never woken.
    g_worker_wake.wait_for(lock, std::chrono::seconds(10), [] { return g_worker_done; });
}

__attribute__((noinline)) void SleepInMain() {
    // Two seconds outlast the one-second watchdog delay that the test sets, so the main thread is
    // still inside this function when the dump is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    // Work after the sleep keeps the sleep from becoming a tail call, which would drop SleepInMain
    // from the dumped frames.
    g_sink = 0;
}

// The printed thread counts are what ThreadsLine reads back in the parent. A mode that matches no
// branch, such as "idle", only installs the handlers and returns normally.
void RunChildMode(const std::string& mode) {
    if (mode == "watch") {
        std::thread worker(BlockInWorker);
        // Counted after the worker starts and before the handlers are installed, so it includes
        // main and the worker but not a watchdog thread. The parent expects the dump to cover
        // exactly this many.
        int before = CountOwnThreads();
        std::printf("threads before: %d\n", before);
        InstallCrashHandlers();
        SleepInMain();
        // Stay until the watchdog has printed everything and ended.
        for (int i = 0; i < 1000 && CountOwnThreads() > before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        {
            // Setting the flag under the mutex means the worker can't check it, find it false and
            // then miss the notification before it sleeps.
            std::lock_guard<std::mutex> lock(g_worker_mutex);
            g_worker_done = true;
        }
        g_worker_wake.notify_all();
        worker.join();
        return;
    }
    std::printf("threads before: %d\n", CountOwnThreads());
    InstallCrashHandlers();
    std::printf("threads after: %d\n", CountOwnThreads());
    // A process killed by a signal doesn't flush its stdio buffers, so the counts must go out
    // before a mode crashes.
    std::fflush(stdout);
    if (mode == "deep") RecurseAndCrash(50);
    if (mode == "overflow") OverflowTheStack(0);
    if (mode == "abort") AbortFromHelper();
    if (mode == "race") {
        std::thread first(CrashTogether), second(CrashTogether);
        first.join();
        second.join();
    }
}

// ---- The parent's side.

int CountMatching(const std::string& text, const std::regex& pattern) {
    int count = 0;
    // regex_match must cover the whole line, so a pattern meant as a prefix has to end in ".*".
    for (const std::string& line : Lines(text))
        count += std::regex_match(line, pattern) ? 1 : 0;
    return count;
}

// The frame lines that follow the line at `index`.
std::vector<std::string> FramesAfter(const std::vector<std::string>& lines, size_t index) {
    std::vector<std::string> frames;
    // rfind with position 0 can match only at the start, so this is a prefix test. The run of
    // frames ends at the first line not indented by two spaces.
    for (size_t i = index + 1; i < lines.size() && lines[i].rfind("  ", 0) == 0; ++i)
        frames.push_back(lines[i]);
    return frames;
}

// Gives -1 when the line is absent, which the callers' lower-bound asserts reject before the count
// is used.
int ThreadsLine(const std::string& output, const char* which) {
    std::smatch match;
    std::regex pattern(std::string("threads ") + which + ": (\\d+)");
    return std::regex_search(output, match, pattern) ? std::stoi(match[1]) : -1;
}

class CrashReport : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        program_ = dir_ / "crash-child";
        std::error_code ec;
        std::string self = std::filesystem::read_symlink("/proc/self/exe", ec);
        ASSERT_FALSE(ec);
        // A hard link is tried first because it copies no data; it fails across file systems, for
        // one, and then the program is copied.
        if (link(self.c_str(), program_.c_str()) != 0) {
            ASSERT_TRUE(std::filesystem::copy_file(self, program_, ec)) << ec.message();
        }
    }

    ProgramRun RunChild(const std::string& mode, std::vector<std::string> env = {}) {
        // env is taken by value, so the caller's list doesn't gain the mode variable.
        env.push_back(std::string(kModeVariable) + "=" + mode);
        return RunProgram({program_, "--gtest_also_run_disabled_tests",
                           "--gtest_filter=CrashHelper.DISABLED_Child"},
                          dir_.path(), env, 30);
    }

    std::string Log() const { return ReadFile(dir_ / CRASH_LOG_NAME); }

    TempDir dir_;
    std::string program_;
};

} // namespace

using CrashHelper = GameStateTest;

// Disabled: it runs only as the child of the crash report tests, which name it.
TEST_F(CrashHelper, DISABLED_Child) {
    const char* mode = std::getenv(kModeVariable);
    // The assert returns from the test on null, before RunChildMode would build a std::string from
    // it.
    ASSERT_NE(mode, nullptr) << "runs only as the child of the crash report tests";
    RunChildMode(mode);
}

TEST_F(CrashReport, FaultReportsFortySymbolisedFramesFromTheFaultAndDiesBySignal) {
    // ASan gives the first thread an alternate signal stack of its own; without it the overflow
    // is reported only if the handlers brought one.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Keeps the caller's options and joins the new one with a colon only when there are some:
    // "a=1" gives "ASAN_OPTIONS=a=1:use_sigaltstack=0", unset or empty gives
    // "ASAN_OPTIONS=use_sigaltstack=0".
    std::string no_asan_stack = std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                (asan && *asan ? ":" : "") + "use_sigaltstack=0";
    struct Case {
        const char* mode;
        const char* faulting_function;
        std::string env;
    } cases[] = {
        {"deep", "RecurseAndCrash", ""}, // 51 frames deep
        {"overflow", "OverflowTheStack", no_asan_stack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Reports are appended to the log, so the previous case's report would break the exact
        // line count below.
        std::filesystem::remove(dir_ / CRASH_LOG_NAME);
        // A zone 5:30 ahead of UTC, given as a rule so no zone files are needed.
        time_t before = time(nullptr);
        std::vector<std::string> env = {"TZ=XST-5:30"};
        if (!c.env.empty()) env.push_back(c.env);
        ProgramRun run = RunChild(c.mode, env);
        time_t after = time(nullptr);
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 128 + SIGSEGV) << run.errors;

        std::vector<std::string> lines = Lines(run.errors);
        auto header = std::find(lines.begin(), lines.end(), "=== crash: signal 11 (SIGSEGV)");
        ASSERT_NE(header, lines.end()) << run.errors;
        size_t at = size_t(header - lines.begin());
        ASSERT_LT(at + 1, lines.size());
        EXPECT_TRUE(std::regex_match(lines[at + 1], std::regex("--- thread [0-9]+")));
        // The header is at `at` and the thread line at `at + 1`, so the frames start at `at + 2`.
        std::vector<std::string> frames = FramesAfter(lines, at + 1);
        // Both recursions go deeper than the cap, so the report must be cut at exactly
        // CRASH_MAX_FRAMES. A cap raised beyond the deep case's stack would need a deeper
        // recursion.
        ASSERT_EQ(frames.size(), size_t(CRASH_MAX_FRAMES)) << run.errors;
        // The walk starts at the faulting instruction, not in the handler, with file and line.
        std::regex symbolised(std::string("  .*") + c.faulting_function +
                              ".* \\(.*crash_test\\.cpp:[0-9]+\\)");
        EXPECT_TRUE(std::regex_match(frames[0], symbolised)) << frames[0];
        EXPECT_TRUE(std::regex_match(frames[1], symbolised)) << frames[1];
        EXPECT_EQ(run.errors.find("CrashSignalHandler"), std::string::npos);

        std::vector<std::string> log = Lines(Log());
        // The log holds one dated header and the frames, without the thread line that the error
        // output has.
        ASSERT_EQ(log.size(), size_t(1 + CRASH_MAX_FRAMES)) << Log();
        std::smatch stamp;
        ASSERT_TRUE(std::regex_match(log[0], stamp,
                                     std::regex("=== ([0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                "[0-9]{2}:[0-9]{2}:[0-9]{2}) crash: "
                                                "signal 11 \\(SIGSEGV\\)")))
            << log[0];
        // Shifts the time by 19800 seconds and formats it as UTC, which gives the child's local
        // time without touching this process's zone: 00:00:00 UTC becomes 05:30:00.
        auto local = [](time_t t) {
            t += 5 * 3600 + 30 * 60;
            tm parts{};
            gmtime_r(&t, &parts);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
            return std::string(text);
        };
        // Fixed-width stamps with the year first sort as text in time order, so string comparison
        // is enough.
        EXPECT_GE(stamp[1].str(), local(before));
        EXPECT_LE(stamp[1].str(), local(after));
        EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), frames);
    }
}

TEST_F(CrashReport, AbortIsReportedAndEachRunAppendsItsReport) {
    for (int i = 0; i < 2; ++i) {
        ProgramRun run = RunChild("abort");
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 128 + SIGABRT) << run.errors;
        std::vector<std::string> lines = Lines(run.errors);
        auto header = std::find(lines.begin(), lines.end(), "=== crash: abort()");
        ASSERT_NE(header, lines.end()) << run.errors;
        std::vector<std::string> frames = FramesAfter(lines, size_t(header - lines.begin()) + 1);
        // Searches all frames, since the C library's own abort frames may come before the
        // helper's.
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const std::string& f) {
            return f.find("AbortFromHelper") != std::string::npos;
        })) << run.errors;
    }
    // Both runs share the fixture's folder, so the second must add to the first one's log rather
    // than replace it.
    EXPECT_EQ(CountMatching(Log(), std::regex("=== .* crash: abort\\(\\)")), 2) << Log();
}

TEST_F(CrashReport, TwoThreadsCrashingTogetherWriteOneReport) {
    ProgramRun run = RunChild("race");
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 128 + SIGSEGV) << run.errors;
    EXPECT_EQ(CountMatching(run.errors, std::regex("=== crash: .*")), 1) << run.errors;
    EXPECT_EQ(CountMatching(run.errors, std::regex("--- thread .*")), 1) << run.errors;
    std::string log = Log();
    EXPECT_EQ(CountMatching(log, std::regex("=== .*")), 1) << log;
    EXPECT_NE(log.find("CrashTogether"), std::string::npos) << log;
}

TEST_F(CrashReport, WatchdogDumpsEveryOtherThreadOnceAfterItsDelay) {
    ProgramRun run = RunChild("watch", {"SR1_PRISM_WATCHDOG_S=1"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.errors;
    int threads = ThreadsLine(run.output, "before");
    ASSERT_GE(threads, 2) << run.output;
    std::regex header("=== watchdog: ([0-9]+) threads after 1 s");
    EXPECT_EQ(CountMatching(run.errors, header), 1) << run.errors;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.errors, match, header));
    // Equality with the child's earlier count shows that the watchdog leaves its own thread out.
    EXPECT_EQ(std::stoi(match[1]), threads);
    EXPECT_EQ(CountMatching(run.errors, std::regex("--- thread [0-9]+")), threads);
    // Each thread's own frames, symbolised.
    for (const char* function : {"SleepInMain", "BlockInWorker"})
        EXPECT_TRUE(std::regex_search(
            run.errors,
            std::regex(std::string("\n  .*") + function + ".* \\(.*crash_test\\.cpp:[0-9]+\\)\n")))
            << function << "\n"
            << run.errors;
    // The watchdog's dump goes to the error output alone; the crash log stays empty.
    EXPECT_EQ(Log(), "");
}

TEST_F(CrashReport, WatchdogSettingsThatAreNotAPositiveNumberStartNone) {
    for (const char* setting : {"0", "-1", "abc"}) {
        SCOPED_TRACE(setting);
        ProgramRun run = RunChild("idle", {std::string("SR1_PRISM_WATCHDOG_S=") + setting});
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 0) << run.errors;
        int before = ThreadsLine(run.output, "before");
        ASSERT_GE(before, 1) << run.output;
        // Equal counts on both sides of InstallCrashHandlers show that it started no thread.
        EXPECT_EQ(ThreadsLine(run.output, "after"), before);
        EXPECT_EQ(run.errors.find("=== watchdog"), std::string::npos) << run.errors;
    }
    // A run without a crash leaves no crash log behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / CRASH_LOG_NAME));
}
