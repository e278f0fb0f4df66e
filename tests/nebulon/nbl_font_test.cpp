// The demo's fonts: the Mac bitmap font read from a fork our writer made, the built-in font it
// falls back to, and the layout of lines, subtitles and caption boxes.
#include "nebulon/nbl_font.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_writers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A small proportional font: "A" 3 wide advancing 4, "i" 1 wide advancing 2, the missing glyph a
// 2-wide box advancing 3, and a blank space advancing 3.
NfntSpec SmallFont(int first = 32) {
    // Both ends of the code range matter: a code between first and last with no entry below, such
    // as 'q', and a code before first both come out as the missing glyph.
    NfntSpec s;
    s.first = first;
    s.last = 'z';
    s.height = 4;
    s.ascent = 3;
    // Added to each glyph's own offset when the font is read, so the offset of 1 given to "A" ends
    // up as 0.
    s.kern = -1;
    // Each entry is the character, its advance, its offset and its rows from the top, one string
    // per pixel of height. The space has no rows and so no ink, only an advance.
    s.glyphs = {{' ', 3, 0, {}},
                {'A', 4, 1, {".#.", "#.#", "###", "#.#"}},
                {'i', 2, 1, {"#", ".", "#", "#"}}};
    s.missing = {0, 3, 0, {"##", "##", "##", "##"}};
    return s;
}

struct FontFile {
    TempDir dir;
    // Built from dir, so dir has to stay declared before it: members are initialised in
    // declaration order.
    std::string path = dir / "Fonts/Helvetica.rsrc";
    explicit FontFile(const std::vector<MacResource>& resources) {
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(WriteBytesToFile(path, appledouble_bytes(mac_resource_fork_bytes(resources))));
    }
};

TEST(NblFont, MacBitmapFontGivesGlyphRectanglesAdvancesAndOffsets) {
    // Size 10 listed twice in plain style: the second entry's id is the one used.
    FontFile file({{"FOND", 21, fond_bytes({{10, 0, 300}, {10, 1, 301}, {10, 0, 302}})},
                   {"NFNT", 302, nfnt_bytes(SmallFont())}});
    NblFont font;
    NblFontImage image;
    ASSERT_EQ(nbl_font_read_mac(file.path.c_str(), 10, &font, &image), 0);
    // The per-glyph tables start at the space, so a character's index is its code less 32.
    const int a = 'A' - 32, i = 'i' - 32, q = 'q' - 32;
    EXPECT_EQ(font.ascent, 3);
    EXPECT_EQ(font.source['A' - 32].w, 3);
    EXPECT_EQ(font.source[a].h, 4);
    EXPECT_EQ(font.advance[a], 4);
    EXPECT_EQ(font.x_offset[a], 0) << "offset 1 plus kern -1";
    // Glyph columns are packed in code order. The codes between "A" and "i" have no glyph and take
    // no columns, so "i" starts straight after the 3 columns of "A".
    EXPECT_EQ(font.source[i].x, font.source[a].x + 3);
    // A glyph the font lacks draws as the missing-character glyph.
    EXPECT_EQ(font.advance[q], 3);
    EXPECT_EQ(font.source[q].w, 2);
    // The image: the strike's set bits white, the rest clear.
    const NblRect& r = font.source[a];
    // No row term in the index, so this is the image's top row. There "A" is ".#.": column 1 is
    // set and column 0 is clear.
    EXPECT_EQ(image.argb[size_t(r.x + 1)], 0xFFFFFFFFu);
    EXPECT_EQ(image.argb[size_t(r.x)], 0u);
    // Advances add up, not drawn widths: 4 + 2 + 4.
    EXPECT_EQ(nbl_text_width(&font, "AiA"), 10);
    EXPECT_STREQ(sdl_error_text(), "");
}

TEST(NblFont, FontStartingAtAUsesItsMissingGlyphForSpaceAndDigits) {
    // Without a family record the id itself carries family and size: 21 * 128 + 9 = 2697.
    FontFile file({{"NFNT", 21 * 128 + 9, nfnt_bytes(SmallFont('A'))}});
    NblFont font;
    NblFontImage image;
    // No family record: the bitmap font 2697 is taken directly for size 9.
    ASSERT_EQ(nbl_font_read_mac(file.path.c_str(), 9, &font, &image), 0);
    EXPECT_EQ(font.advance[0], 3);
    // '0' comes before the font's first character, so it gets the 2-wide missing box instead of an
    // index below the table.
    EXPECT_EQ(font.source['0' - 32].w, 2);
    EXPECT_EQ(font.source['A' - 32].w, 3);
}

