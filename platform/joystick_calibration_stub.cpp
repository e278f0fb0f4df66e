// Stand-ins for the joystick calibration: nothing is calibrated or read, and no button is ever
// double-pressed.
#include "platform/joystick_calibration.h"

#include "platform/standin_log.h"

int16_t sJoystickDoublePressScale = 1;

void LoadJoystickCalibration(int, int, int, int) {
    standin_note("LoadJoystickCalibration");
}
void ReadJoystickButtons(int) {
    standin_note("ReadJoystickButtons");
}
int JoystickDoublePressed(int) {
    standin_note("JoystickDoublePressed");
    return 0;
}
void JoystickMouseCallback() {
    standin_note("JoystickMouseCallback");
}
void JoystickButtonCallback() {
    standin_note("JoystickButtonCallback");
}
void CalibrateJoystick() {
    standin_note("CalibrateJoystick");
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetJoystickCalibrationState() {
    sJoystickDoublePressScale = 1;
}
