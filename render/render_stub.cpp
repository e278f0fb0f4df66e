// Stand-ins for the parts of the enhanced presentation still to come: the HD models, the cockpit
// plates and the HD text layer. The HD renderer and its smooth flight, the HD asset folders, the
// room videos and the medal case are real (d3d_*, hd_assets.*, room_video.*, medal_case.*);
// every call here answers "not here", so the presenters and the game draw these parts themselves.
#include "render/render_services.h"
#include "render/d3d_renderer.h"
#include "platform/presenter.h"
#include "platform/standin_log.h"

#include <array>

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

void hdtext_capture_char(int, int, int, int, int, int, const uint8_t*, int, int, int, int, int) {
    standin_note("hdtext_capture_char");
}
void hdtext_capture_symbol(const Shape*, int, int, int, int, int, int) {
    standin_note("hdtext_capture_symbol");
}
void hdtext_capture_line(int, int, int, int, int, int, int) {
    standin_note("hdtext_capture_line");
}
void hdtext_capture_dot(int, int, int, int) {
    standin_note("hdtext_capture_dot");
}
// The presenter uses every cover entry other than -1 in place of the frame's pixel, so the
// cover is cleared even though nothing is drawn.
int hdtext_draw_frame(const uint8_t*, const uint8_t*, int16_t* cover) {
    standin_note("hdtext_draw_frame");
    if (cover)
        for (int i = 0; i < 64000; ++i)
            cover[i] = -1;
    return 0;
}
