// The VDU pages of the damage report (left VDU mode 2) and the target display (right VDU
// mode 3), painted through UpdateVdus.
//
// Game thread only.
#pragma once

#include <cstdint>

// Updates left in the damage report's current phase; the page's key sets it to 0 to show the
// next damaged component at once.
extern int16_t nDamagePageTimer;
extern int8_t cDamagedUnits; // damaged components at the last count
extern int8_t cDamageShown;  // the component the cycle shows (or showed last)
extern int8_t cDamageLevel;  // its level
extern int16_t bDamageBlink; // 1 when the next phase shows a component
// The target the page was drawn for; -1 none.
extern int8_t cShownTarget;

// The component marks' offsets from the page's anchor, and the armour facings' rectangles
// (left, top, right, bottom) relative to the right VDU's top-left corner.
extern const int16_t kDamageMarkOffset[9][2];
extern const int16_t kTargetFacingRect[4][4];

void DrawDamageReport();
// Every cockpit update while the damage report shows.
void UpdateDamageReport();
void DrawTargetDisplay();
// Every cockpit update while the target display shows.
void UpdateTargetDisplay();

// Every global of this module back to its start value (for tests that run one after another).
void ResetTargetDisplayState();
