/*
 * Draws simple figures into a ShapePicture as palette indices. Lines, rectangles and discs, and
 * the letters built from rectangles, all end in picture_put, whose bounds test does the clipping,
 * so callers may pass coordinates outside the picture.
 */
#include "tools/writers/sample_drawing.h"

#include "tools/writers/font_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

uint8_t sample_ramp(int ramp, int shade) {
    // Only the shade is clamped: ramp 2 with shade 25 gives 47, still in its ramp.
    return uint8_t(16 * ramp + std::clamp(shade, 0, 15));
}

void picture_put(ShapePicture& p, int x, int y, uint8_t colour) {
    if (x >= 0 && y >= 0 && x < p.width && y < p.height)
        p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = colour;
}

void picture_line(ShapePicture& p, int x0, int y0, int x1, int y1, uint8_t colour) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
        picture_put(p, x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        // Both tests use the same e2, so one pass can step in x and y together. From (0, 0) to (4,
        // 2) this draws (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

void picture_rect(ShapePicture& p, int x0, int y0, int x1, int y1, uint8_t colour) {
    // Both corners are included; corners in reverse order draw nothing.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            picture_put(p, x, y, colour);
}

void picture_box(ShapePicture& p, int x0, int y0, int x1, int y1, uint8_t colour) {
    picture_line(p, x0, y0, x1, y0, colour);
    picture_line(p, x1, y0, x1, y1, colour);
    picture_line(p, x1, y1, x0, y1, colour);
    picture_line(p, x0, y1, x0, y0, colour);
}

void picture_disc(ShapePicture& p, double cx, double cy, double radius, int ramp, int core,
                  int rim) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            double d = std::hypot(x - cx, y - cy);
            if (d > radius) continue;
            double t = radius > 0 ? d / radius : 0;
            picture_put(p, x, y, sample_ramp(ramp, int(std::lround(core + (rim - core) * t))));
        }
}

int picture_text(ShapePicture& p, int x, int y, const char* text, uint8_t ink, int scale) {
    const int advance = 6 * scale;
    int at = x;
    for (const char* c = text; *c; ++c, at += advance) {
        const char* glyph = BuiltinGlyphPicture(uint8_t(*c));
        // An unknown character still advances, leaving a blank cell.
        if (!glyph) continue;
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column)
                if (glyph[row * 5 + column] == '#')
                    picture_rect(p, at + column * scale, y + row * scale,
                                 at + (column + 1) * scale - 1, y + (row + 1) * scale - 1, ink);
    }
    // Drops the gap after the last letter: two letters at scale 2 give 24 - 2 = 22, and an empty
    // text gives 0.
    return at - x - (at > x ? scale : 0);
}
