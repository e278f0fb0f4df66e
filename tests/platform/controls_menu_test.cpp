// The controls menu: moving over the rows, editing cells, capturing axes, buttons and hats of
// SDL's virtual joysticks, the page's geometry and colours, the menu dump and the close, driven
// pass by pass on the test clock.
#include "platform/controls_menu.h"

#include "platform/bindings.h"
#include "platform/clock.h"
#include "platform/clock_state.h"
#include "tests/platform/input_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// True for whatever stat can reach, a folder as well as a file. The dump test removes the file and
// asks again to learn which pass wrote it.
bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A colour without its alpha. The defaulted comparison is what EXPECT_EQ and Page::Holds use, and
// the stream operator below lets a failed check print the three numbers.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Starts each test with the menu open, the virtual clock at 1000 ms and the controls file in a
// temporary folder. A test that closes the menu itself opens it again before it ends, so that
// TearDown finds it open.
class ControlsMenu : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        // Without this hint SDL drops joystick input while no window of the program has the
        // keyboard focus, and a test window can't count on having it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        std::string path = controls_path();
        // Cuts the file name off the end of the full path, so the separator before it stays in the
        // saved folder. This must come before the folder is switched, or the temporary one would
        // be saved.
        saved_folder_ = path.substr(0, path.size() - std::string(CONTROLS_FILE_NAME).size());
        controls_set_folder_for_test(dir_.path().c_str());
        // A value inherited from the shell would make the passes write dump files in tests that
        // don't expect them.
        unsetenv("SR1_PRISM_MENU_DUMP");
        clock_reset_for_test(1, 1000);
        controls_menu_open();
    }
    // The order matters: closing the menu saves the bindings, so it has to happen while the folder
    // is still the temporary one. The bindings let go of their devices before the virtual
    // joysticks under them are detached.
    void TearDown() override {
        controls_menu_close();
        bindings_close_devices();
        for (SDL_Joystick* joystick : attached_)
            CloseAndDetachVirtual(joystick);
        attached_.clear();
        unsetenv("SR1_PRISM_MENU_DUMP");
        controls_set_folder_for_test(saved_folder_.c_str());
        InputTest::TearDown();
    }

    // Makes a virtual joystick and has the bindings look for devices again, which also gives a
    // newly found stick its default bindings. Tests that need an empty cell therefore clear it
    // after this call. On failure it records a test failure and returns null; TearDown detaches
    // the sticks that did open.
    SDL_Joystick* Attach(const char* name, int axes, int buttons, int hats) {
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        desc.naxes = uint16_t(axes);
        desc.nbuttons = uint16_t(buttons);
        desc.nhats = uint16_t(hats);
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        if (joystick) attached_.push_back(joystick);
        bindings_rescan();
        return joystick;
    }
    // SDL keeps a value set on a virtual joystick aside until the next update, so this helper and
    // the two after it update at once; the following pass then sees the new state.
    static void Button(SDL_Joystick* j, int button, int down) {
        SDL_JoystickSetVirtualButton(j, button, Uint8(down));
        SDL_JoystickUpdate();
    }
    static void Axis(SDL_Joystick* j, int axis, int value) {
        SDL_JoystickSetVirtualAxis(j, axis, Sint16(value));
        SDL_JoystickUpdate();
    }
    static void Hat(SDL_Joystick* j, int hat, int value) {
        SDL_JoystickSetVirtualHat(j, hat, Uint8(value));
        SDL_JoystickUpdate();
    }

    // One turn of the menu: it takes the waiting input, draws, then waits for the next event or
    // the end of its time. The result is 0 when the menu wants to close; closing it is left to the
    // caller.
    int Pass() { return controls_menu_pass(window_); }
    // The key pressed and taken by one pass; the pass's answer (0: the menu closes).
    int Press(SDL_Keycode key, int repeat = 0) {
        PushKey(SDL_KEYDOWN, key, KMOD_NONE, repeat);
        return Pass();
    }
    // Positive y turns the wheel up, towards lower rows. The event carries the test window's id,
    // as a real one would.
    void Wheel(int y) {
        SDL_Event event = {};
        event.wheel.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = WindowId();
        event.wheel.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        Pass();
    }
    // Coordinates are window pixels. Passes draw at the window's size, so a rectangle from
    // controls_menu_cell_rect can be used directly once a pass has laid the page out.
    void Click(int x, int y, int button) {
        SDL_Event event = {};
        event.button.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = WindowId();
        event.button.button = uint8_t(button);
        event.button.state = SDL_PRESSED;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        Pass();
    }
    static int Row() { return controls_menu_state()->selected_row; }
    static std::string Status() { return controls_menu_state()->status; }
    // Gives the live binding, so a write through the reference changes what the menu shows and
    // saves. Rows 1 to 4 are axes 0 to 3, and rows from 6 on are buttons from 0: row 7 is button
    // 1. Rows 0 and 5 are headers and must not be passed, since both would give index -1.
    static Binding& Cell(int row, int column) {
        return row <= 4 ? *bindings_axis_binding(row - 1, column)
                        : *bindings_button_binding(row - 6, column);
    }

    TempDir dir_;
    std::string saved_folder_;
    std::vector<SDL_Joystick*> attached_;
};

