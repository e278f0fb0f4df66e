/*
 * Draws the shapes of the ending and of the cockpit explosion by code and packs the ending's into
 * a container. The builders make their frames with the drawing helpers and turn them into bytes
 * with WriteShape; sample_ending_entry chooses the builder by entry number, and
 * sample_add_ending_art stores the results in that order. Most frames are stamped by Mark as their
 * last step, so that no later drawing covers the marker.
 */
#include "tools/writers/sample_ending_art.h"

#include "tools/writers/sample_art.h"
#include "tools/writers/sample_drawing.h"
#include "tools/writers/sample_title_art.h"
#include "tools/writers/shape_writer.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kGreys = 0, kRed = 1, kOrange = 2, kYellow = 3, kCyan = 9, kBlue = 11;
// The markers use indices 192 to 239, above the ramps the figures here are drawn with.
constexpr int kMarkerBase = 192; // ramps 12..14: 48 colours
constexpr int kMarkers = 48;

using Frames = std::vector<ShapePicture>;

void Mark(ShapePicture& p, int frame) {
    // A 2 x 2 block in the top left corner, whose colour tells the frame number.
    picture_rect(p, 0, 0, 1, 1, sample_ending_marker(frame));
}

// A ring of sparks round a hot core; `phase` 0..1 from the flash to the last embers.
void Blast(ShapePicture& p, double cx, double cy, double max_radius, double phase, int ramp) {
    // The ring grows while the core cools. With max_radius 13 and phase 0.5, the radius is 8.5,
    // the disc 5.95 with shades 9 to 3, and the sparks have shade 9. From phase 0.85 on only
    // sparks remain.
    const double radius = 2 + max_radius * phase;
    const int core = int(15 - 12 * phase);
    if (phase < 0.85) picture_disc(p, cx, cy, radius * (1 - phase * 0.6), ramp, core, core / 3);
    const int sparks = 10;
    for (int s = 0; s < sparks; ++s) {
        // The ring turns by up to half the space between two sparks as the phase goes to 1.
        const double a = 2 * 3.14159265358979323846 * (s + 0.5 * phase) / sparks;
        const int x = int(std::lround(cx + radius * std::cos(a)));
        const int y = int(std::lround(cy + radius * std::sin(a)));
        picture_rect(p, x - 1, y - 1, x + 1, y + 1, sample_ramp(ramp, 14 - int(10 * phase)));
    }
}

Bytes Mark1() {
    return WriteShape({MakeShapePicture(1, 1, 0, 0, sample_ramp(kGreys, 15))});
}

Bytes Sprites() {
    Frames f;
    ShapePicture flash = MakeShapePicture(48, 48, 24, 24);
    picture_disc(flash, 24, 24, 22, kCyan, 15, 6);
    picture_line(flash, 0, 24, 47, 24, sample_ramp(kGreys, 15));
    picture_line(flash, 24, 0, 24, 47, sample_ramp(kGreys, 15));
    Mark(flash, 0);
    f.push_back(flash);
    ShapePicture shot = MakeShapePicture(6, 12, 3, 6);
    picture_rect(shot, 2, 2, 3, 11, sample_ramp(kRed, 13));
    picture_rect(shot, 2, 0, 3, 2, sample_ramp(kYellow, 15));
    Mark(shot, 1);
    f.push_back(shot);
    return WriteShape(f);
}

// The carrier from behind: a long hull, a bridge, two glowing engines.
Bytes Ship() {
    ShapePicture p = MakeShapePicture(64, 32, 32, 16);
    picture_rect(p, 4, 12, 59, 22, sample_ramp(kGreys, 7));
    picture_rect(p, 24, 4, 39, 12, sample_ramp(kGreys, 9));
    picture_rect(p, 0, 16, 63, 19, sample_ramp(kGreys, 5));
    picture_disc(p, 16, 25, 5, kBlue, 15, 8);
    picture_disc(p, 47, 25, 5, kBlue, 15, 8);
    Mark(p, 0);
    return WriteShape({p});
}

