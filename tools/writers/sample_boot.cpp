/*
 * Makes the art and tables of several sample containers in code, from formulas and small literal
 * tables, so the same bytes come out on each run. The sample_... functions that return Bytes each
 * build one entry, either a shape from a list of drawn frames or a table written value by value.
 * The sample_add_... functions append entries to a PacketWriter and pass it to
 * sample_put_container with the file's number and name. Entries are known by their position, so
 * the order of the packet_add calls is part of the format, as is the order of frames within a
 * shape.
 */
#include "tools/writers/sample_boot.h"

#include "tools/writers/sample_cinematic_art.h"
#include "tools/writers/sample_art.h"
#include "tools/writers/sample_drawing.h"
#include "tools/writers/sample_ending_art.h"
#include "tools/writers/sample_nav_map_art.h"
#include "tools/writers/shape_writer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Ramp numbers for sample_ramp, which takes a ramp and a shade within it and gives the palette
// colour.
constexpr int kGreys = 0, kRed = 1, kOrange = 2, kYellow = 3, kGreen = 6, kCyan = 9, kBlue = 11,
              kViolet = 13;

// A linear congruential generator: unsigned arithmetic wraps modulo 2^32, so a given seed repeats
// the same sequence on each platform. The low 8 bits are dropped because in such a generator they
// repeat after short periods.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Space-art entries: which rows of the class table take them decides what they show.
enum class Art { Burst, Bolt, Mine, Rock, Debris };

struct SpaceArtKind {
    Art art;
    int ramp;
    int frames;
};

// The one place that fixes an entry's look, ramp and frame count; both the drawing and
// sample_space_art_frames read it, so they agree. Entries without a case become 16-frame bursts,
// yellow for odd numbers and orange for even ones.
SpaceArtKind SpaceArtKindOf(int entry) {
    switch (entry) {
    case 4:
        return {Art::Burst, kOrange, 33}; // the long explosions that share its art
    case 5:
        return {Art::Burst, kYellow, 29};
    case 6:
        return {Art::Bolt, kRed, 2}; // laser shot
    case 7:
        return {Art::Bolt, kCyan, 2}; // mass driver shot
    case 8:
        return {Art::Bolt, kGreen, 2}; // neutron shot
    case 13:
        return {Art::Debris, kGreys, 16};
    case 15:
        return {Art::Mine, kViolet, 3};
    case 16:
    case 17:
        return {Art::Rock, kOrange, 16};
    case 0:
    case 14:
        return {Art::Burst, kBlue, 16};
    default:
        return {Art::Burst, entry % 2 ? kYellow : kOrange, 16};
    }
}

