/*
 * Places a palette image on the screen as a turned, scaled rectangle and fills it row by row.
 * nbl_sprite_corners gives the four corners, and nbl_raster_quad pins the image's own corners to
 * them by index, records the outline's two sides in edge tables through nbl_scan_edge, and has
 * nbl_draw_span sample the image between them. nbl_palette_texels makes the colour lookup those
 * spans read, while nbl_sprite_bounds works out a box from the same geometry without drawing.
 * Nothing is kept between calls: buffer, texels and quad belong to the caller.
 */
#include "nebulon/nbl_sprite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// trunc(256 cos i) for i = 0..90 degrees.
constexpr uint16_t kCos256[91] = {
    256, 255, 255, 255, 255, 255, 254, 254, 253, 252, 252, 251, 250, 249, 248, 247, 246, 244, 243,
    242, 240, 238, 237, 235, 233, 232, 230, 228, 226, 223, 221, 219, 217, 214, 212, 209, 207, 204,
    201, 198, 196, 193, 190, 187, 184, 181, 177, 174, 171, 167, 164, 161, 157, 154, 150, 146, 143,
    139, 135, 131, 128, 124, 120, 116, 112, 108, 104, 100, 95,  91,  87,  83,  79,  74,  70,  66,
    61,  57,  53,  48,  44,  40,  35,  31,  26,  22,  17,  13,  8,   4,   0};

constexpr int64_t kRightEdge = int64_t(NBL_SCREEN_WIDTH) << 8; // x 320.0
constexpr int kLastPixel = NBL_SCREEN_WIDTH - 1;
// Beyond these an image or a scale is out of any picture the demo draws; holding them keeps
// every product inside 64 bits.
constexpr int64_t kMostSide = 65535;
constexpr int64_t kMostScale = 65535;

// Corners far off the screen stick at the int32 limit on their own side; a plain narrowing could
// wrap them round to the other.
int32_t Saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

int64_t Round(int64_t v) {
    return (v + 128) >> 8;
}

// n steps over a run of `length` rows or pixels: one fewer than the run, but never below 2.
int64_t Steps(int64_t length) {
    return length - 1 >= 3 ? length - 1 : 2;
}

int64_t Side(uint32_t side) {
    return std::min<int64_t>(side, kMostSide);
}

int64_t Scale(int scale) {
    return std::clamp<int64_t>(scale, -kMostScale, kMostScale);
}

// The rectangle's corners around (cx, cy) with half extents w and h, the products with the
// cosine c and minus-sine s each shifted down by 8: A, B, C, D as (x, y).
void Corners(int64_t cx, int64_t cy, int64_t w, int64_t h, int c, int s, int64_t out[4][2]) {
    // At 90 degrees c is 0 and s is -256, so A lands on (cx + h, cy - w): positive angles turn
    // clockwise on the screen.
    const int64_t wc = (w * c) >> 8, ws = (w * s) >> 8, hc = (h * c) >> 8, hs = (h * s) >> 8;
    out[0][0] = cx - wc - hs;
    out[0][1] = cy - hc + ws;
    out[1][0] = cx + wc - hs;
    out[1][1] = cy - hc - ws;
    out[2][0] = cx + wc + hs;
    out[2][1] = cy + hc - ws;
    out[3][0] = cx - wc + hs;
    out[3][1] = cy + hc + ws;
}

// cos and minus sin of the sprite's angle.
void Turn(int angle, int* c, int* s) {
    const int a = angle % 360; // keeps 360 - a inside int
    *c = nbl_cos256(360 - a);
    *s = nbl_cos256(270 - a);
}

} // namespace

int nbl_cos256(int angle) {
    int a = angle % 360;
    // The remainder keeps the sign of a negative angle, so -30 becomes 330 and reads entry 30,
    // giving 221. The other quadrants mirror the table: 200 gives minus entry 20, -240.
    if (a < 0) a += 360;
    if (a <= 90) return kCos256[a];
    if (a <= 180) return -kCos256[180 - a];
    if (a <= 270) return -kCos256[a - 180];
    return kCos256[360 - a];
}

int32_t nbl_fixed_round(int32_t value) {
    return int32_t(Round(value));
}

