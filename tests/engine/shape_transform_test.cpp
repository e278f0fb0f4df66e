// Scaled, turned and flipped shape draws against the plain per-pixel transform: every output
// pixel inverse-mapped on its own, with two divisions and a bounds check per axis. The driver
// steps through the frame instead; the pixels must be the same, byte for byte.
#include "engine/memory.h"
#include "engine/raster.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "platform/byte_order.h"
#include "tests/engine/raster_fixture.h"
#include "tools/writers/shape_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Limits derived from these are inclusive, so they read one less: the surface's last column is 319
// and its last row 199, which the table of places uses as literal numbers.
constexpr int kWidth = 320, kHeight = 200;

// The reference: decode the converted frame to a plain picture, then for every pixel of the
// transformed box within the clip map back into it.
int ReferenceTransformed(const McgaView* view, const uint8_t* converted, int frame, int x, int y,
                         int angle, int32_t x_scale, int32_t y_scale, int map) {
    // 65536 is one in 16.16, so an unturned, full-size draw is held to the plain frame drawers
    // instead of the mapping below.
    if (angle == 0 && x_scale == 65536 && y_scale == 65536)
        return map ? mcga_draw_frame_mapped(view, converted, frame, x, y)
                   : mcga_draw_frame(view, converted, frame, x, y);
    // A zero scale draws nothing and counts as done; it has to leave before the divisions by sx
    // and sy.
    if (x_scale == 0 || y_scale == 0) return RASTER_DONE;
    McgaClip c;
    if (int code = mcga_clip_test(view, &c)) return code;
    const uint8_t* record = converted + read_le32(converted + 8 + 8 * size_t(frame));
    const int64_t left = read_le32s(record + 8), top = read_le32s(record + 12);
    const int64_t right = read_le32s(record + 16), bottom = read_le32s(record + 20);
    const int64_t w = right - left + 1, h = bottom - top + 1;
    // 255 marks a transparent pixel, so whatever the runs skip or never reach stays a hole.
    std::vector<uint8_t> picture(size_t(w * h), 255);
    const uint8_t* p = record + CONVERTED_FRAME_RECORD_BYTES;
    for (int64_t row = 0; row < h; ++row) {
        int64_t column = 0;
        for (;;) {
            // Each row is a list of runs ended by 0. A 1 skips as many columns as the next byte
            // says. Otherwise the upper seven bits are the length and the low bit the kind: 7 is
            // followed by three literal pixels, 6 by one pixel to repeat three times.
            const uint8_t b = *p++;
            if (b == 0) break;
            if (b == 1) {
                column += *p++;
                continue;
            }
            const int64_t k = b >> 1;
            for (int64_t j = 0; j < k; ++j) {
                const uint8_t v = (b & 1) ? p[j] : p[0];
                // Columns beyond the frame's width are dropped, as they would otherwise land in a
                // neighbouring row of the picture.
                if (column + j >= 0 && column + j < w)
                    picture[size_t(row * w + column + j)] = map ? McgaColorMap[v] : v;
            }
            p += (b & 1) ? k : 1;
            column += k;
        }
    }
    const int64_t sx = x_scale, sy = y_scale;
    int32_t cs, sn;
    LookupCosSin(angle, &cs, &sn);
    // The box spans the transformed centres of the corner pixels, not their outer edges. With
    // left, right, top and bottom all 0 it is one output pixel at any scale, although its
    // neighbours would also map back to column 0. All four corners are needed because a turn or a
    // negative scale changes which one is outermost.
    int64_t box_l = INT64_MAX, box_t = INT64_MAX, box_r = INT64_MIN, box_b = INT64_MIN;
    for (int64_t cx : {left, right})
        for (int64_t cy : {top, bottom}) {
            const int64_t a = int64_t(cs) * (sx * cx) - int64_t(sn) * (sy * cy);
            const int64_t b = int64_t(sn) * (sx * cx) + int64_t(cs) * (sy * cy);
            // Sine or cosine times scale carries 32 fraction bits, so adding half and shifting
            // rounds to the nearest pixel, halves upward: 1.5 gives 2 and -1.5 gives -1.
            const int64_t px = x + ((a + (int64_t(1) << 31)) >> 32) + view->left;
            const int64_t py = y + ((b + (int64_t(1) << 31)) >> 32) + view->top;
            box_l = std::min(box_l, px);
            box_r = std::max(box_r, px);
            box_t = std::min(box_t, py);
            box_b = std::max(box_b, py);
        }
    // A box wholly outside the clip ends up with its low limit above its high one, and the loops
    // below do not run.
    box_l = std::max<int64_t>(box_l, c.left);
    box_r = std::min<int64_t>(box_r, c.right);
    box_t = std::max<int64_t>(box_t, c.top);
    box_b = std::min<int64_t>(box_b, c.bottom);
    const int64_t stride = int64_t(view->bitmap->max_x) + 1;
    for (int64_t i = box_t; i <= box_b; ++i) {
        uint8_t* out = view->bitmap->data + i * stride;
        const int64_t dy = i - view->top - y;
        for (int64_t j = box_l; j <= box_r; ++j) {
            const int64_t dx = j - view->left - x;
            // The turn is undone first, then the scale. The factor 65536 keeps 16 fraction bits
            // through the division, which truncates toward zero. With cs 65536, sn 0, dx 3 and sx
            // 131072 (double size), u is 98304, or 1.5, and the rounding below makes it 2.
            const int64_t u = ((cs * dx + sn * dy) * 65536) / sx;
            const int64_t v = ((cs * dy - sn * dx) * 65536) / sy;
            const int64_t column = ((u + 32768) >> 16) - left;
            const int64_t row = ((v + 32768) >> 16) - top;
            // A turned picture does not fill its upright box, so some pixels there map to no
            // source pixel.
            if (column < 0 || column >= w || row < 0 || row >= h) continue;
            const uint8_t pixel = picture[size_t(row * w + column)];
            if (pixel != 255) out[j] = pixel;
        }
    }
    return RASTER_DONE;
}

