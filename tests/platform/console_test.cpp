#include "platform/console.h"
#include "platform/events.h"
#include "platform/startup.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

// Each test sets the video driver it needs and the program's running state; the console reads
// through the real event pump, whose idle callback stands in for the person at the keyboard.
class Console : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        had_driver_ = driver != nullptr;
        if (driver) driver_ = driver;
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
        CreateConsole(nullptr, nullptr, 60, 20);
        nConsoleLastKey = 0;
        s_pumps = 0;
        s_release_after = 0;
        s_nested_key = -1;
    }
    void TearDown() override {
        pfnIdleCallback = nullptr;
        nProgramRunning = 0;
        nConsoleLastKey = 0;
        DestroyConsole();
        SDL_Quit();
        if (had_driver_)
            setenv("SDL_VIDEODRIVER", driver_.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        GameStateTest::TearDown();
    }
    // A display a person sits at: no headless driver named, none running.
    static void UseDesktopDriver() { unsetenv("SDL_VIDEODRIVER"); }

    // Runs `read` on its own thread; false when it has not returned within the limit (the
    // thread is then left behind and the test fails rather than hangs).
    template <typename F> static bool RunBounded(F read, int* key, int limit_ms = 3000) {
        auto result = std::make_shared<std::promise<int>>();
        std::future<int> future = result->get_future();
        std::thread([result, read] { result->set_value(read()); }).detach();
        if (future.wait_for(std::chrono::milliseconds(limit_ms)) != std::future_status::ready)
            return false;
        *key = future.get();
        return true;
    }

    // The idle callback: the key goes up on the n-th pump.
    static void ReleaseKeyLater() {
        if (++s_pumps == s_release_after) nConsoleLastKey = 49;
    }

    static inline std::atomic<int> s_pumps{0};
    static inline int s_release_after = 0;
    static inline int s_nested_key = -1;
    bool had_driver_ = false;
    std::string driver_;
};

TEST_F(Console, KeyReleasedBeforeTheCallIsReturnedAtOnce) {
    UseDesktopDriver();
    nProgramRunning = 1;
    pfnIdleCallback = [] { ++s_pumps; };
    nConsoleLastKey = 65;
    EXPECT_EQ(ConsoleGetKey(), 65);
    EXPECT_EQ(nConsoleLastKey, 0);
    EXPECT_EQ(s_pumps.load(), 0); // not even one pump
    // Headless too: a key that came is still read.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    nConsoleLastKey = 66;
    EXPECT_EQ(ConsoleGetKey(), 66);
}

TEST_F(Console, KeyStillHeldIsReturnedOnlyAfterItsRelease) {
    UseDesktopDriver();
    nProgramRunning = 1;
    s_release_after = 25;
    pfnIdleCallback = ReleaseKeyLater;
    int key = 0;
    ASSERT_TRUE(RunBounded([] { return ConsoleGetKey(); }, &key));
    EXPECT_EQ(key, 49);
    EXPECT_EQ(s_pumps.load(), 25);
    EXPECT_EQ(nConsoleLastKey, 0);
}

TEST_F(Console, ReturnsEscapeWhenNoKeyCanCome) {
    // Before the program runs.
    UseDesktopDriver();
    nProgramRunning = 0;
    int key = 0;
    ASSERT_TRUE(RunBounded([] { return ConsoleGetKey(); }, &key));
    EXPECT_EQ(key, 27);
    // Before it runs, a key that arrives during the one pump is still taken.
    s_release_after = 1;
    pfnIdleCallback = ReleaseKeyLater;
    ASSERT_TRUE(RunBounded([] { return ConsoleGetKey(); }, &key));
    EXPECT_EQ(key, 49);

    // Running, but under a headless driver and with no scripted input.
    pfnIdleCallback = nullptr;
    nProgramRunning = 1;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(RunBounded([] { return ConsoleGetKey(); }, &key));
    EXPECT_EQ(key, 27);
}

TEST_F(Console, ReadFromInsideThePumpDoesNotWaitForEver) {
    UseDesktopDriver();
    nProgramRunning = 1;
    pfnIdleCallback = [] {
        if (s_nested_key == -1) s_nested_key = ConsoleGetKey();
    };
    int status = 0;
    ASSERT_TRUE(RunBounded([] { return PumpEvents(); }, &status));
    EXPECT_EQ(s_nested_key, 27);
}

} // namespace