// Frame 0 the whole planet, then it flares, breaks and scatters.
Bytes Planet() {
    Frames f;
    for (int i = 0; i < SAMPLE_PLANET_FRAMES; ++i) {
        ShapePicture p = MakeShapePicture(160, 120, 80, 60);
        const double phase = i / double(SAMPLE_PLANET_FRAMES - 1);
        if (i < 6) picture_disc(p, 80, 60, 40 - 2 * i, kBlue, 9, 3);
        if (i > 0) Blast(p, 80, 60, 56, phase, i < 10 ? kYellow : kOrange);
        // Piece k first appears in frame k + 1, 10 pixels out, and moves 6 further each frame at
        // its own fixed angle; 0.7 flattens the paths vertically.
        for (int k = 0; k < i; ++k) { // the pieces fly out
            const double a = 0.7 * k + 0.3;
            const double r = 6.0 * (i - k) + 4;
            const int x = int(std::lround(80 + r * std::cos(a)));
            const int y = int(std::lround(60 + 0.7 * r * std::sin(a)));
            picture_rect(p, x - 2, y - 1, x + 2, y + 1, sample_ramp(kGreys, 10));
        }
        Mark(p, i);
        f.push_back(p);
    }
    return WriteShape(f);
}

Bytes Bursts() {
    static const int kRamps[3] = {kOrange, kYellow, kRed};
    Frames f;
    for (int i = 0; i < SAMPLE_BURST_FRAMES; ++i) {
        ShapePicture p = MakeShapePicture(32, 32, 16, 16);
        // Each run of eight frames is one burst with phase 0 to 1, in its own ramp. Three ramps
        // allow at most 24 frames; frame 11 is yellow at phase 3/7.
        Blast(p, 16, 16, 13, (i % 8) / 7.0, kRamps[i / 8]);
        Mark(p, i);
        f.push_back(p);
    }
    return WriteShape(f);
}

} // namespace

uint8_t sample_ending_marker(int frame) {
    // The double remainder also wraps negative numbers: frame 48 gives 192 again, and frame -1
    // gives 239.
    return uint8_t(kMarkerBase + (frame % kMarkers + kMarkers) % kMarkers);
}

Bytes sample_ending_entry(int entry) {
    // Title entries are settled first, so a number that is one never reaches the switch.
    if (sample_is_title_entry(entry)) return sample_title_entry(entry);
    switch (entry) {
    case SAMPLE_ENDING_BIG_FONT:
        return SampleBigFontShape();
    case SAMPLE_ENDING_SPRITES:
        return Sprites();
    case SAMPLE_ENDING_SHIP:
        return Ship();
    case SAMPLE_ENDING_PLANET:
        return Planet();
    case SAMPLE_ENDING_BURSTS:
        return Bursts();
    default:
        // Other entries get a single light pixel, so each number in the container has a shape.
        return Mark1();
    }
}

Bytes sample_cockpit_blow_up() {
    Frames f;
    for (int i = 0; i < SAMPLE_BLOW_UP_FRAMES; ++i) {
        ShapePicture p = MakeShapePicture(320, 128, 160, 127);
        // Counts from i + 1, so flames show in the first frame, and the last reaches phase 1,
        // where top is 127 - 120 = 7.
        const double phase = (i + 1) / double(SAMPLE_BLOW_UP_FRAMES);
        // Flames rise from the instrument panel and fill the canopy.
        const int top = int(127 - 120 * phase);
        for (int x = 0; x < 320; x += 16) {
            // Gives each 16-pixel column its own height, up to 12 rows either side of top; adding
            // i moves the wave between frames.
            const int peak = top + int(12 * std::sin(0.9 * x / 16.0 + i));
            picture_rect(p, x, peak < 0 ? 0 : peak, x + 15, 127, sample_ramp(kOrange, 6 + i));
        }
        // Centred on the bottom row, so only the upper half of the fireball shows.
        picture_disc(p, 160, 127, 30 + 14 * i, kYellow, 15, 9);
        Mark(p, i);
        f.push_back(p);
    }
    return WriteShape(f);
}

bool sample_add_ending_art(SampleData& set, std::string* error) {
    PacketWriter packet;
    // The position in the packet is the entry number, so no entry may be skipped.
    for (int entry = 0; entry < SAMPLE_ENDING_ENTRIES; ++entry)
        packet_add_stored(packet, sample_ending_entry(entry));
    return sample_put_container(set, SAMPLE_ENDING_FILE, SAMPLE_ENDING_NAME, packet, error);
}
