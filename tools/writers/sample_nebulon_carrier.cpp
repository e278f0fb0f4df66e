/*
 * Draws the carrier's rooms, figures and talking heads and writes them as one archive per scene,
 * together with the spoken lines and a preferences file. The scene functions each return a chunk
 * list made of Canvas drawings, and sample_nebulon_carrier_write saves those lists. The remaining
 * public functions supply what other writers need: the campaign chunks and the colour tables go
 * into lists the caller owns, and the debriefing and funeral scenes are returned as data. All
 * drawing uses indices into the palette of sample_nbl_carrier_colours, so the ramps and the
 * numbers in the drawing calls must change together.
 */
#include "tools/writers/sample_nebulon_carrier.h"

#include "nebulon/nbl_font.h"
#include "tools/writers/sample_canvas.h"
#include "tools/writers/sample_nebulon_sound.h"
#include "tools/writers/writer_io.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Eight ramps of 16 shades start at the multiples of 16 from 0 to 112, so a ramp's base plus 0 to
// 15 picks a shade. Indices 128 to 254 stay black, and 255 is the near white of captions and
// highlights.
MacColours sample_nbl_carrier_colours() {
    MacColours c{};
    for (int i = 0; i < 16; ++i) {
        c[size_t(i)] = {uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)};
        c[size_t(16 + i)] = {uint8_t(60 + i * 9), uint8_t(36 + i * 6), uint8_t(20 + i * 3)};
        c[size_t(32 + i)] = {uint8_t(30 + i * 6), uint8_t(44 + i * 8), uint8_t(70 + i * 10)};
        c[size_t(48 + i)] = {uint8_t(120 + i * 8), uint8_t(80 + i * 7), uint8_t(60 + i * 5)};
        c[size_t(64 + i)] = {uint8_t(10 + i * 3), uint8_t(60 + i * 12), uint8_t(30 + i * 5)};
        c[size_t(80 + i)] = {uint8_t(100 + i * 10), uint8_t(20 + i * 3), uint8_t(20 + i * 3)};
        c[size_t(96 + i)] = {uint8_t(120 + i * 8), uint8_t(100 + i * 7), uint8_t(30 + i * 3)};
        c[size_t(112 + i)] = {uint8_t(50 + i * 5), uint8_t(60 + i * 6), uint8_t(30 + i * 3)};
    }
    c[255] = {250, 250, 250};
    return c;
}

