/*
 * Builds the complete sample data set in memory and then writes it to disk. sample_compose runs
 * the steps in a fixed order; they add files, and for containers an install record as well, to the
 * shared SampleData through sample_put_file and sample_put_container. The install files come last
 * because they are made from the records gathered by then. sample_write creates the folders and
 * writes the files. The palette and the two test pictures are computed here too. The first failure
 * stops the work and is reported as false with a message.
 */
#include "tools/writers/sample_data.h"

#include "tools/writers/sample_barracks.h"
#include "tools/writers/sample_sounds.h"
#include "tools/writers/sample_boot.h"
#include "tools/writers/sample_ending_art.h"
#include "tools/writers/sample_cinematic_art.h"
#include "tools/writers/sample_dos.h"
#include "tools/writers/sample_flight_art.h"
#include "tools/writers/sample_funeral.h"
#include "tools/writers/sample_missions.h"
#include "tools/writers/sample_scenes.h"
#include "tools/writers/sample_streams.h"
#include "tools/writers/sample_talk.h"
#include "tools/writers/sample_title_art.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

// Returns false so that callers can report and leave in one statement; a null error pointer just
// drops the message.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Clamps before the cast, because converting an out-of-range double to uint8_t is undefined.
uint8_t Channel(double value) {
    double v = std::round(value * 255.0);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Hue in turns, saturation and value 0..1.
void HsvToRgb(double hue, double saturation, double value, uint8_t out[3]) {
    // Subtracting the floor wraps the hue, so 1.25 acts as 0.25. The remainder below covers a tiny
    // negative hue, which can round up to a full turn and give sector 6.
    double h = (hue - std::floor(hue)) * 6.0;
    int sector = int(h) % 6;
    double f = h - std::floor(h);
    // p is the lowest channel, q falls and t rises across the sector. Hue 0.5 at full saturation
    // and value gives sector 3 with f = 0, so p = 0, q = 1 and the colour is 0, 255, 255.
    double p = value * (1 - saturation), q = value * (1 - saturation * f),
           t = value * (1 - saturation * (1 - f));
    double r, g, b;
    switch (sector) {
    case 0:
        r = value, g = t, b = p;
        break;
    case 1:
        r = q, g = value, b = p;
        break;
    case 2:
        r = p, g = value, b = t;
        break;
    case 3:
        r = p, g = q, b = value;
        break;
    case 4:
        r = t, g = p, b = value;
        break;
    default:
        r = value, g = p, b = q;
        break;
    }
    out[0] = Channel(r);
    out[1] = Channel(g);
    out[2] = Channel(b);
}

// Clamping the shade keeps the index inside its own ramp: without it shade 16 of ramp 2 would be
// shade 0 of ramp 3.
uint8_t Ramp(int ramp, int shade) {
    return uint8_t(16 * ramp + (shade < 0 ? 0 : shade > 15 ? 15 : shade));
}

// A small fixed generator, so the pictures are the same on every run and machine.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        // Unsigned arithmetic wraps at 32 bits, which is defined and the same everywhere. The low
        // bits of such a generator repeat quickly (the lowest merely alternates), so the result
        // leaves out the bottom eight.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Undoes the sRGB curve, since luminance has to be summed from linear light.
double Linear(uint8_t channel) {
    double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The contrast ratio against black, whose luminance is 0: it runs from 1 for black to 21 for
// white.
double ContrastOnBlack(const uint8_t rgb[3]) {
    double luminance = 0.2126 * Linear(rgb[0]) + 0.7152 * Linear(rgb[1]) + 0.0722 * Linear(rgb[2]);
    return (luminance + 0.05) / 0.05;
}

// The colours the scenes print their subtitles in, on the black strip under the picture. The
// ramps' dark shades and the deep blues would not read there, so these entries are lifted: the
// hue at full value, then toward white until the text stands out from black.
constexpr int kSubtitleEntries[] = {37,  182, 154, 80, 148, 133, 39, 166,
                                    253, 71,  170, 11, 9,   13,  3,  4};
constexpr double kSubtitleContrast = 4.6; // a little over the 4.5 readers need

// Leaves an entry alone if it already reads well enough. Otherwise it scales the colour until its
// largest channel is 255 and mixes in the least white, in steps of 1/64, that reaches the
// contrast. Entry 182, a dark blue, becomes 0, 0, 255 with a contrast of about 2.4 and ends at
// step 24 as 96, 96, 255. Greys 3 and 4 scale straight to white.
void LiftForText(PaletteRgb& palette, int entry) {
    uint8_t* rgb = palette.rgb + 3 * entry;
    if (ContrastOnBlack(rgb) >= kSubtitleContrast) return;
    int top = std::max({rgb[0], rgb[1], rgb[2]});
    // A black entry has no hue to scale, so it skips the division and rises through the greys
    // instead.
    double gain = top > 0 ? 255.0 / top : 0.0;
    uint8_t full[3];
    for (int c = 0; c < 3; ++c)
        full[c] = top > 0 ? Channel(rgb[c] * gain / 255.0) : 0;
    for (int step = 0; step <= 64; ++step) {
        double toward_white = step / 64.0;
        uint8_t mixed[3];
        for (int c = 0; c < 3; ++c)
            mixed[c] = Channel((full[c] + (255.0 - full[c]) * toward_white) / 255.0);
        // Step 64 is pure white; accepting it regardless makes sure the entry is set before the
        // loop ends.
        if (ContrastOnBlack(mixed) >= kSubtitleContrast || step == 64) {
            palette.set(entry, mixed[0], mixed[1], mixed[2]);
            return;
        }
    }
}

} // namespace

PaletteRgb sample_palette() {
    PaletteRgb palette;
    // Ramp 0 is grey in sixteen equal steps, since 17 * 15 = 255.
    for (int s = 0; s < 16; ++s)
        palette.set(s, uint8_t(17 * s), uint8_t(17 * s), uint8_t(17 * s));
    for (int ramp = 1; ramp < 16; ++ramp) {
        // The fifteen ramps are spread evenly around the colour circle: ramp 1 is red, ramp 6
        // green and ramp 11 blue.
        double hue = double(ramp - 1) / 15.0;
        for (int s = 0; s < 16; ++s) {
            // Dark to full colour over the first twelve shades, then toward white.
            double value = s < 12 ? 0.15 + 0.85 * s / 11.0 : 1.0;
            // Shades 12..15 have saturations of 0.8, 0.6, 0.4 and 0.2, so even the lightest keeps
            // a tint.
            double saturation = s < 12 ? 1.0 : 1.0 - 0.2 * (s - 11);
            uint8_t rgb[3];
            HsvToRgb(hue, saturation, value, rgb);
            palette.set(16 * ramp + s, rgb[0], rgb[1], rgb[2]);
        }
    }
    // These two replace shade 15 of ramps 11 and 15, so they must be set after the ramps are
    // filled.
    palette.set(191, 0, 0, 0);
    palette.set(255, 255, 0, 255);
    // Lifting comes last because it judges the colours as they stand in the palette, and a later
    // fill would undo it.
    for (int entry : kSubtitleEntries)
        LiftForText(palette, entry);
    return palette;
}

Bytes sample_picture_test_card() {
    const int w = SAMPLE_PICTURE_WIDTH, h = SAMPLE_PICTURE_HEIGHT;
    Bytes pixels(size_t(w * h));
    auto at = [&](int x, int y) -> uint8_t& { return pixels[size_t(y * w + x)]; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The tests below run from background to foreground, and the last one that holds
            // decides the pixel. Moving the border test up, for instance, would let the bars and
            // the grey ramp cover it.
            uint8_t c = Ramp(11, 2 + y * 8 / h); // blue background, lighter downward
            if (x % 32 == 0 || y % 25 == 0) c = Ramp(0, 6);
            int dx = x - w / 2, dy = y - h / 2;
            int r = int(std::sqrt(double(dx * dx + dy * dy)));
            // Rings eight pixels wide, one ramp each: r / 8 runs 0..9 inside the disc, which gives
            // ramps 1..10.
            if (r < 80) c = Ramp(1 + (r / 8) % 15, 9);
            if (r < 80 && (r % 8 == 0)) c = Ramp(0, 15);
            // Since x is below w, x * 15 / w stays within 0..14 and the bars show ramps 1..15.
            if (y < 24) c = Ramp(1 + x * 15 / w, 10); // colour bars
            if (y >= h - 16) c = Ramp(0, x * 16 / w); // grey ramp
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) c = Ramp(0, 15);
            at(x, y) = c;
        }
    }
    return pixels;
}

