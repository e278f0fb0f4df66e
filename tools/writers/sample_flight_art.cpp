/*
 * Draws the flight scene's sample art in code and packs it into numbered game files.
 * sample_add_flight_scene drives the work: a container for each cockpit type, one for the space
 * sprites and backdrops, then one for each extra ship type, stopping at the first failure. Cockpit
 * pictures and the window entry both come from sample_cockpit_windows, so the hole in the picture
 * and the stored spans agree. Ship frames and flare positions both use FrameAxes, which keeps a
 * flare on the drawn tail. The order of the packet_add calls sets the order of a container's
 * entries.
 */
#include "tools/writers/sample_flight_art.h"

#include "tools/writers/sample_cinematic_art.h"
#include "tools/writers/sample_missions.h"
#include "tools/writers/sample_drawing.h"
#include "tools/writers/shape_writer.h"

#include "flight/cockpit.h"
#include "flight/space_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kGreys = 0;

// A shape of a single grey pixel. In a cockpit packet it takes the place between the damage marks
// and the window entry, so the entries after it keep their positions.
Bytes Mark() {
    return WriteShape({MakeShapePicture(1, 1, 0, 0, sample_ramp(kGreys, 15))});
}

// ---- Cockpits ----

// The layouts of the cockpit displays by type (VDUs left and right; the number fields 2-5),
// which the pictures leave room for.
constexpr int16_t kVduRect[SAMPLE_COCKPIT_TYPES][2][4] = {
    {{10, 133, 82, 198}, {236, 133, 309, 198}},  {{0, 99, 73, 165}, {246, 97, 319, 165}},
    {{6, 1, 78, 66}, {241, 1, 313, 66}},         {{11, 111, 84, 176}, {235, 111, 308, 176}},
    {{48, 126, 120, 191}, {198, 126, 270, 191}},
};
// A pair of -99 means that the type lacks the field; the last cockpit has just two. The picture
// code tests the first number of a pair for this.
constexpr int16_t kFieldPosition[SAMPLE_COCKPIT_TYPES][4][2] = {
    {{201, 105}, {112, 105}, {99, 130}, {99, 140}},
    {{156, 14}, {156, 19}, {227, 122}, {227, 140}},
    {{197, 145}, {105, 145}, {38, 164}, {38, 184}},
    {{262, 102}, {38, 102}, {192, 126}, {192, 136}},
    {{219, 115}, {71, 115}, {-99, -99}, {-99, -99}},
};
// The front window's rows by type: clear of the VDUs and fields.
constexpr int16_t kFrontRows[SAMPLE_COCKPIT_TYPES][2] = {
    {0, 100}, {28, 68}, {70, 70}, {0, 98}, {0, 110},
};

// Adds the runs of row y between x0 and x1 (inclusive), less the columns of a strut.
void AddRow(CockpitWindowRecord& w, int y, int x0, int x1, int strut0 = -1, int strut1 = -1) {
    // Clip to the window's own columns. Both ends are inclusive, hence the -1 here and the +1 in
    // each run's length.
    x0 = std::max(x0, int(w.left));
    x1 = std::min(x1, w.left + w.width - 1);
    // A row clipped to nothing adds no span, so a stored length is at least 1.
    if (x1 < x0) return;
    // The row stays in one piece when no strut was asked for (strut0 is -1) or when the strut lies
    // wholly beside it.
    if (strut0 < 0 || strut1 < x0 || strut0 > x1) {
        w.spans.push_back({int16_t(x0), int16_t(y), uint16_t(x1 - x0 + 1)});
        return;
    }
    // A row of 0..319 with a strut at 24..37 becomes 24 pixels from column 0 and 282 from column
    // 38. A strut that reaches past one end of the row leaves just the piece on the other side.
    if (strut0 > x0) w.spans.push_back({int16_t(x0), int16_t(y), uint16_t(strut0 - x0)});
    if (strut1 < x1) w.spans.push_back({int16_t(strut1 + 1), int16_t(y), uint16_t(x1 - strut1)});
}

// The window's pixels as a mask over the cockpit picture, so that the picture asks per pixel
// without walking the spans.
class WindowMask {
  public:
    // Starts with every pixel outside the window, then marks the spans; parts of a span beyond the
    // 320 x 200 picture are skipped, so the index stays inside the buffer.
    explicit WindowMask(const CockpitWindowRecord& w) : inside_(size_t(kWidth) * kHeight, 0) {
        for (const CockpitWindowSpan& s : w.spans)
            for (int x = s.x; x < s.x + s.length; ++x)
                if (Inside(x, s.y)) inside_[size_t(s.y) * kWidth + size_t(x)] = 1;
    }
    // Points off the picture count as outside the window. The rim code depends on this, as it asks
    // about neighbours at column -1 or 320.
    bool operator()(int x, int y) const {
        return Inside(x, y) && inside_[size_t(y) * kWidth + size_t(x)];
    }

  private:
    static bool Inside(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }
    std::vector<uint8_t> inside_;
};

} // namespace

// Consecutive colours, so frames of one page differ. The base plus the highest frame number must
// stay below 255, the value that stands for an empty pixel in these pictures.
int sample_weapon_frame_marker(int frame) {
    return SAMPLE_WEAPON_MARKER_BASE + frame;
}