// A picture of fills, literals and holes, transparent at its edges in places.
ShapePicture Picture(int w, int h, int hot_x, int hot_y, uint32_t seed) {
    ShapePicture p = MakeShapePicture(w, h, hot_x, hot_y);
    // The standard fixes this generator's sequence, so a seed gives the same picture on every
    // platform.
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            // Runs are one to five pixels long, cut at the row's end. Kind 0 is a hole, kind 1 one
            // colour for the row, and the other two random colours of 0 to 254, never the
            // transparent 255.
            const int n = 1 + int(random() % 5);
            const int kind = int(random() % 4);
            for (int i = 0; i < n && x < w; ++i, ++x)
                p.pixels[size_t(y) * size_t(w) + size_t(x)] = kind == 0   ? 255
                                                              : kind == 1 ? uint8_t(30 + y % 9)
                                                                          : uint8_t(random() % 255);
        }
    return p;
}

// The view points at this object's own bitmap and the bitmap at its own pixels, so a copy would
// still refer to the source object.
struct Surface {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight);
    McgaBitmap bitmap{nullptr, kWidth - 1, kHeight - 1};
    McgaView view{nullptr, 0, 0, kWidth - 1, kHeight - 1};
    Surface(const ScreenRect& clip) {
        // A varied background makes a stray or missing write show; neighbouring pixels differ both
        // across and down.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 % 251);
        bitmap.data = pixels.data();
        view = {&bitmap, clip.left, clip.top, clip.right, clip.bottom};
    }
};

class ShapeTransformTest : public testing::Test {
  protected:
    void SetUp() override {
        display_mode = DISPLAY_MODE_MCGA;
        uint8_t map[256];
        // 37 and 255 share no factor, so the colours 0 to 254 are only reordered (0 becomes 11, 7
        // becomes 15) and none turns into the transparent 255, which maps to itself.
        for (int i = 0; i < 256; ++i)
            map[i] = uint8_t(i == 255 ? 255 : (i * 37 + 11) % 255);
        mcga_set_color_map(map);
    }
};