TEST(NblFont, MissingOrMalformedMacFontsReportOneAndLeaveNoError) {
    Bytes bad_depth = nfnt_bytes(SmallFont());
    bad_depth[1] |= 0x04; // two bits per pixel
    Bytes cut = nfnt_bytes(SmallFont());
    // Drops the last big-endian word, so the table at the end of the record is one entry short.
    cut.resize(cut.size() - 2);
    struct Case {
        const char* what;
        std::vector<MacResource> resources;
        bool message;
    };
    // Every case returns 1. What differs is the message: a font that is simply absent is silent,
    // while one that is present but unusable is reported. The last two also show that both the
    // FONT and the NFNT type are looked up under the computed id.
    const Case cases[] = {
        {"no size 9 in the family",
         {{"FOND", 21, fond_bytes({{10, 0, 300}})}, {"NFNT", 300, nfnt_bytes(SmallFont())}},
         false},
        {"no bitmap font", {{"FOND", 21, fond_bytes({{9, 0, 300}})}}, false},
        {"family record cut", {{"FOND", 21, Bytes(53, 0)}}, true},
        {"not one bit per pixel", {{"FONT", 2697, bad_depth}}, true},
        {"width table cut", {{"NFNT", 2697, cut}}, true},
    };
    for (const Case& c : cases) {
        FontFile file(c.resources);
        NblFont font;
        NblFontImage image;
        testing::internal::CaptureStderr();
        EXPECT_EQ(nbl_font_read_mac(file.path.c_str(), 9, &font, &image), 1) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.message ? "NBL classic Helvetica 9: unsupported or malformed font in " +
                                       file.path + "\n"
                                 : "")
            << c.what;
        // The SDL error text must stay empty even after a malformed font, since the caller goes on
        // with the built-in font and a stale error could be taken for a later failure.
        EXPECT_STREQ(sdl_error_text(), "") << c.what;
    }
    NblFont font;
    NblFontImage image;
    EXPECT_EQ(nbl_font_read_mac("/nonexistent/Helvetica.rsrc", 9, &font, &image), 1);
}

TEST(NblFont, FontFileComesFromTheEnvironmentElseTheDemoFolder) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "fonts/helvetica.rsrc", "x"));
    // Clears a value inherited from the shell, which would otherwise win over the folder.
    unsetenv("NBL_MAC_FONT_RESOURCE");
    EXPECT_EQ(nbl_mac_font_path(dir.path().c_str()), dir / "fonts/helvetica.rsrc");
    // Set but empty counts the same as not set.
    setenv("NBL_MAC_FONT_RESOURCE", "", 1);
    EXPECT_EQ(nbl_mac_font_path(dir.path().c_str()), dir / "fonts/helvetica.rsrc");
    // This file is never created: the path from the environment is returned as given, without a
    // check that it exists.
    setenv("NBL_MAC_FONT_RESOURCE", (dir / "other.rsrc").c_str(), 1);
    EXPECT_EQ(nbl_mac_font_path(dir.path().c_str()), dir / "other.rsrc");
    // The environment belongs to the whole process, so the variable must not leak into later
    // tests.
    unsetenv("NBL_MAC_FONT_RESOURCE");
}

TEST(NblBuiltinFont, GlyphCellsMetricsAndTheQuestionMarkForOtherBytes) {
    NblFont font;
    NblFontImage image;
    nbl_builtin_font(&font, &image);
    // Cells are 8 by 12, 16 to a row: glyph 33 is 2 * 16 + 1, hence column 1, row 2, at pixel (8,
    // 24).
    ASSERT_EQ(image.width, 128);
    ASSERT_EQ(image.height, 72);
    // Every glyph keeps to columns 0..5 and rows 2..10; the space is blank.
    for (int g = 0; g < NBL_FONT_GLYPHS; ++g)
        for (int r = 0; r < 12; ++r) {
            // The top bit is the leftmost pixel, so the low two bits are columns 6 and 7.
            EXPECT_EQ(kNblBuiltinGlyphs[g][r] & 0x03, 0) << char(g + 32);
            if (r < 2 || r > 10) {
                EXPECT_EQ(kNblBuiltinGlyphs[g][r], 0) << char(g + 32);
            }
            if (g == 0) {
                EXPECT_EQ(kNblBuiltinGlyphs[g][r], 0);
            }
        }
    // "A" (glyph 33) sits in cell (1, 2): its row 7 is F0, four white pixels.
    const NblRect& a = font.source['A' - 32];
    EXPECT_EQ(a.x, 8);
    EXPECT_EQ(a.y, 24);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(image.argb[size_t(a.y + 7) * 128 + size_t(a.x + x)], x < 4 ? 0xFFFFFFFFu : 0u)
            << x;
    EXPECT_EQ(font.ascent, 9);
    EXPECT_EQ(font.advance[40], 5);
    EXPECT_EQ(font.x_offset[40], 1);
    EXPECT_EQ(nbl_glyph_index(127), nbl_glyph_index('?'));
    EXPECT_EQ(nbl_glyph_index(31), nbl_glyph_index('?'));
    EXPECT_EQ(nbl_glyph_index(200), nbl_glyph_index('?'));
    // 'Z' is not a hex digit, so it ends the \x01 escape and the string is three characters. The
    // two unprintable ones measure as '?', giving 3 * 5.
    EXPECT_EQ(nbl_text_width(&font, "\x7f\x01Z"), 15);
    EXPECT_EQ(nbl_text_width(&font, ""), 0);
}