// An unknown type takes the nearest known one: -1 gives ramp 11 and 9 gives ramp 8. The window and
// picture functions clamp in the same way, so colours and layout stay paired.
int sample_cockpit_ramp(int cockpit_type) {
    static const int kRamps[SAMPLE_COCKPIT_TYPES] = {11, 2, 6, 13, 8};
    return kRamps[std::clamp(cockpit_type, 0, SAMPLE_COCKPIT_TYPES - 1)];
}

// Types without a case of their own, such as 4 or 21, share ramp 14 and differ from each other by
// model at most.
int sample_ship_ramp(int type) {
    switch (type) {
    case 0:
        return 10; // the player's fighters: blues and greens
    case 1:
        return 7;
    case 2:
        return 5;
    case 3:
        return 8;
    case 5:
        return 4; // friendly capital ships
    case 8:
        return 12; // the carrier
    case 9:
        return 1; // enemy fighters: red
    case 14:
        return 15; // enemy capital ship: rose
    case SAMPLE_MISSILE_ART_TYPE:
        return 3; // missiles: yellow
    default:
        return 14;
    }
}

// Layout: a count word, one offset word per window, then the records. A record is four words of
// size and place, three words per span and a three-word end mark. Offsets count from the start of
// the entry and must fit in 16 bits.
Bytes cockpit_windows_entry(const std::vector<CockpitWindowRecord>& windows) {
    Bytes out;
    put_le16(out, uint16_t(windows.size()));
    // The first record follows the count and the table. With two windows of 3 and 1 spans, the
    // records start at 2 + 4 = 6 and at 6 + 8 + 6 * 4 = 38.
    size_t offset = 2 + 2 * windows.size();
    for (const CockpitWindowRecord& w : windows) {
        put_le16(out, uint16_t(offset));
        // The extra span is the end mark; this sum must match what the loop below writes, or later
        // offsets point into the wrong record.
        offset += 8 + 6 * (w.spans.size() + 1);
    }
    for (const CockpitWindowRecord& w : windows) {
        for (int16_t v : {w.width, w.height, w.left, w.top})
            put_le16(out, uint16_t(v));
        for (const CockpitWindowSpan& s : w.spans) {
            put_le16(out, uint16_t(s.x));
            put_le16(out, uint16_t(s.y));
            put_le16(out, s.length);
        }
        // The end mark sits where a span's x would be, so no span may start at x = -1. AddRow
        // clips to the window's left edge, which is 0 in the windows built here.
        put_le16(out, 0xFFFF);
        put_le16(out, 0);
        put_le16(out, 0);
    }
    return out;
}

// Returns four windows, indexed by view: 0 front, 1 right, 2 left, 3 rear. The pictures use the
// same numbers, so the order here must match the order in which the packet stores them.
std::vector<CockpitWindowRecord> sample_cockpit_windows(int cockpit_type) {
    const int t = std::clamp(cockpit_type, 0, SAMPLE_COCKPIT_TYPES - 1);
    std::vector<CockpitWindowRecord> windows(4);

    // Front: the canopy, narrowing toward the panel; its top is open all across, since the
    // message line prints there through the window.
    CockpitWindowRecord& front = windows[0];
    front.left = 0;
    front.top = kFrontRows[t][0];
    front.width = kWidth;
    front.height = kFrontRows[t][1];
    for (int y = front.top; y < front.top + front.height; ++y) {
        int from_bottom = front.top + front.height - 1 - y;
        // The lowest 24 rows lose two more columns on each side per row. The bottom row has an
        // inset of 48 and runs 48..271, the row 23 above it has an inset of 2, and higher rows are
        // full width.
        int inset = from_bottom < 24 ? (24 - from_bottom) * 2 : 0;
        AddRow(front, y, inset, kWidth - 1 - inset);
    }

    // Right and left: a side pane with the canopy pillar toward the nose.
    for (int side = 1; side <= 2; ++side) {
        CockpitWindowRecord& w = windows[size_t(side)];
        w.left = 0;
        w.top = 0;
        w.width = kWidth;
        w.height = 150;
        for (int y = 0; y < w.height; ++y) {
            // Below row 120 the far side of the pane is cut by four columns a row: at row 149 the
            // sill is 116, so the right pane ends at column 203 and the left one begins at 116.
            int sill = y > 120 ? (y - 120) * 4 : 0;
            if (side == 1)
                AddRow(w, y, 0, kWidth - 1 - sill, 24, 37);
            else
                AddRow(w, y, sill, kWidth - 1, kWidth - 38, kWidth - 25);
        }
    }

    // Rear: the view past the headrest.
    CockpitWindowRecord& rear = windows[3];
    rear.left = 0;
    rear.top = 16;
    rear.width = kWidth;
    rear.height = 112;
    const int bottom = rear.top + rear.height;
    for (int y = rear.top; y < bottom; ++y) {
        // The headrest is a half disc of radius 40 standing on the window's bottom edge between
        // columns 159 and 160. One row up, half is 39 and columns 121..198 are closed; at dy 39
        // half is 8. From dy 40 on the row is whole.
        int dy = bottom - y;
        if (dy < 40) {
            int half = int(std::sqrt(double(40 * 40 - dy * dy)));
            AddRow(rear, y, 0, 159 - half);
            AddRow(rear, y, 160 + half, kWidth - 1);
        } else {
            AddRow(rear, y, 0, kWidth - 1);
        }
    }
    return windows;
}

