/*
 * Builds the bar's shape entries from plain rectangles, lines and discs. For an entry number,
 * sample_bar_entry asks sample_bar_frames how many frames to make, Frame picks the size and the
 * drawing routine for each, and WriteShape packs the list. Frame stamps the colour from
 * sample_bar_marker last, and callers can ask for the same colour to recognise a frame. The frame
 * counts therefore decide both the loop and the marker ranges.
 */
#include "tools/writers/sample_bar_art.h"

#include "tools/writers/sample_drawing.h"
#include "tools/writers/shape_writer.h"

#include <vector>

namespace {

// Each range starts where the one before ends: room 96..99, talk 100..105, killboard 106, pilots
// 107..154, bartender 155..195. Raising a frame count moves the ranges after it, and the last
// colour must still fit in a byte.
constexpr int kMarkerRoom = 96;
constexpr int kMarkerTalk = kMarkerRoom + SAMPLE_BAR_ROOM_FRAMES;
constexpr int kMarkerKillboard = kMarkerTalk + SAMPLE_BAR_TALK_FRAMES;
constexpr int kMarkerPilots = kMarkerKillboard + 1;
constexpr int kMarkerBartender = kMarkerPilots + 8 * SAMPLE_BAR_PILOT_FRAMES;

constexpr int kEntryTalk = 1, kEntryKillboard = 2, kEntryFirstPilot = 3, kEntryBartender = 11;

// Later shapes paint over earlier ones, so the order counts: the window's dark pane goes on top of
// its lighter rectangle and leaves a frame 2 pixels wide.
void DrawRoom(ShapePicture& p) {
    picture_rect(p, 0, 0, 319, 199, sample_ramp(0, 3));
    picture_rect(p, 0, 150, 319, 186, sample_ramp(2, 4)); // the floor
    // The window behind the bottles, where the stars pass.
    picture_rect(p, 52, 33, 148, 74, sample_ramp(0, 8));
    picture_rect(p, 54, 35, 146, 72, sample_ramp(0, 0));
    picture_rect(p, 70, 95, 262, 122, sample_ramp(3, 5)); // the counter
    picture_rect(p, 70, 95, 262, 97, sample_ramp(3, 10));
    picture_rect(p, 180, 50, 250, 75, sample_ramp(13, 3)); // the killboard
    picture_box(p, 180, 50, 250, 75, sample_ramp(13, 11));
    for (int y = 56; y < 75; y += 5)
        picture_line(p, 184, y, 246, y, sample_ramp(13, 8));
    picture_rect(p, 275, 50, 319, 135, sample_ramp(14, 5)); // the barracks door
    picture_box(p, 275, 50, 319, 135, sample_ramp(14, 10));
    picture_disc(p, 282, 95, 2.5, 14, 14, 11);
    picture_rect(p, 4, 104, 116, 186, sample_ramp(15, 4)); // the simulator's console
    picture_rect(p, 14, 112, 106, 150, sample_ramp(15, 10));
    picture_rect(p, 0, 187, 319, 199, sample_ramp(0, 1)); // the hint strip's place
}

// Stools under seat 1 (bit 1) and seat 2 (bit 0).
void DrawStools(ShapePicture& p, int seats) {
    // The frame number serves as the seat mask: frame 1 draws only the stool at x 44, frame 2 only
    // the one at x 0, frame 3 both.
    for (int s = 0; s < 2; ++s) {
        if (!(seats & (2 >> s))) continue;
        const int x = s * 44;
        picture_rect(p, x + 2, 0, x + 22, 3, sample_ramp(1, 9));
        picture_rect(p, x + 10, 4, x + 14, 11, sample_ramp(1, 5));
    }
}

void DrawTalkBackground(ShapePicture& p, int frame) {
    // Five ramps serve six frames: frame 5 returns to ramp 1 but is one shade brighter, 3..8 from
    // top to bottom instead of 2..7, so it differs from frame 0.
    const int ramp = 1 + frame % 5;
    for (int y = 0; y < 128; ++y)
        picture_line(p, 0, y, 319, y, sample_ramp(ramp, 2 + (y * 6) / 128 + frame / 5));
    picture_rect(p, 0, 100, 319, 127, sample_ramp(0, 4));
    picture_line(p, 0, 100, 319, 100, sample_ramp(ramp, 12));
}

// Dark blues only, under the text font's colours.
void DrawKillboard(ShapePicture& p) {
    picture_rect(p, 0, 0, 319, 199, sample_ramp(1, 2));
    picture_box(p, 2, 2, 317, 197, sample_ramp(1, 12));
    picture_line(p, 4, 40, 315, 40, sample_ramp(1, 9));
    for (int k = 0; k < 9; ++k)
        picture_line(p, 8, 58 + 16 * k, 311, 58 + 16 * k, sample_ramp(1, 4));
}

// Body shades repeat after five pilots and the head's last number after four, so no two of the
// eight share both. The hand rises 2 rows a frame, from row 12 to row 2 in frame 5; frame 0 holds
// no glass.
void DrawPilot(ShapePicture& p, int pilot, int frame) {
    const uint8_t body = sample_ramp(4, 3 + pilot % 5);
    picture_rect(p, 3, 7, 12, 15, body);
    picture_disc(p, 7.5, 3.5, 3.5, 5, 12, 8 - pilot % 4);
    // The arm: raised by the frame, the glass at its end.
    const int hand_y = 12 - frame * 2;
    picture_line(p, 12, 9, 15, hand_y, body);
    if (frame) picture_rect(p, 14, hand_y - 1, 15, hand_y, sample_ramp(14, 12));
}

// The left arm's position repeats after 20 frames and the right arm's after 4, so frames 0, 20 and
// 40 show the same pose and differ only in the marker.
void DrawBartender(ShapePicture& p, int frame) {
    picture_rect(p, 8, 14, 27, 35, sample_ramp(0, 12)); // the apron
    picture_disc(p, 18, 7, 6.5, 5, 13, 9);
    // The arms sweep through the frames.
    const int left_y = 14 + (frame * 7) % 20, right_y = 34 - (frame * 5) % 20;
    picture_line(p, 8, 16, 1, left_y, sample_ramp(3, 9));
    picture_line(p, 27, 16, 34, right_y, sample_ramp(3, 9));
    picture_put(p, 1 + frame % 4, left_y, sample_ramp(14, 13));
}

ShapePicture Frame(int entry, int frame) {
    ShapePicture p;
    if (entry == 0) {
        p = frame == 0 ? MakeShapePicture(320, 200, 0, 0) : MakeShapePicture(66, 12, 0, 0);
        if (frame == 0)
            DrawRoom(p);
        else
            DrawStools(p, frame);
    } else if (entry == kEntryTalk) {
        p = MakeShapePicture(320, 128, 0, 0);
        DrawTalkBackground(p, frame);
    } else if (entry == kEntryKillboard) {
        p = MakeShapePicture(320, 200, 0, 0);
        DrawKillboard(p);
    } else if (entry < kEntryBartender) {
        p = MakeShapePicture(SAMPLE_BAR_PILOT_W, SAMPLE_BAR_PILOT_H, 0, 0);
        DrawPilot(p, entry - kEntryFirstPilot, frame);
    } else {
        p = MakeShapePicture(SAMPLE_BAR_BARTENDER_W, SAMPLE_BAR_BARTENDER_H, 0, 0);
        DrawBartender(p, frame);
    }
    // Must come after the drawing, which would otherwise paint over the marker, as the room's
    // background fills its whole picture.
    picture_put(p, p.hot_x, p.hot_y, sample_bar_marker(entry, frame));
    return p;
}

} // namespace

