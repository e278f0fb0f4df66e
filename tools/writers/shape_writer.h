// Writes the game's shapes from pictures: int32 total size, one int32 offset per frame from
// byte 4, then per frame its four int16 extents (right, left, top, bottom from the hot spot) and
// its runs ({uint16 code, int16 x, int16 y, data}, ended by a code of 0). Runs cover each row's
// stretches of opaque pixels; palette index 255 is transparent.
#pragma once

#include "tools/writers/writer_io.h"

#include <cstdint>
#include <vector>

constexpr uint8_t SHAPE_WRITER_TRANSPARENT = 255;

struct ShapePicture {
    int width = 0, height = 0;
    int hot_x = 0, hot_y = 0;    // the hot spot, from the picture's top-left
    std::vector<uint8_t> pixels; // width x height, row after row; 255 transparent
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// How the runs hold their pixels.
enum class ShapeRunForm {
    Literal, // code bit 0 clear: the pixels follow as they are
    Coded,   // code bit 0 set: sub-runs, a fill for three or more equal pixels, else literals
    Mixed,   // the two forms in turn, run by run
};

struct ShapeWriterOptions {
    ShapeRunForm form = ShapeRunForm::Mixed;
    int max_run = 32767;   // pixels per run (a longer stretch is split)
    int max_sub_run = 127; // pixels per sub-run
};

ShapePicture MakeShapePicture(int width, int height, int hot_x, int hot_y,
                              uint8_t fill = SHAPE_WRITER_TRANSPARENT);
Bytes WriteShape(const std::vector<ShapePicture>& frames, const ShapeWriterOptions& options = {});