// Paints in layers: panel, window rim, then the displays of the front view. Each layer may cover
// the one before, so the order matters.
ShapePicture sample_cockpit_picture_art(int cockpit_type, int view) {
    const int t = std::clamp(cockpit_type, 0, SAMPLE_COCKPIT_TYPES - 1);
    const int ramp = sample_cockpit_ramp(t);
    const std::vector<CockpitWindowRecord> windows = sample_cockpit_windows(t);
    const CockpitWindowRecord& window = windows[size_t(std::clamp(view, 0, 3))];
    const WindowMask in_window(window);
    ShapePicture p = MakeShapePicture(kWidth, kHeight, 0, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Window pixels keep the picture's blank fill. Elsewhere the shade comes from 25-row
            // bands and the seams: row 30, column 80 gets 4 + 1 + 4 = 9.
            if (in_window(x, y)) continue;
            // Panels in two shades with a seam every 40 columns.
            int shade = 4 + (y / 25) % 2 + (x % 40 == 0 ? 4 : 0);
            picture_put(p, x, y, sample_ramp(ramp, shade));
        }
    // The window's rim.
    for (const CockpitWindowSpan& s : window.spans) {
        // Colours the pixels just above and below each run, and below also its two ends, if they
        // are not window themselves. Asking the mask is what keeps the rim out of the neighbouring
        // rows: under the front window's slanted side just the two columns by which the next row
        // is shorter are painted.
        for (int dy : {-1, 1})
            for (int x = s.x; x < s.x + s.length; ++x)
                if (!in_window(x, s.y + dy))
                    picture_put(p, x, s.y + dy, sample_cockpit_rim_colour(t));
        if (!in_window(s.x - 1, s.y)) picture_put(p, s.x - 1, s.y, sample_cockpit_rim_colour(t));
        if (!in_window(s.x + s.length, s.y))
            picture_put(p, s.x + s.length, s.y, sample_cockpit_rim_colour(t));
    }
    if (view == 0) {
        // The dark fill goes down first, as the box uses the same corners and would otherwise be
        // covered.
        for (const auto& vdu : kVduRect[t]) {
            picture_rect(p, vdu[0], vdu[1], vdu[2], vdu[3], sample_ramp(kGreys, 1));
            picture_box(p, vdu[0], vdu[1], vdu[2], vdu[3], sample_ramp(ramp, 13));
        }
        for (const auto& field : kFieldPosition[t]) {
            // Skips the fields this type lacks. For the others the plate starts 2 columns left of
            // and 1 row above the field's position and measures 27 x 9.
            if (field[0] == -99) continue;
            picture_rect(p, field[0] - 2, field[1] - 1, field[0] + 24, field[1] + 7,
                         sample_ramp(kGreys, 2));
        }
        // Rivets along the panel's top edge, a type-coloured row of lamps.
        for (int k = 0; k < 6; ++k)
            picture_rect(p, 130 + 10 * k, 190, 133 + 10 * k, 193, sample_ramp(ramp, 14));
    }
    return p;
}

// Shade 11 lies above the panel's brightest seam (9), so the rim stands out in every ramp.
uint8_t sample_cockpit_rim_colour(int cockpit_type) {
    return sample_ramp(sample_cockpit_ramp(cockpit_type), 11);
}

Bytes sample_cockpit_picture(int cockpit_type, int view) {
    return WriteShape({sample_cockpit_picture_art(cockpit_type, view)});
}

