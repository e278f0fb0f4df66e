// An indexed picture the sample writers draw into: rectangles, outlines, shaded rows, discs and
// the demo's built-in letters, all clipped to the picture.
#pragma once

#include "nebulon/nbl_font.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct SampleCanvas {
    int w, h;
    std::vector<uint8_t> p;
    SampleCanvas(int width, int height, uint8_t fill = 0)
        : w(width), h(height), p(size_t(width) * size_t(height), fill) {}
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) p[size_t(y * w + x)] = c;
    }
    void Rect(int x, int y, int rw, int rh, uint8_t c) {
        for (int j = y; j < y + rh; ++j)
            for (int i = x; i < x + rw; ++i)
                Set(i, j, c);
    }
    void Outline(int x, int y, int rw, int rh, uint8_t c) {
        Rect(x, y, rw, 1, c);
        Rect(x, y + rh - 1, rw, 1, c);
        Rect(x, y, 1, rh, c);
        Rect(x + rw - 1, y, 1, rh, c);
    }
    // Rows shading from `top` to `top + 15` colour by colour.
    void Ramp(int x, int y, int rw, int rh, uint8_t top) {
        for (int j = 0; j < rh; ++j)
            Rect(x, y + j, rw, 1, uint8_t(top + std::min(15, j * 16 / std::max(1, rh))));
    }
    void Disc(int cx, int cy, int r, uint8_t c) {
        for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i)
                if (i * i + j * j <= r * r) Set(cx + i, cy + j, c);
    }
    // Letters of the built-in font, top-left at (x, y), `advance` pixels apart.
    void Text(int x, int y, uint8_t c, const char* text, int advance = 6) {
        for (const char* s = text; *s; ++s, x += advance) {
            const uint8_t* g = kNblBuiltinGlyphs[nbl_glyph_index(uint8_t(*s))];
            for (int r = 0; r < NBL_BUILTIN_GLYPH_BYTES; ++r)
                for (int b = 0; b < 8; ++b)
                    if (g[r] & (0x80 >> b)) Set(x + b, y + r, c);
        }
    }
};
