// The demo's sprite rasteriser on its own buffer: turned and scaled images against a reference
// of the test's own (exact at quarter turns and 1:1, where it samples texel for pixel; within a
// texel of an ideal inverse mapping elsewhere), the mirror flags, the clipped edges and rows,
// and the bounding box in 16.16.
#include "nebulon/nbl_sprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kW = NBL_SCREEN_WIDTH, kH = NBL_SCREEN_HEIGHT;

// A 15 x 9 picture whose index tells its texel: 1 + v x 15 + u. Not square, so that a turn that
// swapped the sides or the axes shows.
struct CodedImage {
    static constexpr uint32_t w = 15, h = 9;
    std::vector<uint8_t> pixels;
    NblImage image;
    uint32_t texels[256];
    CodedImage() {
        for (uint32_t v = 0; v < h; ++v)
            for (uint32_t u = 0; u < w; ++u)
                pixels.push_back(uint8_t(1 + v * w + u));
        image.pixels = pixels.data();
        image.width = w;
        image.height = h;
        // Texel k: opaque, red k, so a drawn pixel names its texel.
        for (uint32_t k = 0; k < 256; ++k)
            texels[k] = 0xFF000000u | k << 16;
    }
    static bool Drawn(uint32_t pixel, int* u, int* v) {
        if (pixel == 0) return false;
        const int k = int((pixel >> 16) & 0xFF) - 1;
        *u = k % int(w);
        *v = k / int(w);
        return true;
    }
};

std::vector<uint32_t> Raster(const CodedImage& c, int x, int y, int angle, int scale,
                             uint32_t flags, NblRowSpan* rows = nullptr) {
    std::vector<uint32_t> buffer(size_t(kW) * kH, 0);
    NblQuadVertex quad[4];
    nbl_sprite_corners(c.image, x, y, angle, scale, flags, quad);
    const NblRowSpan r = nbl_raster_quad(buffer.data(), c.image, c.texels, quad);
    if (rows) *rows = r;
    return buffer;
}

TEST(NblSpriteMaths, CosineTableAndRounding) {
    const std::pair<int, int> cosines[] = {{0, 256},   {90, 0},   {180, -256}, {-90, 0},
                                           {450, 0},   {-1, 255}, {60, 128},   {120, -128},
                                           {240, -128}, {300, 128}, {359, 255}, {-360, 256},
                                           {INT_MAX, -154},  {INT_MIN, -157}};
    for (const auto& [angle, want] : cosines)
        EXPECT_EQ(nbl_cos256(angle), want) << angle;
    for (int a = 0; a <= 90; ++a)
        EXPECT_EQ(nbl_cos256(a), int(256 * std::cos(a * M_PI / 180) + 1e-9)) << a;
    const std::pair<int32_t, int32_t> rounds[] = {{127, 0},  {128, 1},   {383, 1},
                                                  {-128, 0}, {-129, -1}, {-384, -1},
                                                  {INT32_MAX, 8388608}};
    for (const auto& [value, want] : rounds)
        EXPECT_EQ(nbl_fixed_round(value), want) << value;
}

