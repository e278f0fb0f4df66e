/*
 * Draws the cinematic pictures from rectangles, lines and discs and turns them into shape data. A
 * function per cinema entry returns a list of pictures whose order is the frame numbering; Write
 * stamps a marker into each picture by its place in that list and hands the list to WriteShape.
 * sample_cinema_entries collects the ten results in entry order, and sample_add_cinematic_art
 * packs them into one container. The fighter, seat, pod and view template have functions of their
 * own that return bytes to the caller. Adding, dropping or moving a picture renumbers those after
 * it, so the frame counts in the header must follow.
 */
#include "tools/writers/sample_cinematic_art.h"

#include "tools/writers/packet_writer.h"
#include "tools/writers/sample_drawing.h"
#include "tools/writers/shape_writer.h"

#include <algorithm>
#include <cmath>

namespace {

// Ramps 12..14 hold the markers; the drawings use the others.
constexpr int kMarkerRamp = 12;
constexpr uint8_t T = SHAPE_WRITER_TRANSPARENT;
constexpr int W = 320, H = 128; // the cinema picture

using Frames = std::vector<ShapePicture>;

// The corners given to picture_rect are inclusive, so 0, 0 to 1, 1 fills 2 x 2 pixels.
void Mark(ShapePicture& p, int frame) {
    picture_rect(p, 0, 0, 1, 1, sample_cinema_marker(frame));
}

// Takes the list by value, so the markers go onto this function's own copy. They are stamped after
// the drawing is finished, because a background filled from the corner, such as the corridor's,
// would otherwise cover them.
Bytes Write(Frames frames) {
    for (size_t f = 0; f < frames.size(); ++f)
        Mark(frames[f], int(f));
    return WriteShape(frames);
}

// A standing figure: head, body and legs, the legs apart by `stride`; hot spot at its feet.
ShapePicture Figure(int w, int h, int ramp, int stride, int shade = 9) {
    // The proportions follow from the size: at 14 x 32 the head has radius 4 around (7, 5), the
    // body fills columns 4..10 and rows 9..21, and the legs run from (7, 21) down to row 31. With
    // an even width, a stride of w / 2 or more puts a foot outside the picture.
    ShapePicture p = MakeShapePicture(w, h, w / 2, h - 1);
    const int head = std::max(2, h / 8);
    picture_disc(p, w / 2.0, head + 1.0, head, 1, 12, 9);
    picture_rect(p, w / 2 - w / 4, 2 * head + 1, w / 2 + w / 4, h * 2 / 3,
                 sample_ramp(ramp, shade));
    picture_line(p, w / 2, h * 2 / 3, w / 2 - stride, h - 1, sample_ramp(ramp, shade - 3));
    picture_line(p, w / 2, h * 2 / 3, w / 2 + stride, h - 1, sample_ramp(ramp, shade - 3));
    return p;
}

// ---- Entry 0: the scramble ----
Frames Scramble() {
    Frames f;
    // Frames 0..2. The panels repeat every 90 pixels and start 30 further right in each frame (20,
    // 50, 80), so a step from frame 2 back to frame 0 continues the same movement.
    for (int k = 0; k < 3; ++k) { // the corridor the pilots run along
        ShapePicture p = MakeShapePicture(W, H, 0, 0);
        picture_rect(p, 0, 0, W - 1, H - 1, sample_ramp(7, 3 + k));
        picture_rect(p, 0, 100, W - 1, H - 1, sample_ramp(7, 2));
        for (int x = 20 + 30 * k; x < W; x += 90)
            picture_rect(p, x, 20, x + 40, 70, sample_ramp(11, 6 + k));
        picture_line(p, 0, 100, W - 1, 100, sample_ramp(0, 10));
        f.push_back(p);
    }
    // Frames 3..6. They have the size and hot spot of the running frames below, so an overlay
    // drawn at the runner's position lands on the head.
    for (int k = 0; k < 4; ++k) { // the overlays: helmets and flight bags, on the pilot's frame
        ShapePicture p = MakeShapePicture(24, 50, 0, 0);
        picture_rect(p, 6 + k, 2, 14 + k, 8, sample_ramp(2 + k, 11));
        f.push_back(p);
    }
    for (int k = 0; k < 12; ++k) { // running, 12 steps
        ShapePicture p = MakeShapePicture(24, 50, 0, 0);
        picture_disc(p, 12, 6, 5, 1, 12, 9);
        picture_rect(p, 7, 12, 17, 32, sample_ramp(5, 9));
        // One sine period over the 12 steps: k = 0, 1, 2, 3 gives strides of 0, 4, 7, 8, and k = 9
        // gives -8. A negative stride only swaps the two legs, which share a colour, so steps k
        // and k + 6 look alike except for their markers.
        const int stride = int(std::lround(8 * std::sin(k * 3.14159 / 6)));
        picture_line(p, 12, 32, 12 - stride, 49, sample_ramp(5, 6));
        picture_line(p, 12, 32, 12 + stride, 49, sample_ramp(5, 6));
        f.push_back(p);
    }
    for (int k = 0; k < 2; ++k) { // unused between the runs and the turns
        // These two keep places 19 and 20 filled, so that the turning pictures start at frame 21.
        ShapePicture p = MakeShapePicture(4, 4, 0, 0, sample_ramp(0, 8));
        f.push_back(p);
    }
    for (int k = 0; k < 6; ++k) { // close up, turning toward the fighters
        ShapePicture p = MakeShapePicture(40, 140, 0, 0);
        picture_disc(p, 20, 24, 14, 1, 12, 8);
        picture_rect(p, 6, 40, 33, 139, sample_ramp(5, 8 + k % 3));
        // The patch moves 3 pixels a frame, from columns 10..14 to 25..29, which stays within the
        // head disc around column 20.
        picture_rect(p, 10 + 3 * k, 20, 14 + 3 * k, 26, sample_ramp(0, 2)); // the eyes turn
        f.push_back(p);
    }
    return f;
}

// ---- Entry 1: the hangar, in two halves that meet at the offset ----
Frames Hangar() {
    // With the hot spot at column 80, the last column, 399, lies 319 to the right of the drawing
    // point.
    ShapePicture left = MakeShapePicture(400, H, 80, 0);
    picture_rect(left, 0, 0, 399, H - 1, sample_ramp(9, 4));
    picture_rect(left, 0, 104, 399, H - 1, sample_ramp(9, 2));
    for (int x = 10; x < 400; x += 50)
        picture_line(left, x, 0, x, 103, sample_ramp(9, 6));
    ShapePicture right = MakeShapePicture(640, H, 0, 0);
    // Filling starts at column 319 with the hot spot at 0, so the halves share that one column
    // when both are drawn at the same point and no gap shows between them.
    picture_rect(right, 319, 0, 639, H - 1, sample_ramp(9, 5));
    picture_rect(right, 319, 104, 639, H - 1, sample_ramp(9, 3));
    picture_rect(right, 400, 20, 560, 90, sample_ramp(0, 1)); // the open bay door
    return {left, right};
}

// ---- Entry 2: the departure's tow bar, 28 steps; 3: the counter, 36 steps ----
Frames Departure() {
    Frames f;
    for (int k = 0; k < 28; ++k) {
        ShapePicture p = MakeShapePicture(40, 16, 0, 0);
        // The bar grows by one pixel a step; at k = 27 it ends at column 39, the last one of the
        // picture. More steps need a wider picture.
        picture_rect(p, 0, 6, 12 + k, 9, sample_ramp(3, 9));
        picture_disc(p, 4, 12, 3, 0, 6, 3);
        f.push_back(p);
    }
    return f;
}

Frames Counter() {
    Frames f;
    for (int k = 0; k < 36; ++k) {
        ShapePicture p = MakeShapePicture(40, 8, 0, 0);
        picture_box(p, 0, 0, 39, 7, sample_ramp(0, 12));
        // The bar grows from column 2 to column 37 at k = 35, one pixel clear of the box's right
        // side. Its colour ramp changes from step 25 on.
        picture_rect(p, 2, 2, 2 + k, 5, sample_ramp(k < 25 ? 4 : 6, 10));
        f.push_back(p);
    }
    return f;
}

// ---- Entry 4: the deck actors ----
Frames DeckActors() {
    Frames f;
    for (int k = 0; k < 17; ++k) {
        // Frames 0..1, 2..9, 10..15 and 16 get a ramp each, so the groups can be told apart by
        // colour. The stride cycles through 1..6, which still fits the 14-pixel width.
        const int ramp = k < 2 ? 3 : k < 10 ? 6 : k < 16 ? 8 : 10;
        f.push_back(Figure(14, 32, ramp, 1 + k % 6));
    }
    // Frame 2 is also the deck cart, frame 16 the marshal.
    f[2] = MakeShapePicture(30, 14, 0, 13);
    // The cart replaces the figure drawn for frame 2 by the loop. Its hot spot is the bottom left
    // corner, not the bottom centre as for the figures.
    picture_rect(f[2], 0, 0, 29, 9, sample_ramp(4, 8));
    picture_disc(f[2], 6, 11, 2.5, 0, 6, 3);
    picture_disc(f[2], 23, 11, 2.5, 0, 6, 3);
    return f;
}

// ---- Entry 5: the damage smoke; 6: the crew chief's gestures ----
Frames Damage() {
    ShapePicture p = MakeShapePicture(40, 24, 20, 12);
    picture_disc(p, 20, 12, 11, 0, 9, 4);
    picture_disc(p, 12, 10, 7, 0, 11, 6);
    return {p};
}

Frames Arrival() {
    Frames f;
    for (int k = 0; k < 20; ++k) {
        ShapePicture p = Figure(24, 60, 2, 4);
        // Both branches meet at 15, so the arm peaks at frame 15, where the hand is at row 10. It
        // then sinks two rows a frame and is at row 18 in frame 19, still above the shoulder at
        // row 20.
        const int arm = k < 15 ? k : 30 - k; // the arm raised step by step
        picture_line(p, 12, 20, 22, 40 - 2 * arm, sample_ramp(2, 11));
        f.push_back(p);
    }
    return f;
}

// ---- Entry 7: the launch tube's bay section: the left wall, the ring, the right wall ----
Frames LaunchBay() {
    // The hot spots fit the three pieces together: the left wall has its on the right edge, the
    // right wall on the left edge and the ring in its centre, each at row 50.
    ShapePicture left = MakeShapePicture(50, 100, 49, 50);
    picture_rect(left, 0, 0, 49, 99, sample_ramp(0, 5));
    for (int y = 5; y < 100; y += 15)
        picture_line(left, 0, y, 49, y, sample_ramp(6, 10));
    ShapePicture ring = MakeShapePicture(100, 100, 50, 50);
    picture_rect(ring, 0, 0, 99, 14, sample_ramp(0, 7));
    picture_rect(ring, 0, 85, 99, 99, sample_ramp(0, 7));
    for (int x = 4; x < 100; x += 16)
        picture_rect(ring, x, 90, x + 6, 94, sample_ramp(3, 12));
    ShapePicture right = MakeShapePicture(50, 100, 0, 50);
    picture_rect(right, 0, 0, 49, 99, sample_ramp(0, 5));
    for (int y = 10; y < 100; y += 15)
        picture_line(right, 0, y, 49, y, sample_ramp(6, 10));
    return {left, ring, right};
}

// ---- Entry 8: the carrier's deck ----
Frames LandingDeck() {
    Frames f;
    // This half covers columns -329..0 from the drawing point and the right half 0..329, so they
    // overlap by one column.
    ShapePicture left = MakeShapePicture(330, H, 329, 0); // ends where the right half begins
    picture_rect(left, 0, 0, 329, H - 1, sample_ramp(10, 4));
    picture_rect(left, 0, 96, 329, H - 1, sample_ramp(10, 2));
    f.push_back(left);
    ShapePicture right = MakeShapePicture(330, H, 0, 0);
    picture_rect(right, 0, 0, 329, H - 1, sample_ramp(10, 5));
    picture_rect(right, 0, 96, 329, H - 1, sample_ramp(10, 3));
    picture_rect(right, 40, 30, 120, 80, sample_ramp(0, 1));
    f.push_back(right);
    ShapePicture lights = MakeShapePicture(60, 6, 0, 0);
    for (int x = 0; x < 60; x += 10)
        picture_rect(lights, x, 0, x + 3, 5, sample_ramp(3, 13));
    f.push_back(lights);
    ShapePicture carrier = MakeShapePicture(120, 50, 60, 25); // the deck seen on the approach
    picture_rect(carrier, 0, 10, 119, 39, sample_ramp(10, 6));
    picture_rect(carrier, 40, 18, 80, 32, sample_ramp(0, 1));
    f.push_back(carrier);
    // Here k is both the frame number, 4..7, and the shade of the plain 4 x 4 picture.
    for (int k = 4; k < 8; ++k)
        f.push_back(MakeShapePicture(4, 4, 0, 0, sample_ramp(10, k)));
    ShapePicture edge = MakeShapePicture(200, 16, 0, 0);
    picture_rect(edge, 0, 0, 199, 15, sample_ramp(10, 7));
    for (int x = 0; x < 200; x += 20)
        picture_rect(edge, x, 4, x + 9, 11, sample_ramp(3, 12));
    f.push_back(edge);
    return f;
}

// ---- Entry 9: the deck crew ----
Frames Crew() {
    Frames f;
    // Ramp and shade cycle with periods 3 and 4, so no two of the eight figures share both.
    for (int k = 0; k < 8; ++k)
        f.push_back(Figure(10, 22, 4 + k % 3, 1 + k % 4, 8 + k % 4));
    return f;
}

} // namespace

