// The sample bar's art (game file 5 entries 0..11): the room with its stools, the talk
// background, the killboard picture, the eight squadron pilots and the bartender, drawn here.
// Every frame carries a marker pixel at its hot spot, in a colour no other frame of the bar
// uses (the colours 96..195, which no bar drawing uses otherwise), so that a test can tell
// which frame was drawn where.
#pragma once

#include "tools/writers/sample_data.h"

#include <cstdint>

constexpr int SAMPLE_BAR_ENTRIES = 12;
constexpr int SAMPLE_BAR_ROOM_FRAMES = 4; // the room, then the stools of seat 2, 1, both
constexpr int SAMPLE_BAR_TALK_FRAMES = 6; // one per background the talk's settings name
constexpr int SAMPLE_BAR_PILOT_FRAMES = 6;
constexpr int SAMPLE_BAR_BARTENDER_FRAMES = 41;
// The figures' sizes; their hot spot is their top-left pixel.
constexpr int SAMPLE_BAR_PILOT_W = 16, SAMPLE_BAR_PILOT_H = 16;
constexpr int SAMPLE_BAR_BARTENDER_W = 36, SAMPLE_BAR_BARTENDER_H = 36;

// Frames of entry 0..11.
int sample_bar_frames(int entry);
// The marker colour of frame `frame` of entry `entry`.
uint8_t sample_bar_marker(int entry, int frame);
// Entry 0..11 as a shape.
Bytes sample_bar_entry(int entry);
