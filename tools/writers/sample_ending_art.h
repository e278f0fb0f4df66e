// The sample ending art (game file 9) and the cockpit blowing up (file 2 entry 0), drawn here.
// Every frame of these carries a marker: a 2 x 2 block at its top-left corner in a colour that no
// other frame of the same entry uses, so a frame drawn from the wrong table entry shows in a
// frame hash.
#pragma once

#include "tools/writers/sample_data.h"

#include <cstdint>
#include <string>

constexpr int SAMPLE_ENDING_FILE = 9;
constexpr const char* SAMPLE_ENDING_NAME = "ENDING.PAK";
constexpr int SAMPLE_ENDING_ENTRIES = 18;

// Entries of file 9.
enum : int {
    SAMPLE_ENDING_BIG_FONT = 1, // the big display font ('A'..'z', '.', ',')
    SAMPLE_ENDING_SPRITES = 2,  // frame 0 the jump flash, frame 1 the shot
    SAMPLE_ENDING_SHIP = 3,     // the carrier seen from behind
    SAMPLE_ENDING_PLANET = 5,   // the planet's explosion
    SAMPLE_ENDING_BURSTS = 17,  // the explosion bursts, kind k in frames 8k..8k+7
};
constexpr int SAMPLE_PLANET_FRAMES = 18;
constexpr int SAMPLE_BURST_FRAMES = 24;
constexpr int SAMPLE_BLOW_UP_FRAMES = 7;

// The marker colour of frame `frame` (0..47) of an entry.
uint8_t sample_ending_marker(int frame);

// The frames of entry n of file 9 as its packet entry (the title's entries as
// tools/writers/sample_title_art.h draws them; a one-pixel mark for entries no scene reads).
Bytes sample_ending_entry(int entry);
// File 2 entry 0: seven frames, hot spot at the middle of the bottom row.
Bytes sample_cockpit_blow_up();

// The step: file 9.
bool sample_add_ending_art(SampleData& set, std::string* error);
