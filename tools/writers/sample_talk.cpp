#include "tools/writers/sample_talk.h"

#include "tools/writers/sample_drawing.h"
#include "tools/writers/sample_scenes.h"
#include "tools/writers/scene_assembler.h"

#include <cmath>

namespace {

constexpr int kFaceWidth = 320, kFaceHeight = 128;
constexpr int kMouthWidth = 17, kMouthHeight = 9;
constexpr int kEyesWidth = 41, kEyesHeight = 9;
constexpr int kStoryFields = 5;

// Ramps the faces use: skin, hair and the collar of each set (the markers' ramps 6 and 7 are
// left out).
int SkinRamp(int set) {
    return 11 + set % 3;
}
int HairRamp(int set) {
    return 1 + set % 5;
}

ShapePicture DrawHead(int set) {
    ShapePicture p = MakeShapePicture(kFaceWidth, kFaceHeight, 0, 0);
    picture_rect(p, 120, 100, 200, 127, sample_ramp(8 + set % 2, 6)); // the collar
    picture_disc(p, 160, 72, 38, SkinRamp(set), 12, 7);
    picture_rect(p, 124, 32, 196, 44 + set % 4 * 2, sample_ramp(HairRamp(set), 5));
    picture_rect(p, 122, 66, 125, 80, sample_ramp(SkinRamp(set), 6)); // the ears
    picture_rect(p, 195, 66, 198, 80, sample_ramp(SkinRamp(set), 6));
    picture_line(p, 160, 68, 158, 80, sample_ramp(SkinRamp(set), 5)); // the nose
    return p;
}

// Mouth shape 0 closed .. 9 wide open; its marker at the frame's top-left.
ShapePicture DrawMouth(int shape) {
    ShapePicture p = MakeShapePicture(kMouthWidth, kMouthHeight, -SAMPLE_MOUTH_MARKER_DX,
                                      -SAMPLE_MOUTH_MARKER_DY);
    const int open = shape % 5, wide = 4 + shape / 2;
    picture_rect(p, 8 - wide, 4 - open / 2, 8 + wide, 4 + (open + 1) / 2, sample_ramp(9, 3));
    picture_box(p, 8 - wide, 4 - open / 2, 8 + wide, 4 + (open + 1) / 2, sample_ramp(9, 8));
    picture_put(p, 0, 0, sample_mouth_marker(shape));
    return p;
}

// Eye code 0 open .. 15: the lids lower and the gaze moves with the code.
ShapePicture DrawEyes(int code) {
    ShapePicture p =
        MakeShapePicture(kEyesWidth, kEyesHeight, -SAMPLE_EYE_MARKER_DX, -SAMPLE_EYE_MARKER_DY);
    const int lid = code % 4, look = code / 4 - 1;
    for (int side : {-1, 1}) {
        const int cx = 20 + side * 12;
        picture_rect(p, cx - 5, 2 + lid, cx + 5, 7, sample_ramp(0, 15));
        if (lid < 3) picture_rect(p, cx + look - 1, 3 + lid, cx + look + 1, 6, sample_ramp(4, 3));
    }
    picture_put(p, 0, 0, sample_eye_marker(code));
    return p;
}

void PutRecordFields(Bytes& out, const int (&fields)[kStoryFields]) {
    for (int v : fields)
        put_le16(out, uint16_t(int16_t(v)));
}

// The actor scripts of a story set: the backdrop pans, a ship flies across, a second speaker
// waits, then the ships part.
Bytes Move(char command, char property, int value) {
    Bytes b = {uint8_t(command), uint8_t(property)};
    put_le16(b, uint16_t(int16_t(value)));
    return b;
}
Bytes Word(char command, int value) {
    Bytes b = {uint8_t(command)};
    put_le16(b, uint16_t(int16_t(value)));
    return b;
}
// 'X': x, y, rotation, scale and flip at once.
Bytes Place(int x, int y, int rotation, int scale, int flip) {
    Bytes b = {uint8_t('X')};
    for (int v : {x, y, rotation, scale, flip})
        put_le16(b, uint16_t(int16_t(v)));
    return b;
}
Bytes Frames(char command, std::initializer_list<int> frames) {
    Bytes b = {uint8_t(command)};
    for (int f : frames)
        b.push_back(uint8_t(f));
    b.push_back(0xFF);
    return b;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    out.push_back(0);
    return out;
}

} // namespace

