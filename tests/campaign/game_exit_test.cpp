// The game's orderly exit and the fresh-key wait.
#include "campaign/game_main.h"
#include "platform/event_queue.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using GameExit = GameStateTest;

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
// child's stderr is matched as a regular expression, hence the escaped brackets. No status is
// passed here, so the fatal one is the default.
TEST_F(GameExit, ExitSquadronPrintsItsMessageAsText) {
    // A '%' in the message is printed, not taken as a conversion.
    EXPECT_EXIT(Exit_squadron("100% %s%n done"), testing::ExitedWithCode(EXIT_STATUS_FATAL),
                "100% %s%n done\\[SYSTEM\\]: Exit_squadron\n");
}

TEST_F(GameExit, NormalEndsLeaveWithStatusZero) {
    EXPECT_EXIT(Exit_squadron("Bye!", EXIT_STATUS_OK), testing::ExitedWithCode(EXIT_STATUS_OK),
                "Bye!\\[SYSTEM\\]: Exit_squadron\n");
}

TEST_F(GameExit, DeveloperSwitchesAddTheMemoryLine) {
    nInitialFreeMemory = 4096000;
    nCheatMode = 1;
    testing::internal::CaptureStderr();
    // ExitCleanup returns to its caller, so it can be called here directly and twice: once with
    // the cheat mode on, once with it off.
    EXPECT_EQ(ExitCleanup(), 0);
    std::string log = testing::internal::GetCapturedStderr();
    nCheatMode = 0;
    EXPECT_EQ(log, "Initial FMem 4096000  Current FMem 4096000  Current NMem 32768\n");
    testing::internal::CaptureStderr();
    ExitCleanup();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// No key can come at a headless display without scripted input: both waits return.
TEST_F(GameExit, FreshKeyWaitsDoNotHangHeadless) {
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);
    auto start = std::chrono::steady_clock::now();
    // This key is stale by the time the wait starts, so it must not count as the fresh one.
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 30, 0, 0);
    WaitForFreshKey(1);
    EXPECT_EQ(QueuedEventCount(), 0); // what was queued before the call is dropped
    WaitForFreshKey(0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The Cheater preference, through the registry emulation's preferences file.
TEST_F(GameExit, CheaterFlagComesFromThePreferences) {
    TempDir home;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string kept = old ? old : "";
    ASSERT_EQ(setenv("XDG_DATA_HOME", home.path().c_str(), 1), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadCheaterFlag(), 0u);
    PrefsKey* key = nullptr;
    ASSERT_EQ(win32_reg_open_key(nullptr, "Software", 0, 0, &key), WIN32_ERROR_SUCCESS);
    uint32_t value = 1;
    ASSERT_EQ(win32_reg_set_value(key, "Cheater", 0, WIN32_REG_DWORD, &value, sizeof value),
              WIN32_ERROR_SUCCESS);
    win32_reg_close_key(key);
    // The second read sees the value just written, so the first answer was not kept.
    EXPECT_EQ(ReadCheaterFlag(), 1u);
    std::string log = testing::internal::GetCapturedStderr();
    // Neither line contains the other, so the two searches prove that both reads logged their own
    // result.
    EXPECT_NE(log.find("reg not cheating\n"), std::string::npos) << log;
    EXPECT_NE(log.find("reg cheating\n"), std::string::npos) << log;
    // A variable that was absent is removed again, since an empty one is not the same as none.
    if (old)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