// A drawn page and what its pixels hold.
struct Page {
    // Borrowed from the menu and not freed here. The tests finish reading one page before they
    // draw the next.
    const uint32_t* pixels = nullptr;
    int w = 0, h = 0;
    // Rows follow each other without padding, top row first. Nothing checks the range, so x and y
    // must lie inside the page.
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(w) + size_t(x)]; }
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in the lowest byte; alpha, the top
    // byte, is read separately.
    Rgb ColourAt(int x, int y) const {
        const uint32_t p = At(x, y);
        return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    }
    int AlphaAt(int x, int y) const { return int(At(x, y) >> 24); }
    // Looks for one exact match, ignoring alpha; the right and bottom edges of the rectangle are
    // outside it. The rectangle must lie wholly on the page.
    bool Holds(const ControlsMenuRect& r, Rgb colour) const {
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                if (ColourAt(x, y) == colour) return true;
        return false;
    }
};

// Drawing also sets the layout that the panel and cell rectangles are answered from, so the tests
// draw at a size before asking for its rectangles.
Page Draw(int w, int h) {
    Page page;
    page.pixels = controls_menu_draw(w, h);
    page.w = w;
    page.h = h;
    return page;
}

// The length the page's measures are multiples of, worked out again here to check the menu
// against. It is h / 44 but at least 12: 480 gives 12, 700 gives 15 and 1080 gives 24. From 528 to
// 571 the division would give 12 too, so the switch at 572 makes no jump.
int Unit(int h) {
    return h < 572 ? 12 : h / 44;
}

// ---- Moving over the rows ----

struct MoveCase {
    int from;
    SDL_Keycode key; // 0: the wheel by `wheel`
    int wheel;
    int to;
};

// Arrows step by 1, pages by 8 and the wheel by 3 whatever its amount: -2 from row 4 still gives
// 7. A step that lands on a header is repeated: the wheel up from 8 meets header 5 and goes on to
// 2. A move that would leave rows 1 to 28 is dropped whole, not cut short: page down from 25 would
// reach 33 and stays, and page up from 13 meets 5, then -3, and stays at 13.
TEST_F(ControlsMenu, MovesSkipHeadersAndStayInsideTheList) {
    const MoveCase cases[] = {
        {1, SDLK_UP, 0, 1},
        {4, SDLK_DOWN, 0, 6},
        {6, SDLK_UP, 0, 4},
        {28, SDLK_DOWN, 0, 28},
        {25, SDLK_PAGEDOWN, 0, 25},
        {20, SDLK_PAGEDOWN, 0, 28},
        {6, SDLK_PAGEDOWN, 0, 14},
        {14, SDLK_PAGEUP, 0, 6},
        {9, SDLK_PAGEUP, 0, 1},
        {13, SDLK_PAGEUP, 0, 13},
        {1, 0, -1, 4},
        {4, 0, -2, 7},
        {7, 0, 1, 4},
        {8, 0, 1, 2},
        {27, 0, -1, 27},
        {4, 0, 0, 4}, // no wheel amount, no move
    };
    for (const MoveCase& c : cases) {
        // Places the selection anew for each case, so no case depends on where the one before it
        // ended.
        controls_menu_select(c.from, 0);
        if (c.key)
            Press(c.key);
        else
            Wheel(c.wheel);
        EXPECT_EQ(Row(), c.to) << "from " << c.from << " key " << c.key << " wheel " << c.wheel;
    }
}

// Relies on the menu opening at row 1, column 0: two Downs then give row 3. Tab swaps the columns,
// while Right stops at the second one, which is why it is pressed twice.
TEST_F(ControlsMenu, ColumnsSwitchAndTheSelectionIsKeptForTheNextOpening) {
    Press(SDLK_TAB);
    EXPECT_EQ(controls_menu_state()->selected_column, 1);
    Press(SDLK_TAB);
    EXPECT_EQ(controls_menu_state()->selected_column, 0);
    Press(SDLK_RIGHT);
    Press(SDLK_RIGHT);
    EXPECT_EQ(controls_menu_state()->selected_column, 1);
    Press(SDLK_DOWN);
    Press(SDLK_DOWN);
    // The answer 0 only asks for the close, so the test closes and opens the menu itself to see
    // what the selection does.
    EXPECT_EQ(Press(SDLK_ESCAPE), 0);
    controls_menu_close();
    controls_menu_open();
    EXPECT_EQ(Row(), 3);
    EXPECT_EQ(controls_menu_state()->selected_column, 1);
    EXPECT_EQ(Status(), "");
    Press(SDLK_LEFT);
    EXPECT_EQ(controls_menu_state()->selected_column, 0);
    // A repeated Escape or F10 (the key held from opening it) does not close it.
    EXPECT_EQ(Press(SDLK_F10, 1), 1);
    EXPECT_EQ(Press(SDLK_ESCAPE, 1), 1);
    EXPECT_EQ(Press(SDLK_F10), 0);
}

