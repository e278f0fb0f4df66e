// The demo's sprite rasteriser: an image of palette indices mapped onto a rotated, scaled and
// mirrored quadrilateral of the 320 x 240 screen in 24.8 fixed point. Its rounding, edge and
// span stepping, clipping and cosine table are the demo's look, so every step is integer
// arithmetic of its own; it draws into a buffer of 32-bit ARGB pixels and needs no renderer.
#pragma once

#include "nebulon/nbl_font.h"
#include "nebulon/nbl_mac.h"

#include <cstdint>

constexpr int NBL_SCREEN_WIDTH = 320;
constexpr int NBL_SCREEN_HEIGHT = 240;
constexpr uint32_t NBL_SPRITE_MIRROR = 0x10; // left and right swapped
constexpr uint32_t NBL_SPRITE_FLIP = 0x20;   // top and bottom swapped

// A decoded picture: width x height palette indices, row after row (owned; null when either
// side is 0), and the texture the geometry path makes of it (owned, null until then).
struct NblImage {
    uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    NblTexture* texture = nullptr;
};

// A corner of a quadrilateral: screen and texture position, both 24.8 (value x 256).
struct NblQuadVertex {
    int32_t x = 0, y = 0, u = 0, v = 0;
};
// One screen row's end of an outline: x, u, v in 24.8.
struct NblEdgeEntry {
    int32_t x = 0, u = 0, v = 0;
};
using NblEdgeTable = NblEdgeEntry[NBL_SCREEN_HEIGHT];

// The rows a quadrilateral covered: first row and count (0 when it drew nothing).
struct NblRowSpan {
    int first = 0;
    int count = 0;
};

// Cosine x 256 of whole degrees (any integer), from the table of trunc(256 cos i), i 0..90.
int nbl_cos256(int angle);
// (value + 128) >> 8, the shift arithmetic.
int32_t nbl_fixed_round(int32_t value);

// A palette's colours as opaque ARGB texels (index 0 too); with `zero_clear` index 0 is 0.
void nbl_palette_texels(const NblPalette& palette, bool zero_clear, uint32_t texels[256]);

// The rotated rectangle of an image centred at (x, y), turned by `angle` degrees and scaled by
// `scale` (8.8): corners top-left, top-right, bottom-right, bottom-left (their u and v left 0),
// reordered by the mirror and flip flags.
void nbl_sprite_corners(const NblImage& image, int x, int y, int angle, int scale, uint32_t flags,
                        NblQuadVertex quad[4]);
// The whole-pixel box around the same rectangle, worked in 16.16.
NblRect nbl_sprite_bounds(const NblImage& image, int x, int y, int angle, int scale);

// One edge of an outline into the table: the rows from the upper end's rounded y up to the
// lower one's, clipped to rows 0..239.
void nbl_scan_edge(NblEdgeEntry* table, const NblQuadVertex& p, const NblQuadVertex& q);
// One row between two outline ends: the image sampled along it, index 0 left alone, clipped
// to pixels 0..319 of `row`.
void nbl_draw_span(uint32_t* row, const NblImage& image, const uint32_t texels[256],
                   const NblEdgeEntry& a, const NblEdgeEntry& b);
// The image mapped onto the quadrilateral (the corners' texture positions set first) in a
// 320 x 240 buffer; only the rows returned are written (cleared first, then drawn). The last
// row, 239, is never drawn.
NblRowSpan nbl_raster_quad(uint32_t* buffer, const NblImage& image, const uint32_t texels[256],
                           NblQuadVertex quad[4]);
