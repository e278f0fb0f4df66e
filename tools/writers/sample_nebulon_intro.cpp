#include "tools/writers/sample_nebulon_intro.h"

#include "tools/writers/sample_nebulon.h"

#include <filesystem>

namespace {

std::vector<std::pair<uint16_t, MacRgb>> Table(int divisor) {
    const auto palette = sample_nbl_palette();
    std::vector<std::pair<uint16_t, MacRgb>> table;
    for (size_t k = 0; k < 256; ++k)
        table.push_back({uint16_t(k),
                         {uint8_t(palette[k][0] / divisor), uint8_t(palette[k][1] / divisor),
                          uint8_t(palette[k][2] / divisor)}});
    return table;
}

} // namespace

std::vector<MacResource> sample_nbl_intro_cluts() {
    const Bytes plain = clut_bytes(Table(1), true), dimmed = clut_bytes(Table(2), true);
    return {{"clut", 130, plain}, {"clut", 131, plain}, {"clut", 135, plain}, {"clut", 145, dimmed}};
}

CmfChunk sample_nbl_ending_stars() {
    // Points and small crosses, brighter in the later frames the star table picks.
    std::vector<NblFrameSpec> stars;
    for (int k = 0; k < 29; ++k) {
        const int side = k < 12 ? 1 : 3;
        Bytes pixels(size_t(side * side), 0);
        const uint8_t colour = uint8_t(1 + k % 15);
        if (side == 1) {
            pixels[0] = colour;
        } else {
            for (int i : {1, 3, 4, 5, 7})
                pixels[size_t(i)] = colour;
        }
        stars.push_back({int16_t(-side / 2), int16_t(-side / 2), uint16_t(side), uint16_t(side),
                         1, pixels});
    }
    return {"PLNT", 1, frame_set_bytes(stars), false};
}

bool sample_nebulon_intro_write(const std::string& dir, std::string* error) {
    const std::string path = dir + "/CMFs/RecRoomScene.CMF";
    if (std::filesystem::exists(path)) return true;
    if (WriteBytesToFile(path, cmf_archive_bytes({sample_nbl_ending_stars()}))) return true;
    *error = "can't write " + path;
    return false;
}
