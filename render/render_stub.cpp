// Stand-ins for the parts of the enhanced presentation still to come: the HD models, interpolated
// presents and the cockpit plates. The HD renderer, the HD asset folders, the
// room videos and the medal case are real (d3d_*, hd_assets.*, room_video.*, medal_case.*);
// every call here answers "not here", so the presenters and the game draw these parts themselves.
#include "render/render_services.h"
#include "render/d3d_renderer.h"
#include "platform/presenter.h"
#include "platform/standin_log.h"

#include <array>

int d3d_present_interpolated(int) {
    standin_note("d3d_present_interpolated");
    return 0;
}

void cockpit_plate_snapshot(int) {
    standin_note("cockpit_plate_snapshot");
}
void cockpit_plate_load(int) {
    standin_note("cockpit_plate_load");
}
// No plate: the game's own cockpit shows everywhere.
const uint8_t* cockpit_plate_mask() {
    standin_note("cockpit_plate_mask");
    static const std::array<uint8_t, 64000> mask = [] {
        std::array<uint8_t, 64000> all;
        all.fill(255);
        return all;
    }();
    return mask.data();
}
const uint8_t* cockpit_plate_reference(int* left, int* top, int* right, int* bottom) {
    standin_note("cockpit_plate_reference");
    if (left) *left = 1;
    if (top) *top = 1;
    if (right) *right = 0;
    if (bottom) *bottom = 0;
    return nullptr;
}
int cockpit_plate_hand(float*, float*, float*) {
    standin_note("cockpit_plate_hand");
    return 0;
}
void cockpit_dump_if_due(const uint8_t*) {
    standin_note("cockpit_dump_if_due");
}
