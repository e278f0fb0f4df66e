// The art a sample flight draws with, drawn here: the cockpits of types 0-4 (the front, right,
// left and rear pictures, the view-window table, the damage marks, gauges and the weapons page),
// the space sprite art (dust, far stars) and the backdrops of data file 12, and the ships'
// sprites. Each kind has its own colour ramp, so that tests can find it in a frame dump.
#pragma once

#include "tools/writers/packet_writer.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/shape_writer.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int SAMPLE_COCKPIT_FILE_BASE = 17; // cockpit type t is game file 17 + t
constexpr int SAMPLE_COCKPIT_TYPES = 5;
constexpr int SAMPLE_COCKPIT_ENTRIES = 10;
constexpr int SAMPLE_SPACE_SPRITE_FILE = 12;
constexpr const char* SAMPLE_SPACE_SPRITE_NAME = "SPRITES.PAK";
constexpr int SAMPLE_BACKDROP_ARTS = 3;        // backdrop art 0-2: entries 1-3 of file 12
constexpr int SAMPLE_SPACE_SPRITE_FRAMES = 38; // 0-31 dust, 32-37 far stars
constexpr int SAMPLE_MISSILE_ART_TYPE = 29;    // the missiles' shared art
constexpr int SAMPLE_FIGHTER_FRAMES = 37;
constexpr int SAMPLE_MISSILE_FRAMES = 22;
constexpr int SAMPLE_FIGHTER_SPRITE = 32; // the frames' width and height in pixels
constexpr int SAMPLE_MISSILE_SPRITE = 15;
constexpr int SAMPLE_CAPITAL_VIEWS = 37;
// The target display's silhouettes (entry 1 of a fighter's or missile's art, entry 37 of a
// capital ship's): frames 0 intact, 1 damaged, 2 outline, frame f marked by this colour at
// column f of its top row.
constexpr int SAMPLE_SILHOUETTE_FRAMES = 3;
constexpr uint8_t SAMPLE_SILHOUETTE_MARKER = 0xF9;

// The weapons page (cockpit entry 9): frame 0 the outline, 1-20 two icons per weapon row 24-33,
// 21-29 the marks of the nine components. The top-left pixel of each frame's picture holds its
// own marker colour, so that a frame drawn in the wrong place shows in a dump.
constexpr int SAMPLE_WEAPON_FRAMES = 30;
constexpr int SAMPLE_COMPONENT_MARKS = 9;
constexpr int SAMPLE_WEAPON_MARKER_BASE = 64; // frame f's marker is palette index 64 + f
int sample_weapon_frame_marker(int frame);

// The hue ramps (palette index 16 r + shade) that mark each kind of art.
constexpr int SAMPLE_RAMP_DUST = 9;     // the dust's coloured variant; plain dust is grey
constexpr int SAMPLE_RAMP_FAR_STAR = 3; // the far stars' warm centres
int sample_cockpit_ramp(int cockpit_type);
int sample_ship_ramp(int type);

// A view window as the cockpit file stores it: width, height, left, top and the spans.
struct CockpitWindowSpan {
    int16_t x, y;
    uint16_t length;
};
struct CockpitWindowRecord {
    int16_t width = 0, height = 0, left = 0, top = 0;
    std::vector<CockpitWindowSpan> spans; // the end marker (x -1) is added by the writer
};
// Entry 6: an int16 (the record count), four int16 offsets, then the records, each with its
// spans and an end span of x -1.
Bytes cockpit_windows_entry(const std::vector<CockpitWindowRecord>& windows);

// The four windows of a cockpit type: 0 front, 1 right, 2 left, 3 rear.
std::vector<CockpitWindowRecord> sample_cockpit_windows(int cockpit_type);
// Cockpit picture `view` (0-3) of a type: the panels and frame, transparent where the window
// is.
Bytes sample_cockpit_picture(int cockpit_type, int view);
ShapePicture sample_cockpit_picture_art(int cockpit_type, int view); // the same, unwritten
// The colour of the rim round a cockpit picture's window.
uint8_t sample_cockpit_rim_colour(int cockpit_type);
// The whole cockpit file of a type: entries 0-3 the pictures, 4 the damage marks, 5 and 8 a
// single mark, 6 the windows, 7 the gauges and lights, 9 the weapons page.
bool sample_cockpit_packet(int cockpit_type, PacketWriter* packet, std::string* error);

// Data file 12 entry 0: frames 0-15 grey dust by size (0 the largest) and twinkle, 16-31 the
// same in the dust ramp, 32-37 far stars.
Bytes sample_space_sprites();
// Backdrop art 0 a ringed planet, 1 a violet nebula, 2 a grey moon.
Bytes sample_backdrop_art(int art);

// An engine flare as the flare table stores it.
struct SampleFlare {
    int16_t kind, size, depth, angle, x, y;
};
// Per sprite frame of a fighter (kind 0) or a missile (kind 1), the glow at its tail as that
// frame shows the ship: offsets in sprite pixels from its centre, depth in world units (more is
// farther from the camera), angle the tail's direction on screen.
std::vector<std::vector<SampleFlare>> sample_flare_lists(bool missile);
// Entry 2 of a fighter's or missile's art file: one uint16 offset per frame to its list, then
// the lists, each six int16 per flare and an end word of -1.
Bytes flare_table_entry(const std::vector<std::vector<SampleFlare>>& frames);

// A ship type's art file: fighters 37 frames (entry 0), the target picture (1) and the flare
// table (2); missiles 22 frames; capital ships 37 view pictures and the target picture (37).
bool sample_flight_ship_art(int type, PacketWriter* packet, std::string* error);
// The types this step writes art files for itself: the player's fighters and the missiles,
// less the types the sample missions already give art (sample_mission_ship_types).
std::vector<int> sample_flight_extra_ship_types();

// The step: cockpit files 17-21, data file 12 and the extra ship art files.
bool sample_add_flight_scene(SampleData& set, std::string* error);
