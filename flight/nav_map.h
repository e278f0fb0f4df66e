// The nav maps: the in-flight map of the mission's nav points and the briefing's map.
//
// Game thread only.
#pragma once

#include <cstdint>

// The map shows its scaled view.
extern int32_t bMapScaled;
