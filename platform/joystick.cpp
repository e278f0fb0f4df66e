/*
 * Keeps up to two joysticks or mapped pads open in slots and turns them into stick readings,
 * flight controls and rumble. joy_refresh_slots closes detached devices and fills free slots;
 * stick reads and device events both go through it. In flight, joy_poll_flight takes the extra
 * axes and buttons of the active slot and steers the game through the registered hooks. Rumble
 * requests merge into one pending request, which joy_rumble_refresh sends as short pulses and so
 * has to be called regularly. sActiveJoystick may point to a slot that has since been emptied, so
 * code asks joy_active_filled_slot instead of trusting it.
 */
#include "platform/joystick.h"

#include "platform/bindings.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/events.h"
#include "platform/joystick_calibration.h"
#include "platform/joystick_slots.h"

#include <SDL.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

int32_t nJoystickMode = 0;
int32_t nJoystickAxesMode = 0;
uint8_t bJoystickDebug = 0;
uint8_t bJoystickRumble = 0;
int16_t sActiveJoystick = -1;
JoystickState aJoystickState[JOYSTICK_SLOT_COUNT] = {};
uint8_t bJoystickFlightActive = 0;
// Set while the 2-axis mode's throttle button is down, so that its release can be noticed once and
// the stick given back to yaw and pitch.
uint8_t bThrottleButtonHeld = 0;
// Set by the first stick read. Until then a newly connected device does not start a calibration.
uint8_t bJoystickPolled = 0;

// An instance_id of -1 stands for no device. A rumble_state of 0 means not tried yet, 1 that the
// motors have accepted a rumble and -1 that they refused or are absent.
constexpr JoystickSlot kEmptySlot = {nullptr, nullptr, -1, 0, 0, {0, 0}};
JoystickSlot aJoystickSlot[JOYSTICK_SLOT_COUNT] = {kEmptySlot, kEmptySlot};
JoystickFlightHooks joystickFlightHooks = {};

// The index of a name here becomes the mode number, so the order has to follow the mode constants.
// The same holds for the axes modes below.
const char* const kJoystickModeNames[JOYSTICK_MODE_COUNT] = {"original", "4button-2axis",
                                                             "4button-4axis"};
const char* const kJoystickAxesModeNames[JOYSTICK_AXES_MODE_COUNT] = {
    "twin-stick-roll", "twin-stick-yaw", "hotas-yaw",  "hotas-roll",
    "linear-throttle", "rudder-yaw",     "rudder-roll"};

