// The flight's answers to the pad's buttons: the view button cycles the views by their F keys,
// the d-pad walks an open comms menu and chooses its entries, and the demo's d-pad moves the
// highlight and names the keys to type.
#include "flight/flight_pad.h"

#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/views.h"
#include "platform/clock_state.h"
#include "platform/event_queue.h"
#include "platform/joystick.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/game_key_events.h"
#include "tests/support/sdl_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class FlightPad : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        TestEventsStart();
        clock_reset_for_test(1, 5000); // the view key's release waits on the game's clock
    }
    void TearDown() override {
        TestEventsStop();
        GameStateTest::TearDown();
    }

    // The game queue's key events with their codes, oldest first, drained.
    static std::string Keys() { return TakeGameKeyEvents(); }
    static void OpenCommsMenu(int items) {
        SetVduMode(1, VDU_MODE_COMMS_MENU);
        nCommsMenuItems = int16_t(items);
        aeVduDrawnMode[1] = VDU_MODE_COMMS_MENU;
    }
};

TEST_F(FlightPad, TheViewButtonPressesTheNextViewsKey) {
    const struct {
        int view;
        const char* key;
    } cases[] = {{0, "F3"}, {1, "F4"}, {3, "F2"}, {2, "F1"}, {4, "F1"}, {15, "F1"}};
    for (const auto& c : cases) {
        eViewMode = c.view;
        EXPECT_EQ(FlightPadButton(JOY_BUTTON_VIEW, 1, 0), JOY_BUTTON_TAKEN) << c.view;
        const std::string down = std::string("down ") + c.key + ";";
        EXPECT_EQ(TestTakeKeys(), down + down) << c.view;
        EXPECT_EQ(Keys(), "") << c.view;
    }
    // Its release, and every other button let go, are the layer's own.
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_VIEW, 0, 0), JOY_BUTTON_OWN);
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_RIGHT, 0, 0), JOY_BUTTON_OWN);
    EXPECT_EQ(TestTakeKeys(), "");
}

TEST_F(FlightPad, TheDpadWalksTheCommsMenuAndChoosesAnEntry) {
    OpenCommsMenu(4);
    EXPECT_EQ(joy_comm_menu_selection(), 0);
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_UP, 1, 0), JOY_BUTTON_TAKEN);
    EXPECT_EQ(joy_comm_menu_selection(), 3);
    EXPECT_EQ(aeVduDrawnMode[1], 0) << "the moved highlight redraws the list";
    aeVduDrawnMode[1] = VDU_MODE_COMMS_MENU;
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_RIGHT, 1, 0), JOY_BUTTON_TAKEN);
    EXPECT_EQ(Keys(), "up 5;down 5;"); // the digit 4
    EXPECT_EQ(aeVduDrawnMode[1], VDU_MODE_COMMS_MENU);
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_DOWN, 1, 0), JOY_BUTTON_TAKEN);
    EXPECT_EQ(joy_comm_menu_selection(), 0);
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_LEFT, 1, 0), JOY_BUTTON_TAKEN);
    EXPECT_EQ(Keys(), "up 1;down 1;"); // Escape

    // A shorter list puts the highlight back on the first entry; an empty one has none.
    FlightPadButton(JOY_BUTTON_DPAD_UP, 1, 0);
    nCommsMenuItems = 2;
    EXPECT_EQ(joy_comm_menu_selection(), 0);
    nCommsMenuItems = 0;
    EXPECT_EQ(joy_comm_menu_selection(), -1);
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_RIGHT, 1, 0), JOY_BUTTON_TAKEN);
    EXPECT_EQ(Keys(), "");
    // Closed, the d-pad has its flight keys again, and the other buttons never were the menu's.
    SetVduMode(1, VDU_MODE_STATIC);
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_RIGHT, 1, 0), JOY_BUTTON_OWN);
    OpenCommsMenu(3);
    EXPECT_EQ(FlightPadButton(2, 1, 0), JOY_BUTTON_OWN);
    EXPECT_EQ(Keys(), "");
}

TEST_F(FlightPad, TheDemosDpadMovesTheHighlightAndNamesTheDigitToType) {
    OpenCommsMenu(3);
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_UP, 1, 1), JOY_BUTTON_TAKEN);
    EXPECT_EQ(joy_comm_menu_selection(), 2);
    EXPECT_EQ(aeVduDrawnMode[1], VDU_MODE_COMMS_MENU) << "the demo's highlight moves undrawn";
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_RIGHT, 1, 1), 4); // the digit 3
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_RIGHT, 0, 1), JOY_BUTTON_TAKEN);
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_LEFT, 0, 1), 46); // the comms key, C
    EXPECT_EQ(Keys(), "");
    // Without the menu the demo's buttons are the layer's own.
    SetVduMode(1, VDU_MODE_STATIC);
    EXPECT_EQ(FlightPadButton(JOY_BUTTON_DPAD_UP, 1, 1), JOY_BUTTON_OWN);
}

} // namespace