// An entry outside 0..11 has 0 frames, so sample_bar_entry passes WriteShape an empty list for it.
int sample_bar_frames(int entry) {
    if (entry == 0) return SAMPLE_BAR_ROOM_FRAMES;
    if (entry == kEntryTalk) return SAMPLE_BAR_TALK_FRAMES;
    if (entry == kEntryKillboard) return 1;
    if (entry >= kEntryFirstPilot && entry < kEntryBartender) return SAMPLE_BAR_PILOT_FRAMES;
    if (entry == kEntryBartender) return SAMPLE_BAR_BARTENDER_FRAMES;
    return 0;
}

// Checks no ranges: a frame past the entry's count gives a colour of the next range. Entry 4,
// frame 2 is 107 + 1 * 6 + 2 = 115.
uint8_t sample_bar_marker(int entry, int frame) {
    if (entry == 0) return uint8_t(kMarkerRoom + frame);
    if (entry == kEntryTalk) return uint8_t(kMarkerTalk + frame);
    if (entry == kEntryKillboard) return uint8_t(kMarkerKillboard);
    if (entry < kEntryBartender)
        return uint8_t(kMarkerPilots + (entry - kEntryFirstPilot) * SAMPLE_BAR_PILOT_FRAMES +
                       frame);
    return uint8_t(kMarkerBartender + frame);
}

Bytes sample_bar_entry(int entry) {
    std::vector<ShapePicture> frames;
    for (int frame = 0; frame < sample_bar_frames(entry); ++frame)
        frames.push_back(Frame(entry, frame));
    return WriteShape(frames);
}