namespace {

JoystickRumbleRequest s_rumble = {};
// When set, it answers in place of SDL_JoystickIsVirtual during a refresh.
int (*s_is_virtual_for_test)(int device_index) = nullptr;
int s_ignore_bindings_for_test = 0;
// The slot whose motors were last started, or -1. It can differ from the active slot, and
// joy_rumble_refresh uses that to stop the old device after a change.
int s_rumbling_slot = -1;

// The match is exact, case included. A null name ends the loop at once and gives -1 like an
// unknown one.
int FindMode(const char* name, const char* const* names, int count) {
    for (int i = 0; name && i < count; ++i)
        if (std::strcmp(name, names[i]) == 0) return i;
    return -1;
}

int ValidSlot(int slot) {
    return slot >= 0 && slot < JOYSTICK_SLOT_COUNT;
}

// Also takes -1 and other numbers out of range, so sActiveJoystick can be passed without a check.
int Filled(int slot) {
    return ValidSlot(slot) && aJoystickSlot[slot].joystick != nullptr;
}

// Once SDL's joystick subsystem is shut down the stored handles are dead, so code that may run
// during teardown asks this before passing them to SDL.
int JoysticksUp() {
    return SDL_WasInit(SDL_INIT_JOYSTICK) != 0;
}

// Having either variable set is enough; the value is not looked at.
int VirtualDevicesOnly() {
    return std::getenv("SR1_PRISM_VIRTUAL_PAD") || std::getenv("SR1_PRISM_VIRTUAL_HOTAS");
}

// Closes the slot's handles without SDL when SDL has already let them go.
void ForgetSlot(int slot) {
    // The trigger latches are carried over the clearing, and joy_open_device does not touch them
    // either, so they outlast a change of device.
    const uint8_t left = aJoystickSlot[slot].trigger_latch[0];
    const uint8_t right = aJoystickSlot[slot].trigger_latch[1];
    aJoystickSlot[slot] = kEmptySlot;
    aJoystickSlot[slot].trigger_latch[0] = left;
    aJoystickSlot[slot].trigger_latch[1] = right;
}

// 1 when SDL took the rumble.
int RumbleDevice(const JoystickSlot& s, uint16_t low, uint16_t high, uint32_t ms) {
    if (s.controller) return SDL_GameControllerRumble(s.controller, low, high, ms) == 0;
    return SDL_JoystickRumble(s.joystick, low, high, ms) == 0;
}

void RumbleSlot(int slot, uint16_t low, uint16_t high, uint32_t ms) {
    JoystickSlot& s = aJoystickSlot[slot];
    // A refusal is remembered until the slot is closed or opened again, so a device without motors
    // is not asked every frame.
    if (s.rumble_state == -1) return;
    if (!RumbleDevice(s, low, high, ms)) {
        s.rumble_state = -1;
        joy_debug_line("SDL joystick slot %d does not support rumble: %s\n", slot, SDL_GetError());
        // The refusal is dealt with here; clearing it keeps a stale message out of a later
        // SDL_GetError.
        SDL_ClearError();
        return;
    }
    if (s.rumble_state != 1) {
        s.rumble_state = 1;
        joy_debug_line("SDL joystick slot %d rumble enabled\n", slot);
    }
    s_rumbling_slot = slot;
}

// An axis the pad lacks reads 0, just like a centred stick. joy_read_extra_axes therefore asks for
// the binding before it counts the axis.
int ControllerBindsAxis(SDL_GameController* controller, SDL_GameControllerAxis axis) {
    return SDL_GameControllerGetBindForAxis(controller, axis).bindType !=
           SDL_CONTROLLER_BINDTYPE_NONE;
}

} // namespace

int joy_set_controller_mode(const char* name) {
    int mode = FindMode(name, kJoystickModeNames, JOYSTICK_MODE_COUNT);
    // An unknown name leaves the current mode as it was and returns 0; joy_set_axes_mode does the
    // same.
    if (mode < 0) return 0;
    nJoystickMode = mode;
    return 1;
}

int joy_set_axes_mode(const char* name) {
    int mode = FindMode(name, kJoystickAxesModeNames, JOYSTICK_AXES_MODE_COUNT);
    if (mode < 0) return 0;
    nJoystickAxesMode = mode;
    return 1;
}

void joy_enable_debug() {
    bJoystickDebug = 1;
}
void joy_enable_rumble() {
    bJoystickRumble = 1;
}

int joy_mode_is_extended() {
    return nJoystickMode != JOYSTICK_MODE_ORIGINAL;
}

int joy_active_is_controller() {
    const int slot = joy_active_filled_slot();
    return slot >= 0 && aJoystickSlot[slot].controller != nullptr;
}

// Closing a slot does not reset sActiveJoystick, so the slot is checked again here and an emptied
// one gives -1.
int joy_active_filled_slot() {
    return Filled(sActiveJoystick) ? sActiveJoystick : -1;
}

int joy_flight_handler_installed() {
    // The handler is tested for null first; otherwise an unset handler would equal an unset idle
    // callback and count as installed.
    return joystickFlightHooks.flight_handler &&
           pfnIdleCallback == joystickFlightHooks.flight_handler;
}

void joy_set_flight_hooks(const JoystickFlightHooks& hooks) {
    joystickFlightHooks = hooks;
}

JoystickFlightHooks joy_flight_hooks() {
    return joystickFlightHooks;
}

void joy_set_virtual_device_query_for_test(int (*is_virtual)(int device_index)) {
    s_is_virtual_for_test = is_virtual;
}