Bytes sample_picture_starfield() {
    const int w = SAMPLE_PICTURE_WIDTH, h = SAMPLE_PICTURE_HEIGHT;
    Bytes pixels(size_t(w * h), 0);
    Lcg random{20261215u};
    // Each star takes three draws in the order x, y, shade. Changing that order, or adding a draw,
    // changes the whole sky.
    for (int i = 0; i < 400; ++i) {
        int x = int(random.next() % uint32_t(w)), y = int(random.next() % uint32_t(h));
        pixels[size_t(y * w + x)] = Ramp(0, 6 + int(random.next() % 10));
    }
    // A planet lit from the upper left.
    const int cx = 230, cy = 130, radius = 50;
    for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            int dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy > radius * radius) continue;
            // Light falls off from a point 20 pixels left of and above the centre. The farthest
            // pixel of the disc is about 78.3 away and the divisor is 80, so the light stays above
            // 0. The centre gets about 0.65 and shade 7.
            double light = 1.0 - std::sqrt(double((dx + 20) * (dx + 20) + (dy + 20) * (dy + 20))) /
                                     (1.6 * radius);
            int shade = int(light * 12.0);
            // Bands of 12 rows counted from the planet's top, which keeps the dividend from going
            // negative.
            int band = ((y - cy + radius) / 12) % 2;
            pixels[size_t(y * w + x)] = Ramp(band ? 3 : 2, shade);
        }
    }
    return pixels;
}

