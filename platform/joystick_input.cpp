// The joystick layer's input side: pad buttons, triggers and hats as the game's keys (offered
// to the flight first: its view button and comms menu), the view keys, the Nebulon demo's
// translation and the debug log.
#include "platform/joystick.h"

#include "platform/clock.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick_slots.h"
#include "platform/xt_keys.h"

#include <SDL.h>
#include <cstdint>
#include <cstdio>

namespace {

// The key-down events of a view key go out at once and the key-up follows from a timer after this
// many milliseconds, so the key counts as held in between.
constexpr uint32_t kViewKeyReleaseMs = 120;

// A pad button has no place on the screen, so the event carries the last known pointer position.
void PostKey(int type, int code) {
    PostEvent(type, lastPointerState.x, lastPointerState.y, code, 0, 0);
}

// Flying: the flight's frame ran, its idle callback is installed and the flight goes on.
int Flying() {
    // A missing arcade_state hook counts as a flight that goes on; with the hook set, any answer
    // but 0 ends it. The two tests before it must both hold as well.
    const JoystickFlightHooks& h = joystickFlightHooks;
    return bJoystickFlightActive && joy_flight_handler_installed() &&
           (!h.arcade_state || h.arcade_state() == 0);
}

// What the flight makes of the button; JOY_BUTTON_OWN without a flight.
int FlightButton(int button, int pressed, int demo) {
    const JoystickFlightHooks& h = joystickFlightHooks;
    return h.flight_button ? h.flight_button(button, pressed, demo) : JOY_BUTTON_OWN;
}

// Goes into SDL's own queue, so the game meets the key as if it had been typed on the keyboard.
// PostKey differs: it posts a finished game event past that translation.
void PushSdlKey(uint32_t type, SDL_Keycode key) {
    SDL_Event event = {};
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
}

// SDL's timer thread (the game thread on the test clock).
Uint32 ReleaseViewKey(Uint32, void* param) {
    // The key code travels in the pointer's value itself, so nothing is allocated that would have
    // to outlive the timer. SDL_PushEvent may be called from any thread, which this callback
    // needs.
    PushSdlKey(SDL_KEYUP, SDL_Keycode(uintptr_t(param)));
    // After the push, so that a game thread woken here finds the key-up already queued.
    clock_wake();
    // By SDL's timer convention 0 means the timer is not run again; another value would repeat the
    // key-up.
    return 0;
}

// The key of a game scan code in the Nebulon demo's keyboard; 0 none.
SDL_Keycode DemoKeyOfScanCode(int scan) {
    // Scan codes 2 to 8 are the digit keys 1 to 7 in order: 4 gives SDLK_1 + 2, the 3 key.
    if (scan >= 2 && scan <= 8) return SDL_Keycode(SDLK_1 + (scan - 2));
    switch (scan) {
    case 14:
        return SDLK_BACKSPACE;
    case 17:
        return SDLK_w;
    case 20:
        return SDLK_t;
    case 28:
        return SDLK_RETURN;
    case 30:
        return SDLK_a;
    case 34:
        return SDLK_g;
    case 38:
        return SDLK_l;
    case 43:
        return SDLK_BACKSLASH;
    case 46:
        return SDLK_c;
    case 49:
        return SDLK_n;
    default:
        return 0;
    }
}

} // namespace

// Gives pads and raw sticks one numbering. 6 and 7 are absent because joy_trigger_event hands them
// to the two triggers, and 12 to 15 are the same numbers joy_hat_press returns, so a d-pad and a
// hat go through the same code afterwards.
int joy_controller_game_button(int controller_button) {
    switch (controller_button) {
    case SDL_CONTROLLER_BUTTON_A:
        return 0;
    case SDL_CONTROLLER_BUTTON_B:
        return 1;
    case SDL_CONTROLLER_BUTTON_X:
        return 2;
    case SDL_CONTROLLER_BUTTON_Y:
        return 3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return 5;
    case SDL_CONTROLLER_BUTTON_BACK:
        return 8;
    case SDL_CONTROLLER_BUTTON_START:
        return 9;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
        return 10;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
        return 11;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return 12;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return 13;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return 14;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return 15;
    case SDL_CONTROLLER_BUTTON_MISC1:
    case SDL_CONTROLLER_BUTTON_TOUCHPAD:
        return 16;
    default:
        return -1;
    }
}

