/*
 * Turns SDL events into plain ScreenEvent records and wraps the window, text input and timing
 * calls that go with them. A caller's loop drains the queue through screen_poll_event, which
 * translates each event with screen_event_from_sdl, and then uses up the rest of its pass in
 * screen_wait_pass. Window lookups and size queries fall back to defaults or null instead of
 * failing. Time comes from the clock module, so waits follow the virtual clock when that is on.
 */
#include "platform/screen_input.h"

#include "platform/clock.h"

#include <SDL.h>

#include <cstring>

namespace {

// Matches SDL keycodes rather than scancodes, so the R key follows the keyboard layout. The two
// Enter keys stay distinct, and an unlisted key still gives a key event, with SCREEN_KEY_OTHER.
int KeyOf(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_BACKSPACE: return SCREEN_KEY_BACKSPACE;
    case SDLK_TAB: return SCREEN_KEY_TAB;
    case SDLK_RETURN: return SCREEN_KEY_RETURN;
    case SDLK_KP_ENTER: return SCREEN_KEY_KP_ENTER;
    case SDLK_SPACE: return SCREEN_KEY_SPACE;
    case SDLK_ESCAPE: return SCREEN_KEY_ESCAPE;
    case SDLK_F5: return SCREEN_KEY_F5;
    case SDLK_F9: return SCREEN_KEY_F9;
    case SDLK_LEFTBRACKET: return SCREEN_KEY_LEFT_BRACKET;
    case SDLK_RIGHTBRACKET: return SCREEN_KEY_RIGHT_BRACKET;
    case SDLK_r: return SCREEN_KEY_R;
    case SDLK_LEFT: return SCREEN_KEY_LEFT;
    case SDLK_RIGHT: return SCREEN_KEY_RIGHT;
    case SDLK_UP: return SCREEN_KEY_UP;
    case SDLK_DOWN: return SCREEN_KEY_DOWN;
    default: return SCREEN_KEY_OTHER;
    }
}

int PadButtonOf(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return SCREEN_PAD_A;
    case SDL_CONTROLLER_BUTTON_B: return SCREEN_PAD_B;
    case SDL_CONTROLLER_BUTTON_X: return SCREEN_PAD_X;
    case SDL_CONTROLLER_BUTTON_Y: return SCREEN_PAD_Y;
    case SDL_CONTROLLER_BUTTON_START: return SCREEN_PAD_START;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return SCREEN_PAD_LEFT_SHOULDER;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return SCREEN_PAD_RIGHT_SHOULDER;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SCREEN_PAD_DPAD_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SCREEN_PAD_DPAD_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SCREEN_PAD_DPAD_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SCREEN_PAD_DPAD_RIGHT;
    default: return SCREEN_PAD_OTHER;
    }
}

} // namespace

// Fields that an event type does not fill stay zero, as does the whole record for null or an
// untranslated type such as a mouse button release.
ScreenEvent screen_event_from_sdl(const SDL_Event* event) {
    ScreenEvent out = {};
    if (!event) return out;
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.type = event->type == SDL_KEYDOWN ? SCREEN_EVENT_KEY_DOWN : SCREEN_EVENT_KEY_UP;
        out.key = KeyOf(event->key.keysym.sym);
        out.repeat = event->key.repeat ? 1 : 0;
        out.shift = (event->key.keysym.mod & KMOD_SHIFT) ? 1 : 0;
        out.window_id = event->key.windowID;
        break;
    case SDL_TEXTINPUT:
        out.type = SCREEN_EVENT_TEXT;
        std::memcpy(out.text, event->text.text, sizeof out.text);
        // Ends the string even when the copied bytes fill the whole buffer.
        out.text[sizeof out.text - 1] = '\0';
        out.window_id = event->text.windowID;
        break;
    case SDL_QUIT:
        out.type = SCREEN_EVENT_QUIT;
        break;
    case SDL_CONTROLLERAXISMOTION:
        out.type = SCREEN_EVENT_PAD_AXIS;
        out.axis = event->caxis.axis == SDL_CONTROLLER_AXIS_LEFTX   ? SCREEN_AXIS_LEFT_X
                   : event->caxis.axis == SDL_CONTROLLER_AXIS_LEFTY ? SCREEN_AXIS_LEFT_Y
                                                                    : SCREEN_AXIS_OTHER;
        out.value = event->caxis.value;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        out.type = SCREEN_EVENT_PAD_BUTTON_DOWN;
        out.button = PadButtonOf(event->cbutton.button);
        break;
    case SDL_MOUSEMOTION:
        out.type = SCREEN_EVENT_MOUSE_MOTION;
        out.x = event->motion.x;
        out.y = event->motion.y;
        out.window_id = event->motion.windowID;
        break;
    case SDL_MOUSEBUTTONDOWN:
        out.type = SCREEN_EVENT_MOUSE_DOWN;
        // Unlike pad buttons, the mouse button keeps SDL's own number.
        out.button = event->button.button;
        out.x = event->button.x;
        out.y = event->button.y;
        out.window_id = event->button.windowID;
        break;
    case SDL_MOUSEWHEEL:
        out.type = SCREEN_EVENT_MOUSE_WHEEL;
        out.value = event->wheel.y;
        out.window_id = event->wheel.windowID;
        break;
    default:
        break;
    }
    return out;
}

