// The nav maps: the in-flight map of the mission's nav points and the briefing's map.
//
// Game thread only.
#pragma once

#include <cstdint>

// The map shows its scaled view.
extern int32_t bMapScaled;
// 1 while the in-flight nav map runs; the cockpit message line takes no new messages then.
extern int32_t bNavMapOpen;

// The in-flight nav map, until a key, a click or Escape (the nav computer page's key).
void RunNavScan();
// The briefing's nav map of the mission loaded; 1 when the scene buffer could be made again.
int ShowBriefingNavMap();

// Every global of this module back to its start value (for tests that run one after another).
void ResetNavMapState();
