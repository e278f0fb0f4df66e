// HD cockpit plates: a full-colour picture of one cockpit's art for one view, drawn by the HD
// renderer beneath the game's frame. The presenter makes the frame see-through wherever it still
// shows the untouched cockpit art, judged against a reference snapshot of the screen taken right
// after the game drew that art. Beside the plate: an optional hand picture that leans with the
// stick ("cockpit-<plate>-hand.png" with its ".hand" placement file), a per-pixel mask
// ("cockpit-<plate>.mask", 64000 bytes), and the cockpit dumps SR1_PRISM_DUMP_COCKPIT writes,
// from which plates are made. The calls the game and the presenter make are in
// render/render_services.h. Game thread only.
#pragma once

#include "render/render_services.h"

#include <cstddef>
#include <cstdint>

constexpr int COCKPIT_PLATE_TYPES = 5;  // cockpit types 0..4, 4 the simulator's
constexpr int COCKPIT_PLATE_VIEWS = 4;  // front, right, left, rear
constexpr int COCKPIT_STICK_FRAMES = 17; // the hand's frames 0..16
constexpr int COCKPIT_PLATE_NAME_SIZE = 64;
constexpr size_t COCKPIT_MASK_BYTES = 64000;
// A ".hand" placement file is a few lines; anything larger is not one.
constexpr size_t COCKPIT_HAND_FILE_LIMIT = 64 * 1024;

// "vuzeda", "viveda", "zazezuri", "voraze", "sim"; null outside 0..4.
const char* cockpit_plate_cockpit_name(int cockpit);
// "front", "right", "left", "rear"; null outside 0..3.
const char* cockpit_plate_view_name(int view);
// "<cockpit>-<view>" into `out` (COCKPIT_PLATE_NAME_SIZE bytes); 0 outside the tables.
int cockpit_plate_name(int cockpit, int view, char* out);

// The hand's placement: its rectangle (left, top, right, bottom in 320 x 200 coordinates) and its
// offset for each stick frame.
struct CockpitHandPlacement {
    float rect[4];
    float offset[COCKPIT_STICK_FRAMES][2];
};
// A ".hand" file's text: "#" lines skipped, the first line that reads four numbers is the
// rectangle, each later line that reads two numbers the next offset, up to the 17th. 1 only
// with the rectangle and all 17 offsets. Lines are taken up to 127 characters; the rest of a
// longer line is ignored.
int cockpit_plate_parse_hand(const char* text, size_t size, CockpitHandPlacement* out);

// The game's hand area of a cockpit type (left, top, right, bottom, inclusive), in which the plate
// always shows while its HD hand stands in for the game's; null outside 0..4.
const int16_t* cockpit_plate_hand_area(int cockpit);

// What the plates load their pictures through: by default the HD renderer's plate and hand
// textures; tests count the loads.
struct CockpitPlateIo {
    int (*load_plate)(const char* path); // null path: no plate
    int (*load_hand)(const char* path);  // null path: no hand
};
void cockpit_plate_set_io(const CockpitPlateIo* io); // null: the renderer's

// Every global of the plates back to its start value (tests).
void cockpit_plate_reset_state();