ShapePicture SpaceArtFrame(const SpaceArtKind& kind, int entry, int frame) {
    // Runs from 0 in the first frame to exactly 1 in the last, hence the division by one less than
    // the count; the max keeps a kind of one frame from dividing by zero.
    const double phase = double(frame) / std::max(1, kind.frames - 1);
    switch (kind.art) {
    case Art::Burst: {
        ShapePicture p = MakeShapePicture(25, 25, 12, 12);
        // Grows, then burns out from the inside.
        double radius = 2 + 10 * std::sin(phase * kPi * 0.5 + 0.1);
        // The radius grows from about 3 to just under 12, which fits the 25-pixel square around
        // its centre at 12, while the shade passed falls from 15 to 7.
        picture_disc(p, 12, 12, radius, kind.ramp, 15 - int(8 * phase), 4);
        // The dark disc goes over the fire, so it has to be drawn second. It starts at nothing
        // when phase passes 0.6 and reaches 0.8 of the radius at the end, leaving a ring.
        if (phase > 0.6) picture_disc(p, 12, 12, radius * (phase - 0.6) * 2, kGreys, 2, 1);
        return p;
    }
    case Art::Bolt: {
        ShapePicture p = MakeShapePicture(5, 11, 2, 5);
        for (int y = 0; y < 11; ++y) {
            picture_put(p, 2, y, sample_ramp(kind.ramp, 15));
            // The sides brighten from shade 10 to 11 between the two frames, which makes the shot
            // flicker; the rows at both ends keep only the centre line, so the bolt tapers.
            if (y > 1 && y < 9) picture_put(p, 1, y, sample_ramp(kind.ramp, 10 + frame));
            if (y > 1 && y < 9) picture_put(p, 3, y, sample_ramp(kind.ramp, 10 + frame));
        }
        return p;
    }
    case Art::Mine: {
        ShapePicture p = MakeShapePicture(17, 17, 8, 8);
        picture_disc(p, 8, 8, 4.5, kind.ramp, 12, 5);
        for (int k = 0; k < 8; ++k) {
            // The spikes stand 45 degrees apart and each frame turns them by about a third of
            // that. After three frames they are nearly back on each other's places, so the loop
            // runs on without a visible jump.
            double a = (k + frame * 0.33) * kPi / 4;
            picture_line(p, 8 + int(std::lround(5 * std::cos(a))),
                         8 + int(std::lround(5 * std::sin(a))),
                         8 + int(std::lround(8 * std::cos(a))),
                         8 + int(std::lround(8 * std::sin(a))), sample_ramp(kGreys, 13));
        }
        picture_put(p, 8, 8, sample_ramp(kRed, frame == 1 ? 15 : 8));
        return p;
    }
    case Art::Rock: {
        const int size = entry == 16 ? 24 : 16;
        const int c = size / 2;
        ShapePicture p = MakeShapePicture(size, size, c, c);
        // Divides by the full count, not by one less: the last frame stops one step short of a
        // whole turn, and the first frame follows it without a repeated picture.
        const double turn = 2 * kPi * frame / kind.frames;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Subtracting the turn rotates the outline only; the shade below uses the
                // unrotated x and y, so the light stays put while the rock spins. The factor in
                // brackets lies between 0.58 and 0.98, so the edge stays inside the picture and is
                // never zero when d is divided by it. In the 24-pixel rock, the point 3 left of
                // and 3 above the centre gets 9 + 1 - 1 = 9, its opposite 9 - 1 - 1 = 7.
                double a = std::atan2(y - c, x - c) - turn;
                double edge = (c - 1) * (0.78 + 0.12 * std::sin(3 * a) + 0.08 * std::cos(5 * a));
                double d = std::hypot(x - c, y - c);
                if (d > edge) continue;
                // Lit from the upper left.
                int shade = 9 - int(4 * (x - c + y - c) / double(size)) - int(3 * d / edge);
                picture_put(p, x, y, sample_ramp(kind.ramp, shade));
            }
        return p;
    }
    case Art::Debris: {
        ShapePicture p = MakeShapePicture(11, 11, 5, 5);
        const double a = 2 * kPi * frame / kind.frames;
        // Nine pixels through the centre, shade 12 in the middle and 8 at the ends, each with a
        // darker one below. The reach of 4 leaves room for that lower pixel in the 11-row picture.
        for (int k = -4; k <= 4; ++k) {
            int x = 5 + int(std::lround(k * std::cos(a))),
                y = 5 + int(std::lround(k * std::sin(a)));
            picture_put(p, x, y, sample_ramp(kGreys, 12 - std::abs(k)));
            picture_put(p, x, y + 1, sample_ramp(kGreys, 7));
        }
        return p;
    }
    }
    // Reached only if art holds none of the enumerators; it gives that path a valid one-pixel
    // picture to return.
    return MakeShapePicture(1, 1, 0, 0, sample_ramp(kGreys, 15));
}

// The head is an ellipse with half-axes 17 and 22 around (32, 30); its rows above 16 to 18,
// depending on the face, are hair. Only the mouth depends on the second argument, so a face's
// frames can replace each other without anything else moving.
ShapePicture Face(int face, int mouth) {
    ShapePicture p = MakeShapePicture(64, 56, 0, 0);
    const int hair[] = {kGreys, kOrange, kYellow, kRed, kGreys, kViolet, kOrange, kBlue, kGreen};
    // Head and hair.
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 64; ++x) {
            double dx = (x - 32) / 17.0, dy = (y - 30) / 22.0;
            if (dx * dx + dy * dy > 1) continue;
            picture_put(p, x, y,
                        y < 16 + face % 3 ? sample_ramp(hair[face % 9], 5 + face % 4)
                                          : sample_ramp(kOrange, 12));
        }
    // Eyes and mouth.
    picture_rect(p, 24, 24, 27, 26, sample_ramp(kGreys, 1));
    picture_rect(p, 37, 24, 40, 26, sample_ramp(kGreys, 1));
    picture_line(p, 32, 28, 31, 34, sample_ramp(kOrange, 9));
    const int open = mouth; // 0 closed, 1 half, 2 open
    // The mouth opens evenly around row 41 and is 1, 3 or 5 rows high.
    picture_rect(p, 27, 41 - open, 37, 41 + open, sample_ramp(kRed, 5));
    if (face == 8) picture_line(p, 18, 20, 46, 34, sample_ramp(kRed, 4)); // the enemy aces' scar
    return p;
}