namespace {

// A drawing surface that can turn itself into a frame. Frame() copies the pixels, so one canvas
// can be drawn on further, or used for several frames, without changing those already taken.
struct Canvas : SampleCanvas {
    using SampleCanvas::SampleCanvas;
    NblFrameSpec Frame(int x = 0, int y = 0) const {
        return {int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 2, p};
    }
};

CmfChunk Shape(const char* type, uint32_t id, const std::vector<NblFrameSpec>& frames) {
    return {type, id, frame_set_bytes(frames), false};
}

// A standing figure of `w` x `h`: head, uniform and arms, the arm raised by `pose`.
Canvas Figure(int w, int h, int pose, bool lit) {
    Canvas f(w, h);
    // The head's radius has a floor of 4 so that the small walker keeps a visible head: a width of
    // 16 would give only 2, while a width of 53 gives 8.
    const int cx = w / 2, head = std::max(4, w / 6);
    f.Disc(cx, head + 1, head, uint8_t(lit ? 60 : 54));
    f.Rect(cx - w / 4, 2 * head + 2, w / 2, h - 2 * head - 2, uint8_t(lit ? 122 : 116));
    // The pose moves an arm down by 0, 3 or 6 pixels and the other arm is one step ahead, so the
    // swing repeats after three poses.
    const int arm = 2 * head + 4 + (pose % 3) * 3;
    f.Rect(cx - w / 4 - 3, arm, 3, h / 3, uint8_t(lit ? 58 : 52));
    f.Rect(cx + w / 4, 2 * head + 4 + ((pose + 1) % 3) * 3, 3, h / 3, uint8_t(lit ? 58 : 52));
    // The near-white outline and the brighter shades mark the figure as selected.
    if (lit) f.Outline(0, 0, w, h, 255);
    return f;
}

// A talking head filling the picture: frame 0 the face, 1..10 mouths, 11..20 eyes, 21 the
// debriefing's face (each later frame only the part it changes).
std::vector<NblFrameSpec> Head(uint8_t uniform) {
    // The order in which frames are added fixes their numbers, so a new frame in the middle would
    // shift the later ones. Mouth and eye frames carry offsets that put them on the face: both are
    // centred on column 160, as the head is.
    std::vector<NblFrameSpec> frames;
    Canvas face(320, 240);
    face.Rect(100, 170, 120, 70, uniform);
    face.Disc(160, 110, 62, 56);
    face.Rect(110, 40, 100, 22, 18);
    frames.push_back(face.Frame());
    for (int m = 0; m < 10; ++m) {
        Canvas mouth(40, 16);
        // The mouth opens from its middle outwards: m = 0 is a 2 x 2 dot, and m = 9 is 38 x 11
        // starting at 2, 4, which still fits the 40 x 16 canvas.
        mouth.Rect(20 - 2 * m, 8 - m / 2, 4 * m + 2, m + 2, 82);
        frames.push_back(mouth.Frame(140, 140));
    }
    for (int e = 0; e < 10; ++e) {
        Canvas eyes(90, 14);
        // The fifth and tenth eye frames are one pixel high, a blink; the pupils below shift by 0,
        // 2 or 4 pixels to change the gaze.
        const int open = e % 5 == 4 ? 1 : 6;
        eyes.Rect(8, 7 - open / 2, 20, open, 255);
        eyes.Rect(62, 7 - open / 2, 20, open, 255);
        eyes.Rect(15 + e % 3 * 2, 5, 5, 4, 1);
        eyes.Rect(69 + e % 3 * 2, 5, 5, 4, 1);
        frames.push_back(eyes.Frame(115, 92));
    }
    // Starts from a copy of the finished face, so this frame is a whole picture and not an overlay
    // like the mouths and eyes.
    Canvas stern = face;
    stern.Rect(115, 82, 90, 4, 16);
    frames.push_back(stern.Frame());
    return frames;
}

// A whole-screen room picture with a caption near its top.
Canvas Room(uint8_t wall, uint8_t floor, const char* caption) {
    // Wall and floor share the 240 rows as 150 and 90. Callers draw furniture on the returned
    // canvas, so it lands over this background and can also cover the caption.
    Canvas r(320, 240);
    r.Ramp(0, 0, 320, 150, wall);
    r.Ramp(0, 150, 320, 90, floor);
    r.Text(6, 4, 255, caption);
    return r;
}

// Frames of one colour over a rectangle growing by step: highlight ramps.
std::vector<NblFrameSpec> Glow(int count, int x, int y, int w, int h, uint8_t base) {
    std::vector<NblFrameSpec> frames;
    for (int k = 0; k < count; ++k) {
        Canvas g(w, h);
        // The rectangle keeps its size while its shade climbs by 2 a frame, the inner line one
        // step behind the outer. The limit of 15 keeps the colour inside its ramp: at k = 7 the
        // outer line would otherwise ask for 16, the first shade of the next one.
        g.Outline(0, 0, w, h, uint8_t(base + std::min(15, 2 * k + 2)));
        g.Outline(1, 1, w - 2, h - 2, uint8_t(base + std::min(15, 2 * k)));
        frames.push_back(g.Frame(x, y));
    }
    return frames;
}

std::vector<CmfChunk> RecRoom() {
    Canvas room = Room(32, 16, "REC ROOM");
    room.Rect(0, 30, 320, 46, 0); // the viewport onto the flight deck, the walker behind it
    room.Outline(0, 29, 320, 48, 40);
    room.Rect(250, 65, 68, 62, 36); // the barracks hatch
    room.Text(256, 90, 255, "BUNKS");
    room.Rect(268, 26, 52, 39, 66); // the ranking board
    room.Text(272, 40, 255, "RANK");
    room.Rect(0, 90, 70, 55, 8); // the simulator pod
    room.Text(8, 112, 255, "SIM");
    room.Rect(120, 150, 140, 20, 100); // the bar counter
    // Same size and place as the hatch painted into the room, so that drawing this second frame
    // over the first highlights it exactly.
    Canvas hatch(68, 62, 44);
    hatch.Outline(0, 0, 68, 62, 255);
    hatch.Text(6, 25, 255, "BUNKS");
    std::vector<NblFrameSpec> walker;
    for (int k = 0; k < 13; ++k) {
        Canvas w = Figure(16, 30, k, false);
        // The feet move towards each other and cross in a cycle of four frames: columns 4 and 9 at
        // k = 0, 7 and 6 at k = 3.
        w.Rect(4 + (k % 4), 26, 3, 4, 1);
        w.Rect(9 - (k % 4), 26, 3, 4, 1);
        walker.push_back(w.Frame());
    }
    // In each of the three pilots' sets the last frame is the lit one. A change to a loop's count
    // must therefore change the test beside it too.
    std::vector<NblFrameSpec> p0, p1, p2;
    for (int k = 0; k < 4; ++k)
        p0.push_back(Figure(43, 30, k, k == 3).Frame(173, 76));
    for (int k = 0; k < 5; ++k)
        p1.push_back(Figure(45, 92, k, k == 4).Frame(137, 99));
    for (int k = 0; k < 6; ++k)
        p2.push_back(Figure(53, 90, k, k == 5).Frame(254, 103));
    Canvas board = Room(32, 32, "PILOT RANKING");
    board.Rect(30, 22, 260, 206, 2);
    board.Outline(30, 22, 260, 206, 66);
    // Nine lines, 20 rows apart: the last is at row 218, inside the panel that ends at 228.
    for (int row = 0; row < 9; ++row)
        board.Rect(40, 58 + row * 20, 240, 1, 34);
    // Matches the 52 x 39 ranking board in the room. With its offset of 23, 11 it covers the board
    // at 268, 26 when the chunk is drawn at 245, 15.
    Canvas ranking(52, 39, 0);
    ranking.Outline(0, 0, 52, 39, 255);
    return {Shape("RCRM", 1, {room.Frame(), hatch.Frame(250, 65)}),
            Shape("RCRM", 3, {board.Frame()}),
            Shape("RCRM", 11, Glow(7, 0, 0, 70, 55, 64)),
            Shape("RCRM", 12, {ranking.Frame(23, 11)}),
            Shape("RCRM", 28, p2),
            Shape("RCRM", 29, p1),
            Shape("RCRM", 34, p0),
            Shape("RCRM", 49, walker)};
}

// The point each bunk's chunk is drawn from. The three bunk tables are parallel, with one row per
// bunk, so their rows must stay in the same order.
constexpr int kBunkPlace[8][2] = {{0, 55},   {0, 130},   {0, 70},   {0, 110},
                                  {240, 70}, {235, 130}, {215, 70}, {210, 110}};
// Each bunk's left, top, right and bottom on the screen. Right and bottom are exclusive, since the
// sizes below are plain differences: bunk 0 is 59 x 21.
constexpr int kBunkBox[8][4] = {{0, 71, 59, 92},    {0, 139, 68, 160},   {43, 74, 90, 90},
                                {11, 114, 88, 131}, {250, 73, 320, 90},  {244, 142, 320, 156},
                                {224, 75, 255, 88}, {226, 115, 320, 132}};
// The drawing points for the outlines, which differ from those of the sleepers; the offsets made
// from them may be negative, as for bunk 0 with 0 - 43 and 71 - 78.
constexpr int kOutlinePlace[8][2] = {{43, 78},  {44, 136},  {77, 77},  {75, 120},
                                     {243, 78}, {242, 137}, {219, 77}, {218, 120}};

std::vector<CmfChunk> Barracks() {
    Canvas room = Room(32, 16, "BARRACKS");
    room.Rect(235, 57, 25, 57, 36);
    room.Text(228, 48, 255, "BRIEF");
    room.Rect(50, 56, 35, 57, 36);
    room.Text(50, 48, 255, "REC");
    room.Rect(150, 110, 33, 37, 100);
    room.Text(143, 100, 255, "MEDALS");
    for (const auto& b : kBunkBox)
        room.Rect(b[0], b[1], b[2] - b[0], b[3] - b[1], 20);
    // One chunk holds the room and all its highlights, so the order matters: frame 0 is the room,
    // 1 to 8 the briefing door, 9 to 16 the rec room door and 17 to 21 the medals. Each Glow
    // rectangle repeats the numbers of the matching Rect above.
    std::vector<NblFrameSpec> ramps = {room.Frame()};
    for (const NblFrameSpec& f : Glow(8, 235, 57, 25, 57, 64))
        ramps.push_back(f);
    for (const NblFrameSpec& f : Glow(8, 50, 56, 35, 57, 64))
        ramps.push_back(f);
    for (const NblFrameSpec& f : Glow(5, 150, 110, 33, 37, 96))
        ramps.push_back(f);
    std::vector<CmfChunk> out = {Shape("RCRM", 13, ramps)};
    for (int k = 0; k < 8; ++k) {
        // An occupied bunk: a sleeper under a blanket (its own frames: breathing, turning).
        const int w = kBunkBox[k][2] - kBunkBox[k][0], h = kBunkBox[k][3] - kBunkBox[k][1];
        // Turns the screen position into an offset from the drawing point. Bunk 2 has its box at
        // 43, 74 and its point at 0, 70, so its frames get the offset 43, 4.
        const int x = kBunkBox[k][0] - kBunkPlace[k][0], y = kBunkBox[k][1] - kBunkPlace[k][1];
        const int frames = k == 7 ? 7 : (k == 0 || k == 5) ? 3 : 1;
        std::vector<NblFrameSpec> set;
        for (int f = 0; f < frames; ++f) {
            Canvas s(w, h);
            // The blanket's shade and the head's position move one step per frame, which gives the
            // sleeper its motion. Seven frames reach shade 124, still inside the ramp from 112.
            s.Rect(0, h / 3, w, h - h / 3, uint8_t(112 + 2 * f));
            s.Disc(6 + f, h / 3, std::min(5, h / 3), 56);
            set.push_back(s.Frame(x, y));
        }
        out.push_back(Shape("RCRM", uint32_t(15 + k), set));
    }
    // Unlike the sleepers, which have a chunk each, the outlines share one chunk, and the frame
    // number is the bunk number.
    std::vector<NblFrameSpec> outlines;
    for (int k = 0; k < 8; ++k) {
        const int w = kBunkBox[k][2] - kBunkBox[k][0], h = kBunkBox[k][3] - kBunkBox[k][1];
        Canvas o(w, h);
        o.Outline(0, 0, w, h, 96 + 15);
        outlines.push_back(
            o.Frame(kBunkBox[k][0] - kOutlinePlace[k][0], kBunkBox[k][1] - kOutlinePlace[k][1]));
    }
    out.push_back(Shape("RCRM", 45, outlines));
    std::vector<NblFrameSpec> lights, lamp;
    for (int k = 0; k < 3; ++k) {
        Canvas l(320, 4);
        // Five lamps per strip, at columns 20 to 260; the three frames differ only in brightness.
        for (int x = 20; x < 320; x += 60)
            l.Rect(x, 0, 20, 4, uint8_t(10 + 2 * k));
        lights.push_back(l.Frame());
        Canvas s(12, 12);
        s.Disc(6, 6, 5, uint8_t(k == 0 ? 8 : 80 + 5 * k));
        lamp.push_back(s.Frame());
    }
    out.push_back(Shape("RCRM", 23, lights));
    out.push_back(Shape("RCRM", 14, lamp));
    return out;
}

std::vector<CmfChunk> MedalCase() {
    Canvas box = Room(96, 16, "MEDALS");
    box.Rect(20, 30, 280, 180, 18);
    box.Outline(20, 30, 280, 180, 111);
    std::vector<NblFrameSpec> frames = {box.Frame()};
    // Ribbons 1..12 in two rows, then the fifteen award places in five columns of three, all
    // drawn at (-109, -77).
    for (int k = 0; k < 12; ++k) {
        // Adding 109, 77 cancels the drawing point, leaving plain screen positions: ribbon 0
        // appears at 40, 45, and ribbon 7, the second in the second row, at 80, 61.
        Canvas ribbon(30, 10);
        ribbon.Ramp(0, 0, 30, 10, uint8_t(k % 2 ? 80 : 32));
        ribbon.Rect(12, 0, 6, 10, 105);
        frames.push_back(ribbon.Frame(109 + 40 + (k % 6) * 40, 77 + 45 + (k / 6) * 16));
    }
    for (int k = 0; k < 13; ++k) {
        // Medals follow as frames 13 to 25 and fill the columns from top to bottom: number 4 is
        // the second in the second column, on screen at 98, 124.
        Canvas medal(24, 30);
        medal.Rect(8, 0, 8, 10, uint8_t(80 + k));
        medal.Disc(12, 19, 10, uint8_t(100 + k % 6));
        frames.push_back(medal.Frame(109 + 50 + (k / 3) * 48, 77 + 90 + (k % 3) * 34));
    }
    return {Shape("RCRM", 46, frames)};
}

// The conversations' pictures: the rec room's booth behind two pilots (asset 4), and the
// squadron leader's quarters (asset 3).
std::vector<CmfChunk> TalkingHeads() {
    Canvas booth = Room(32, 16, "");
    // Both are copied before anything is added, so the plain booth stays as frame 0 and each
    // side's backdrop differs only in its own block.
    Canvas left = booth, right = booth;
    left.Rect(0, 60, 120, 120, 20);
    right.Rect(200, 60, 120, 120, 20);
    return {Shape("RCRM", 2, {booth.Frame(), left.Frame(), right.Frame()}),
            Shape("TKHD", 6, Head(116)), Shape("TKHD", 7, Head(120))};
}
std::vector<CmfChunk> LeaderHead() {
    // The type and number RCRM 2 occur in the talking heads' archive too. That works because a
    // number has to be unique only within its own archive, and each list becomes a separate file.
    return {Shape("RCRM", 2, {Room(112, 16, "").Frame()}), Shape("TKHD", 11, Head(40))};
}

std::vector<NblFrameSpec> Frames(int count, int x, int y, int w, int h, uint8_t base) {
    std::vector<NblFrameSpec> out;
    for (int k = 0; k < count; ++k) {
        Canvas c(w, h);
        // The shade wraps after 16 frames, so in a set of 17 the last frame looks like the first
        // instead of leaving the ramp.
        c.Rect(0, 0, w, h, uint8_t(base + k % 16));
        c.Outline(0, 0, w, h, 255);
        out.push_back(c.Frame(x, y));
    }
    return out;
}

// The briefing room: the commander at the lectern (asset 5) and the map screen (asset 8).
std::vector<CmfChunk> Briefing() {
    Canvas hall = Room(32, 16, "BRIEFING ROOM");
    hall.Rect(60, 40, 200, 110, 66);
    Canvas screen = Room(64, 2, "");
    return {Shape("BRFG", 1, {hall.Frame()}),
            Shape("BRFG", 2, Frames(10, 0, 0, 40, 12, 80)),
            Shape("BRFG", 3, {hall.Frame(), screen.Frame()}),
            Shape("BRFG", 4, Frames(17, 0, 0, 60, 40, 48)),
            Shape("BRFG", 29, {hall.Frame()}),
            Shape("BRFG", 30, Frames(11, 0, 0, 20, 6, 64)),
            Shape("BRFG", 31, Frames(14, 0, 0, 60, 30, 48)),
            Shape("BRFG", 32, Frames(7, 0, 0, 30, 10, 96)),
            Shape("BRFG", 33, Frames(10, 0, 0, 6, 20, 64))};
}
std::vector<CmfChunk> BriefingMap() {
    Canvas panel = Room(32, 16, "NAV MAP");
    Canvas map(185, 210, 66);
    map.Outline(0, 0, 185, 210, 79);
    // The 7 x 7 markers carry an offset of -3, which puts their middle pixel on the point being
    // marked.
    return {Shape("BRFG", 3, {panel.Frame()}), Shape("BRFG", 27, {map.Frame(), map.Frame()}),
            Shape("BRFG", 28, Frames(8, -3, -3, 7, 7, 80))};
}
std::vector<CmfChunk> Debriefing() {
    Canvas office = Room(32, 16, "DEBRIEFING");
    Canvas desk(240, 60, 100);
    std::vector<NblFrameSpec> pilots;
    for (int k = 0; k < 8; ++k)
        pilots.push_back(Figure(40, 60, k, false).Frame());
    return {Shape("BRFG", 11, {office.Frame()}), Shape("BRFG", 12, {desk.Frame()}),
            Shape("BRFG", 13, pilots), Shape("BRFG", 14, Frames(11, 0, 0, 30, 10, 80))};
}
std::vector<CmfChunk> DebriefingHeads() {
    Canvas office = Room(32, 16, "");
    return {Shape("BRFG", 15, {office.Frame(), office.Frame()}), Shape("TKHD", 1, Head(40)),
            Shape("TKHD", 2, Head(116)), Shape("TKHD", 10, Head(120))};
}
std::vector<CmfChunk> Funeral() {
    Canvas deck = Room(1, 32, "HANGAR DECK");
    deck.Rect(110, 120, 100, 30, 112); // the flag-draped casket
    Canvas chaplain = Room(1, 32, "");
    return {Shape("BRFG", 19, {deck.Frame()}),
            Shape("BRFG", 20, {chaplain.Frame(), chaplain.Frame()}), Shape("TKHD", 1, Head(1)),
            Shape("TKHD", 10, Head(40))};
}

// The words repeat lines of sample_nbl_debriefing and sample_nbl_funeral_scenes in lower case
// without punctuation; a change to a text there needs the same change here. The casket scene's
// line has no entry.
const std::vector<SampleNblLine> kVoiced = {
    {"AIFF/camp.0/04/04020000.AIF", "good work out there pilot the raiders are scattered", 100},
    {"AIFF/camp.0/04/04020100.AIF", "get some rest you fly again at dawn", 100},
    {"AIFF/camp.0/00/00020000.AIF", "we commit our comrade to the stars", 90},
    {"AIFF/camp.0/00/00120000.AIF", "we lost a good wingman today", 90},
};

} // namespace

