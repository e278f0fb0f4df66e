#include "tools/writers/sample_title_art.h"

#include "tools/writers/packet_writer.h"
#include "tools/writers/sample_drawing.h"
#include "tools/writers/sample_ending_art.h"
#include "tools/writers/shape_writer.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kGreys = 0, kRed = 1, kOrange = 2, kYellow = 3, kGreen = 6, kCyan = 9, kBlue = 11;
constexpr double kPi = 3.14159265358979323846;

using Frames = std::vector<ShapePicture>;

// The frames of entries 7..16, from the letters of the logo's tables (the emblem's glint reaches
// 't').
constexpr int kBlockFrames[10] = {13, 9, 3, 7, 5, 3, 5, 5, 4, 20};

void Mark(ShapePicture& p, int frame) {
    picture_rect(p, 0, 0, 1, 1, sample_ending_marker(frame));
}

struct Lcg {
    uint32_t state;
    int next(int n) {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % uint32_t(n));
    }
};

// A blocky letter-like bar pattern; `seed` picks the pattern, `ramp` the hue.
void Letters(ShapePicture& p, int x0, int y0, int x1, int y1, int ramp, int seed) {
    picture_rect(p, x0, y0, x1, y1, sample_ramp(ramp, 6));
    picture_box(p, x0, y0, x1, y1, sample_ramp(ramp, 13));
    Lcg r{uint32_t(seed) * 2654435761u + 1};
    for (int x = x0 + 3; x + 5 < x1; x += 8) {
        const int top = y0 + 2 + r.next((y1 - y0) / 3 + 1);
        picture_rect(p, x, top, x + 4, y1 - 2, sample_ramp(ramp, 10 + r.next(5)));
    }
}

// Frames 0, 1, 2: the left part's hot spot on its right edge, the middle's at its centre, the
// right part's on its left edge, so the three close up round the middle at any size.
Bytes TitleLogo() {
    Frames f;
    ShapePicture left = MakeShapePicture(60, 40, 59, 20);
    Letters(left, 0, 4, 59, 35, kCyan, 1);
    Mark(left, 0);
    f.push_back(left);
    ShapePicture middle = MakeShapePicture(80, 40, 40, 20);
    Letters(middle, 0, 0, 79, 39, kBlue, 2);
    picture_disc(middle, 40, 20, 12, kYellow, 15, 8);
    Mark(middle, 1);
    f.push_back(middle);
    ShapePicture right = MakeShapePicture(60, 40, 0, 20);
    Letters(right, 0, 4, 59, 35, kCyan, 3);
    Mark(right, 2);
    f.push_back(right);
    return WriteShape(f);
}

// A bevelled plate; frame 0 bears a star (a new start), frame 1 an arrow (carry on).
Bytes Buttons() {
    Frames f;
    for (int n = 0; n < 2; ++n) {
        const int w = SAMPLE_TITLE_BUTTON_WIDTH, h = SAMPLE_TITLE_BUTTON_HEIGHT;
        const int ramp = n == 0 ? kGreen : kOrange;
        ShapePicture p = MakeShapePicture(w, h, 0, 0);
        picture_rect(p, 0, 0, w - 1, h - 1, sample_ramp(ramp, 7));
        picture_line(p, 0, 0, w - 1, 0, sample_ramp(ramp, 14));
        picture_line(p, 0, 0, 0, h - 1, sample_ramp(ramp, 14));
        picture_line(p, 0, h - 1, w - 1, h - 1, sample_ramp(ramp, 3));
        picture_line(p, w - 1, 0, w - 1, h - 1, sample_ramp(ramp, 3));
        const uint8_t ink = sample_ramp(kGreys, 15);
        if (n == 0) {
            for (int k = 0; k < 4; ++k) {
                const double a = kPi * k / 4;
                const int dx = int(std::lround(10 * std::cos(a))),
                          dy = int(std::lround(10 * std::sin(a)));
                picture_line(p, 24 - dx, 18 - dy, 24 + dx, 18 + dy, ink);
            }
        } else {
            picture_rect(p, 12, 15, 28, 21, ink);
            for (int k = 0; k < 8; ++k)
                picture_line(p, 28 + k, 10 + k, 28 + k, 26 - k, ink);
        }
        // The button's words, in the big letters over a dark shadow.
        const char* words = sample_title_button_words(n);
        picture_text(p, SAMPLE_TITLE_BUTTON_TEXT_X + 1, SAMPLE_TITLE_BUTTON_TEXT_Y + 1, words,
                     sample_ramp(ramp, 1), SAMPLE_TITLE_BUTTON_TEXT_SCALE);
        picture_text(p, SAMPLE_TITLE_BUTTON_TEXT_X, SAMPLE_TITLE_BUTTON_TEXT_Y, words, ink,
                     SAMPLE_TITLE_BUTTON_TEXT_SCALE);
        Mark(p, n);
        f.push_back(p);
    }
    return WriteShape(f);
}