TEST_F(ControlsMenu, TheFirstVisibleRowFollowsTheSelection) {
    // 640 x 480: u 12, rows 18 high from 72 to 432, so 18 rows show.
    controls_menu_select(28, 0);
    // The first visible row is worked out when a page is laid out, so each selection needs a pass
    // before the check.
    Pass();
    // Row 28 becomes the last of 18 visible rows: 28 - 17 = 11. Row 10 is then just out of view,
    // and a null rectangle asks only whether a row shows.
    EXPECT_EQ(controls_menu_state()->first_visible, 11);
    EXPECT_FALSE(controls_menu_cell_rect(10, 0, nullptr));
    EXPECT_TRUE(controls_menu_cell_rect(28, 0, nullptr));
    controls_menu_select(6, 0);
    Pass();
    EXPECT_EQ(controls_menu_state()->first_visible, 5) << "the header above comes along";
    controls_menu_select(3, 0);
    Pass();
    // Row 2 above it is no header, so scrolling up stops at the selected row itself. Row 1 below
    // brings header 0 with it.
    EXPECT_EQ(controls_menu_state()->first_visible, 3);
    controls_menu_select(1, 0);
    Pass();
    EXPECT_EQ(controls_menu_state()->first_visible, 0);
}

// ---- Editing cells ----

TEST_F(ControlsMenu, DeadZoneStaysWithinItsRangeAndLeavesButtonsAlone) {
    Binding& pitch = Cell(1, 0);
    // Emptied first, so nothing left from an earlier binding can affect the checks.
    pitch = {};
    pitch.kind = BINDING_AXIS;
    pitch.dead_zone = 48;
    controls_menu_select(1, 0);
    // Three presses from 48 would pass 50 even in steps of one, so the result shows the upper
    // limit as well as the three keys. The presses down from 2 do the same for 0.
    for (SDL_Keycode key : {SDLK_PLUS, SDLK_EQUALS, SDLK_KP_PLUS})
        Press(key);
    EXPECT_EQ(pitch.dead_zone, 50);
    pitch.dead_zone = 2;
    for (SDL_Keycode key : {SDLK_MINUS, SDLK_KP_MINUS, SDLK_MINUS})
        Press(key);
    EXPECT_EQ(pitch.dead_zone, 0);
    Press(SDLK_i);
    EXPECT_EQ(pitch.invert, 1);
    EXPECT_EQ(Status(), "Inverted.");
    Press(SDLK_i);
    EXPECT_EQ(pitch.invert, 0);
    EXPECT_EQ(Status(), "Not inverted.");

    Binding& guns = Cell(6, 1);
    guns = {};
    guns.kind = BINDING_BUTTON;
    guns.number = 3;
    // A copy, not a reference: Cell gives the live binding, which the comparison of all its bytes
    // is to find unchanged.
    const Binding before = guns;
    controls_menu_select(6, 1);
    for (SDL_Keycode key : {SDLK_PLUS, SDLK_MINUS, SDLK_i})
        Press(key);
    EXPECT_EQ(std::memcmp(&guns, &before, sizeof guns), 0);
    EXPECT_EQ(Status(), "Not inverted.") << "I on a button cell says nothing";
}

TEST_F(ControlsMenu, DeleteBackspaceAndRightClickClearAndDefaultsComeBack) {
    // The stick has to be there before R is pressed, since the defaults are given per joystick;
    // with none attached the cells would have nothing to come back to.
    SDL_Joystick* stick = Attach("Menu test stick", 4, 8, 1);
    ASSERT_EQ(Cell(6, 0).kind, BINDING_BUTTON) << "the name defaults bound the guns";
    controls_menu_select(6, 0);
    Press(SDLK_DELETE);
    EXPECT_EQ(Cell(6, 0).kind, BINDING_NONE);
    EXPECT_EQ(Status(), "Cleared.");
    controls_menu_select(1, 0);
    Press(SDLK_BACKSPACE);
    EXPECT_EQ(Cell(1, 0).kind, BINDING_NONE);

    Press(SDLK_r);
    EXPECT_EQ(Status(), "Every joystick back to its defaults (gamepads to their built-in layout).");
    EXPECT_EQ(Cell(6, 0).kind, BINDING_BUTTON);
    EXPECT_EQ(Cell(2, 0).kind, BINDING_AXIS);

    // A right click clears the cell under it and selects it.
    ControlsMenuRect yaw;
    ASSERT_TRUE(controls_menu_cell_rect(2, 0, &yaw));
    Click(yaw.x + 3, yaw.y + 3, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Row(), 2);
    EXPECT_EQ(Cell(2, 0).kind, BINDING_NONE);
    // Unlike a left click, a right click must not start waiting for input.
    EXPECT_FALSE(controls_menu_state()->capturing);
    (void)stick;
}

