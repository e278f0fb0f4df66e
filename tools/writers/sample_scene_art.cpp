#include "tools/writers/sample_scene_art.h"

#include "tools/writers/sample_drawing.h"
#include "tools/writers/shape_writer.h"

#include <cmath>

namespace {

// Ramps 13 and 14 are the markers' alone.
constexpr int kBodyMarkerRamp = 13;
constexpr int kHeadMarkerRamp = 14;
constexpr uint8_t T = SHAPE_WRITER_TRANSPARENT;

constexpr int W = 320, H = 128; // the cinema picture

using Frames = std::vector<ShapePicture>;

void Marker(ShapePicture& p, int x, int y, uint8_t colour) {
    picture_rect(p, x, y, x + 2, y + 2, colour);
}

ShapePicture Full(int ramp, int shade) {
    ShapePicture p = MakeShapePicture(W, H, 0, 0);
    picture_rect(p, 0, 0, W - 1, H - 1, sample_ramp(ramp, shade));
    return p;
}

// A room's back wall with panels and a floor; `ramp` tells the rooms apart.
ShapePicture Wall(int ramp, int variant) {
    ShapePicture p = Full(ramp, 3 + variant % 3);
    picture_rect(p, 0, 96, W - 1, H - 1, sample_ramp(ramp, 2));
    for (int x = 8 + 6 * variant; x < W; x += 40)
        picture_box(p, x, 12, x + 28, 80, sample_ramp(ramp, 7));
    picture_line(p, 0, 96, W - 1, 96, sample_ramp(0, 9));
    return p;
}

// A wall with a window on space (transparent), for the star field behind it.
ShapePicture WindowWall(int ramp) {
    ShapePicture p = Wall(ramp, 1);
    picture_rect(p, 60, 16, 259, 84, T);
    picture_box(p, 59, 15, 260, 85, sample_ramp(0, 11));
    return p;
}

ShapePicture Sprite(int w, int h, int hot_x, int hot_y) {
    return MakeShapePicture(w, h, hot_x, hot_y);
}

// ---- Entry 0: the briefing room ----
Frames BriefingRoom() {
    Frames f;
    ShapePicture room = Wall(4, 0);
    // The rows of chairs the pilots sit on.
    for (int x = 0; x < W; x += 64)
        picture_rect(room, x + 4, 100, x + 52, 127, sample_ramp(5, 4));
    picture_rect(room, 232, 20, 300, 70, sample_ramp(0, 1)); // the dark briefing screen
    f.push_back(room);
    for (int half = 0; half < 2; ++half) { // the screen wall, seen close, in two halves
        ShapePicture p = Full(7, 2 + half);
        for (int y = 8; y < H; y += 16)
            picture_line(p, 0, y, W - 1, y, sample_ramp(7, 6));
        for (int x = half * 10; x < W; x += 32)
            picture_line(p, x, 0, x, H - 1, sample_ramp(7, 5));
        f.push_back(p);
    }
    ShapePicture front = Sprite(60, 50, 0, 49); // the console before the screen
    picture_rect(front, 0, 10, 59, 49, sample_ramp(0, 6));
    picture_rect(front, 6, 16, 53, 22, sample_ramp(9, 10));
    f.push_back(front);
    return f;
}

// ---- Entry 1: the speaker, frames 0..21 moving, 22 the stand ----
Frames Speaker() {
    Frames f;
    for (int i = 0; i < 22; ++i) {
        ShapePicture p = Sprite(30, 60, 0, 0);
        picture_disc(p, 15, 8, 7, 1, 12, 8);                              // the head
        picture_rect(p, 6, 16, 24, 59, sample_ramp(3, 6));                // the uniform
        picture_line(p, 11, 11, 11 + (i % 4) * 2, 11, sample_ramp(1, 3)); // the mouth
        const int arm = (i / 3) % 4;
        picture_line(p, 24, 20, 29, 16 + arm * 4, sample_ramp(3, 9));
        f.push_back(p);
    }
    ShapePicture stand = Sprite(40, 64, 0, 0);
    picture_rect(stand, 0, 30, 39, 63, sample_ramp(6, 5));
    picture_box(stand, 0, 30, 39, 63, sample_ramp(6, 10));
    f.push_back(stand);
    return f;
}

// ---- Entry 2: the figure on the briefing screen, frames 0..15 turning ----
Frames ScreenPicture() {
    Frames f;
    for (int k = 0; k < 16; ++k) {
        ShapePicture p = Sprite(60, 80, 0, 79);
        const double a = k * 3.14159265358979 / 8;
        const int cx = 30, cy = 40;
        const int dx = int(std::lround(24 * std::cos(a))), dy = int(std::lround(10 * std::sin(a)));
        picture_line(p, cx - dx, cy - dy, cx + dx, cy + dy, sample_ramp(9, 13));
        picture_line(p, cx, cy - 20, cx, cy + 20, sample_ramp(9, 11));
        picture_disc(p, cx, cy, 4, 9, 14, 10);
        picture_rect(p, 2, 72, 2 + k * 3, 76, sample_ramp(10, 12)); // a bar counting the frame
        f.push_back(p);
    }
    return f;
}

// ---- Entry 3: the talking heads over the briefing screen, frame = mouth shape ----
Frames TalkingHeads() {
    Frames f;
    for (int k = 0; k < 11; ++k) {
        ShapePicture p = Sprite(60, 60, 0, 0);
        picture_rect(p, 0, 0, 59, 59, sample_ramp(8, 3));
        picture_disc(p, 30, 28, 20, 1, 12, 7);
        picture_rect(p, 20, 40, 20 + 2 * k, 42 + k % 3, sample_ramp(2, 4));
        f.push_back(p);
    }
    return f;
}

// ---- Entry 4: the pilots' bodies, one frame per pose; hot spot at the bottom right ----
Frames PilotBodies() {
    Frames f;
    for (int pose = 0; pose < SAMPLE_BODY_FRAMES; ++pose) {
        ShapePicture p = Sprite(90, 70, 89, 69);
        const int top = 44 - 3 * pose; // below the seated head, rising with it
        picture_rect(p, 8, top, 56, 69, sample_ramp(11, 5 + pose % 3)); // the flight suit
        picture_rect(p, 56, 44, 89, 69, sample_ramp(5, 6));             // the chair
        picture_line(p, 8, top, 56, top, sample_ramp(11, 10));
        Marker(p, SAMPLE_BODY_MARKER_X, SAMPLE_BODY_MARKER_Y, sample_body_marker(pose));
        f.push_back(p);
    }
    return f;
}

// ---- Entry 5: the pilots' heads; hot spot at the top left ----
Frames PilotHeads() {
    Frames f;
    for (int k = 0; k < SAMPLE_HEAD_FRAMES; ++k) {
        ShapePicture p = Sprite(28, 32, 0, 0);
        picture_disc(p, 13.5, 16, 13, 1, 12, 7);
        picture_rect(p, 2, 0, 25, 5 + k % 3, sample_ramp(2 + k % 4, 5)); // the hair
        picture_line(p, 8, 24, 18, 24 + (k & 1), sample_ramp(2, 3));
        Marker(p, SAMPLE_HEAD_MARKER_X, SAMPLE_HEAD_MARKER_Y, sample_head_marker(k));
        f.push_back(p);
    }
    return f;
}

// ---- Entry 6: the debriefing room and the hangar ----
Frames Hangar() {
    Frames f;
    f.push_back(Wall(6, 0)); // 0, 1: the debriefing room
    f.push_back(Wall(6, 1));
    for (int half = 0; half < 2; ++half) { // 2, 3: the hangar bay in two halves
        ShapePicture p = Full(0, 4 + half);
        for (int x = half * 20; x < W; x += 48)
            picture_rect(p, x, 0, x + 6, 100, sample_ramp(0, 7));
        picture_rect(p, 0, 100, W - 1, H - 1, sample_ramp(0, 2));
        f.push_back(p);
    }
    f.push_back(Wall(6, 2)); // 4, 5: the floor layers, full rooms of their own
    f.push_back(Wall(9, 0));
    ShapePicture layer = Sprite(60, 90, 0, 0); // 6: the fighter beside the wingman
    picture_rect(layer, 30, 40, 59, 89, sample_ramp(8, 8));
    picture_line(layer, 30, 40, 59, 60, sample_ramp(8, 12));
    f.push_back(layer);
    ShapePicture door = Sprite(50, 100, 0, 99); // 7
    picture_rect(door, 0, 0, 49, 99, sample_ramp(5, 8));
    picture_box(door, 4, 4, 45, 95, sample_ramp(5, 12));
    f.push_back(door);
    ShapePicture front = Sprite(80, 40, 0, 39); // 8
    picture_rect(front, 0, 8, 79, 39, sample_ramp(0, 8));
    f.push_back(front);
    for (int pilot = 0; pilot < 8; ++pilot) { // 9 pilot 0, 10..16 pilots 1..7
        ShapePicture p = Sprite(30, 90, 0, 0);
        picture_disc(p, 15, 10, 8, 1, 12, 8);
        picture_rect(p, 6, 20, 24, 89, sample_ramp(2 + pilot, 7));
        f.push_back(p);
    }
    for (int mouth = 0; mouth < 10; ++mouth) { // 17..26
        ShapePicture p = Sprite(12, 8, 0, 0);
        picture_rect(p, 0, 2, 2 + mouth, 3 + mouth % 3, sample_ramp(2, 3));
        f.push_back(p);
    }
    return f;
}

// ---- Entries 7 and 9: the office and the funeral deck ----
Frames Office(int ramp, int frames) {
    Frames f;
    f.push_back(Wall(ramp, 0));
    f.push_back(Wall(ramp, 1));
    f.push_back(Wall(ramp, 2));
    f.push_back(WindowWall(ramp)); // 3: over the star field
    for (int k = 4; k <= 7; ++k) { // 4..7: what stands before the window
        ShapePicture p = Sprite(W, H, 0, 0);
        picture_rect(p, 40 + 50 * (k - 4), 60, 80 + 50 * (k - 4), 110, sample_ramp(ramp, 9));
        f.push_back(p);
    }
    ShapePicture rail = Sprite(160, 20, 0, 19); // 8
    picture_rect(rail, 0, 4, 159, 8, sample_ramp(0, 10));
    picture_rect(rail, 0, 8, 159, 19, sample_ramp(0, 6));
    f.push_back(rail);
    while (int(f.size()) < frames) {
        ShapePicture p = Sprite(40, 30, 0, 0);
        picture_disc(p, 20, 15, 12, ramp, 12, 6);
        f.push_back(p);
    }
    return f;
}

// ---- Entry 8: the medal art ----
Frames MedalArt() {
    Frames f;
    ShapePicture commander = Sprite(W, H, 0, 0); // 0
    picture_rect(commander, 83, 80, 183, 127, sample_ramp(3, 4));
    picture_disc(commander, 133, 44, 34, 1, 12, 7);
    picture_rect(commander, 101, 8, 165, 18, sample_ramp(0, 12)); // the cap
    f.push_back(commander);
    for (int mouth = 0; mouth < 10; ++mouth) { // 1..10, drawn at (121, 8)
        ShapePicture p = Sprite(24, 56, 0, 0);
        picture_rect(p, 12 - mouth, 44, 12 + mouth, 45 + mouth % 4, sample_ramp(2, 3));
        f.push_back(p);
    }
    ShapePicture jacket = Sprite(W, H, 0, 0); // 11
    picture_rect(jacket, 40, 20, 279, 127, sample_ramp(10, 3));
    picture_line(jacket, 160, 20, 120, 127, sample_ramp(10, 7));
    picture_line(jacket, 160, 20, 200, 127, sample_ramp(10, 7));
    f.push_back(jacket);
    ShapePicture pinned = Sprite(10, 14, 0, 0); // 12
    picture_disc(pinned, 5, 9, 4, 4, 14, 8);
    picture_rect(pinned, 3, 0, 6, 4, sample_ramp(5, 10));
    f.push_back(pinned);
    for (int ribbon = 0; ribbon < 12; ++ribbon) { // 13..24
        ShapePicture p = Sprite(10, 3, 0, 0);
        picture_rect(p, 0, 0, 9, 2, sample_ramp(1 + ribbon, 9));
        picture_line(p, 4, 0, 4 + ribbon % 3, 2, sample_ramp(0, 15));
        f.push_back(p);
    }
    const int star_ramp[3] = {3, 0, 4};
    for (int star = 0; star < 3; ++star) { // 25..27
        ShapePicture p = Sprite(7, 7, 0, 0);
        picture_disc(p, 3, 3, 3, star_ramp[star], 14, 8);
        f.push_back(p);
    }
    for (int bar = 0; bar < 3; ++bar) { // 28..30
        ShapePicture p = Sprite(7, 3, 0, 0);
        picture_rect(p, 0, 0, 6, 2, sample_ramp(star_ramp[bar], 11));
        f.push_back(p);
    }
    for (int medal = 0; medal < 2; ++medal) { // 31 the comet, 32 valor
        ShapePicture p = Sprite(9, 12, 0, 0);
        picture_rect(p, 3, 0, 5, 3, sample_ramp(medal ? 5 : 8, 10));
        picture_disc(p, 4, 8, 3.5, medal ? 4 : 9, 14, 9);
        f.push_back(p);
    }
    for (int rank = 0; rank < 5; ++rank) { // 33..37
        ShapePicture p = Sprite(16, 8, 0, 0);
        picture_rect(p, 0, 0, 15, 7, sample_ramp(0, 2));
        for (int bar = 0; bar <= rank; ++bar)
            picture_rect(p, 1 + 3 * bar, 2, 2 + 3 * bar, 5, sample_ramp(4, 13));
        f.push_back(p);
    }
    for (int n = 0; n < 3; ++n) { // 38..40: the hall's lights
        ShapePicture p = Sprite(W, H, 0, 0);
        for (int k = 0; k < 6; ++k)
            picture_disc(p, 20 + 56 * k + 10 * n, 10 + 4 * ((k + n) % 3), 3, 4, 15, 11);
        f.push_back(p);
    }
    ShapePicture inside = Full(1, 2); // 41: the open box, the medal on its cushion
    picture_rect(inside, 60, 40, 259, 120, sample_ramp(1, 5));
    picture_disc(inside, 160, 80, 14, 4, 14, 8);
    f.push_back(inside);
    ShapePicture side = Sprite(40, 64, 0, 0); // 42
    picture_rect(side, 0, 0, 39, 63, sample_ramp(6, 4));
    picture_line(side, 39, 0, 39, 63, sample_ramp(6, 10));
    f.push_back(side);
    ShapePicture lid_left = Sprite(100, 64, 99, 0); // 43: slides off to the left
    picture_rect(lid_left, 0, 0, 99, 63, sample_ramp(6, 7));
    picture_line(lid_left, 99, 0, 99, 63, sample_ramp(6, 12));
    f.push_back(lid_left);
    ShapePicture lid_right = Sprite(100, 64, 0, 0); // 44: and to the right
    picture_rect(lid_right, 0, 0, 99, 63, sample_ramp(6, 7));
    picture_line(lid_right, 0, 0, 0, 63, sample_ramp(6, 12));
    f.push_back(lid_right);
    return f;
}

// ---- Entry 10: the ceremony hall and the jacket's backdrop ----
Frames CeremonyHall() {
    Frames f;
    ShapePicture hall = Wall(15, 0);
    for (int x = 20; x < W; x += 70)
        picture_rect(hall, x, 10, x + 14, 60, sample_ramp(4, 8)); // banners
    f.push_back(hall);
    f.push_back(Full(0, 1));
    return f;
}

} // namespace

uint8_t sample_body_marker(int pose) {
    return sample_ramp(kBodyMarkerRamp, pose);
}

uint8_t sample_head_marker(int frame) {
    return sample_ramp(kHeadMarkerRamp, frame);
}

std::vector<Bytes> sample_scene_art_entries() {
    return {WriteShape(BriefingRoom()), WriteShape(Speaker()),     WriteShape(ScreenPicture()),
            WriteShape(TalkingHeads()), WriteShape(PilotBodies()), WriteShape(PilotHeads()),
            WriteShape(Hangar()),       WriteShape(Office(12, 9)), WriteShape(MedalArt()),
            WriteShape(Office(2, 12)),  WriteShape(CeremonyHall())};
}
