/*
 * Checks shapes made by the writer in two independent ways. The engine's own reader takes them
 * from an allocated block and must give back the sizes, hot spots and pixels of the source
 * pictures, while a small parser walks the raw bytes to see which kinds of run were chosen. The
 * second check is needed because a picture can draw correctly even when the writer ignored the
 * requested form or run length. Pixel value 255 means transparent throughout, so pictures and draw
 * buffers can be compared directly.
 */
#include "tools/writers/shape_writer.h"

#include "engine/memory.h"
#include "engine/shape.h"
#include "platform/byte_order.h"
#include "tools/writers/sample_art.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Copies the bytes into an engine allocation that the caller must release with FreeMem.
const Shape* Load(const Bytes& bytes) {
    void* block = AllocMem(uint32_t(bytes.size()), MEM_TAGGED);
    std::memcpy(block, bytes.data(), bytes.size());
    return static_cast<const Shape*>(block);
}

ShapePicture Random(int w, int h, uint32_t seed, int transparent_in_8) {
    ShapePicture p = MakeShapePicture(w, h, w / 3, h / 2);
    std::mt19937 random(seed);
    for (uint8_t& v : p.pixels) {
        int r = int(random() % 8);
        // Of eight equally likely draws, the lowest transparent_in_8 give 255. A draw of 7 gives a
        // value from 0 to 254, so it cannot turn transparent by accident, and the rest give 10 +
        // r. So few colours make equal neighbours common, which gives fill sub-runs something to
        // cover. The fixed seed repeats the same picture on each run.
        v = r < transparent_in_8 ? 255 : r == 7 ? uint8_t(random() % 255) : uint8_t(10 + r);
    }
    return p;
}

// The runs' codes of frame n, and whether any coded run used fill and literal sub-runs.
struct RunForms {
    int literal = 0, coded = 0, fill_sub = 0, literal_sub = 0, longest = 0;
};
// Finds the frame through the table of 32-bit offsets after the first four bytes, skips eight
// bytes of frame header and walks the runs until a zero code. The code's low bit marks a coded run
// and the rest is its pixel count: 101 is a coded run of 50 pixels.
RunForms Forms(const Bytes& shape, int n) {
    RunForms f;
    size_t pos = read_le32(shape.data() + 4 + 4 * size_t(n)) + 8;
    for (;;) {
        uint16_t code = read_le16(shape.data() + pos);
        if (code == 0) return f;
        int count = code >> 1;
        f.longest = std::max(f.longest, count);
        // Steps over the code and four more bytes that this walk does not need, to reach the pixel
        // data.
        pos += 6;
        if (!(code & 1)) {
            ++f.literal;
            pos += size_t(count);
            continue;
        }
        ++f.coded;
        for (int left = count; left > 0;) {
            // The same split applies to a sub-run: 41 fills 20 pixels from one value byte, while
            // 40 is followed by 20 literal bytes. The length has seven bits, so it stops at 127.
            uint8_t s = shape[pos++];
            if (s & 1)
                ++f.fill_sub, ++pos;
            else
                ++f.literal_sub, pos += s >> 1;
            left -= s >> 1;
        }
    }
}

