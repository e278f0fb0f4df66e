/*
 * Checks the event manager's start and stop, the mono debug printer and the joystick queries by
 * their results, the globals they set and the text they print. The printer and joystick tests
 * expect the answers given when the device is absent. Each group runs on the same state fixture
 * under an alias, which gives it a suite name of its own.
 */
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The initialiser lambda captures nothing, so it passes its argument out through this variable.
// The test sets it to 0 first, which makes the 7 proof of a call.
int g_initialiser_argument = 0;

using DosEventManager = GameStateTest;

TEST_F(DosEventManager, StartUpRunsTheInitialiserAndShutDownStopsIt) {
    g_initialiser_argument = 0;
    EXPECT_EQ(EMStartUp(
                  7, [](int argument) { g_initialiser_argument = argument; }, 0),
              1);
    EXPECT_EQ(bEventManagerRunning, 1);
    EXPECT_EQ(g_initialiser_argument, 7);
    EMShutDown();
    EXPECT_EQ(bEventManagerRunning, 0);
    EXPECT_EQ(EMStartUp(0, nullptr, 0), 1); // no initialiser given
    EXPECT_EQ(bEventManagerRunning, 1);
    EMShutDown();

    void (*callback)() = [] {};
    SetIdleCallback(callback);
    EXPECT_EQ(pfnIdleCallback, callback);
    SetIdleCallback(nullptr);
    EXPECT_EQ(pfnIdleCallback, nullptr);
}

using DosMonoDebug = GameStateTest;

TEST_F(DosMonoDebug, LongTextIsCutInsideItsBufferAndDropped) {
    MonoDebug__install(); // the monitor's device never opens here
    const std::string text(2000, 'm');
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    MonoDebugPrintf("%s", text.c_str());
    MonoDebugPrintf("%s%s", text.c_str(), text.c_str());
    MonoDebug::print(text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

using DosJoystick = GameStateTest;

TEST_F(DosJoystick, AbsentStickGivesTheDefaultEverywhere) {
    for (int stick : {0, 1, 2, -1}) {
        // The outputs start at 5, so -1 afterwards proves that the call wrote them.
        int32_t x = 5, y = 5, buttons = 5;
        EXPECT_EQ(JoystickPosition(&x, &y, &buttons, stick, -1), 1) << stick;
        EXPECT_EQ(x, -1);
        EXPECT_EQ(y, -1);
        EXPECT_EQ(buttons, -1);
    }
    int32_t range[4] = {9, 9, 9, 9};
    testing::internal::CaptureStderr();
    EXPECT_EQ(JoystickRange(0, &range[0], &range[1], &range[2], &range[3]), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Joystick: !joyGetDevCaps\n");
    for (int32_t value : range)
        EXPECT_EQ(value, 0);
}

} // namespace
