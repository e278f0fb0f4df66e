// Our writer of the sky set that the HD renderer reads from "<models>/sky": sky.txt, the
// backdrop pictures and the title logo, in PNG; and the sample pack's own set, drawn here.
#pragma once

#include "tools/writers/writer_io.h"

#include <cstdint>
#include <string>
#include <vector>

// One line of sky.txt: backdrop number (the game's art number), bright flag, size factors.
struct SkyFileLine {
    int number = 0;
    int bright = 0;
    float a = 1, b = 1;
};
// sky.txt's text: a comment line, then one "n bright a b" line each, in order.
std::string sky_file_text(const std::vector<SkyFileLine>& lines);

// An RGBA picture, 4 bytes a pixel, rows top-down.
struct SkyPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Writes <sky_dir>/sky.txt with the lines, a backdrop-NN.png for each line that has a picture
// (pictures[i] belongs to lines[i]; an empty one writes no file) and, when `logo` has pixels,
// title-logo.png. False with `error` set.
bool sky_write_set(const std::string& sky_dir, const std::vector<SkyFileLine>& lines,
                   const std::vector<SkyPicture>& pictures, const SkyPicture& logo,
                   std::string* error);

// The sample pack's sky: HD pictures for the sample flight's three backdrop arts (1 a ringed
// planet, 2 a violet nebula, 3 a grey moon) and a title logo as wide as the sample's title
// shape is, for its place; into <dir>/models/sky.
constexpr uint32_t SAMPLE_SKY_BACKDROP_SIDE = 256;
constexpr uint32_t SAMPLE_SKY_LOGO_WIDTH = 800, SAMPLE_SKY_LOGO_HEIGHT = 160;
std::vector<SkyFileLine> sample_sky_lines();
SkyPicture sample_sky_backdrop(int number);
SkyPicture sample_sky_logo();
bool sample_hd_write_sky(const std::string& dir, std::string* error);
