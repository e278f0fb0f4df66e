/*
 * Exercises the Win32 emulation layer through its public calls: events and threads, multimedia
 * timers, the preferences file behind the registry calls, the message box, keyboard state and the
 * tick clock. The tests run real threads and timers, so they compare elapsed time with loose
 * bounds and pass results back through atomics. The timer callbacks report into global logs, which
 * the timer fixture clears before each test, and it frees the slots afterwards. The preferences
 * fixture points XDG_DATA_HOME at a temporary folder, and the keyboard fixture installs its own
 * key array; both undo this in TearDown.
 */
#include "platform/events.h"
#include "platform/win32.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Polls `done` for at most `limit_ms`.
template <typename F> bool WaitUntil(F done, uint32_t limit_ms = 2000) {
    const uint64_t end = SDL_GetTicks64() + limit_ms;
    // The condition is tested before the clock, so it runs at least once even with a limit of 0,
    // and a condition that already holds returns true without a delay.
    while (!done()) {
        if (SDL_GetTicks64() >= end) return false;
        SDL_Delay(1);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Events and threads

using Win32Events = GameStateTest;

TEST_F(Win32Events, TimedWaitOnAnUnsignalledEventTimesOut) {
    // The second argument selects manual reset and the third the initial state, so 0, 0 gives an
    // auto-reset event that starts unsignalled.
    Win32Handle* event = win32_create_event(nullptr, 0, 0, nullptr);
    ASSERT_NE(event, nullptr);
    const uint64_t start = SDL_GetTicks64();
    EXPECT_EQ(win32_wait_for_single_object(event, 100), WIN32_WAIT_TIMEOUT);
    const uint64_t elapsed = SDL_GetTicks64() - start;
    // One millisecond of slack allows for the wait and SDL's tick counter disagreeing by a tick.
    // The wide upper bound tolerates a busy machine and still catches a wait that ignores its
    // limit.
    EXPECT_GE(elapsed, 99u);
    EXPECT_LT(elapsed, 1000u);
    EXPECT_EQ(win32_close_handle(event), 1);
}

TEST_F(Win32Events, InvalidHandlesAndThreadHandlesAreRefused) {
    Win32Handle* thread = win32_create_thread(
        nullptr, 0, [](void*) -> uintptr_t { return 0; }, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Null and the invalid-handle marker must be turned away by every call without being followed
    // as pointers. A wait on them reports a timeout, and the other three calls return 0.
    for (Win32Handle* handle : {static_cast<Win32Handle*>(nullptr), WIN32_INVALID_HANDLE}) {
        EXPECT_EQ(win32_set_event(handle), 0);
        EXPECT_EQ(win32_reset_event(handle), 0);
        EXPECT_EQ(win32_wait_for_single_object(handle, 0), WIN32_WAIT_TIMEOUT);
        EXPECT_EQ(win32_close_handle(handle), 0);
    }
    // A thread handle is a real handle of the wrong kind, so the event calls must check the kind
    // as well as the pointer. The successful close below shows that the refused calls left the
    // handle usable.
    EXPECT_EQ(win32_set_event(thread), 0);
    EXPECT_EQ(win32_reset_event(thread), 0);
    EXPECT_EQ(win32_close_handle(thread), 1);
}

// Shared between a test and its waiting thread, hence the atomic result. The initial -1 is neither
// wait status, so a thread that never stored its answer cannot pass for a satisfied or a timed-out
// one.
struct Waiter {
    Win32Handle* event;
    std::atomic<int> result{-1};
};

uintptr_t WaitOnEvent(void* argument) {
    auto* waiter = static_cast<Waiter*>(argument);
    // The 400 ms limit must stay well above the test's 50 ms pause, or a waiter could give up
    // before the event is set. It also lets the waiter that gets no signal end by itself.
    waiter->result = int(win32_wait_for_single_object(waiter->event, 400));
    return 0;
}

TEST_F(Win32Events, AutoResetSatisfiesExactlyOneOfTwoWaiters) {
    Win32Handle* event = win32_create_event(nullptr, 0, 0, nullptr);
    ASSERT_NE(event, nullptr);
    // Both waiters live on this stack frame while the threads write to them, so the infinite waits
    // on the two thread handles have to come before the results are read and the frame ends.
    Waiter a, b;
    a.event = b.event = event;
    Win32Handle* ta = win32_create_thread(nullptr, 0, WaitOnEvent, &a, 0, nullptr);
    Win32Handle* tb = win32_create_thread(nullptr, 0, WaitOnEvent, &b, 0, nullptr);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    SDL_Delay(50); // both are waiting
    EXPECT_EQ(win32_set_event(event), 1);
    EXPECT_EQ(win32_wait_for_single_object(ta, WIN32_INFINITE), WIN32_WAIT_OBJECT_0);
    EXPECT_EQ(win32_wait_for_single_object(tb, WIN32_INFINITE), WIN32_WAIT_OBJECT_0);
    const int satisfied =
        (a.result == int(WIN32_WAIT_OBJECT_0)) + (b.result == int(WIN32_WAIT_OBJECT_0));
    EXPECT_EQ(satisfied, 1);
    // WIN32_WAIT_OBJECT_0 is 0, so with one waiter satisfied the sum is just the other's status.
    // This proves the other one timed out and did not return something else.
    EXPECT_EQ(a.result + b.result, int(WIN32_WAIT_TIMEOUT));
    // The one satisfied wait cleared it.
    EXPECT_EQ(win32_wait_for_single_object(event, 0), WIN32_WAIT_TIMEOUT);
    win32_close_handle(ta);
    win32_close_handle(tb);
    win32_close_handle(event);
}

TEST_F(Win32Events, ManualResetSatisfiesEveryWaitUntilReset) {
    Win32Handle* event = win32_create_event(nullptr, 1, 1, nullptr);
    ASSERT_NE(event, nullptr);
    // Three waits in a row succeed because a manual-reset event stays signalled; an auto-reset one
    // would fail from the second on.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(win32_wait_for_single_object(event, 0), WIN32_WAIT_OBJECT_0) << i;
    EXPECT_EQ(win32_reset_event(event), 1);
    EXPECT_EQ(win32_wait_for_single_object(event, 0), WIN32_WAIT_TIMEOUT);
    EXPECT_EQ(win32_set_event(event), 1);
    EXPECT_EQ(win32_wait_for_single_object(event, 10), WIN32_WAIT_OBJECT_0);
    EXPECT_EQ(win32_wait_for_single_object(event, 10), WIN32_WAIT_OBJECT_0);
    win32_close_handle(event);
}

struct SlowBody {
    std::atomic<int> finished{0};
};

// Sets its flag only after 60 ms, so a wait or close that returns too early finds finished still
// at 0.
uintptr_t SlowThread(void* argument) {
    SDL_Delay(60);
    static_cast<SlowBody*>(argument)->finished = 1;
    return 42;
}

using Win32Threads = GameStateTest;

TEST_F(Win32Threads, WaitReturnsOnlyAfterTheThreadEnded) {
    SlowBody body;
    uint32_t id = 0;
    Win32Handle* thread = win32_create_thread(nullptr, 0, SlowThread, &body, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(win32_wait_for_single_object(thread, WIN32_INFINITE), WIN32_WAIT_OBJECT_0);
    EXPECT_EQ(body.finished.load(), 1);
    // Already joined: a second wait and the close do not wait again.
    EXPECT_EQ(win32_wait_for_single_object(thread, WIN32_INFINITE), WIN32_WAIT_OBJECT_0);
    EXPECT_EQ(win32_close_handle(thread), 1);
}

TEST_F(Win32Threads, ClosingARunningThreadWaitsForIt) {
    SlowBody body;
    Win32Handle* thread = win32_create_thread(nullptr, 0, SlowThread, &body, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // There is no wait before this close, so the close itself must join the thread. Otherwise the
    // thread would write into body after the test had returned and its stack frame was gone.
    EXPECT_EQ(win32_close_handle(thread), 1);
    EXPECT_EQ(body.finished.load(), 1);
}

// ---------------------------------------------------------------------------------------------
// Multimedia timers

struct TimerLog {
    std::atomic<int> calls{0};
    std::atomic<int> wrong_user{0};
    std::atomic<uint32_t> last_id{0};
};
// The callbacks are plain functions with no object behind them, so what they record has to be
// global. It therefore outlives a single test, and SetUp must clear it.
TimerLog g_timer_a, g_timer_b;

// TimerA expects the user value 1 and TimerB expects 2, which exposes a call made with another
// arming's data. The call count goes up last, so a test that sees the count change can already
// read the matching id and error count.
void TimerA(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    g_timer_a.last_id = id;
    if (user != 1) ++g_timer_a.wrong_user;
    ++g_timer_a.calls;
}

void TimerB(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    g_timer_b.last_id = id;
    if (user != 2) ++g_timer_b.wrong_user;
    ++g_timer_b.calls;
}

class Win32Timers : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        for (TimerLog* log : {&g_timer_a, &g_timer_b}) {
            log->calls = 0;
            log->wrong_user = 0;
            log->last_id = 0;
        }
    }
    void TearDown() override {
        // A one-shot keeps its slot even after it fired, so slots left behind would shift the ids
        // that later tests expect. Killing a free slot merely returns 1, so it does no harm to go
        // through all of them; ids start at 1.
        for (uint32_t id = 1; id <= uint32_t(WIN32_TIMER_SLOTS); ++id)
            win32_time_kill_event(id);
        GameStateTest::TearDown();
    }
};

TEST_F(Win32Timers, SeventeenthOneShotWithoutKillingGetsNoSlot) {
    // The 10 second delay keeps these timers from firing during the test; only slot allocation
    // matters. Ids are handed out in order, 1 to 16, and 0 means no slot was left.
    for (uint32_t i = 1; i <= 16; ++i)
        EXPECT_EQ(win32_time_set_event(10000, 0, TimerA, 1, 0), i);
    EXPECT_EQ(win32_time_set_event(10000, 0, TimerA, 1, 0), 0u);
    EXPECT_EQ(win32_time_kill_event(5), 0u);
    EXPECT_EQ(win32_time_set_event(10000, 0, TimerA, 1, 0), 5u); // the first free slot
    // 0 and 17 lie just outside the valid ids 1 to 16, and the kill answers 1 for failure where
    // success is 0.
    for (uint32_t id : {0u, 17u})
        EXPECT_EQ(win32_time_kill_event(id), 1u) << id;
    EXPECT_EQ(win32_time_set_event(10, 0, nullptr, 1, 0), 0u);
}

TEST_F(Win32Timers, OneShotFiresOnceAndKeepsItsSlotUntilKilled) {
    uint32_t id = win32_time_set_event(5, 0, TimerA, 1, 0);
    ASSERT_EQ(id, 1u);
    ASSERT_TRUE(WaitUntil([] { return g_timer_a.calls.load() >= 1; }));
    // Eight times the 5 ms delay, long enough for a timer that wrongly repeats to show a second
    // call.
    SDL_Delay(40);
    EXPECT_EQ(g_timer_a.calls.load(), 1);
    EXPECT_EQ(g_timer_a.last_id.load(), id);
    // Getting slot 2 shows that slot 1 is still taken although its timer has already fired.
    EXPECT_EQ(win32_time_set_event(10000, 0, TimerB, 2, 0), 2u);
    EXPECT_EQ(win32_time_kill_event(id), 0u);
    EXPECT_EQ(win32_time_kill_event(id), 1u); // now free
}

TEST_F(Win32Timers, PeriodicTimerFiresRepeatedlyUntilKilled) {
    uint32_t id = win32_time_set_event(5, 0, TimerA, 1, WIN32_TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([] { return g_timer_a.calls.load() >= 4; }));
    EXPECT_EQ(win32_time_kill_event(id), 0u);
    SDL_Delay(5); // a call already under way may still finish
    const int after_kill = g_timer_a.calls.load();
    // About ten periods pass here, so a timer that survived its kill would raise the count above
    // the snapshot.
    SDL_Delay(50);
    EXPECT_EQ(g_timer_a.calls.load(), after_kill);
    EXPECT_EQ(g_timer_a.wrong_user.load(), 0);
}

// A callback held inside its call while its slot is killed and armed again.
std::atomic<int> g_hold_entered{0};
std::atomic<int> g_hold_release{0};
// Logs the call first and raises g_hold_entered after, so a test that sees the flag also sees the
// call counted. It then stays inside the callback until released, or until WaitUntil's default
// 2000 ms runs out, so a failing test cannot hold the timer thread forever.
void HoldingTimerA(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t r1, uintptr_t r2) {
    TimerA(id, msg, user, r1, r2);
    g_hold_entered = 1;
    WaitUntil([] { return g_hold_release.load() != 0; });
}

TEST_F(Win32Timers, KilledCallbackNeverRunsWithTheNewArmingsIdentity) {
    // A call already under way when its slot is re-armed finishes with its own user value, and
    // its periodic timer does not come back.
    g_hold_entered = 0;
    // Both flags must be cleared before arming: a leftover release value of 1 would let the
    // callback return at once, and the slot would not be re-armed during a call.
    g_hold_release = 0;
    uint32_t id = win32_time_set_event(2, 0, HoldingTimerA, 1, WIN32_TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([] { return g_hold_entered.load() != 0; }));
    EXPECT_EQ(win32_time_kill_event(id), 0u);
    // The killed slot is the first free one, so TimerB gets the same id while the old callback is
    // still held. Without the same slot the test would not cover the case it is about.
    EXPECT_EQ(win32_time_set_event(10000, 0, TimerB, 2, 0), id);
    g_hold_release = 1;
    // Fifteen of the old 2 ms periods, enough for the released periodic timer to come back if it
    // wrongly rescheduled itself.
    SDL_Delay(30);
    EXPECT_EQ(g_timer_a.calls.load(), 1);
    EXPECT_EQ(g_timer_a.wrong_user.load(), 0);
    EXPECT_EQ(g_timer_b.calls.load(), 0);
    EXPECT_EQ(win32_time_kill_event(id), 0u);

    // Killing a fast periodic timer while SDL is about to fire it, then re-arming the slot at
    // once: the stale firing must not run the new arming (whose delay never elapses).
    for (int i = 0; i < 100; ++i) {
        uint32_t fast = win32_time_set_event(1, 0, TimerA, 1, WIN32_TIME_PERIODIC);
        ASSERT_NE(fast, 0u);
        // Alternates between 1 and 2 ms against a 1 ms period, so that over 100 rounds the kill
        // falls at varying points around a firing.
        SDL_Delay(1 + i % 2);
        EXPECT_EQ(win32_time_kill_event(fast), 0u);
        ASSERT_EQ(win32_time_set_event(10000, 0, TimerB, 2, 0), fast);
        // Every third round leaves the new arming in place for 1 ms, giving a late firing time to
        // hit it; the other rounds kill it again almost at once.
        SDL_Delay(i % 3 == 0 ? 1 : 0);
        EXPECT_EQ(win32_time_kill_event(fast), 0u);
    }
    EXPECT_EQ(g_timer_b.calls.load(), 0);
    EXPECT_EQ(g_timer_a.wrong_user.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// Registry emulation

class Win32Prefs : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        // The old value is copied into a string because the setenv below may invalidate the
        // pointer from getenv. The flag is kept apart from the string so that an unset variable
        // and one set to nothing are restored differently.
        const char* old = std::getenv("XDG_DATA_HOME");
        had_old_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        folder_ = home_.path() + "/" + PREFS_ORGANISATION + "/" + PREFS_APPLICATION;
        file_ = folder_ + "/" + PREFS_FILE_NAME;
    }
    void TearDown() override {
        if (had_old_)
            setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        GameStateTest::TearDown();
    }
    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    // The caller must close the key it gets.
    PrefsKey* Open() {
        PrefsKey* key = nullptr;
        EXPECT_EQ(win32_reg_open_key(nullptr, "Software", 0, 0, &key), WIN32_ERROR_SUCCESS);
        EXPECT_NE(key, nullptr);
        return key;
    }
    // The size goes in as the buffer's capacity and comes back as the bytes stored. Size and type
    // are checked only on success, as a refused query need not have filled them.
    static long Query(PrefsKey* key, const char* name, uint32_t* value) {
        uint32_t size = 4, type = 0;
        long status = win32_reg_query_value(key, name, nullptr, &type, value, &size);
        if (status == WIN32_ERROR_SUCCESS) {
            EXPECT_EQ(size, 4u);
            EXPECT_EQ(type, WIN32_REG_DWORD);
        }
        return status;
    }
    static long Set(PrefsKey* key, const char* name, uint32_t value) {
        return win32_reg_set_value(key, name, 0, WIN32_REG_DWORD, &value, sizeof value);
    }
    // Skips only the dot entries, so hidden names would be listed too and a leftover temporary
    // file cannot go unnoticed. A folder that cannot be opened gives an empty list. The order is
    // whatever readdir yields, which is enough for comparisons with a single name.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder_.c_str())) {
            while (dirent* entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }

    TempDir home_;
    std::string folder_, file_, old_;
    bool had_old_ = false;
};

TEST_F(Win32Prefs, ValuesRoundTripThroughTheFile) {
    PrefsKey* key = Open();
    uint32_t value = 0;
    EXPECT_EQ(Query(key, "MusicVolume", &value), WIN32_ERROR_FILE_NOT_FOUND); // no file yet
    EXPECT_EQ(Set(key, "MusicVolume", 7), WIN32_ERROR_SUCCESS);
    EXPECT_EQ(Set(key, "Cheater", 1), WIN32_ERROR_SUCCESS);
    EXPECT_EQ(Set(key, "SFXVolume", 4294967295u), WIN32_ERROR_SUCCESS);
    win32_reg_close_key(key);
    // The file has a fixed order of its own: Cheater was set before SFXVolume but is written last.
    // 4294967295 is the largest 32-bit value, so a signed conversion would show up as -1.
    EXPECT_EQ(ReadFile(file_), "MusicVolume=7\nSFXVolume=4294967295\nCheater=1\n");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{PREFS_FILE_NAME}); // no temporary left

    key = Open();
    EXPECT_EQ(Query(key, "MusicVolume", &value), WIN32_ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(Query(key, "SFXVolume", &value), WIN32_ERROR_SUCCESS);
    EXPECT_EQ(value, 4294967295u);
    EXPECT_EQ(Query(key, "Cheater", &value), WIN32_ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);

    // Names, buffers and types the registry would refuse.
    uint32_t size = 3;
    // A buffer of 3 bytes cannot hold the 4-byte value. This status is the same one a missing name
    // gives, so callers cannot tell the two apart.
    EXPECT_EQ(win32_reg_query_value(key, "Cheater", nullptr, nullptr, &value, &size),
              WIN32_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Query(key, "Volume", &value), WIN32_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win32_reg_set_value(key, "Cheater", 0, 1, &value, 4), WIN32_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win32_reg_set_value(key, "Cheater", 0, WIN32_REG_DWORD, &value, 3),
              WIN32_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Set(key, "Other", 3), WIN32_ERROR_FILE_NOT_FOUND);
    win32_reg_close_key(key);
}

TEST_F(Win32Prefs, PartialFileReadsAsUnsetAndTheNextSetWritesAllThree) {
    ASSERT_TRUE(WriteFile(file_, "MusicVolume=5\n"));
    PrefsKey* key = Open();
    uint32_t value = 0;
    // The file is taken whole or not at all: even MusicVolume, which is present and well formed,
    // reads as unset because the other two lines are missing.
    for (const char* name : {"MusicVolume", "SFXVolume", "Cheater"})
        EXPECT_EQ(Query(key, name, &value), WIN32_ERROR_FILE_NOT_FOUND) << name;
    EXPECT_EQ(Set(key, "SFXVolume", 10), WIN32_ERROR_SUCCESS);
    win32_reg_close_key(key);
    // The 5 from the partial file is not carried over. Since nothing was loaded, the save starts
    // from zeros and changes only SFXVolume.
    EXPECT_EQ(ReadFile(file_), "MusicVolume=0\nSFXVolume=10\nCheater=0\n");
}

TEST_F(Win32Prefs, MalformedFilesReadAsUnset) {
    // Covers text cut off at different points, a negative number, 4294967296 (one more than 32
    // bits hold), a far longer number, lines in the wrong order, a NUL between lines and an
    // overlong run of digits. The string with the NUL needs its explicit length, since a plain
    // literal would end at the NUL.
    const std::string bad[] = {
        "",
        "garbage",
        "MusicVolume=1\nSFXVolume=2\nCheater=",
        "MusicVolume=1\nSFXVol",
        "MusicVolume=-1\nSFXVolume=2\nCheater=3\n",
        "MusicVolume=4294967296\nSFXVolume=2\nCheater=3\n",
        "MusicVolume=99999999999999999999999\nSFXVolume=2\nCheater=3\n",
        "SFXVolume=2\nMusicVolume=1\nCheater=3\n",
        std::string("MusicVolume=1\0SFXVolume=2\nCheater=3\n", 37),
        std::string(5000, '9'),
    };
    for (const std::string& text : bad) {
        ASSERT_TRUE(WriteFile(file_, text));
        PrefsKey* key = Open();
        uint32_t value = 0;
        // Several of these texts contain a correct Cheater line, so reading it as unset shows that
        // one bad line rejects the whole file.
        EXPECT_EQ(Query(key, "Cheater", &value), WIN32_ERROR_FILE_NOT_FOUND) << text;
        win32_reg_close_key(key);
    }
    // What the original scanner also took: other white space between the lines, text after.
    ASSERT_TRUE(WriteFile(file_, "MusicVolume=1\r\nSFXVolume= 2\r\nCheater=3\r\nmore"));
    PrefsKey* key = Open();
    uint32_t value = 0;
    EXPECT_EQ(Query(key, "SFXVolume", &value), WIN32_ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(Query(key, "Cheater", &value), WIN32_ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
    win32_reg_close_key(key);
}

TEST_F(Win32Prefs, FailedWriteLeavesNoTemporaryFile) {
    // A folder where the file should be: the rename over it fails.
    PrefsKey* key = Open(); // creates the folders
    ASSERT_EQ(mkdir(file_.c_str(), 0777), 0);
    EXPECT_EQ(Set(key, "Cheater", 1), WIN32_ERROR_FILE_NOT_FOUND);
    win32_reg_close_key(key);
    // The one entry left is the folder made above under the file's own name.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{PREFS_FILE_NAME});
    rmdir(file_.c_str());
}

// Something other than a regular file at the path: the key opens with nothing set (without
// waiting for a writer), and a save that cannot replace it fails and says so, naming the file.
TEST_F(Win32Prefs, PathThatIsNoRegularFileReadsAsUnsetAndSaveFailureIsLogged) {
    // A rename cannot put a regular file over a folder, but it does replace a fifo. So the save
    // fails for the first kind and succeeds for the second.
    const struct {
        const char* what;
        int (*make)(const char* path);
        bool save_fails;
    } kinds[] = {
        {"folder", [](const char* path) { return mkdir(path, 0777); }, true},
        {"fifo", [](const char* path) { return mkfifo(path, 0666); }, false},
    };
    for (const auto& kind : kinds) {
        // The first open only creates the parent folders, so that the obstacle can be placed
        // before the key under test is opened.
        win32_reg_close_key(Open()); // creates the folders
        ASSERT_EQ(kind.make(file_.c_str()), 0) << kind.what;
        PrefsKey* key = Open();
        uint32_t value = 0;
        for (const char* name : {"MusicVolume", "SFXVolume", "Cheater"})
            EXPECT_EQ(Query(key, name, &value), WIN32_ERROR_FILE_NOT_FOUND) << kind.what;
        // Capturing starts after the queries and ends right after the save, so the log holds only
        // what the save itself wrote.
        testing::internal::CaptureStderr();
        const long status = Set(key, "Cheater", 1);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, kind.save_fails ? WIN32_ERROR_FILE_NOT_FOUND : WIN32_ERROR_SUCCESS)
            << kind.what;
        // Compares in both directions: the message must appear when the save fails and must be
        // absent when it succeeds.
        EXPECT_EQ(log.find("Cannot save the preferences to " + file_) != std::string::npos,
                  kind.save_fails)
            << kind.what << ": " << log;
        win32_reg_close_key(key);
        // Works for both outcomes, the folder still in place or the file that replaced the fifo.
        // The path must be free again before the next kind is created there.
        std::filesystem::remove(file_);
    }
}

// ---------------------------------------------------------------------------------------------
// Message box

using Win32MessageBox = GameStateTest;

TEST_F(Win32MessageBox, HeadlessBoxWritesToStandardErrorAndReturnsAtOnce) {
    // Stops here when a real display is in use, where a box could sit waiting for a click.
    ASSERT_EQ(sdl_video_is_headless(), 1) << "tests run with SDL_VIDEODRIVER=offscreen";
    testing::internal::CaptureStderr();
    const uint64_t start = SDL_GetTicks64();
    EXPECT_EQ(win32_message_box(nullptr, "Disk full", "NOTICE", WIN32_MB_ICONERROR), WIN32_IDOK);
    EXPECT_LT(SDL_GetTicks64() - start, 1000u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "NOTICE: Disk full\n");
}

// ---------------------------------------------------------------------------------------------
// Keyboard state

class Win32Keys : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        win32_set_key_state_array(keys_);
    }
    void TearDown() override {
        // The array belongs to this fixture and dies with it, so the emulation must let go of the
        // pointer first.
        win32_set_key_state_array(nullptr);
        nAltKey = 0;
        GameStateTest::TearDown();
    }
    // Replaces the whole keyboard state, so keys from an earlier case do not stay held in the next
    // one.
    void Hold(const std::vector<SDL_Scancode>& codes) {
        std::fill(std::begin(keys_), std::end(keys_), 0);
        for (SDL_Scancode code : codes)
            keys_[code] = 1;
    }
    uint8_t keys_[SDL_NUM_SCANCODES] = {};
};

TEST_F(Win32Keys, VirtualKeysFollowTheirKeysAndKeypadTwins) {
    // Most codes answer to a main key and its keypad twin, but 190 takes only the main period,
    // while the keypad period counts for 46. Code 17 also depends on the other keys: Ctrl reads as
    // released while KP_9, Left or Page Down is held, yet KP_5 and KP_0 leave it held.
    struct Case {
        std::vector<SDL_Scancode> held;
        int vk;
        int16_t expected;
    } cases[] = {
        {{}, 16, 0},
        {{SDL_SCANCODE_RSHIFT}, 16, WIN32_KEY_HELD},
        {{SDL_SCANCODE_KP_5}, 12, WIN32_KEY_HELD},
        {{SDL_SCANCODE_KP_9}, 33, WIN32_KEY_HELD},
        {{SDL_SCANCODE_PAGEDOWN}, 34, WIN32_KEY_HELD},
        {{SDL_SCANCODE_KP_1}, 35, WIN32_KEY_HELD},
        {{SDL_SCANCODE_KP_7}, 36, WIN32_KEY_HELD},
        {{SDL_SCANCODE_KP_4}, 37, WIN32_KEY_HELD},
        {{SDL_SCANCODE_UP}, 38, WIN32_KEY_HELD},
        {{SDL_SCANCODE_KP_6}, 39, WIN32_KEY_HELD},
        {{SDL_SCANCODE_KP_2}, 40, WIN32_KEY_HELD},
        {{SDL_SCANCODE_KP_0}, 45, WIN32_KEY_HELD},
        {{SDL_SCANCODE_KP_PERIOD}, 46, WIN32_KEY_HELD},
        {{SDL_SCANCODE_COMMA}, 188, WIN32_KEY_HELD},
        {{SDL_SCANCODE_PERIOD}, 190, WIN32_KEY_HELD},
        {{SDL_SCANCODE_KP_PERIOD}, 190, 0},
        {{SDL_SCANCODE_A}, 65, 0}, // not a code this service answers
        {{SDL_SCANCODE_LCTRL}, 17, WIN32_KEY_HELD},
        {{SDL_SCANCODE_RCTRL, SDL_SCANCODE_KP_5}, 17, WIN32_KEY_HELD},
        {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_KP_9}, 17, 0},
        {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_LEFT}, 17, 0},
        {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_PAGEDOWN}, 17, 0},
        {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_KP_0}, 17, WIN32_KEY_HELD},
    };
    for (const Case& c : cases) {
        Hold(c.held);
        EXPECT_EQ(win32_get_async_key_state(c.vk), c.expected)
            << "vk " << c.vk << " with " << c.held.size() << " keys";
    }
    Hold({SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT});
    EXPECT_EQ(IsShiftDown(), 1);
    EXPECT_EQ(IsCtrlDown(), 1); // no replay: the live key counts
    // KP_8 hides Ctrl in the same way, and IsCtrlDown passes that masked answer on.
    Hold({SDL_SCANCODE_LCTRL, SDL_SCANCODE_KP_8});
    EXPECT_EQ(IsCtrlDown(), 0);
    EXPECT_EQ(IsShiftDown(), 0);
    nAltKey = 88;
    EXPECT_EQ(GetAltKey(), 88);
}