// Walks through the bindings of all controller buttons and compares the raw number; a control
// bound to an axis or a hat does not match. Callers use the answer to drop the raw half of a press
// that SDL also reports as a controller button, which would otherwise act twice.
int joy_raw_button_mapped(SDL_GameController* controller, int raw_button) {
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        SDL_GameControllerButtonBind bind =
            SDL_GameControllerGetBindForButton(controller, SDL_GameControllerButton(b));
        if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON && bind.value.button == raw_button)
            return 1;
    }
    return 0;
}

// Finds newly pressed directions by masking out the bits that were set last time. From up (1) to
// up and right (3), fresh is 2 and the result 15; going back to the centre gives fresh 0 and -1.
// When two directions arrive together the first test wins and the other is not reported later, as
// the whole value is already stored.
int joy_hat_press(int slot, int value) {
    JoystickSlot& s = aJoystickSlot[slot];
    const int fresh = value & ~s.hat_bits;
    s.hat_bits = uint8_t(value);
    if (fresh & SDL_HAT_UP) return 12;
    if (fresh & SDL_HAT_DOWN) return 13;
    if (fresh & SDL_HAT_LEFT) return 14;
    if (fresh & SDL_HAT_RIGHT) return 15;
    return -1;
}

// The layer's own key for a button the flight did not claim, 0 for none. Buttons 6 and 7 depend on
// the device: on a controller they are the triggers, on a raw stick ordinary buttons. A raw stick
// thus gets 0x31 and 0x1E from 6 and 7, a controller from its stick clicks, 10 and 11.
int joy_button_scan_code(int button) {
    switch (button) {
    case 1:
        return 0x1C;
    case 3:
        return nJoystickMode == JOYSTICK_MODE_4AXIS ? 0x14 : 0;
    case 4:
        return 0x22;
    case 5:
        return 0x11;
    case 6:
        return joy_active_is_controller() ? 0x1C : 0x31;
    case 7:
        return joy_active_is_controller() ? 0 : 0x1E;
    case 10:
        return 0x31;
    case 11:
        return 0x1E;
    case 12:
        return 0x2B;
    case 13:
        return 0x0E;
    case 14:
        return 0x2E;
    case 15:
        return 0x26;
    default:
        return 0;
    }
}

void joy_post_key_tap(int scan_code) {
    PostKey(GAME_EVENT_KEY_UP, scan_code);
    PostKey(GAME_EVENT_KEY_DOWN, scan_code);
}

// Scan codes 59 to 68 are F1 to F10 and SDL numbers those keys in a row, so 61 gives SDLK_F1 + 2,
// which is F3. Any other code is ignored.
void joy_press_view_key(int scan_code) {
    if (scan_code < 59 || scan_code > 68) return;
    const SDL_Keycode key = SDL_Keycode(SDLK_F1 + (scan_code - 59));
    PushSdlKey(SDL_KEYDOWN, key);
    PushSdlKey(SDL_KEYDOWN, key);
    clock_add_timer(kViewKeyReleaseMs, ReleaseViewKey, reinterpret_cast<void*>(uintptr_t(key)));
}

// The answer is dropped, because without a flight hook there is no key to fall back on: the button
// then does nothing.
void joy_view_button() {
    FlightButton(JOY_BUTTON_VIEW, 1, 0);
}