TEST_F(ControlsMenu, ALeftClickSelectsAndCapturesHeadersAndGapsDoNothing) {
    // Lays the page out; before a first pass there are no cell rectangles to click on.
    Pass();
    ControlsMenuRect cell;
    ASSERT_TRUE(controls_menu_cell_rect(9, 1, &cell));
    // Close to the far corner, on the cell's last pixel row, so a hit area that is cut short fails
    // here.
    Click(cell.x + cell.w - 2, cell.y + cell.h - 1, SDL_BUTTON_LEFT);
    EXPECT_EQ(Row(), 9);
    EXPECT_EQ(controls_menu_state()->selected_column, 1);
    EXPECT_TRUE(controls_menu_state()->capturing);
    // While capturing, clicks count for nothing.
    ControlsMenuRect other;
    ASSERT_TRUE(controls_menu_cell_rect(12, 0, &other));
    // Outside a capture this would select row 12 and clear its cell.
    Click(other.x + 2, other.y + 2, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Row(), 9);
    Press(SDLK_ESCAPE);
    EXPECT_FALSE(controls_menu_state()->capturing);

    // The header row between them and the label column select nothing.
    ControlsMenuRect roll, guns;
    ASSERT_TRUE(controls_menu_cell_rect(4, 0, &roll));
    ASSERT_TRUE(controls_menu_cell_rect(6, 0, &guns));
    // Halfway between the bottom of row 4's cell and the top of row 6's, which is inside header
    // row 5.
    Click(roll.x + 2, (roll.y + roll.h + guns.y) / 2, SDL_BUTTON_LEFT);
    // The first column of cells starts near x = 150 in a 640 pixel window, so 20 pixels to its
    // left is in the labels, level with a row that could be selected.
    Click(roll.x - 20, guns.y + 2, SDL_BUTTON_LEFT);
    EXPECT_EQ(Row(), 9);
    EXPECT_FALSE(controls_menu_state()->capturing);
}

// ---- Capture ----

TEST_F(ControlsMenu, AButtonHeldAtTheStartBindsOnlyWhenPressedAgain) {
    SDL_Joystick* stick = Attach("Menu test stick", 2, 6, 1);
    // Down before the capture starts, so it belongs to the state the capture compares against and
    // does not count as a press.
    Button(stick, 4, 1);
    controls_menu_select(7, 1); // the missile, second control
    Press(SDLK_RETURN);
    ASSERT_TRUE(controls_menu_state()->capturing);
    Pass();
    EXPECT_TRUE(controls_menu_state()->capturing);
    Button(stick, 4, 0);
    // Lets the menu see the button up. The release itself binds nothing, but it makes the next
    // press a new one.
    Pass();
    EXPECT_TRUE(controls_menu_state()->capturing);
    // Keys other than Escape count for nothing while capturing.
    Press(SDLK_DOWN);
    EXPECT_EQ(Row(), 7);
    Button(stick, 4, 1);
    Pass();
    EXPECT_FALSE(controls_menu_state()->capturing);
    const Binding& b = Cell(7, 1);
    EXPECT_EQ(b.kind, BINDING_BUTTON);
    // Bindings count buttons from 0, while the status message counts from 1: number 4 is shown as
    // Button 5.
    EXPECT_EQ(b.number, 4);
    EXPECT_STREQ(b.name, "Menu test stick");
    char guid[BINDING_GUID_BYTES];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(stick), guid, sizeof guid);
    EXPECT_STREQ(b.guid, guid);
    EXPECT_EQ(Status(), "Missile (Enter): Button 5  -  Menu test stick");
}

struct AxisCase {
    int row;
    int from, to;
    int bound; // 0: the move is too small
    int dead_zone;
};

// The distance from where the axis stood when the capture began decides, in either direction:
// 16000 and -16000 bind, 15999 does not. The dead zone given depends on the row: 5 for rows 1 and
// 3, 0 for row 4.
TEST_F(ControlsMenu, AnAxisBindsWhenItMovesFarEnough) {
    SDL_Joystick* stick = Attach("Menu test stick", 4, 2, 0);
    const AxisCase cases[] = {
        {4, -32768, 0, 1, 0},   // the throttle lever from one end to the middle
        {1, 0, 16000, 1, 5},    // pitch, exactly far enough
        {3, 0, -16000, 1, 5},   // roll
        {2, 1000, 16999, 0, 0}, // 15999: not far enough
    };
    for (const AxisCase& c : cases) {
        Binding& cell = Cell(c.row, 0);
        cell = {};
        // Set before Space starts the capture, so this is the position the move is measured from.
        // For the lever the distance is 0 - (-32768) = 32768, although it ends at the value where
        // other axes rest.
        Axis(stick, 3, c.from);
        controls_menu_select(c.row, 0);
        Press(SDLK_SPACE);
        Axis(stick, 3, c.to);
        Pass();
        if (c.bound) {
            EXPECT_FALSE(controls_menu_state()->capturing) << c.row;
            EXPECT_EQ(cell.kind, BINDING_AXIS) << c.row;
            EXPECT_EQ(cell.number, 3) << c.row;
            EXPECT_EQ(cell.dead_zone, c.dead_zone) << c.row;
            EXPECT_EQ(cell.invert, 0) << c.row;
        } else {
            EXPECT_TRUE(controls_menu_state()->capturing) << c.row;
            EXPECT_EQ(cell.kind, BINDING_NONE) << c.row;
            // A move that is too small leaves the capture waiting, so it has to be ended by hand.
            Press(SDLK_ESCAPE);
        }
        Axis(stick, 3, 0);
    }
}