namespace {

// Four frames of a five-armed crack around the hot spot (12, 12), each turned 0.7 radians from the
// one before.
Bytes DamageMarks() {
    std::vector<ShapePicture> frames;
    for (int f = 0; f < 4; ++f) {
        ShapePicture p = MakeShapePicture(25, 25, 12, 12);
        for (int k = 0; k < 5; ++k) {
            double a = k * 2 * kPi / 5 + f * 0.7;
            // Arms are 6 to 11 pixels long, which keeps them inside the 25 x 25 frame. Arm 2 of
            // frame 1 has 6 + 7 % 6 = 7.
            int len = 6 + (k * 3 + f) % 6;
            picture_line(p, 12, 12, 12 + int(std::lround(len * std::cos(a))),
                         12 + int(std::lround(len * std::sin(a))), sample_ramp(kGreys, 14 - k));
        }
        frames.push_back(p);
    }
    return WriteShape(frames);
}

// Gauges and lights at the frame numbers of the cockpit type's layout tables: each gauge's rest
// frame a dark bar and its value frame a bright one, the size of the gauge's rectangle; each
// light's off and on frames a lamp. Frames no table names are single dark pixels.
Bytes CockpitArt(int cockpit_type, int ramp) {
    // One ramp per light, in the order of kCockpitLight's rows; a light added there needs a ramp
    // here.
    static const int kLampRamps[COCKPIT_LIGHTS] = {6, 6, 1, 1, 3, 9, 2};
    const int type = std::clamp(cockpit_type, 0, COCKPIT_TYPES - 1);
    // The shape needs one frame more than the highest number that either table names, since frames
    // count from 0. This bound is what makes the writes into out below stay in range.
    int frames = 0;
    for (const auto& g : kCockpitGauge[type])
        if (g[1] != -99) frames = std::max({frames, g[6] + 1, g[7] + 1});
    for (const auto& l : kCockpitLight[type])
        frames = std::max({frames, l[2] + 1, l[3] + 1});
    std::vector<ShapePicture> out(size_t(frames),
                                  MakeShapePicture(1, 1, 0, 0, sample_ramp(kGreys, 1)));
    for (const auto& g : kCockpitGauge[type]) {
        // A gauge whose left edge is -99 does not exist for this type. It is left out of the frame
        // count above too, so the two tests must stay alike.
        if (g[1] == -99) continue;
        // The rectangle's edges are inclusive, so a gauge from column 10 to 14 is 5 wide.
        const int w = g[3] - g[1] + 1, h = g[4] - g[2] + 1;
        for (int value = 0; value < 2; ++value) {
            ShapePicture p = MakeShapePicture(w, h, 0, 0);
            picture_rect(p, 0, 0, w - 1, h - 1,
                         value ? sample_ramp(ramp, 13) : sample_ramp(kGreys, 3));
            // Columns 6 and 7 hold the rest and value frame numbers. Should two table rows name
            // the same frame, the later one wins, and the lights are written after the gauges.
            out[size_t(g[value ? 7 : 6])] = p;
        }
    }
    for (int light = 0; light < COCKPIT_LIGHTS; ++light) {
        const auto& l = kCockpitLight[type][light];
        for (int lit = 0; lit < 2; ++lit) {
            ShapePicture p = MakeShapePicture(7, 7, 0, 0);
            picture_disc(p, 3, 3, 3.2, kLampRamps[light], lit ? 15 : 4, lit ? 9 : 2);
            out[size_t(l[lit ? 3 : 2])] = p;
        }
    }
    return WriteShape(out);
}

// Weapons page frames: 0 the ship outline; per weapon row r (24-33) 2r - 47 (selected) and
// 2r - 46.
std::vector<ShapePicture> WeaponIconFrames(int ramp) {
    // Gives 21 frames: the outline, then two for each of the ten rows. The position in this list
    // is the frame number, so adding a frame in the middle shifts all that follow.
    std::vector<ShapePicture> frames;
    ShapePicture outline = MakeShapePicture(60, 40, 0, 0);
    picture_line(outline, 30, 0, 5, 36, sample_ramp(ramp, 12));
    picture_line(outline, 30, 0, 54, 36, sample_ramp(ramp, 12));
    picture_line(outline, 5, 36, 54, 36, sample_ramp(ramp, 12));
    picture_line(outline, 30, 4, 30, 30, sample_ramp(ramp, 9));
    frames.push_back(outline);
    for (int row = 24; row <= 33; ++row) {
        int icon_ramp = row == 24 ? 1 : row == 25 ? 6 : row <= 27 ? 9 : row <= 32 ? 3 : 13;
        // The selected icon goes first to fit the numbering: row 24 gives frames 1 and 2, row 33
        // gives 19 and 20.
        for (int selected = 1; selected >= 0; --selected) {
            ShapePicture p = MakeShapePicture(5, 7, 2, 3);
            // The icon's form depends on the row: a thin bar up to 27, a triangle for 28-32 whose
            // width grows 1, 3, 5 as y / 3 steps up, and a disc for 33.
            if (row <= 27)
                picture_rect(p, 2, 0, 2, 6, sample_ramp(icon_ramp, selected ? 15 : 7));
            else if (row <= 32)
                for (int y = 0; y < 7; ++y)
                    picture_rect(p, 2 - y / 3, y, 2 + y / 3, y,
                                 sample_ramp(icon_ramp, selected ? 15 : 7));
            else
                picture_disc(p, 2, 3, 2.2, icon_ramp, selected ? 15 : 7, selected ? 11 : 4);
            frames.push_back(p);
        }
    }
    return frames;
}

// The damage report's mark of each component (frames 21-29): a small red cross, centred.
std::vector<ShapePicture> ComponentMarkFrames() {
    std::vector<ShapePicture> frames;
    for (int c = 0; c < SAMPLE_COMPONENT_MARKS; ++c) {
        ShapePicture p = MakeShapePicture(5, 5, 2, 2);
        picture_line(p, 0, 2, 4, 2, sample_ramp(1, 14));
        picture_line(p, 2, 0, 2, 4, sample_ramp(1, 14));
        frames.push_back(p);
    }
    return frames;
}

// The whole weapons-page shape, each frame's top-left pixel its marker.
Bytes WeaponsPage(int ramp) {
    // The icons must come first: their 21 frames put the first component mark at frame 21.
    std::vector<ShapePicture> frames = WeaponIconFrames(ramp);
    for (ShapePicture& mark : ComponentMarkFrames())
        frames.push_back(mark);
    // Markers are written after the drawing so that no icon or outline covers them, and after both
    // lists are joined so that f is the final frame number.
    for (size_t f = 0; f < frames.size(); ++f)
        picture_put(frames[f], 0, 0, sample_weapon_frame_marker(int(f)));
    return WriteShape(frames);
}

// ---- Ships: a small point model seen from the directions the projection picks frames by ----

struct ModelPoint {
    double x, y, z; // right, up, forward
    int shade;
};

// Adds points on the surface: `steps` around the y axis by steps / 2 + 1 from pole to pole, 333 in
// all with the default 24 once the axis points are counted. Large bodies pass more steps, since
// the same count spread over more pixels would leave gaps.
void Ellipsoid(std::vector<ModelPoint>& out, double cx, double cy, double cz, double rx, double ry,
               double rz, int shade, int steps = 24) {
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j <= steps / 2; ++j) {
            double a = i * 2 * kPi / steps, b = j * kPi / (steps / 2) - kPi / 2;
            out.push_back({cx + rx * std::cos(b) * std::cos(a), cy + ry * std::sin(b),
                           cz + rz * std::cos(b) * std::sin(a), shade});
        }
    // A line of 21 points along the length, so the body has points through its middle as well as
    // on its skin.
    for (int k = -10; k <= 10; ++k)
        out.push_back({cx, cy, cz + rz * k / 10.0, shade});
}