TEST_F(Win32Keys, KeypadReaderTakesTheFirstRuleThatHolds) {
    // The pairs fix the order of the rules. Home with Page Up gives 71, so Home is tested first.
    // Two arrows also combine into a diagonal: Up with Left gives Home's 71, and Down with Right
    // gives Page Down's 81. Left with Right is no diagonal, and Left wins with 75.
    struct Case {
        std::vector<SDL_Scancode> held;
        int expected;
    } cases[] = {
        {{}, 0},
        {{SDL_SCANCODE_HOME, SDL_SCANCODE_PAGEUP}, 71},
        {{SDL_SCANCODE_KP_9, SDL_SCANCODE_END}, 73},
        {{SDL_SCANCODE_END, SDL_SCANCODE_PAGEDOWN}, 79},
        {{SDL_SCANCODE_KP_3, SDL_SCANCODE_COMMA}, 81},
        {{SDL_SCANCODE_COMMA, SDL_SCANCODE_DELETE}, 82},
        {{SDL_SCANCODE_KP_0}, 82},
        {{SDL_SCANCODE_PERIOD, SDL_SCANCODE_KP_5}, 83},
        {{SDL_SCANCODE_KP_5, SDL_SCANCODE_UP}, 76},
        {{SDL_SCANCODE_UP, SDL_SCANCODE_LEFT}, 71},
        {{SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_6}, 73},
        {{SDL_SCANCODE_UP}, 72},
        {{SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_4}, 79},
        {{SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT}, 81},
        {{SDL_SCANCODE_KP_2}, 80},
        {{SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, 75},
        {{SDL_SCANCODE_RIGHT}, 77},
    };
    for (const Case& c : cases) {
        Hold(c.held);
        EXPECT_EQ(ReadKeypadKeys(), c.expected) << "case expecting " << c.expected;
    }
    Hold({SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_PERIOD});
    // The returned code is ignored here; the call is made for the flags it stores in keypadState,
    // where both held keys must appear although one call returns a single code.
    ReadKeypadKeys();
    EXPECT_EQ(keypadState.down, 1);
    EXPECT_EQ(keypadState.del, 1);
    EXPECT_EQ(keypadState.up, 0);
}

// ---------------------------------------------------------------------------------------------
// Tick clock

using Win32TickClock = GameStateTest;

TEST_F(Win32TickClock, TicksWrapInUnsigned32BitArithmetic) {
    // The expected values follow (now - start) * 60 / 1000, with the difference and the product
    // both cut to 32 bits. 17 ms gives 1020 / 1000 = 1. 71582788 ms gives 4294967280, which still
    // fits; one millisecond more gives 4294967340, which wraps to 44 and so to 0 ticks. A wider
    // type would change these results.
    struct Case {
        uint32_t start_ms, now_ms, ticks;
    } cases[] = {
        {0, 0, 0},
        {1000, 2000, 60},
        {0, 16, 0},
        {0, 17, 1},
        {0, 71582788, 4294967},         // the last product below 2^32
        {0, 71582789, 0},               // the product wraps
        {5000, 4000, 4294907},          // a start in the future: (2^32 - 60000) / 1000
        {0xFFFFFF00u, 0x00000100u, 30}, // the millisecond counter wrapped: 512 ms
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameTicksFrom(c.start_ms, c.now_ms), c.ticks) << c.start_ms << " " << c.now_ms;
}

using Win32Strings = GameStateTest;

TEST_F(Win32Strings, CopiesOnlyWhatFitsWithItsTerminator) {
    // Four bytes hold "abc" and its terminator exactly, while "abcd" would need five. The x fill
    // shows that a refused copy leaves the first byte alone and does not store a shortened string.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(copy_string_if_fits("abcd", buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(copy_string_if_fits("abc", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "abc");
    // A null source, a null destination and a capacity of 0, which has no room even for a
    // terminator, are each refused with 0.
    EXPECT_EQ(copy_string_if_fits(nullptr, buffer, sizeof buffer), 0);
    EXPECT_EQ(copy_string_if_fits("a", nullptr, 4), 0);
    EXPECT_EQ(copy_string_if_fits("", buffer, 0), 0);
}

} // namespace
