/*
 * Drains SDL's queue and turns keys, mouse, wheel and window changes into the game's queued events
 * and key states. PumpEvents is the way in: it runs due timers and the idle callback, then
 * sdl_poll_game_events offers an event to hooks and bindings before its handler gets it. While the
 * demo runs, events come through sdl_filter_demo_event instead. The mouse grab is worked out from
 * three shared values. A one-shot delay ends by callback or, if no timer could be armed, by a
 * deadline check; its flag and generation are atomic because the callback runs on another thread.
 */
#include "platform/events.h"

#include "platform/autoscript.h"
#include "platform/bindings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/joystick.h"
#include "platform/presenter.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "platform/window_fit.h"

#include <SDL.h>
#include <algorithm>

int32_t nTimerTicks = 0;
void (*pfnIdleCallback)() = nullptr;
int32_t nConsoleLastKey = 0;
PointerState lastPointerState = {};
int32_t bSkipNextPointerMotion = 0;
int32_t nAltKey = 0;
int32_t bF1Down = 0;
int32_t bVirtualKeyMode = 0;
std::atomic<int32_t> bDelayTimerRunning{0};

namespace {

int s_pump_busy = 0;

// The grab is on while it is wanted, the window has focus and the suspend count is 0. The three
// are kept apart so that a focus change or a suspension does not lose what the game asked for.
int s_grab_wanted = 0;
int s_window_focused = 1;
int s_grab_suspend_count = 0;

// The window the Nebulon demo's hook last saw: the full-screen toggle's last resort.
SDL_Window* s_demo_window = nullptr;

// The delay timer. Each arming gets a new generation, passed to the callback, so a callback of
// a killed timer that SDL was already running cannot end the next wait.
uint32_t s_delay_timer_id = 0;
std::atomic<uint32_t> s_delay_generation{0};
int s_delay_unarmed = 0; // SDL refused the timer: the deadline ends the wait instead
uint32_t s_delay_deadline_ms = 0;

void ApplyMouseGrab() {
    // Without a main window the request stays in the variables and takes effect at the next call
    // made once a window exists.
    if (!pMainWindow) return;
    int grab = s_grab_wanted && s_window_focused && s_grab_suspend_count == 0;
    SDL_SetWindowGrab(pMainWindow, grab ? SDL_TRUE : SDL_FALSE);
}

// One of three sources is enough: the modifiers stored in the event, SDL's modifier state now, or
// the game's own key table. They can differ when the event has waited in the queue.
int AltHeld(const SDL_KeyboardEvent& key) {
    return (key.keysym.mod & KMOD_ALT) || (SDL_GetModState() & KMOD_ALT) || acKeyDown[XT_ALT];
}

int GuiHeld(const SDL_KeyboardEvent& key) {
    return (key.keysym.mod & KMOD_GUI) || (SDL_GetModState() & KMOD_GUI);
}

int IsEnterKey(const SDL_KeyboardEvent& key) {
    return key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER ||
           key.keysym.scancode == SDL_SCANCODE_RETURN ||
           key.keysym.scancode == SDL_SCANCODE_KP_ENTER;
}

// The grab is let go around the mode change and put back as it was found, also when SDL refuses
// the change.
void ToggleFullscreen(SDL_Window* window) {
    if (!window) return;
    int grabbed = SDL_GetWindowGrab(window) == SDL_TRUE;
    if (grabbed) SDL_SetWindowGrab(window, SDL_FALSE);
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this one test
    // recognises both kinds of full screen. A target of 0 means windowed.
    uint32_t target = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)
                          ? 0
                          : uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (SDL_SetWindowFullscreen(window, target) != 0)
        LogPrintf("Unable to toggle fullscreen: %s\n", SDL_GetError());
    window_match_native_size(window);
    if (grabbed) SDL_SetWindowGrab(window, SDL_TRUE);
}

// Tries the window the event names, then the one with keyboard focus, then the demo's, then the
// main window. The result can still be null, which ToggleFullscreen accepts.
SDL_Window* ToggleTarget(uint32_t window_id) {
    if (SDL_Window* window = SDL_GetWindowFromID(window_id)) return window;
    if (SDL_Window* window = SDL_GetKeyboardFocus()) return window;
    if (s_demo_window) return s_demo_window;
    return pMainWindow;
}

