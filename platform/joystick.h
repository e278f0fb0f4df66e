// Joysticks and controller modes: the state start-up sets before SDL runs.
#pragma once

#include <cstdint>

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
