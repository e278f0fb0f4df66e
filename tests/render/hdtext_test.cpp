// The HD text layer on hand-made 8-bit frames: what the glyph, symbol, line and dot captures
// note, how each presented frame decides what still shows, the cover mask that erases it and
// the HUD queue entries that redraw it.
#include "render/hdtext.h"

#include "engine/text.h"
#include "platform/clock_state.h"
#include "render/d3d_renderer.h"
#include "render/render_services.h"
#include "tests/engine/raster_fixture.h"
#include "tests/render/hd_test_assets.h"
#include "tools/writers/font_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kBack = 191; // what the frame is cleared to
constexpr uint8_t kInk = 40;
constexpr int kFgKey = 1, kBgKey = 0;

// A glyph bitmap from rows of '#' (the font's ink key) and '.' (its background key).
struct Glyph {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
    explicit Glyph(const std::vector<std::string>& rows) {
        height = int(rows.size());
        width = int(rows[0].size());
        for (const std::string& r : rows)
            for (char c : r)
                bits.push_back(c == '#' ? kFgKey : kBgKey);
    }
};

const Glyph& Capital() { // 14 ink pixels in rows 1..6 of 8
    static const Glyph g({"......", "..##..", ".#..#.", ".####.", ".#..#.", ".#..#.", ".#..#.",
                          "......"});
    return g;
}

class HdText : public testing::Test {
  protected:
    void SetUp() override {
        unsetenv("SR1_PRISM_HD_TEXT");
        clock_reset_for_test(1, 1000);
        hdtext_reset_state();
        d3d_hud_clear();
        frame_.assign(64000, kBack);
        cover_.assign(64000, 7);
        palette_.assign(1024, 0);
        for (int i = 0; i < 256; ++i) {
            palette_[4 * i + 0] = uint8_t(i);     // blue
            palette_[4 * i + 1] = 0x40;           // green
            palette_[4 * i + 2] = uint8_t(255 - i); // red
        }
    }
    void TearDown() override {
        unsetenv("SR1_PRISM_HD_TEXT");
        hdtext_reset_state();
        d3d_hud_clear();
        ResetClockState();
    }
    // The game's blit and its capture: ink on the background (255: left as it was).
    void Draw(const Glyph& g, int code, int x, int y, int background = 80, int font = 1,
              uint8_t ink = kInk) {
        for (int r = 0; r < g.height; ++r)
            for (int c = 0; c < g.width; ++c) {
                const bool on = g.bits[r * g.width + c] == kFgKey;
                if (on)
                    frame_[(y + r) * 320 + x + c] = ink;
                else if (background != 255)
                    frame_[(y + r) * 320 + x + c] = uint8_t(background);
            }
        hdtext_capture_char(font, code, x, y, g.width, g.height, g.bits.data(), kFgKey, kBgKey,
                            ink, background, 0);
    }
    int Present() { return hdtext_draw_frame(frame_.data(), palette_.data(), cover_.data()); }
    uint32_t Rgb(int i) const { return uint32_t(255 - i) << 16 | 0x4000u | uint32_t(i); }
    int Covered() const {
        int n = 0;
        for (int16_t v : cover_)
            n += v != -1;
        return n;
    }
    // The virtual clock moved on by `ms`.
    void Advance(uint32_t ms) {
        now_ += ms;
        clock_reset_for_test(1, now_);
    }
    uint32_t now_ = 1000;

    std::vector<uint8_t> frame_, palette_;
    std::vector<int16_t> cover_;
};