// Buttons, triggers and hats all end here with a game button number. The order of the tests
// matters: 9 and 8 have their meaning in every controller mode, then releases are dropped, then
// the yes/no prompts take button 3, and only what is left goes to the flight.
void joy_action_button(int button, int pressed) {
    const int flying = Flying();
    if (button == 9) {
        if (pressed && flying) joy_post_key_tap(XT_P);
        return;
    }
    if (button == 8) {
        // Escape leaves every menu, whatever the controller mode.
        if (pressed) cEscapePressed = 1;
        // Unlike the buttons below, this one passes its release on too, so Escape is down for as
        // long as the button is.
        const int type = pressed ? GAME_EVENT_KEY_DOWN : GAME_EVENT_KEY_UP;
        if (bVirtualKeyMode) PostKey(type, VK_ESCAPE);
        PostKey(type, XT_ESCAPE);
        return;
    }
    if (!pressed) return;
    if (button == 3 && !flying && bVirtualKeyMode) {
        // The Y key of the yes/no prompts.
        PostKey(GAME_EVENT_KEY_DOWN, VK_Y);
        PostKey(GAME_EVENT_KEY_DOWN, XT_Y);
        return;
    }
    if (!flying || !joy_mode_is_extended()) return;
    // JOY_BUTTON_TAKEN means the flight has acted already, a positive answer is a scan code to
    // tap, and the rest falls through to this layer's own table.
    const int answer = FlightButton(button, pressed, 0);
    if (answer == JOY_BUTTON_TAKEN) return;
    if (answer > 0) {
        joy_post_key_tap(answer);
        return;
    }
    // In the twin-stick-roll mode the pad's d-pad up is its view button.
    if (button == JOY_BUTTON_DPAD_UP && joy_active_is_controller() &&
        nJoystickAxesMode == AXES_TWIN_STICK_ROLL) {
        FlightButton(JOY_BUTTON_VIEW, pressed, 0);
        return;
    }
    const int scan = joy_button_scan_code(button);
    if (scan == 0) return;
    joy_debug_line("SDL joystick action button %d -> scan 0x%02x\n", button, scan);
    joy_post_key_tap(scan);
}

// Only the active slot's device is heard. SDL reports a mapped pad's press both as a raw button
// and as a controller button, so the raw one passes only when the mapping does not bind it; an
// extra button of the pad thus still arrives, under its raw number.
void joy_button_event(int instance_id, int button, int pressed, int from_controller) {
    const int slot = joy_slot_of_instance(instance_id);
    if (slot < 0 || slot != sActiveJoystick) return;
    SDL_GameController* controller = aJoystickSlot[slot].controller;
    int game_button = button;
    if (from_controller) {
        if (!controller) return;
        game_button = joy_controller_game_button(button);
        if (game_button < 0) return;
    } else if (controller && joy_raw_button_mapped(controller, button)) {
        return; // the controller's own event carries it
    }
    joy_action_button(game_button, pressed);
}

// Turns the analogue triggers into game buttons 6 (left) and 7 (right), for the active slot's
// controller only.
void joy_trigger_event(int instance_id, int axis, int value) {
    if (axis != SDL_CONTROLLER_AXIS_TRIGGERLEFT && axis != SDL_CONTROLLER_AXIS_TRIGGERRIGHT) return;
    const int slot = joy_slot_of_instance(instance_id);
    if (slot < 0 || slot != sActiveJoystick || !aJoystickSlot[slot].controller) return;
    const int side = axis - SDL_CONTROLLER_AXIS_TRIGGERLEFT;
    // Kept per side, since the threshold depends on it: a value of 12000 leaves a trigger released
    // on the way up from 0 and pressed on the way down from 20000.
    uint8_t& latch = aJoystickSlot[slot].trigger_latch[side];
    // Pressed past 16000, released only at 8000: a trigger resting half-way does not chatter.
    const int pressed = latch ? value > 8000 : value > 16000;
    // One pull sends many axis events; just the one that flips the latch becomes a button event.
    if (pressed == latch) return;
    latch = uint8_t(pressed);
    joy_action_button(6 + side, pressed);
}

// For raw sticks only, as a controller's d-pad already arrives as its own buttons. joy_hat_press
// reports no releases, so pressed is 1 here.
void joy_hat_event(int instance_id, int hat, int value) {
    if (hat != 0) return;
    const int slot = joy_slot_of_instance(instance_id);
    if (slot < 0 || slot != sActiveJoystick || aJoystickSlot[slot].controller) return;
    const int button = joy_hat_press(slot, value);
    if (button >= 0) joy_action_button(button, 1);
}

