// The event pump: key tables, and SDL events pushed, pumped and read back from the game's queue.
#include "platform/events.h"

#include "platform/event_queue.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"
#include "tests/platform/input_fixture.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <linux/input-event-codes.h>

namespace {

// Checks the road from SDL events to the game's own queue. The table tests call the scancode,
// keycode and tick conversions directly; the pump tests push made-up SDL events, let the pump
// translate them, then read the queue with Next and look at globals such as acKeyDown and
// lastPointerState. A pushed event has no effect on the game until something pumps.
// PushKeyFromCallback is a free function that fills its event by hand, because the idle callback's
// lambda captures nothing and so cannot call the fixture's PushKey.
void PushKeyFromCallback() {
    SDL_Event event = {};
    event.key.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_d;
    event.key.keysym.scancode = SDL_SCANCODE_D;
    SDL_PushEvent(&event);
}

// For keys outside the extended set the XT make code is the kernel's input-event code.
using XtTable = GameStateTest;

// The expected numbers come from the kernel header, a list independent of the game's table. The
// pump tests below index acKeyDown with the same codes: 30 is KEY_A, 28 KEY_ENTER, 46 KEY_C and 56
// KEY_LEFTALT.
TEST_F(XtTable, PlainKeysMatchTheKernelsKeyCodes) {
    const struct {
        SDL_Scancode scancode;
        int kernel;
    } cases[] = {
        {SDL_SCANCODE_A, KEY_A},
        {SDL_SCANCODE_B, KEY_B},
        {SDL_SCANCODE_C, KEY_C},
        {SDL_SCANCODE_D, KEY_D},
        {SDL_SCANCODE_E, KEY_E},
        {SDL_SCANCODE_F, KEY_F},
        {SDL_SCANCODE_G, KEY_G},
        {SDL_SCANCODE_H, KEY_H},
        {SDL_SCANCODE_I, KEY_I},
        {SDL_SCANCODE_J, KEY_J},
        {SDL_SCANCODE_K, KEY_K},
        {SDL_SCANCODE_L, KEY_L},
        {SDL_SCANCODE_M, KEY_M},
        {SDL_SCANCODE_N, KEY_N},
        {SDL_SCANCODE_O, KEY_O},
        {SDL_SCANCODE_P, KEY_P},
        {SDL_SCANCODE_Q, KEY_Q},
        {SDL_SCANCODE_R, KEY_R},
        {SDL_SCANCODE_S, KEY_S},
        {SDL_SCANCODE_T, KEY_T},
        {SDL_SCANCODE_U, KEY_U},
        {SDL_SCANCODE_V, KEY_V},
        {SDL_SCANCODE_W, KEY_W},
        {SDL_SCANCODE_X, KEY_X},
        {SDL_SCANCODE_Y, KEY_Y},
        {SDL_SCANCODE_Z, KEY_Z},
        {SDL_SCANCODE_1, KEY_1},
        {SDL_SCANCODE_2, KEY_2},
        {SDL_SCANCODE_3, KEY_3},
        {SDL_SCANCODE_4, KEY_4},
        {SDL_SCANCODE_5, KEY_5},
        {SDL_SCANCODE_6, KEY_6},
        {SDL_SCANCODE_7, KEY_7},
        {SDL_SCANCODE_8, KEY_8},
        {SDL_SCANCODE_9, KEY_9},
        {SDL_SCANCODE_0, KEY_0},
        {SDL_SCANCODE_RETURN, KEY_ENTER},
        {SDL_SCANCODE_ESCAPE, KEY_ESC},
        {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE},
        {SDL_SCANCODE_TAB, KEY_TAB},
        {SDL_SCANCODE_SPACE, KEY_SPACE},
        {SDL_SCANCODE_MINUS, KEY_MINUS},
        {SDL_SCANCODE_EQUALS, KEY_EQUAL},
        {SDL_SCANCODE_LEFTBRACKET, KEY_LEFTBRACE},
        {SDL_SCANCODE_RIGHTBRACKET, KEY_RIGHTBRACE},
        {SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH},
        {SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON},
        {SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE},
        {SDL_SCANCODE_GRAVE, KEY_GRAVE},
        {SDL_SCANCODE_COMMA, KEY_COMMA},
        {SDL_SCANCODE_PERIOD, KEY_DOT},
        {SDL_SCANCODE_SLASH, KEY_SLASH},
        {SDL_SCANCODE_CAPSLOCK, KEY_CAPSLOCK},
        {SDL_SCANCODE_F1, KEY_F1},
        {SDL_SCANCODE_F2, KEY_F2},
        {SDL_SCANCODE_F3, KEY_F3},
        {SDL_SCANCODE_F4, KEY_F4},
        {SDL_SCANCODE_F5, KEY_F5},
        {SDL_SCANCODE_F6, KEY_F6},
        {SDL_SCANCODE_F7, KEY_F7},
        {SDL_SCANCODE_F8, KEY_F8},
        {SDL_SCANCODE_F9, KEY_F9},
        {SDL_SCANCODE_F10, KEY_F10},
        {SDL_SCANCODE_F11, KEY_F11},
        {SDL_SCANCODE_F12, KEY_F12},
        {SDL_SCANCODE_SCROLLLOCK, KEY_SCROLLLOCK},
        {SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLOCK},
        {SDL_SCANCODE_KP_MULTIPLY, KEY_KPASTERISK},
        {SDL_SCANCODE_KP_MINUS, KEY_KPMINUS},
        {SDL_SCANCODE_KP_PLUS, KEY_KPPLUS},
        {SDL_SCANCODE_KP_1, KEY_KP1},
        {SDL_SCANCODE_KP_2, KEY_KP2},
        {SDL_SCANCODE_KP_3, KEY_KP3},
        {SDL_SCANCODE_KP_4, KEY_KP4},
        {SDL_SCANCODE_KP_5, KEY_KP5},
        {SDL_SCANCODE_KP_6, KEY_KP6},
        {SDL_SCANCODE_KP_7, KEY_KP7},
        {SDL_SCANCODE_KP_8, KEY_KP8},
        {SDL_SCANCODE_KP_9, KEY_KP9},
        {SDL_SCANCODE_KP_0, KEY_KP0},
        {SDL_SCANCODE_KP_PERIOD, KEY_KPDOT},
        {SDL_SCANCODE_NONUSBACKSLASH, KEY_102ND},
        {SDL_SCANCODE_LCTRL, KEY_LEFTCTRL},
        {SDL_SCANCODE_LSHIFT, KEY_LEFTSHIFT},
        {SDL_SCANCODE_RSHIFT, KEY_RIGHTSHIFT},
        {SDL_SCANCODE_LALT, KEY_LEFTALT},
    };
    // The scancode's name is streamed so that a failure tells which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(sdl_scancode_to_xt(c.scancode), c.kernel) << SDL_GetScancodeName(c.scancode);
}

// On a PC keyboard these keys send their twin's make code behind a prefix byte, and the table
// gives the code without the prefix. Both Ctrl keys therefore give 29, and Up gives 72 just like
// keypad 8, so code that reads only the XT number cannot tell the two apart.
TEST_F(XtTable, ExtendedKeysTakeTheirTwinsCode) {
    const struct {
        SDL_Scancode extended, twin;
    } cases[] = {
        {SDL_SCANCODE_RCTRL, SDL_SCANCODE_LCTRL},      {SDL_SCANCODE_RALT, SDL_SCANCODE_LALT},
        {SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_RETURN},  {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0},
        {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD}, {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7},
        {SDL_SCANCODE_END, SDL_SCANCODE_KP_1},         {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9},
        {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3},    {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8},
        {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2},        {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4},
        {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6},
    };
    for (const auto& c : cases) {
        // Without this check two keys that are both missing from the table would compare equal, 0
        // with 0, and the row would pass.
        EXPECT_NE(sdl_scancode_to_xt(c.twin), 0);
        EXPECT_EQ(sdl_scancode_to_xt(c.extended), sdl_scancode_to_xt(c.twin))
            << SDL_GetScancodeName(c.extended);
    }
}

TEST_F(XtTable, KeysTheGameNeverHadGiveNothing) {
    // Held as int so that bare numbers can stand beside the enumerators: 0 is SDL_SCANCODE_UNKNOWN
    // and 3 has no enumerator at all. A result of 0 means that the key has no XT code.
    const int none[] = {SDL_SCANCODE_PRINTSCREEN,
                        SDL_SCANCODE_PAUSE,
                        SDL_SCANCODE_KP_DIVIDE,
                        SDL_SCANCODE_LGUI,
                        SDL_SCANCODE_RGUI,
                        SDL_SCANCODE_NONUSHASH,
                        SDL_SCANCODE_F13,
                        0,
                        3,
                        231,
                        SDL_SCANCODE_AUDIOPLAY};
    for (int scancode : none)
        EXPECT_EQ(sdl_scancode_to_xt(SDL_Scancode(scancode)), 0) << scancode;
}

// Virtual-key codes as the Windows headers define them.
using VkTable = GameStateTest;

// Letters must come out in upper case: SDLK_a is 0x61 and gives 0x41. Left and right modifiers
// share one code, 0x11 for either Ctrl, and both Enter keys give 0x0D. Digits and space keep their
// character value, while Caps Lock and keypad 5 give 0 for no virtual key.
TEST_F(VkTable, KeysGiveTheWindowsVirtualKeyCodes) {
    const struct {
        SDL_Keycode key;
        int vk;
    } cases[] = {
        {SDLK_a, 0x41},         {SDLK_z, 0x5A},     {SDLK_F1, 0x70},     {SDLK_F12, 0x7B},
        {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},   {SDLK_ESCAPE, 0x1B}, {SDLK_RETURN, 0x0D},
        {SDLK_KP_ENTER, 0x0D},  {SDLK_COMMA, 0xBC}, {SDLK_PERIOD, 0xBE}, {SDLK_DELETE, 0x2E},
        {SDLK_INSERT, 0x2D},    {SDLK_HOME, 0x24},  {SDLK_PAGEUP, 0x21}, {SDLK_END, 0x23},
        {SDLK_PAGEDOWN, 0x22},  {SDLK_RIGHT, 0x27}, {SDLK_LEFT, 0x25},   {SDLK_DOWN, 0x28},
        {SDLK_UP, 0x26},        {SDLK_LCTRL, 0x11}, {SDLK_RCTRL, 0x11},  {SDLK_LSHIFT, 0x10},
        {SDLK_RSHIFT, 0x10},    {SDLK_LALT, 0x12},  {SDLK_RALT, 0x12},   {SDLK_1, '1'},
        {SDLK_SPACE, ' '},      {SDLK_MINUS, '-'},  {SDLK_CAPSLOCK, 0},  {SDLK_KP_5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sdl_keycode_to_vk(c.key), c.vk) << SDL_GetKeyName(c.key);
}

using TimerTicks = GameStateTest;

// The values follow from ms * 60 kept in 32 unsigned bits and then divided by 1000, so 1000 ms
// gives 60000 / 1000 = 60. The product for 71582788 ms is 4294967280, just under 2^32.
TEST_F(TimerTicks, SixtiethsOfTheMillisecondClockWrapAfterAbout20Hours) {
    EXPECT_EQ(TimerTicksFromMs(0), 0);
    EXPECT_EQ(TimerTicksFromMs(1000), 60);
    EXPECT_EQ(TimerTicksFromMs(71582788), 4294967); // the last count before the product wraps
    // One millisecond more makes the product 4294967340, which wraps to 44, and 44 / 1000 is 0.
    // Code that compares tick counts has to allow for this jump back.
    EXPECT_EQ(TimerTicksFromMs(71582789), 0);
}

using Pump = InputTest;

// acKeyDown is indexed by XT scan code, 30 for A, while nConsoleLastKey takes the virtual key, 65.
// Press and release are pumped apart because after a single pump of both only the final 0 could be
// seen in the table.
TEST_F(Pump, KeysPostTheirScanCodeAndHoldTheKeyTable) {
    PushKey(SDL_KEYDOWN, SDLK_a);
    PumpEvents();
    EXPECT_EQ(acKeyDown[30], 1);
    PushKey(SDL_KEYUP, SDLK_a);
    PumpEvents();
    EXPECT_EQ(acKeyDown[30], 0);
    EXPECT_EQ(nConsoleLastKey, 65);

    // The two declarators are initialised from left to right, so down takes the older event. The
    // last Next returns type 0, which means an empty queue.
    Read down = Next(), up = Next();
    EXPECT_EQ(down.type, GAME_EVENT_KEY_DOWN);
    EXPECT_EQ(down.record.data, 30);
    EXPECT_EQ(up.type, GAME_EVENT_KEY_UP);
    EXPECT_EQ(Next().type, 0);
}

// One key press gives two queued events in this mode, the virtual key first and the scan code
// second. The order matters to a reader, since the number alone is ambiguous: 72 can be the letter
// H or the scan code of Up.
TEST_F(Pump, VirtualKeyModePostsTheVirtualKeyFirst) {
    bVirtualKeyMode = 1;
    PushKey(SDL_KEYDOWN, SDLK_h);
    PumpEvents();
    Read vk = Next(), xt = Next();
    EXPECT_EQ(vk.record.data, 72); // 'H', the same number as the Up key's scan code
    EXPECT_EQ(xt.record.data, 35);
    EXPECT_EQ(Next().type, 0);
}

TEST_F(Pump, KeysWithoutScanCodePostNothingButReachTheConsole) {
    PushKey(SDL_KEYDOWN, SDLK_PRINTSCREEN);
    PushKey(SDL_KEYUP, SDLK_PRINTSCREEN);
    PumpEvents();
    EXPECT_EQ(QueuedEventCount(), 0);
    EXPECT_EQ(nConsoleLastKey, 0); // Print Screen has no virtual-key code below 65536

    // PushKey would look the scancode up from the keycode in the current layout; filling in both
    // by hand fixes the pair. Only a release is pushed, so the release alone must be enough to set
    // nConsoleLastKey.
    SDL_Event hash = {};
    hash.key.type = SDL_KEYUP;
    hash.key.keysym.scancode = SDL_SCANCODE_NONUSHASH;
    hash.key.keysym.sym = SDLK_HASH;
    SDL_PushEvent(&hash);
    PumpEvents();
    EXPECT_EQ(QueuedEventCount(), 0);
    EXPECT_EQ(nConsoleLastKey, '#');
}

TEST_F(Pump, EscapeSetsTheEscapeFlagAndAltKeepsItsVirtualKey) {
    PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    PumpEvents();
    EXPECT_EQ(cEscapePressed, 1);

    // nAltKey takes the virtual key of a key pressed with the Alt modifier: 18 (0x12) for Alt
    // itself, then 88 for X. Releasing X clears it although the modifier is still set in that
    // event.
    PushKey(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT);
    PumpEvents();
    EXPECT_EQ(nAltKey, 18);
    PushKey(SDL_KEYDOWN, SDLK_x, KMOD_LALT);
    PumpEvents();
    EXPECT_EQ(nAltKey, 88);
    PushKey(SDL_KEYUP, SDLK_x, KMOD_LALT);
    PumpEvents();
    EXPECT_EQ(nAltKey, 0);
}

// The last argument of PushKey is SDL's repeat flag. The first press sets the F1 state and the
// first auto-repeat clears it, so a key that is physically still held reads as up from then on.
TEST_F(Pump, F1IsDownOnlyUntilItRepeats) {
    PushKey(SDL_KEYDOWN, SDLK_F1);
    PumpEvents();
    EXPECT_EQ(IsF1Down(), 1);
    PushKey(SDL_KEYDOWN, SDLK_F1, KMOD_NONE, 1);
    PumpEvents();
    EXPECT_EQ(IsF1Down(), 0);
}

TEST_F(Pump, AltEnterTogglesFullScreenOnceAndReachesNothingElse) {
    ASSERT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
    // Press, auto-repeat and release go through one pump. If the repeat toggled too, the two
    // toggles would cancel out and the window would end up windowed again. The release has to be
    // swallowed with the press, or the game would get a key-up without its key-down.
    PushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    PushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, 1);
    PushKey(SDL_KEYUP, SDLK_RETURN, KMOD_LALT);
    PumpEvents();
    EXPECT_NE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(QueuedEventCount(), 0);
    EXPECT_EQ(acKeyDown[28], 0);

    // Alt held as the game's own key counts too; the second toggle goes back to a window.
    acKeyDown[56] = 1;
    // Pushed without a modifier, so the Alt can only come from acKeyDown[56], the Left Alt entry
    // set above. Keypad Enter counts the same as Return.
    PushKey(SDL_KEYDOWN, SDLK_KP_ENTER);
    PumpEvents();
    EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(QueuedEventCount(), 0);
}

// Scrolling up gives XT code 13, the equals key, and scrolling down gives 12, the minus key.
// SDL_MOUSEWHEEL_FLIPPED reverses the sign, so y = 1 reads as 12 there. The distance does not
// count: y = -2 still gives a single pair of events.
TEST_F(Pump, TheWheelReadsAsTheEqualsAndMinusKeys) {
    const struct {
        int y;
        uint32_t direction;
        int code;
    } cases[] = {
        {1, SDL_MOUSEWHEEL_NORMAL, 13},
        {-2, SDL_MOUSEWHEEL_NORMAL, 12},
        {1, SDL_MOUSEWHEEL_FLIPPED, 12},
    };
    for (const auto& c : cases) {
        SDL_Event event = {};
        event.wheel.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = WindowId();
        event.wheel.y = c.y;
        event.wheel.direction = c.direction;
        SDL_PushEvent(&event);
        PumpEvents();
        // The key-up is queued ahead of the key-down, the reverse of a real key press. The key
        // table stays at 0 all the same, so the wheel leaves no key held.
        Read up = Next(), down = Next();
        EXPECT_EQ(up.type, GAME_EVENT_KEY_UP) << c.y;
        EXPECT_EQ(down.type, GAME_EVENT_KEY_DOWN) << c.y;
        EXPECT_EQ(down.record.data, c.code) << c.y;
        EXPECT_EQ(Next().type, 0);
        EXPECT_EQ(acKeyDown[c.code], 0);
    }
    // With y = 0 the wheel turned neither up nor down, and the event must not fall through to one
    // of the two keys.
    SDL_Event sideways = {};
    sideways.wheel.type = SDL_MOUSEWHEEL;
    sideways.wheel.x = 3;
    SDL_PushEvent(&sideways);
    PumpEvents();
    EXPECT_EQ(QueuedEventCount(), 0);
}

TEST_F(Pump, MotionsBetweenReadsLeaveOneEventWithTheLatestPosition) {
    // 640 x 480 holds the frame at 2 x 2.4.
    PushMotion(20, 20);
    PushMotion(40, 60);
    // This last position is the one that survives: 100 / 2 = 50 and 240 / 2.4 = 100. Its button
    // mask survives with it, as the earlier two motions had no button down.
    PushMotion(100, 240, SDL_BUTTON_LMASK);
    PumpEvents();
    ASSERT_EQ(QueuedEventCount(), 1);
    // NewestQueuedEvent looks at the event without taking it, so this check has to come before
    // Next removes it.
    EXPECT_EQ(NewestQueuedEvent()->modifiers & (GAME_MOD_LEFT | GAME_MOD_RIGHT), GAME_MOD_LEFT);
    Read motion = Next();
    EXPECT_EQ(motion.type, GAME_EVENT_POINTER_MOTION);
    EXPECT_EQ(motion.record.x, 50);
    EXPECT_EQ(motion.record.y, 100);
    EXPECT_EQ(mouseCursor.x, 50);
    EXPECT_EQ(lastPointerState.left, 1);

    // Another event between two motions keeps them apart.
    PushMotion(20, 20);
    PushKey(SDL_KEYDOWN, SDLK_b);
    PushMotion(40, 40);
    PumpEvents();
    // Motion, key and motion stay three events. Merging the outer two would show a reader the
    // later position before the key press that came ahead of it.
    EXPECT_EQ(QueuedEventCount(), 3);
}

TEST_F(Pump, AWarpDropsTheNextMotion) {
    bSkipNextPointerMotion = 1;
    // A marker position: if the dropped motion were still recorded, x would no longer be 7
    // afterwards. The flag works once only, so the same motion pushed again is queued.
    lastPointerState = {7, 8, 0, 0};
    PushMotion(300, 300);
    PumpEvents();
    EXPECT_EQ(QueuedEventCount(), 0);
    EXPECT_EQ(bSkipNextPointerMotion, 0);
    EXPECT_EQ(lastPointerState.x, 7);
    PushMotion(300, 300);
    PumpEvents();
    EXPECT_EQ(QueuedEventCount(), 1);
}

// The frame keeps the 640 x 480 shape inside the window. At 800 x 480 this leaves (800 - 640) / 2
// = 80 pixels on each side, so wx = 10 falls before column 0 and wx = 795 lies beyond 720, giving
// 319. At 640 x 600 the bars are 60 pixels high, and wy = 595 lies beyond 540, giving row 199.
TEST_F(Pump, ClicksInTheLetterboxBarsGiveTheNearestEdge) {
    const struct {
        int width, height, wx, wy, x, y;
    } cases[] = {
        {800, 480, 10, 240, 0, 100},    // left bar of a wide window
        {800, 480, 795, 240, 319, 100}, // right bar
        {640, 600, 320, 5, 160, 0},     // top bar of a tall window
        {640, 600, 320, 595, 160, 199}, // bottom bar
    };
    for (const auto& c : cases) {
        SDL_SetWindowSize(window_, c.width, c.height);
        // SDL_SetWindowSize returns no result, so the size is read back. With any other size the
        // expected coordinates would not apply, hence the fatal asserts.
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        PushButton(SDL_MOUSEBUTTONDOWN, c.wx, c.wy);
        PushButton(SDL_MOUSEBUTTONUP, c.wx, c.wy);
        PumpEvents();
        Read down = Next(), up = Next();
        EXPECT_EQ(down.type, GAME_EVENT_BUTTON_DOWN);
        EXPECT_EQ(down.record.x, c.x) << c.wx << "," << c.wy;
        EXPECT_EQ(down.record.y, c.y) << c.wx << "," << c.wy;
        EXPECT_EQ(down.record.data, 1);
        EXPECT_EQ(up.type, GAME_EVENT_BUTTON_UP);
        EXPECT_EQ(lastPointerState.x, c.x);
        EXPECT_EQ(lastPointerState.left, 0);
    }
}

TEST_F(Pump, ThePumpCalledFromItsIdleCallbackDoesNothing) {
    // A lambda without captures can still reach static locals. They are set again on entry because
    // they would keep their values if the test ran twice in one process.
    static int inner_result, calls;
    inner_result = 0;
    calls = 0;
    pfnIdleCallback = [] {
        ++calls;
        PushKeyFromCallback();
        inner_result = PumpEvents();
    };
    // The inner call must return 1 at once. A count of one call shows that it did not run the
    // callback again, which would recurse without end, and IsPumpBusy must be back at 0 or later
    // pumps would be refused as well.
    PumpEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(inner_result, 1);
    EXPECT_EQ(IsPumpBusy(), 0);
    // The key pushed inside the callback was read by the outer pump only.
    EXPECT_EQ(QueuedEventCount(), 1);
}

// The test does not pump, so GetKeyChar has to fetch the SDL event itself. bVirtualKeyMode is 0
// before and after the call, yet the answer is 'Q' (81) and not the key's scan code 16.
TEST_F(Pump, GetKeyCharReadsVirtualKeyCodes) {
    // ResetInput does not touch this flag, which is why the test puts it back to 0 at the end.
    bEventManagerRunning = 1;
    PushKey(SDL_KEYDOWN, SDLK_q);
    EXPECT_EQ(GetKeyChar(), 'Q');
    EXPECT_EQ(bVirtualKeyMode, 0);
    bEventManagerRunning = 0;
}

// The quit path ends the program with status 0 from the pump.
using PumpDeathTest = InputTest;

TEST_F(PumpDeathTest, GuiQAndAClosedWindowQuit) {
    // In this style the child process runs the test program afresh up to the death test instead of
    // carrying on from a bare fork, which matters when SDL may have threads running. Each child
    // leaves with status 3 if PumpEvents returns, so a pump that fails to quit cannot pass for the
    // expected 0.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            PushKey(SDL_KEYDOWN, SDLK_q, KMOD_LGUI);
            PumpEvents();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
    // Only the window's close event is pushed, with no SDL_QUIT, so the pump has to end the
    // program on the close alone.
    EXPECT_EXIT(
        {
            SDL_Event close = {};
            close.window.type = SDL_WINDOWEVENT;
            close.window.event = SDL_WINDOWEVENT_CLOSE;
            close.window.windowID = WindowId();
            SDL_PushEvent(&close);
            PumpEvents();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

// Three ticks at 60 a second are 50 ms. The lower bound of 45 leaves room for the rounding of the
// millisecond clock, and PumpUntil gives up after 3 seconds if the timer never ends.
TEST_F(Pump, TheDelayTimerRunsForItsTicks) {
    uint32_t start = SDL_GetTicks();
    StartDelayTimer(3); // 50 ms
    EXPECT_TRUE(DelayTimerIsRunning());
    EXPECT_EQ(TimerDone(), 0);
    ASSERT_TRUE(PumpUntil([] { return TimerDone() != 0; }));
    EXPECT_GE(SDL_GetTicks() - start, 45u);

    // 600 ticks would run for 10 seconds. Starting again with 0 ends that wait, and TimerDone has
    // to report it at once.
    StartDelayTimer(600);
    StartDelayTimer(0);
    EXPECT_EQ(TimerDone(), 1);
}

// With every timer slot taken SDL cannot arm the delay timer: the wait still ends on time, and
// the window is pumped meanwhile.
TEST_F(Pump, WaitTimerEndsWhenTheTimerCouldNotArmAndPumpsMeanwhile) {
    // Each timer is set for 60 seconds, far longer than the test, so that none fires and gives its
    // slot back. The first 0 returned ends the loop, which leaves count as the number of timers to
    // kill afterwards.
    uint32_t taken[16] = {};
    int count = 0;
    for (; count < 16; ++count) {
        taken[count] = win32_time_set_event(60000, 0, DelayTimerExpired, 0, 0);
        if (!taken[count]) break;
    }
    // The test never pumps by itself, so acKeyDown[46] can only become 1 through the pumping done
    // inside DelayTicks.
    PushKey(SDL_KEYDOWN, SDLK_c);
    uint32_t start = SDL_GetTicks();
    DelayTicks(6); // 100 ms
    uint32_t waited = SDL_GetTicks() - start;
    for (int i = 0; i < count; ++i)
        win32_time_kill_event(taken[i]);
    EXPECT_GE(waited, 95u);
    EXPECT_LT(waited, 2000u);
    EXPECT_EQ(acKeyDown[46], 1); // C, read while waiting
}

} // namespace