uint8_t sample_cinema_marker(int frame) {
    // Sixteen frames use up one ramp: frame 20 gets ramp 13, shade 4. Frames above 47 are clamped
    // to the last colour, so an entry with more than 48 frames would no longer have distinct
    // markers.
    const int f = std::clamp(frame, 0, 47);
    return sample_ramp(kMarkerRamp + f / 16, f % 16);
}

// The place in this list is the packet's entry index, so the order must stay as it is.
std::vector<Bytes> sample_cinema_entries() {
    return {Write(Scramble()),    Write(Hangar()), Write(Departure()), Write(Counter()),
            Write(DeckActors()),  Write(Damage()), Write(Arrival()),   Write(LaunchBay()),
            Write(LandingDeck()), Write(Crew())};
}

Bytes sample_hangar_fighter(int cockpit_type) {
    static const int kRamps[5] = {11, 2, 6, 15, 8};
    // Types outside 0..4 take the nearest end of the table instead of reading past it.
    const int ramp = kRamps[std::clamp(cockpit_type, 0, 4)];
    // Body, canopy and tail have their hot spots in the bottom row at column 0, so they share a
    // baseline.
    ShapePicture body = MakeShapePicture(150, 40, 0, 39);
    picture_rect(body, 10, 20, 140, 34, sample_ramp(ramp, 8));
    picture_rect(body, 0, 26, 149, 30, sample_ramp(ramp, 6));
    picture_disc(body, 30, 36, 3, 0, 5, 3);
    picture_disc(body, 120, 36, 3, 0, 5, 3);
    ShapePicture canopy = MakeShapePicture(40, 14, 0, 13);
    // The disc is centred on the last row, so just its upper half falls inside the picture and
    // forms a dome.
    picture_disc(canopy, 20, 13, 12, 11, 13, 9);
    ShapePicture tail = MakeShapePicture(30, 24, 0, 23);
    picture_rect(tail, 4, 0, 14, 23, sample_ramp(ramp, 10));
    return Write({body, canopy, tail});
}

