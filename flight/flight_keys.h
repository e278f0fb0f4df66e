// The in-flight keys of every simulation step: the step's pilot input, the player's turn rates,
// the camera keys of view 8 and the step's command key.
#pragma once

#include <cstdint>

// Once per simulation step, first in the step: 0, or -1 when Escape leaves the simulator.
int32_t HandleFlightKeys();
// The keys of view 8 (the external view of a capital ship).
void HandleCameraKeys();
// Moves cViewObject to the next ship; slot 0 ends the search at the latest.
void NextViewObject();
// More or fewer steps per drawn frame, within 1..5.
void ChangeFrameSkip(int delta);

// The missile camera switch: a fired missile is followed from outside.
extern int32_t bMissileCamera;
// A flight message confirming a setting; returns the frames it stays up.
int16_t ShowFlightMessage(int wait, int frames, const char* format, ...);

// Every global of this module back to its start value (for tests that run one after another).
void ResetFlightKeysState();