TEST_F(HdText, GlyphCapturesOutsideTheRulesAreIgnored) {
    const Glyph wide(std::vector<std::string>(4, std::string(33, '#')));
    const Glyph tall(std::vector<std::string>(33, "##"));
    struct Case {
        const char* what;
        const Glyph* glyph;
        int code, x, y;
    };
    const Case cases[] = {
        {"a space", &Capital(), 32, 10, 10},    {"past the printable codes", &Capital(), 127, 10, 10},
        {"33 wide", &wide, 'A', 10, 10},        {"33 high", &tall, 'A', 10, 10},
        {"past the right edge", &Capital(), 'A', 315, 10},
        {"past the bottom", &Capital(), 'A', 10, 193},
        {"left of the frame", &Capital(), 'A', -1, 10},
    };
    for (const Case& c : cases) {
        hdtext_reset_state();
        hdtext_capture_char(1, c.code, c.x, c.y, c.glyph->width, c.glyph->height,
                            c.glyph->bits.data(), kFgKey, kBgKey, kInk, 80, 0);
        EXPECT_EQ(hdtext_item_count(), 0) << c.what;
    }
    hdtext_capture_char(1, 'A', 314, 192, 6, 8, Capital().bits.data(), kFgKey, kBgKey, kInk, 80, 0);
    EXPECT_EQ(hdtext_item_count(), 1) << "a box touching the corner is inside";
}

TEST_F(HdText, SettingSwitchesTheLayer) {
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {{nullptr, true}, {"1", true}, {"2", true}, {"-1", true},
                          {"0", false},    {"off", false}, {"", false}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("SR1_PRISM_HD_TEXT", c.value, 1);
        else
            unsetenv("SR1_PRISM_HD_TEXT");
        hdtext_reset_state();
        frame_.assign(64000, kBack);
        Draw(Capital(), 'A', 20, 20);
        cover_.assign(64000, 7);
        EXPECT_EQ(Present(), c.on ? 1 : 0) << (c.value ? c.value : "unset");
        EXPECT_EQ(Covered(), c.on ? 14 : 0) << "off: every pixel stays the game's";
        EXPECT_EQ(g_d3d.hud_count, c.on ? 1 : 0);
    }
}

TEST_F(HdText, GlyphIsCoveredAndRedrawnAtItsCapsBaseline) {
    Draw(Capital(), 'H', 100, 50, 80);
    ASSERT_EQ(Present(), 1);
    // The pixels of the letter get the background colour; those around it stay the game's.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 6; ++c) {
            const bool ink = Capital().bits[r * 6 + c] == kFgKey;
            EXPECT_EQ(cover_[(50 + r) * 320 + 100 + c], ink ? 80 : -1) << c << "," << r;
        }
    ASSERT_EQ(g_d3d.hud_count, 1);
    const HudTextEntry& e = g_d3d.hud[0];
    EXPECT_EQ(e.kind, HUD_GLYPH);
    EXPECT_EQ(e.code, uint32_t('H'));
    EXPECT_FLOAT_EQ(e.x, 103);
    EXPECT_FLOAT_EQ(e.y, 57) << "the baseline under the capital's last row";
    EXPECT_FLOAT_EQ(e.height, 6) << "rows 1 to 6";
    EXPECT_EQ(e.colour, Rgb(kInk));
}