uint8_t sample_mouth_marker(int shape) {
    return uint8_t(SAMPLE_MOUTH_MARKER_BASE + shape);
}
uint8_t sample_eye_marker(int code) {
    return uint8_t(SAMPLE_EYE_MARKER_BASE + code);
}

Bytes SampleFaceSetShape(int set) {
    std::vector<ShapePicture> frames = {DrawHead(set)};
    for (int m = 0; m < SAMPLE_MOUTH_SHAPES; ++m)
        frames.push_back(DrawMouth(m));
    for (int e = 0; e < SAMPLE_EYE_CODES; ++e)
        frames.push_back(DrawEyes(e));
    return WriteShape(frames);
}

Bytes SampleFaceOverlayShape() {
    // 0 a headset over the first face set, 1 a helmet rim over the others.
    ShapePicture headset = MakeShapePicture(kFaceWidth, kFaceHeight, 0, 0);
    picture_rect(headset, 116, 60, 122, 84, sample_ramp(0, 2));
    picture_line(headset, 121, 84, 150, 96, sample_ramp(0, 2));
    ShapePicture helmet = MakeShapePicture(kFaceWidth, kFaceHeight, 0, 0);
    picture_rect(helmet, 116, 26, 204, 32, sample_ramp(5, 9));
    picture_rect(helmet, 116, 26, 121, 90, sample_ramp(5, 9));
    picture_rect(helmet, 199, 26, 204, 90, sample_ramp(5, 9));
    return WriteShape({headset, helmet});
}

Bytes SampleStoryArtA(int code) {
    // Two halves of a 640-pixel sky with a planet; drawn 320 apart.
    std::vector<ShapePicture> frames;
    for (int half = 0; half < 2; ++half) {
        ShapePicture p = MakeShapePicture(320, 128, 0, 0, sample_ramp(0, 0));
        for (int k = 0; k < 40; ++k)
            picture_put(p, (k * 73 + half * 31) % 320, (k * 37 + code * 11) % 128,
                        sample_ramp(0, 8 + k % 8));
        if (half == 1) picture_disc(p, 120, 70, 40 + code * 2, 3 + code % 4, 12, 3);
        frames.push_back(p);
    }
    return WriteShape(frames);
}

Bytes SampleStoryArtB(int code, int lost) {
    // Frames 0, 1: a fighter level and banking; 2: an enemy ship; each with a marker pixel (the
    // won and the lost story's own).
    std::vector<ShapePicture> frames;
    for (int f = 0; f < 3; ++f) {
        ShapePicture p = MakeShapePicture(33, 17, 16, 8);
        const int ramp = f == 2 ? 2 : (lost ? 10 : 12);
        picture_rect(p, 4, 7, 28, 9, sample_ramp(ramp, 9));
        picture_line(p, 16, 1 + f, 16, 15 - f, sample_ramp(ramp, 12));
        picture_disc(p, 22, 8, 3, 0, 14, 9);
        // At the hot spot, which every turn and scale keeps.
        picture_put(p, 16, 8, uint8_t(130 + code * 4 + lost * 2 + (f == 2)));
        frames.push_back(p);
    }
    return WriteShape(frames);
}

Bytes SampleStoryActorRecord(const SampleStoryActor& actor) {
    Bytes out;
    put_le16(out, uint16_t(int16_t(actor.art)));
    put_le16(out, uint16_t(int16_t(actor.script_offset)));
    out.resize(out.size() + 24, 0); // run-time slots
    put_le16(out, uint16_t(int16_t(actor.target_flags)));
    put_le16(out, uint16_t(int16_t(actor.delay)));
    out.resize(out.size() + 8, 0);
    PutRecordFields(out, actor.value);
    PutRecordFields(out, actor.change);
    PutRecordFields(out, actor.target);
    return out;
}

