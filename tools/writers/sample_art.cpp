/*
 * Draws the pointer, ship and big-font frames pixel by pixel and gives each list to WriteShape,
 * whose bytes are returned; the small fonts go from BuiltinFont straight to WriteFont. Drawing
 * starts from MakeShapePicture and passes through Set, so a pixel nobody sets keeps its starting
 * value. A frame's number is its place in the list, so the order of the frames matters as much as
 * their pixels.
 */
#include "tools/writers/sample_art.h"

#include "tools/writers/font_writer.h"
#include "tools/writers/shape_writer.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint8_t kBlack = 0;
constexpr uint8_t kWhite = 15;
constexpr uint8_t kGrey = 7;
constexpr uint8_t kRed = 37;
constexpr uint8_t kBlue = 71;

// Pixels lie row by row, so (x, y) is at y * width + x. A point outside the picture is dropped.
void Set(ShapePicture& p, int x, int y, uint8_t colour) {
    if (x >= 0 && y >= 0 && x < p.width && y < p.height)
        p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = colour;
}

// A picture from rows of characters: '#' white, 'o' black outline, anything else transparent.
ShapePicture FromRows(const char* const* rows, int height, int hot_x, int hot_y) {
    // The first row alone sets the width, so the other rows must be at least as long or they would
    // be read past their end.
    int width = 0;
    while (rows[0][width])
        ++width;
    ShapePicture p = MakeShapePicture(width, height, hot_x, hot_y);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            char c = rows[y][x];
            if (c == '#')
                Set(p, x, y, kWhite);
            else if (c == 'o')
                Set(p, x, y, kBlack);
        }
    return p;
}

ShapePicture Ship(int bank) {
    ShapePicture p = MakeShapePicture(32, 32, 16, 16);
    for (int y = 2; y < 30; ++y) {
        // The hull widens from the nose to the tail; a bank makes one wing shorter.
        int half = (y - 2) / 3 + 1;
        for (int x = 16 - half; x <= 16 + half - 1; ++x)
            Set(p, x, y, kGrey);
        Set(p, 16 - half, y, kWhite);
        Set(p, 16 + half - 1, y, kWhite);
    }
    // Drawn after the hull, so the blue covers the grey. Bank 0 spans x 2..29, bank 1 spans x
    // 6..27.
    for (int x = 2 + bank * 4; x < 30 - bank * 2; ++x) {
        Set(p, x, 20, kBlue);
        Set(p, x, 21, kBlue);
    }
    for (int y = 8; y < 14; ++y)
        Set(p, 15, y, kRed), Set(p, 16, y, kRed);
    return p;
}

} // namespace

Bytes SamplePointerShape() {
    static const char* const arrow[] = {"oo.......", "o#o......", "o##o.....",
                                        "o###o....", "o####o...", "o#####o..",
                                        "o##oooo..", "o#o......", "oo......."};
    static const char* const cross[] = {"....o....", "....#....", "....#....",
                                        "....o....", "o##o.o##o", "....o....",
                                        "....#....", "....#....", "....o...."};
    static const char* const left[] = {"...o.....", "..o#o....", ".o##oooo.",
                                       "o#######o", "o#######o", ".o##oooo.",
                                       "..o#o....", "...o.....", "........."};
    static const char* const right[] = {".....o...", "....o#o..", ".oooo##o.",
                                        "o#######o", "o#######o", ".oooo##o.",
                                        "....o#o..", ".....o...", "........."};
    return WriteShape({FromRows(arrow, 9, 0, 0), FromRows(cross, 9, 4, 4), FromRows(left, 9, 0, 4),
                       FromRows(right, 9, 8, 4)});
}

Bytes SampleSpriteShape() {
    return WriteShape({Ship(0), Ship(1)});
}

Bytes SampleBigFontShape() {
    std::vector<ShapePicture> frames;
    auto letter = [](int c) {
        const char* picture = BuiltinGlyphPicture(c);
        // Starts as an empty range that the scan widens to the glyph's used columns. A glyph
        // without a '#' counts as one blank column and still gets a frame, 2 wide.
        int first = 5, last = -1;
        for (int i = 0; i < 35; ++i)
            if (picture[i] == '#') {
                first = std::min(first, i % 5);
                last = std::max(last, i % 5);
            }
        if (last < first) first = last = 0;
        int columns = last - first + 1;
        // Twice as tall but half as wide again: the intro's longest line spans the picture.
        const int width = std::max(2, (columns * 3 + 1) / 2);
        ShapePicture p = MakeShapePicture(width, 14, 0, 0);
        // Each glyph row serves two picture rows. A glyph of 5 columns becomes 8 wide, and x 0..7
        // read columns 0, 0, 1, 1, 2, 3, 3, 4.
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < width; ++x)
                if (picture[(y / 2) * 5 + first + x * columns / width] == '#') Set(p, x, y, kWhite);
        return p;
    };
    // Includes the characters between 'Z' and 'a', so a letter's frame is its code minus 'A': 'a'
    // is frame 32.
    for (int c = 'A'; c <= 'z'; ++c)
        frames.push_back(letter(c));
    frames.push_back(letter('.'));
    frames.push_back(letter(','));
    return WriteShape(frames);
}

Bytes SampleFontBytes(int font_number) {
    return WriteFont(BuiltinFont(font_number));
}