Bytes ShapeBytes(const std::vector<ShapePicture>& frames) {
    return WriteShape(frames);
}

// Negative values go out in two's complement: -1 becomes 0xFFFF and -20 becomes 0xFFEC.
void PutLe16(Bytes& out, int value) {
    put_le16(out, uint16_t(int16_t(value)));
}

} // namespace

// Gives the count without drawing anything.
int sample_space_art_frames(int entry) {
    return SpaceArtKindOf(entry).frames;
}

Bytes sample_space_art(int entry) {
    SpaceArtKind kind = SpaceArtKindOf(entry);
    std::vector<ShapePicture> frames;
    for (int f = 0; f < kind.frames; ++f)
        frames.push_back(SpaceArtFrame(kind, entry, f));
    return ShapeBytes(frames);
}

Bytes sample_hud_symbols() {
    ShapePicture cross = MakeShapePicture(15, 15, 7, 7);
    // Skips 5..9, so the arms leave a gap of five pixels around the hot spot at (7, 7) and the
    // target stays visible.
    for (int k = 0; k < 15; ++k)
        if (k < 5 || k > 9) {
            picture_put(cross, k, 7, sample_ramp(kGreen, 13));
            picture_put(cross, 7, k, sample_ramp(kGreen, 13));
        }
    ShapePicture lock = MakeShapePicture(11, 11, 5, 5);
    picture_line(lock, 5, 0, 10, 5, sample_ramp(kRed, 12));
    picture_line(lock, 10, 5, 5, 10, sample_ramp(kRed, 12));
    picture_line(lock, 5, 10, 0, 5, sample_ramp(kRed, 12));
    picture_line(lock, 0, 5, 5, 0, sample_ramp(kRed, 12));
    ShapePicture radar = MakeShapePicture(3, 3, 1, 1, sample_ramp(kYellow, 14));
    ShapePicture nav = MakeShapePicture(9, 9, 4, 4);
    picture_box(nav, 0, 0, 8, 8, sample_ramp(kCyan, 13));
    picture_put(nav, 4, 4, sample_ramp(kCyan, 15));
    return ShapeBytes({cross, lock, radar, nav});
}

// Frames 0..8 lean the stick sideways at full height, from -12 through upright in frame 4 to +12.
// From frame 9 on it stands straight and grows 2 pixels a frame, starting at 22. It is a function
// of its own so that the stick's place can be asked for without the picture.
void sample_hand_stick(int frame, int* lean, int* height) {
    *lean = frame < 9 ? (frame - 4) * 3 : 0;
    *height = frame < 9 ? 30 : 22 + (frame - 9) * 2;
}

Bytes sample_hand() {
    std::vector<ShapePicture> frames;
    for (int f = 0; f < 17; ++f) {
        ShapePicture p = MakeShapePicture(40, 36, 20, 34);
        int lean = 0, height = 0;
        sample_hand_stick(f, &lean, &height);
        // Two lines side by side make the stick two pixels wide, each in its own colour. Both
        // start at the hot spot's row, and the base drawn next covers their feet.
        picture_line(p, 20, 34, 20 + lean, 34 - height, SAMPLE_HAND_STICK_COLOURS[0]);
        picture_line(p, 21, 34, 21 + lean, 34 - height, SAMPLE_HAND_STICK_COLOURS[1]);
        picture_rect(p, 14, 32, 27, 35, sample_ramp(kGreys, 4));
        frames.push_back(p);
    }
    // The glove comes after the 17 stick frames and so is frame 17. The test keeps an ellipse with
    // half-axes 8 and 6, and the shade cycles along the diagonals to give it stripes.
    ShapePicture glove = MakeShapePicture(16, 12, 8, 6);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            if ((x - 8) * (x - 8) / 64.0 + (y - 6) * (y - 6) / 36.0 <= 1)
                picture_put(glove, x, y, sample_ramp(kOrange, 3 + (x + y) % 3));
    frames.push_back(glove);
    return ShapeBytes(frames);
}

