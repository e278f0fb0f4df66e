#include "tools/writers/sample_nebulon_title.h"

#include "tools/writers/sample_drawing.h"

namespace {

constexpr uint8_t kGold = 130; // the sample palette's title colour
constexpr uint8_t kText = 129;
constexpr uint8_t kGreys = 48; // 48..63, dark to light

NblFrameSpec Spec(const ShapePicture& p, int x, int y) {
    NblFrameSpec f;
    f.x = int16_t(x);
    f.y = int16_t(y);
    f.width = uint16_t(p.width);
    f.height = uint16_t(p.height);
    f.encoding = 2;
    f.pixels = p.pixels;
    return f;
}

ShapePicture Blank(int width, int height) {
    ShapePicture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(size_t(width) * size_t(height), 0); // index 0 shows the space behind
    return p;
}

// The name in large letters with a shadow, a rule and the line under it.
ShapePicture Title() {
    ShapePicture p = Blank(264, 62);
    const int name_width = 7 * 6 * 5 - 5;
    const int x = (p.width - name_width) / 2;
    picture_text(p, x + 2, 4, "NEBULON", kGreys + 4, 5);
    picture_text(p, x, 2, "NEBULON", kGold, 5);
    picture_line(p, 8, 42, p.width - 9, 42, kGreys + 10);
    const char* line = "A SPACE COMBAT DEMO";
    picture_text(p, (p.width - (19 * 6 - 1)) / 2, 48, line, kText, 1);
    return p;
}

ShapePicture StartButton() {
    ShapePicture p = Blank(SAMPLE_NBL_START_WIDTH, SAMPLE_NBL_START_HEIGHT);
    picture_rect(p, 1, 1, p.width - 2, p.height - 2, kGreys + 3);
    picture_box(p, 0, 0, p.width - 1, p.height - 1, kGreys + 12);
    const char* text = "CLICK TO START";
    picture_text(p, (p.width - (14 * 6 - 1)) / 2, (p.height - 7) / 2, text, kGold, 1);
    return p;
}

} // namespace

void sample_nebulon_title_chunks(std::vector<CmfChunk>* space) {
    const CmfChunk chunk{
        "RCRM", 47,
        frame_set_bytes(
            {Spec(Title(), 28, 14), Spec(StartButton(), SAMPLE_NBL_START_X, SAMPLE_NBL_START_Y)}),
        true};
    for (CmfChunk& c : *space)
        if (c.type == chunk.type && c.id == chunk.id) {
            c = chunk;
            return;
        }
    space->push_back(chunk);
}