void joy_ignore_bindings_for_test(int ignore) {
    s_ignore_bindings_for_test = ignore;
}

void joy_debug_line(const char* format, ...) {
    if (!bJoystickDebug) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// ---- Devices ----

int joy_slot_of_instance(int instance_id) {
    // The joystick test keeps empty slots out: their instance_id is -1, and a search for -1 would
    // match them.
    for (int slot = 0; slot < JOYSTICK_SLOT_COUNT; ++slot)
        if (aJoystickSlot[slot].joystick && aJoystickSlot[slot].instance_id == instance_id)
            return slot;
    return -1;
}

int joy_slot_instance(int slot) {
    return Filled(slot) ? aJoystickSlot[slot].instance_id : -1;
}

int joy_slot_is_controller(int slot) {
    return Filled(slot) && aJoystickSlot[slot].controller != nullptr;
}

int joy_slot_rumble_state(int slot) {
    return ValidSlot(slot) ? aJoystickSlot[slot].rumble_state : 0;
}

// Takes a device index, which shifts as devices come and go, and stores the instance id, which
// stays with the device while it is connected. A bad index, a device already open, one claimed by
// the bindings or two full slots end it without a change, so it may be called repeatedly for the
// same device.
void joy_open_device(int device_index) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (id < 0 || joy_slot_of_instance(id) >= 0) return;
    if (!s_ignore_bindings_for_test && bindings_device_index_is_bound(device_index)) return;
    const int slot = !aJoystickSlot[0].joystick ? 0 : !aJoystickSlot[1].joystick ? 1 : -1;
    if (slot < 0) return;

    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
    // A device with a controller mapping is opened as a controller. If that fails, or yields no
    // joystick, it is opened raw below.
    if (SDL_IsGameController(device_index)) {
        controller = SDL_GameControllerOpen(device_index);
        if (controller) {
            // This handle belongs to the controller and goes away with it, which is why
            // joy_close_slot closes one of the two and not both.
            joystick = SDL_GameControllerGetJoystick(controller);
            if (!joystick) {
                SDL_GameControllerClose(controller);
                controller = nullptr;
            }
        }
    }
    if (!joystick) joystick = SDL_JoystickOpen(device_index);
    if (!joystick) return;

    JoystickSlot& s = aJoystickSlot[slot];
    s.controller = controller;
    s.joystick = joystick;
    s.instance_id = id;
    s.hat_bits = 0;
    s.rumble_state = 0;
    // The motors are queried here just when rumble is already enabled. For a device opened
    // earlier, RumbleSlot finds out at its first attempt.
    if (bJoystickRumble) {
        const int has =
            controller ? SDL_GameControllerHasRumble(controller) : SDL_JoystickHasRumble(joystick);
        if (!has) s.rumble_state = -1;
        std::printf("SDL joystick slot %d %s rumble support\n", slot,
                    has ? "exposes" : "does not expose");
        std::fflush(stdout);
    }
    const char* name = controller ? SDL_GameControllerName(controller) : SDL_JoystickName(joystick);
    joy_debug_line(
        "SDL joystick slot %d opened: %s, instance %d, %s, %d axes, %d buttons, %d hats\n", slot,
        name ? name : "unknown", int(id), controller ? "mapped controller" : "raw joystick",
        SDL_JoystickNumAxes(joystick), SDL_JoystickNumButtons(joystick),
        SDL_JoystickNumHats(joystick));
}

void joy_close_slot(int slot) {
    if (!ValidSlot(slot)) return;
    JoystickSlot& s = aJoystickSlot[slot];
    if (s.joystick && JoysticksUp()) {
        // The motors are stopped while the handle is still open; after the close there would be
        // nothing left to send the stop to.
        if (s.rumble_state == 1) RumbleDevice(s, 0, 0, 0);
        if (s.controller)
            SDL_GameControllerClose(s.controller);
        else
            SDL_JoystickClose(s.joystick);
    }
    if (s_rumbling_slot == slot) s_rumbling_slot = -1;
    // Runs even when SDL is already down: the handles are then dropped without a close call.
    ForgetSlot(slot);
}

