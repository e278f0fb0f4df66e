// Stand-in for the flight recorder and co-op until they are built: nothing is recorded or
// replayed, co-op is off and there is no lobby or voice chat. The recorder's duties that a
// flight needs without it remain: seeding the flight's generator and reading the live input.
#include "coop/coop_services.h"
#include "coop/replay_hooks.h"
#include "platform/standin_log.h"

#include <cstdlib>

static bool s_seed_chosen = false;

void replay_choose_flight_seed() {
    standin_note("replay_choose_flight_seed");
    replay_seed_flight(std::getenv("SR1_PRISM_FLIGHT_TRACE") != nullptr);
    s_seed_chosen = true;
}
void replay_begin_flight() {
    standin_note("replay_begin_flight");
    if (!s_seed_chosen) replay_seed_flight(0);
    s_seed_chosen = false;
}
void replay_end_flight() {
    standin_note("replay_end_flight");
}
void replay_count_step_before_flight(const char*) {
    standin_note("replay_count_step_before_flight");
}
void replay_step_input() {
    standin_note("replay_step_input");
    replay_read_live_input();
}
int replay_note_pilot_action(int, int) {
    standin_note("replay_note_pilot_action");
    return 0;
}
int replay_control_key_state() {
    standin_note("replay_control_key_state");
    return -1;
}
void replay_end_step() {
    standin_note("replay_end_step");
}

int coop_is_on() {
    standin_note("coop_is_on");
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
int lobby_handle_open_key(const SDL_Event*) {
    standin_note("lobby_handle_open_key");
    return 0;
}

void vchat_update() {
    standin_note("vchat_update");
}
int vchat_handle_push_to_talk(const SDL_Event*) {
    standin_note("vchat_handle_push_to_talk");
    return 0;
}