void nbl_palette_texels(const NblPalette& palette, bool zero_clear, uint32_t texels[256]) {
    for (int k = 0; k < 256; ++k) {
        const uint8_t* c = palette.rgba + 4 * k;
        texels[k] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    if (zero_clear) texels[0] = 0;
}

void nbl_sprite_corners(const NblImage& image, int x, int y, int angle, int scale, uint32_t flags,
                        NblQuadVertex quad[4]) {
    int c = 0, s = 0;
    Turn(angle, &c, &s);
    // A width of 64 at scale 256 gives 64 * 128 = 8192, a half extent of 32.0 in 24.8. The shift
    // drops an odd scale's lowest bit, which nbl_sprite_bounds keeps.
    const int64_t half = Scale(scale) >> 1;
    int64_t corner[4][2];
    Corners(int64_t(x) * 256, int64_t(y) * 256, Side(image.width) * half,
            Side(image.height) * half, c, s, corner);
    for (int i = 0; i < 4; ++i)
        quad[i] = NblQuadVertex{Saturate(corner[i][0]), Saturate(corner[i][1]), 0, 0};
    // Only screen positions are swapped. Texture positions are given by index later, so a mirrored
    // quad[0] sits top right yet still shows the image's left edge.
    if (flags & NBL_SPRITE_MIRROR) {
        std::swap(quad[0], quad[1]);
        std::swap(quad[2], quad[3]);
    }
    if (flags & NBL_SPRITE_FLIP) {
        std::swap(quad[0], quad[3]);
        std::swap(quad[1], quad[2]);
    }
}

NblRect nbl_sprite_bounds(const NblImage& image, int x, int y, int angle, int scale) {
    int c = 0, s = 0;
    Turn(angle, &c, &s);
    const int64_t scale128 = Scale(scale) * 128;
    int64_t corner[4][2];
    Corners(int64_t(x) * 65536, int64_t(y) * 65536, Side(image.width) * scale128,
            Side(image.height) * scale128, c, s, corner);
    int64_t left = corner[0][0] >> 16, right = left, top = corner[0][1] >> 16, bottom = top;
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, corner[i][0] >> 16);
        right = std::max(right, corner[i][0] >> 16);
        top = std::min(top, corner[i][1] >> 16);
        bottom = std::max(bottom, corner[i][1] >> 16);
    }
    return NblRect{Saturate(left), Saturate(top), Saturate(right - left), Saturate(bottom - top)};
}

void nbl_scan_edge(NblEdgeEntry* table, const NblQuadVertex& p, const NblQuadVertex& q) {
    const NblQuadVertex& first = q.y < p.y ? q : p;
    const NblQuadVertex& second = q.y < p.y ? p : q;
    const int64_t t = Round(first.y), b = Round(second.y);
    // An edge whose ends round to the same row writes nothing; its neighbours in the outline
    // supply those rows.
    if (t == b) return;
    const int64_t n = Steps(b - t);
    const int64_t dx = (int64_t(second.x) - first.x) / n;
    const int64_t du = (int64_t(second.u) - first.u) / n;
    const int64_t dv = (int64_t(second.v) - first.v) / n;
    const int64_t end = std::min<int64_t>(b, NBL_SCREEN_HEIGHT);
    // Clipping skips rows but k still counts from the true upper end: with t = -5, row 0 takes
    // step 5. The end row is left to the next edge, so joined edges neither overlap nor leave a
    // gap.
    for (int64_t r = std::max<int64_t>(t, 0); r < end; ++r) {
        const int64_t k = r - t;
        table[r] = NblEdgeEntry{int32_t(first.x + dx * k), int32_t(first.u + du * k),
                                int32_t(first.v + dv * k)};
    }
}

