// The Nebulon demo player's services that the game's shared code calls. While the demo runs,
// the flight and cockpit code hand their work to the demo's own variants below.
#pragma once

#include <cstdint>

// Runs the whole demo in its own window: 0 on a normal end, else nonzero with SDL's error set.
int nbl_demo_main(const char* data_path, int cockpit_off);
int nbl_demo_running();
// Registers the demo's hold on the event pump with the platform; the start-up calls it once.
void nebulon_register_hooks();

void nbl_sim_step();
void nbl_print_speed(int field, const char* text);
int nbl_component_fails(int component);
void nbl_cockpit_damage_effect(int spot);
void nbl_send_comm_message(int slot, int code);
int nbl_comm_in_progress();
void nbl_reach_nav_point(int index, int no_wait);
int nbl_check_autopilot(int show_reason);
int nbl_run_autopilot_camera(int view, int object, int frames); // 0 when it ran its course
int nbl_play_sound_at_ship(int effect, int slot); // the demo's own effects; 1 when one started

extern int32_t nNblGunPanelTimer; // the weapons page's refresh timers
extern int32_t nNblMissilePanelTimer;
extern int32_t bNblHitFlashLocked; // the cockpit's hit flash
extern int32_t nNblHitFlash;
