// The bar: the bartender and the seated pilots to talk to, the killboard, and the doors to the
// barracks and the simulator.
#pragma once

#include <cstdint>

// The next visit fades the bar's picture in.
extern int32_t bFadeInBar;

constexpr int16_t BAR_TO_BARRACKS = 4; // the barracks door, or a lobby sortie
constexpr int16_t BAR_TO_SIMULATOR = 5;

// BAR_TO_BARRACKS or BAR_TO_SIMULATOR.
int16_t RunBar();

// Every global of this module back to its start value (for tests that run one after another).
void ResetBarState();
