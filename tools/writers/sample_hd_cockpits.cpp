// The sample HD pack's cockpit plates: each sample cockpit's four pictures drawn again at
// 960 x 720 (the 4:3 shape the frame is shown at), with panels that catch the light, bevelled
// seams and dark glass; the front views' HD hand on the stick with its placement file, and their
// masks over the window's rim.
#include "tools/writers/sample_hd.h"

#include "tools/writers/image_writer.h"
#include "tools/writers/sample_boot.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_flight_art.h"
#include "tools/writers/writer_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kCockpitNames[SAMPLE_COCKPIT_TYPES] = {"vuzeda", "viveda", "zazezuri", "voraze",
                                                         "sim"};
const char* const kViewNames[4] = {"front", "right", "left", "rear"};

uint8_t Clamp(double v) {
    return uint8_t(std::clamp(int(std::lround(v)), 0, 255));
}

bool Write(const std::filesystem::path& path, const Bytes& bytes, std::string* error) {
    if (WriteBytesToFile(path.string(), bytes)) return true;
    if (error) *error = path.string() + ": can't write the file";
    return false;
}

// The HD hand's stick stands upright as the game's frame 4 does: its foot on the game's, the
// knob's centre on the game's stick top.
constexpr int kHandScale = 3;
constexpr int kRestFrame = 4;
int StickTopRow() { // game rows below the rectangle's top
    int lean = 0, height = 0;
    sample_hand_stick(kRestFrame, &lean, &height);
    return SAMPLE_HD_HAND_FOOT[1] - height - SAMPLE_HD_HAND_RECT[1];
}

} // namespace

const char* sample_hd_cockpit_name(int cockpit_type) {
    return cockpit_type >= 0 && cockpit_type < SAMPLE_COCKPIT_TYPES ? kCockpitNames[cockpit_type]
                                                                    : nullptr;
}

void sample_hd_plate_rgba(int cockpit_type, int view, std::vector<uint8_t>* rgba) {
    const ShapePicture art = sample_cockpit_picture_art(cockpit_type, view);
    const PaletteRgb palette = sample_palette();
    rgba->assign(size_t(SAMPLE_HD_PLATE_WIDTH) * SAMPLE_HD_PLATE_HEIGHT * 4, 0);
    for (int y = 0; y < SAMPLE_HD_PLATE_HEIGHT; ++y) {
        const double gy = (y + 0.5) * 200.0 / SAMPLE_HD_PLATE_HEIGHT;
        const int row = std::min(int(gy), 199);
        for (int x = 0; x < SAMPLE_HD_PLATE_WIDTH; ++x) {
            const double gx = (x + 0.5) * 320.0 / SAMPLE_HD_PLATE_WIDTH;
            const int column = std::min(int(gx), 319);
            const uint8_t index = art.at(column, row);
            if (index == SHAPE_WRITER_TRANSPARENT) continue; // the window: the space shows
            const uint8_t* c = palette.rgb + 3 * index;
            // Light from above across each panel band, a bevel on the seams' left edge and a
            // shadow on their right, and a warmer metal than the game's.
            const double band = std::fmod(gy, 25.0) / 25.0;
            double light = 1.12 - 0.24 * band;
            const double in_pixel = gx - column;
            const bool seam = column % 40 == 0 && column + 1 < 320 &&
                              art.at(column + 1, row) != index;
            if (seam) light *= in_pixel < 0.5 ? 1.25 : 0.7;
            uint8_t* out = rgba->data() + (size_t(y) * SAMPLE_HD_PLATE_WIDTH + x) * 4;
            out[0] = Clamp(c[0] * light + 20);
            out[1] = Clamp(c[1] * light + 6);
            out[2] = Clamp(c[2] * light - 8);
            out[3] = 255;
        }
    }
}

void sample_hd_hand_offset(int frame, float* x, float* y) {
    int lean = 0, height = 0;
    sample_hand_stick(std::clamp(frame, 0, 16), &lean, &height);
    // The renderer moves the rectangle's top corners by the offset, and each point of the picture
    // by its share of the height above the bottom: the stick's top moves by that share of it.
    const double rect_height = SAMPLE_HD_HAND_RECT[3] - SAMPLE_HD_HAND_RECT[1];
    const double share = (rect_height - StickTopRow()) / rect_height;
    int rest_lean = 0, rest_height = 0;
    sample_hand_stick(kRestFrame, &rest_lean, &rest_height);
    *x = float((lean - rest_lean) / share);
    *y = float((rest_height - height) / share);
}