void joy_refresh_slots() {
    if (!JoysticksUp()) return;
    // Detached devices go first, so that their slots are free for the scan below.
    for (int slot = 0; slot < JOYSTICK_SLOT_COUNT; ++slot)
        if (aJoystickSlot[slot].joystick && !SDL_JoystickGetAttached(aJoystickSlot[slot].joystick))
            joy_close_slot(slot);
    const int virtual_only = VirtualDevicesOnly();
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        // Stops when both slots are taken. A further device stays unopened until a later refresh
        // finds a free slot.
        if (aJoystickSlot[0].joystick && aJoystickSlot[1].joystick) break;
        const int is_virtual =
            s_is_virtual_for_test ? s_is_virtual_for_test(i) : SDL_JoystickIsVirtual(i);
        if (virtual_only && !is_virtual) continue;
        joy_open_device(i);
    }
}

void joy_select_active_slot() {
    // A filled active slot is kept, even if the other slot was filled since. Otherwise slot 0 is
    // preferred to slot 1, and -1 means no device.
    if (Filled(sActiveJoystick)) return;
    sActiveJoystick = Filled(0) ? 0 : Filled(1) ? 1 : -1;
}

void joy_device_event(uint32_t event_type, int instance_id) {
    const int removed =
        event_type == SDL_JOYDEVICEREMOVED || event_type == SDL_CONTROLLERDEVICEREMOVED;
    const int added = event_type == SDL_JOYDEVICEADDED || event_type == SDL_CONTROLLERDEVICEADDED;
    // SDL sends an instance id when a device is removed but a device index when one is added, so
    // the number is used for removals alone. Additions are found by the scan in joy_refresh_slots.
    if (removed) {
        const int slot = joy_slot_of_instance(instance_id);
        if (slot >= 0) joy_close_slot(slot);
    }
    joy_refresh_slots();
    if (nbl_demo_running()) {
        joy_select_active_slot();
        return;
    }
    // A stick that comes while the game has none gets the game's stick set up again.
    if (added && bJoystickPolled && sActiveJoystick < 0) LoadJoystickCalibration(9, 9, 1, 1);
}

// Gives up devices that the bindings now claim. The refresh at the end may fill the freed slots
// with other devices, while joy_open_device turns the bound ones away unless the test switch
// ignores bindings.
void joy_release_bound_devices() {
    for (int slot = 0; slot < JOYSTICK_SLOT_COUNT; ++slot) {
        if (!aJoystickSlot[slot].joystick ||
            !bindings_joystick_is_bound(aJoystickSlot[slot].joystick))
            continue;
        if (sActiveJoystick == slot) sActiveJoystick = -1;
        joy_close_slot(slot);
    }
    joy_refresh_slots();
}

// Ends the use of the devices but keeps the chosen modes, the debug and rumble switches and
// sActiveJoystick; ResetJoystickState clears those too.
void joy_shutdown() {
    for (int slot = 0; slot < JOYSTICK_SLOT_COUNT; ++slot)
        joy_close_slot(slot);
    bJoystickPolled = 0;
    bJoystickFlightActive = 0;
    bThrottleButtonHeld = 0;
    bindings_close_devices();
}

// The same number can mean different axes: a controller uses SDL's mapped order, with the right
// stick at 2 and 3, while a raw joystick uses the device's own order. An empty slot or a missing
// axis reads 0, the centre.
int joy_slot_axis(int slot, int axis) {
    if (!Filled(slot) || axis < 0) return 0;
    const JoystickSlot& s = aJoystickSlot[slot];
    if (s.controller)
        return axis < SDL_CONTROLLER_AXIS_MAX
                   ? SDL_GameControllerGetAxis(s.controller, SDL_GameControllerAxis(axis))
                   : 0;
    return axis < SDL_JoystickNumAxes(s.joystick) ? SDL_JoystickGetAxis(s.joystick, axis) : 0;
}

