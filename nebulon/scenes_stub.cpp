// Stand-ins for the demo's scenes and films until they are built: each is skipped.
#include "nebulon/nbl_demo.h"
#include "platform/standin_log.h"

#include <string>

int nbl_run_intro(int mode) {
    standin_note(("nbl_run_intro " + std::to_string(mode)).c_str());
    return 0;
}
int nbl_play_opening_films() {
    standin_note("nbl_play_opening_films");
    return 0;
}
int nbl_run_carrier_visit(int mode) {
    standin_note(("nbl_run_carrier_visit " + std::to_string(mode)).c_str());
    return 0;
}
int nbl_play_launch_films() {
    standin_note("nbl_play_launch_films");
    return 0;
}
int nbl_play_landing_film(int) {
    standin_note("nbl_play_landing_film");
    return 0;
}
int nbl_run_stranded_ending(int) {
    standin_note("nbl_run_stranded_ending");
    return 0;
}
