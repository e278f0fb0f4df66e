// Stand-ins for the demo's flight step, cockpit, radio and space frame until they are built:
// the flight's variants are handed no work, and a flight pass draws only the cockpit picture.
#include "nebulon/nbl_demo.h"
#include "nebulon/nebulon_services.h"
#include "platform/standin_log.h"

int32_t nNblGunPanelTimer = 0;
int32_t nNblMissilePanelTimer = 0;
int32_t bNblHitFlashLocked = 0;
int32_t nNblHitFlash = 0;

void nbl_sim_step() {
    standin_note("nbl_sim_step");
}
void nbl_print_speed(int, const char*) {
    standin_note("nbl_print_speed");
}
int nbl_component_fails(int) {
    standin_note("nbl_component_fails");
    return 0;
}
void nbl_cockpit_damage_effect(int) {
    standin_note("nbl_cockpit_damage_effect");
}
void nbl_send_comm_message(int, int) {
    standin_note("nbl_send_comm_message");
}
int nbl_comm_in_progress() {
    standin_note("nbl_comm_in_progress");
    return 0;
}
void nbl_reach_nav_point(int, int) {
    standin_note("nbl_reach_nav_point");
}
int nbl_check_autopilot(int) {
    standin_note("nbl_check_autopilot");
    return 0;
}
// The fly-by is not available.
int nbl_run_autopilot_camera(int, int, int) {
    standin_note("nbl_run_autopilot_camera");
    return 1;
}
int nbl_play_sound_at_ship(int, int) {
    standin_note("nbl_play_sound_at_ship");
    return 0;
}
void nbl_flight_input_step() {
    standin_note("nbl_flight_input_step");
}
int nbl_draw_space_frame(const NblDemoContext&) {
    standin_note("nbl_draw_space_frame");
    return 0;
}