// A controller offers buttons 0 to 3 here, SDL's A, B, X and Y, and higher numbers read 0. A raw
// joystick offers as many as it has.
int joy_slot_button(int slot, int button) {
    if (!Filled(slot) || button < 0) return 0;
    const JoystickSlot& s = aJoystickSlot[slot];
    if (s.controller)
        return button < 4
                   ? SDL_GameControllerGetButton(s.controller, SDL_GameControllerButton(button))
                   : 0;
    return button < SDL_JoystickNumButtons(s.joystick) ? SDL_JoystickGetButton(s.joystick, button)
                                                       : 0;
}

// ---- Reads ----

int joy_axis_to_steps(int value) {
    const int magnitude = value < 0 ? -value : value;
    if (magnitude <= 8192) return 0;
    const int steps = (9 * magnitude - 73728) / 24575;
    return value < 0 ? -steps : steps;
}

int joy_read_stick(int stick, JoystickReading* record) {
    bJoystickPolled = 1;
    // SDL's joystick state is brought up to date here, so the read does not depend on the event
    // queue having been pumped just before.
    if (JoysticksUp()) SDL_JoystickUpdate();
    joy_refresh_slots();
    if (stick < 0 || stick >= JOYSTICK_SLOT_COUNT || !Filled(stick)) return 0;
    JoystickReading reading = {};
    // Moves SDL's -32768..32767 to 0..65535 with the centre at 32768, the range that
    // joy_stick_range reports.
    reading.x = uint32_t(joy_slot_axis(stick, 0) + 32768);
    reading.y = uint32_t(joy_slot_axis(stick, 1) + 32768);
    uint32_t buttons;
    if (joy_flight_handler_installed() && joy_mode_is_extended()) {
        // In flight the right trigger fires too; the second button is the pad's own business.
        buttons = (joy_slot_button(stick, 0) || aJoystickSlot[stick].trigger_latch[1]) ? 1 : 0;
    } else {
        buttons = (joy_slot_button(stick, 0) ? 1u : 0u) | (joy_slot_button(stick, 1) ? 2u : 0u);
    }
    // Each stick has its own pair of bits: stick 0 uses bits 0 and 1, stick 1 bits 2 and 3. The
    // first button of stick 1 therefore gives 4.
    reading.buttons = buttons << (2 * stick);
    if (record) *record = reading;
    return 1;
}

int joy_stick_range(int stick, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y) {
    if (!Filled(stick)) return 0;
    if (min_x) *min_x = 0;
    if (max_x) *max_x = 65535;
    if (min_y) *min_y = 0;
    if (max_y) *max_y = 65535;
    return 1;
}

void ReadJoystickStick(JoystickState* record, int stick, int32_t fallback) {
    // All three start at the fallback, so whatever JoystickPosition leaves unwritten reads as
    // that. A failed read also gives up the active stick, and the record is still filled.
    int32_t x = fallback, y = fallback, buttons = fallback;
    if (JoystickPosition(&x, &y, &buttons, stick, fallback) != 0) sActiveJoystick = -1;
    if (record) *record = {x, y, buttons};
}

int joy_read_demo_stick(JoystickState* record) {
    const int slot = joy_active_filled_slot();
    JoystickState state = {};
    if (slot >= 0) {
        state.x = joy_axis_to_steps(joy_slot_axis(slot, 0));
        state.y = joy_axis_to_steps(joy_slot_axis(slot, 1));
        for (int b = 0; b < 4; ++b)
            if (joy_slot_button(slot, b)) state.buttons |= 1 << b;
        // Stored as well as returned, because joy_flight_extras takes the main stick from
        // aJoystickState. Without a device the record gets zeros and the stored state stays as it
        // was.
        aJoystickState[slot] = state;
    }
    if (record) *record = state;
    return slot >= 0;
}

