// Stand-in for co-op flight until it is built: co-op is off, the player flies alone in slot 0.
#include "flight/coop.h"
#include "platform/standin_log.h"

int coop_is_on() {
    standin_note("coop_is_on");
    return 0;
}
int coop_net_role() {
    standin_note("coop_net_role");
    return 0;
}
// The player's own ship is pilot 0 even with co-op off.
int coop_pilot_of_ship(int slot) {
    standin_note("coop_pilot_of_ship");
    return slot == 0 ? 0 : -1;
}
int coop_ai_wings_enabled() {
    standin_note("coop_ai_wings_enabled");
    return 0;
}
void coop_assign_mission_slots() {
    standin_note("coop_assign_mission_slots");
}
void coop_bind_pilot_ships() {
    standin_note("coop_bind_pilot_ships");
}
void coop_sim_step_begin() {
    standin_note("coop_sim_step_begin");
}
void coop_sim_step_end() {
    standin_note("coop_sim_step_end");
}
int coop_in_sim_step() {
    standin_note("coop_in_sim_step");
    return 0;
}
int coop_step_camera() {
    standin_note("coop_step_camera");
    return 0;
}

// Without a network role there is nothing to agree: the seed stands.
uint32_t coop_start(uint32_t seed) {
    standin_note("coop_start");
    return seed;
}
int coop_input_pass() {
    standin_note("coop_input_pass");
    return 0;
}
int coop_lockstep_frame() {
    standin_note("coop_lockstep_frame");
    return 0;
}
int coop_filter_key(int key, int) {
    standin_note("coop_filter_key");
    return key;
}

void coop_count_kill(int) {
    standin_note("coop_count_kill");
}

// Without co-op the drawing brackets do nothing.
void coop_draw_begin(int) {
    standin_note("coop_draw_begin");
}
void coop_draw_end() {
    standin_note("coop_draw_end");
}
