// Stand-ins for the demo's space frame, object sprites, pause panel, end scenes and fly-bys until
// they are built: a flight pass draws only the cockpit picture.
#include "nebulon/nbl_demo.h"
#include "platform/standin_log.h"

#include <string>

int nbl_load_object_sprites(int) {
    standin_note("nbl_load_object_sprites");
    return 0;
}
void nbl_free_object_sprites() {
    standin_note("nbl_free_object_sprites");
}
int nbl_draw_space_frame(const NblDemoContext&) {
    standin_note("nbl_draw_space_frame");
    return 0;
}
int nbl_draw_pause_overlay(const NblDemoContext&, int, int) {
    standin_note("nbl_draw_pause_overlay");
    return 0;
}
int nbl_run_end_scene(int mode) {
    standin_note(("nbl_run_end_scene " + std::to_string(mode)).c_str());
    return 0;
}
// The fly-by runs its course at once and asks for nothing (the end request stays 0).
int nbl_demo_run_autopilot_camera(int, int, int) {
    standin_note("nbl_demo_run_autopilot_camera");
    return 0;
}
