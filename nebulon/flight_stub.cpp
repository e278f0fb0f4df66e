// Stand-ins for the demo's end scenes and fly-bys until they are built.
#include "nebulon/nbl_demo.h"
#include "platform/standin_log.h"

#include <string>

int nbl_run_end_scene(int mode) {
    standin_note(("nbl_run_end_scene " + std::to_string(mode)).c_str());
    return 0;
}
// The fly-by runs its course at once and asks for nothing (the end request stays 0).
int nbl_demo_run_autopilot_camera(int, int, int) {
    standin_note("nbl_demo_run_autopilot_camera");
    return 0;
}
