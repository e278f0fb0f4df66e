#include "tools/writers/sample_nebulon_cockpit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A frame of `w` x `h` placed at (x, y), filled by `paint` (x, y) -> index.
template <typename Paint>
NblFrameSpec Frame(int x, int y, int w, int h, Paint paint, uint16_t encoding = 2) {
    NblFrameSpec f;
    f.x = int16_t(x);
    f.y = int16_t(y);
    f.width = uint16_t(w);
    f.height = uint16_t(h);
    f.encoding = encoding;
    f.pixels.assign(size_t(w) * size_t(h), 0);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            f.pixels[size_t(j * w + i)] = uint8_t(paint(i, j));
    return f;
}

NblFrameSpec Box(int x, int y, int w, int h, uint8_t colour, uint16_t encoding = 2) {
    return Frame(
        x, y, w, h, [colour](int, int) { return colour; }, encoding);
}

// A ring of radius r (one pixel wide) in a (2r + 1) square.
NblFrameSpec Ring(int x, int y, int r, uint8_t colour) {
    return Frame(x, y, 2 * r + 1, 2 * r + 1, [r, colour](int i, int j) {
        const int d = (i - r) * (i - r) + (j - r) * (j - r);
        return d >= (r - 1) * (r - 1) && d <= r * r ? colour : 0;
    });
}

CmfChunk Chunk(const char* type, uint32_t id, const std::vector<NblFrameSpec>& frames) {
    return CmfChunk{type, id, frame_set_bytes(frames), true};
}

// A set of `count` frames, frame k made by `make` (k).
template <typename Make> std::vector<NblFrameSpec> Frames(int count, Make make) {
    std::vector<NblFrameSpec> out;
    for (int k = 0; k < count; ++k)
        out.push_back(make(k));
    return out;
}

// A bar of `level` 3-pixel steps rising from (x, 230).
NblFrameSpec Bar(int x, int level, uint8_t colour) {
    if (level == 0) return NblFrameSpec{int16_t(x), 230, 0, 0, 1, {}};
    return Box(x, 230 - 3 * level, 4, 3 * level, colour, uint16_t(1 + level % 2));
}

// Cracks radiating from the middle of a w x h pane.
NblFrameSpec Cracks(int w, int h) {
    return Frame(0, 0, w, h, [w, h](int i, int j) {
        const int dx = i - w / 2, dy = j - h / 2;
        return dx == dy || dx == -dy / 2 || dy == 0 ? 15 : 0;
    });
}

// A face: a disc of skin with eyes; the mouth frame holds only an open mouth.
NblFrameSpec Face(int row, bool mouth) {
    return Frame(0, 0, 32, 32, [row, mouth](int i, int j) {
        const int dx = i - 16, dy = j - 16;
        if (mouth) return std::abs(dx) < 5 && dy >= 7 && dy <= 9 ? 64 : 0;
        if (dx * dx + dy * dy > 196) return 0;
        if ((std::abs(dx + 5) < 2 || std::abs(dx - 5) < 2) && std::abs(dy + 3) < 2) return 1;
        return 32 + (row % 8);
    });
}

// A ship's outline seen from above, with its four armour facings and the whole silhouette.
std::vector<NblFrameSpec> Silhouette(uint8_t hull) {
    return {Box(24, 0, 8, 3, 70), Box(48, 20, 3, 12, 71), Box(24, 50, 8, 3, 72),
            Box(5, 20, 3, 12, 73), Frame(0, 0, 56, 54, [hull](int i, int j) {
                const int dx = std::abs(i - 28);
                return j > 4 && j < 50 && dx < 4 + j / 3 ? hull : 0;
            })};
}

} // namespace

void sample_nebulon_cockpit_colours(std::array<std::array<uint8_t, 3>, 256>* palette) {
    auto& p = *palette;
    for (int k = 0; k < 32; ++k) // the art's ramp: every entry its own colour
        p[size_t(96 + k)] = {uint8_t(40 + k * 6), uint8_t(250 - k * 7), uint8_t((k * 37) % 256)};
    for (int k = 0; k < 8; ++k)
        p[size_t(140 + k)] = {uint8_t(30 + k * 20), 200, 60};
    p[131] = {180, 180, 255};
    p[132] = {200, 200, 220}; // values
    p[144] = {255, 120, 0};
    p[159] = {255, 170, 40}; // moderate damage
    p[161] = {255, 140, 80};
    p[176] = {255, 60, 60}; // weapon names, destroyed
    p[191] = {250, 250, 150};
    p[192] = {255, 230, 120};
    p[194] = {80, 220, 90}; // undamaged
    p[212] = {255, 40, 40}; // warnings, enemy brackets
    p[236] = {255, 255, 200};
    p[237] = {255, 255, 255};
    p[239] = {60, 200, 255}; // friendly brackets
    p[253] = {250, 250, 250};
}