void nbl_draw_span(uint32_t* row, const NblImage& image, const uint32_t texels[256],
                   const NblEdgeEntry& a, const NblEdgeEntry& b) {
    if (!image.pixels) return;
    // The ends are swapped whole, so u and v stay with their x and a mirrored image is simply
    // sampled backwards.
    const NblEdgeEntry& left = b.x < a.x ? b : a;
    const NblEdgeEntry& right = b.x < a.x ? a : b;
    const int64_t l = left.x, r = right.x;
    int64_t f = Round(l), g = Round(r);
    if (g < 0 || f > kLastPixel || f == g || l == r) return;
    const int64_t su = left.u, sv = left.v, eu = right.u, ev = right.v, d = r - l;
    int64_t u0 = su, v0 = sv, u1 = eu, v1 = ev;
    // Moves the texture start to where the span crosses x 0. From x -10.0 to 10.0 with u 0 to
    // 20.0, u0 becomes 10.0.
    if (l < 0) {
        if (g == 0) return;
        u0 = su + (eu - su) * -l / d;
        v0 = sv + (ev - sv) * -l / d;
        f = 0;
    }
    if (r >= kRightEdge) {
        // With f and g both 319 the run would be empty, yet the minimum of two steps would still
        // draw a pixel.
        if (f == kLastPixel) return;
        const int64_t k = r - kRightEdge;
        u1 = eu - (eu - su) * k / d;
        v1 = ev - (ev - sv) * k / d;
        g = kLastPixel;
    }
    // A run of 10 draws 9 pixels, f to g - 2, while a run of 1 draws 2. The x test in the loop
    // keeps that extra pixel inside the row.
    const int64_t n = Steps(g - f);
    const int64_t du = (u1 - u0) / n, dv = (v1 - v0) / n;
    const int64_t width = image.width, height = image.height;
    int64_t u = u0, v = v0;
    for (int64_t i = 0, x = f; i < n && x <= kLastPixel; ++i, ++x, u += du, v += dv) {
        // Samples outside the image are skipped but still advance, so the texels after them stay
        // in place.
        if (u < 0 || v < 0 || (u >> 8) >= width || (v >> 8) >= height) continue;
        const uint8_t index = image.pixels[size_t((v >> 8) * width + (u >> 8))];
        if (index) row[x] = texels[index];
    }
}

NblRowSpan nbl_raster_quad(uint32_t* buffer, const NblImage& image, const uint32_t texels[256],
                           NblQuadVertex quad[4]) {
    // The far corners name the last texel, not the width: 64 pixels give 63 * 256 = 16128.
    const int32_t right = Saturate((Side(image.width) - 1) * 256);
    const int32_t bottom_v = Saturate((Side(image.height) - 1) * 256);
    quad[0].u = 0, quad[0].v = 0;
    quad[1].u = right, quad[1].v = 0;
    quad[2].u = right, quad[2].v = bottom_v;
    quad[3].u = 0, quad[3].v = bottom_v;
    int top = 0, bottom = 0;
    // Ties keep the lower index. An upright, unmirrored sprite has top 0 and bottom 2, so side_a
    // runs through corner 1 and side_b through corner 3.
    for (int i = 1; i < 4; ++i) {
        if (quad[i].y < quad[top].y) top = i;
        if (quad[i].y > quad[bottom].y) bottom = i;
    }
    const int64_t t = Round(quad[top].y), b = Round(quad[bottom].y);
    if (t > NBL_SCREEN_HEIGHT || b < 0 || t == b) return NblRowSpan{};
    // The outline from the top corner down one side to the bottom corner, and back up the other.
    NblEdgeTable side_a{}, side_b{};
    for (int i = top; i != bottom; i = (i + 1) % 4)
        nbl_scan_edge(side_a, quad[i], quad[(i + 1) % 4]);
    for (int i = bottom; i != top; i = (i + 1) % 4)
        nbl_scan_edge(side_b, quad[i], quad[(i + 1) % 4]);
    const int first = int(std::max<int64_t>(t, 0));
    const int end = int(std::min<int64_t>(b, NBL_SCREEN_HEIGHT - 1));
    // Catches a quad wholly on the last row or just touching the screen's edge, and keeps the row
    // count for the clear positive.
    if (end <= first) return NblRowSpan{};
    // Rows are cleared across the full 320 pixels because the spans leave index 0 and everything
    // outside the outline untouched.
    std::memset(buffer + size_t(first) * NBL_SCREEN_WIDTH, 0,
                size_t(end - first) * NBL_SCREEN_WIDTH * sizeof(uint32_t));
    for (int r = first; r < end; ++r)
        nbl_draw_span(buffer + size_t(r) * NBL_SCREEN_WIDTH, image, texels, side_a[r], side_b[r]);
    return NblRowSpan{first, end - first};
}