struct HatCase {
    int value;
    int direction;
};

// A diagonal holds two of SDL's direction bits, up 1, right 2, down 4 and left 8, and the lowest
// one set wins: right-down is 2 + 4 and binds right, left-down is 8 + 4 and binds down. Left binds
// when it stands alone.
TEST_F(ControlsMenu, AHatBindsItsFirstDirectionUpThenRightThenDown) {
    SDL_Joystick* stick = Attach("Menu test stick", 2, 0, 2);
    const HatCase cases[] = {{SDL_HAT_RIGHTUP, SDL_HAT_UP},
                             {SDL_HAT_LEFTUP, SDL_HAT_UP},
                             {SDL_HAT_RIGHTDOWN, SDL_HAT_RIGHT},
                             {SDL_HAT_LEFTDOWN, SDL_HAT_DOWN},
                             {SDL_HAT_LEFT, SDL_HAT_LEFT}};
    for (const HatCase& c : cases) {
        controls_menu_select(20, 0); // the front view
        Press(SDLK_RETURN);
        // The second of two hats is moved, so a binding that always stored hat 0 would fail.
        Hat(stick, 1, c.value);
        Pass();
        const Binding& b = Cell(20, 0);
        EXPECT_EQ(b.kind, BINDING_HAT) << c.value;
        EXPECT_EQ(b.number, 1) << c.value;
        EXPECT_EQ(b.hat_direction, c.direction) << c.value;
        // Back to rest, so the next case's direction is a fresh move and not one already held when
        // its capture starts.
        Hat(stick, 1, SDL_HAT_CENTERED);
    }
}

TEST_F(ControlsMenu, ACaptureEndsAfterTenSecondsOrOnEscape) {
    Attach("Menu test stick", 2, 4, 1);
    const Binding before = Cell(8, 0);
    controls_menu_select(8, 0);
    Press(SDLK_RETURN);
    // Read from the menu, because the pass that took Return has also waited and the clock has
    // already moved on.
    const uint32_t start = controls_menu_state()->capture_start_ms;
    // Start + 10000 - 1 - 10 puts the next look at 9989 ms, so the two passes after it look at
    // 9999 and 10009 ms, one on each side of the limit.
    clock_sleep_until(start + CONTROLS_MENU_CAPTURE_MS - 1 - CONTROLS_MENU_PASS_MS);
    Pass(); // looks at 9989 ms and waits until 9999 ms
    EXPECT_TRUE(controls_menu_state()->capturing);
    Pass();
    EXPECT_TRUE(controls_menu_state()->capturing);
    Pass(); // at 10009 ms
    EXPECT_FALSE(controls_menu_state()->capturing);
    EXPECT_EQ(Status(), "Nothing moved: not changed.");
    EXPECT_EQ(std::memcmp(&Cell(8, 0), &before, sizeof before), 0);

    Press(SDLK_RETURN);
    EXPECT_EQ(Press(SDLK_ESCAPE), 1) << "the first Escape ends only the capture";
    EXPECT_EQ(Status(), "Not changed.");
    EXPECT_EQ(std::memcmp(&Cell(8, 0), &before, sizeof before), 0);
    EXPECT_EQ(Press(SDLK_ESCAPE), 0);
}

TEST_F(ControlsMenu, TheBindingIsSavedWhenTheMenuCloses) {
    SDL_Joystick* stick = Attach("Menu test stick", 2, 4, 0);
    controls_menu_select(6, 1);
    Press(SDLK_KP_ENTER);
    Button(stick, 2, 1);
    Pass();
    ASSERT_EQ(Cell(6, 1).kind, BINDING_BUTTON);
    // The file is read after this call because the close is what writes it.
    controls_menu_close();
    const std::string file = ReadFile(dir_ / CONTROLS_FILE_NAME);
    char guid[BINDING_GUID_BYTES];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(stick), guid, sizeof guid);
    // Column and button are both written counting from 0, so the second control and the third
    // button appear as 1 and 2.
    EXPECT_NE(file.find(std::string("button guns 1 ") + guid + " button 2 0 0 0 Menu test stick\n"),
              std::string::npos)
        << file;
    controls_menu_open();
}

// ---- Closing ----

