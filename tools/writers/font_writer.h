// Writes the game's bitmap fonts: int16 line height, the glyph value drawn in the window's
// foreground, the one drawn in its background, 256 glyph widths, 256 low and 256 high bytes of
// each glyph's data offset, then the glyphs (height rows of width bytes; 255 transparent).
// Also our own built-in font, drawn here from 5 x 7 pictures of the printable characters.
#pragma once

#include "tools/writers/writer_io.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr size_t FONT_WRITER_HEADER_BYTES = 772;
constexpr uint8_t FONT_WRITER_TRANSPARENT = 255;

struct FontGlyph {
    int width = 0;
    std::vector<uint8_t> pixels; // the font's height rows of `width` bytes
};

struct FontPicture {
    int height = 0;
    uint8_t key_foreground = 1;
    uint8_t key_background = 2;
    std::array<FontGlyph, 256> glyphs;
};

// Glyphs without pixels point at the start of the font. Empty when the glyph data would not fit
// the 16-bit offsets.
Bytes WriteFont(const FontPicture& font);

// Our built-in fonts 0..3: 0 and 1 proportional 5 x 7 on an 8-pixel line, 2 proportional 3 x 5
// on a 6-pixel line, 3 the 5 x 7 pictures at twice the height and the same width. Ink is the foreground key,
// the rest of each cell the background key, the line's last row transparent.
FontPicture BuiltinFont(int font_number);

// The 5 x 7 picture of a printable character ('#' ink, '.' none), or null.
const char* BuiltinGlyphPicture(int character);
