// Stand-in state for the autopilot: it never engages.
#include "flight/autopilot.h"

int32_t nAutopilotState = 0;