// Rewrites the event in place as a keyboard event, or drops it by setting its type to 0; events of
// other types are left as they are. The button is numbered as in the handlers above, then given a
// key that depends on whether the demo is in flight.
void joy_translate_demo_event(SDL_Event* event, int in_flight) {
    if (!event) return;
    int which;
    switch (event->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        which = event->jbutton.which;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        which = event->cbutton.which;
        break;
    case SDL_JOYHATMOTION:
        which = event->jhat.which;
        break;
    default:
        return;
    }
    // Saved now because the members of an SDL event share their memory, and the whole event is
    // cleared before the key is written into it.
    const uint32_t timestamp = event->common.timestamp;
    auto drop = [event] { event->type = 0; };

    // Brought up to date before the look-up, so that the instance id is compared with the devices
    // and the active slot of this moment.
    joy_refresh_slots();
    joy_select_active_slot();
    const int slot = joy_slot_of_instance(which);
    if (slot < 0 || slot != sActiveJoystick) return drop();
    SDL_GameController* controller = aJoystickSlot[slot].controller;

    int button = -1, pressed = 1;
    switch (event->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (controller && joy_raw_button_mapped(controller, event->jbutton.button)) return drop();
        button = event->jbutton.button;
        pressed = event->type == SDL_JOYBUTTONDOWN;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (!controller) return drop();
        button = joy_controller_game_button(event->cbutton.button);
        pressed = event->type == SDL_CONTROLLERBUTTONDOWN;
        break;
    default:
        if (controller || event->jhat.hat != 0) return drop();
        button = joy_hat_press(slot, event->jhat.value);
        break;
    }
    // Reached by controller buttons without a game number and by hat moves that press nothing new,
    // such as a return to the centre.
    if (button < 0) return drop();

    SDL_Keycode key = 0;
    // These three buttons get their key before the flight hook is asked, so the hook does not see
    // them here.
    if (button == 0) {
        key = in_flight ? SDLK_SPACE : SDLK_RETURN;
    } else if (button == 9) {
        key = SDLK_p;
    } else if (button == 8) {
        key = in_flight ? SDLK_ESCAPE : SDLK_BACKSPACE;
    } else if (in_flight) {
        if (!joy_mode_is_extended()) return drop();
        const int answer = FlightButton(button, pressed, 1);
        if (answer == JOY_BUTTON_TAKEN) return drop();
        // Either source gives a scan code, which still has to become an SDL key: button 12 gives
        // 0x2B, that is 43, and so the backslash. A code without a key gives 0 and drops the
        // event.
        key = DemoKeyOfScanCode(answer > 0 ? answer : joy_button_scan_code(button));
    } else {
        switch (button) {
        case 1:
            key = SDLK_BACKSPACE;
            break;
        case 2:
            key = SDLK_SPACE;
            break;
        case 12:
            key = SDLK_UP;
            break;
        case 13:
            key = SDLK_DOWN;
            break;
        case 14:
            key = SDLK_LEFT;
            break;
        case 15:
            key = SDLK_RIGHT;
            break;
        default:
            break;
        }
    }
    if (key == 0) return drop();

    *event = {};
    event->key.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event->key.timestamp = timestamp;
    event->key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event->key.keysym.sym = key;
    event->key.keysym.scancode = SDL_GetScancodeFromKey(key);
}

void joy_log_event(const SDL_Event* event) {
    if (!bJoystickDebug || !event) return;
    switch (event->type) {
    case SDL_JOYAXISMOTION:
        joy_debug_line("SDL joystick %d axis %u = %d\n", int(event->jaxis.which),
                       unsigned(event->jaxis.axis), int(event->jaxis.value));
        break;
    case SDL_JOYHATMOTION:
        joy_debug_line("SDL joystick %d hat %u = 0x%02x\n", int(event->jhat.which),
                       unsigned(event->jhat.hat), unsigned(event->jhat.value));
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        joy_debug_line("SDL joystick %d button %u %s\n", int(event->jbutton.which),
                       unsigned(event->jbutton.button),
                       event->type == SDL_JOYBUTTONDOWN ? "down" : "up");
        break;
    case SDL_CONTROLLERAXISMOTION: {
        // SDL answers null for an axis it has no name for, hence the fallback in the line below.
        const char* name =
            SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(event->caxis.axis));
        joy_debug_line("SDL controller %d axis %s (%u) = %d\n", int(event->caxis.which),
                       name ? name : "unknown", unsigned(event->caxis.axis),
                       int(event->caxis.value));
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const char* name =
            SDL_GameControllerGetStringForButton(SDL_GameControllerButton(event->cbutton.button));
        joy_debug_line("SDL controller %d button %s (%u) %s\n", int(event->cbutton.which),
                       name ? name : "unknown", unsigned(event->cbutton.button),
                       event->type == SDL_CONTROLLERBUTTONDOWN ? "down" : "up");
        break;
    }
    default:
        break;
    }
}
