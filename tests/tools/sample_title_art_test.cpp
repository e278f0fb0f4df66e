#include "tools/writers/sample_title_art.h"

#include "campaign/title.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/font_writer.h"
#include "tools/writers/sample_drawing.h"
#include "tools/writers/sample_ending_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using SampleTitleArt = GameStateTest;

// The pixel at (x, y) from the frame's top-left, decoded by the game's own shape reader.
int PixelOf(const Shape* shape, int frame, int x, int y) {
    int w = 0, h = 0, hot_x = 0, hot_y = 0;
    if (!GetShapeFrameSize(shape, frame, &w, &h, &hot_x, &hot_y)) return -1;
    std::vector<uint8_t> buffer(size_t(w) * size_t(h), 255);
    DrawShapeToBuffer(shape, frame, buffer.data(), w, h, hot_x, hot_y);
    if (x < 0) x += w;
    if (y < 0) y += h;
    return buffer[size_t(y) * size_t(w) + size_t(x)];
}

// The frames the opening logo asks of block b: one past its highest letter (the emblem's glint
// and its burst frame 16 included).
int FramesTheLogoUses(int b) {
    char highest = *std::max_element(aLogoBlock[b].frames, aLogoBlock[b].frames + 32);
    if (b == LOGO_BLOCKS - 1) {
        highest = std::max(highest, *std::max_element(szLogoGlint, szLogoGlint + 22));
        highest = std::max(highest, char('a' + 16));
    }
    return highest - 'a' + 1;
}

TEST_F(SampleTitleArt, TheGamesLoaderReadsTheTitleArtWithAMarkerInEveryFrame) {
    SampleDataFolder folder;
    ASSERT_TRUE(folder.ok());
    struct Case {
        int file, entry, frames;
        int marker_x, marker_y; // from the top-left; negative from the far edge
    };
    std::vector<Case> cases = {
        {SAMPLE_ENDING_FILE, SAMPLE_TITLE_LOGO, 3, 1, 1},
        {SAMPLE_ENDING_FILE, SAMPLE_TITLE_BUTTONS, 2, 1, 1},
        {SAMPLE_ENDING_FILE, SAMPLE_TITLE_BACKDROP, 4, 1, 1},
        {SAMPLE_TITLE_POINTER_FILE, 0, 2, -1, -1},
    };
    for (int b = 0; b < LOGO_BLOCKS; ++b)
        cases.push_back(
            {SAMPLE_ENDING_FILE, SAMPLE_TITLE_FIRST_BLOCK + b, FramesTheLogoUses(b), 1, 1});
    for (const Case& c : cases) {
        auto* shape = static_cast<const Shape*>(GetPacket(c.file, c.entry, PACKET_MAY_FAIL));
        ASSERT_NE(shape, nullptr) << "file " << c.file << " entry " << c.entry;
        EXPECT_EQ(GetShapeFrameCount(shape), c.frames) << "entry " << c.entry;
        for (int frame = 0; frame < c.frames; ++frame)
            EXPECT_EQ(PixelOf(shape, frame, c.marker_x, c.marker_y), sample_ending_marker(frame))
                << "file " << c.file << " entry " << c.entry << " frame " << frame;
        FreeMem(const_cast<Shape*>(shape));
    }
}

// The title logo's side parts hang from their inner edges and the buttons from their top-left
// corners, where the title screens place them.
TEST_F(SampleTitleArt, TheTitleLogoAndButtonsHaveTheirHotSpotsWhereTheScreensPlaceThem) {
    const ShapeBlock logo_shape(sample_title_entry(SAMPLE_TITLE_LOGO));
    const ShapeBlock button_shape(sample_title_entry(SAMPLE_TITLE_BUTTONS));
    int w = 0, h = 0, x = 0, y = 0;
    ASSERT_TRUE(GetShapeFrameSize(logo_shape, 0, &w, &h, &x, &y));
    EXPECT_EQ(x, w - 1);
    ASSERT_TRUE(GetShapeFrameSize(logo_shape, 1, &w, &h, &x, &y));
    EXPECT_EQ(x, w / 2);
    ASSERT_TRUE(GetShapeFrameSize(logo_shape, 2, &w, &h, &x, &y));
    EXPECT_EQ(x, 0);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(GetShapeFrameSize(button_shape, frame, &w, &h, &x, &y));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        // The four buttons' places lie 43 rows apart: no button covers the next.
        EXPECT_LT(h, 43);
    }
}

// Each button carries its words in the built-in letters: every dot of every letter is ink and
// the gaps around the dots are not.
TEST_F(SampleTitleArt, TheButtonsCarryTheirWordsInTheSampleLetters) {
    const ShapeBlock buttons(sample_title_entry(SAMPLE_TITLE_BUTTONS));
    const int ink = sample_ramp(0, 15);
    const int scale = SAMPLE_TITLE_BUTTON_TEXT_SCALE;
    for (int frame = 0; frame < 2; ++frame) {
        const std::string words = sample_title_button_words(frame);
        EXPECT_EQ(words, frame == 0 ? "NEW CAMPAIGN" : "CONTINUE");
        int w = 0, h = 0, hot_x = 0, hot_y = 0;
        ASSERT_TRUE(GetShapeFrameSize(buttons, frame, &w, &h, &hot_x, &hot_y));
        // The words fit inside the bevel.
        EXPECT_LT(SAMPLE_TITLE_BUTTON_TEXT_X + int(words.size()) * 6 * scale, w - 2);
        EXPECT_LT(SAMPLE_TITLE_BUTTON_TEXT_Y + 7 * scale, h - 2);
        int dots = 0, wrong = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            const char* glyph = BuiltinGlyphPicture(uint8_t(words[i]));
            ASSERT_NE(glyph, nullptr) << words[i];
            const int left = SAMPLE_TITLE_BUTTON_TEXT_X + int(i) * 6 * scale;
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column) {
                    const bool want = glyph[row * 5 + column] == '#';
                    const int got = PixelOf(buttons, frame, left + column * scale,
                                            SAMPLE_TITLE_BUTTON_TEXT_Y + row * scale);
                    dots += want;
                    wrong += want != (got == ink);
                }
        }
        EXPECT_GT(dots, 20 * int(words.size()) / 2) << words;
        EXPECT_EQ(wrong, 0) << words;
    }
}

} // namespace