// Frames come in pairs of equal strength, the lower arc first (rows 38 and below) and the upper
// arc second (rows 22 and above); rows 23..37 stay open at the sides. Thickness falls 3, 2, 1 from
// pair to pair and the shade with it, 14, 12, 10.
Bytes sample_target_arcs() {
    std::vector<ShapePicture> frames;
    for (int f = 0; f < 6; ++f) {
        ShapePicture p = MakeShapePicture(61, 61, 30, 30);
        const bool front = f % 2 == 1;
        const int thickness = 3 - f / 2; // frames 0 and 1 the strongest
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 61; ++x) {
                double d = std::hypot(x - 30, y - 30);
                if (d < 29 - thickness || d > 29) continue;
                if (front ? y > 22 : y < 38) continue;
                picture_put(p, x, y, sample_ramp(kCyan, 8 + 2 * thickness));
            }
        frames.push_back(p);
    }
    return ShapeBytes(frames);
}

Bytes sample_damage_animation() {
    std::vector<ShapePicture> frames;
    for (int f = 0; f < 8; ++f) {
        ShapePicture p = MakeShapePicture(33, 33, 16, 16);
        // The six cracks get 2 pixels longer with each frame while their shade falls from 15 to 8.
        const int reach = 3 + 2 * f;
        for (int k = 0; k < 6; ++k) {
            double a = k * kPi / 3 + 0.4;
            picture_line(p, 16, 16, 16 + int(std::lround(reach * std::cos(a))),
                         16 + int(std::lround(reach * std::sin(a))), sample_ramp(kGreys, 15 - f));
        }
        frames.push_back(p);
    }
    return ShapeBytes(frames);
}

// Style 0 is blue, any other value grey. The shade is 3, plus 0 or 1 for the chequer of 16 x 8
// blocks, plus 0 to 2 that rises towards the open band from both sides; a pixel at (0, 0) gets 3
// and one at (16, 16) gets 3 + 1 + 2 = 6.
Bytes sample_frame_picture(int style) {
    const int ramp = style == 0 ? kBlue : kGreys;
    ShapePicture p = MakeShapePicture(SAMPLE_PICTURE_WIDTH, SAMPLE_PICTURE_HEIGHT, 0, 0);
    for (int y = 0; y < SAMPLE_PICTURE_HEIGHT; ++y)
        for (int x = 0; x < SAMPLE_PICTURE_WIDTH; ++x) {
            if (y >= 24 && y <= 151) continue; // the band shows through
            int shade = 3 + ((x / 16 + y / 8) % 2) + (y < 24 ? y / 8 : (199 - y) / 16);
            picture_put(p, x, y, sample_ramp(ramp, shade));
        }
    // Rivets along both panels.
    for (int x = 8; x < SAMPLE_PICTURE_WIDTH; x += 32) {
        picture_put(p, x, 12, sample_ramp(kGreys, 14));
        picture_put(p, x, 175, sample_ramp(kGreys, 14));
    }
    // These edges lie on the last row of the upper panel and the first of the lower one, outside
    // the band at 24..151. They come after the panels, which would paint over them.
    picture_line(p, 0, 23, 319, 23, sample_ramp(kGreys, 12));
    picture_line(p, 0, 152, 319, 152, sample_ramp(kGreys, 12));
    return ShapeBytes({p});
}

Bytes sample_comm_face(int face) {
    return ShapeBytes({Face(face, 0), Face(face, 1), Face(face, 2)});
}

// Has the same 64 x 56 size as the faces. Side 0 is blue, any other side red.
Bytes sample_comm_background(int side) {
    ShapePicture p = MakeShapePicture(64, 56, 0, 0);
    const int ramp = side == 0 ? kBlue : kRed;
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 64; ++x)
            picture_put(p, x, y, sample_ramp(ramp, 2 + y / 10));
    picture_box(p, 0, 0, 63, 55, sample_ramp(ramp, 10));
    return ShapeBytes({p});
}

Bytes sample_comm_static() {
    std::vector<ShapePicture> frames;
    // Made once, before the loop, so the sequence runs on from frame to frame; made anew inside
    // it, all eight frames would be the same noise.
    Lcg random{7070u};
    for (int f = 0; f < 8; ++f) {
        ShapePicture p = MakeShapePicture(64, 56, 0, 0);
        for (int y = 0; y < 56; ++y)
            for (int x = 0; x < 64; ++x)
                picture_put(p, x, y, sample_ramp(kGreys, int(random.next() % 16u)));
        frames.push_back(p);
    }
    return ShapeBytes(frames);
}

