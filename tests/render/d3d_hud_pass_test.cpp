// The HUD pass's vertices for the queued glyphs, lines and rings, worked out on the CPU.
#include "render/d3d_hud_pass.h"

#include "render/hud_atlas.h"

#include <gtest/gtest.h>

namespace {

constexpr int W = 800, H = 600;
const D3dFrameRect kFrame = {0, 0, 800, 600}; // 2.5 x 3 window pixels a game pixel

struct Vertex {
    float x, y, u, v, r, g, b, a, kind, half_width, glow, half_length, rx, ry;
};
static_assert(sizeof(Vertex) == HUD_VERTEX_FLOATS * sizeof(float));

void Build(const HudTextEntry& e, Vertex out[6]) {
    d3d_hud_vertices(e, kFrame, W, H, reinterpret_cast<float*>(out));
}

TEST(HudPass, GlyphTakesItsAtlasCellScaledByItsCapHeight) {
    g_d3d.hud_cap_height = 45;
    HudTextEntry e;
    e.kind = HUD_GLYPH;
    e.code = 'A';
    e.x = 100;
    e.y = 50;
    e.height = 9; // o = 0.2: the 64 x 96 cell is 12.8 x 19.2 game pixels
    e.colour = 0xFF8000;
    Vertex v[6];
    Build(e, v);
    float min_u = 1, min_v = 1, max_u = 0, max_v = 0, min_x = 9, max_x = -9, min_y = 9, max_y = -9;
    for (const Vertex& p : v) {
        min_u = std::min(min_u, p.u), max_u = std::max(max_u, p.u);
        min_v = std::min(min_v, p.v), max_v = std::max(max_v, p.v);
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
        EXPECT_EQ(p.kind, 0);
        EXPECT_FLOAT_EQ(p.r, 1);
        EXPECT_FLOAT_EQ(p.g, 128.0f / 255);
        EXPECT_FLOAT_EQ(p.a, 1);
    }
    EXPECT_FLOAT_EQ(min_u, 64.0f / 1024) << "column 1";
    EXPECT_FLOAT_EQ(min_v, 192.0f / 576) << "row 2";
    EXPECT_FLOAT_EQ(max_u - min_u, 0.0625f);
    EXPECT_FLOAT_EQ(max_v - min_v, 1.0f / 6);
    // Left x - 32 o = 93.6, top y - 72 o = 35.6 game pixels, in NDC.
    EXPECT_NEAR(min_x, 93.6f / 160 - 1, 1e-5);
    EXPECT_NEAR(max_x, 106.4f / 160 - 1, 1e-5);
    EXPECT_NEAR(max_y, 1 - 35.6f / 100, 1e-5);
    EXPECT_NEAR(min_y, 1 - 54.8f / 100, 1e-5);
    g_d3d.hud_cap_height = 0;
}

// A line's quad runs along it with a margin of 2.5 glow + half width + 1 window pixels; one of
// length 0 is a round dot laid along x; a ring's quad holds both radii and the margin.
TEST(HudPass, LinesAndRingsCoverTheirShapeAndGlow) {
    const float glow = d3d_hud_glow() * 3; // game pixels to window pixels down the frame
    struct Case {
        const char* what;
        HudTextEntry e;
        float along, across; // half extents in window pixels
        float half_length;
    };
    HudTextEntry line, dot, ring;
    line.kind = HUD_LINE;
    line.x0 = 10, line.y0 = 20, line.x1 = 10, line.y1 = 30; // 30 window pixels down
    line.width = 0.5f;
    dot = line;
    dot.y1 = 20;
    dot.width = 1.15f;
    ring.kind = HUD_RING;
    ring.x = 160, ring.y = 100, ring.size = 4, ring.width = 0.5f;
    const auto margin = [&](float width) { return 2.5f * glow + width * 0.5f * 3 + 1; };
    const Case cases[] = {
        {"vertical line", line, margin(0.5f) + 15, margin(0.5f), 15},
        {"dot", dot, margin(1.15f), margin(1.15f), 0},
        {"ring", ring, margin(0.5f) + 10, margin(0.5f) + 12, 0},
    };
    for (const Case& c : cases) {
        Vertex v[6];
        Build(c.e, v);
        float max_u = 0, max_v = 0;
        for (const Vertex& p : v) {
            max_u = std::max(max_u, std::abs(p.u));
            max_v = std::max(max_v, std::abs(p.v));
            EXPECT_EQ(p.kind, float(c.e.kind)) << c.what;
            EXPECT_FLOAT_EQ(p.half_length, c.half_length) << c.what;
            EXPECT_FLOAT_EQ(p.glow, glow) << c.what;
        }
        EXPECT_FLOAT_EQ(max_u, c.along) << c.what;
        EXPECT_FLOAT_EQ(max_v, c.across) << c.what;
    }
    Vertex v[6];
    Build(ring, v);
    EXPECT_FLOAT_EQ(v[0].rx, 10);
    EXPECT_FLOAT_EQ(v[0].ry, 12);
    // The dot's quad is laid along x: its first corner lies left of and above its centre.
    Build(dot, v);
    EXPECT_LT(v[0].x, (10 * 2.5f) / 400 - 1);
    EXPECT_GT(v[0].y, 1 - (20 * 3.0f) / 300);
}

} // namespace