void HandleWindowEvent(const SDL_WindowEvent& window) {
    switch (window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        window_match_native_size(SDL_GetWindowFromID(window.windowID));
        // A grab that is on is dropped and taken again, so that it is made anew for the window's
        // changed size or display.
        if (pMainWindow && SDL_GetWindowGrab(pMainWindow)) {
            SDL_SetWindowGrab(pMainWindow, SDL_FALSE);
            SDL_SetWindowGrab(pMainWindow, SDL_TRUE);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        s_window_focused = window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        ApplyMouseGrab();
        break;
    case SDL_WINDOWEVENT_CLOSE:
        QuitProgram();
    default:
        break;
    }
}

// Key events carry the last known pointer position, but their button arguments are 0 even while a
// mouse button is held.
void PostKey(int type, int code) {
    PostEvent(type, lastPointerState.x, lastPointerState.y, code, 0, 0);
}

void HandleKey(const SDL_KeyboardEvent& key) {
    int down = key.type == SDL_KEYDOWN;
    if (down && !key.repeat && key.keysym.sym == SDLK_q && GuiHeld(key)) QuitProgram();
    // Alt+Enter is swallowed on press, repeat and release, so neither the event queue nor the key
    // state sees it. The toggle itself waits for a first press; otherwise holding the keys would
    // flip the mode over and over.
    if (IsEnterKey(key) && AltHeld(key)) {
        if (down && !key.repeat) ToggleFullscreen(ToggleTarget(key.windowID));
        return;
    }
    int xt = sdl_scancode_to_xt(key.keysym.scancode);
    int vk = sdl_keycode_to_vk(key.keysym.sym);
    // Remembers the key pressed while Alt is down: Alt then X stores the code of X, and releasing
    // X stores 0. The Alt keys are tested by name as well because the release of Alt may no longer
    // carry the Alt modifier.
    if ((key.keysym.mod & KMOD_ALT) || key.keysym.sym == SDLK_LALT || key.keysym.sym == SDLK_RALT)
        nAltKey = down ? vk : 0;
    if (key.keysym.scancode == SDL_SCANCODE_F1) bF1Down = (down && !key.repeat) ? 1 : 0;
    if (down && xt == XT_ESCAPE) cEscapePressed = 1;
    // Keys without an XT code post nothing and leave the key state alone, though their release
    // still reaches nConsoleLastKey. In virtual-key mode one press posts two events, the
    // virtual-key code first and the XT code second.
    if (xt != 0) {
        int type = down ? GAME_EVENT_KEY_DOWN : GAME_EVENT_KEY_UP;
        if (bVirtualKeyMode) PostKey(type, vk);
        PostKey(type, xt);
        SetKeyState(xt, down);
    }
    if (!down) nConsoleLastKey = vk;
}

// The window position mapped through the letterbox into the frame, clamped to it.
void WindowToFrame(uint32_t window_id, int wx, int wy, int* x, int* y) {
    SDL_Window* window = SDL_GetWindowFromID(window_id);
    if (!window) window = pMainWindow;
    int fx = wx, fy = wy;
    // A failed mapping may have changed fx and fy, so the raw window position is put back. The
    // clamp below then keeps it inside the frame as well.
    if (!display_window_to_frame(window, wx, wy, &fx, &fy)) {
        fx = wx;
        fy = wy;
    }
    *x = std::clamp(fx, 0, FRAME_WIDTH - 1);
    *y = std::clamp(fy, 0, FRAME_HEIGHT - 1);
}

void HandleMouse(const SDL_Event& event) {
    uint32_t mask;
    int wx, wy;
    uint32_t window_id;
    if (event.type == SDL_MOUSEMOTION) {
        mask = event.motion.state;
        wx = event.motion.x;
        wy = event.motion.y;
        window_id = event.motion.windowID;
    } else {
        // SDL_GetMouseState gives the state as of now, which can be ahead of this queued event.
        // The event's own button is therefore forced on or off in the mask, so a quick click still
        // yields a press with the button down and a release with it up.
        mask = SDL_GetMouseState(nullptr, nullptr);
        if (event.type == SDL_MOUSEBUTTONDOWN)
            mask |= SDL_BUTTON(event.button.button);
        else
            mask &= ~uint32_t(SDL_BUTTON(event.button.button));
        wx = event.button.x;
        wy = event.button.y;
        window_id = event.button.windowID;
    }
    int x, y;
    WindowToFrame(window_id, wx, wy, &x, &y);
    int left = (mask & SDL_BUTTON_LMASK) ? 1 : 0;
    int right = (mask & SDL_BUTTON_RMASK) ? 1 : 0;

    if (event.type == SDL_MOUSEMOTION) {
        // Drops one motion entirely: lastPointerState is not updated either, so it keeps the value
        // it had before.
        if (bSkipNextPointerMotion) {
            bSkipNextPointerMotion = 0;
            return;
        }
        // A motion that follows an unread motion overwrites it, so a fast mouse takes one queue
        // entry instead of many. Just the newest entry qualifies: after a click or key a new
        // motion is queued, which keeps the order of events.
        GameEvent* newest = NewestQueuedEvent();
        if (newest && newest->type == GAME_EVENT_POINTER_MOTION) {
            newest->x = int16_t(x);
            newest->y = int16_t(y);
            newest->left = int16_t(left);
            newest->right = int16_t(right);
            // The button bits are rebuilt to agree with left and right; other modifier bits stay
            // as they were when the entry was queued.
            newest->modifiers &= ~(GAME_MOD_LEFT | GAME_MOD_RIGHT);
            if (left) newest->modifiers |= GAME_MOD_LEFT;
            if (right) newest->modifiers |= GAME_MOD_RIGHT;
        } else {
            PostEvent(GAME_EVENT_POINTER_MOTION, x, y, 0, left, right);
        }
    } else {
        PostEvent(event.type == SDL_MOUSEBUTTONDOWN ? GAME_EVENT_BUTTON_DOWN : GAME_EVENT_BUTTON_UP,
                  x, y, 0, left, right);
    }
    lastPointerState = {x, y, left, right};
}

// The game reads the wheel as the '=' (away from the user) and '-' keys.
void HandleWheel(const SDL_MouseWheelEvent& wheel) {
    int value = wheel.y;
    // A flipped wheel reports the opposite sign, so it is turned back first: a flipped -1 becomes
    // 1 and posts code 13.
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) value = -value;
    if (value == 0) return;
    int code = value > 0 ? 13 : 12;
    // The sign alone counts, so a value of 3 posts one pair like a value of 1. The release goes
    // first, so the press that follows arrives as a new one. The key state table is not touched.
    PostKey(GAME_EVENT_KEY_UP, code);
    PostKey(GAME_EVENT_KEY_DOWN, code);
}

