// What a modal screen of a layer above the platform (the co-op lobby) needs of SDL without its
// header: SDL's events as plain records, the window's size and focus, text input, the quit that
// goes back to the game, and a wait for the next pass on the project's clock.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

enum ScreenEventType {
    SCREEN_EVENT_OTHER = 0,
    SCREEN_EVENT_KEY_DOWN,
    SCREEN_EVENT_KEY_UP,
    SCREEN_EVENT_TEXT,
    SCREEN_EVENT_QUIT,
    SCREEN_EVENT_PAD_AXIS,
    SCREEN_EVENT_PAD_BUTTON_DOWN,
    SCREEN_EVENT_MOUSE_MOTION,
    SCREEN_EVENT_MOUSE_DOWN,
    SCREEN_EVENT_MOUSE_WHEEL,
};

// The keys a screen tells apart (SCREEN_KEY_OTHER for the rest).
enum ScreenKey {
    SCREEN_KEY_OTHER = 0,
    SCREEN_KEY_BACKSPACE,
    SCREEN_KEY_TAB,
    SCREEN_KEY_RETURN,
    SCREEN_KEY_KP_ENTER,
    SCREEN_KEY_SPACE,
    SCREEN_KEY_ESCAPE,
    SCREEN_KEY_F5,
    SCREEN_KEY_F9,
    SCREEN_KEY_LEFT_BRACKET,
    SCREEN_KEY_RIGHT_BRACKET,
    SCREEN_KEY_R,
    SCREEN_KEY_LEFT,
    SCREEN_KEY_RIGHT,
    SCREEN_KEY_UP,
    SCREEN_KEY_DOWN,
};

// Game controller buttons and axes.
enum ScreenPadButton {
    SCREEN_PAD_OTHER = 0,
    SCREEN_PAD_A,
    SCREEN_PAD_B,
    SCREEN_PAD_X,
    SCREEN_PAD_Y,
    SCREEN_PAD_START,
    SCREEN_PAD_LEFT_SHOULDER,
    SCREEN_PAD_RIGHT_SHOULDER,
    SCREEN_PAD_DPAD_UP,
    SCREEN_PAD_DPAD_DOWN,
    SCREEN_PAD_DPAD_LEFT,
    SCREEN_PAD_DPAD_RIGHT,
};
enum ScreenPadAxis {
    SCREEN_AXIS_OTHER = 0,
    SCREEN_AXIS_LEFT_X,
    SCREEN_AXIS_LEFT_Y,
};

struct ScreenEvent {
    int type;   // ScreenEventType
    int key;    // ScreenKey (key events)
    int repeat; // a key's auto-repeat
    int shift;  // Shift held with the key
    char text[32];
    int button; // ScreenPadButton, or the mouse button (1 left)
    int axis;   // ScreenPadAxis
    int value;  // the axis' value, or the wheel's y
    int x, y;   // the mouse position in window units
    uint32_t window_id;
};

// The record of an SDL event (null gives SCREEN_EVENT_OTHER).
ScreenEvent screen_event_from_sdl(const SDL_Event* event);
// The next pending event: 1 with both the record and SDL's own event (for hooks that take it).
int screen_poll_event(ScreenEvent* out, const SDL_Event** raw);
// Puts a quit back into SDL's queue for the game's own pump.
void screen_push_quit();

// The given window, else the keyboard-focus window, else the mouse-focus window, else the first
// existing one of ids 1 to 7 (null when there is none).
SDL_Window* screen_pick_window(SDL_Window* window);
SDL_Window* screen_window_of_event(const SDL_Event* event);
// The window's size in pixels: the default when there is no window.
void screen_window_pixels(SDL_Window* window, int default_width, int default_height, int* width,
                          int* height);
// Pixels per window unit, across and down (1 without a window).
void screen_window_scale(SDL_Window* window, float* sx, float* sy);

int screen_text_input_active();
void screen_start_text_input();
void screen_stop_text_input();

// The project's clock in milliseconds.
uint32_t screen_now_ms();
// Waits out the rest of a pass begun at `start_ms` of `pass_ms` on the project's clock (a new
// event ends it early; on the test clock the wait moves the clock and runs the due timers).
void screen_wait_pass(uint32_t start_ms, uint32_t pass_ms);
// A quit signal (SIGTERM, Ctrl+C) came.
int screen_quit_requested();
