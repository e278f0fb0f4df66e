// Joysticks and controller modes: two SDL device slots with hot-plugging behind the old two-stick
// joystick service, the controller and axes modes, pad buttons, hats and triggers as the game's
// keys, view cycling, the comms menu on the d-pad, rumble and the debug log.
//
// Game thread, except the view key's release, which SDL's timer thread pushes.
#pragma once

#include <cstdint>
union SDL_Event;

extern int32_t nJoystickMode;     // 0 "original", 1 "4button-2axis", 2 "4button-4axis"
extern int32_t nJoystickAxesMode; // 0 "twin-stick-roll" .. 6 "rudder-roll"
extern uint8_t bJoystickDebug;
extern uint8_t bJoystickRumble;
extern int16_t sActiveJoystick;

constexpr int JOYSTICK_MODE_COUNT = 3;
constexpr int JOYSTICK_AXES_MODE_COUNT = 7;
extern const char* const kJoystickModeNames[JOYSTICK_MODE_COUNT];
extern const char* const kJoystickAxesModeNames[JOYSTICK_AXES_MODE_COUNT];

enum : int32_t {
    JOYSTICK_MODE_ORIGINAL = 0,
    JOYSTICK_MODE_2AXIS = 1,
    JOYSTICK_MODE_4AXIS = 2,
};
enum : int32_t {
    AXES_TWIN_STICK_ROLL = 0,
    AXES_TWIN_STICK_YAW = 1,
    AXES_HOTAS_YAW = 2,
    AXES_HOTAS_ROLL = 3,
    AXES_LINEAR_THROTTLE = 4,
    AXES_RUDDER_YAW = 5,
    AXES_RUDDER_ROLL = 6,
};

// 1 when the name matched exactly and the mode changed; 0 for an unknown name.
int joy_set_controller_mode(const char* name);
int joy_set_axes_mode(const char* name);
void joy_enable_debug();
void joy_enable_rumble();
// 1 when the controller mode is not "original".
int joy_mode_is_extended();
// 1 when the active slot holds a mapped game controller.
int joy_active_is_controller();
// Closes both slots and the bindings' devices; the flight flags and the comms highlight clear.
void joy_shutdown();

// The game's stick per slot, in steps of -9..9, with button bits.
constexpr int JOYSTICK_SLOT_COUNT = 2;
struct JoystickState {
    int32_t x, y, buttons;
};
extern JoystickState aJoystickState[JOYSTICK_SLOT_COUNT];

extern uint8_t bJoystickFlightActive; // set by every joy_poll_flight until the flight ends
extern uint8_t bThrottleButtonHeld;   // "4button-2axis": Y turns the stick into roll and throttle
extern uint8_t bJoystickPolled;       // the game has read its stick at least once

// One stick as the old joystick driver reported it: x and y 0..65535, a word that stays 0, the
// buttons (stick 1's two bits sit at bits 2 and 3).
struct JoystickReading {
    uint32_t x, y, zero, buttons;
};
// 1 with the reading; 0 when the slot is empty or the stick index is 2 or more.
int joy_read_stick(int stick, JoystickReading* record);
// 1 with 0, 65535, 0, 65535; 0 for an empty slot.
int joy_stick_range(int stick, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y);
// One stick through the joystick service; a stick that cannot be read gives `fallback` in all
// its fields and clears sActiveJoystick.
void ReadJoystickStick(JoystickState* record, int stick, int32_t fallback);
// The active slot as steps (buttons 0..3 as bits 1, 2, 4, 8), also stored in its
// aJoystickState; 0 with the record zeroed when no slot is active.
int joy_read_demo_stick(JoystickState* record);
// -9..9: 0 within 8192 of the centre, else sign(v) x (9 |v| - 73728) / 24575.
int joy_axis_to_steps(int value);

// Devices.
// Closes slots whose device went away and opens attached devices into free slots; while
// SR1_PRISM_VIRTUAL_PAD or SR1_PRISM_VIRTUAL_HOTAS is set only virtual devices are used.
void joy_refresh_slots();
void joy_open_device(int device_index);
void joy_close_slot(int slot);
void joy_select_active_slot();
// The filled slot of an SDL instance id, else -1.
int joy_slot_of_instance(int instance_id);
// The SDL instance id in the slot, -1 when empty.
int joy_slot_instance(int slot);
// 1 when the slot holds a mapped game controller.
int joy_slot_is_controller(int slot);
// 0 rumble not tried yet, 1 works, -1 refused or none.
int joy_slot_rumble_state(int slot);
// The controller's axis (mapped) or the raw axis; 0 for a missing axis or an empty slot.
int joy_slot_axis(int slot, int axis);
// A mapped controller answers only buttons 0..3 (A, B, X, Y).
int joy_slot_button(int slot, int button);
// The extra axes beyond the stick; the number found (0..2).
int joy_read_extra_axes(int* a, int* b);
// Closes the slots whose devices the bindings now use, then refreshes.
void joy_release_bound_devices();