// A level sheet of points half a unit apart, with a straight back edge and a front edge that
// slopes from z_front0 at x0 to z_front1 at x1. The left wing runs from -4 to 2 over x -12..0, so
// at x = -6 it reaches from z -6 to -1.
void Plate(std::vector<ModelPoint>& out, double x0, double x1, double z_back, double z_front0,
           double z_front1, double y, int shade) {
    for (double x = x0; x <= x1; x += 0.5) {
        // The lower bound on the divisor keeps a plate of no width from dividing by zero.
        double t = (x - x0) / std::max(1e-9, x1 - x0);
        double front = z_front0 + (z_front1 - z_front0) * t;
        for (double z = z_back; z <= front; z += 0.5)
            out.push_back({x, y, z, shade});
    }
}

// Models lie along z with the nose at the positive end. The fighter's body ends at z -12 and the
// missile's at -6; sample_flare_lists repeats those two numbers, so they must change together. Any
// kind other than 0 or 1 gives the capital ship.
std::vector<ModelPoint> ShipModel(int kind) {
    std::vector<ModelPoint> m;
    if (kind == 0) { // fighter
        Ellipsoid(m, 0, 0, 0, 2.5, 2, 12, 9);
        Ellipsoid(m, 0, 1.8, 4, 1.2, 1, 2.5, 14);
        Plate(m, -12, 0, -6, -4, 2, 0, 7);
        Plate(m, 0, 12, -6, 2, -4, 0, 7);
        for (double y = 0; y <= 5; y += 0.5)
            for (double z = -10; z <= -6 + y * 0.4; z += 0.5)
                m.push_back({0, y, z, 11});
    } else if (kind == 1) { // missile
        Ellipsoid(m, 0, 0, 0, 1, 1, 6, 12);
        Plate(m, -3, 3, -6, -4, -4, 0, 8);
        for (double y = -3; y <= 3; y += 0.5)
            for (double z = -6; z <= -4; z += 0.5)
                m.push_back({0, y, z, 8});
    } else { // capital ship
        Ellipsoid(m, 0, 0, 0, 7, 4, 28, 8, 96);
        Plate(m, -9, 9, -22, 18, 18, 1.5, 10);
        Ellipsoid(m, 0, 5, -8, 2.5, 3, 5, 13, 48);
        Ellipsoid(m, -6, -1, -20, 2.5, 2.5, 6, 6, 48);
        Ellipsoid(m, 6, -1, -20, 2.5, 2.5, 6, 6, 48);
    }
    return m;
}

// The view direction of a frame: elevation (90 from above) and heading in degrees.
void FrameDirection(int frame, double* elevation, double* heading) {
    // Frames 1-35 are five rings of seven headings, 0 to 180 degrees in steps of 30; 0 and below
    // look from straight above, 36 and up from straight below. The second and fourth rings run
    // backwards, so neighbouring numbers are neighbouring views: frame 7 is (60, 180), frame 8
    // (30, 180), frame 14 (30, 0) and frame 15 (0, 0).
    static const int kRing[5] = {60, 30, 0, -30, -60};
    int m = 0, ring = -1;
    if (frame <= 0) {
        *elevation = 90, *heading = 0;
        return;
    }
    if (frame >= 36) {
        *elevation = -90, *heading = 0;
        return;
    }
    if (frame <= 7)
        ring = 0, m = frame - 1;
    else if (frame <= 14)
        ring = 1, m = 14 - frame;
    else if (frame <= 21)
        ring = 2, m = frame - 15;
    else if (frame <= 28)
        ring = 3, m = 28 - frame;
    else
        ring = 4, m = frame - 29;
    *elevation = kRing[ring];
    *heading = 30.0 * m;
}

// The camera's axes for a frame: d from the ship toward the camera, r to the picture's right,
// u up the picture.
void FrameAxes(int frame, double d[3], double r[3], double u[3]) {
    double elevation, heading;
    FrameDirection(frame, &elevation, &heading);
    const double e = elevation * kPi / 180, h = heading * kPi / 180;
    // Heading 0 puts the camera ahead of the nose, 90 on the model's +x side and 180 behind it.
    d[0] = std::sin(h) * std::cos(e), d[1] = std::sin(e), d[2] = std::cos(h) * std::cos(e);
    double up[3] = {0, 1, 0};
    // Straight above or below, d is parallel to the y axis and the cross product would vanish,
    // leaving nothing to normalise. Taking forward as up avoids that and points the nose up the
    // picture in both frames.
    if (std::abs(elevation) >= 89) up[0] = 0, up[1] = 0, up[2] = 1;
    // right = up x d, then up = d x right.
    r[0] = up[1] * d[2] - up[2] * d[1], r[1] = up[2] * d[0] - up[0] * d[2],
    r[2] = up[0] * d[1] - up[1] * d[0];
    // up and d are not at right angles off the level ring: at elevation 60 the product has length
    // 0.5. Once r has unit length, u comes out as a unit vector without a step of its own.
    double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    for (int k = 0; k < 3; ++k)
        r[k] /= rl;
    u[0] = d[1] * r[2] - d[2] * r[1], u[1] = d[2] * r[0] - d[0] * r[2],
    u[2] = d[0] * r[1] - d[1] * r[0];
}