TEST(ShapeWriter, EveryRunFormReadsBackAsItsPicture) {
    // The solid rows of 200 pixels are longer than one sub-run can hold.
    const std::vector<ShapePicture> frames = {
        Random(37, 21, 1, 2), Random(300, 3, 2, 1),
        Random(1, 1, 3, 0),   MakeShapePicture(9, 4, 0, 0), // nothing opaque
        Random(64, 64, 4, 4), MakeShapePicture(200, 2, 100, 1, 7),
    };
    for (ShapeRunForm form : {ShapeRunForm::Literal, ShapeRunForm::Coded, ShapeRunForm::Mixed}) {
        ShapeWriterOptions options;
        options.form = form;
        const Bytes bytes = WriteShape(frames, options);
        const Shape* shape = Load(bytes);
        ASSERT_EQ(GetShapeFrameCount(shape), int(frames.size()));
        // Summed over the frames, because a single one may lack a form; the empty picture has no
        // opaque pixels to code.
        RunForms all;
        for (size_t n = 0; n < frames.size(); ++n) {
            const ShapePicture& p = frames[n];
            int w, h, hx, hy;
            ASSERT_EQ(GetShapeFrameSize(shape, int(n), &w, &h, &hx, &hy), 1);
            EXPECT_EQ(w, p.width);
            EXPECT_EQ(h, p.height);
            EXPECT_EQ(hx, p.hot_x);
            EXPECT_EQ(hy, p.hot_y);
            std::vector<uint8_t> out(p.pixels.size(), 255);
            // Drawing at the hot spot puts the frame's top-left corner at the buffer's origin.
            EXPECT_EQ(DrawShapeToBuffer(shape, int(n), out.data(), w, h, hx, hy), 1);
            EXPECT_EQ(out, p.pixels) << "form " << int(form) << " frame " << n;
            int opaque = 0;
            for (uint8_t v : p.pixels)
                opaque += v != 255;
            EXPECT_EQ(CountShapeFramePixels(shape, int(n)), opaque);
            RunForms f = Forms(bytes, int(n));
            all.literal += f.literal;
            all.coded += f.coded;
            all.fill_sub += f.fill_sub;
            all.literal_sub += f.literal_sub;
        }
        if (form == ShapeRunForm::Literal) {
            EXPECT_EQ(all.coded, 0);
        }
        if (form == ShapeRunForm::Coded) {
            EXPECT_EQ(all.literal, 0);
        }
        if (form != ShapeRunForm::Literal) {
            EXPECT_GT(all.fill_sub, 0);
            EXPECT_GT(all.literal_sub, 0);
        }
        if (form == ShapeRunForm::Mixed) {
            EXPECT_TRUE(all.literal > 0 && all.coded > 0);
        }
        FreeMem(const_cast<Shape*>(shape));
    }
}

TEST(ShapeWriter, LongStretchesSplitIntoRunsOfTheLengthAsked) {
    ShapeWriterOptions options;
    options.form = ShapeRunForm::Coded;
    options.max_run = 50;
    options.max_sub_run = 20;
    const ShapePicture p = MakeShapePicture(130, 1, 0, 0, 9);
    const Bytes bytes = WriteShape({p}, options);
    EXPECT_EQ(Forms(bytes, 0).longest, 50);
    // At most 50 pixels a run means 130 pixels need three, such as 50, 50 and 30.
    EXPECT_EQ(Forms(bytes, 0).coded, 3);
    const Shape* shape = Load(bytes);
    std::vector<uint8_t> out(130, 255);
    DrawShapeToBuffer(shape, 0, out.data(), 130, 1, 0, 0);
    EXPECT_EQ(out, p.pixels);
    FreeMem(const_cast<Shape*>(shape));
}

TEST(ShapeWriter, SampleArtHasItsFramesAndHotSpots) {
    const Shape* pointer = Load(SamplePointerShape());
    EXPECT_EQ(GetShapeFrameCount(pointer), 4);
    int w, h, hx, hy;
    GetShapeFrameSize(pointer, 0, &w, &h, &hx, &hy);
    EXPECT_EQ(w, 9);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(hx, 0);
    GetShapeFrameSize(pointer, 1, &w, &h, &hx, &hy);
    EXPECT_EQ(hx, 4);
    EXPECT_EQ(hy, 4);
    FreeMem(const_cast<Shape*>(pointer));
    const Shape* big = Load(SampleBigFontShape());
    EXPECT_EQ(GetShapeFrameCount(big), 60);
    // Letters are numbered from A as frame 0, so W is frame 22.
    GetShapeFrameSize(big, 'W' - 'A', &w, &h, &hx, &hy);
    EXPECT_EQ(h, 14);
    EXPECT_EQ(hx, 0);
    EXPECT_EQ(hy, 0);
    FreeMem(const_cast<Shape*>(big));
}

} // namespace