TEST(NblText, LineStopsAtTheRightEdgeAndSkipsEmptyGlyphs) {
    NblFont font;
    NblFontImage image;
    nbl_builtin_font(&font, &image);
    // The pen at 319 is still inside the 320-pixel width, so "A" is placed; its advance of 5 moves
    // the pen to 324 and the line stops.
    EXPECT_EQ(nbl_text_layout(&font, 319, 100, "ABC").size(), 1u);
    EXPECT_EQ(nbl_text_layout(&font, 320, 100, "ABC").size(), 0u);
    const auto glyphs = nbl_text_layout(&font, 10, 100, "AB");
    ASSERT_EQ(glyphs.size(), 2u);
    // The second pen position is 10 + 5, and the glyph's offset of 1 is subtracted from it. The y
    // given is the baseline, so the top is the ascent of 9 above it.
    EXPECT_EQ(glyphs[1].x, 10 + 5 - 1);
    EXPECT_EQ(glyphs[1].y, 100 - 9);
    // A zero-width source marks a glyph with nothing to draw, so only the two "A"s are returned.
    font.source['B' - 32].w = 0;
    EXPECT_EQ(nbl_text_layout(&font, 10, 100, "ABA").size(), 2u);
}

TEST(NblText, SubtitleBreaksAtSpacesOrInsideAnOverlongWordAndSitsAboveTheBottom) {
    NblFont font;
    NblFontImage image;
    nbl_builtin_font(&font, &image); // 5 pixels a character: 55 fit in 275
    const std::string word(70, 'w');
    auto one = nbl_subtitle_layout(&font, word.c_str());
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].text.size(), 55u);
    EXPECT_EQ(one[0].width, 275);
    // Centred on x 160 with half the width rounded down: 275 / 2 = 137.
    EXPECT_EQ(one[0].x, 160 - 137);
    EXPECT_EQ(one[0].baseline, 220 - 14);

    // The first 13 characters take 65 pixels; the 50-letter word would bring the line to 64
    // characters, over the 55 that fit, so it moves down whole. With " e" it is 52 characters and
    // still fits.
    const std::string words = "aaaa bbbb\ncccc " + std::string(50, 'd') + " e";
    auto lines = nbl_subtitle_layout(&font, words.c_str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "aaaa bbbbcccc"); // the line feed is dropped, not a break
    EXPECT_EQ(lines[0].width, 65);
    EXPECT_EQ(lines[1].text, std::string(50, 'd') + " e");

    EXPECT_EQ(nbl_subtitle_layout(&font, "one").at(0).baseline, 213);
    // 166 characters: three full lines of 55 and a fourth holding just the "y".
    auto four = nbl_subtitle_layout(&font, (std::string(55 * 3, 'x') + "y").c_str());
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[0].baseline, 189);
    // Baselines are 15 apart, so the fourth is three steps below the first.
    EXPECT_EQ(four[3].baseline, 189 + 45);
    // At most 255 characters are kept.
    auto capped = nbl_subtitle_layout(&font, std::string(300, 'z').c_str());
    size_t kept = 0;
    // Summed over all lines, because the limit applies to the whole text and not to one line.
    for (const auto& l : capped)
        kept += l.text.size();
    EXPECT_EQ(kept, 255u);
    EXPECT_TRUE(nbl_subtitle_layout(&font, "   ").empty());
}

TEST(NblText, CaptionLinesBreakAtASpaceNearSixtyCharacters) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string sixty(60, 'a');
    // Leading line ends and spaces are skipped, a line feed does break here, unlike in subtitles,
    // and a sixth line is dropped. The space at a break belongs to neither line.
    const Case cases[] = {
        {"\r\n  short\nsecond", {"short", "second"}},
        {sixty + " tail", {sixty, "tail"}}, // a space at 60 keeps 60
        {std::string(57, 'b') + " " + std::string(10, 'c'),
         {std::string(57, 'b'), std::string(10, 'c')}},
        {std::string(50, 'd') + " " + std::string(20, 'e'),
         {std::string(50, 'd'), std::string(20, 'e')}},
        {std::string(70, 'f'), {std::string(60, 'f'), std::string(10, 'f')}}, // no space: cut at 60
        // The search goes back four at a time: 60..57, then 56..53, and so on.
        {std::string(20, 'g') + " " + std::string(35, 'g') + " " + std::string(10, 'g'),
         {std::string(20, 'g') + " " + std::string(35, 'g'), std::string(10, 'g')}},
        {"1\n2\n3\n4\n5\n6", {"1", "2", "3", "4", "5"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nbl_caption_lines(c.text.c_str()), c.lines) << c.text;
}

} // namespace
