// The HUD font atlas drawn with DejaVu Sans Condensed Bold: where each character's ink lies,
// its baseline and centring, and the cap height measured from "D".
#include "render/hud_atlas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Measures the ink of a font atlas drawn once for the whole suite, beside tests that need no font
// at all. Suite setup fills one shared atlas that the HudAtlas tests only read; cell_ink turns a
// character code into a box of inked pixels, and the tests hold that box against HUD_BASELINE and
// the cell size. If the font file cannot be opened, setup draws nothing and the fixture's tests
// are skipped, or fail when CI is set. The plain TEST cases work on buffers made by hand or on
// cell positions alone, so they run without the font.
bool face_installed(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// The box of ink above `threshold` in a cell, relative to the cell's top-left.
struct Ink {
    // Starts as an empty box: left and top lie beyond any cell, so the first inked pixel replaces
    // them, and right at -1 doubles as the mark for no ink.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool any() const { return right >= 0; }
};
// The result of hud_atlas_cell is not checked, so pass only codes 32 to 126.
Ink cell_ink(const std::vector<uint8_t>& atlas, int code, int threshold = 0) {
    int cx = 0, cy = 0;
    hud_atlas_cell(code, &cx, &cy);
    Ink ink;
    for (int y = 0; y < HUD_CELL_HEIGHT; ++y)
        for (int x = 0; x < HUD_CELL_WIDTH; ++x)
            if (atlas[size_t(cy + y) * HUD_ATLAS_WIDTH + size_t(cx + x)] > threshold) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

class HudAtlas : public testing::Test {
  protected:
    // Runs once before the suite's tests. It keeps the outcome in drawn_ and error_ for SetUp to
    // assert, so a failed draw is reported by each test with its reason.
    static void SetUpTestSuite() {
        if (!face_installed(kHudFontFaces[0])) return;
        std::string error;
        drawn_ = hud_atlas_draw(kHudFontFaces[0], &atlas_, &error);
        error_ = error;
    }
    void SetUp() override {
        if (!face_installed(kHudFontFaces[0])) {
            if (std::getenv("CI")) FAIL() << kHudFontFaces[0] << " is missing (fonts-dejavu-extra)";
            GTEST_SKIP() << kHudFontFaces[0] << " is missing (fonts-dejavu-extra)";
        }
        ASSERT_TRUE(drawn_) << error_;
    }
    static std::vector<uint8_t> atlas_;
    static bool drawn_;
    static std::string error_;
};
std::vector<uint8_t> HudAtlas::atlas_;
bool HudAtlas::drawn_ = false;
std::string HudAtlas::error_;

TEST(HudAtlasCells, CodesMapToSixteenColumnsOfSixRows) {
    // Cells are 64 by 96 pixels, counted from code 32. 'D' is 68, so 36 cells in: column 36 % 16 =
    // 4 and row 36 / 16 = 2, which gives 256, 192.
    struct {
        int code, x, y;
    } cases[] = {{32, 0, 0},     {47, 960, 0},    {48, 0, 96},
                 {'A', 64, 192}, {'D', 256, 192}, {126, 896, 480}};
    for (const auto& c : cases) {
        int x = -1, y = -1;
        ASSERT_TRUE(hud_atlas_cell(c.code, &x, &y)) << c.code;
        EXPECT_EQ(x, c.x) << c.code;
        EXPECT_EQ(y, c.y) << c.code;
    }
    int x = 0, y = 0;
    EXPECT_FALSE(hud_atlas_cell(31, &x, &y));
    EXPECT_FALSE(hud_atlas_cell(127, &x, &y));
}

TEST_F(HudAtlas, CapitalsSitOnTheBaselineCentredInTheirCells) {
    for (int code : {'A', 'D', 'E', 'H', 'L', 'M', 'W', 'Z', '1'}) {
        // A threshold of 128 leaves out the faint antialiased edges, which could otherwise move
        // the box by a pixel.
        const Ink ink = cell_ink(atlas_, code, 128);
        ASSERT_TRUE(ink.any()) << char(code);
        // Flat-bottomed or pointed, every one of these ends on the baseline row.
        EXPECT_EQ(ink.bottom, HUD_BASELINE - 1) << char(code);
        // Centred by the advance: the side bearings differ by a few pixels at most.
        const int left_gap = ink.left, right_gap = HUD_CELL_WIDTH - 1 - ink.right;
        EXPECT_LE(std::abs(left_gap - right_gap), 4) << char(code);
    }
}

TEST_F(HudAtlas, DescendersGoBelowTheBaselineAndStayInTheCell) {
    for (int code : {'g', 'j', 'p', 'q', 'y'}) {
        const Ink ink = cell_ink(atlas_, code, 128);
        EXPECT_GT(ink.bottom, HUD_BASELINE + 5) << char(code);
        EXPECT_LT(ink.bottom, HUD_CELL_HEIGHT) << char(code);
    }
}

TEST_F(HudAtlas, SpaceIsEmptyAndEveryOtherCodeHasInk) {
    EXPECT_FALSE(cell_ink(atlas_, ' ').any());
    for (int code = 33; code <= 126; ++code)
        EXPECT_TRUE(cell_ink(atlas_, code, 128).any()) << code;
}

TEST_F(HudAtlas, CapHeightIsTheHeightOfDAboveTheBaseline) {
    const float cap = hud_atlas_cap_height(atlas_.data());
    const Ink d = cell_ink(atlas_, 'D', 128);
    // The ink covers rows d.top to HUD_BASELINE - 1, so the difference is a count of rows with
    // nothing to add.
    EXPECT_FLOAT_EQ(cap, float(HUD_BASELINE - d.top));
    // DejaVu's capitals are 0.729 of the em: 45 pixels of 62, give or take the hinting.
    EXPECT_GE(cap, 44.0f);
    EXPECT_LE(cap, 46.0f);
}

TEST(HudAtlasCapHeight, ScansOnlyTheDCellAboveTheBaseline) {
    std::vector<uint8_t> atlas(size_t(HUD_ATLAS_WIDTH) * HUD_ATLAS_HEIGHT, 0);
    EXPECT_EQ(hud_atlas_cap_height(atlas.data()), 0.0f);
    int cx = 0, cy = 0;
    hud_atlas_cell('D', &cx, &cy);
    // x is not held to the cell: HUD_CELL_WIDTH lands in the first column of the cell to the
    // right, which the test uses on purpose.
    auto at = [&](int x, int y) -> uint8_t& {
        return atlas[size_t(cy + y) * HUD_ATLAS_WIDTH + size_t(cx + x)];
    };
    at(10, HUD_BASELINE) = 255;  // below the baseline: not a capital's ink
    at(HUD_CELL_WIDTH, 5) = 255; // the next cell's
    at(3, 30) = 128;             // not above 128
    EXPECT_EQ(hud_atlas_cap_height(atlas.data()), 0.0f);
    // The last column of the cell and the smallest value that counts, so both limits are tried at
    // once.
    at(63, 40) = 129;
    EXPECT_EQ(hud_atlas_cap_height(atlas.data()), float(HUD_BASELINE - 40));
    at(0, 0) = 200;
    EXPECT_EQ(hud_atlas_cap_height(atlas.data()), float(HUD_BASELINE));
}

TEST(HudAtlasFace, AMissingFaceIsAnErrorAndLeavesNoInk) {
    // Seven bytes of 9 are the wrong size and not blank, so the checks below show that a failed
    // draw still resizes and clears the buffer.
    std::vector<uint8_t> atlas(7, 9);
    std::string error;
    EXPECT_FALSE(hud_atlas_draw("/nonexistent/face.ttf", &atlas, &error));
    EXPECT_NE(error.find("/nonexistent/face.ttf"), std::string::npos) << error;
    ASSERT_EQ(atlas.size(), size_t(HUD_ATLAS_WIDTH) * HUD_ATLAS_HEIGHT);
    for (uint8_t v : atlas)
        ASSERT_EQ(v, 0);
}

} // namespace