void NoteKeyState(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
        autoscript_note_key(event.key.keysym.scancode, event.type == SDL_KEYDOWN);
}

} // namespace

// The product wraps at 32 bits before the division, so the result stays within 0..4294967. For
// example 17 ms gives 1020 / 1000 = 1 tick, 16 ms gives 0 and 1000 ms gives 60.
int32_t TimerTicksFromMs(uint32_t ms) {
    return int32_t(uint32_t(ms * 60u) / 1000u);
}

int PumpEvents() {
    // The idle callback, a timer or an event handler may call PumpEvents again. The nested call
    // returns 1 at once, so a loop that waits on the result carries on and the queue is not
    // drained from inside a handler.
    if (s_pump_busy) return 1;
    s_pump_busy = 1;
    // A quit signal takes the path of a quit event.
    if (clock_quit_requested()) QuitProgram();
    clock_run_due_timers();
    if (pfnIdleCallback) pfnIdleCallback();
    sdl_poll_game_events();
    autoscript_snapshot_window_mapping();
    // Read after the timers, callback and handlers have run, so the tick count includes the time
    // they took.
    nTimerTicks = TimerTicksFromMs(clock_now_ms());
    s_pump_busy = 0;
    return nProgramRunning;
}

int IsPumpBusy() {
    return s_pump_busy;
}