std::vector<int> sample_nbl_mission_scores() {
    return {0, 10, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

void sample_nebulon_carrier_chunks(std::vector<CmfChunk>* mission_archive) {
    // Bytes 40 to 55 take the sixteen scores, one byte each, so a score must not exceed 255; the
    // other bytes stay zero. With the table above, byte 41 is 10 and byte 42 is 20.
    Bytes campaign(128, 0);
    const std::vector<int> scores = sample_nbl_mission_scores();
    for (size_t i = 0; i < scores.size(); ++i)
        campaign[40 + i] = uint8_t(scores[i]);
    mission_archive->push_back({"CMP0", 2, campaign, false});
    mission_archive->push_back({"CMP0", 3, Bytes{5, 4, 0, 0}, false});
}

void sample_nebulon_carrier_cluts(std::vector<MacResource>* fork) {
    const MacColours colours = sample_nbl_carrier_colours();
    std::vector<std::pair<uint16_t, MacRgb>> bright, dim;
    for (size_t k = 0; k < 256; ++k) {
        bright.push_back({uint16_t(k), colours[k]});
        // Halving each component gives the darkened table: the near white of 250 becomes 125.
        dim.push_back(
            {uint16_t(k),
             {uint8_t(colours[k][0] / 2), uint8_t(colours[k][1] / 2), uint8_t(colours[k][2] / 2)}});
    }
    // Each number gets the bright table, and the number 10 higher gets the dim one. A new number
    // must not lie 10 above or below another in this list, or two tables would share one resource
    // number.
    for (int16_t id : {135, 136, 137, 150, 151, 170, 171, 172, 173, 190, 191, 193}) {
        fork->push_back({"clut", id, clut_bytes(bright, true)});
        fork->push_back({"clut", int16_t(id + 10), clut_bytes(dim, true)});
    }
}

NblSceneSpec sample_nbl_debriefing() {
    return {{
        nbl_scene_line(10, 0, 0, "Good work out there, pilot. The raiders are scattered.", "g2o3d2",
                       ""),
        nbl_scene_line(11, 0, 0, "Get some rest. You fly again at dawn.", "g2e3t2", ""),
    }};
}

std::vector<NblSceneSpec> sample_nbl_funeral_scenes() {
    const NblSceneSpec none;
    const NblSceneSpec eulogy{
        {nbl_scene_line(20, 0, 0, "We commit our comrade to the stars.", "w2e3", "")}};
    const NblSceneSpec casket{
        {nbl_scene_line(17, 0, 0, "The squadron stands in silence.", "", "")}};
    const NblSceneSpec wingman{
        {nbl_scene_line(20, 0, 0, "We lost a good wingman today.", "w2e3l2", "")}};
    // The position in this list identifies the scene, so the empty scenes are needed to hold
    // places 2 to 4 and keep the last two at 5 and 6.
    return {casket, eulogy, none, none, none, casket, wingman};
}

bool sample_nebulon_carrier_write(const std::string& dir, std::string* error) {
    auto write = [&](const std::string& name, const Bytes& bytes) {
        if (WriteBytesToFile(dir + "/" + name, bytes)) return true;
        *error = "can't write " + dir + "/" + name;
        return false;
    };
    // The whole array is built before the first write, so all the pictures are in memory at once.
    // Each entry pairs a file name with its own chunk list.
    const struct {
        const char* name;
        std::vector<CmfChunk> chunks;
    } archives[] = {
        {"CMFs/RecRoomScene.CMF", RecRoom()},
        {"CMFs/Barracks.CMF", Barracks()},
        {"CMFs/ViewMedals.CMF", MedalCase()},
        {"CMFs/Head10.CMF", LeaderHead()},
        {"CMFs/RRTalkingHeads.CMF", TalkingHeads()},
        {"CMFs/Briefing.CMF", Briefing()},
        {"CMFs/BRInterface.CMF", BriefingMap()},
        {"CMFs/DeBriefing.CMF", Debriefing()},
        {"CMFs/DeBriefingHeads.CMF", DebriefingHeads()},
        {"CMFs/Funeral.CMF", Funeral()},
    };
    // Stops at the first archive that can't be written, with `error` already set by the lambda;
    // earlier files remain.
    for (const auto& a : archives)
        if (!write(a.name, cmf_archive_bytes(a.chunks))) return false;
    if (!sample_nbl_write_spoken_lines(dir, kVoiced, 900, error)) return false;
    // A zeroed block in which only the occupied bunks are marked. Slots are 1112 bytes apart after
    // the first 10 bytes, so slot 2 is marked at byte 2234 and slot 7 at 7794, well inside the
    // block.
    Bytes prefs(9074, 0);
    for (int slot : kSampleNblUsedBunks)
        prefs[size_t(10 + 1112 * slot)] = 1;
    return write("Nebulon Preferences", prefs);
}
