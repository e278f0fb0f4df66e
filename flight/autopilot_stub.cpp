// Stand-in state for the autopilot: it never engages.
#include "flight/autopilot.h"

#include "platform/standin_log.h"

int32_t nAutopilotState = 0;

void EngageAutopilot() {
    standin_note("EngageAutopilot");
}
int CanEngageAutopilot(int) {
    standin_note("CanEngageAutopilot");
    return 0;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetAutopilotState() {
    nAutopilotState = 0;
}
