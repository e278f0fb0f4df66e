// The flights the demo only shows: the fly-by of an autopilot jump, and the three scenes flown
// in space (the title's dogfight under the title pictures, the funeral after the player's death
// and the ejection). Each runs its own loop over the window's events and fixed simulation steps
// on the program's clock, with the scenes' follow camera and the space frame. The scenes' rules
// (their set-up, keys, steps and what they put back) are a small state machine run from that
// clock, so that tests drive them without a window; nbl_run_end_scene (nebulon/nbl_demo.h) is
// the loop over the window.
//
// Game thread only.
#pragma once

#include "flight/mission.h"
#include "nebulon/nbl_font.h"

#include <cstdint>

struct DemoEvent;

enum : int {
    NBL_SCENE_TITLE = 0,
    NBL_SCENE_FUNERAL = 1,
    NBL_SCENE_EJECTION = 2,
};
// The scene's answer while it goes on; it ends with -1 (failed), 0 (continue), 1 (skipped or,
// the title, timed out) or 2 (quit).
constexpr int NBL_SCENE_ON = -2;
constexpr uint32_t NBL_SCENE_STEP_MS = 50;
constexpr uint32_t NBL_SCENE_PASS_CAP_MS = 250;
// The funeral and the ejection: the player's ship explodes in the step that begins at 40, and
// continuing is accepted from 41 on.
constexpr uint32_t NBL_SCENE_EXPLODE_STEP = 40;
constexpr uint32_t NBL_SCENE_CONTINUE_STEP = 41;
constexpr uint32_t NBL_TITLE_STEPS = 10001; // a title left alone ends then
// The title's own records, after the mission's 32 ships and 16 nav points.
constexpr int NBL_TITLE_FIRST_SHIP = MISSION_SHIPS;
constexpr int NBL_TITLE_SHIPS = 4;
constexpr int NBL_TITLE_NAV = MISSION_NAV_POINTS;
static_assert(NBL_TITLE_FIRST_SHIP + NBL_TITLE_SHIPS <= MISSION_SHIP_RECORDS);
static_assert(NBL_TITLE_NAV < MISSION_NAV_RECORDS);
constexpr int NBL_EJECTED_PILOT_TYPE = 56;

// One scene in space.
struct NblEndScene {
    int mode = 0;
    int result = NBL_SCENE_ON;
    uint32_t steps = 0;
    int paused = 0;
    int input_active = 0; // the window has focus
    uint32_t accumulator_ms = 0;
    uint32_t last_ms = 0;
    int skip_key = 0;     // a pressed Escape or Backspace waiting for its release; 0 none
    int continue_key = 0; // a pressed Return, keypad Enter or Space
    int click = 0;        // a left press (the title: inside the second picture)
    NblRect button;       // the title's second picture: where a click starts the game
    int32_t kept_vulnerable = 0;
    int kept_title = 0; // the title's records below are kept
    MissionShip kept_ships[NBL_TITLE_SHIPS];
    MissionNavPoint kept_nav;
    int pilot_slot = -1; // the ejection: the ejected pilot's slot
};

// The ejected pilot's slot by the ejection's rule: the first free slot, unless it is a dust or
// backdrop slot (34..48), when the first free one of 49..60 is taken; when there is none (or
// no slot is free at all) the first gun shot (class 5, 6 or 8) of 10..60 outside 34..48 is
// removed and its slot taken. -1 with "No free NBL object slot for the ejected pilot" set.
int nbl_ejection_slot();

// The scene's set-up at `now_ms` with the window's focus: the first game's state it flies on
// (the title's template written into the records it keeps, the ejected pilot placed), its song,
// the view and the camera. 0, or -1 with the error text set (nothing kept then).
int nbl_end_scene_begin(NblEndScene* scene, int mode, uint32_t now_ms, int has_focus);
// One event: NBL_SCENE_ON, or how the scene ends.
int nbl_end_scene_event(NblEndScene* scene, const DemoEvent& event, uint32_t now_ms, int has_focus);
// Paused, or without focus: the scene stands still and its keys wait.
int nbl_end_scene_blocked(const NblEndScene& scene);
// One pass's time at `now_ms` (at most 250 ms counted, none while blocked) and the step due, at
// most one: the number of steps run. A title that has reached its last step ends with 1.
int nbl_end_scene_run_steps(NblEndScene* scene, uint32_t now_ms);
// 1 once the scene takes a continue (Return, Space, a click): at once in the title, after the
// player's ship exploded in the others.
int nbl_end_scene_can_continue(const NblEndScene& scene);
// The scene's end with its result: an ejection skipped before the explosion destroys the ship
// now, and what the scene kept is put back (the title's records too, whatever the result).
void nbl_end_scene_end(NblEndScene* scene, int result);

// A scene of a test's own in place of the loop (null: the real one), for tests of what runs
// around the scenes; the call is noted either way.
void nbl_end_scene_set_run_for_test(int (*run)(int mode));

// The line the funeral and the ejection show once continuing is accepted.
constexpr const char* NBL_CONTINUE_TEXT = "Press <sp> to continue";