// Returns how many extra axes were found, 0 to 2, in raw SDL units. With an active device a
// missing axis is written as 0; without one the outputs are left untouched. A second axis is
// counted just together with a first.
int joy_read_extra_axes(int* a, int* b) {
    const int slot = joy_active_filled_slot();
    if (slot < 0) return 0;
    const JoystickSlot& s = aJoystickSlot[slot];
    int found = 0, first = 0, second = 0;
    if (s.controller) {
        if (ControllerBindsAxis(s.controller, SDL_CONTROLLER_AXIS_RIGHTX)) {
            first = joy_slot_axis(slot, SDL_CONTROLLER_AXIS_RIGHTX);
            found = 1;
            if (ControllerBindsAxis(s.controller, SDL_CONTROLLER_AXIS_RIGHTY)) {
                second = joy_slot_axis(slot, SDL_CONTROLLER_AXIS_RIGHTY);
                found = 2;
            }
        }
    } else if (SDL_JoystickNumAxes(s.joystick) >= 3) {
        first = joy_slot_axis(slot, 2);
        found = 1;
        if (SDL_JoystickNumAxes(s.joystick) >= 4) {
            second = joy_slot_axis(slot, 3);
            found = 2;
        }
    }
    // A throttle or a second stick in the other slot.
    if (found == 0 && Filled(1 - slot)) {
        first = joy_slot_axis(1 - slot, 0);
        second = joy_slot_axis(1 - slot, 1);
        found = 2;
    }
    if (a) *a = first;
    if (b) *b = second;
    return found;
}

// ---- Flight ----

void joy_set_throttle_from_axis(int value) {
    const JoystickFlightHooks& h = joystickFlightHooks;
    // Without the three speed hooks the axis is ignored.
    if (!h.change_player_speed || !h.player_speed || !h.player_max_speed) return;
    // 64 bits: a top speed of 128 or more would overflow 32.
    const int64_t travel = 32767 - int64_t(int16_t(value));
    // The far negative end of the axis is full speed and the far positive end is 0, in 1/256 of
    // the top speed's unit. With a top speed of 100, value -32768 gives 25600, 0 gives 12799 and
    // 32767 gives 0. The hook receives the difference from the current speed, so player_speed has
    // to use the same 1/256 unit.
    const int32_t target = int32_t(travel * h.player_max_speed() * 256 / 65535);
    h.change_player_speed(target - h.player_speed());
}

void joy_flight_extras() {
    // Set before the refreshes below, which stop the motors while it is 0.
    bJoystickFlightActive = 1;
    const JoystickFlightHooks& h = joystickFlightHooks;
    const int slot = joy_active_filled_slot();
    if (!(joy_flight_handler_installed() || nbl_demo_running()) || !joy_mode_is_extended() ||
        slot < 0 || !h.pilot_input) {
        joy_rumble_refresh();
        return;
    }
    // Comes before the refresh, so the question whether the afterburner burns is asked after this
    // press has been passed on.
    if (joy_slot_button(slot, 2) && h.afterburn) h.afterburn();
    joy_rumble_refresh();

    int16_t* input = h.pilot_input;
    // This is the stored reading and not a new one, so the main stick has to be read earlier in
    // the frame.
    const JoystickState& stick = aJoystickState[slot];
    enum { PITCH = 0, YAW = 1, ROLL = 2 };
    if (nJoystickMode == JOYSTICK_MODE_2AXIS) {
        // While button 3 is held, x rolls and y drives the throttle, halved and reversed: y = -9
        // gives 4. Pitch and yaw are held at 0 so that the same movement does not steer as well.
        if (joy_slot_button(slot, 3)) {
            bThrottleButtonHeld = 1;
            input[PITCH] = 0;
            input[YAW] = 0;
            input[ROLL] = int16_t(stick.x);
            if (h.throttle) h.throttle(-(stick.y / 2));
        } else if (bThrottleButtonHeld) {
            bThrottleButtonHeld = 0;
            input[ROLL] = 0;
            input[YAW] = int16_t(stick.x);
            input[PITCH] = int16_t(-stick.y);
        }
        return;
    }

    int a = 0, b = 0;
    const int extra = joy_read_extra_axes(&a, &b);
    if (extra == 0) return;
    const int e = joy_axis_to_steps(a);
    // Halved like the 2-axis throttle, so a full deflection of 9 steps becomes 4.
    const int f = extra == 2 ? joy_axis_to_steps(b) / 2 : 0;
    auto change_throttle = [&] {
        // With a single extra axis the throttle hook is not called at all, which leaves the speed
        // to other controls.
        if (extra == 2 && h.throttle) h.throttle(-f);
    };
    switch (nJoystickAxesMode) {
    case AXES_TWIN_STICK_ROLL:
        input[ROLL] = int16_t(e);
        change_throttle();
        break;
    case AXES_TWIN_STICK_YAW:
        // In the yaw layouts the extra axis takes over yaw, so the main stick's x moves to roll.
        // The roll layouts write roll alone and leave yaw as the main stick set it.
        input[ROLL] = int16_t(stick.x);
        input[YAW] = int16_t(e);
        change_throttle();
        break;
    case AXES_HOTAS_YAW:
        input[ROLL] = int16_t(stick.x);
        input[YAW] = int16_t(e);
        // Gets the raw axis and not the steps: here its position sets the speed itself, while the
        // twin-stick layouts send a change.
        if (extra == 2) joy_set_throttle_from_axis(b);
        break;
    case AXES_HOTAS_ROLL:
        input[ROLL] = int16_t(e);
        if (extra == 2) joy_set_throttle_from_axis(b);
        break;
    case AXES_LINEAR_THROTTLE:
        // A pad with two extra axes uses the second, which is vertical on a right stick. A raw
        // joystick uses its first extra axis.
        joy_set_throttle_from_axis(extra == 2 && aJoystickSlot[slot].controller ? b : a);
        break;
    case AXES_RUDDER_YAW:
        input[ROLL] = int16_t(stick.x);
        input[YAW] = int16_t(e);
        break;
    case AXES_RUDDER_ROLL:
        input[ROLL] = int16_t(e);
        break;
    default:
        break;
    }
}