namespace {

int (*s_demo_running)() = nullptr;
void (*s_audio_update)() = nullptr;
void (*s_chat_update)() = nullptr;
int (*s_push_to_talk)(const SDL_Event*) = nullptr;
int (*s_lobby_key)(const SDL_Event*) = nullptr;

} // namespace

void events_set_demo_hook(int (*demo_running)()) {
    s_demo_running = demo_running;
}

int nbl_demo_running() {
    return s_demo_running && s_demo_running();
}

void events_set_audio_hook(void (*update)()) {
    s_audio_update = update;
}

void events_update_audio() {
    if (s_audio_update) s_audio_update();
}

void events_set_coop_hooks(void (*chat_update)(), int (*push_to_talk)(const SDL_Event*),
                           int (*lobby_key)(const SDL_Event*)) {
    s_chat_update = chat_update;
    s_push_to_talk = push_to_talk;
    s_lobby_key = lobby_key;
}

void sdl_poll_game_events() {
    // The demo reads the queue itself, and polling here would take events away from it. The audio
    // and chat updates below are skipped with it.
    if (s_demo_running && s_demo_running()) return;
    if (s_audio_update) s_audio_update();
    if (s_chat_update) s_chat_update();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Logging and the key note come before the consumers, so they also see events that a
        // consumer then takes.
        joy_log_event(&event);
        NoteKeyState(event);
        if (s_push_to_talk && s_push_to_talk(&event)) continue;
        if (bindings_handle_event(&event)) continue;
        if (s_lobby_key && s_lobby_key(&event)) continue;
        switch (event.type) {
        case SDL_QUIT:
            QuitProgram();
        case SDL_WINDOWEVENT:
            HandleWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            HandleKey(event.key);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            HandleMouse(event);
            break;
        case SDL_MOUSEWHEEL:
            HandleWheel(event.wheel);
            break;
        case SDL_JOYHATMOTION:
            // The hat, button and trigger handlers get the SDL instance id in which, not a slot
            // number. For buttons the last argument is 0 for a raw joystick and 1 for a mapped
            // controller.
            joy_hat_event(event.jhat.which, event.jhat.hat, event.jhat.value);
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            joy_button_event(event.jbutton.which, event.jbutton.button,
                             event.type == SDL_JOYBUTTONDOWN, 0);
            break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
            joy_device_event(event.type, event.jdevice.which);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            joy_device_event(event.type, event.cdevice.which);
            break;
        case SDL_CONTROLLERAXISMOTION:
            joy_trigger_event(event.caxis.which, event.caxis.axis, event.caxis.value);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            joy_button_event(event.cbutton.which, event.cbutton.button,
                             event.type == SDL_CONTROLLERBUTTONDOWN, 1);
            break;
        default:
            break;
        }
    }
}

int sdl_filter_demo_event(SDL_Window* window, SDL_Event* event, int in_flight) {
    if (!event) return 0;
    // Kept so that ToggleTarget can still find the demo's window when neither the event nor the
    // keyboard focus leads to one.
    s_demo_window = window;
    joy_log_event(event);
    NoteKeyState(*event);
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_KeyboardEvent& key = event->key;
        if (IsEnterKey(key) && AltHeld(key)) {
            if (key.type == SDL_KEYDOWN && !key.repeat) ToggleFullscreen(window);
            return 1;
        }
        if (key.type == SDL_KEYDOWN && key.keysym.sym == SDLK_q && GuiHeld(key)) {
            // Quit by GUI+Q is handed to the demo as an SDL_QUIT event made in place. SDL_Event is
            // a union, so the timestamp is saved before the quit member overwrites it. The result
            // is 0, because the demo still has to receive the event.
            uint32_t timestamp = event->common.timestamp;
            event->quit = {};
            event->quit.type = SDL_QUIT;
            event->quit.timestamp = timestamp;
        }
        return 0;
    }
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        // Without input focus the stick's events are swallowed, so the demo does not react to them
        // in the background. Otherwise the translation rewrites the event in place, and a type of
        // 0 afterwards marks it as used up.
        if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS)) return 1;
        joy_translate_demo_event(event, in_flight);
        return event->type == 0;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        joy_device_event(event->type, event->jdevice.which);
        return 1;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        joy_device_event(event->type, event->cdevice.which);
        return 1;
    default:
        return 0;
    }
}