TEST_F(ControlsMenu, ClosingLeavesNoKeyDownAndNoQueuedInput) {
    constexpr int kXtA = 30;
    // The fixture's menu is closed first, because here the game's own pump has to open it on F10.
    controls_menu_close();
    // A held key at F10, whose release the menu swallows.
    PushKey(SDL_KEYDOWN, SDLK_a);
    PushKey(SDL_KEYDOWN, SDLK_LCTRL);
    PumpEvents();
    ASSERT_EQ(acKeyDown[kXtA], 1);
    // Drops the game events of the two presses, so the one posted next is the known event the
    // menu's close must remove.
    FlushEvents();
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, kXtA, 0, 0);
    PushKey(SDL_KEYDOWN, SDLK_F10);
    // This release is taken by the menu and does not reach the game's key table. If the close did
    // not clear the table, the game would go on treating A as held.
    PushKey(SDL_KEYUP, SDLK_a);
    PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    // One call does the whole round: F10 opens the menu inside the pump, the menu takes the
    // release and the Escape, and the pump returns once it has closed.
    PumpEvents();
    EXPECT_EQ(acKeyDown[kXtA], 0);
    EXPECT_EQ(acKeyDown[XT_CTRL], 1) << "modifiers stay as they are";
    EXPECT_EQ(QueuedEventCount(), 0);
    controls_menu_open();
}

using ControlsMenuDeathTest = ControlsMenu;