void joy_poll_flight() {
    joy_flight_extras();
    // The demo gets the extras above but not the bindings' frame work, which needs the game's own
    // flight handler to be installed.
    if (joy_flight_handler_installed()) bindings_frame();
}

void joy_reset_flight() {
    bindings_reset_flight();
    bJoystickFlightActive = 0;
    bThrottleButtonHeld = 0;
    // The pending request is dropped before the motors stop, so a refresh in the next flight does
    // not revive it.
    s_rumble = {};
    joy_stop_rumble();
}

// ---- Rumble ----

void joy_rumble_weapon(int weapon_class) {
    struct Preset {
        uint16_t low, high;
        uint32_t ms;
    };
    static const Preset kWeapon[8] = {
        {24576, 30720, 75},  {30720, 24576, 90},  {30720, 24576, 90},  {36864, 24576, 150},
        {34816, 22528, 170}, {32768, 26624, 180}, {36864, 22528, 170}, {40960, 26624, 200},
    };
    // The table covers classes 25 to 32, and the check keeps the index within 0..7. Class 25 uses
    // the first row, 75 ms long, and class 32 the last, 200 ms long.
    if (weapon_class < 25 || weapon_class > 32) return;
    const Preset& p = kWeapon[weapon_class - 25];
    joy_rumble_request(p.low, p.high, p.ms);
}

// Three strengths: 1 to 15 is light, 16 to 63 medium and 64 or more heavy. Zero or negative damage
// gives no rumble.
void joy_rumble_damage(int amount) {
    if (amount <= 0) return;
    if (amount <= 15)
        joy_rumble_request(22528, 28672, 90);
    else if (amount >= 64)
        joy_rumble_request(40960, 36864, 180);
    else
        joy_rumble_request(30720, 32768, 130);
}

// Stepped like the damage rumble, with 1 to 9 light, 10 to 29 medium and 30 or more heavy.
void joy_rumble_collision(int impact_speed) {
    if (impact_speed <= 0) return;
    if (impact_speed <= 9)
        joy_rumble_request(26624, 20480, 110);
    else if (impact_speed >= 30)
        joy_rumble_request(45056, 30720, 220);
    else
        joy_rumble_request(34816, 26624, 160);
}

