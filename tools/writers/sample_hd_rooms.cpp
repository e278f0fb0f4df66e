// The sample HD pack's rooms and medal case: the bar's and the barracks' looping backgrounds
// (encoded with the movies), their room files with the bar's door moved to where its video draws
// it and the barracks' bunk layers, the jackets of the five ranks and the medals' pictures.
#include "tools/writers/sample_hd.h"

#include "tools/writers/image_writer.h"
#include "tools/writers/writer_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

uint32_t Colour(int r, int g, int b) {
    return 0xFF000000u | uint32_t(std::clamp(r, 0, 255)) << 16 |
           uint32_t(std::clamp(g, 0, 255)) << 8 | uint32_t(std::clamp(b, 0, 255));
}

void Fill(uint32_t* pixels, int width, int height, int x0, int y0, int x1, int y1, uint32_t c) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1), y1 = std::min(y1, height - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            pixels[size_t(y) * width + x] = c;
}

// The bunks' places in the barracks video (its pixels), one layer each.
constexpr int kBunks = 8;
constexpr int kBunkLayerWidth = 48, kBunkLayerHeight = 20;
int BunkX(int b) {
    return 100 + (b % 4) * 120;
}
int BunkY(int b) {
    return 170 + (b / 4) * 80;
}

bool Write(const std::filesystem::path& path, const Bytes& bytes, std::string* error) {
    if (WriteBytesToFile(path.string(), bytes)) return true;
    if (error) *error = path.string() + ": can't write the file";
    return false;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

void sample_hd_draw_room(const char* name, int width, int height, int frame, int frames,
                         uint32_t* pixels) {
    const bool bar = std::string(name) == "room-bar";
    const double phase = 2 * 3.14159265358979 * frame / frames;
    // Walls and floor; a lamp's glow that breathes over the loop.
    const int glow = int(20 * (1 + std::sin(phase)));
    Fill(pixels, width, height, 0, 0, width - 1, height * 2 / 3,
         bar ? Colour(70 + glow, 40 + glow / 2, 30) : Colour(60 + glow, 62 + glow, 66 + glow));
    Fill(pixels, width, height, 0, height * 2 / 3 + 1, width - 1, height - 1,
         bar ? Colour(50, 30, 20) : Colour(40, 40, 44));
    const double sx = width / 320.0, sy = height / 187.0;
    if (bar) {
        // The counter, and the door to the barracks where the room file puts its hot spot.
        Fill(pixels, width, height, int(80 * sx), int(95 * sy), int(250 * sx), int(110 * sy),
             Colour(110, 70, 40));
        Fill(pixels, width, height, int(SAMPLE_HD_BAR_DOOR[0] * sx),
             int(SAMPLE_HD_BAR_DOOR[1] * sy), int(SAMPLE_HD_BAR_DOOR[2] * sx),
             int(SAMPLE_HD_BAR_DOOR[3] * sy), Colour(30, 90, 60));
    } else {
        for (int b = 0; b < kBunks; ++b)
            Fill(pixels, width, height, BunkX(b) - 4, BunkY(b) - 4, BunkX(b) + kBunkLayerWidth + 3,
                 BunkY(b) + kBunkLayerHeight + 3, Colour(90, 90, 96));
    }
}

void sample_hd_medal(int frame, int* width, int* height, uint8_t rgb[3]) {
    const bool ribbon = frame < 25; // the ribbons, then the stars, their bars, comet and valour
    *width = ribbon ? 64 : 48;
    *height = ribbon ? 28 : 48;
    rgb[0] = uint8_t(120 + (frame * 37) % 136);
    rgb[1] = uint8_t(200 - (frame * 23) % 150);
    rgb[2] = uint8_t(30 + (frame * 53) % 120);
}

bool sample_hd_write_rooms(const std::string& dir, std::string* error) {
    const std::filesystem::path folder = std::filesystem::path(dir) / "cutscenes";
    if (!sample_hd_make_folder(folder, error)) return false;
    // The jackets: one flat colour inside a lighter border, the rank's stripes at the top left.
    for (int rank = 0; rank < SAMPLE_HD_RANKS; ++rank) {
        const int w = 2560, h = 1459;
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool border = x < 40 || y < 40 || x >= w - 40 || y >= h - 40;
                const bool stripe =
                    y >= 80 && y < 120 && x >= 80 && x < 80 + 60 * (rank + 1) && (x - 80) % 60 < 40;
                uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                for (int c = 0; c < 3; ++c)
                    p[c] = stripe   ? 230
                           : border ? uint8_t(SAMPLE_HD_JACKET_RGB[c] + 60)
                                    : SAMPLE_HD_JACKET_RGB[c];
            }
        char name[40];
        std::snprintf(name, sizeof name, "medal-jacket-r%d.jpg", rank);
        if (!Write(folder / name, jpeg_encode_rgb(rgb.data(), uint32_t(w), uint32_t(h)), error))
            return false;
    }
    // The medals: flat opaque plates with a soft transparent rim, so the shadows show.
    for (int frame = SAMPLE_HD_FIRST_MEDAL; frame <= SAMPLE_HD_LAST_MEDAL; ++frame) {
        int w = 0, h = 0;
        uint8_t colour[3];
        sample_hd_medal(frame, &w, &h, colour);
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
                uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
                p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
                p[3] = edge >= 2 ? 255 : uint8_t(80 + 80 * edge);
            }
        char name[40];
        std::snprintf(name, sizeof name, "medal-hd-%d.png", frame);
        if (!Write(folder / name, png_encode_rgba(rgba.data(), uint32_t(w), uint32_t(h)), error))
            return false;
    }
    // The bar's room file moves its door; the barracks' names a layer per bunk.
    char door[80];
    std::snprintf(door, sizeof door, "4 %d %d %d %d\n", SAMPLE_HD_BAR_DOOR[0],
                  SAMPLE_HD_BAR_DOOR[1], SAMPLE_HD_BAR_DOOR[2], SAMPLE_HD_BAR_DOOR[3]);
    if (!Write(
            folder / "room-bar.txt",
            Text(std::string("# The bar: its door to the barracks stands left of the old one.\n") +
                 door),
            error))
        return false;
    std::string barracks = "# The barracks: a blanket over each bunk in use.\n";
    for (int b = 0; b < kBunks; ++b)
        barracks += "layer " + std::to_string(b) + " " + std::to_string(BunkX(b)) + " " +
                    std::to_string(BunkY(b)) + "\n";
    if (!Write(folder / "room-barracks.txt", Text(barracks), error)) return false;
    for (int b = 0; b < kBunks; ++b) {
        std::vector<uint8_t> rgba(size_t(kBunkLayerWidth) * kBunkLayerHeight * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = uint8_t(60 + 20 * b), rgba[i + 1] = 40, rgba[i + 2] = 150;
            rgba[i + 3] = 220;
        }
        const std::string name = "room-barracks-layer" + std::to_string(b) + ".png";
        if (!Write(
                folder / name,
                png_encode_rgba(rgba.data(), uint32_t(kBunkLayerWidth), uint32_t(kBunkLayerHeight)),
                error))
            return false;
    }
    return true;
}
