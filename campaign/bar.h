// The bar: the bartender and the seated pilots to talk to, the killboard, and the doors to the
// barracks and the simulator.
//
// Art: file 5 entry 0 the room (frame 0; 1..3 the stools as seats 1 and 2 are taken), entry 1
// the talk background, entry 2 the killboard picture, entries 3..10 the squadron pilots 0..7
// (frames 0..5), entry 11 the bartender (frames 0..40). The seating table is entry 2 of the
// module's campaign file: per series from 1, four missions of {seat 1, seat 2} as int8 roster
// pilots, -1 an empty seat.
//
// Game thread only.
#pragma once

#include "engine/popup.h"

#include <cstdint>

// The next visit fades the bar's picture in.
extern int32_t bFadeInBar;

constexpr int16_t BAR_TO_BARRACKS = 4; // the barracks door, or a lobby sortie
constexpr int16_t BAR_TO_SIMULATOR = 5;

constexpr int BAR_ART_FILE = 5;
enum : int {
    BAR_ART_ROOM = 0,
    BAR_ART_TALK = 1,
    BAR_ART_KILLBOARD = 2,
    BAR_ART_FIRST_PILOT = 3, // + roster pilot 0..7
    BAR_ART_BARTENDER = 11,
};
constexpr int BAR_SEATING_ENTRY = 2;
constexpr int BAR_MUSIC = 30;
constexpr int BAR_VIDEO_ROWS = 187;
constexpr int BAR_ANIMATION_TICKS = 9;

// Hot spots.
enum : int {
    BAR_SPOT_BARTENDER = 0,
    BAR_SPOT_SEAT1 = 1,
    BAR_SPOT_SEAT2 = 2,
    BAR_SPOT_KILLBOARD = 3,
    BAR_SPOT_BARRACKS = 4,
    BAR_SPOT_SIMULATOR = 5,
    BAR_HOT_SPOTS = 6,
};
constexpr int16_t BAR_EMPTY_SEAT_LEFT = 400; // an empty seat's spot, never hit
constexpr int BAR_NO_PILOT = -1;

// Where the figures stand.
constexpr int BAR_BARTENDER_X = 94, BAR_BARTENDER_Y = 59;
constexpr int BAR_SEAT1_X = 161, BAR_SEAT2_X = 202, BAR_SEAT_Y = 79;
constexpr int BAR_STOOL_X = 158, BAR_STOOL_Y = 128;

// The idle animations: sequences 0..7 of the squadron pilots, 9..12 of the bartender.
constexpr int BAR_SEQUENCES = 13;
constexpr int BAR_FIRST_BARTENDER_SEQUENCE = 9;
constexpr uint8_t BAR_SEQUENCE_END = 0xFF;

// Room-video layers: at most three names of 24 bytes.
constexpr int BAR_LAYERS = 3;
constexpr int BAR_LAYER_BYTES = 24;

// Who sits where: roster pilots 0..7, BAR_NO_PILOT for an empty seat.
struct BarSeating {
    int16_t seat[2];
};

// An animated figure: its sequence and the next place in it.
struct BarFigure {
    int16_t sequence;
    int16_t position;
};

extern HotSpot aBarHotSpots[BAR_HOT_SPOTS + 1];
extern const char* apszBarHint[BAR_HOT_SPOTS];
extern char aszBarLayer[BAR_LAYERS][BAR_LAYER_BYTES];
extern int16_t nBarLayers;
extern int32_t bBarVideo; // 1 while the room video shows the bar
// The killboard's rows by roster index, kept between visits.
extern int16_t asKillboardOrder[9];

// BAR_TO_BARRACKS or BAR_TO_SIMULATOR.
int16_t RunBar();
// The squadron's sorties and kills until a press.
void ShowKillboard();

// Sequence n's frames, ended by BAR_SEQUENCE_END; null for 8 and numbers outside 0..12.
const uint8_t* BarIdleSequence(int n);
// The bartender's next sequence once one is finished (one or two draws).
int16_t NextBartenderSequence();
// The figure's next frame; a finished sequence restarts, or for the bartender makes way for
// the next one.
int BarFigureNextFrame(BarFigure* figure, int bartender);

// The seats of the mission from the seating table's bytes: a seat outside the table, outside
// the roster's squadron or held by a dead pilot is empty, and an empty first seat leaves the
// second unread.
BarSeating ReadBarSeating(const uint8_t* table, int64_t table_bytes, int series, int mission);
// Hints 0..2: the bartender's, then "Talk to %s." for a seated pilot and "" for an empty seat.
void SetBarHints(const BarSeating& seating);

// The killboard's key: kills x 1000 - sorties.
int32_t KillboardKey(int pilot);
// Highest key first; pilots with equal keys keep their order.
void SortKillboard(int16_t order[9]);

// The room video's layers for the seated pilots (BAR_NO_PILOT for none) into aszBarLayer.
void BuildBarLayers(int seat1, int seat2);
// Opens the room video "bar" with the layers built; 1 when it shows.
int OpenBarVideo();
// The video's rectangles for hot spots 0..5, but for empty seats.
void ApplyBarVideoHotspots();

// Every global of this module back to its start value (for tests that run one after another).
void ResetBarState();