void sample_hd_hand_rgba(std::vector<uint8_t>* rgba, int* width, int* height) {
    *width = (SAMPLE_HD_HAND_RECT[2] - SAMPLE_HD_HAND_RECT[0]) * kHandScale;
    *height = (SAMPLE_HD_HAND_RECT[3] - SAMPLE_HD_HAND_RECT[1]) * kHandScale;
    rgba->assign(size_t(*width) * size_t(*height) * 4, 0);
    auto put = [&](int x, int y, const uint8_t rgb[3]) {
        if (x < 0 || y < 0 || x >= *width || y >= *height) return;
        uint8_t* p = rgba->data() + (size_t(y) * size_t(*width) + size_t(x)) * 4;
        p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
    };
    const int foot_x = (SAMPLE_HD_HAND_FOOT[0] - SAMPLE_HD_HAND_RECT[0]) * kHandScale;
    const int foot_y = (SAMPLE_HD_HAND_FOOT[1] - SAMPLE_HD_HAND_RECT[1]) * kHandScale;
    const int top_y = StickTopRow() * kHandScale;
    // The stick, shaded across, then the knob and the glove round it.
    for (int y = top_y; y <= foot_y; ++y)
        for (int dx = -3; dx <= 3; ++dx) {
            const double shade = 1.0 - 0.12 * std::abs(dx + 1);
            const uint8_t rgb[3] = {Clamp(SAMPLE_HD_STICK_RGB[0] * shade),
                                    Clamp(SAMPLE_HD_STICK_RGB[1] * shade),
                                    Clamp(SAMPLE_HD_STICK_RGB[2] * shade)};
            put(foot_x + dx, y, rgb);
        }
    const int knob = 3 * kHandScale;
    for (int y = -knob; y <= knob; ++y)
        for (int x = -knob; x <= knob; ++x)
            if (x * x + y * y <= knob * knob) {
                const double shade = 0.8 + 0.2 * (knob - y) / (2.0 * knob);
                const uint8_t rgb[3] = {Clamp(SAMPLE_HD_KNOB_RGB[0] * shade),
                                        Clamp(SAMPLE_HD_KNOB_RGB[1] * shade),
                                        Clamp(SAMPLE_HD_KNOB_RGB[2] * shade)};
                put(foot_x + x, top_y + y, rgb);
            }
    // The base the stick stands in.
    const uint8_t base[3] = {50, 52, 58};
    for (int y = foot_y - 2 * kHandScale; y < *height; ++y)
        for (int x = foot_x - 6 * kHandScale; x <= foot_x + 6 * kHandScale; ++x)
            put(x, y, base);
}

std::string sample_hd_hand_text(int cockpit_type) {
    std::string text = "# The HD hand of the sample cockpit " +
                       std::string(sample_hd_cockpit_name(cockpit_type)) +
                       ".\n# Its rectangle (left top right bottom), then the offsets of its top "
                       "corners\n# for stick frames 0..16.\n";
    char line[128];
    std::snprintf(line, sizeof line, "%d %d %d %d\n", SAMPLE_HD_HAND_RECT[0],
                  SAMPLE_HD_HAND_RECT[1], SAMPLE_HD_HAND_RECT[2], SAMPLE_HD_HAND_RECT[3]);
    text += line;
    for (int frame = 0; frame < 17; ++frame) {
        float x = 0, y = 0;
        sample_hd_hand_offset(frame, &x, &y);
        std::snprintf(line, sizeof line, "%.3f %.3f\n", double(x), double(y));
        text += line;
    }
    return text;
}

std::vector<uint8_t> sample_hd_cockpit_mask(int cockpit_type) {
    const ShapePicture art = sample_cockpit_picture_art(cockpit_type, 0);
    const uint8_t rim = sample_cockpit_rim_colour(cockpit_type);
    std::vector<uint8_t> mask(64000, 255);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (art.at(x, y) == rim) mask[size_t(y) * 320 + size_t(x)] = 0;
    return mask;
}

bool sample_hd_write_cockpits(const std::string& dir, std::string* error) {
    const std::filesystem::path folder = std::filesystem::path(dir) / "cutscenes";
    if (!sample_hd_make_folder(folder, error)) return false;
    std::vector<uint8_t> rgba;
    int hand_width = 0, hand_height = 0;
    std::vector<uint8_t> hand;
    sample_hd_hand_rgba(&hand, &hand_width, &hand_height);
    const Bytes hand_png = png_encode_rgba(hand.data(), uint32_t(hand_width), uint32_t(hand_height));
    for (int type = 0; type < SAMPLE_COCKPIT_TYPES; ++type)
        for (int view = 0; view < 4; ++view) {
            const std::string name =
                std::string("cockpit-") + kCockpitNames[type] + "-" + kViewNames[view];
            sample_hd_plate_rgba(type, view, &rgba);
            if (!Write(folder / (name + ".png"),
                       png_encode_rgba(rgba.data(), SAMPLE_HD_PLATE_WIDTH, SAMPLE_HD_PLATE_HEIGHT),
                       error))
                return false;
            if (view != 0) continue;
            const std::string text = sample_hd_hand_text(type);
            const std::vector<uint8_t> mask = sample_hd_cockpit_mask(type);
            if (!Write(folder / (name + "-hand.png"), hand_png, error) ||
                !Write(folder / (name + ".hand"), Bytes(text.begin(), text.end()), error) ||
                !Write(folder / (name + ".mask"), Bytes(mask.begin(), mask.end()), error))
                return false;
        }
    return true;
}
