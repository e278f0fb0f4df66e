/*
 * Holds the script of a briefing and two rec-room conversations and turns it into archive chunks
 * and spoken files. Say builds the lines, the scene functions group them, and
 * sample_nbl_scene_chunks packs them into two "BRF0" chunks together with the debriefing and
 * funeral scenes it fetches. VoicedLines lists the conversations a second time as plain words for
 * the speech synthesiser, tied to the scripts by section and record number, so a changed line has
 * to be changed in both places.
 */
#include "tools/writers/sample_nebulon_scenes.h"

#include "tools/writers/nbl_scene_writer.h"
#include "tools/writers/sample_nebulon_carrier.h"
#include "tools/writers/sample_nebulon_sound.h"

#include <cstdio>

namespace {

constexpr int kBriefingDirectory = 10;
constexpr int kFuneralDirectory = 14;

NblSceneLine Say(uint8_t shot, int8_t first, int8_t second, const char* text, const char* lips,
                 const char* face, const char* branch = "") {
    return nbl_scene_line(shot, first, second, text, lips, face, branch);
}

// The briefing (scene 0): the commander, the map opening on the mission, its nav points, and
// the closing lights of shot 5. Its first two lines are voiced by the sound set's own files.
NblSceneSpec Briefing() {
    return {{
        Say(0, 0, -2, "Sit down, pilots. Report to the rec room when we are done.", "s2i2t3d2", "",
            ""),
        Say(3, 0, 0, "Well done on the last patrol, pilot. Here is today's work.", "w2e2l3", ""),
        Say(4, -1, 1, "Nav 1 is a patrol point. Nav 2 holds the enemy convoy.", "n2a3v2", ""),
        Say(0xFF, -1, 2, "Fly close, strike fast and come home.", "f2l2a3i2", ""),
        Say(5, 0, -2, "Dismissed. Scramble to your ships!", "d2i2s3m2", ""),
    }};
}

// Two rec-room conversations, each line voiced; the second answers by the last mission's
// score.
NblSceneSpec Conversation1() {
    return {{
        Say(25, 5, 0, "Hey, rookie. Heard you flew the dust belt today.", "h2e3y2",
            "024,R130,224,"),
        Say(26, 6, 0, "Somebody has to keep the scanners honest.", "s2o3m2", "324,R124,"),
        Say(25, 5, 4, "Buy me a drink and I'll show you the trick with the mines.", "b2u3y2",
            "024,R130,"),
    }};
}
NblSceneSpec Conversation2() {
    // The branch strings are split after "\x03" and "\x02" because a hex escape takes in the hex
    // digits that follow it: "\x0350" would be read as one character too large to hold.
    return {{
        Say(30, 10, 0, "$C, is it? I watched your last sortie.", "i2s2i3t2", "030,R124,"),
        Say(0xFF, -1, -2, "Sloppy flying out there, $C. Tighten up.", "s2l3o2", "524,",
            "\x03"
            "50,2)"),
        Say(0xFF, -1, -2, "Clean flying out there. The commander noticed.", "c2l3e2", "124,",
            "\x02"
            "50,3)"),
    }};
}

// The rec room's voiced lines, by scene section and record.
std::vector<SampleNblLine> VoicedLines() {
    struct Voiced {
        int section, record;
        const char* words;
        double pitch;
    };
    // Lower case without punctuation, since the synthesiser splits at spaces alone and gives each
    // character, even a comma, the time of a letter. "$C" is left out of the speech. Sections are
    // twice the scene's place in the briefing chunk: Conversation1 is scene 2 and section 4,
    // Conversation2 is scene 3 and section 6.
    static constexpr Voiced kVoiced[] = {
        {4, 0, "hey rookie heard you flew the dust belt today", 135},
        {4, 1, "somebody has to keep the scanners honest", 105},
        {4, 2, "buy me a drink and i will show you the trick with the mines", 135},
        {6, 0, "is it i watched your last sortie", 115},
        {6, 1, "sloppy flying out there tighten up", 115},
        {6, 2, "clean flying out there the commander noticed", 115},
    };
    std::vector<SampleNblLine> lines;
    for (const Voiced& v : kVoiced) {
        char path[64];
        // Section and record take two digits each: section 4, record 2 gives
        // "AIFF/camp.0/04/04040200.AIF".
        std::snprintf(path, sizeof path, "AIFF/camp.0/04/04%02d%02d00.AIF", v.section, v.record);
        lines.push_back({path, v.words, v.pitch});
    }
    return lines;
}

} // namespace

std::vector<CmfChunk> sample_nbl_scene_chunks() {
    const NblSceneSpec none;
    // The rec room's pilots play sections 4, 8 and 6; the debriefing is scene 2.
    const Bytes briefings = nbl_scene_chunk_bytes(
        {Briefing(), sample_nbl_debriefing(), Conversation1(), Conversation2(), none},
        kBriefingDirectory);
    const Bytes funerals = nbl_scene_chunk_bytes(sample_nbl_funeral_scenes(), kFuneralDirectory);
    return {{"BRF0", 5, briefings, false}, {"BRF0", 1, funerals, false}};
}

void sample_nebulon_scene_chunks(std::vector<CmfChunk>* mission_archive) {
    // The chunks are appended without a look at what the archive holds, so a second call would add
    // both again.
    for (CmfChunk& c : sample_nbl_scene_chunks())
        mission_archive->push_back(std::move(c));
}

bool sample_nebulon_scenes_write(const std::string& dir, std::string* error) {
    // The seed goes up by one before each line, so the six lines use 701 to 706, clear of the
    // sound set's own 301 to 312.
    return sample_nbl_write_spoken_lines(dir, VoicedLines(), 700, error);
}
