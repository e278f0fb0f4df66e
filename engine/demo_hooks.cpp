/*
 * Passes each nbl_ call on to the function pointer of the same purpose in one static table, which
 * demo_register_hooks fills. Each pointer is tested on its own, so a partly filled table works.
 * Where one is null, a call without a result does nothing and one with a result gives a fixed
 * answer.
 */
#include "engine/demo_hooks.h"

int32_t nNblGunPanelTimer = 0;
int32_t nNblMissilePanelTimer = 0;
int32_t bNblHitFlashLocked = 0;
int32_t nNblHitFlash = 0;

namespace {
DemoHooks s_hooks;
}

void demo_register_hooks(const DemoHooks& hooks) {
    // The struct is copied, so the caller's may go out of scope. A second call replaces the whole
    // table: members left null in it drop the earlier ones.
    s_hooks = hooks;
}

int nbl_demo_running() {
    return s_hooks.running ? s_hooks.running() : 0;
}
void nbl_sim_step() {
    if (s_hooks.sim_step) s_hooks.sim_step();
}
void nbl_print_speed(int field, const char* text) {
    if (s_hooks.print_speed) s_hooks.print_speed(field, text);
}
int nbl_component_fails(int component) {
    return s_hooks.component_fails ? s_hooks.component_fails(component) : 0;
}
void nbl_cockpit_damage_effect(int spot) {
    if (s_hooks.cockpit_damage_effect) s_hooks.cockpit_damage_effect(spot);
}
void nbl_send_comm_message(int slot, int code) {
    if (s_hooks.send_comm_message) s_hooks.send_comm_message(slot, code);
}
int nbl_comm_in_progress() {
    return s_hooks.comm_in_progress ? s_hooks.comm_in_progress() : 0;
}
void nbl_reach_nav_point(int index, int no_wait) {
    if (s_hooks.reach_nav_point) s_hooks.reach_nav_point(index, no_wait);
}
int nbl_check_autopilot(int show_reason) {
    return s_hooks.check_autopilot ? s_hooks.check_autopilot(show_reason) : 0;
}
// Without the demo there is no fly-by to run.
int nbl_run_autopilot_camera(int view, int object, int frames) {
    // The fallback is 1, not 0, because 0 would tell the caller that the fly-by ran its course.
    return s_hooks.run_autopilot_camera ? s_hooks.run_autopilot_camera(view, object, frames) : 1;
}
int nbl_play_sound_at_ship(int effect, int slot) {
    return s_hooks.play_sound_at_ship ? s_hooks.play_sound_at_ship(effect, slot) : 0;
}
