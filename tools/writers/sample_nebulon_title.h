// The sample Nebulon folder's title pictures, "RCRM" 47 of CMFs/Spaceflight.CMF: the title over
// the dogfight (frame 0) and the blinking start button a click on which starts the game
// (frame 1), each placed on the screen by its frame's offset. All of it is drawn here.
#pragma once

#include "tools/writers/nbl_writers.h"

#include <vector>

// Where the start button lies on the 320 x 240 screen.
constexpr int SAMPLE_NBL_START_X = 100, SAMPLE_NBL_START_Y = 178;
constexpr int SAMPLE_NBL_START_WIDTH = 120, SAMPLE_NBL_START_HEIGHT = 26;

// Puts the title pictures into the Spaceflight archive's chunk list (in place of one there).
void sample_nebulon_title_chunks(std::vector<CmfChunk>* space);