void sdl_set_mouse_grab(int wanted) {
    s_grab_wanted = wanted != 0;
    ApplyMouseGrab();
}

// Suspensions nest: after two suspends it takes two resumes before the grab can return.
void sdl_suspend_mouse_grab() {
    ++s_grab_suspend_count;
    ApplyMouseGrab();
}

void sdl_resume_mouse_grab() {
    // A resume without a matching suspend is ignored. A negative count would keep the grab off,
    // since ApplyMouseGrab tests for exactly 0.
    if (s_grab_suspend_count > 0) --s_grab_suspend_count;
    ApplyMouseGrab();
}

void sdl_release_mouse_grab() {
    // Clearing the wish matters as much as the release: a later focus gain runs ApplyMouseGrab,
    // which would otherwise take the mouse again.
    s_grab_wanted = 0;
    if (pMainWindow) SDL_SetWindowGrab(pMainWindow, SDL_FALSE);
}

int IsF1Down() {
    return bF1Down;
}

void StartDelayTimer(int ticks) {
    if (s_delay_timer_id != 0) {
        win32_time_kill_event(s_delay_timer_id);
        s_delay_timer_id = 0;
    }
    // The number moves on even when ticks is 0, so a late callback of the timer just killed no
    // longer matches and changes nothing.
    uint32_t generation = s_delay_generation.fetch_add(1) + 1;
    s_delay_unarmed = 0;
    if (ticks == 0) {
        bDelayTimerRunning = 0;
        return;
    }
    // Widened to 64 bits because ticks * 1000 overflows 32 bits from 2147484 ticks on. 30 ticks
    // give 500 ms, and 1 tick gives 16 ms, rounded down.
    uint32_t ms = uint32_t(int64_t(ticks) * 1000 / 60);
    // The flag goes up before the timer is armed. A short timer may fire before the arming call
    // returns, and setting the flag afterwards would undo its clearing and leave the wait without
    // an end.
    bDelayTimerRunning = 1;
    s_delay_deadline_ms = clock_now_ms() + ms;
    s_delay_timer_id = win32_time_set_event(ms, 0, DelayTimerExpired, generation, 0);
    if (s_delay_timer_id == 0) s_delay_unarmed = 1;
}

void DelayTimerExpired(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    if (uint32_t(user) == s_delay_generation.load()) {
        // The flag is cleared before clock_wake, so a loop woken by it already finds the delay
        // over.
        bDelayTimerRunning = 0;
        clock_wake();
    }
}

int DelayTimerIsRunning() {
    if (!bDelayTimerRunning) return 0;
    // The signed difference survives the wrap of the millisecond clock: with a deadline of 5 and a
    // clock at 4294967294 it is -7, so 7 ms remain.
    if (s_delay_unarmed && int32_t(clock_now_ms() - s_delay_deadline_ms) >= 0) {
        s_delay_unarmed = 0;
        bDelayTimerRunning = 0;
        return 0;
    }
    return 1;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetEventsState() {
    // Comes before the fields are cleared: once s_delay_timer_id is 0, an armed timer could no
    // longer be killed. The registered demo, audio and co-op hooks are left in place.
    StartDelayTimer(0); // kills an armed delay timer
    nTimerTicks = 0;
    pfnIdleCallback = nullptr;
    nConsoleLastKey = 0;
    lastPointerState = {};
    bSkipNextPointerMotion = 0;
    nAltKey = 0;
    bF1Down = 0;
    bVirtualKeyMode = 0;
    bDelayTimerRunning = 0;
    s_pump_busy = 0;
    s_grab_wanted = 0;
    s_window_focused = 1;
    s_grab_suspend_count = 0;
    s_demo_window = nullptr;
    s_delay_timer_id = 0;
    s_delay_generation = 0;
    s_delay_unarmed = 0;
    s_delay_deadline_ms = 0;
}

// Has a meaning just while a delay runs: stopping with 0 ticks leaves the deadline of the previous
// delay here.
uint32_t DelayTimerDeadlineMs() {
    return s_delay_deadline_ms;
}