void joy_rumble_request(uint16_t low, uint16_t high, uint32_t duration_ms) {
    if (!bJoystickRumble) return;
    const uint32_t now = clock_now_ms();
    uint32_t end = now + duration_ms;
    // An end of 0 means that no request is pending, so a sum that wraps to exactly 0 is moved on
    // by 1 ms.
    if (end == 0) end = 1;
    // Tick counts wrap: compare them through their difference.
    const int running = s_rumble.end_ms != 0 && !SDL_TICKS_PASSED(now, s_rumble.end_ms);
    if (!running) {
        s_rumble = {low, high, end};
    } else {
        // Overlapping requests take the stronger value per motor and the later end. With
        // 30720/24576 running for 50 ms more, a new 22528/28672 for 90 ms gives 30720/28672 for 90
        // ms, so a weak hit does not cut a strong one short.
        s_rumble.low = std::max(s_rumble.low, low);
        s_rumble.high = std::max(s_rumble.high, high);
        if (!SDL_TICKS_PASSED(s_rumble.end_ms, end)) s_rumble.end_ms = end;
    }
    joy_rumble_refresh();
}

void joy_rumble_refresh() {
    if (!bJoystickRumble) return;
    const int slot = joy_active_filled_slot();
    if (!bJoystickFlightActive || slot < 0) {
        joy_stop_rumble();
        return;
    }
    // The active device has changed while another one was rumbling, and that one would run on
    // until its last pulse ended.
    if (s_rumbling_slot >= 0 && s_rumbling_slot != slot) joy_stop_rumble();
    const JoystickFlightHooks& h = joystickFlightHooks;
    const int burning = h.afterburner_burning && h.afterburner_burning();
    // The afterburner is a base level, and a pending request can raise it but not lower it. When
    // the request expires the rumble falls back to this level.
    uint16_t low = burning ? 24576 : 0;
    uint16_t high = burning ? 12288 : 0;
    if (s_rumble.end_ms != 0) {
        if (SDL_TICKS_PASSED(clock_now_ms(), s_rumble.end_ms)) {
            s_rumble = {};
        } else {
            low = std::max(low, s_rumble.low);
            high = std::max(high, s_rumble.high);
        }
    }
    // Each frame renews a short rumble, so a stalled game does not leave the motors running.
    if (low > 0 || high > 0)
        RumbleSlot(slot, low, high, 100);
    else
        joy_stop_rumble();
}

void joy_stop_rumble() {
    const int slot = s_rumbling_slot;
    // Zero strength is sent just to a device that is still open and has accepted a rumble. The
    // slot number is forgotten in either case, so a second call does nothing.
    if (Filled(slot) && aJoystickSlot[slot].rumble_state == 1 && JoysticksUp())
        RumbleDevice(aJoystickSlot[slot], 0, 0, 0);
    s_rumbling_slot = -1;
}

// A request that has run out still shows here until the next joy_rumble_refresh clears it.
JoystickRumbleRequest joy_rumble_pending() {
    return s_rumble;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next. The flight hooks stay: they are registered once per program.
void ResetJoystickState() {
    for (int slot = 0; slot < JOYSTICK_SLOT_COUNT; ++slot) {
        joy_close_slot(slot);
        // joy_close_slot keeps the trigger latches, so the empty slot is written once more to
        // clear them too.
        aJoystickSlot[slot] = kEmptySlot;
    }
    nJoystickMode = 0;
    nJoystickAxesMode = 0;
    bJoystickDebug = 0;
    bJoystickRumble = 0;
    sActiveJoystick = -1;
    std::fill(std::begin(aJoystickState), std::end(aJoystickState), JoystickState{});
    bJoystickFlightActive = 0;
    bThrottleButtonHeld = 0;
    bJoystickPolled = 0;
    s_rumble = {};
    s_rumbling_slot = -1;
    s_is_virtual_for_test = nullptr;
    s_ignore_bindings_for_test = 0;
}