// Each place takes four 16-bit values, 8 bytes, so a series takes 32. Empty places are written in
// full as well, which keeps the offsets fixed: the third place of the second series starts at 32 +
// 2 * 8 = 48.
Bytes sample_backdrop_sets() {
    // Per series: four {art, yaw, pitch, roll}; art -1 leaves the place empty.
    static const int16_t kSets[SAMPLE_SERIES_COUNT][4][4] = {
        {{0, 30, 10, 0}, {1, 200, -20, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}},
        {{2, 90, 25, 15}, {0, 300, -5, 0}, {1, 160, 40, 0}, {-1, 0, 0, 0}},
        {{1, 10, -30, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}},
    };
    Bytes out;
    for (const auto& set : kSets)
        for (const auto& entry : set)
            for (int16_t value : entry)
                PutLe16(out, value);
    return out;
}

// The structs only make the literals readable. They are written field by field because a memory
// copy would carry the compiler's padding and the machine's byte order into the data. A series
// takes 90 bytes: 10 for its own fields, then four missions of 20.
Bytes sample_series_table() {
    struct Mission {
        int16_t medal, medal_threshold;
        int8_t points[16];
    };
    struct Series {
        int16_t wingman;
        uint8_t missions;
        int16_t threshold;
        int8_t interlude, win_next, win_type, loss_next, loss_type;
        Mission mission[4];
    };
    // A short chain of two missions each: series 1 goes on to 2 (and the Viveda) when won and
    // to 3 when lost; 2 ends in victory, 3 in retreat.
    static const Series kSeries[SAMPLE_SERIES_COUNT] = {
        {0,
         2,
         20,
         -1,
         2,
         1,
         3,
         0,
         {{-1, 0, {10, 5}}, {0, 30, {10, 10, 5}}, {-1, 0, {}}, {-1, 0, {}}}},
        {1,
         2,
         10,
         64,
         -1,
         1,
         -1,
         1,
         {{1, 20, {10, 10}}, {-1, 0, {5, 5}}, {-1, 0, {}}, {-1, 0, {}}}},
        {2,
         2,
         10,
         65,
         -1,
         0,
         -1,
         0,
         {{-1, 0, {10, -5}}, {2, 40, {10, 5}}, {-1, 0, {}}, {-1, 0, {}}}},
    };
    Bytes out;
    for (const Series& s : kSeries) {
        PutLe16(out, s.wingman);
        put_u8(out, s.missions);
        PutLe16(out, s.threshold);
        // The order in this list is the byte order in the record, so it must not be rearranged. A
        // next series of -1 is written as 0xFF.
        for (int8_t b : {s.interlude, s.win_next, s.win_type, s.loss_next, s.loss_type})
            put_u8(out, uint8_t(b));
        // All four missions are written, whatever the mission count says, so that each series has
        // the same length. Points not given in a literal are zero.
        for (const Mission& m : s.mission) {
            PutLe16(out, m.medal);
            PutLe16(out, m.medal_threshold);
            for (int8_t p : m.points)
                put_u8(out, uint8_t(p));
        }
    }
    return out;
}

// One signed byte per seat, at series * 8 + mission * 2 + seat, all counted from 0: the first
// series' second mission has its second seat at byte 3, pilot 6. An empty seat is written as 0xFF.
Bytes sample_seating_table() {
    // Per series, four missions of {seat 1, seat 2}: roster pilots, -1 an empty seat.
    static const int8_t kSeats[SAMPLE_SERIES_COUNT][4][2] = {
        {{1, 3}, {4, 6}, {-1, -1}, {-1, -1}},
        {{2, 6}, {7, 0}, {-1, -1}, {-1, -1}},
        {{5, -1}, {3, 4}, {-1, -1}, {-1, -1}},
    };
    Bytes out;
    for (const auto& series : kSeats)
        for (const auto& seats : series)
            for (int8_t pilot : seats)
                put_u8(out, uint8_t(pilot));
    return out;
}