// The cap extent comes only from capitals other than J and Q: a lower-case letter, a J or a Q
// with a descender, and a digit leave it alone.
TEST_F(HdText, CapExtentIsLearntFromCapitalsOnly) {
    const Glyph low({"......", "......", "......", ".####.", ".#..#.", ".#..#.", ".####.",
                     "....#."});
    const Glyph deep({"......", ".####.", ".#..#.", ".#..#.", ".#..#.", ".#..#.", ".####.",
                      "....##"});
    Draw(low, 'g', 10, 10);
    Draw(deep, 'J', 20, 10);
    Draw(deep, 'Q', 30, 10);
    Draw(deep, '0', 40, 10);
    ASSERT_EQ(hdtext_font_count(), 1);
    EXPECT_EQ(hdtext_font(0)->cap_top, -1);
    EXPECT_EQ(hdtext_font(0)->cap_bottom, -1);
    ASSERT_EQ(Present(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(g_d3d.hud[i].y, 18) << "no caps yet: the box's bottom";
        EXPECT_FLOAT_EQ(g_d3d.hud[i].height, 6) << "three quarters of the height";
    }
    Draw(Capital(), 'A', 50, 10);
    EXPECT_EQ(hdtext_font(0)->cap_top, 1);
    EXPECT_EQ(hdtext_font(0)->cap_bottom, 7);
    Draw(deep, 'B', 60, 10); // a taller capital widens the extent
    EXPECT_EQ(hdtext_font(0)->cap_bottom, 8);
    ASSERT_EQ(Present(), 6);
    EXPECT_FLOAT_EQ(g_d3d.hud[0].y, 18);
    EXPECT_FLOAT_EQ(g_d3d.hud[0].height, 7);
    // Another height of the same font is a slot of its own.
    const Glyph small({"#.", "##"});
    Draw(small, 'I', 80, 10);
    EXPECT_EQ(hdtext_font_count(), 2);
}

// The sample set's cockpit font (2) draws lower case with its capitals' glyphs: "Weapon" shows
// as "WEAPON" in the frame, and so it is redrawn. The message font (1) has lower case of its
// own, and a font the game has not loaded keeps the code as drawn.
// The glyph the font draws for the code, as the blit hands it over.
Glyph GlyphOfFont(const Bytes& font, int code) {
    const int width = font[4 + size_t(code)], height = font[0];
    const size_t at = font[260 + size_t(code)] | size_t(font[516 + size_t(code)]) << 8;
    std::vector<std::string> rows(size_t(height), std::string(size_t(width), '.'));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (font[at + size_t(r * width + c)] == font[2]) rows[size_t(r)][size_t(c)] = '#';
    return Glyph(rows);
}

// The sample set's cockpit font (2) draws lower case with its capitals' glyphs: "Weapon" shows
// as "WEAPON" in the frame, and so it is redrawn. The message font (1) has lower case of its
// own, and a font the game has not loaded keeps the code as drawn.
TEST_F(HdText, LowerCaseIsRedrawnAsTheLetterTheFontShows) {
    const Bytes cockpit = WriteFont(BuiltinFont(2)), message = WriteFont(BuiltinFont(1));
    CachedFont cockpit_font(2, cockpit), message_font(1, message);
    const uint8_t* unloaded = apLoadedFont[3];
    apLoadedFont[3] = nullptr;
    ASSERT_NE(apLoadedFont[2], nullptr);
    ASSERT_NE(apLoadedFont[1], nullptr);
    struct Case {
        int font, code, redrawn;
    };
    const Case cases[] = {{2, 'e', 'E'}, {2, 'z', 'Z'}, {2, 'W', 'W'}, {2, ':', ':'},
                          {1, 'e', 'e'}, {1, 'W', 'W'}, {3, 'e', 'e'}};
    int x = 10;
    for (const Case& c : cases) {
        Draw(GlyphOfFont(c.font == 1 ? message : cockpit, c.code), c.code, x, 20, 80, c.font);
        x += 10;
    }
    ASSERT_EQ(Present(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(g_d3d.hud[i].code, uint32_t(cases[i].redrawn))
            << char(cases[i].code) << " in font " << cases[i].font;
    EXPECT_EQ(hdtext_font(0)->cap_top, 0) << "a capital's glyph teaches the cap extent";
    apLoadedFont[3] = unloaded;
}

TEST_F(HdText, GlyphAtTheSamePlaceIsReplaced) {
    Draw(Capital(), 'A', 30, 30);
    Draw(Capital(), 'B', 30, 30);
    Draw(Capital(), 'C', 37, 30);
    ASSERT_EQ(hdtext_item_count(), 2);
    EXPECT_EQ(hdtext_item(0)->code, 'B');
    EXPECT_EQ(Present(), 2);
}

// New text over old at other places: an old glyph whose box the new one's opaque box covers by
// half or more is gone, though the new letter may happen to ink all of its pixels ("Alreaidy"
// for an "i" left under "Already"); a neighbour overlapped by a column stays, and so does one
// under a transparent caption.
TEST_F(HdText, GlyphOverdrawnByOpaqueTextElsewhereIsDropped) {
    const Glyph i({"#.", "#.", "#.", "#.", "#.", "#.", "#.", ".."});
    const Glyph d({"#...#.", "#...#.", "######", "#...#.", "#...#.", "#...#.", "#...#.", "......"});
    Draw(i, 'i', 34, 30);
    Draw(Capital(), 'L', 24, 30);
    Draw(d, 'd', 30, 30);
    ASSERT_EQ(hdtext_item_count(), 2);
    EXPECT_EQ(hdtext_item(0)->code, 'L') << "one column of 6 overlapped";
    EXPECT_EQ(hdtext_item(1)->code, 'd');
    EXPECT_EQ(Present(), 2);
    Draw(i, 'i', 60, 30);
    Draw(d, 'd', 56, 30, 255);
    EXPECT_EQ(hdtext_item_count(), 4);
}

TEST_F(HdText, SeventeenthFontDropsEverythingNoted) {
    for (int font = 0; font < HDTEXT_MAX_FONTS; ++font)
        Draw(Capital(), 'A', font * 8, 20, 80, font);
    EXPECT_EQ(hdtext_item_count(), 16);
    EXPECT_EQ(hdtext_font_count(), 16);
    Draw(Capital(), 'Z', 200, 100, 80, 99);
    ASSERT_EQ(hdtext_item_count(), 1);
    EXPECT_EQ(hdtext_item(0)->code, 'Z');
    EXPECT_EQ(hdtext_item(0)->font_slot, 0);
    ASSERT_EQ(hdtext_font_count(), 1);
    EXPECT_EQ(hdtext_font(0)->font, 99);
}

TEST_F(HdText, NoMoreThan2048ItemsAreNoted) {
    const Glyph dot({"#"});
    for (int i = 0; i <= HDTEXT_MAX_ITEMS; ++i)
        Draw(dot, '.', i % 320, i / 320);
    EXPECT_EQ(hdtext_item_count(), HDTEXT_MAX_ITEMS);
    EXPECT_EQ(hdtext_item(HDTEXT_MAX_ITEMS - 1)->x, (HDTEXT_MAX_ITEMS - 1) % 320);
    Draw(dot, ',', 0, 0);
    EXPECT_EQ(hdtext_item(0)->code, ',') << "a full list still replaces at the same place";
    EXPECT_EQ(Present(), HDTEXT_MAX_ITEMS);
    EXPECT_EQ(g_d3d.hud_count, HDTEXT_MAX_ITEMS);
}

// A 14-pixel letter: it shows while 13 of its pixels do (at least 90 %), and while the stray ink
// in the rest of its box is at most 30 % of that rest (34 pixels: 10 may be ink).
TEST_F(HdText, VerificationThresholds) {
    struct Case {
        const char* what;
        int letter_pixels_lost, stray_ink;
        bool shown;
    };
    const Case cases[] = {
        {"all there", 0, 0, true},           {"one of 14 lost", 1, 0, true},
        {"two of 14 lost", 2, 0, false},     {"10 stray of 34", 0, 10, true},
        {"11 stray of 34", 0, 11, false},
    };
    for (const Case& c : cases) {
        hdtext_reset_state();
        frame_.assign(64000, kBack);
        Draw(Capital(), 'A', 60, 60);
        int lost = 0, stray = 0;
        for (int i = 0; i < 48; ++i) {
            uint8_t& p = frame_[(60 + i / 6) * 320 + 60 + i % 6];
            const bool letter = Capital().bits[i] == kFgKey;
            if (letter && lost < c.letter_pixels_lost) {
                p = 12;
                ++lost;
            } else if (!letter && stray < c.stray_ink) {
                p = kInk;
                ++stray;
            }
        }
        cover_.assign(64000, 7);
        EXPECT_EQ(Present(), c.shown ? 1 : 0) << c.what;
        EXPECT_EQ(Covered(), c.shown ? 14 : 0) << c.what << ": all its pixels, or none";
    }
}

// A message that goes away is no longer drawn at once, but is kept for 20 s in case it shows
// again at the same place; a symbol is dropped at once.
TEST_F(HdText, UnseenGlyphsStayListedFor20Seconds) {
    Draw(Capital(), 'M', 10, 190, 80);
    const std::vector<uint8_t> shown = frame_;
    ASSERT_EQ(Present(), 1);
    frame_.assign(64000, kBack);
    Advance(20000);
    EXPECT_EQ(Present(), 0);
    EXPECT_EQ(Covered(), 0);
    EXPECT_EQ(g_d3d.hud_count, 0);
    EXPECT_EQ(hdtext_item_count(), 1);
    frame_ = shown;
    EXPECT_EQ(Present(), 1) << "the same text at the same place is drawn again";
    frame_.assign(64000, kBack);
    Advance(20001);
    EXPECT_EQ(Present(), 0);
    EXPECT_EQ(hdtext_item_count(), 0) << "unseen for over 20 s";
    frame_ = shown;
    EXPECT_EQ(Present(), 0);
}

// On a transparent background the cover is the commonest colour around and between the
// letter's pixels, ink apart, the lower index on a tie; the frame's edge is skipped.
TEST_F(HdText, TransparentCaptionTakesTheSurroundingColour) {
    struct Case {
        const char* what;
        int x, y;
        int left_colour, right_colour; // the box's left and right halves and the ring beside
        int expected;
    };
    const Case cases[] = {
        {"one colour around", 100, 100, 66, 66, 66},
        {"a tie: the lower index", 100, 100, 90, 70, 70},
        {"at the frame's corner", 0, 0, 150, 150, 150},
    };
    for (const Case& c : cases) {
        hdtext_reset_state();
        for (int y = c.y - 1; y <= c.y + 8; ++y)
            for (int x = c.x - 1; x <= c.x + 6; ++x)
                if (x >= 0 && y >= 0) frame_[y * 320 + x] = uint8_t(x < c.x + 3 ? c.left_colour : c.right_colour);
        Draw(Capital(), 'A', c.x, c.y, 255);
        cover_.assign(64000, 7);
        ASSERT_EQ(Present(), 1) << c.what;
        EXPECT_EQ(cover_[(c.y + 1) * 320 + c.x + 2], c.expected) << c.what;
    }
}

// Shapes for the HUD symbols: a 9x9 cross in two colours (the commoner one is the ink), a 10x9
// frame, and a frame with no pixels.
class HdTextSymbols : public HdText {
  protected:
    // A row of colour a across the middle, a column of colour b through it (b but the centre).
    static ShapePicture Cross(int w, int h, uint8_t a, uint8_t b) {
        ShapePicture p = MakeShapePicture(w, h, w / 2, h / 2);
        for (int j = 0; j < h; ++j)
            p.pixels[size_t(j * w + w / 2)] = b;
        for (int i = 0; i < w; ++i)
            p.pixels[size_t(h / 2 * w + i)] = a;
        return p;
    }
    void Blit(const ShapePicture& p, int x, int y) {
        for (int j = 0; j < p.height; ++j)
            for (int i = 0; i < p.width; ++i)
                if (p.at(i, j) != 255) frame_[(y - p.hot_y + j) * 320 + x - p.hot_x + i] = p.at(i, j);
    }
};

TEST_F(HdTextSymbols, CaptureRules) {
    const ShapePicture cross = Cross(9, 9, 30, 31), wide = Cross(10, 9, 30, 31),
                       empty = MakeShapePicture(9, 9, 4, 4);
    TaggedShape shape({cross, wide, empty});
    struct Case {
        const char* what;
        int frame, kind, x, y;
        bool noted;
    };
    const Case cases[] = {
        {"the flight pointer", 0, 4, 50, 50, true},
        {"kind 0", 0, 0, 50, 50, false},
        {"kind 5", 0, 5, 50, 50, false},
        {"a negative frame", -1, 1, 50, 50, false},
        {"a missing frame", 7, 1, 50, 50, false},
        {"a 10x9 flight pointer", 1, 4, 50, 50, false},
        {"a 10x9 gun sight", 1, 1, 50, 50, true},
        {"no pixels", 2, 3, 50, 50, false},
        {"off the left edge", 0, 1, 3, 50, false},
        {"off the bottom", 0, 1, 50, 196, false},
    };
    for (const Case& c : cases) {
        hdtext_reset_state();
        hdtext_capture_symbol(shape.get(), c.frame, c.kind, c.x, c.y, 191, 0);
        EXPECT_EQ(hdtext_item_count(), c.noted ? 1 : 0) << c.what;
    }
    hdtext_reset_state();
    hdtext_capture_symbol(nullptr, 0, 1, 50, 50, 191, 0);
    EXPECT_EQ(hdtext_item_count(), 0);
}

TEST_F(HdTextSymbols, InkIsTheCommonestColourAndEachKindIsNotedOnce) {
    // 9 pixels of 30 against 8 of 31; in a 9x8 cross 8 of 32 and 8 of 31 tie, to 31.
    const ShapePicture a = Cross(9, 9, 30, 31), tie = Cross(8, 9, 32, 31);
    TaggedShape shape({a, tie});
    hdtext_capture_symbol(shape.get(), 0, 1, 100, 80, 191, 0);
    hdtext_capture_symbol(shape.get(), 0, 3, 40, 150, 255, 0);
    hdtext_capture_symbol(shape.get(), 1, 1, 120, 90, 191, 0);
    ASSERT_EQ(hdtext_item_count(), 2);
    const HdTextItem* sight = hdtext_item(0);
    EXPECT_EQ(sight->kind, 1);
    EXPECT_EQ(sight->x, 116) << "replaced: the hot spot moved";
    EXPECT_EQ(sight->ink, 31);
    EXPECT_EQ(sight->pixel_count, 8);
    EXPECT_EQ(hdtext_item(1)->ink, 30);
    EXPECT_EQ(hdtext_item(1)->pixel_count, 9);
}

// What each symbol becomes; the lock marker follows the 3D view, and its cover is the one given.
TEST_F(HdTextSymbols, SymbolsAreRedrawnAsStrokesAroundTheirCentre) {
    const ShapePicture cross = Cross(9, 9, 30, 31);
    TaggedShape shape({cross});
    struct Case {
        int kind;
        int lines, rings;
        float ring_size;
        bool tracking;
    };
    const Case cases[] = {{1, 4 + 4 + 8, 1, 9, false},
                          {2, 4 + 4, 1, 8, true},
                          {3, 4 + 1, 0, 0, false},
                          {4, 4 + 1, 1, 4, false}};
    for (const Case& c : cases) {
        hdtext_reset_state();
        frame_.assign(64000, kBack);
        Blit(cross, 160, 100);
        hdtext_capture_symbol(shape.get(), 0, c.kind, 160, 100, 191, 0);
        ASSERT_EQ(Present(), 1) << c.kind;
        int lines = 0, rings = 0;
        for (int i = 0; i < g_d3d.hud_count; ++i) {
            const HudTextEntry& e = g_d3d.hud[i];
            EXPECT_EQ(e.tracking, c.tracking ? 1 : 0) << c.kind;
            EXPECT_EQ(e.colour, Rgb(30));
            if (e.kind == HUD_RING) {
                ++rings;
                EXPECT_FLOAT_EQ(e.x, 160.5f);
                EXPECT_FLOAT_EQ(e.y, 100.5f);
                EXPECT_FLOAT_EQ(e.size, c.ring_size);
            } else {
                ++lines;
                EXPECT_LE(std::max(std::abs(e.x0 - 160.5f), std::abs(e.y0 - 100.5f)), 13.0f);
            }
        }
        EXPECT_EQ(lines, c.lines) << c.kind;
        EXPECT_EQ(rings, c.rings) << c.kind;
        EXPECT_EQ(cover_[100 * 320 + 160], 191) << c.kind;
        EXPECT_EQ(cover_[99 * 320 + 160], -1) << c.kind << ": pixels of the other colour";
        EXPECT_EQ(g_d3d.hud_tracking, 0) << "tracking is off after the symbol";
    }
}

TEST_F(HdText, LinesStayWhileNineTenthsOfTheirPointsShow) {
    struct Case {
        const char* what;
        int overdrawn;
        bool kept;
    };
    const Case cases[] = {{"whole", 0, true}, {"1 of 10 points gone", 1, true},
                          {"2 of 10 points gone", 2, false}};
    for (const Case& c : cases) {
        hdtext_reset_state();
        frame_.assign(64000, kBack);
        for (int x = 10; x < 20; ++x)
            frame_[30 * 320 + x] = kInk;
        for (int i = 0; i < c.overdrawn; ++i)
            frame_[30 * 320 + 12 + i] = 5;
        hdtext_capture_line(10, 30, 19, 30, kInk, 191, 0);
        cover_.assign(64000, 7);
        EXPECT_EQ(Present(), c.kept ? 1 : 0) << c.what;
        EXPECT_EQ(hdtext_line_count(), c.kept ? 1 : 0) << c.what;
        EXPECT_EQ(Covered(), c.kept ? 10 - c.overdrawn : 0) << c.what << ": only inked points";
    }
    const HudTextEntry& e = g_d3d.hud[0];
    EXPECT_EQ(e.kind, HUD_LINE);
    EXPECT_FLOAT_EQ(e.x0, 10.5f);
    EXPECT_FLOAT_EQ(e.x1, 19.5f);
    EXPECT_FLOAT_EQ(e.width, 0.5f);
}

TEST_F(HdText, LineCaptureRules) {
    hdtext_capture_line(-1, 5, 10, 5, kInk, 191, 0);
    hdtext_capture_line(0, 5, 320, 5, kInk, 191, 0);
    hdtext_capture_line(0, 5, 10, 200, kInk, 191, 0);
    EXPECT_EQ(hdtext_line_count(), 0);
    hdtext_capture_line(0, 5, 10, 5, kInk, 191, 0);
    hdtext_capture_line(0, 5, 10, 5, 41, 190, 1); // the same four ends: updated
    ASSERT_EQ(hdtext_line_count(), 1);
    EXPECT_EQ(hdtext_line(0)->ink, 41);
    EXPECT_EQ(hdtext_line(0)->cover, 190);
    EXPECT_EQ(hdtext_line(0)->tracking, 1);
    for (int i = 0; i < HDTEXT_MAX_LINES; ++i)
        hdtext_capture_line(0, 100 + i, 10, 100 + i, kInk, 191, 0);
    EXPECT_EQ(hdtext_line_count(), HDTEXT_MAX_LINES);
    EXPECT_EQ(hdtext_line(HDTEXT_MAX_LINES - 1)->y1, 100 + HDTEXT_MAX_LINES - 2) << "the 97th is not noted";
}

// A radar blip: a dot without tracking, its cover the pixel that lay under it, drawn wider.
TEST_F(HdText, DotIsCoveredByWhatLayUnderIt) {
    frame_[120 * 320 + 200] = kInk;
    hdtext_capture_dot(200, 120, kInk, 17);
    ASSERT_EQ(Present(), 1);
    EXPECT_EQ(cover_[120 * 320 + 200], 17);
    EXPECT_EQ(Covered(), 1);
    ASSERT_EQ(g_d3d.hud_count, 1);
    EXPECT_FLOAT_EQ(g_d3d.hud[0].width, 1.15f);
    EXPECT_FLOAT_EQ(g_d3d.hud[0].x0, 200.5f);
    EXPECT_EQ(g_d3d.hud[0].tracking, 0);
    frame_[120 * 320 + 200] = kBack;
    EXPECT_EQ(Present(), 0);
    EXPECT_EQ(hdtext_line_count(), 0);
}

// Every frame starts from an empty queue and an uncovered mask.
TEST_F(HdText, EachFrameStartsClear) {
    d3d_hud_add_glyph('A', 1, 1, 5, 0);
    d3d_hud_set_tracking(1);
    EXPECT_EQ(Present(), 0);
    EXPECT_EQ(Covered(), 0);
    EXPECT_EQ(g_d3d.hud_count, 0);
    EXPECT_EQ(g_d3d.hud_tracking, 0);
}

} // namespace
