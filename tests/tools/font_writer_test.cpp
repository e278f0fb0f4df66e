/*
 * Checks the font writer by handing its bytes to the engine code that draws them: a built-in font
 * is written, copied into engine memory and printed through a text window, and the viewport's
 * pixels must equal the source picture's. The other tests check the built-in fonts' glyph sizes
 * and that a font too large for its offsets yields no bytes. The drawing test swaps the global
 * display mode and current text window, and puts both back at its end.
 */
#include "tools/writers/font_writer.h"

#include "engine/memory.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/byte_order.h"
#include "tools/writers/sample_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

TEST(FontWriter, HeaderAndGlyphsReadBackThroughTheGlyphBlit) {
    const FontPicture picture = BuiltinFont(0);
    const Bytes bytes = WriteFont(picture);
    ASSERT_GE(bytes.size(), FONT_HEADER_BYTES);
    EXPECT_EQ(read_le16s(bytes.data()), 8);
    EXPECT_EQ(bytes[2], picture.key_foreground);
    EXPECT_EQ(bytes[3], picture.key_background);
    EXPECT_EQ(CheckFontData(bytes.data(), bytes.size()), nullptr);

    uint8_t* font = static_cast<uint8_t*>(AllocMem(uint32_t(bytes.size()), MEM_TAGGED));
    std::memcpy(font, bytes.data(), bytes.size());
    const int16_t mode = display_mode;
    display_mode = DISPLAY_MODE_MCGA;
    Viewport v{};
    // One strip of 800 by 8 pixels, corners inclusive, which holds the 95 printable glyphs side by
    // side; the checks below index it with a stride of 800.
    SetViewportClip(&v, 0, 0, 799, 7);
    ASSERT_TRUE(alloc_viewport(&v, 77, 0));
    TextWindow window = defaultTextWindow;
    window.viewport = &v;
    window.font = font;
    // The window's colours equal the keys, so every glyph pixel but 255 arrives unchanged.
    window.foreground = picture.key_foreground;
    window.background = picture.key_background;
    TextWindow* saved = pCurrentTextWindow;
    SetTextWindow(&window);
    std::string text;
    for (int c = 32; c < 127; ++c)
        text += char(c);
    PrintText("%X%Y%s", 0, 0, text.c_str());
    int x = 0;
    for (int c = 32; c < 127; ++c) {
        const FontGlyph& g = picture.glyphs[size_t(c)];
        EXPECT_EQ(GlyphWidth(c), g.width);
        for (int y = 0; y < 8; ++y)
            for (int i = 0; i < g.width; ++i) {
                uint8_t want = g.pixels[size_t(y) * size_t(g.width) + size_t(i)];
                // 255 is the transparent value: the blit skips it, so the 77 the viewport was
                // filled with shows there.
                ASSERT_EQ(v.pixels[y * 800 + x + i], want == 255 ? 77 : want) << char(c);
            }
        x += g.width;
    }
    EXPECT_EQ(window.x, x);
    // The window is a local, so the global pointer has to leave it before the test returns.
    SetTextWindow(saved);
    free_viewport(&v);
    display_mode = mode;
    FreeMem(font);
}

TEST(FontWriter, BuiltinFontsKeepTheirSizes) {
    const int heights[] = {8, 8, 6, 16};
    for (int n = 0; n < 4; ++n) {
        const FontPicture f = BuiltinFont(n);
        EXPECT_EQ(f.height, heights[n]) << n;
        for (int c = 32; c < 127; ++c) {
            const FontGlyph& g = f.glyphs[size_t(c)];
            ASSERT_EQ(g.pixels.size(), size_t(g.width) * size_t(f.height)) << n << " " << char(c);
            // The cockpit's font: three columns of ink and a gap at most.
            if (n == 2) {
                EXPECT_LE(g.width, 4) << char(c);
            }
        }
        EXPECT_EQ(f.glyphs[0].width, 0);
        const Bytes bytes = SampleFontBytes(n);
        EXPECT_EQ(read_le16s(bytes.data()), heights[n]);
    }
    const FontPicture proportional = BuiltinFont(0);
    EXPECT_LT(proportional.glyphs['i'].width, proportional.glyphs['W'].width);
    EXPECT_EQ(proportional.glyphs[' '].width, 4);
    EXPECT_EQ(BuiltinFont(3).glyphs['W'].width, proportional.glyphs['W'].width);
    // Ink, background key and the transparent line gap all occur.
    const FontGlyph& a = proportional.glyphs['A'];
    EXPECT_NE(std::find(a.pixels.begin(), a.pixels.end(), proportional.key_foreground),
              a.pixels.end());
    EXPECT_NE(std::find(a.pixels.begin(), a.pixels.end(), proportional.key_background),
              a.pixels.end());
    EXPECT_EQ(a.pixels.back(), FONT_WRITER_TRANSPARENT);
}

TEST(FontWriter, GlyphDataBeyondSixteenBitOffsetsIsRefused) {
    FontPicture f;
    f.height = 255;
    // Four glyphs of 100 * 255 = 25500 bytes: the fourth starts at least 76500 bytes into the
    // data, beyond the 65535 a 16-bit offset can reach.
    for (int c = 0; c < 4; ++c) {
        f.glyphs[size_t(c)].width = 100;
        f.glyphs[size_t(c)].pixels.assign(100 * 255, 5);
    }
    EXPECT_TRUE(WriteFont(f).empty());
}

} // namespace
