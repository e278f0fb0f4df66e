// The palette indices with which texts, VDUs, radar, HUD, nav maps and boxes draw.
#pragma once

#include <cstdint>

constexpr int COLOR_INDEX_COUNT = 16;
// Entry 14 (191) is the space view's clear colour, through which the 3D view shows.
constexpr int COLOR_SPACE_CLEAR = 14;

extern const uint8_t acColorIndex[COLOR_INDEX_COUNT];

// The palette index to which screens and the scene buffer are cleared; nothing sets it, so it
// stays 0 for the whole run.
extern uint8_t cBackgroundColour;

// Every global of this module back to its start value (for tests that run one after another).
void ResetColorsState();
