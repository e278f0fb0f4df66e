#include "platform/joystick.h"

#include <SDL.h>
#include <cstring>
#include <algorithm>
#include <iterator>

int32_t nJoystickMode = 0;
int32_t nJoystickAxesMode = 0;
uint8_t bJoystickDebug = 0;
uint8_t bJoystickRumble = 0;
int16_t sActiveJoystick = -1;
JoystickState aJoystickState[JOYSTICK_SLOT_COUNT] = {};

const char* const kJoystickModeNames[JOYSTICK_MODE_COUNT] = {"original", "4button-2axis",
                                                             "4button-4axis"};
const char* const kJoystickAxesModeNames[JOYSTICK_AXES_MODE_COUNT] = {
    "twin-stick-roll", "twin-stick-yaw",  "hotas-yaw", "hotas-roll",
    "linear-throttle", "rudder-yaw",      "rudder-roll"};

static int FindMode(const char* name, const char* const* names, int count) {
    for (int i = 0; name && i < count; ++i)
        if (std::strcmp(name, names[i]) == 0) return i;
    return -1;
}

int joy_set_controller_mode(const char* name) {
    int mode = FindMode(name, kJoystickModeNames, JOYSTICK_MODE_COUNT);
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

void joy_enable_debug() { bJoystickDebug = 1; }
void joy_enable_rumble() { bJoystickRumble = 1; }

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetJoystickState() {
    nJoystickMode = 0;
    nJoystickAxesMode = 0;
    bJoystickDebug = 0;
    bJoystickRumble = 0;
    sActiveJoystick = -1;
    std::fill(std::begin(aJoystickState), std::end(aJoystickState), JoystickState{});
}
