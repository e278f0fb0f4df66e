// Joysticks and controller modes: the state start-up sets before SDL runs.
#pragma once

#include <cstdint>
union SDL_Event;

extern int32_t nJoystickMode;      // 0 "original", 1 "4button-2axis", 2 "4button-4axis"
extern int32_t nJoystickAxesMode;  // 0 "twin-stick-roll" .. 6 "rudder-roll"
extern uint8_t bJoystickDebug;
extern uint8_t bJoystickRumble;
extern int16_t sActiveJoystick;

constexpr int JOYSTICK_MODE_COUNT = 3;
constexpr int JOYSTICK_AXES_MODE_COUNT = 7;
extern const char* const kJoystickModeNames[JOYSTICK_MODE_COUNT];
extern const char* const kJoystickAxesModeNames[JOYSTICK_AXES_MODE_COUNT];

// 1 when the name matched exactly and the mode changed; 0 for an unknown name.
int joy_set_controller_mode(const char* name);
int joy_set_axes_mode(const char* name);
void joy_enable_debug();
void joy_enable_rumble();
void joy_shutdown();

// The game's stick per slot, in steps of -9..9, with button bits.
constexpr int JOYSTICK_SLOT_COUNT = 2;
struct JoystickState {
    int32_t x, y, buttons;
};
extern JoystickState aJoystickState[JOYSTICK_SLOT_COUNT];

// One stick as the old joystick driver reported it: x and y 0..65535, a word that stays 0, the
// buttons (stick 1's two bits sit at bits 2 and 3).
struct JoystickReading {
    uint32_t x, y, zero, buttons;
};
// 1 with the reading; 0 when the slot is empty or the stick index is 2 or more.
int joy_read_stick(int stick, JoystickReading* record);
// 1 with 0, 65535, 0, 65535; 0 for an empty slot.
int joy_stick_range(int stick, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y);

// Entry points of the event pumps (platform/events.h).
void joy_log_event(const SDL_Event* event);
void joy_button_event(int instance_id, int button, int pressed, int from_controller);
void joy_trigger_event(int instance_id, int axis, int value);
void joy_hat_event(int instance_id, int hat, int value);
void joy_device_event(uint32_t event_type, int instance_id);
// Rewrites a button or hat event into a key event, or into type 0 when it is dropped.
void joy_translate_demo_event(SDL_Event* event, int in_flight);
// Resets the bindings' flight state and stops any rumble; the presenter calls it after a flight.
void joy_reset_flight();
// The per-frame flight work of the joystick layer: the sticks read into aJoystickState.
void joy_poll_flight();
// Controller rumble for a shot of the weapon class, a hit of the amount and a collision at the
// impact speed.
void joy_rumble_weapon(int weapon_class);
void joy_rumble_damage(int amount);
void joy_rumble_collision(int impact_speed);


// Every global of this module back to its start value (for tests that run one after another).
void ResetJoystickState();