// Frame 0 a star field behind a horizon glow; frames 1..3 the large logo's three parts, each
// hung from its top centre.
Bytes Backdrop() {
    Frames f;
    ShapePicture sky = MakeShapePicture(320, 128, 0, 0, sample_ramp(kBlue, 1));
    for (int y = 96; y < 128; ++y)
        picture_line(sky, 0, y, 319, y, sample_ramp(kBlue, 1 + (y - 96) / 5));
    Lcg r{20261216u};
    for (int i = 0; i < 120; ++i)
        picture_put(sky, r.next(320), r.next(96), sample_ramp(kGreys, 6 + r.next(10)));
    Mark(sky, 0);
    f.push_back(sky);
    for (int part = 0; part < 3; ++part) {
        ShapePicture p = MakeShapePicture(56, 34, 28, 0);
        Letters(p, 0, 0, 55, 33, part == 1 ? kRed : kOrange, 10 + part);
        Mark(p, 1 + part);
        f.push_back(p);
    }
    return WriteShape(f);
}

// A block of the opening logo: a bar whose light sweeps along it and changes with the frame.
Bytes Block(int index) {
    Frames f;
    const int frames = kBlockFrames[index];
    const int ramps[3] = {kCyan, kBlue, kGreen};
    for (int i = 0; i < frames; ++i) {
        ShapePicture p = MakeShapePicture(40, 8, 20, 4);
        const int ramp = ramps[index / 3];
        picture_rect(p, 0, 0, 39, 7, sample_ramp(ramp, 4 + (i * 3) % 8));
        const int x = 2 + (i * 36) / (frames > 1 ? frames - 1 : 1);
        picture_rect(p, x - 2, 1, x + 2, 6, sample_ramp(kGreys, 15));
        picture_box(p, 0, 0, 39, 7, sample_ramp(ramp, 13));
        Mark(p, i);
        f.push_back(p);
    }
    return WriteShape(f);
}

// The centre emblem: a ring whose glint goes round with the frame.
Bytes Emblem() {
    Frames f;
    const int frames = kBlockFrames[9];
    for (int i = 0; i < frames; ++i) {
        ShapePicture p = MakeShapePicture(24, 24, 12, 12);
        picture_disc(p, 12, 12, 11, kYellow, 12, 5);
        picture_disc(p, 12, 12, 5, kRed, 13, 9);
        const double a = 2 * kPi * i / frames;
        const int gx = int(std::lround(12 + 8 * std::cos(a))),
                  gy = int(std::lround(12 + 8 * std::sin(a)));
        picture_rect(p, gx - 1, gy - 1, gx + 1, gy + 1, sample_ramp(kGreys, 15));
        Mark(p, i);
        f.push_back(p);
    }
    return WriteShape(f);
}

} // namespace

const char* sample_title_button_words(int button) {
    return button == 0 ? "NEW CAMPAIGN" : button == 1 ? "CONTINUE" : "";
}

bool sample_is_title_entry(int entry) {
    return entry == SAMPLE_TITLE_LOGO || entry == SAMPLE_TITLE_BUTTONS ||
           (entry >= SAMPLE_TITLE_BACKDROP && entry <= SAMPLE_TITLE_EMBLEM);
}

int sample_title_block_frames(int entry) {
    if (entry < SAMPLE_TITLE_FIRST_BLOCK || entry > SAMPLE_TITLE_EMBLEM) return 0;
    return kBlockFrames[entry - SAMPLE_TITLE_FIRST_BLOCK];
}

Bytes sample_title_entry(int entry) {
    switch (entry) {
    case SAMPLE_TITLE_LOGO:
        return TitleLogo();
    case SAMPLE_TITLE_BUTTONS:
        return Buttons();
    case SAMPLE_TITLE_BACKDROP:
        return Backdrop();
    case SAMPLE_TITLE_EMBLEM:
        return Emblem();
    default:
        return Block(entry - SAMPLE_TITLE_FIRST_BLOCK);
    }
}

Bytes sample_title_pointer() {
    Frames f;
    for (int n = 0; n < 2; ++n) {
        ShapePicture p = MakeShapePicture(9, 9, 0, 0);
        const uint8_t ink = n == 0 ? sample_ramp(kGreys, 15) : sample_ramp(kYellow, 15);
        for (int y = 0; y < 7; ++y)
            picture_line(p, 0, y, 6 - y, y, ink);
        picture_line(p, 3, 3, 7, 7, ink);
        if (n == 1) picture_box(p, 0, 0, 7, 7, sample_ramp(kOrange, 12));
        picture_put(p, 8, 8, sample_ending_marker(n));
        f.push_back(p);
    }
    return WriteShape(f);
}

bool sample_add_title_pointer(SampleData& set, std::string* error) {
    PacketWriter packet;
    packet_add_stored(packet, sample_title_pointer());
    return sample_put_container(set, SAMPLE_TITLE_POINTER_FILE, SAMPLE_TITLE_POINTER_NAME, packet,
                                error);
}