// Projects the model's points onto the frame's axes and paints them from far to near, so near
// parts cover far ones. The ship's origin falls on the hot spot at the middle of the picture.
ShapePicture RenderShip(int kind, int ramp, int frame, int size) {
    ShapePicture p = MakeShapePicture(size, size, size / 2, size / 2);
    double d[3], r[3], u[3];
    FrameAxes(frame, d, r, u);
    // The divisors leave a small margin around the models: 56 units of capital ship in 62, 12 of
    // missile in 14, 24 of fighter in 27. sample_flare_lists uses the same 14 and 27.
    const double scale = kind == 2 ? size / 62.0 : kind == 1 ? size / 14.0 : size / 27.0;
    // Every frame of every ship draws from these: built once.
    static const std::vector<ModelPoint> kModels[3] = {ShipModel(0), ShipModel(1), ShipModel(2)};
    const std::vector<ModelPoint>& model = kModels[std::clamp(kind, 0, 2)];
    struct Dot {
        double depth;
        int x, y, shade;
    };
    std::vector<Dot> dots;
    dots.reserve(model.size());
    for (const ModelPoint& q : model) {
        double sx = q.x * r[0] + q.y * r[1] + q.z * r[2];
        double sy = q.x * u[0] + q.y * u[1] + q.z * u[2];
        double depth = q.x * d[0] + q.y * d[1] + q.z * d[2];
        // Nearer points are brighter: a fighter point 12 units toward the camera gains 4 shades
        // and one 12 away loses 4. The sum can leave the ramp's range, so it is clamped to 3..15
        // when drawn.
        int shade = q.shade + int(std::lround(depth * 4.0 / (kind == 2 ? 28 : 12)));
        // Picture rows count downward, so the up coordinate is subtracted.
        dots.push_back({depth, size / 2 + int(std::lround(sx * scale)),
                        size / 2 - int(std::lround(sy * scale)), shade});
    }
    // Points of equal depth keep their order in the model, so later parts lie on top. An unstable
    // sort could order them differently from one library to the next and change the pixels.
    std::stable_sort(dots.begin(), dots.end(),
                     [](const Dot& a, const Dot& b) { return a.depth < b.depth; });
    for (const Dot& dot : dots)
        picture_put(p, dot.x, dot.y, sample_ramp(ramp, std::clamp(dot.shade, 3, 15)));
    return p;
}

// The target display's silhouettes: frame 0 intact, 1 damaged, 2 the outline. Each frame
// carries a marker pixel in column `frame` of its top row, so a wrong frame shows in a dump.
Bytes TargetSilhouettes(int kind, int ramp, int size) {
    // Frame 15 is the level view with heading 0, from ahead of the nose.
    const ShapePicture intact = RenderShip(kind, ramp, 15, size);
    std::vector<ShapePicture> frames(3, intact);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool solid = intact.at(x, y) != 255;
            // Speckles every third diagonal of the ship red: (1, 2) is coloured, (1, 3) is not.
            // Empty pixels are left alone, so the silhouette keeps its form.
            if (solid && (x + y) % 3 == 0) picture_put(frames[1], x, y, sample_ramp(1, 8));
            bool edge = false;
            // A solid pixel is edge if one of its four neighbours is empty or off the picture. The
            // test reads the intact picture, which this loop leaves unchanged.
            for (int k = 0; k < 4 && solid; ++k) {
                const int nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
                edge = edge || nx < 0 || ny < 0 || nx >= size || ny >= size ||
                       intact.at(nx, ny) == 255;
            }
            // Every pixel is written, the inner ones with 255, because this frame began as a full
            // copy of the intact ship.
            frames[2].pixels[size_t(y) * size_t(size) + size_t(x)] =
                edge ? sample_ramp(kGreys, 14) : 255;
        }
    // Markers go on last; earlier, the outline pass would have overwritten the one in frame 2.
    for (int f = 0; f < 3; ++f)
        picture_put(frames[size_t(f)], f, 0, SAMPLE_SILHOUETTE_MARKER);
    return WriteShape(frames);
}

// Decides the packet layout in sample_flight_ship_art: one entry per view for these types, one
// entry with all frames for the rest.
bool IsCapital(int type) {
    return (type >= 4 && type <= 8) || (type >= 14 && type <= 21);
}

Bytes FlareTable(bool missile) {
    return flare_table_entry(sample_flare_lists(missile));
}

} // namespace

// Gives each frame one flare, placed by projecting the model's tail point (0, 0, tail) with the
// axes RenderShip uses for the same frame number.
std::vector<std::vector<SampleFlare>> sample_flare_lists(bool missile) {
    // The tail of each point model, its sprite's scale and the world units per model unit.
    const double tail = missile ? -6 : -12;
    // Must equal RenderShip's scale for the same sprite size, or the flare drifts off the drawn
    // tail.
    const double scale = missile ? SAMPLE_MISSILE_SPRITE / 14.0 : SAMPLE_FIGHTER_SPRITE / 27.0;
    // Makes the tail lie 100 world units from the centre for a fighter (12 model units) and 20 for
    // a missile (6).
    const double world = missile ? 20.0 / 6 : 100.0 / 12;
    const int frames = missile ? SAMPLE_MISSILE_FRAMES : SAMPLE_FIGHTER_FRAMES;
    std::vector<std::vector<SampleFlare>> out;
    for (int f = 0; f < frames; ++f) {
        double d[3], r[3], u[3];
        FrameAxes(f, d, r, u);
        const double x = tail * r[2] * scale, y = -tail * u[2] * scale;
        int angle = 0;
        // Degrees in picture space, where y grows downward: 0 is right and 90 is down. In frame 0
        // the nose points up, so the tail gives 90. Adding 360 before the remainder turns -90 into
        // 270. A tail within half a pixel of the centre has no useful direction and keeps 0.
        if (std::abs(x) >= 0.5 || std::abs(y) >= 0.5)
            angle = (int(std::lround(std::atan2(y, x) * 180 / kPi)) + 360) % 360;
        SampleFlare flare;
        flare.kind = int16_t(missile ? 1 : 0);
        flare.size = int16_t(missile ? 96 : 128);
        // Positive when the tail is farther from the camera than the centre: a fighter gets 100 in
        // frame 15, from ahead, and -100 in frame 21, from behind.
        flare.depth = int16_t(std::lround(-tail * d[2] * world));
        flare.angle = int16_t(angle);
        flare.x = int16_t(std::lround(x));
        flare.y = int16_t(std::lround(y));
        out.push_back({flare});
    }
    return out;
}