TEST_F(ShapeTransformTest, SteppedDrawsMatchThePerPixelTransformExactly) {
    struct Form {
        const char* name;
        ShapePicture picture;
        ShapeRunForm form;
    };
    const Form forms[] = {
        {"64x64 mixed", Picture(64, 64, 32, 32, 1), ShapeRunForm::Mixed},
        {"odd literal", Picture(17, 9, 3, 7, 2), ShapeRunForm::Literal},
        {"coded, hot spot outside", Picture(23, 31, -5, 40, 3), ShapeRunForm::Coded},
        {"one pixel", Picture(1, 1, 0, 0, 4), ShapeRunForm::Mixed},
        {"one row", Picture(40, 1, 20, 0, 5), ShapeRunForm::Coded},
    };
    // 8.8 scales: the smallest, just below, at and above one, and large ones.
    const int scales[] = {1, 2, 77, 128, 255, 256, 257, 300, 511, 1024, 4096};
    // Tenths of a degree: none, half and quarter turns, and odd angles in every quadrant.
    const int angles[] = {0, 1, 300, 450, 900, 1234, 1800, 2250, 2700, 3599};
    // Two of these are a single column and a single row. Places count from the clip's corner, so
    // (160, 100) in the last clip puts the hot spot at (310, 180), outside it.
    const ScreenRect clips[] = {
        {0, 0, kWidth - 1, kHeight - 1}, {41, 27, 250, 170},  {100, 0, 100, kHeight - 1},
        {0, 90, kWidth - 1, 90},         {150, 80, 190, 120},
    };
    // Hot spots inside, at every edge of the surface and beyond it.
    const std::pair<int, int> places[] = {{160, 100}, {0, 100},   {319, 100}, {160, 0},
                                          {160, 199}, {-20, -15}, {340, 215}, {45, 30}};
    // The count runs on across forms, 440 cases each, so the pairing of places with scales and
    // angles shifts from form to form.
    int cases = 0;
    for (const Form& form : forms) {
        ShapeBlock shape({form.picture}, ShapeWriterOptions{form.form});
        ConvertShape(shape);
        const uint8_t* converted = GetConvertedShape(shape);
        ASSERT_NE(converted, nullptr);
        for (int scale : scales)
            for (int angle : angles)
                for (int flip = 0; flip < 4; ++flip) {
                    // Each case takes one clip and place, all of them over the table; the y
                    // scale differs from the x scale in some.
                    const int n = cases++;
                    const ScreenRect& clip = clips[n % std::size(clips)];
                    const auto [x, y] = places[(n / 3) % std::size(places)];
                    // Every seventh case takes its y scale from the table in turn: case 21 uses
                    // entry 3, which is 128.
                    const int y_scale = n % 7 == 0 ? scales[(n / 7) % std::size(scales)] : scale;
                    // Times 256 turns 8.8 into 16.16, so 256 becomes 65536; a negative scale
                    // mirrors that axis.
                    const int32_t sx = ((flip & 1) ? -scale : scale) * 256;
                    const int32_t sy = ((flip & 2) ? -y_scale : y_scale) * 256;
                    const int mapped = n % 5 == 0;
                    // Both surfaces start with the same background, so comparing them whole also
                    // catches writes outside the clip.
                    Surface want(clip), got(clip);
                    uint8_t scratch[TRANSFORM_SCRATCH_BYTES];
                    ASSERT_EQ(
                        ReferenceTransformed(&want.view, converted, 0, x, y, angle, sx, sy, mapped),
                        RASTER_DONE);
                    ASSERT_EQ(mcga_draw_frame_transformed(&got.view, converted, 0, x, y, scratch,
                                                          angle, sx, sy, mapped),
                              RASTER_DONE);
                    // Comparing inside ASSERT_TRUE keeps a failure from printing both pixel
                    // buffers; the message names the case instead.
                    ASSERT_TRUE(got.pixels == want.pixels)
                        << form.name << ": scale " << scale << " x " << y_scale << ", angle "
                        << angle << ", flip " << flip << ", at " << x << "," << y << ", clip "
                        << clip.left << "," << clip.top << "-" << clip.right << "," << clip.bottom
                        << (mapped ? ", mapped" : "");
                }
    }
}

} // namespace
