// Joystick calibration: the stick's steps and thresholds, the calibrated button read with its
// double press, and the idle callbacks that let the stick drive the pointer and the buttons.
// The calibration is kept in "j.cal" in the data folder: seven little-endian 16-bit values,
// the stick number, the upper-left x and y, the lower-right x and y and the centre x and y.
#pragma once

#include <cstdint>

constexpr const char* JOYSTICK_CALIBRATION_FILE = "j.cal";
constexpr int JOYSTICK_CALIBRATION_BYTES = 14;

// A second press within the double-press time x this scale counts as a double press.
extern int16_t sJoystickDoublePressScale;
// The double-press time in ticks of nTimerTicks (the flight keys read it too).
extern int32_t nDoublePressTicks;
// Pixels per step the stick moves the pointer in the rooms (1 or 2).
extern int16_t sJoystickCursorSpeed;

struct JoystickCalibration {
    int32_t centre_x, centre_y;
    int32_t min_x, max_x, min_y, max_y; // the raw range positions are clamped to
    int32_t step_neg_x, step_pos_x;     // raw units per step below and above the centre
    int32_t step_neg_y, step_pos_y;
    int32_t steps_x, steps_y;         // steps per side the dialogue uses; 0 means 9
    int32_t threshold_x, threshold_y; // a step count at or below this reads 0
    int32_t fallback;                 // what a read gives for a missing stick
};
extern JoystickCalibration joystickCalibration;

// Per slot, from the last ReadJoystickButtons.
struct JoystickButtonFlags {
    int16_t changed[2]; // buttons 0 and 1
    int16_t double_press[2];
    int16_t buttons;           // of the last read
    int32_t press_tick[2];     // nTimerTicks of each button's last press
    int16_t pressed_before[2]; // whether press_tick holds a press yet
};
extern JoystickButtonFlags aJoystickButtonFlags[2];

// The message box the dialogue shows its steps in, registered by the engine at start-up;
// unset, the steps are only written to the log.
struct CalibrationBoxHooks {
    void (*show)(const char* text);
    void (*close)();
};
void joycal_set_box_hooks(const CalibrationBoxHooks* hooks);

// Tests: where the calibration reads its sticks and their ranges instead of the joystick
// service (null: the service again). The contracts of JoystickPosition and JoystickRange: 0 with
// the answer, 1 for a missing stick.
struct JoystickStickSource {
    int (*read)(int32_t* x, int32_t* y, int32_t* buttons, int stick, int32_t fallback);
    int (*range)(int stick, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y);
};
void joycal_set_stick_source_for_test(const JoystickStickSource* source);

void LoadJoystickCalibration(int steps_x, int steps_y, int threshold_x, int threshold_y);
// The active stick into aJoystickState of its slot as steps; 1, or 0 without a stick.
int ReadStickSteps();
// Reads the active stick (raw = 1: uncalibrated) and sets the button flags of its slot.
void ReadJoystickButtons(int raw);
// 1 when the slot's second button was double-pressed at its last read.
int JoystickDoublePressed(int slot);
// The calibration dialogue (Ctrl+J in flight, J in the rooms). Escape or a quit request ends
// it with the calibration and j.cal as they were.
void CalibrateJoystick();
// Idle callbacks: the stick as the rooms' pointer, and its buttons as pointer buttons.
void JoystickMouseCallback();
void JoystickButtonCallback();

// Every global of this module back to its start value (for tests that run one after another).
void ResetJoystickCalibrationState();