// Entry points of the event pumps (platform/events.h).
void joy_log_event(const SDL_Event* event);
void joy_button_event(int instance_id, int button, int pressed, int from_controller);
void joy_trigger_event(int instance_id, int axis, int value);
void joy_hat_event(int instance_id, int hat, int value);
void joy_device_event(uint32_t event_type, int instance_id);
// A game button (0..16) pressed or released.
void joy_action_button(int button, int pressed);
// Rewrites a button or hat event into a key event, or into type 0 when it is dropped.
void joy_translate_demo_event(SDL_Event* event, int in_flight);
// One line of the joystick debug log on standard output, flushed; nothing while it is off.
void joy_debug_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A view's F key (its game scan code, 59..68), down twice now and up 120 ms later.
void joy_press_view_key(int scan_code);
// The view button (game button 16), offered to the flight as a pad's is.
void joy_view_button();
// The scan code a game button stands for; 0 none.
int joy_button_scan_code(int button);
// A key-up and then a key-down of the scan code on the game's queue: the fresh-key waits need
// the release first.
void joy_post_key_tap(int scan_code);

// Flight.
// Resets the bindings' flight state and stops any rumble; the presenter calls it after a flight.
void joy_reset_flight();
// The per-frame flight work of the joystick layer: the afterburner button, the modes' extra
// axes, the rumble, then the bindings' frame.
void joy_poll_flight();
void joy_flight_extras();
// The player's set speed from a throttle axis: fully forward full speed, fully back none.
void joy_set_throttle_from_axis(int value);

// Rumble for a shot of the weapon class, a hit of the amount and a collision at the impact speed.
void joy_rumble_weapon(int weapon_class);
void joy_rumble_damage(int amount);
void joy_rumble_collision(int impact_speed);
// Merges with a running request: the stronger motors and the later end.
void joy_rumble_request(uint16_t low, uint16_t high, uint32_t duration_ms);
void joy_rumble_refresh();
void joy_stop_rumble();
struct JoystickRumbleRequest {
    uint16_t low, high;
    uint32_t end_ms; // 0 none
};
JoystickRumbleRequest joy_rumble_pending();

// Game buttons the flight answers for.
constexpr int JOY_BUTTON_DPAD_UP = 12;
constexpr int JOY_BUTTON_DPAD_DOWN = 13;
constexpr int JOY_BUTTON_DPAD_LEFT = 14;
constexpr int JOY_BUTTON_DPAD_RIGHT = 15;
constexpr int JOY_BUTTON_VIEW = 16;
// The flight's answers to a button (flight_button): the button's own key, nothing more, or
// (above 0) the game scan code to send.
constexpr int JOY_BUTTON_OWN = 0;
constexpr int JOY_BUTTON_TAKEN = -1;

// What the joystick layer asks of the flight, registered by the flight at start-up. Unset, the
// game never counts as flying and no flight state is read or changed.
struct JoystickFlightHooks {
    void (*flight_handler)(); // the flight's idle callback: flying while it is installed
    int (*arcade_state)();
    int16_t* pilot_input; // pitch, yaw, roll
    void (*afterburn)();
    void (*throttle)(int32_t delta);
    void (*change_player_speed)(int32_t delta);
    int32_t (*player_speed)();     // 8.8 fixed point
    int32_t (*player_max_speed)(); // whole units
    int (*afterburner_burning)();
    // A game button pressed or let go while flying in the extended modes (and the view button
    // of the bindings), before the layer sends the button's own key; demo: the Nebulon demo's
    // translation asks. JOY_BUTTON_OWN, JOY_BUTTON_TAKEN or a scan code.
    int (*flight_button)(int button, int pressed, int demo);
};
void joy_set_flight_hooks(const JoystickFlightHooks& hooks);
JoystickFlightHooks joy_flight_hooks();

// Tests: which SDL devices count as virtual (null: SDL's own answer). No test machine has a real
// pad to leave closed.
void joy_set_virtual_device_query_for_test(int (*is_virtual)(int device_index));
// Tests: 1 leaves the bindings' claims out, so plain test sticks (which the bindings would claim
// by their names) reach the slots.
void joy_ignore_bindings_for_test(int ignore);

// Every global of this module back to its start value (for tests that run one after another).
void ResetJoystickState();
