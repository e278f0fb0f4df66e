// Stand-ins for the part of the enhanced presentation still to come: the HD text layer. The HD
// renderer and its smooth flight, the HD asset folders, the room videos, the medal case and the
// cockpit plates are real (d3d_*, hd_assets.*, room_video.*, medal_case.*, cockpit_plate.*);
// every call here answers "not here", so the presenters and the game draw these parts themselves.
#include "render/render_services.h"
#include "render/d3d_renderer.h"
#include "platform/presenter.h"
#include "platform/standin_log.h"

#include <array>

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
