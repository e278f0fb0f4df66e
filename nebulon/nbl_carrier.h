// The pilot's visit aboard the carrier between flights, of four kinds: before the mission the
// hub (the rec room with three pilots to talk to, the pilot ranking, the barracks with its bunks
// and the medal case, left through the briefing room); after a flown mission the debriefing; the
// player's funeral with the end screen; a wingman's funeral. The demo knows only its own
// campaign position (the first mission of the first series with a fresh pilot) and refuses any
// other with a fixed message.
#pragma once

#include "nebulon/nbl_prefs.h"
#include "nebulon/nbl_scene.h"

#include <cstdint>
#include <vector>

struct NblRenderer;

enum NblVisitType : int {
    NBL_VISIT_HUB = 0,
    NBL_VISIT_DEBRIEFING = 1,
    NBL_VISIT_PLAYER_FUNERAL = 2,
    NBL_VISIT_WINGMAN_FUNERAL = 3,
};

enum NblHubRoom : int {
    NBL_ROOM_REC_ROOM = 0,
    NBL_ROOM_BARRACKS = 1,
    NBL_ROOM_RANKING = 2, // drawn over the rec room's pictures
    NBL_ROOM_MEDALS = 3,
};

// A room's clickable area, exclusive on the right and bottom; the id is the row.
struct NblHotspot {
    int16_t left, top, right, bottom;
    const char* caption;
};
constexpr int NBL_REC_ROOM_HOTSPOTS = 6;
constexpr int NBL_BARRACKS_HOTSPOTS = 11;
constexpr int NBL_FIRST_BUNK_HOTSPOT = 3; // barracks rows 3..10 are bunks 1..8
extern const NblHotspot kNblRecRoomHotspots[NBL_REC_ROOM_HOTSPOTS];
extern const NblHotspot kNblBarracksHotspots[NBL_BARRACKS_HOTSPOTS];

constexpr int NBL_WALKER_HIDDEN = 321;
constexpr int NBL_WALKER_START = -75;
constexpr const char* NBL_SIMULATOR_MESSAGE =
    "Sorry! The flight simulator is not available in this demo.";
constexpr const char* NBL_BUNK_MESSAGE =
    "Bunks hold saved games. NBL saving and loading are not implemented yet.";

// One bunk's animation: a program of 32-bit entries (bit 16: wait entry & 0xFF steps; bit 17:
// jump to index entry & 0xFF; else a frame to show).
struct NblBunkTrack {
    int32_t index = 0;
    int32_t frame = 0;
    int32_t wait = 0;
};

// The hub's state.
struct NblHub {
    int room = NBL_ROOM_REC_ROOM;
    int selection = -1;
    int keyboard = 0;              // the selection came from the keyboard
    const char* message = nullptr; // one of the two texts above, or none
    int64_t time_ms = 0;           // advancing while focused and not paused
    uint32_t previous_tick = 0;    // of the 15 Hz tick
    int walker = NBL_WALKER_HIDDEN;
    int ramp_c = -1, ramp_b = -1, ramp_a = -1, ramp_d = 0;
    uint32_t barracks_time = 0;
    int light = 0; // 0..2
    NblBunkTrack tracks[NBL_BUNKS];
    int remembered_selection = -1; // the barracks selection the tracks last saw
    int fade_in = 1;
};

// The hotspots of a room (none for the ranking and the medal case).
int nbl_hub_hotspot_count(int room);
const NblHotspot* nbl_hub_hotspots(int room);
// The hotspot under a point: in the rec room rows 3, 4, 5, 0, 1, 2 are tested in turn, in the
// barracks every row in order; the last hit wins; -1 for none.
int nbl_hub_hit_test(int room, int x, int y);
// A keyboard step from a selection (-1 none): the first row for +1, the last for -1 without one,
// else the next or previous row round the room's rows.
int nbl_hub_step_selection(int room, int selection, int step);

// What the hub's input asked for beyond its own state.
struct NblHubAction {
    enum Kind : int { NONE, TALK, BRIEFING, ROOM } kind = NONE;
    int value = 0; // TALK: the scene section; ROOM: the room left
};
// One frame's input while the window is focused and the hub not paused (pointer: where the
// scene context saw it last). A room change is made here, with what entering the room resets.
NblHubAction nbl_hub_input(NblHub* hub, const NblSceneInput& in, int pointer_x, int pointer_y);
// Moves the hub to `room` with the resets that go with it.
void nbl_hub_enter_room(NblHub* hub, int room);
// One frame's animation at the hub's time: the walker (`at_key` this frame), the barracks'
// tracks, light and sound, and the highlight ramps.
void nbl_hub_animate(NblHub* hub, int at_key);
// The hub's picture on the context's target (drawing failures go to the sticky error).
void nbl_hub_draw(NblSceneContext* context, const NblHub& hub, const uint8_t bunks[NBL_BUNKS]);

// The bunk flags of the demo folder's preferences file (nebulon/nbl_prefs.h).
void nbl_read_bunk_flags(uint8_t out[NBL_BUNKS]);
// The frame a talkable pilot (0..2) shows at a 15 Hz tick, or its fixed frame while selected.
int nbl_idle_frame(int pilot, uint32_t tick, int selected);
// One animation step of the eight bunk tracks with the barracks' selection.
void nbl_step_bunk_tracks(NblBunkTrack tracks[NBL_BUNKS], int selection);

// The roster's nine pilots (indices into aPilotRoster) in the ranking's order, top first.
std::vector<int> nbl_killboard_order();
// The ranking's row of a pilot: rank and surname, and the sorties and kills or "KIA".
std::string nbl_killboard_name(int pilot);
std::string nbl_killboard_score(int pilot);
void nbl_draw_killboard(NblSceneContext* context);
// The medal case's frames over its background, in drawing order.
std::vector<int> nbl_medal_frames();
void nbl_draw_medals(NblSceneContext* context);

// The debriefing's song for a score out of a maximum.
const char* nbl_debriefing_song(int score, int maximum);

// One visit over a renderer of the demo's window: 0 ended normally, 1 back ended a funeral
// scene, 2 quit, -1 failure with "NBL carrier: %s" around the inner text.
int nbl_carrier_visit(NblRenderer* renderer, const char* mission_archive, const char* fork_path,
                      const char* demo_dir, int type);
