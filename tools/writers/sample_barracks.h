// The sample rooms' art (game file 5): entries 0..11 the bar's (tools/writers/sample_bar_art.h),
// entry 12 the barracks with all its frames. Every frame carries a marker pixel at its hot spot,
// in a colour of its own, so a test can tell which frame was drawn where.
#pragma once

#include "tools/writers/sample_data.h"

#include <cstdint>

constexpr int SAMPLE_ROOMS_FILE = 5;
constexpr const char* SAMPLE_ROOMS_NAME = "ROOMS.PAK";
constexpr int SAMPLE_BARRACKS_ENTRY = 12;
constexpr int SAMPLE_BARRACKS_FRAMES = 51;

// The marker colour of barracks frame n (0..50).
uint8_t sample_barracks_marker(int frame);

// Barracks entry 12: a shape of SAMPLE_BARRACKS_FRAMES frames.
Bytes sample_barracks_art();
// File 5 with entries 0..12.
bool sample_rooms_packet(PacketWriter* packet, std::string* error);
bool sample_add_rooms(SampleData& set, std::string* error);
