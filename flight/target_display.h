// The VDU pages of the damage report (left VDU mode 2) and the target display (right VDU
// mode 3), painted through UpdateVdus.
//
// Game thread only.
#pragma once

#include <cstdint>

// Updates left in the damage report's current phase; the page's key sets it to 0 to show the
// next damaged component at once.
extern int16_t nDamagePageTimer;

void DrawDamageReport();
// Every cockpit update while the damage report shows.
void UpdateDamageReport();
void DrawTargetDisplay();
// Every cockpit update while the target display shows.
void UpdateTargetDisplay();

// Every global of this module back to its start value (for tests that run one after another).
void ResetTargetDisplayState();
