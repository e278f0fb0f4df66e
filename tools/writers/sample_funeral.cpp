/*
 * Builds the funeral's two entries and swaps them into containers that already lie in the sample
 * data set. The art is twelve pictures drawn in code, each stamped last with its own marker block,
 * then packed as one shape. The scripts are assembled by name and joined behind a table of
 * offsets. Replacing an entry rebuilds its whole container from the bytes in the set, so both
 * containers must be there before sample_add_funeral runs.
 */
#include "tools/writers/sample_funeral.h"

#include "tools/writers/packet_writer.h"
#include "tools/writers/sample_drawing.h"
#include "tools/writers/sample_scenes.h"
#include "tools/writers/scene_assembler.h"
#include "tools/writers/shape_writer.h"

#include <vector>

// The order here is the order of the offset pairs in the script entry, so moving a name moves
// which script a given pair leads to.
const char* const kSampleFuneralScripts[SAMPLE_FUNERAL_SCRIPTS] = {
    "funeral-player-closing", "funeral-eulogy-1",        "funeral-eulogy-2",
    "funeral-eulogy-3",       "funeral-eulogy-4",        "funeral-wingman-closing",
    "funeral-wingman-eulogy",
};

namespace {

// Ramp 12 holds the markers; the drawings use the others.
constexpr int kMarkerRamp = 12;
// W is also the row stride where the deck writes its pixels directly, and W by H is the size by
// which a full view is recognised.
constexpr int W = 320, H = 128;

using Frames = std::vector<ShapePicture>;

// Returns false so that a caller can report and leave in one statement; a null error just drops
// the reason.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

bool FullView(const ShapePicture& p) {
    return p.width == W && p.height == H;
}

ShapePicture View() {
    return MakeShapePicture(W, H, 0, 0);
}

// The deck under the open bay: space shows through the opening (the star field behind it).
ShapePicture Deck() {
    ShapePicture p = View();
    // The wall ends at row 79 and the floor starts at row 80. Both fills must come before the
    // opening is cut, or they would paint over it.
    picture_rect(p, 0, 0, W - 1, 79, sample_ramp(7, 4));
    picture_rect(p, 0, 80, W - 1, H - 1, sample_ramp(0, 5));
    for (int x = 0; x < W; x += 32)
        picture_line(p, x, 80, x - 24, H - 1, sample_ramp(0, 7));
    // The bay's opening, where the casket goes.
    for (int y = 8; y <= 76; ++y)
        for (int x = 110; x <= 306; ++x)
            p.pixels[size_t(y) * W + size_t(x)] = SHAPE_WRITER_TRANSPARENT;
    // The frame runs one pixel outside the cleared area (columns 110 to 306, rows 8 to 76), so it
    // borders the opening without narrowing it.
    picture_box(p, 109, 7, 307, 77, sample_ramp(7, 10));
    return p;
}

ShapePicture Rail() {
    ShapePicture p = View();
    picture_rect(p, 0, 100, W - 1, 103, sample_ramp(0, 11));
    for (int x = 6; x < W; x += 40)
        picture_rect(p, x, 100, x + 2, 124, sample_ramp(0, 9));
    return p;
}

// The six of the honour guard; at attention they stand taller.
ShapePicture Guard(bool attention) {
    ShapePicture p = View();
    for (int g = 0; g < 6; ++g) {
        // Rows count downwards, so a top of 86 instead of 90 makes a guard at attention four
        // pixels taller on the same feet.
        const int x = 20 + 18 * g, feet = 120, top = attention ? 86 : 90;
        picture_disc(p, x, top - 4, 3.5, 1, 12, 9);
        picture_rect(p, x - 3, top, x + 3, feet - 10, sample_ramp(10, 6));
        picture_line(p, x - (attention ? 0 : 2), feet - 10, x - (attention ? 1 : 3), feet,
                     sample_ramp(10, 3));
        picture_line(p, x + (attention ? 0 : 2), feet - 10, x + (attention ? 1 : 3), feet,
                     sample_ramp(10, 3));
    }
    return p;
}

// Their rifles: at the side, or raised for the volley.
ShapePicture Rifles(bool raised) {
    ShapePicture p = View();
    for (int g = 0; g < 6; ++g) {
        // The step of 18 matches the guards', and the start of 24 against their 20 puts each rifle
        // one column beyond the body, which reaches three columns from its centre.
        const int x = 24 + 18 * g;
        if (raised)
            picture_line(p, x, 100, x + 8, 80, sample_ramp(3, 5));
        else
            picture_line(p, x, 118, x, 96, sample_ramp(3, 5));
    }
    return p;
}

ShapePicture Strut(int shade) {
    ShapePicture p = MakeShapePicture(14, H, 0, 0);
    picture_rect(p, 2, 0, 11, H - 1, sample_ramp(0, shade));
    // The left edge is three shades above the body: 7 on the strut of shade 4, 9 on the one of
    // shade 6.
    picture_line(p, 2, 0, 2, H - 1, sample_ramp(0, shade + 3));
    return p;
}

ShapePicture Casket() {
    // The last two arguments are half the width and height, as they are for the smoke puff; keep
    // them in step if the size changes.
    ShapePicture p = MakeShapePicture(48, 18, 24, 9);
    picture_rect(p, 0, 3, 47, 17, sample_ramp(0, 10));
    picture_rect(p, 4, 0, 43, 5, sample_ramp(4, 9)); // the flag over it
    picture_rect(p, 18, 0, 29, 5, sample_ramp(1, 12));
    return p;
}

ShapePicture Smoke() {
    ShapePicture p = MakeShapePicture(16, 16, 8, 8);
    picture_disc(p, 8, 8, 7, 0, 14, 8);
    return p;
}

// Before the speaker in the eulogy: the casket under its flag, then the candles beside it.
ShapePicture EulogyCasket() {
    ShapePicture p = View();
    picture_rect(p, 80, 104, 240, H - 1, sample_ramp(0, 9));
    picture_rect(p, 90, 100, 230, 108, sample_ramp(4, 9));
    return p;
}

ShapePicture Candles() {
    ShapePicture p = View();
    for (int x : {50, 270}) {
        picture_rect(p, x - 2, 90, x + 2, H - 1, sample_ramp(0, 14));
        picture_disc(p, x, 86, 2.5, 3, 15, 11);
    }
    return p;
}

Frames FuneralFrames() {
    // A picture's place in this list is its frame number and also picks its marker, so the order
    // must follow the header's numbering and the count must stay SAMPLE_FUNERAL_FRAMES.
    return {Deck(),   Rail(),     Guard(false), Guard(true),  Rifles(false),  Rifles(true),
            Strut(4), Strut(6),   Casket(),     Smoke(),      EulogyCasket(), Candles()};
}

// The container's entries as they lie, with `entry` replaced by `data` packed with LZW.
bool ReplaceEntry(SampleData& set, const std::string& name, int entry, const Bytes& data,
                  std::string* error) {
    const std::string path = std::string(SAMPLE_DATA_FOLDER) + "/" + name;
    auto it = set.files.find(path);
    if (it == set.files.end()) return Fail(error, path + " is not written yet");
    const Bytes& bytes = it->second;
    if (bytes.size() < 8) return Fail(error, path + " is too short for a container");
    auto le32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    const uint32_t end = le32(0);
    const uint32_t first = le32(4) & PACKET_WRITER_MAX_OFFSET;
    // These checks come before the loop because le32 does no bounds check of its own: with the
    // first entry inside the data, the whole descriptor table is too.
    if (end > bytes.size() || first < 8 || first > end || (first - 4) % 4 != 0)
        return Fail(error, path + ": its descriptors do not read back");
    // The table starts at byte 4 and runs up to the first entry, so its length gives the count: a
    // first offset of 44 means (44 - 4) / 4 = 10 entries.
    const int count = int((first - 4) / 4);
    if (entry < 0 || entry >= count)
        return Fail(error, path + " has no entry " + std::to_string(entry));
    PacketWriter packet;
    for (int i = 0; i < count; ++i) {
        const uint32_t descriptor = le32(4 + 4 * size_t(i));
        const uint32_t start = descriptor & PACKET_WRITER_MAX_OFFSET;
        // Descriptors hold no length; an entry ends where the next one starts, and the last ends
        // at the container's end. The top byte of a descriptor is handed on unchanged for the
        // entries that are kept.
        const uint32_t next =
            i + 1 < count ? le32(8 + 4 * size_t(i)) & PACKET_WRITER_MAX_OFFSET : end;
        if (start > next || next > end)
            return Fail(error, path + ": entry " + std::to_string(i) + " does not read back");
        if (i == entry)
            packet_add_lzw(packet, data);
        else
            packet_add_raw(packet, uint8_t(descriptor >> 24),
                           Bytes(bytes.begin() + start, bytes.begin() + next));
    }
    std::string why;
    // The result overwrites the vector that bytes refers to, so this must wait until the kept
    // entries have been copied out.
    if (!packet_build(packet, &it->second, &why)) return Fail(error, path + ": " + why);
    return true;
}

} // namespace

