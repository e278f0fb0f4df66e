/*
 * Draws the two nav map pictures in memory and returns each as a shape holding one picture. Both
 * are painted from back to front: the ground first, then the details, and last the marker pixels,
 * because these sit on corners that the rim or border has just painted.
 */
#include "tools/writers/sample_nav_map_art.h"

#include "tools/writers/sample_drawing.h"
#include "tools/writers/shape_writer.h"

namespace {

constexpr int kGreys = 0, kCyan = 9, kBlue = 11;

} // namespace

Bytes sample_nav_scan_frame() {
    ShapePicture p = MakeShapePicture(320, 200, 0, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool window = x >= SAMPLE_NAV_FRAME_LEFT && x <= SAMPLE_NAV_FRAME_RIGHT &&
                                y >= SAMPLE_NAV_FRAME_TOP && y <= SAMPLE_NAV_FRAME_BOTTOM;
            // Skipped pixels keep the picture's initial clear value, which makes the hole for the
            // scan.
            if (window) continue;
            picture_put(p, x, y, sample_ramp(kGreys, 3 + ((x / 8 + y / 8) % 2)));
        }
    // A raised rim round the window, and rivets in the panel.
    picture_box(p, SAMPLE_NAV_FRAME_LEFT - 1, SAMPLE_NAV_FRAME_TOP - 1, SAMPLE_NAV_FRAME_RIGHT + 1,
                SAMPLE_NAV_FRAME_BOTTOM + 1, sample_ramp(kGreys, 11));
    for (int x = 12; x < 320; x += 40) {
        picture_put(p, x, 10, sample_ramp(kGreys, 14));
        picture_put(p, x, 189, sample_ramp(kGreys, 14));
    }
    picture_put(p, SAMPLE_NAV_FRAME_LEFT - 1, SAMPLE_NAV_FRAME_TOP - 1,
                SAMPLE_NAV_FRAME_MARKER_TOP_LEFT);
    picture_put(p, SAMPLE_NAV_FRAME_RIGHT + 1, SAMPLE_NAV_FRAME_BOTTOM + 1,
                SAMPLE_NAV_FRAME_MARKER_BOTTOM_RIGHT);
    return WriteShape({p});
}

Bytes sample_nav_map_picture() {
    const int w = SAMPLE_NAV_MAP_WIDTH, h = SAMPLE_NAV_MAP_HEIGHT;
    ShapePicture p = MakeShapePicture(w, h, 0, 0, sample_ramp(kBlue, 1));
    // A grid through the map's centre (canvas pixel 75, 67 is picture pixel 74, 66).
    for (int x = 74 % 15; x < w; x += 15)
        picture_line(p, x, 0, x, h - 1, sample_ramp(kBlue, 4));
    // Starting at the remainder keeps the spacing and still hits the centre: 66 % 15 = 6 gives
    // rows 6, 21, 36, 51 and 66, and 74 % 15 = 14 does the same for column 74.
    for (int y = 66 % 15; y < h; y += 15)
        picture_line(p, 0, y, w - 1, y, sample_ramp(kBlue, 4));
    // The axes come after the grid because they cover its lines at column 74 and row 66.
    picture_line(p, 74, 0, 74, h - 1, sample_ramp(kCyan, 6));
    picture_line(p, 0, 66, w - 1, 66, sample_ramp(kCyan, 6));
    picture_box(p, 0, 0, w - 1, h - 1, sample_ramp(kCyan, 9));
    picture_put(p, 0, 0, SAMPLE_NAV_MAP_MARKER_TOP_LEFT);
    picture_put(p, w - 1, h - 1, SAMPLE_NAV_MAP_MARKER_BOTTOM_RIGHT);
    return WriteShape({p});
}