Bytes sample_ejection_seat() {
    Frames f;
    for (int k = 0; k < 5; ++k) { // the seat with the pilot, the rockets lit from frame 1
        ShapePicture p = MakeShapePicture(30, 40, 15, 0);
        picture_rect(p, 5, 0, 24, 30, sample_ramp(0, 6));
        picture_disc(p, 15, 8, 5, 1, 12, 9);
        // The flame lengthens by two rows a frame, from rows 31..33 in frame 1 to 31..39 in frame
        // 4, the bottom of the picture.
        if (k > 0) picture_rect(p, 8, 31, 21, 31 + 2 * k, sample_ramp(4, 13));
        f.push_back(p);
    }
    ShapePicture base = MakeShapePicture(30, 10, 15, 0);
    picture_rect(base, 2, 0, 27, 9, sample_ramp(0, 4));
    f.push_back(base);
    return Write(f);
}

Bytes sample_ejection_pod() {
    Frames f;
    for (int k = 0; k < SAMPLE_POD_FRAMES; ++k) { // tumbling
        ShapePicture p = MakeShapePicture(16, 16, 8, 8);
        picture_disc(p, 8, 8, 6, 0, 12, 6);
        // The frames divide one full turn evenly, and the position after the last one would equal
        // frame 0, so the sequence can loop. For k = 3 the angle is about 1.45 and the line ends
        // at (9, 14).
        const double a = k * 2 * 3.14159 / SAMPLE_POD_FRAMES;
        picture_line(p, 8, 8, 8 + int(std::lround(6 * std::cos(a))),
                     8 + int(std::lround(6 * std::sin(a))), sample_ramp(4, 13));
        f.push_back(p);
    }
    return Write(f);
}

Bytes sample_view_templates() {
    return Write({MakeShapePicture(4, 4, 0, 0, sample_ramp(0, 9))});
}

bool sample_add_cinematic_art(SampleData& set, std::string* error) {
    PacketWriter packet;
    // Entries are appended in list order, which gives them their index in the container.
    for (const Bytes& entry : sample_cinema_entries())
        packet_add_lzw(packet, entry);
    return sample_put_container(set, SAMPLE_CINEMA_FILE, SAMPLE_CINEMA_NAME, packet, error);
}
