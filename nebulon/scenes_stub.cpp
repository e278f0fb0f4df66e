// Stand-ins for the demo's scenes and films until they are built: each is skipped.
#include "nebulon/nbl_demo.h"
#include "platform/standin_log.h"

int nbl_run_intro(int) {
    standin_note("nbl_run_intro");
    return 0;
}
int nbl_run_end_scene(int) {
    standin_note("nbl_run_end_scene");
    return 0;
}
int nbl_play_opening_films() {
    standin_note("nbl_play_opening_films");
    return 0;
}
int nbl_run_carrier_visit(int) {
    standin_note("nbl_run_carrier_visit");
    return 0;
}
int nbl_play_launch_films() {
    standin_note("nbl_play_launch_films");
    return 0;
}
void nbl_reset_pilots() {
    standin_note("nbl_reset_pilots");
}