// Writes one offset word per frame, then the lists of six-word flares. Two frames with one flare
// each need a 4-byte table and two 14-byte lists, so the offsets are 4 and 18. An empty list is
// just its end word.
Bytes flare_table_entry(const std::vector<std::vector<SampleFlare>>& frames) {
    Bytes lists;
    std::vector<size_t> starts;
    for (const std::vector<SampleFlare>& list : frames) {
        starts.push_back(lists.size());
        for (const SampleFlare& f : list)
            for (int16_t word : {f.kind, f.size, f.depth, f.angle, f.x, f.y})
                put_le16(lists, uint16_t(word));
        // The end word stands where the next flare's kind would be, so a kind of -1 cannot be
        // stored.
        put_le16(lists, uint16_t(0xffff)); // -1 ends the list
    }
    Bytes out;
    // The starts were counted from the first list; adding the table's length makes them count from
    // the start of the entry.
    const size_t table_bytes = 2 * frames.size();
    for (size_t start : starts)
        put_le16(out, uint16_t(table_bytes + start));
    out.insert(out.end(), lists.begin(), lists.end());
    return out;
}

// Adds ten entries: the four views, damage marks, the one-pixel shape, windows, gauges and lights,
// the hangar fighter and the weapons page. Unlike the drawing helpers, which clamp, it refuses an
// unknown type and leaves the packet untouched. error may be null, packet may not.
bool sample_cockpit_packet(int cockpit_type, PacketWriter* packet, std::string* error) {
    if (cockpit_type < 0 || cockpit_type >= SAMPLE_COCKPIT_TYPES) {
        if (error) *error = "no sample cockpit of type " + std::to_string(cockpit_type);
        return false;
    }
    const int ramp = sample_cockpit_ramp(cockpit_type);
    for (int view = 0; view < 4; ++view)
        packet_add_lzw(*packet, sample_cockpit_picture(cockpit_type, view));
    packet_add_stored(*packet, DamageMarks());
    packet_add_stored(*packet, Mark());
    packet_add_stored(*packet, cockpit_windows_entry(sample_cockpit_windows(cockpit_type)));
    packet_add_stored(*packet, CockpitArt(cockpit_type, ramp));
    packet_add_stored(*packet, sample_hangar_fighter(cockpit_type));
    packet_add_stored(*packet, WeaponsPage(ramp));
    return true;
}

Bytes sample_space_sprites() {
    std::vector<ShapePicture> frames;
    // Frame base 0 is the nearest dust, 12 the farthest; the low two bits twinkle.
    static const int kDustSize[4] = {3, 2, 2, 1};
    for (int variant = 0; variant < 2; ++variant)
        for (int frame = 0; frame < 16; ++frame) {
            // A frame number is a distance base (0, 4, 8, 12) plus a twinkle step of 0-3. Frame 6
            // is 2 pixels wide with twinkle 2; it gets shade 13 in the grey set and 11 in the dust
            // ramp, whose copies start at frame 16.
            const int size = kDustSize[frame / 4];
            const int twinkle = frame % 4;
            ShapePicture p = MakeShapePicture(size, size, size / 2, size / 2);
            const int ramp = variant ? SAMPLE_RAMP_DUST : kGreys;
            picture_rect(p, 0, 0, size - 1, size - 1,
                         sample_ramp(ramp, 9 + twinkle + (variant ? 0 : 2)));
            frames.push_back(p);
        }
    // Stars follow the 32 dust frames as 32-37: three single points of rising brightness, then the
    // same three with grey arms.
    for (int star = 0; star < 6; ++star) {
        ShapePicture p = MakeShapePicture(3, 3, 1, 1);
        picture_put(p, 1, 1, sample_ramp(SAMPLE_RAMP_FAR_STAR, 13 + star % 3));
        if (star >= 3) {
            picture_put(p, 0, 1, sample_ramp(kGreys, 9));
            picture_put(p, 2, 1, sample_ramp(kGreys, 9));
            picture_put(p, 1, 0, sample_ramp(kGreys, 9));
            picture_put(p, 1, 2, sample_ramp(kGreys, 9));
        }
        frames.push_back(p);
    }
    return WriteShape(frames);
}

