// Joystick calibration: the stick's steps and thresholds, the calibrated button read with its
// double press, and the idle callbacks that let the stick drive the pointer and the buttons.
#pragma once

#include <cstdint>

// A second press within the double-press time x this scale counts as a double press.
extern int16_t sJoystickDoublePressScale;

void LoadJoystickCalibration(int steps_x, int steps_y, int threshold_x, int threshold_y);
// The calibrated button read of a raw button word.
void ReadJoystickButtons(int raw);
// 1 when the button slot was double-pressed.
int JoystickDoublePressed(int slot);
// Idle callbacks: the stick as the rooms' pointer, and its buttons as keys.
void JoystickMouseCallback();
void JoystickButtonCallback();
// The calibration screen the rooms open with J.
void CalibrateJoystick();

// Every global of this module back to its start value (for tests that run one after another).
void ResetJoystickCalibrationState();