bool sample_put_file(SampleData& set, const std::string& path, const Bytes& data,
                     std::string* error) {
    // Refusing a repeated path keeps one step from silently replacing another's file.
    if (set.files.count(path)) return Fail(error, "sample file " + path + " is added twice");
    set.files[path] = data;
    return true;
}

bool sample_put_container(SampleData& set, int file, const std::string& name,
                          const PacketWriter& packet, std::string* error, int disk) {
    // An install slot is the file index plus one, so index 58 is looked up as slot 59. The check
    // comes before the packet is built, and a clash leaves the set unchanged.
    for (const InstallRecord& record : set.install)
        if (record.slot == uint8_t(file + 1))
            return Fail(error,
                        "game file index " + std::to_string(file) + " is taken by " + record.name);
    Bytes bytes;
    std::string why;
    if (!packet_build(packet, &bytes, &why)) return Fail(error, name + ": " + why);
    if (!sample_put_file(set, std::string(SAMPLE_DATA_FOLDER) + "/" + name, bytes, error))
        return false;
    // The record is added after the file is stored, so a failed container is not listed in the
    // install data.
    set.install.push_back(install_record_for_file(file, name, disk));
    return true;
}

bool sample_add_palette(SampleData& set, std::string* error) {
    // The palette is kept in the set as well as written to a file, so code that holds the set can
    // read its colours.
    set.palette = sample_palette();
    return sample_put_file(set, std::string(SAMPLE_DATA_FOLDER) + "/GAME.PAL",
                           palette_file_bytes(set.palette), error);
}