// Any number other than 0 or 1 draws the moon, so a further backdrop needs a branch of its own
// before that.
Bytes sample_backdrop_art(int art) {
    if (art == 0) { // a ringed planet
        ShapePicture p = MakeShapePicture(56, 40, 28, 20);
        picture_disc(p, 28, 20, 15, 5, 12, 4);
        // The ring is drawn after the disc and so crosses in front of it. Division by 6 tilts it
        // by 4 rows at each end, and the shade falls from 14 in the middle to 8 at the tips.
        for (int k = -26; k <= 26; ++k)
            picture_put(p, 28 + k, 20 + k / 6, sample_ramp(3, 14 - std::abs(k) / 4));
        return WriteShape({p});
    }
    if (art == 1) { // a violet nebula
        ShapePicture p = MakeShapePicture(64, 40, 32, 20);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x) {
                // The waves in v break up the cloud, while fall drops from 1 at the centre to 0 on
                // the ellipse that touches the picture's sides. At (32, 20) v is about -0.13, so
                // the sum 0.87 passes the 0.7 limit and the pixel gets shade 11.
                double v = std::sin(x * 0.21) * std::cos(y * 0.33) + std::sin((x + y) * 0.11);
                double fall = 1.0 - std::hypot((x - 32) / 32.0, (y - 20) / 20.0);
                if (fall <= 0 || v + fall < 0.7) continue;
                picture_put(p, x, y, sample_ramp(13, int(3 + 8 * fall)));
            }
        return WriteShape({p});
    }
    ShapePicture p = MakeShapePicture(24, 24, 12, 12); // a grey moon
    picture_disc(p, 12, 12, 11, kGreys, 13, 5);
    picture_disc(p, 8, 9, 2.5, kGreys, 6, 7);
    picture_disc(p, 15, 15, 1.8, kGreys, 6, 7);
    return WriteShape({p});
}

bool sample_flight_ship_art(int type, PacketWriter* packet, std::string* error) {
    const int ramp = sample_ship_ramp(type);
    // Tested before the range check below, which would turn away types 28-31.
    if (type == SAMPLE_MISSILE_ART_TYPE || (type >= 28 && type <= 31)) {
        std::vector<ShapePicture> frames;
        for (int f = 0; f < SAMPLE_MISSILE_FRAMES; ++f)
            frames.push_back(RenderShip(1, ramp, f, SAMPLE_MISSILE_SPRITE));
        packet_add_lzw(*packet, WriteShape(frames));
        packet_add_stored(*packet, TargetSilhouettes(1, ramp, 32));
        packet_add_stored(*packet, FlareTable(true));
        return true;
    }
    if (type < 0 || type > 21) {
        if (error) *error = "no sample art for ship type " + std::to_string(type);
        return false;
    }
    if (IsCapital(type)) {
        // Capital ships have one entry per view, with the silhouettes after the last view and no
        // flare table.
        for (int view = 0; view < SAMPLE_CAPITAL_VIEWS; ++view)
            packet_add_lzw(*packet, WriteShape({RenderShip(2, ramp, view, 64)}));
        packet_add_lzw(*packet, TargetSilhouettes(2, ramp, 48));
        return true;
    }
    std::vector<ShapePicture> frames;
    for (int f = 0; f < SAMPLE_FIGHTER_FRAMES; ++f)
        frames.push_back(RenderShip(0, ramp, f, SAMPLE_FIGHTER_SPRITE));
    packet_add_lzw(*packet, WriteShape(frames));
    packet_add_stored(*packet, TargetSilhouettes(0, ramp, 48));
    packet_add_stored(*packet, FlareTable(false));
    return true;
}

// Keeps the types that sample_mission_ship_types does not list, so sample_add_flight_scene leaves
// the listed ones alone. If the missions use 0 and 1, the result is 2, 3 and the missile type.
std::vector<int> sample_flight_extra_ship_types() {
    std::vector<int> types;
    const std::vector<int>& missions = sample_mission_ship_types();
    for (int type : {0, 1, 2, 3, SAMPLE_MISSILE_ART_TYPE})
        if (std::find(missions.begin(), missions.end(), type) == missions.end())
            types.push_back(type);
    return types;
}

// Containers stored before a failure stay in the set; there is no rollback, so a false result
// means the set is incomplete.
bool sample_add_flight_scene(SampleData& set, std::string* error) {
    for (int t = 0; t < SAMPLE_COCKPIT_TYPES; ++t) {
        PacketWriter cockpit;
        if (!sample_cockpit_packet(t, &cockpit, error)) return false;
        char name[24];
        std::snprintf(name, sizeof name, "COCKPIT%d.PAK", t);
        if (!sample_put_container(set, SAMPLE_COCKPIT_FILE_BASE + t, name, cockpit, error))
            return false;
    }
    // The sprites are added first, so backdrop n follows as entry n + 1.
    PacketWriter sprites;
    packet_add_lzw(sprites, sample_space_sprites());
    for (int art = 0; art < SAMPLE_BACKDROP_ARTS; ++art)
        packet_add_stored(sprites, sample_backdrop_art(art));
    if (!sample_put_container(set, SAMPLE_SPACE_SPRITE_FILE, SAMPLE_SPACE_SPRITE_NAME, sprites,
                              error))
        return false;
    for (int type : sample_flight_extra_ship_types()) {
        PacketWriter art;
        if (!sample_flight_ship_art(type, &art, error)) return false;
        char name[24];
        std::snprintf(name, sizeof name, "SHIP%02d.VGA", type);
        if (!sample_put_container(set, SAMPLE_SHIP_ART_FILE_BASE + type, name, art, error))
            return false;
    }
    return true;
}
