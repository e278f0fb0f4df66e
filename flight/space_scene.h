// What a flight loads and clears around the camera: the cockpit of the player's ship (its
// pictures, view windows, VDU windows and save-under buffers), the space scene (every object
// slot cleared, the space art of the class rows, the backdrops of the mission's backdrop set,
// the sprite art of stars and dust), the star dust and far stars that move with the camera, and
// the two switches of the flight music.
//
// The cockpit file's window table is checked when it is loaded: every record and every span
// must lie inside the entry and every span inside the screen, so a bad file ends the program
// with a message naming the file and entry, and nothing read from it later indexes past an
// array. The backdrop set table is checked the same way.
//
// Game thread only.
#pragma once

#include "engine/view_window.h"
#include "flight/fixed_math.h"

#include <cstddef>
#include <cstdint>

constexpr int COCKPIT_TYPES = 5;      // 0-3 the player's fighters, 4 the simulator
constexpr int COCKPIT_FILE_BASE = 17; // a cockpit's data file is 17 + its type
constexpr int COCKPIT_PICTURES = 4;   // front, right, left, rear
constexpr int COCKPIT_WINDOW_COUNT = 4;
// Entries of a cockpit file.
enum : int {
    COCKPIT_ENTRY_DAMAGE_MARKS = 4, // the canopy damage-mark shape
    COCKPIT_ENTRY_WINDOWS = 6,      // int16, then four int16 offsets to ViewWindow records
    COCKPIT_ENTRY_ART = 7,          // gauges and lights
    COCKPIT_ENTRY_WEAPONS = 9,      // the weapons page
};
constexpr int COCKPIT_WINDOW_HEADER_BYTES = 8; // width, height, left, top
constexpr int COCKPIT_SPAN_BYTES = 6;          // x, y, length

constexpr int SPACE_ART_FILE = 3;
constexpr int SPACE_SPRITE_FILE = 12; // entry 0 the stars and dust, art + 1 the backdrops

constexpr int BACKDROPS_PER_SET = 4;
constexpr int BACKDROP_ENTRY_BYTES = 8;
constexpr int BACKDROP_SET_BYTES = BACKDROPS_PER_SET * BACKDROP_ENTRY_BYTES;
constexpr int32_t BACKDROP_DISTANCE = 7680000; // 8.8: 30000 units from the world origin
constexpr int32_t FAR_STAR_DISTANCE = 3840000; // 8.8: 15000 units

constexpr int FIRST_DUST_SLOT = 34;
constexpr int LAST_DUST_SLOT = 41;
constexpr int FIRST_FAR_STAR_SLOT = 42;
constexpr int LAST_FAR_STAR_SLOT = 48;
constexpr int FAR_STAR_FIRST_FRAME = 32; // frames 32..37 of the sprite art

// ---- Cockpit ----
extern int32_t bCockpitLoaded;
extern int8_t cCockpitType; // 0-3 the fighters, 4 the simulator
extern int8_t cCockpitFile; // 17 + cCockpitType
// Entry 6 of the cockpit file as loaded; null without a cockpit.
extern uint8_t* pCockpitWindows;
// Its four records, decoded and checked at load: spans point into storage of this module and
// end with an x of -1 within span_count. Zero records (no spans) without a cockpit.
extern ViewWindow aCockpitViewWindow[COCKPIT_WINDOW_COUNT];
// The checked record of cockpit window 0-3; null without a cockpit or for another index.
const ViewWindow* GetCockpitViewWindow(int index);
// Entries 0-3 of the cockpit file: front, right, left, rear; null when memory did not allow.
extern uint8_t* apCockpitViewPicture[COCKPIT_PICTURES];
extern uint8_t* pCockpitDamageMarkArt; // entry 4

// Loads the cockpit of a type 0-4; 0. The loaded type again does nothing; another type
// replaces the cockpit. A type outside 0-4, or a window table that does not check, ends the
// program with a message naming the file and entry.
int LoadCockpit(int type);
void FreeCockpit();
// The VDU viewports and windows (called by LoadCockpit).
void SetupVduWindows();

// Decodes a cockpit file's window entry: 1 with the four records in `out` (their spans in
// `spans`, at most `span_capacity` of them, each record's list ended by x -1), or 0 with the
// reason in `why`. Every record lies inside the entry, each of its spans is on the screen,
// and the pixels the view copies through it are inside the space buffer.
int ReadCockpitWindows(const uint8_t* entry, size_t size, ViewWindow out[COCKPIT_WINDOW_COUNT],
                       ViewSpan* spans, size_t span_capacity, char* why, size_t why_size);

// ---- Space scene ----
extern int32_t bSpaceSceneOpen;
extern int16_t asBackdropSlot[BACKDROPS_PER_SET]; // -1 where none
extern uint8_t* pSpaceSpriteArt;                  // data file 12 entry 0
extern FixedVector vDustCentre;
extern FixedVector vLastDustCentre;
// The backdrop sets: entry 0 of the campaign module's campaign file, loaded at start-up.
extern uint8_t* pBackdropSets;

struct BackdropEntry {
    int16_t art;              // the entry in data file 12 is art + 1; -1 = none in this place
    int16_t yaw, pitch, roll; // degrees
};
// Entry i (0-3) of backdrop set s (from 1) of pBackdropSets: 1, or 0 when the set or entry
// lies outside the table (or there is no table), with the reason in `why`. An art below -1
// names no backdrop; LoadBackdrops leaves it out.
int ReadBackdropEntry(int set, int index, BackdropEntry* out, char* why, size_t why_size);

// The optional flight group (art of rows 57, 49, 50 and 43 from data file 3), which the mission
// start loads within its memory budget and FreeSpaceArt frees; ends with a null slot.
struct ResourceGroupEntry;
extern const ResourceGroupEntry aFlightArtGroup[];
// Loads the optional flight group within the budget; returns the budget left.
int32_t LoadFlightResourceGroup(int32_t budget);

void OpenSpaceScene(int backdrop_set);
void CloseSpaceScene();
// Frees all 64 slots.
void ClearAllSlots();
void LoadSpaceArt();
void FreeSpaceArt();
void LoadBackdrops(int set);
void FreeBackdrops();
void PlaceBackdrop(const BackdropEntry& entry, int slot);
void FreeBackdrop(int slot);

// ---- Star dust (cosmetic: its draws are unrecorded) ----
void InitStarDust();
// Every drawn frame, after the projection, inside the drawing's unrecorded bracket.
void UpdateStarDust();
// forward in whole units, right and up in 8.8, along the camera's axes from `base`.
void SpawnDustParticle(int slot, const FixedVector& base, int32_t forward, int32_t right,
                       int32_t up);

// ---- Flight music ----
void StartFlightMusic();
void StopFlightMusic();

// Every global of this module back to its start value (for tests that run one after another).
void ResetSpaceSceneState();
