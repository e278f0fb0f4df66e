// The flight's side of the Nebulon demo: the demo's own ship-class table and its swap, the
// flight state a demo mission starts from with its entry formation placed, and the hand-overs
// the flight makes to the demo while it runs (nbl_demo_running, platform/events.h). The demo,
// a layer above, calls the first and registers the last; the flight builds without it.
//
// Game thread only.
#pragma once

#include "flight/ship_class.h"

#include <cstdint>

// The demo's variants of the flight's work, registered by the demo. Unset entries do nothing
// and answer as the game's own code expects.
struct DemoFlightHooks {
    void (*sim_step)() = nullptr;
    void (*print_speed)(int field, const char* text) = nullptr;
    int (*component_fails)(int component) = nullptr;
    void (*cockpit_damage_effect)(int spot) = nullptr;
    void (*send_comm_message)(int slot, int code) = nullptr;
    int (*comm_in_progress)() = nullptr;
    void (*reach_nav_point)(int index, int no_wait) = nullptr;
    int (*check_autopilot)(int show_reason) = nullptr;
    int (*run_autopilot_camera)(int view, int object, int frames) = nullptr;
};
void demo_flight_register_hooks(const DemoFlightHooks& hooks);

void nbl_sim_step();
void nbl_print_speed(int field, const char* text);
int nbl_component_fails(int component);
void nbl_cockpit_damage_effect(int spot);
void nbl_send_comm_message(int slot, int code);
int nbl_comm_in_progress();
void nbl_reach_nav_point(int index, int no_wait);
int nbl_check_autopilot(int show_reason);
int nbl_run_autopilot_camera(int view, int object, int frames); // 0 when it ran its course

// Set by the flight while the demo runs, read by the demo's cockpit.
extern int32_t nNblGunPanelTimer; // the weapons page's refresh timers
extern int32_t nNblMissilePanelTimer;
extern int32_t bNblHitFlashLocked; // the cockpit's hit flash
extern int32_t nNblHitFlash;

// The demo's 58 rows: the game's table with the demo's speeds, sizes, shields, armour and
// loadouts.
const ShipClass* DemoShipClassTable();
// Puts the demo's table in force, keeping the table it replaces; a second swap keeps the first
// table kept.
void SwapInDemoShipClasses();
// Puts the kept table back; nothing when none is kept.
void RestoreKeptShipClasses();

// The flight state of a demo mission's start, before its entry formation is placed: empty
// slots, no damage, no kills, no scene branches, the wing, radio and field logic at rest.
void ResetFlightForDemoMission();
// The entry nav point and the player's class; raises the placement flag.
void BeginDemoPlacement(int entry_nav, int player_class);
// One ship of the entry formation into `slot` (0 the player); its leader is placed already.
void PlaceDemoShip(int slot, int mission_ship);
// Lowers the placement flag, builds the nav list and the sprite views, and sets the flight's
// start values and the camera.
void FinishDemoMissionStart();
