// Stand-in for the flight recorder until it is built: nothing is recorded or replayed. The
// recorder's duties that a flight needs without it remain: seeding the flight's generator and
// reading the live input.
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
