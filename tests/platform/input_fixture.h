// A headless SDL window as the main window, and a clean input state around each test.
#pragma once

#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/startup.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <functional>

// Gives each test an SDL window registered as pMainWindow, cleared input globals, and helpers that
// build SDL events and read the game's queue. SetUp clears the input once SDL is running, and
// TearDown clears it again before SDL_Quit, so no flag or event passes to the next test. The Push
// helpers only fill SDL's queue; a pump has to run before Next can return what became of the
// event. Their asserts leave only the helper on failure, and the calling test goes on.
class InputTest : public GameStateTest {
  protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    void SetUp() override {
        GameStateTest::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_JOYSTICK |
                           SDL_INIT_GAMECONTROLLER),
                  0)
            << SDL_GetError();
        window_ = SDL_CreateWindow("input test", 0, 0, kWidth, kHeight, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        pMainWindow = window_;
        nProgramRunning = 1;
        ResetInput();
    }

    void TearDown() override {
        ResetInput();
        nProgramRunning = 0;
        pMainWindow = nullptr;
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the window may never
        // have been created.
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
        GameStateTest::TearDown();
    }

    // Empties SDL's queue as well as the game's, since an event left in SDL's would turn up at the
    // next pump. A new input global that tests change belongs here too.
    static void ResetInput() {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        FlushEvents();
        ClearKeyStates();
        pfnIdleCallback = nullptr;
        bVirtualKeyMode = 0;
        bSkipNextPointerMotion = 0;
        cEscapePressed = 0;
        nAltKey = 0;
        bF1Down = 0;
        lastPointerState = {};
        mouseCursor = {};
        joystickCursor = {};
        sPointerKeyStep = 4;
        StartDelayTimer(0);
    }

    uint32_t WindowId() const { return SDL_GetWindowID(window_); }

    // Closes a virtual joystick the test attached and opened, and detaches it from SDL.
    static void CloseAndDetachVirtual(SDL_Joystick* joystick) {
        // The id is read while the joystick is still open. Detaching needs a device index, and the
        // loop finds it by this id.
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

    void PushKey(uint32_t type, SDL_Keycode key, uint16_t mod = KMOD_NONE, int repeat = 0) {
        SDL_Event event = {};
        event.key.type = type;
        event.key.windowID = WindowId();
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = uint8_t(repeat);
        event.key.keysym.sym = key;
        // Looked up in the current layout; a keycode that the layout lacks gives
        // SDL_SCANCODE_UNKNOWN.
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        event.key.keysym.mod = mod;
        // SDL_PushEvent returns 1 when queued, 0 when filtered out and a negative number on error.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    void PushMotion(int wx, int wy, uint32_t buttons = 0) {
        SDL_Event event = {};
        event.motion.type = SDL_MOUSEMOTION;
        event.motion.windowID = WindowId();
        event.motion.state = buttons;
        event.motion.x = wx;
        event.motion.y = wy;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    void PushButton(uint32_t type, int wx, int wy, uint8_t button = SDL_BUTTON_LEFT) {
        SDL_Event event = {};
        event.button.type = type;
        event.button.windowID = WindowId();
        event.button.button = button;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = wx;
        event.button.y = wy;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // Pumps until `done` holds or the time runs out; true when it held.
    static bool PumpUntil(const std::function<bool()>& done, uint32_t timeout_ms = 3000) {
        uint32_t start = SDL_GetTicks();
        while (!done()) {
            // Unsigned subtraction stays right even if the tick counter wraps.
            if (SDL_GetTicks() - start > timeout_ms) return false;
            PumpEvents();
            SDL_Delay(1);
        }
        return true;
    }

    struct Read {
        int type;
        EventRecord record;
    };
    static Read Next() {
        Read read = {};
        read.type = DequeueEvent(&read.record);
        return read;
    }

    SDL_Window* window_ = nullptr;
};