bool sample_add_pictures(SampleData& set, std::string* error) {
    PacketWriter packet;
    // The test card becomes entry 0 and the starfield entry 1.
    packet_add_lzw(packet, sample_picture_test_card());
    packet_add_lzw(packet, sample_picture_starfield());
    return sample_put_container(set, SAMPLE_PICTURES_FILE, SAMPLE_PICTURES_NAME, packet, error);
}

bool sample_add_install_files(SampleData& set, std::string* error) {
    Bytes install;
    std::string why;
    // Reads the records gathered so far; a container added after this point would be in the set
    // but not in INSTALL.DAT.
    if (!install_dat_bytes(set.install, &install, &why)) return Fail(error, why);
    const std::string data = SAMPLE_DATA_FOLDER;
    if (!sample_put_file(set, data + "/INSTALL.DAT", install, error)) return false;
    for (int disk = 1; disk <= SAMPLE_DISKS; ++disk)
        if (!sample_put_file(set, data + "/" + disk_marker_name(disk), disk_marker_bytes(disk),
                             error))
            return false;
    const char text[] = "Skyreach Prism sample data. Start sr1-prism in this folder.\n";
    Bytes marker;
    // SR1.EXE holds this line of text, not a program. The length leaves out the string's
    // terminating zero.
    put_bytes(marker, text, sizeof text - 1);
    if (!sample_put_file(set, "SR1.EXE", marker, error)) return false;
    // Listing the folder makes sample_write create it even if no file goes into it.
    set.folders.push_back(SAMPLE_STREAMS_FOLDER);
    return true;
}

// Expects a fresh set: running it twice on the same one fails at the palette file, which is
// already there. After a failure the set holds whatever the earlier steps added.
bool sample_compose(SampleData& set, std::string* error) {
    using Step = bool (*)(SampleData&, std::string*);
    // One step per kind of sample file; shapes and fonts join this list.
    static const Step steps[] = {
        sample_add_palette,    sample_add_pictures,      sample_add_fonts,
        sample_add_pointer,    sample_add_flight_art,    sample_add_campaign,
        sample_add_disk_check, sample_add_missions,      sample_add_flight_scene,
        sample_add_scenes,     sample_add_rooms,         sample_add_sounds,
        sample_add_fm_music,   sample_add_streams,       sample_add_talk,
        sample_add_ending_art, sample_add_title_pointer, sample_add_cinematic_art,
        sample_add_funeral,
    };
    for (Step step : steps)
        if (!step(set, error)) return false;
    return sample_add_install_files(set, error);
}

bool sample_write(const SampleData& set, const std::string& dir, std::string* error) {
    namespace fs = std::filesystem;
    fs::path root = fs::path(dir) / SAMPLE_GAME_FOLDER;
    // The error_code overloads report failure without throwing, and a folder that already exists
    // is not an error.
    std::error_code ec;
    fs::create_directories(root / SAMPLE_DATA_FOLDER, ec);
    if (ec)
        return Fail(error,
                    "cannot create " + (root / SAMPLE_DATA_FOLDER).string() + ": " + ec.message());
    for (const std::string& folder : set.folders) {
        fs::create_directories(root / folder, ec);
        if (ec)
            return Fail(error, "cannot create " + (root / folder).string() + ": " + ec.message());
    }
    // The folders must exist by now. If a write fails, the files written before it stay on disk.
    for (const auto& [path, bytes] : set.files) {
        std::string target = (root / path).string();
        if (!WriteBytesToFile(target, bytes)) return Fail(error, "cannot write " + target);
    }
    return true;
}

bool sample_data_write(const std::string& dir, std::string* error) {
    SampleData set;
    // The second call runs only if the first succeeds, so nothing reaches the disk from a set that
    // could not be completed.
    return sample_compose(set, error) && sample_write(set, dir, error);
}
