// Stand-in for co-op until it is built: co-op is off and there is no lobby or voice chat.
#include "coop/coop_services.h"
#include "platform/standin_log.h"

int coop_is_on() {
    standin_note("coop_is_on");
    return 0;
}
int coop_net_role() {
    standin_note("coop_net_role");
    return 0;
}
int coop_in_sim_step() {
    standin_note("coop_in_sim_step");
    return 0;
}
void coop_sim_step_begin() {
    standin_note("coop_sim_step_begin");
}
void coop_sim_step_end() {
    standin_note("coop_sim_step_end");
}
int coop_step_camera() {
    standin_note("coop_step_camera");
    return 0;
}
int coop_input_pass() {
    standin_note("coop_input_pass");
    return 0;
}
int coop_lockstep_frame() {
    standin_note("coop_lockstep_frame");
    return 0;
}
// The key comes back unchanged and the second argument is ignored, so the caller goes on with the
// key it passed in.
int coop_filter_key(int key, int) {
    standin_note("coop_filter_key");
    return key;
}
// Without co-op the drawing brackets do nothing.
void coop_draw_begin(int) {
    standin_note("coop_draw_begin");
}
void coop_draw_end() {
    standin_note("coop_draw_end");
}
// The player's own ship is pilot 0 even with co-op off.
int coop_pilot_of_ship(int slot) {
    // Slot 0 gives pilot 0; every other slot gives -1, so slot 3 has no pilot.
    standin_note("coop_pilot_of_ship");
    return slot == 0 ? 0 : -1;
}
int coop_ai_wings_enabled() {
    standin_note("coop_ai_wings_enabled");
    return 0;
}
void coop_count_kill(int) {
    standin_note("coop_count_kill");
}
void coop_assign_mission_slots() {
    standin_note("coop_assign_mission_slots");
}
void coop_bind_pilot_ships() {
    standin_note("coop_bind_pilot_ships");
}

int coop_poll_sortie_start() {
    standin_note("coop_poll_sortie_start");
    return 0;
}
// Passes on the answer of coop_poll_sortie_start, so one call leaves two notes and returns 0.
int coop_lobby_poll() {
    standin_note("coop_lobby_poll");
    return coop_poll_sortie_start();
}
int coop_sortie_in_campaign() {
    standin_note("coop_sortie_in_campaign");
    return 0;
}
void coop_begin_sortie() {
    standin_note("coop_begin_sortie");
}
int coop_fly_sortie() {
    standin_note("coop_fly_sortie");
    return 1;
}
void coop_leave_lobby_game() {
    standin_note("coop_leave_lobby_game");
}
void coop_end_sortie(int) {
    standin_note("coop_end_sortie");
}
int coop_sortie_under_way() {
    standin_note("coop_sortie_under_way");
    return 0;
}
void coop_campaign_over() {
    standin_note("coop_campaign_over");
}
// 0 means not consumed: F9 stays an ordinary key for the rest of the event handling.
int lobby_handle_open_key(const SDL_Event*) {
    standin_note("lobby_handle_open_key");
    return 0;
}

// Runs at the start of every event pump once coop_register_hooks has handed it over, so it must
// stay cheap.
void vchat_update() {
    standin_note("vchat_update");
}
// 0 leaves the event to the handlers after it; the event itself is not looked at.
int vchat_handle_push_to_talk(const SDL_Event*) {
    standin_note("vchat_handle_push_to_talk");
    return 0;
}