Bytes SampleStoryTable(int count, std::vector<SampleStoryActor> actors,
                       const std::vector<Bytes>& scripts) {
    Bytes out;
    put_le16(out, uint16_t(int16_t(count)));
    size_t offset = 2 + actors.size() * 70;
    for (size_t k = 0; k < actors.size(); ++k) {
        actors[k].script_offset = k < scripts.size() ? int(offset) : 0;
        if (k < scripts.size()) offset += scripts[k].size();
    }
    for (const SampleStoryActor& actor : actors) {
        Bytes record = SampleStoryActorRecord(actor);
        out.insert(out.end(), record.begin(), record.end());
    }
    for (const Bytes& script : scripts)
        out.insert(out.end(), script.begin(), script.end());
    return out;
}

Bytes SampleStorySpeakers(int code, int lost) {
    const int dir = lost ? -1 : 1;
    // Speaker 0: the sky pans left until x reaches -120 (its target); a fighter flies across,
    // rolling, each of its steps held for one more. No wait is set, so the line stands for half
    // its ticks after the sky arrives.
    // Speaker 1: the sky stands and sets the shot's wait to 12 passes; the enemy ship takes the
    // fighter record's place, then its own, and turns towards 90 degrees, shrinking.
    std::vector<SampleStoryActor> actors = {
        {0, 0, 0, 0, {0, 0, 0, 256, 0}, {}, {}},
        {1, 0, 0, 0, {0, 0, 0, 256, 0}, {}, {}},
        {0, 0, 0, 0, {-120, 0, 0, 256, 0}, {}, {}},
        {1, 0, 0, 0, {0, 0, 0, 256, 0}, {}, {}},
    };
    std::vector<Bytes> scripts = {
        Join({Move('Q', 'X', -120), Word('B', 1), Move('A', 'X', -3 - code % 2),
              Frames('D', {0, 1}), Word('G', 1)}),
        Join({Place(40 + (lost ? 200 : 0), 70, 0, 256, lost ? 0x10 : 0), Word('B', 7), Move('A', 'X', 3 * dir), Move('A', 'T', 1),
              Frames('D', {0}), Move('A', 'R', 4), Move('A', 'Y', -1), Frames('D', {1}),
              Word('G', 7)}),
        Join({Word('W', 12), Frames('D', {0, 1}), Word('G', 3), Word('B', 3), Frames('D', {0, 1}),
              Word('G', 3)}),
        Join({Bytes{uint8_t('R'), 0, 1}, Move('L', 'X', 230), Move('L', 'Y', 60),
              Move('Q', 'R', 90), Word('B', 2), Move('A', 'R', 6), Frames('D', {2}),
              Move('A', 'S', -4), Word('J', 2)}),
    };
    return SampleStoryTable(SAMPLE_STORY_ACTORS, actors, scripts);
}

bool sample_add_talk(SampleData& set, std::string* error) {
    PacketWriter faces;
    for (int k = 0; k < SAMPLE_FACE_SETS; ++k)
        packet_add_lzw(faces, SampleFaceSetShape(k));
    packet_add_lzw(faces, SampleFaceOverlayShape());
    if (!sample_put_container(set, SAMPLE_FACE_FILE, SAMPLE_FACE_NAME, faces, error)) return false;
    for (int code = 0; code < SAMPLE_STORY_SETS; ++code) {
        PacketWriter story;
        packet_add_lzw(story, SampleStoryArtA(code));
        for (int lost = 0; lost < 2; ++lost)
            packet_add_lzw(story, SampleStorySpeakers(code, lost));
        for (int lost = 0; lost < 2; ++lost)
            packet_add_lzw(story, SampleStoryArtB(code, lost));
        for (int lost = 0; lost < 2; ++lost) {
            SceneScriptBytes script;
            if (!sample_scene_script(lost ? "story-lost" : "story-won", &script, error))
                return false;
            packet_add_lzw(story, scene_module_entry(script));
        }
        const std::string name = "STORY" + std::to_string(code) + ".PAK";
        if (!sample_put_container(set, SAMPLE_STORY_FIRST_FILE + code, name, story, error))
            return false;
    }
    return true;
}