// Returns 1 for untranslated events too, so a zeroed record does not mean that the queue is empty;
// only 0 does. `raw` may be null; otherwise it receives a pointer to the one static buffer, which
// the next successful poll overwrites.
int screen_poll_event(ScreenEvent* out, const SDL_Event** raw) {
    static SDL_Event s_event;
    if (!SDL_PollEvent(&s_event)) return 0;
    *out = screen_event_from_sdl(&s_event);
    if (raw) *raw = &s_event;
    return 1;
}

// SDL copies the event into its queue, so the local may go out of scope; a later poll then reports
// it as SCREEN_EVENT_QUIT.
void screen_push_quit() {
    SDL_Event again = {};
    again.type = SDL_QUIT;
    again.quit.timestamp = SDL_GetTicks();
    SDL_PushEvent(&again);
}

// Tries the given window, then the one with keyboard focus, then the one under the mouse, then the
// lowest live id from 1 to 7. Null when none is found.
SDL_Window* screen_pick_window(SDL_Window* window) {
    if (window) return window;
    if (SDL_Window* w = SDL_GetKeyboardFocus()) return w;
    if (SDL_Window* w = SDL_GetMouseFocus()) return w;
    for (Uint32 id = 1; id <= 7; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

// SDL window ids start at 1, so a zero id marks an event without a window, such as quit or pad
// input. The lookup also gives null once the window is gone.
SDL_Window* screen_window_of_event(const SDL_Event* event) {
    if (!event) return nullptr;
    const ScreenEvent e = screen_event_from_sdl(event);
    return e.window_id ? SDL_GetWindowFromID(e.window_id) : nullptr;
}

// The defaults are written first and stay when there is no window or either dimension is not
// positive.
void screen_window_pixels(SDL_Window* window, int default_width, int default_height, int* width,
                          int* height) {
    *width = default_width;
    *height = default_height;
    if (!window) return;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    if (w > 0 && h > 0) {
        *width = w;
        *height = h;
    }
}

// Pixels per window unit: a window 640 units wide with 1280 pixels gives 2.0. Both factors stay 1
// unless all four sizes are positive, which also prevents a division by zero.
void screen_window_scale(SDL_Window* window, float* sx, float* sy) {
    *sx = *sy = 1.0f;
    if (!window) return;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    if (w > 0 && h > 0 && pw > 0 && ph > 0) {
        *sx = float(pw) / float(w);
        *sy = float(ph) / float(h);
    }
}

int screen_text_input_active() {
    return SDL_IsTextInputActive() ? 1 : 0;
}
void screen_start_text_input() {
    SDL_StartTextInput();
}
void screen_stop_text_input() {
    SDL_StopTextInput();
}

uint32_t screen_now_ms() {
    return clock_now_ms();
}

void screen_wait_pass(uint32_t start_ms, uint32_t pass_ms) {
    // Unsigned subtraction stays right when the millisecond counter wraps: start 0xFFFFFFF0 and
    // now 0x10 give 32 ms spent.
    const uint32_t spent = clock_now_ms() - start_ms;
    if (spent >= pass_ms) return;
    // Under the virtual clock the wait goes to the clock module with an absolute deadline, and
    // timers that came due are run before returning.
    if (clock_is_virtual()) {
        clock_wait_input(start_ms + pass_ms, 1);
        clock_run_due_timers();
        return;
    }
    // With a null event pointer SDL leaves the event queued for the next poll and returns as soon
    // as one arrives, so the pass may end early. With a 16 ms pass and 5 ms spent, it waits at
    // most 11 ms.
    SDL_WaitEventTimeout(nullptr, int(pass_ms - spent));
}

int screen_quit_requested() {
    return clock_quit_requested();
}
