// The Nebulon demo's hand-overs. While the demo runs, the game's flight, cockpit and sound code
// hand their work to the demo's own variants through these calls; the demo registers them at
// start-up, so the game's layers build and run without it (then the demo never runs and the
// calls answer as the game's own code expects).
#pragma once

#include <cstdint>

struct DemoHooks {
    int (*running)() = nullptr;
    void (*sim_step)() = nullptr;
    void (*print_speed)(int field, const char* text) = nullptr;
    int (*component_fails)(int component) = nullptr;
    void (*cockpit_damage_effect)(int spot) = nullptr;
    void (*send_comm_message)(int slot, int code) = nullptr;
    int (*comm_in_progress)() = nullptr;
    void (*reach_nav_point)(int index, int no_wait) = nullptr;
    int (*check_autopilot)(int show_reason) = nullptr;
    int (*run_autopilot_camera)(int view, int object, int frames) = nullptr;
    int (*play_sound_at_ship)(int effect, int slot) = nullptr;
};
void demo_register_hooks(const DemoHooks& hooks);

int nbl_demo_running();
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
