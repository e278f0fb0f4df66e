// The autopilot: the jump to the next nav point and the flown scenes that steer by it.
//
// Game thread only.
#pragma once

#include <cstdint>

// 0 idle; 2 a flown scene on scripted paths; 4 while the autopilot jumps.
extern int32_t nAutopilotState;

// The jump to the next nav point.
void EngageAutopilot();
// 1 when the autopilot may engage now; with show_reason the refusal is shown.
int CanEngageAutopilot(int show_reason);

// Every global of this module back to its start value (for tests that run one after another).
void ResetAutopilotState();
