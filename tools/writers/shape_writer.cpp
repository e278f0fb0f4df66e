/*
 * Turns pictures into the bytes of a shape in one growing buffer. WriteShape reserves the size and
 * the offset table, appends each frame through WriteFrame and fills in the table as the positions
 * become known. WriteFrame cuts each row into runs of opaque pixels and passes the coded ones to
 * WriteSubRuns. The run counter lives in WriteShape, so the alternation of the Mixed form carries
 * on from one frame to the next.
 */
#include "tools/writers/shape_writer.h"

#include <algorithm>

namespace {

// Bit 0 of a sub-run's head byte tells a fill (1) from literals (0) and the other seven bits hold
// the count, hence the limit of 127. The pixels 5 5 5 5 7 8 become 9, 5 (a fill of four) and 4, 7,
// 8 (two literals).
void WriteSubRuns(Bytes& out, const uint8_t* pixels, int count, int max_sub_run) {
    int i = 0;
    while (i < count) {
        int same = 1;
        while (i + same < count && pixels[i + same] == pixels[i] && same < max_sub_run)
            ++same;
        if (same >= 3) {
            put_u8(out, uint8_t(same << 1 | 1));
            put_u8(out, pixels[i]);
            i += same;
            continue;
        }
        // Literal bytes up to the next stretch of three equal pixels.
        int n = 0;
        while (i + n < count && n < max_sub_run) {
            const uint8_t* p = pixels + i + n;
            if (i + n + 2 < count && p[0] == p[1] && p[1] == p[2]) break;
            ++n;
        }
        put_u8(out, uint8_t(n << 1));
        put_bytes(out, pixels + i, size_t(n));
        i += n;
    }
}

void WriteFrame(Bytes& out, const ShapePicture& picture, const ShapeWriterOptions& options,
                int* run_index) {
    put_le16(out, uint16_t(picture.width - 1 - picture.hot_x));
    put_le16(out, uint16_t(picture.hot_x));
    put_le16(out, uint16_t(picture.hot_y));
    put_le16(out, uint16_t(picture.height - 1 - picture.hot_y));
    // The count shares its 16-bit code with the form bit, which leaves it 15 bits.
    int max_run = std::clamp(options.max_run, 1, 32767);
    int max_sub = std::clamp(options.max_sub_run, 1, 127);
    for (int y = 0; y < picture.height; ++y) {
        int x = 0;
        while (x < picture.width) {
            if (picture.at(x, y) == SHAPE_WRITER_TRANSPARENT) {
                ++x;
                continue;
            }
            int n = 0;
            while (x + n < picture.width && picture.at(x + n, y) != SHAPE_WRITER_TRANSPARENT &&
                   n < max_run)
                ++n;
            // Mixed starts with a literal run, as the counter begins at 0.
            bool coded = options.form == ShapeRunForm::Coded ||
                         (options.form == ShapeRunForm::Mixed && (*run_index % 2) == 1);
            ++*run_index;
            put_le16(out, uint16_t(n << 1 | (coded ? 1 : 0)));
            put_le16(out, uint16_t(x - picture.hot_x));
            put_le16(out, uint16_t(y - picture.hot_y));
            const uint8_t* row = picture.pixels.data() + size_t(y) * size_t(picture.width) + x;
            if (coded)
                WriteSubRuns(out, row, n, max_sub);
            else
                put_bytes(out, row, size_t(n));
            x += n;
        }
    }
    // A run holds at least one pixel, so its code is 2 or more and cannot be taken for this end
    // mark.
    put_le16(out, 0);
}

} // namespace

ShapePicture MakeShapePicture(int width, int height, int hot_x, int hot_y, uint8_t fill) {
    ShapePicture p;
    p.width = width;
    p.height = height;
    p.hot_x = hot_x;
    p.hot_y = hot_y;
    p.pixels.assign(size_t(std::max(0, width)) * size_t(std::max(0, height)), fill);
    return p;
}

Bytes WriteShape(const std::vector<ShapePicture>& frames, const ShapeWriterOptions& options) {
    Bytes out(4 + 4 * frames.size(), 0);
    int run_index = 0;
    for (size_t n = 0; n < frames.size(); ++n) {
        uint32_t offset = uint32_t(out.size());
        for (int i = 0; i < 4; ++i)
            out[4 + 4 * n + i] = uint8_t(offset >> (8 * i));
        WriteFrame(out, frames[n], options, &run_index);
    }
    uint32_t total = uint32_t(out.size());
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(total >> (8 * i));
    return out;
}
