// Shapes as a hostile art file holds them: every query, decode, draw and save-under must stay
// inside the shape's block and the viewport's buffer, and end.
#include "engine/memory.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "platform/byte_order.h"
#include "tests/fuzz/fuzz_screen.h"
#include "tests/fuzz/fuzz_init.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// An upper bound of the converted form's size: a row never takes more than 2 bytes a pixel
// plus its end byte. Shapes that could pass the 1 MiB work area end the program by design
// ("qq copy overflow"), so only the other operations run on them.
bool ConversionFits(const uint8_t* data, size_t size) {
    if (size < 8) return true;
    int64_t count = std::min<int64_t>(read_le16(data + 4) / 4 - 1, int64_t(size - 4) / 4);
    if (count <= 0) return true;
    int64_t total = 8 + 8 * count;
    for (int64_t n = 0; n < count && total <= int64_t(CONVERTED_SHAPE_LIMIT_BYTES); ++n) {
        total += int64_t(CONVERTED_FRAME_RECORD_BYTES);
        if (4 * n + 4 >= read_le16(data + 4)) continue;
        int32_t offset = read_le32s(data + 4 + 4 * n);
        if (offset < 0 || size_t(offset) + 8 > size) continue;
        int64_t w = int64_t(read_le16s(data + offset)) + read_le16s(data + offset + 2) + 1;
        int64_t h = int64_t(read_le16s(data + offset + 4)) + read_le16s(data + offset + 6) + 1;
        if (w > 0 && h > 0) total += h * (2 * w + 3);
    }
    return total <= int64_t(CONVERTED_SHAPE_LIMIT_BYTES);
}

} // namespace

FUZZ_TARGET(data, size) {
    Viewport& view = FuzzScreen();
    static std::vector<uint8_t> save(64000);
    if (size > (1u << 20)) return 0;
    // The heap's running total is a 32-bit statistic; millions of inputs would carry it past
    // its range, which says nothing about shapes.
    nGuardedTotal = 0;
    void* block = AllocMem(uint32_t(size), MEM_TAGGED);
    if (!block) return 0;
    if (size) std::memcpy(block, data, size);
    const Shape* shape = static_cast<const Shape*>(block);
    const bool draws = ConversionFits(data, size);

    uint8_t buffer[48 * 48];
    const int count = GetShapeFrameCount(shape);
    for (int f = -1; f <= std::min(count, 8); ++f) {
        std::memset(buffer, 255, sizeof buffer);
        DrawShapeToBuffer(shape, f, buffer, 48, 48, 24, 24);
        CountShapeFramePixels(shape, f);
        int w, h, hx, hy;
        GetShapeFrameSize(shape, f, &w, &h, &hx, &hy);
        ScreenRect r;
        GetShapeFrameRect(&r, 10, 10, shape, f);
        GetTransformedShapeRect(&view, 160, 100, shape, f, f * 47, 200 + f * 40, 0, &r);
        int x = 5 + f * 37, y = 190 - f * 29;
        int saved = SaveUnderShape(&view, save.data(), save.size(), x, y, shape, f);
        if (draws) {
            DrawShape(&view, x, y, shape, f);
            DrawShapeScaled(&view, 160, 100, shape, f, f * 33, 128 + f * 64, (f & 3) << 4);
            DrawShapeSilhouette(&view, 300, 10, shape, f, 12);
        }
        if (saved >= 0) RestoreUnderShape(&view, save.data(), save.size(), x, y, shape, f);
    }
    FreeMem(const_cast<uint8_t*>(GetConvertedShape(shape)));
    SetMemTagSlot(block, nullptr);
    FreeMem(block);
    return 0;
}
