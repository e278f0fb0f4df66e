// Stand-ins for the demo's cockpit, messages, radio and in-flight computer until they are
// built: nothing is drawn or said, and the computer closes at once.
#include "nebulon/nbl_demo.h"
#include "platform/standin_log.h"

#include <string>

int nbl_cockpit_load(NblDemoContext*) {
    standin_note("nbl_cockpit_load");
    return 0;
}
void nbl_cockpit_reset() {
    standin_note("nbl_cockpit_reset");
}
void nbl_cockpit_update() {
    standin_note("nbl_cockpit_update");
}
void nbl_cockpit_clear_wait_hint() {
    standin_note("nbl_cockpit_clear_wait_hint");
}
void nbl_post_message(const char* text, int, int) {
    standin_note((std::string("nbl_post_message ") + text).c_str());
}
void nbl_play_player_comm_line(int) {
    standin_note("nbl_play_player_comm_line");
}
void nbl_reset_missile_lock() {
    standin_note("nbl_reset_missile_lock");
}
// Until the cockpit is built no nav point holds the pilot back.
int nbl_cockpit_waiting() {
    standin_note("nbl_cockpit_waiting");
    return 0;
}
void nbl_demo_print_speed(int, const char*) {
    standin_note("nbl_demo_print_speed");
}
// Until the demo's cockpit is built nothing it carries fails.
int nbl_demo_component_fails(int) {
    standin_note("nbl_demo_component_fails");
    return 0;
}
void nbl_demo_cockpit_damage_effect(int) {
    standin_note("nbl_demo_cockpit_damage_effect");
}
void nbl_demo_send_comm_message(int, int) {
    standin_note("nbl_demo_send_comm_message");
}
int nbl_demo_comm_in_progress() {
    standin_note("nbl_demo_comm_in_progress");
    return 0;
}