uint8_t sample_funeral_marker(int frame) {
    return sample_ramp(kMarkerRamp, frame);
}

void sample_funeral_marker_at(int frame, int* x, int* y) {
    // Drawn once, on the first call, and used just for the pictures' sizes. A frame number out of
    // range gives (0, 0), as a small picture does.
    static const Frames frames = FuneralFrames();
    const bool full = frame >= 0 && frame < SAMPLE_FUNERAL_FRAMES && FullView(frames[frame]);
    *x = full ? 2 + 4 * frame : 0;
    *y = full ? 1 : 0;
}

Bytes sample_funeral_art() {
    Frames frames = FuneralFrames();
    for (int f = 0; f < SAMPLE_FUNERAL_FRAMES; ++f) {
        int x = 0, y = 0;
        sample_funeral_marker_at(f, &x, &y);
        // Stamped after the drawing so that nothing covers it. Full views may lie over one
        // another, so their blocks stand four columns apart: frame 0 at column 2, frame 11 at
        // column 46.
        picture_rect(frames[f], x, y, x + 1, y + 1, sample_funeral_marker(f));
    }
    return WriteShape(frames);
}

bool sample_funeral_scripts(Bytes* entry, std::string* error) {
    Bytes body;
    std::vector<uint32_t> offsets;
    // Two 4-byte offsets for each of seven scripts make 56 bytes, so the first records start at
    // 56; if they take 100 bytes, their strings start at 156.
    const uint32_t header = SAMPLE_FUNERAL_SCRIPTS * 2 * 4;
    for (const char* name : kSampleFuneralScripts) {
        SceneScriptBytes script;
        if (!sample_scene_script(name, &script, error)) return false;
        offsets.push_back(header + uint32_t(body.size()));
        body.insert(body.end(), script.records.begin(), script.records.end());
        offsets.push_back(header + uint32_t(body.size()));
        body.insert(body.end(), script.strings.begin(), script.strings.end());
    }
    // The output is touched only after all scripts have assembled, so a failure above leaves it as
    // it was.
    entry->clear();
    for (uint32_t offset : offsets)
        put_le32(*entry, offset);
    entry->insert(entry->end(), body.begin(), body.end());
    return true;
}

bool sample_add_funeral(SampleData& set, std::string* error) {
    Bytes scripts;
    // Assembled before either container is changed, so a script error leaves the set alone. If the
    // art replacement fails later, the scene file already holds the new scripts.
    if (!sample_funeral_scripts(&scripts, error)) return false;
    return ReplaceEntry(set, SAMPLE_SCENE_NAME, SAMPLE_FUNERAL_SCRIPT_ENTRY, scripts, error) &&
           ReplaceEntry(set, SAMPLE_SCENE_ART_NAME, SAMPLE_FUNERAL_ART_ENTRY, sample_funeral_art(),
                        error);
}
