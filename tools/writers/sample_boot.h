// The sample files the game's initialisation loads, drawn here: the fonts, the mouse pointer, the
// art the flight keeps resident (effects, HUD symbols, the stick hand, the comm video's faces), the
// first campaign file's backdrop sets, series table and bar seating, and the file the disk check
// names.
// Each step adds its containers to the sample set (tools/writers/sample_data.h).
#pragma once

#include "tools/writers/sample_data.h"

#include <string>

// Game file indices and names of the containers these steps add.
constexpr int SAMPLE_FONT_FILE = 0;
constexpr const char* SAMPLE_FONT_NAME = "FONTS.PAK";
constexpr int SAMPLE_HAND_FILE = 2;
constexpr const char* SAMPLE_HAND_NAME = "HAND.PAK";
constexpr int SAMPLE_SPACE_ART_FILE = 3;
constexpr const char* SAMPLE_SPACE_ART_NAME = "SPACEART.PAK";
constexpr int SAMPLE_FLIGHT_ART_FILE = 8;
constexpr const char* SAMPLE_FLIGHT_ART_NAME = "FLIGHT.PAK";
constexpr int SAMPLE_COMM_FILE = 11;
constexpr const char* SAMPLE_COMM_NAME = "COMMS.PAK";
constexpr int SAMPLE_POINTER_FILE = 14;
constexpr const char* SAMPLE_POINTER_NAME = "POINTER.PAK";
constexpr int SAMPLE_DISK_CHECK_FILE = 56;
constexpr const char* SAMPLE_DISK_CHECK_NAME = "DISKCHK.PAK";
constexpr int SAMPLE_CAMPAIGN_FILE = 58;
constexpr const char* SAMPLE_CAMPAIGN_NAME = "CAMP.000";

constexpr int SAMPLE_SPACE_ART_ENTRIES = 18;
constexpr int SAMPLE_SERIES_COUNT = 3;
constexpr int SAMPLE_SERIES_RECORD_BYTES = 90;
constexpr int SAMPLE_BACKDROP_SET_BYTES = 32;
constexpr int SAMPLE_SEATING_SERIES_BYTES = 8;

// The steps.
bool sample_add_fonts(SampleData& set, std::string* error);      // file 0: fonts 0..3
bool sample_add_pointer(SampleData& set, std::string* error);    // file 14
bool sample_add_flight_art(SampleData& set, std::string* error); // files 2, 3, 8 and 11
bool sample_add_campaign(SampleData& set, std::string* error);   // file 58
bool sample_add_disk_check(SampleData& set, std::string* error); // file 56

// The pieces, as packet entries.
// The frames of space-art entry n: effects, shots, the mine, debris and asteroids.
Bytes sample_space_art(int entry);
int sample_space_art_frames(int entry);
// Four HUD symbols: 0 the crosshair, 1 the missile-lock marker, 2 the radar's nav-point mark,
// 3 the space-view nav marker.
Bytes sample_hud_symbols();
// Stick frames 0..16 and the glove, frame 17.
Bytes sample_hand();
// The stick of hand frame 0..16 (40 x 36, hot spot 20, 34 at its foot): its top leans `lean`
// pixels right and stands `height` pixels above the foot; 0..8 lean from left to right, 9..16
// stand forward and back. It is drawn in two columns of these colours (greys 10 and 6).
void sample_hand_stick(int frame, int* lean, int* height);
constexpr uint8_t SAMPLE_HAND_STICK_COLOURS[2] = {10, 6};
// The target display's shield arcs: 0, 2, 4 rear by strength, 1, 3, 5 front.
Bytes sample_target_arcs();
// Eight frames of a canopy hit.
Bytes sample_damage_animation();
// A 320 x 200 frame around the screen band of rows 24..151 (transparent inside).
Bytes sample_frame_picture(int style);
// Face n (0..8) with its mouth frames 0..2; a comm background; the static and dying frames.
Bytes sample_comm_face(int face);
Bytes sample_comm_background(int side);
Bytes sample_comm_static();
// The backdrop sets (four 8-byte records per series), the series table (90 bytes each) and the
// bar's seating table (two roster pilots per mission, eight bytes per series).
Bytes sample_backdrop_sets();
Bytes sample_series_table();
Bytes sample_seating_table();
