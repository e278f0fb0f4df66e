// The nav maps' pictures, drawn here: the nav scan's 320 x 200 frame (data file 8, entry 1) and
// the 153 x 138 map (entry 2). Each carries marker pixels at its edges, so that a picture drawn
// one pixel off, or a canvas copied to the wrong place, shows in a frame dump.
#pragma once

#include "tools/writers/writer_io.h"

#include <cstdint>

constexpr int SAMPLE_NAV_MAP_WIDTH = 153;
constexpr int SAMPLE_NAV_MAP_HEIGHT = 138;
// The map picture's top-left and bottom-right pixels.
constexpr uint8_t SAMPLE_NAV_MAP_MARKER_TOP_LEFT = 0xE1;
constexpr uint8_t SAMPLE_NAV_MAP_MARKER_BOTTOM_RIGHT = 0xE2;
// The frame's window, where the scan's canvas lands (inclusive), transparent inside; the frame
// pixels just outside its top-left and bottom-right corners carry a marker each.
constexpr int SAMPLE_NAV_FRAME_LEFT = 30, SAMPLE_NAV_FRAME_TOP = 22;
constexpr int SAMPLE_NAV_FRAME_RIGHT = 289, SAMPLE_NAV_FRAME_BOTTOM = 177;
constexpr uint8_t SAMPLE_NAV_FRAME_MARKER_TOP_LEFT = 0xE3;
constexpr uint8_t SAMPLE_NAV_FRAME_MARKER_BOTTOM_RIGHT = 0xE4;

Bytes sample_nav_scan_frame();
Bytes sample_nav_map_picture();
