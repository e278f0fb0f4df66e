// The autopilot: the jump to the next nav point and the flown scenes that steer by it.
//
// Game thread only.
#pragma once

#include <cstdint>

// 0 the pilot flies; 1 a cinematic holds the flight; 2 a flown scene on scripted paths; 4 while
// the autopilot jumps.
extern int32_t nAutopilotState;
// Ships of slots 1-9 other than the wingman that came along on the last jump.
extern int16_t sAutopilotShipCount;

// The refusals, shown on the right VDU.
extern const char kAutopilotAlreadyNear[]; // "Already Near"
extern const char kAutopilotEnemyNear[];   // "Enemy Near"
extern const char kAutopilotHazardNear[];  // "Hazard Near"

// The jump to the next nav point.
void EngageAutopilot();
// 1 when the autopilot may engage now; with show_reason the refusal is shown.
int CanEngageAutopilot(int show_reason);
// 1 when an enemy ship of slots 0-9 has its centre within `range` units of the slot's centre.
int16_t EnemyShipWithin(int slot, int16_t range);
// The fly-by before the jump: `frames` simulated and drawn steps from the view, the player
// neither hurt nor colliding. 0 when it ran its course.
int RunAutopilotCamera(int view, int object, int frames);
// 1 when the slot's formation is led by the player.
int32_t IsLedByPlayer(int slot);
// The slot's set speed in whole units per step, and its velocity along its nose.
void SetShipSpeed(int slot, int16_t speed);
// Moves a ship to its place behind the player: its own formation place when the player leads
// it, else the next place of the autopilot's rows (`row` counts them).
void PlaceInAutopilotFormation(int slot, int16_t& row);

// Every global of this module back to its start value (for tests that run one after another).
void ResetAutopilotState();
