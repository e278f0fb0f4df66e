#include "engine/colors.h"

const uint8_t acColorIndex[COLOR_INDEX_COUNT] = {15, 37, 71,  80,  170, 166, 133, 39,
                                                 7,  11, 182, 168, 253, 245, 191, 9};

uint8_t cBackgroundColour = 0;

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetColorsState() {
    cBackgroundColour = 0;
}
