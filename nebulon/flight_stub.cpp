// Stand-ins for the demo's flight step and space frame until they are built: a flight pass
// steps nothing and draws only the cockpit picture.
#include "nebulon/nbl_demo.h"
#include "platform/standin_log.h"

void nbl_flight_input_step() {
    standin_note("nbl_flight_input_step");
}
int nbl_draw_space_frame(const NblDemoContext&) {
    standin_note("nbl_draw_space_frame");
    return 0;
}
