// Stand-ins, enough for start-up and teardown to run headless; the modules named below
// replace them.
#include "platform/dib.h"
#include "platform/presenter.h"
#include "platform/startup.h"

#include <cstdlib>
#include <cstring>

// The joystick's pointer callback of the rooms, until the joystick calibration lands.
void JoystickMouseCallback() {}

// The joystick layer's flight state, until the joystick layer lands.
#include "platform/joystick.h"
void joy_reset_flight() {}