namespace {

void Draw(std::vector<CmfChunk>* ship, std::vector<CmfChunk>* space) {
    const uint8_t blip = SAMPLE_NBL_BLIP_COLOUR, mark = SAMPLE_NBL_MARKER_COLOUR;
    // The damage display on the left VDU: shields, outline and the armour facings.
    ship->push_back(Chunk(
        "PC00", 10,
        {Box(45, 138, 32, 2, 100), Box(45, 183, 32, 2, 101),
         Frame(48, 142, 26, 38,
               [](int i, int j) { return (i == 0 || i == 25 || j == 0 || j == 37) ? 102 : 0; }),
         Box(55, 142, 12, 3, 103), Box(55, 177, 12, 3, 104), Box(48, 152, 3, 16, 105),
         Box(71, 152, 3, 16, 106)}));
    ship->push_back(
        Chunk("PC00", 15, Frames(11, [](int k) { return Bar(110, k, SAMPLE_NBL_GAUGE_COLOUR); })));
    ship->push_back(Chunk(
        "PC00", 16, Frames(14, [](int k) { return Bar(200, k, SAMPLE_NBL_GAUGE_COLOUR + 1); })));
    ship->push_back(Chunk(
        "PC00", 17, Frames(14, [](int k) { return Bar(206, k, SAMPLE_NBL_GAUGE_COLOUR + 2); })));
    ship->push_back(Chunk("PC00", 18, {Ring(0, 0, 21, 50)})); // the scope, round (160, 172)
    space->push_back(Chunk(
        "CKPT", 31, Frames(13, [blip](int k) { return Box(-1, -1, 3, 3, uint8_t(blip + k)); })));
    ship->push_back(Chunk("PC00", 9, {Box(236, 134, 48, 2, 107), Box(236, 186, 48, 2, 108)}));
    // Crosshair, markers and the direction arrows round the view's centre (160, 100).
    space->push_back(Chunk("CKPT", 1, Frames(14, [mark](int k) {
                               const uint8_t c = uint8_t(mark + k);
                               if (k == 0 || k == 4)
                                   return Frame(9, -3, 15, 15, [c](int i, int j) {
                                       return (i == 7 || j == 7) && !(i == 7 && j == 7) ? c : 0;
                                   });
                               if (k == 3) return Box(-4, -4, 9, 9, c);
                               if (k == 5) return Ring(12, 12, 3, c);
                               if (k < 6) return Box(0, 0, 1, 1, c);
                               static const int kDir[8][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                                              {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
                               return Box(16 + 20 * kDir[k - 6][0] - 2, 4 + 20 * kDir[k - 6][1] - 2,
                                          5, 5, c);
                           })));
    ship->push_back(Chunk("PC00", 12, {Box(140, 40, 10, 5, 109)}));
    ship->push_back(Chunk("PC00", 13, {Box(0, 0, 10, 5, 110)}));
    ship->push_back(Chunk("PC00", 14, {Box(170, 40, 10, 5, 111), Box(170, 40, 10, 5, 127)}));
    ship->push_back(Chunk("PC00", 7, {Cracks(36, 36), Cracks(57, 55), Cracks(57, 57)}));
    space->push_back(Chunk("CKPT", 6, Frames(8, [](int k) {
                               const int r = 1 + (k < 4 ? k : 7 - k);
                               return Frame(
                                   20 - r, 20 - r, 2 * r + 1, 2 * r + 1,
                                   [r](int i, int j) { return i == r || j == r ? 130 : 0; });
                           })));
    // The pilot's hand on the stick: the stick leans with the frame.
    ship->push_back(Chunk("PC00", 6, Frames(16, [](int k) {
                              const int lean = (k % 4) - 2;
                              return Frame(150, 205, 20, 30, [lean](int i, int j) {
                                  return j > 10 ? (std::abs(i - 10) < 6 ? 34 : 0)
                                                : (std::abs(i - 10 - lean * (10 - j) / 5) < 2 ? 50
                                                                                              : 0);
                              });
                          })));
    ship->push_back(Chunk("PC00", 19, {Frame(0, 0, 320, 240, [](int i, int j) {
                              return (i + j) % 2 ? SAMPLE_NBL_TINTED_INDEX : 0;
                          })}));
    space->push_back(
        Chunk("CKPT", 36,
              {Frame(0, 0, 4, 4, [](int i, int j) { return i == 0 || j == 0 ? 15 : 0; }),
               Frame(0, 0, 4, 4, [](int i, int j) { return i == 3 || j == 0 ? 15 : 0; }),
               Frame(0, 0, 4, 4, [](int i, int j) { return i == 3 || j == 3 ? 15 : 0; }),
               Frame(0, 0, 4, 4, [](int i, int j) { return i == 0 || j == 3 ? 15 : 0; })}));
    space->push_back(
        Chunk("CKPT", 5, Frames(4, [](int k) { return Box(12, 12, 5, 5, uint8_t(120 + k)); })));
    // Static on the two VDUs: noise from a small generator, four pictures each.
    for (uint32_t id = 1; id <= 2; ++id)
        space->push_back(Chunk("VDUS", id, Frames(4, [id](int k) {
                                   uint32_t seed = id * 977u + uint32_t(k) * 131u;
                                   return Frame(0, 0, 32, 28, [&seed](int, int) {
                                       seed = seed * 1103515245u + 12345u;
                                       return 1 + int((seed >> 16) % 15);
                                   });
                               })));
    for (uint32_t row = 0; row < 14; ++row)
        ship->push_back(Chunk("WGMN", row + 1, {Face(int(row), false), Face(int(row), true)}));
    for (int type = 0; type < 58; ++type) {
        char st[8], sh[8];
        std::snprintf(st, sizeof st, "ST%02d", type);
        std::snprintf(sh, sizeof sh, "SH%02d", type);
        ship->push_back(Chunk(st, 2, Silhouette(uint8_t(48 + type % 16))));
        ship->push_back(Chunk(sh, 38, Silhouette(uint8_t(64 + type % 16))));
    }
}

} // namespace

void sample_nebulon_cockpit(std::vector<CmfChunk>* ship, std::vector<CmfChunk>* space) {
    // Drawn once: every test that writes a sample folder writes the same art.
    static const auto art = [] {
        std::pair<std::vector<CmfChunk>, std::vector<CmfChunk>> drawn;
        Draw(&drawn.first, &drawn.second);
        return drawn;
    }();
    ship->insert(ship->end(), art.first.begin(), art.first.end());
    space->insert(space->end(), art.second.begin(), art.second.end());
}