// Googletest runs suites whose names end in DeathTest before the others. The first half shows that
// the menu returns on a quit and leaves the request queued; the second, that the pump then ends
// the program.
TEST_F(ControlsMenuDeathTest, AQuitRequestClosesTheMenuThenTheProgram) {
    controls_menu_close();
    // The request goes back on SDL's queue for the game's pump.
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    controls_menu_run(window_);
    // With no buffer and a count of 0, SDL reports how many such events are queued without
    // removing them. Exactly one means the menu put the request back once.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    // In this style the child process runs the test again from its start instead of forking in the
    // middle, which stays sound if SDL has started threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Exit code 3 would mean that the pump came back without ending the program. The pattern also
    // wants the menu's closing message after its opening one, with any lines between them.
    EXPECT_EXIT(
        {
            PushKey(SDL_KEYDOWN, SDLK_F10);
            SDL_PushEvent(&quit);
            PumpEvents();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "controls: menu open\n(.|\n)*controls: menu closed\n");
    controls_menu_open();
}

// ---- Pacing ----

Uint32 PushDown(Uint32, void*) {
    // A timer callback that queues one Down key. Its result 0 keeps the timer from being armed
    // again.
    SDL_Event event = {};
    event.key.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_DOWN;
    SDL_PushEvent(&event);
    return 0;
}

TEST_F(ControlsMenu, APassWaitsTenMillisecondsUnlessAnEventComes) {
    uint32_t before = clock_now_ms();
    Pass();
    EXPECT_EQ(clock_now_ms() - before, CONTROLS_MENU_PASS_MS);
    Pass();
    EXPECT_EQ(clock_now_ms() - before, 2 * CONTROLS_MENU_PASS_MS);
    // A scripted key 4 ms on ends the wait then; the next pass takes it.
    clock_add_timer(4, PushDown, nullptr);
    before = clock_now_ms();
    // The key arrives after this pass has taken its input, so it cuts the wait to 4 ms but does
    // not move the row yet. The row is read next, and the following pass moves it by one.
    Pass();
    EXPECT_EQ(clock_now_ms() - before, 4u);
    const int row = Row();
    before = clock_now_ms();
    Pass();
    EXPECT_EQ(Row(), row + 1);
}

// ---- The page ----

struct SizeCase {
    // Right and bottom are the first pixels outside the panel, so width is right - left.
    int w, h;
    int left, top, right, bottom; // the panel
};

// The panel is centred, 90 % of the height and 90 % of the width, but no wider than twice the
// window's height: at 3000 x 700, 2700 would be too wide, so it takes 1400, from 800 to 2200.
TEST_F(ControlsMenu, ThePanelHasItsGeometryAndColoursAtEachSize) {
    const SizeCase cases[] = {
        {640, 480, 32, 24, 608, 456},     // 90 % of the width, u 12
        {1920, 1080, 96, 54, 1824, 1026}, // u 24
        {3000, 700, 800, 35, 2200, 665},  // twice the height, u 15
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        controls_menu_select(1, 0);
        const Page page = Draw(c.w, c.h);
        ASSERT_NE(page.pixels, nullptr);
        const ControlsMenuRect panel = controls_menu_panel_rect();
        EXPECT_EQ(panel.x, c.left);
        EXPECT_EQ(panel.y, c.top);
        EXPECT_EQ(panel.x + panel.w, c.right);
        EXPECT_EQ(panel.y + panel.h, c.bottom);
        const int u = Unit(c.h), mid = c.h / 2;
        // Around the panel: black at alpha 150; inside at 242.
        for (auto [x, y] : {std::pair{c.left - 1, mid},
                            {c.right, mid},
                            {c.w / 2, c.top - 1},
                            {c.w / 2, c.bottom},
                            {0, 0},
                            {c.w - 1, c.h - 1}}) {
            EXPECT_EQ(page.At(x, y), 150u << 24) << x << "," << y;
        }
        EXPECT_EQ(page.AlphaAt(c.left, c.top), 242);
        EXPECT_EQ(page.AlphaAt(c.right - 1, c.bottom - 1), 242);
        // Read down the panel's left column: two pixels of edge, the title band up to 3u, then the
        // body, then two pixels of edge again. The edge runs along the top and bottom; the left
        // side has none, or the band's colour would not show here.
        EXPECT_EQ(page.ColourAt(c.left, c.top), (Rgb{70, 120, 190}));
        EXPECT_EQ(page.ColourAt(c.left, c.top + 1), (Rgb{70, 120, 190}));
        EXPECT_EQ(page.ColourAt(c.left, c.top + 2), (Rgb{16, 30, 60}));
        EXPECT_EQ(page.ColourAt(c.left, c.top + 3 * u - 1), (Rgb{16, 30, 60}));
        EXPECT_EQ(page.ColourAt(c.left, c.top + 3 * u), (Rgb{8, 14, 30}));
        EXPECT_EQ(page.ColourAt(c.left, c.bottom - 2), (Rgb{70, 120, 190}));
        EXPECT_EQ(page.ColourAt(c.left, c.bottom - 3), (Rgb{8, 14, 30}));
        // The rule over the help line, u inside the panel.
        EXPECT_EQ(page.ColourAt(c.left + u, c.bottom - 3 * u), (Rgb{60, 90, 140}));
        EXPECT_EQ(page.ColourAt(c.left + u - 1, c.bottom - 3 * u), (Rgb{8, 14, 30}));

        // Rows 3u/2 high from 4u below the top; the selected row's background and frame.
        const int row_h = 3 * u / 2;
        ControlsMenuRect pitch, yaw, second;
        ASSERT_TRUE(controls_menu_cell_rect(1, 0, &pitch));
        ASSERT_TRUE(controls_menu_cell_rect(2, 0, &yaw));
        ASSERT_TRUE(controls_menu_cell_rect(1, 1, &second));
        EXPECT_EQ(yaw.y - pitch.y, row_h);
        // Row 0, the header, starts there; row 1 follows.
        EXPECT_GE(pitch.y, c.top + 4 * u + row_h);
        EXPECT_LT(pitch.y, c.top + 4 * u + 2 * row_h);
        // The list is the left 64 % from u inside; labels take 30 % of it, the columns halve the
        // rest.
        const int list_w = (c.right - c.left) * 64 / 100 - u;
        const int label_end = c.left + u + list_w * 30 / 100;
        EXPECT_NEAR(pitch.x, label_end, 3);
        EXPECT_NEAR(second.x - pitch.x, (list_w - list_w * 30 / 100) / 2, 1);
        EXPECT_EQ(page.ColourAt(c.left + u, pitch.y + row_h / 2), (Rgb{20, 40, 78}));
        EXPECT_EQ(page.ColourAt(c.left + u, yaw.y + row_h / 2), (Rgb{8, 14, 30}));
        EXPECT_EQ(page.ColourAt(pitch.x, pitch.y), (Rgb{90, 200, 255})) << "the frame";
        EXPECT_NE(page.ColourAt(second.x, second.y), (Rgb{90, 200, 255}));
        // No row reaches into the last 4u of the panel, and no other would have fitted.
        int last = -1;
        for (int r = 0; r < CONTROLS_MENU_ROWS; ++r)
            if (controls_menu_cell_rect(r, 0, nullptr)) last = r;
        ControlsMenuRect last_cell;
        ASSERT_TRUE(controls_menu_cell_rect(last, 0, &last_cell));
        // A cell begins one pixel below the top of its row, so this is the bottom of the row, not
        // of the cell. At 640 x 480 row 17 ends at 396; the limit is 456 - 48 = 408, and one more
        // row would reach 414.
        const int last_bottom = last_cell.y - 1 + row_h;
        EXPECT_LE(last_bottom, c.bottom - 4 * u);
        if (last < CONTROLS_MENU_ROWS - 1) {
            EXPECT_GT(last_bottom + row_h, c.bottom - 4 * u);
        }
    }
}

TEST_F(ControlsMenu, CellsAndMessagesShowInTheirColoursAndThePromptBlinks) {
    Cell(2, 0) = {};
    Cell(2, 0).kind = BINDING_AXIS;
    // No such stick is attached. A bound cell is still drawn in the colour for bound cells.
    std::snprintf(Cell(2, 0).name, sizeof Cell(2, 0).name, "Somewhere else");
    Cell(2, 1) = {};
    // Row 3 is selected so that neither cell of row 2, whose colours are checked, is drawn as the
    // selected one.
    controls_menu_select(3, 0);
    Press(SDLK_DELETE);
    Page page = Draw(1920, 1080);
    ControlsMenuRect bound, empty, status_line;
    ASSERT_TRUE(controls_menu_cell_rect(2, 0, &bound));
    ASSERT_TRUE(controls_menu_cell_rect(2, 1, &empty));
    const int u = Unit(1080);
    const ControlsMenuRect panel = controls_menu_panel_rect();
    // The second of two text lines under the rule, each 5u / 4 high. With u 24 the rule is at 1026
    // - 72 = 954, so this line starts at 954 + 6 + 30 = 990 and ends at 1020.
    status_line = {panel.x + u, panel.y + panel.h - 3 * u + u / 4 + 5 * u / 4, panel.w - 2 * u,
                   5 * u / 4};
    EXPECT_TRUE(page.Holds(bound, {130, 230, 150}));
    EXPECT_FALSE(page.Holds(bound, {90, 100, 120}));
    EXPECT_TRUE(page.Holds(empty, {90, 100, 120}));
    EXPECT_TRUE(page.Holds(status_line, {255, 210, 90})) << "\"Cleared.\"";
    // The status goes after 6 s.
    clock_sleep_until(controls_menu_state()->status_ms + CONTROLS_MENU_STATUS_MS);
    page = Draw(1920, 1080);
    EXPECT_FALSE(page.Holds(status_line, {255, 210, 90}));

    // The capture prompt alternates its colour every 400 ms.
    controls_menu_select(2, 1);
    Press(SDLK_RETURN);
    const uint32_t start = controls_menu_state()->capture_start_ms;
    // Times on both sides of each change: 399 / 400 is 0 and 400 / 400 is 1, so the colour must
    // change exactly there, and 800 brings the first one back.
    for (uint32_t at : {0u, 399u, 400u, 799u, 800u}) {
        clock_sleep_until(start + at);
        page = Draw(1920, 1080);
        const bool first = (at / 400) % 2 == 0;
        EXPECT_EQ(page.Holds(empty, {255, 210, 90}), first) << at;
        EXPECT_EQ(page.Holds(empty, {255, 160, 40}), !first) << at;
    }
}

// ---- The menu dump ----

TEST_F(ControlsMenu, TheDumpIsATopDownBmpOverGreyEveryTwentiethPass) {
    // 321 pixels a row: 963 bytes, padded to 964.
    ASSERT_NE(controls_menu_draw(321, 200), nullptr);
    const std::string path = dir_ / "menu.bmp";
    ASSERT_EQ(controls_menu_write_dump(path.c_str()), 1);
    std::string bmp = ReadFile(path);
    // 14 bytes of file header and 40 of picture header, then 200 padded rows.
    ASSERT_EQ(bmp.size(), 54u + 964u * 200u);
    // Reads low byte first. The cast to uint8_t comes before widening, because a plain char of 128
    // or more may be negative and would fill the upper bits. It reads whatever bmp holds at the
    // time, so it also serves the second file below.
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
               uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    auto le16 = [&](size_t at) {
        return unsigned(uint8_t(bmp[at])) | unsigned(uint8_t(bmp[at + 1])) << 8;
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(2), bmp.size());
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), 321u);
    // A negative height is how a BMP says that its top row comes first.
    EXPECT_EQ(int32_t(le32(22)), -200);
    EXPECT_EQ(le16(26), 1u);
    EXPECT_EQ(le16(28), 24u);
    EXPECT_EQ(le32(30), 0u) << "uncompressed";
    // Pixels are stored blue, green, red, so red is the third byte. Pixel (0, 1) starts at 54 +
    // 964 = 1018.
    auto pixel = [&](int x, int y) {
        const size_t at = 54 + size_t(y) * 964 + size_t(x) * 3;
        return Rgb{uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
    };
    // Black at alpha 150 leaves 105/255 of the grey behind it: a grey of 96, for instance, gives
    // 39 when rounded down.
    EXPECT_EQ(pixel(0, 0), (Rgb{39, 39, 39})) << "the dimmed surround";
    EXPECT_EQ(pixel(320, 199), (Rgb{39, 39, 39}));
    const ControlsMenuRect panel = controls_menu_panel_rect();
    EXPECT_EQ(pixel(panel.x, panel.y + 3 * 12 + 1), (Rgb{12, 18, 33})) << "the panel";

    // Through the loop: the first pass writes it, then every 20th.
    const std::string dump = dir_ / "loop.bmp";
    setenv("SR1_PRISM_MENU_DUMP", dump.c_str(), 1);
    Pass();
    EXPECT_TRUE(FileExists(dump));
    bmp = ReadFile(dump);
    EXPECT_EQ(le32(18), 640u);
    EXPECT_EQ(int32_t(le32(22)), -480);
    // Removed so that the file's return shows which pass wrote it: the next 19 must not, and the
    // 20th must.
    std::remove(dump.c_str());
    for (int pass = 1; pass < CONTROLS_MENU_DUMP_PASSES; ++pass) {
        Pass();
        ASSERT_FALSE(FileExists(dump)) << pass;
    }
    Pass();
    EXPECT_TRUE(FileExists(dump));
    // A file that cannot be made is skipped.
    setenv("SR1_PRISM_MENU_DUMP", (dir_ / "no/such/folder.bmp").c_str(), 1);
    EXPECT_EQ(Pass(), 1);
}

} // namespace
