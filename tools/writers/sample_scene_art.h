// The sample scene art (game file 4, entries 0..10): the briefing room with its screen, speaker,
// talking heads and seated pilots, the debriefing room and hangar, the office, the funeral
// deck, the medal art and the ceremony hall. Every pilot body and head frame carries a marker:
// a 3 x 3 block of a colour no other scene art uses, so a frame drawn from the wrong table
// entry shows in a frame hash.
#pragma once

#include "tools/writers/writer_io.h"

#include <cstdint>
#include <vector>

constexpr int SAMPLE_BODY_FRAMES = 12;
constexpr int SAMPLE_HEAD_FRAMES = 10;
constexpr int SAMPLE_MEDAL_FRAMES = 45;
constexpr int SAMPLE_HANGAR_FRAMES = 27;

// Where the markers sit in their frames, from the frame's top-left.
constexpr int SAMPLE_BODY_MARKER_X = 20, SAMPLE_BODY_MARKER_Y = 58;
constexpr int SAMPLE_HEAD_MARKER_X = 12, SAMPLE_HEAD_MARKER_Y = 14;

// The marker colours of body frame `pose` (0..11) and head frame `frame` (0..9).
uint8_t sample_body_marker(int pose);
uint8_t sample_head_marker(int frame);

// The eleven entries of file 4, each a shape (entry 2 the screen picture).
std::vector<Bytes> sample_scene_art_entries();