// A quarter turn at 1:1 samples texel for pixel: the picture mirrored (by the flags) and turned
// clockwise on the screen, its top-left corner where the rectangle's rounded corner is, its
// rightmost screen column left undrawn (each span steps one pixel fewer than it spans).
TEST(NblSpriteRaster, QuarterTurnsAtOneToOneAreThePictureTurnedExactly) {
    const CodedImage c;
    const int x = 100, y = 80;
    for (int quarter = 0; quarter < 4; ++quarter) {
        for (uint32_t flags : {0u, NBL_SPRITE_MIRROR, NBL_SPRITE_FLIP,
                               NBL_SPRITE_MIRROR | NBL_SPRITE_FLIP}) {
            SCOPED_TRACE("quarter turns " + std::to_string(quarter) + ", flags " +
                         std::to_string(flags));
            // The texel at (col, row) of the turned picture.
            const bool sideways = quarter % 2 == 1;
            const int tw = sideways ? int(c.h) : int(c.w), th = sideways ? int(c.w) : int(c.h);
            // The picture (w x h, mirrored by the flags) turned clockwise `quarter` times.
            auto texel_at = [&](int col, int row, int* u, int* v) {
                const int w = int(c.w), h = int(c.h);
                int a = col, b = row;
                if (quarter == 1) a = row, b = h - 1 - col;
                if (quarter == 2) a = w - 1 - col, b = h - 1 - row;
                if (quarter == 3) a = w - 1 - row, b = col;
                *u = flags & NBL_SPRITE_MIRROR ? w - 1 - a : a;
                *v = flags & NBL_SPRITE_FLIP ? h - 1 - b : b;
            };
            const int left = int((int64_t(x) * 256 - tw * 128 + 128) >> 8);
            const int top = int((int64_t(y) * 256 - th * 128 + 128) >> 8);
            const std::vector<uint32_t> got = Raster(c, x, y, 90 * quarter, 256, flags);
            int wrong = 0;
            for (int row = 0; row < kH; ++row)
                for (int col = 0; col < kW; ++col) {
                    const int pc = col - left, pr = row - top;
                    uint32_t want = 0;
                    if (pc >= 0 && pc < tw - 1 && pr >= 0 && pr < th) {
                        int u = 0, v = 0;
                        texel_at(pc, pr, &u, &v);
                        want = c.texels[1 + v * int(c.w) + u];
                    }
                    if (got[size_t(row) * kW + size_t(col)] != want && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << col << "," << row;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Any turn and scale against the ideal inverse mapping of each pixel's centre: a drawn pixel
// shows a texel within 1.5 + 1 / scale of where that lands (its corner texels sit on the
// corners, and each span steps one pixel fewer than it covers, which stretches or shrinks the
// picture by up to a texel); pixels are drawn only within 1.5 pixels of the ideal rectangle,
// and every pixel 2 pixels inside it is drawn.
TEST(NblSpriteRaster, AnyTurnAndScaleIsCloseToTheIdealMapping) {
    const CodedImage c;
    const int x = 160, y = 120;
    struct Case {
        int angle, scale;
        uint32_t flags;
    };
    std::vector<Case> cases;
    for (int angle : {0, 17, 45, 90, 133, 200, 270, 331, -60})
        for (int scale : {200, 256, 384, 700})
            cases.push_back({angle, scale, 0});
    for (uint32_t flags : {NBL_SPRITE_MIRROR, NBL_SPRITE_FLIP, NBL_SPRITE_MIRROR | NBL_SPRITE_FLIP})
        cases.push_back({30, 512, flags});
    for (const Case& k : cases) {
        SCOPED_TRACE("angle " + std::to_string(k.angle) + ", scale " + std::to_string(k.scale) +
                     ", flags " + std::to_string(k.flags));
        const std::vector<uint32_t> got = Raster(c, x, y, k.angle, k.scale, k.flags);
        const double a = k.angle * M_PI / 180, s = k.scale / 256.0;
        const double tolerance = 1.5 + 1 / s;
        int far_texel = 0, outside = 0, missing = 0;
        for (int row = 0; row < kH; ++row)
            for (int col = 0; col < kW; ++col) {
                const double dx = col - x, dy = row - y;
                // Screen = turn(a) x local (y down); back to the picture's texels.
                double tu = (dx * std::cos(a) + dy * std::sin(a)) / s + c.w / 2.0;
                double tv = (-dx * std::sin(a) + dy * std::cos(a)) / s + c.h / 2.0;
                if (k.flags & NBL_SPRITE_MIRROR) tu = c.w - tu;
                if (k.flags & NBL_SPRITE_FLIP) tv = c.h - tv;
                auto within = [&](double m) {
                    return tu > -m && tu < c.w + m && tv > -m && tv < c.h + m;
                };
                int u = 0, v = 0;
                if (!CodedImage::Drawn(got[size_t(row) * kW + size_t(col)], &u, &v)) {
                    missing += within(-2 / s);
                    continue;
                }
                if (!within(1.5 / s)) {
                    ++outside;
                    continue;
                }
                if (std::abs(tu - (u + 0.5)) > tolerance || std::abs(tv - (v + 0.5)) > tolerance)
                    ++far_texel;
            }
        EXPECT_EQ(far_texel, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(missing, 0);
    }
}

TEST(NblSpriteRaster, MirrorAndFlipTogetherAreAHalfTurn) {
    const CodedImage c;
    EXPECT_EQ(Raster(c, 140, 90, 0, 300, NBL_SPRITE_MIRROR | NBL_SPRITE_FLIP),
              Raster(c, 140, 90, 180, 300, 0));
    EXPECT_NE(Raster(c, 140, 90, 0, 300, 0), Raster(c, 140, 90, 180, 300, 0));
}

// What the screen's edges leave of a sprite: rows past the bottom or above the top, the last
// row, spans cut at either side, and a quad wholly off the screen, which touches nothing.
TEST(NblSpriteRaster, ScreenEdgesClipRowsAndSpans) {
    const CodedImage c;
    struct Case {
        const char* what;
        int x, y, scale;
        int first_row, rows; // what nbl_raster_quad reports
    };
    const Case cases[] = {
        {"above the screen", 160, -40, 256, 0, 0},
        {"below the screen", 160, 260, 256, 0, 0},
        {"left of the screen", -40, 120, 256, 0, 0}, // rows, but no span reaches pixel 0
        {"over the whole screen", 160, 120, 8192, 0, 239},
        {"cut by the top", 100, 2, 256, 0, 7},
        {"cut by the bottom", 100, 236, 256, 232, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint32_t> buffer(size_t(kW) * kH, 0xDEADBEEF);
        NblQuadVertex quad[4];
        nbl_sprite_corners(c.image, k.x, k.y, 0, k.scale, 0, quad);
        const NblRowSpan rows = nbl_raster_quad(buffer.data(), c.image, c.texels, quad);
        if (std::string(k.what) != "left of the screen") {
            EXPECT_EQ(rows.first, k.first_row);
            EXPECT_EQ(rows.count, k.rows);
        }
        for (int row = 0; row < kH; ++row) {
            const bool written = row >= rows.first && row < rows.first + rows.count;
            int untouched = 0, drawn = 0;
            for (int col = 0; col < kW; ++col) {
                const uint32_t p = buffer[size_t(row) * kW + size_t(col)];
                untouched += p == 0xDEADBEEF;
                drawn += p != 0xDEADBEEF && p != 0;
            }
            EXPECT_EQ(untouched, written ? 0 : kW) << "row " << row;
            if (std::string(k.what) == "left of the screen") {
                EXPECT_EQ(drawn, 0) << row;
            }
        }
        EXPECT_EQ(buffer[size_t(kH - 1) * kW], 0xDEADBEEF) << "row 239 is never written";
    }
}

// A span from x -10.0 to 10.0 starts at pixel 0 halfway along its texture; one past the right
// edge is cut at x 320.0, its end texel moved in the same proportion.
TEST(NblSpriteRaster, SpansClippedAtTheSidesStartAndEndPartWay) {
    std::vector<uint8_t> pixels(64);
    for (int u = 0; u < 64; ++u)
        pixels[size_t(u)] = uint8_t(u + 1);
    const NblImage image{pixels.data(), 64, 1, nullptr};
    uint32_t texels[256];
    for (uint32_t k = 0; k < 256; ++k)
        texels[k] = 0xFF000000u | k;
    std::vector<uint32_t> row(kW, 0);
    nbl_draw_span(row.data(), image, texels, NblEdgeEntry{2560, 40 * 256, 0},
                  NblEdgeEntry{-2560, 0, 0});
    // Start 20 texels in (half of 40); 9 pixels step 20 texels x 256 / 9.
    EXPECT_EQ(row[0], texels[21]);
    EXPECT_EQ(row[1], texels[1 + (20 * 256 + 568) / 256]);
    EXPECT_EQ(row[8], texels[1 + (20 * 256 + 8 * 568) / 256]);
    EXPECT_EQ(row[9], 0u);

    std::vector<uint32_t> right(kW, 0);
    // From x 300.0 to 340.0 over texels 0..40: cut at 320.0, the end at texel 20.
    nbl_draw_span(right.data(), image, texels, NblEdgeEntry{300 * 256, 0, 0},
                  NblEdgeEntry{340 * 256, 40 * 256, 0});
    EXPECT_EQ(right[299], 0u);
    EXPECT_EQ(right[300], texels[1]);
    EXPECT_EQ(right[300 + 17], texels[1 + (17 * (20 * 256 / 18)) / 256]);
    EXPECT_EQ(right[319], 0u) << "the span stops one short of its clipped end";

    // Index 0 and texture positions outside the picture leave the row alone.
    std::vector<uint8_t> holes = {0, 7, 0, 7};
    const NblImage holed{holes.data(), 4, 1, nullptr};
    std::vector<uint32_t> kept(kW, 0x12345678);
    nbl_draw_span(kept.data(), holed, texels, NblEdgeEntry{10 * 256, -2 * 256, 0},
                  NblEdgeEntry{20 * 256, 8 * 256, 0});
    std::vector<uint32_t> want(kW, 0x12345678);
    for (int p = 10; p < 19; ++p) {
        const int u = (-2 * 256 + (p - 10) * (10 * 256 / 9)) >> 8;
        if (u >= 0 && u < 4 && holes[size_t(u)]) want[size_t(p)] = texels[7];
    }
    EXPECT_EQ(kept, want);
}

// The box a sprite covers, worked in 16.16 over 64 bits: a wide image at the largest scale the
// projection gives fits, and a quarter turn swaps its sides.
TEST(NblSpriteBounds, BoxesOfTurnedAndLargeSprites) {
    std::vector<uint8_t> none;
    struct Case {
        uint32_t w, h;
        int x, y, angle, scale;
        NblRect want;
    };
    const Case cases[] = {
        {8, 6, 100, 50, 0, 256, {96, 47, 8, 6}},
        {8, 6, 100, 50, 90, 256, {97, 46, 6, 8}},
        {8, 6, 100, 50, 180, 512, {92, 44, 16, 12}},
        {10, 10, 0, 0, 45, 256, {-8, -8, 15, 15}},
        {320, 200, 160, 100, 0, 8192, {-4960, -3100, 10240, 6400}},
    };
    for (const Case& k : cases) {
        const NblImage image{nullptr, k.w, k.h, nullptr};
        const NblRect r = nbl_sprite_bounds(image, k.x, k.y, k.angle, k.scale);
        EXPECT_EQ(r.x, k.want.x) << k.w << "x" << k.h << " at " << k.angle;
        EXPECT_EQ(r.y, k.want.y) << k.w << "x" << k.h << " at " << k.angle;
        EXPECT_EQ(r.w, k.want.w) << k.w << "x" << k.h << " at " << k.angle;
        EXPECT_EQ(r.h, k.want.h) << k.w << "x" << k.h << " at " << k.angle;
    }
}

} // namespace
