// j.cal of any bytes, read as the joystick's start-up reads it over a stick at rest: taken when
// it holds a calibration, else put aside, and every step size left positive.
#include "platform/joystick_calibration.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdio>
#include <cstdlib>

namespace {

int ReadCentred(int32_t* x, int32_t* y, int32_t* buttons, int stick, int32_t) {
    if (stick != 0) return 1;
    *x = *y = 500;
    *buttons = 0;
    return 0;
}

int RangeOfStick(int stick, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y) {
    if (stick != 0) return 1;
    *min_x = *min_y = 0;
    *max_x = *max_y = 1000;
    return 0;
}

const JoystickStickSource kStick = {ReadCentred, RangeOfStick};

} // namespace

FUZZ_TARGET(data, size) {
    EnterFuzzFolder("jcal");
    joycal_set_stick_source_for_test(&kStick);
    if (!WriteFuzzInput(JOYSTICK_CALIBRATION_FILE, data, size)) std::abort();
    const int steps = size ? 1 + data[0] % 12 : 9;
    LoadJoystickCalibration(steps, steps, 1, 1);
    const JoystickCalibration& cal = joystickCalibration;
    if (cal.step_neg_x <= 0 || cal.step_pos_x <= 0 || cal.step_neg_y <= 0 || cal.step_pos_y <= 0)
        std::abort();
    ReadStickSteps();
    std::remove(JOYSTICK_CALIBRATION_FILE);
    ResetJoystickCalibrationState();
    joycal_set_stick_source_for_test(nullptr);
    return 0;
}