// Fonts are added in rising order, so the entry number equals the font number.
bool sample_add_fonts(SampleData& set, std::string* error) {
    PacketWriter packet;
    for (int font = 0; font < 4; ++font)
        packet_add_stored(packet, SampleFontBytes(font));
    return sample_put_container(set, SAMPLE_FONT_FILE, SAMPLE_FONT_NAME, packet, error);
}

bool sample_add_pointer(SampleData& set, std::string* error) {
    PacketWriter packet;
    packet_add_stored(packet, SamplePointerShape());
    return sample_put_container(set, SAMPLE_POINTER_FILE, SAMPLE_POINTER_NAME, packet, error);
}

// Fills three containers one after the other and returns false at the first that fails, without
// taking back those already put into the set.
bool sample_add_flight_art(SampleData& set, std::string* error) {
    PacketWriter space;
    for (int entry = 0; entry < SAMPLE_SPACE_ART_ENTRIES; ++entry)
        packet_add_lzw(space, sample_space_art(entry));
    if (!sample_put_container(set, SAMPLE_SPACE_ART_FILE, SAMPLE_SPACE_ART_NAME, space, error))
        return false;

    // 0 the cockpit's blow-up, 1 and 2 the ejection's seat and pod.
    PacketWriter hand;
    // A single pixel that fills an entry, so that the ones after it keep their numbers.
    const Bytes mark = ShapeBytes({MakeShapePicture(1, 1, 0, 0, sample_ramp(kGreys, 15))});
    packet_add_stored(hand, sample_cockpit_blow_up());
    packet_add_stored(hand, sample_ejection_seat());
    packet_add_stored(hand, sample_ejection_pod());
    packet_add_stored(hand, sample_hand());
    if (!sample_put_container(set, SAMPLE_HAND_FILE, SAMPLE_HAND_NAME, hand, error)) return false;

    // Entries 1 and 2 are the nav maps' frame and map; entry 3 holds a mark.
    PacketWriter flight;
    packet_add_stored(flight, sample_hud_symbols());
    packet_add_lzw(flight, sample_nav_scan_frame());
    packet_add_lzw(flight, sample_nav_map_picture());
    packet_add_stored(flight, mark);
    packet_add_stored(flight, sample_target_arcs());
    packet_add_stored(flight, sample_damage_animation());
    packet_add_lzw(flight, sample_frame_picture(0));
    packet_add_lzw(flight, sample_frame_picture(1));
    packet_add_stored(flight, sample_view_templates());
    if (!sample_put_container(set, SAMPLE_FLIGHT_ART_FILE, SAMPLE_FLIGHT_ART_NAME, flight, error))
        return false;

    // 0 the side-0 background, 1..8 the squadron's faces, 9 the other sides' background, 10 the
    // enemy aces' face, 11 the static and dying frames.
    PacketWriter comm;
    packet_add_stored(comm, sample_comm_background(0));
    // The loop adds faces 0..7, so face n is entry n + 1. Face 8 follows only after the second
    // background, as entry 10.
    for (int face = 0; face < 8; ++face)
        packet_add_stored(comm, sample_comm_face(face));
    packet_add_stored(comm, sample_comm_background(1));
    packet_add_stored(comm, sample_comm_face(8));
    packet_add_lzw(comm, sample_comm_static());
    return sample_put_container(set, SAMPLE_COMM_FILE, SAMPLE_COMM_NAME, comm, error);
}

// Entry 0 holds the backdrops, 1 the series, 2 the seating. All three tables are sized by
// SAMPLE_SERIES_COUNT, so a new series needs a row in each.
bool sample_add_campaign(SampleData& set, std::string* error) {
    PacketWriter packet;
    packet_add_stored(packet, sample_backdrop_sets());
    packet_add_stored(packet, sample_series_table());
    packet_add_stored(packet, sample_seating_table());
    return sample_put_container(set, SAMPLE_CAMPAIGN_FILE, SAMPLE_CAMPAIGN_NAME, packet, error);
}

bool sample_add_disk_check(SampleData& set, std::string* error) {
    PacketWriter packet;
    const char text[] = "Skyreach Prism sample data: the file the start-up's disk check names.";
    Bytes data;
    // One less than the array's size leaves out the terminating zero, so the entry holds only the
    // text.
    put_bytes(data, text, sizeof text - 1);
    packet_add_stored(packet, data);
    return sample_put_container(set, SAMPLE_DISK_CHECK_FILE, SAMPLE_DISK_CHECK_NAME, packet, error);
}
