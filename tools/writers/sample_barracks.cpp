#include "tools/writers/sample_barracks.h"

#include "tools/writers/sample_bar_art.h"
#include "tools/writers/sample_drawing.h"
#include "tools/writers/shape_writer.h"

#include <vector>

namespace {

// Markers are the colours 100..150, which no drawing here uses otherwise.
constexpr int kMarkerBase = 100;

// The pipe the drop runs down, x 297..299 from the top to the splash at row 139. The drop's
// frames are drawn with their hot spot at (298, height), the splash's at (298, 139); the last
// drop is drawn at 112, the splash reaches up over it.
constexpr int kPipeLeft = 297, kPipeRight = 299, kPipeBottom = 138;
constexpr int kDropTrail = 20, kSplashTrail = 28;

uint8_t PipeColour() {
    return sample_ramp(0, 6);
}

struct FrameSize {
    int width, height, hot_x, hot_y;
};

// Where the room draws bunk b's sleeping pilot, and the bunk's wake-up end (its "Awaken" hot
// spot, left, top, right, bottom): the sleeper lies there, so that a player who points at him
// is offered to awaken the game, and the rest of the bunk, the save spot, stays bare.
constexpr int kSleeperAt[8][2] = {{109, 86}, {170, 86},  {98, 95},  {173, 95},
                                  {78, 110}, {176, 110}, {42, 136}, {183, 136}};
constexpr int kAwakenEnd[8][4] = {{137, 88, 149, 94},   {172, 88, 184, 94},
                                  {133, 98, 146, 107},  {174, 98, 189, 107},
                                  {124, 114, 142, 128}, {178, 114, 197, 128},
                                  {109, 141, 135, 164}, {185, 141, 213, 164}};

FrameSize SizeOf(int frame) {
    if (frame == 0) return {320, 200, 0, 0};
    if (frame >= 1 && frame <= 8) { // sleeping pilots, from where they are drawn to their bunk's end
        const int b = frame - 1;
        return {kAwakenEnd[b][2] - kSleeperAt[b][0] + 1, kAwakenEnd[b][3] - kSleeperAt[b][1] + 1,
                0, 0};
    }
    if (frame == 9 || frame == 10) return {6, 3, 0, 0};    // a bunk's light
    if (frame >= 11 && frame <= 24) return {3, 3, 0, 0};   // blinking lights
    if (frame == 25 || frame == 36) return {8, 4, 0, 0};   // fixed details
    if (frame == 26 || frame == 49) return {22, 10, 0, 0}; // the lamp
    // The drop and the splash are drawn over the room without its being drawn again: each
    // carries the pipe above it, over the drop's last place (a step is at most 16 rows).
    if (frame >= 27 && frame <= 34) return {3, kDropTrail + 4, 1, kDropTrail}; // the drop
    if (frame == 35) return {6, 4, 0, 0};                                      // the tap
    if (frame >= 37 && frame <= 48) return {12, kSplashTrail + 6, 1, kSplashTrail}; // the splash
    return {320, 13, 319, 12};                             // 50: the hint strip
}

void DrawRoom(ShapePicture& p) {
    picture_rect(p, 0, 0, 319, 199, sample_ramp(0, 3));
    picture_rect(p, 0, 150, 319, 199, sample_ramp(0, 5)); // the floor
    // The bunks, where their hot spots are.
    static const int bunks[8][4] = {{110, 88, 149, 94},  {172, 88, 210, 94},  {100, 98, 146, 107},
                                    {174, 98, 220, 107}, {81, 114, 142, 128}, {178, 114, 238, 128},
                                    {50, 141, 135, 164}, {185, 141, 268, 164}};
    for (const auto& b : bunks) {
        picture_rect(p, b[0], b[1], b[2], b[3], sample_ramp(12, 4));
        picture_box(p, b[0], b[1], b[2], b[3], sample_ramp(12, 9));
    }
    // Each bunk's pillow: its wake-up end.
    for (const auto& e : kAwakenEnd) {
        picture_rect(p, e[0] + 1, e[1] + 1, e[2] - 1, e[3] - 1, sample_ramp(0, 12));
        picture_box(p, e[0], e[1], e[2], e[3], sample_ramp(12, 9));
    }
    picture_rect(p, 288, 39, 311, 85, sample_ramp(13, 6)); // the hangar door
    picture_rect(p, 9, 33, 39, 95, sample_ramp(14, 6));    // the bar door
    picture_rect(p, 218, 37, 248, 78, sample_ramp(0, 9));  // the airlock
    picture_disc(p, 233, 57, 12, 11, 10, 4);
    picture_rect(p, 86, 44, 181, 78, sample_ramp(15, 5)); // the medal locker
    picture_box(p, 86, 44, 181, 78, sample_ramp(15, 11));
    picture_rect(p, kPipeLeft, 0, kPipeRight, kPipeBottom, PipeColour());
    picture_rect(p, 0, 187, 319, 199, sample_ramp(0, 1)); // the hint strip's place
}

ShapePicture Frame(int frame) {
    const FrameSize s = SizeOf(frame);
    ShapePicture p = MakeShapePicture(s.width, s.height, s.hot_x, s.hot_y);
    if (frame == 0) {
        DrawRoom(p);
    } else if (frame >= 1 && frame <= 8) {
        // On the pillow: the head at the aisle's side, the blanket pulled up to it.
        const int b = frame - 1;
        const int left = kAwakenEnd[b][0] - kSleeperAt[b][0] + 1;
        const int top = kAwakenEnd[b][1] - kSleeperAt[b][1] + 1;
        const int right = kAwakenEnd[b][2] - kSleeperAt[b][0] - 1;
        const int bottom = kAwakenEnd[b][3] - kSleeperAt[b][1] - 1;
        const bool head_right = b % 2 == 0; // the even bunks stand left of the aisle
        const double head_x = head_right ? right - 2.0 : left + 2.0;
        picture_rect(p, head_right ? left : left + 4, top + 1, head_right ? right - 4 : right,
                     bottom, sample_ramp(11, 8)); // the blanket
        picture_disc(p, head_x, (top + bottom) / 2.0, 2.5, 1, 11, 7); // the head
    } else if (frame == 9 || frame == 10) {
        picture_rect(p, 0, 0, 5, 2, frame == 9 ? sample_ramp(5, 12) : sample_ramp(0, 2));
    } else if (frame >= 11 && frame <= 24) {
        picture_rect(p, 0, 0, 2, 2, sample_ramp(4, frame == 11 ? 1 : frame - 10));
    } else if (frame == 26 || frame == 49) {
        picture_rect(p, 0, 0, 21, 9, frame == 49 ? sample_ramp(3, 14) : sample_ramp(0, 4));
    } else if (frame == 50) {
        picture_rect(p, 0, 0, 319, 12, sample_ramp(0, 1));
    } else if (frame >= 37 && frame <= 48) {
        picture_rect(p, 0, 0, kPipeRight - kPipeLeft, kSplashTrail - 1, PipeColour());
        const int spread = (frame - 36) / 2;
        for (int i = 0; i <= spread; ++i) {
            picture_put(p, 7 - i, kSplashTrail + 5 - i / 2, sample_ramp(10, 12));
            picture_put(p, 7 + i - (i ? 1 : 0), kSplashTrail + 5 - i / 2, sample_ramp(10, 12));
        }
    } else if (frame >= 27 && frame <= 34) {
        picture_rect(p, 0, 0, s.width - 1, kDropTrail - 1, PipeColour());
        picture_rect(p, 0, kDropTrail, s.width - 1, s.height - 1, sample_ramp(10, 9));
    } else {
        picture_rect(p, 0, 0, s.width - 1, s.height - 1, sample_ramp(10, 9));
    }
    picture_put(p, s.hot_x, s.hot_y, sample_barracks_marker(frame));
    return p;
}

} // namespace

uint8_t sample_barracks_marker(int frame) {
    return uint8_t(kMarkerBase + frame);
}

Bytes sample_barracks_art() {
    std::vector<ShapePicture> frames;
    for (int frame = 0; frame < SAMPLE_BARRACKS_FRAMES; ++frame)
        frames.push_back(Frame(frame));
    return WriteShape(frames);
}

bool sample_rooms_packet(PacketWriter* packet, std::string*) {
    for (int entry = 0; entry < SAMPLE_BAR_ENTRIES; ++entry)
        packet_add_lzw(*packet, sample_bar_entry(entry));
    packet_add_lzw(*packet, sample_barracks_art());
    return true;
}

bool sample_add_rooms(SampleData& set, std::string* error) {
    PacketWriter packet;
    if (!sample_rooms_packet(&packet, error)) return false;
    return sample_put_container(set, SAMPLE_ROOMS_FILE, SAMPLE_ROOMS_NAME, packet, error);
}
