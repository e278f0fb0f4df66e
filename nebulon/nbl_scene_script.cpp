/*
 * Plays one carrier scene from its script chunk. A section is first parsed and checked as a whole
 * (directory, record sizes, branch, cue and subtitle strings), and playback relies on that check
 * when it follows the string offsets later. nbl_play_scene fades the old picture out and walks the
 * records: a branch may choose another record, the shot and its two operands carry over from
 * record to record, and a record with text is redrawn pass after pass with its speech, mouth and
 * face until it ends or is skipped. The render target and the font must exist before the first
 * record is drawn. A scene results in 0 when finished, 1 when left with back, 2 on quit and -1 on
 * failure.
 */
#include "nebulon/nbl_scene_script.h"

#include "campaign/conversations.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_player.h"
#include "flight/random.h"
#include "nebulon/nbl_aiff.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_music.h"
#include "nebulon/nbl_navmap.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nbl_scene.h"
#include "nebulon/nbl_sound.h"
#include "platform/demo_render.h"
#include "platform/demo_window.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// On this shot the subtitle and the speech wait for kSpeechDelayMs while the picture is already
// moving; PlayRecord turns it into shot 4 when its record ends.
constexpr int kTextSpeechDelayShot = 3;
constexpr int kSpeechDelayMs = 800;
// 53 map ticks at 30 a second take 1766.7 ms, so a record held this long lets
// nbl_draw_briefing_map open its map fully, however short the speech is.
constexpr int kBriefingOpenMinMs = 1767;
constexpr int kFramePassMs = 16;
// Room reserved for a kill count when a subtitle's length is checked; the number itself is not
// expanded at that point.
constexpr int kKillCountChars = 6;
constexpr int kSpeechLatencyMs = 260; // one output buffer and the device's own start
constexpr int kSilentSpeechTailMs = 250;
constexpr int kSpeechBytesPerSecond = 22050; // 11025 Hz, 16-bit
constexpr const char* kPausedText = "Paused - P to resume";

// Null selects nbl_draw_shot; see DrawShot.
NblShotDrawer s_shot_drawer = nullptr;

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
int16_t Le16s(const uint8_t* p) {
    return int16_t(Le16(p));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Codes 35 and 36 are accepted in visit type 1 alone; a code refused here makes the whole section
// fail to load.
bool BranchAccepted(unsigned op, int visit_type) {
    if ((op >= 1 && op <= 10) || op == 30) return true;
    return (op == 35 || op == 36) && visit_type == 1;
}
// With two operands the last one is the target record and the first one is what the branch tests;
// with one operand it is the target itself.
bool TwoOperands(unsigned op) {
    return (op >= 2 && op <= 5) || op == 30;
}
// These codes also belong to TwoOperands, so their first operand is a pilot number and must be
// 0..7.
bool PilotOperand(unsigned op) {
    return op == 4 || op == 5 || op == 30;
}

// A string of the area at a record's offset: 0 when it is inside and terminated in 255.
int CheckString(const uint8_t* area, size_t length, int16_t offset) {
    if (offset < 0 || size_t(offset) >= length)
        return nbl_fail("NBL scene string offset is out of range");
    // The search stops at the end of the area, so a missing terminator is found without reading
    // past the section. The length limit also makes an unexpanded string fit the text buffer of
    // PlaySection.
    const void* nul = std::memchr(area + offset, 0, length - size_t(offset));
    if (!nul || static_cast<const uint8_t*>(nul) - (area + offset) > NBL_SCENE_STRING_MAX)
        return nbl_fail("Unterminated or oversized NBL scene string");
    return 0;
}

// The entry's length in its list's time units.
int64_t CueLength(int16_t duration, int expression) {
    // Short entries are stretched: a face entry lasts at least 25 units (10 gives 24 + 1, 30 gives
    // 31) and a mouth entry at least 1. As no entry has length 0 or less, the running total in
    // nbl_cue_value always grows.
    return expression ? int64_t(std::max<int16_t>(duration, 24)) + 1
                      : int64_t(std::max<int16_t>(duration, 1));
}

int DrawShot(NblSceneContext* c, int shot, int first, int second, int mouth, int eye, int e) {
    return s_shot_drawer ? s_shot_drawer(c, shot, first, second, mouth, eye, e)
                         : nbl_draw_shot(c, shot, first, second, mouth, eye, e);
}

void Draw(NblSceneContext* c, int asset, uint32_t id, int frame, int x = 0, int y = 0) {
    nbl_scene_draw(c, asset, "BRFG", id, frame, x, y);
}

// Keeps the first error: the text is written only when no earlier failure is recorded, so the
// message that ends the scene names the original cause.
int Sticky(NblSceneContext* c, const char* format, int value) {
    if (!c->sticky_error) {
        nbl_fail(format, value);
        c->sticky_error = -1;
    }
    return -1;
}

// Each frame starts here, because presenting may leave another target selected and the shots
// assume an empty picture.
int ClearTarget(NblSceneContext* c) {
    return demo_render_set_target(reinterpret_cast<SDL_Renderer*>(c->renderer),
                                  reinterpret_cast<SDL_Texture*>(c->target)) != 0 ||
                   nbl_render_clear(c->renderer) != 0
               ? -1
               : 0;
}

// Empty text draws nothing and reports the sticky state as it is, so it cannot hide an earlier
// failure.
int DrawSubtitle(NblSceneContext* c, const char* text) {
    if (!*text || c->sticky_error) return c->sticky_error;
    if (nbl_draw_subtitle(c->renderer, &c->font, text) != 0) c->sticky_error = -1;
    return c->sticky_error;
}

} // namespace

// The directory holds offsets in pairs, records then strings, so these are 7 or 5 sections,
// numbered by their even first index.
int nbl_scene_directory_size(int visit_type) {
    return visit_type >= 2 ? 14 : 10;
}

// A branch string is a run of commands, each a code byte followed by decimal operands that end in
// ',' or ')'. For example, code 2 followed by "3,7)" has the operands 3 and 7 and jumps to record
// 7, which passes only if the section has at least 8 records. An empty string is valid and means
// no branch.
int nbl_check_branch_string(const char* branch, int record_count, int visit_type) {
    const char* p = branch;
    while (*p) {
        const unsigned op = uint8_t(*p++);
        if (!BranchAccepted(op, visit_type))
            return nbl_fail("Unsupported NBL carrier branch %u", op);
        const int operands = TwoOperands(op) ? 2 : 1;
        long value[2] = {};
        for (int k = 0; k < operands; ++k) {
            int digits = 0;
            long v = 0;
            for (; IsDigit(*p); ++p) {
                // Five digits keep v at 99999 or less, so it cannot overflow before the 32767 test
                // below.
                if (digits == 5) return nbl_fail("Oversized NBL scene branch operand");
                v = v * 10 + (*p - '0');
                ++digits;
            }
            if (digits == 0 || v > 32767 || (*p != ',' && *p != ')'))
                return nbl_fail("Invalid NBL scene branch operand");
            ++p;
            value[k] = v;
        }
        if (value[operands - 1] >= record_count || (PilotOperand(op) && value[0] > 7))
            return nbl_fail("NBL scene branch target or pilot is out of range");
    }
    return 0;
}

// A face command is 'R' alone, or one of 0-9 and A-F followed by one to four digits and a comma:
// "312," is face 3 for 12 units. A mouth command is '$' or a small letter with up to four digits,
// which may be left out, and has no comma.
int nbl_check_cue_string(const char* cues, int expression) {
    const char* p = cues;
    while (*p) {
        const char c = *p++;
        if (expression) {
            if (c == 'R') continue;
            if (!IsDigit(c) && !(c >= 'A' && c <= 'F')) return nbl_fail("Invalid NBL face command");
        } else if (c != '$' && !(c >= 'a' && c <= 'z')) {
            return nbl_fail("Invalid NBL mouth command");
        }
        int digits = 0;
        for (; IsDigit(*p); ++p)
            if (++digits > 4) return nbl_fail("Oversized NBL animation duration");
        if (expression) {
            if (digits == 0 || *p != ',') return nbl_fail("Unterminated NBL face command");
            ++p;
        }
    }
    return 0;
}

// Measures the subtitle after substitution, so that text that grows too long is refused at load
// time and not in the middle of a scene. "$K" counts as 6, and a '$' at the very end meets the
// terminator as its code and fails, so the scan never steps past the string.
int nbl_subtitle_expanded_length(const char* text) {
    int total = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '$') {
            ++total;
            continue;
        }
        const char code = p[1];
        switch (code) {
        case 'K':
        case 'L':
            total += kKillCountChars;
            break;
        case 'R': {
            const PilotRecord* player = pPlayerPilot ? pPlayerPilot : &aPilotRoster[PLAYER_PILOT];
            // The rank is checked before the expander is called for it; the case then goes on to
            // share the measuring code of the name substitutions.
            if (player->sRank < 0 || player->sRank > 4)
                return nbl_fail("Invalid NBL pilot rank in scene substitution");
        }
            [[fallthrough]];
        case 'C':
        case 'N': {
            // The shared expander sizes the name or rank as the subtitle will show it.
            const char one[3] = {'$', code, 0};
            total += int(std::strlen(ExpandTextVariables(one)));
            break;
        }
        default:
            return nbl_fail("Unsupported NBL carrier text substitution");
        }
        ++p;
    }
    if (total > NBL_SCENE_STRING_MAX) return nbl_fail("Expanded NBL subtitle is too long");
    return total;
}

// Parses section s, an even directory index: entry s starts its records, entry s + 1 its strings,
// and the following entry ends the strings. The result is built in a local and moved out at the
// end, so after a failure the caller holds an empty section and not half of one.
int nbl_scene_section_from_chunk(const uint8_t* chunk, size_t length, int visit_type, int s,
                                 NblSceneSection* out) {
    *out = NblSceneSection{};
    const int n = nbl_scene_directory_size(visit_type);
    if (s < 0 || (s & 1) || s + 1 >= n || !chunk || length < size_t(4 * n))
        return nbl_fail("Invalid NBL scene section");
    // One slot more than the largest directory: the slot after the last entry receives the chunk
    // length, so the last string area has an end like the others.
    uint64_t entry[15] = {};
    for (int i = 0; i < n; ++i) {
        entry[i] = Le32(chunk + 4 * i);
        // Offsets must lie behind the directory, inside the chunk and in rising order (equal ones
        // are allowed), which keeps the subtractions below from wrapping around.
        if (entry[i] < uint64_t(4 * n) || entry[i] > length || (i > 0 && entry[i] < entry[i - 1]))
            return nbl_fail("Invalid NBL briefing directory");
    }
    if (entry[0] != uint64_t(4 * n)) return nbl_fail("Invalid NBL scene record count");
    entry[n] = length;
    const uint64_t record_bytes = entry[s + 1] - entry[s];
    const uint64_t count = record_bytes / NBL_SCENE_RECORD_BYTES;
    if (record_bytes % NBL_SCENE_RECORD_BYTES != 0 || count < 1 || count > NBL_SCENE_MAX_RECORDS)
        return nbl_fail("Invalid NBL scene record count");
    const uint8_t* area = chunk + entry[s + 1];
    const size_t area_length = size_t(entry[s + 2] - entry[s + 1]);
    NblSceneSection section;
    // The section points into the chunk and copies only the decoded records, so the chunk must
    // outlive it.
    section.records_bytes = chunk + entry[s];
    section.strings = area;
    section.strings_length = area_length;
    for (uint64_t r = 0; r < count; ++r) {
        const uint8_t* b = section.records_bytes + r * NBL_SCENE_RECORD_BYTES;
        NblSceneRecord rec;
        rec.shot = b[0];
        rec.first = int8_t(b[1]);
        rec.second = int8_t(b[2]);
        rec.unused = Le16(b + 3);
        // The four 16-bit offsets start at byte 5, which is an odd address within the record;
        // Le16s reads them bytewise, so alignment does not matter. All four are checked before a
        // string is read through them.
        const int16_t offsets[4] = {Le16s(b + 5), Le16s(b + 7), Le16s(b + 9), Le16s(b + 11)};
        for (int16_t offset : offsets)
            if (CheckString(area, area_length, offset) != 0) return -1;
        rec.branch = uint16_t(offsets[0]);
        rec.text = uint16_t(offsets[1]);
        rec.lips = uint16_t(offsets[2]);
        rec.face = uint16_t(offsets[3]);
        // Branch targets are checked against the record count of this section, since a jump never
        // leaves it.
        if (nbl_check_branch_string(section.String(rec.branch), int(count), visit_type) != 0 ||
            nbl_check_cue_string(section.String(rec.lips), 0) != 0 ||
            nbl_check_cue_string(section.String(rec.face), 1) != 0 ||
            nbl_subtitle_expanded_length(section.String(rec.text)) < 0)
            return -1;
        section.records.push_back(rec);
    }
    // The last record must be the end mark, so a walk that simply moves forward meets it.
    if (section.records.back().shot != NBL_SHOT_END)
        return nbl_fail("NBL scene has no end command");
    *out = std::move(section);
    return 0;
}

int nbl_scene_load_section(const NblSceneContext* c, int section, NblSceneSection* out) {
    return nbl_scene_section_from_chunk(c->script, size_t(c->script_length), c->visit_type, section,
                                        out);
}

// Finds the value shown at time t. The first pass adds up the lengths and notes where the loop
// starts, the second walks to the entry that covers t. Example with mouth entries A for 2, a loop
// mark, then B for 4: total is 6 and loop is 2, so t = 7 becomes 2 + (7 - 2) % 4 = 3 and gives B.
// The result is -1 before the start, past a list without a loop and for a no-picture entry.
int nbl_cue_value(const uint8_t* list, int64_t t, int expression) {
    if (!list || t < 0) return -1;
    int64_t total = 0, loop = -1;
    for (int i = 0; i < SCENE_CUE_RECORDS; ++i) {
        const int16_t v = Le16s(list + 4 * i);
        if (v == NBL_CUE_END) break;
        // The loop mark takes no time: it only says where the list restarts.
        if (v == NBL_CUE_LOOP)
            loop = total;
        else
            total += CueLength(Le16s(list + 4 * i + 2), expression);
    }
    if (t >= total) {
        // A loop mark with nothing after it has length 0; leaving here avoids a remainder by zero.
        if (loop < 0 || total == loop) return -1;
        t = loop + (t - loop) % (total - loop);
    }
    int64_t at = 0;
    for (int i = 0; i < SCENE_CUE_RECORDS; ++i) {
        const int16_t v = Le16s(list + 4 * i);
        if (v == NBL_CUE_END) return -1;
        if (v == NBL_CUE_LOOP) continue;
        at += CueLength(Le16s(list + 4 * i + 2), expression);
        if (t < at) return v == NBL_CUE_NO_PICTURE ? -1 : v;
    }
    return -1;
}

// 50 ms a character plus a second, and 2000 ms for short lines. The two rules meet at 20
// characters: 20 * 50 + 1000 = 2000.
int nbl_record_duration_ms(const char* text) {
    const int length = int(std::strlen(text));
    return length < 20 ? 2000 : length * 50 + 1000;
}

// The shape of the last marker at or before ticks, or -1 before the first one. Stopping at the
// first later marker requires the list to be in time order.
int nbl_marker_shape_at(const std::vector<NblMouthMarker>& markers, int64_t ticks) {
    int shape = -1;
    for (const NblMouthMarker& m : markers) {
        if (int64_t(m.time) > ticks) break;
        shape = m.shape;
    }
    return shape;
}

// Visit type 1, section 2, record 5 gives "AIFF/camp.0/04/04020500.AIF". A path that does not fit
// is replaced by an empty string, so a truncated name is never opened.
int nbl_camp_speech_path(int visit_type, int section, int record, char* out, size_t capacity) {
    const int folder = visit_type >= 2 ? 0 : 4;
    const int n = std::snprintf(out, capacity, "AIFF/camp.0/%02d/%02d%02d%02d00.AIF", folder,
                                folder, section, record);
    if (n < 0 || size_t(n) >= capacity) {
        if (capacity) out[0] = 0;
        return nbl_fail("Cannot resolve NBL speech %s", "AIFF/camp.0");
    }
    return 0;
}

// Starts the recording of a record and adapts *duration_ms, which comes in as the reading time.
// With a sound device the length of the speech replaces it: 44100 bytes are 2000 ms, so 2260 ms.
// Without one the longer of the two counts, so the text stays readable. If there is no recording,
// the reading time stands and the result is still 0.
int nbl_start_camp_speech(NblSceneContext* c, int section, int record, int* duration_ms) {
    // The old speech and its markers go first, so a line without a recording does not move its
    // mouth to the previous one.
    nbl_stop_foreground();
    c->markers.clear();
    c->markers_present = 0;
    char relative[64];
    if (nbl_camp_speech_path(c->visit_type, section, record, relative, sizeof relative) != 0)
        return -1;
    const std::string path = nbl_demo_path(c->demo_dir.c_str(), relative);
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
        sdl_set_error_text(""); // no recording of this line: it is shown, not spoken
        return 0;
    }
    std::fclose(probe);
    NblBlob pcm;
    if (nbl_scene_read_speech(c, path.c_str(), &pcm) != 0) return -1;
    // Widened to 64 bits before the multiplication, since the byte count times 1000 can exceed 32
    // bits.
    const int64_t speech_ms = int64_t(pcm.length) * 1000 / kSpeechBytesPerSecond;
    int result = 0;
    if (nbl_audio_device_open()) {
        result =
            nbl_set_foreground(pcm.data, uint32_t(pcm.length), NBL_SPEECH_RATE_HZ, NBL_PCM_S16MSB);
        *duration_ms = int(speech_ms + kSpeechLatencyMs);
    } else {
        *duration_ms = int(std::max<int64_t>(*duration_ms, speech_ms + kSilentSpeechTailMs));
    }
    nbl_blob_free(&pcm);
    return result;
}

// Null brings the normal drawer back.
void nbl_scene_set_shot_drawer_for_test(NblShotDrawer drawer) {
    s_shot_drawer = drawer;
}

namespace {

// A portrait's background; false for a shot and visit without one.
bool DrawPortraitBackground(NblSceneContext* c, int shot, int first, int second, int* asset) {
    // The order of the tests matters: shot 29 takes asset 11 from visit type 2 on and 10 in type
    // 1, and reaches asset 7 only when both have been passed over. Shot 21 in a type 2 visit also
    // ends at asset 7. The asset is handed back because the head must come from the same one.
    const int v = c->visit_type;
    int a = -1;
    if (shot == 30) {
        a = 3;
        nbl_scene_draw(c, a, "RCRM", 2, 0, 0, 0);
    } else if (shot == 25 || shot == 26) {
        a = 4;
        nbl_scene_draw(c, a, "RCRM", 2, second == 4 ? 2 : 1, 0, 0);
    } else if ((shot == 20 || shot == 29) && v >= 2) {
        a = 11;
        Draw(c, a, 20, first != 0 ? 1 : 0);
    } else if ((shot == 20 || shot == 21 || shot == 29) && v == 1) {
        a = 10;
        Draw(c, a, 15, second == 10 ? 1 : 0);
    } else if (shot == 20 && v == 0) {
        a = 6;
        Draw(c, a, 6, 0);
    } else if (shot == 21 || shot == 29) {
        a = 7;
        Draw(c, a, 6, first == 9 ? 2 : 1);
    } else {
        return false;
    }
    *asset = a;
    return true;
}

} // namespace

// Draws one frame of a shot from its state: mouth and eye are picture numbers or -1 for none, e is
// the time in the shot in ms. Nothing is remembered between calls, so any frame can be drawn
// alone, as PlaySection does for the fade-in.
int nbl_draw_shot(NblSceneContext* c, int shot, int first, int second, int mouth, int eye, int e) {
    if (c->sticky_error) return -1;
    switch (shot) {
    case 0:
    case 1:
        Draw(c, 5, 1, 0);
        // Frame 0 is the resting mouth here, so -1 becomes 0; shot 2 below has a resting frame of
        // its own and shifts the mouths up by one.
        Draw(c, 5, 2, std::max(mouth, 0), 90, 90);
        break;
    case 2:
        Draw(c, 5, 3, 1);
        Draw(c, 5, 4, mouth + 1, 25, 50);
        break;
    case 3:
        if (e < kSpeechDelayMs) {
            Draw(c, 5, 3, 1);
            // Until the delay ends this runs from frame 11 to 16: at e = 799, 799 * 15 / 2000 is
            // 5.
            Draw(c, 5, 4, 11 + e * 15 / 2000, 25, 50);
        } else {
            // The map's ticks start at 0 when the delay ends, so it opens from its narrowest band.
            nbl_draw_briefing_map(c, second, (e - kSpeechDelayMs) * 30 / 1000, 1);
        }
        break;
    case 4:
        nbl_draw_briefing_map(c, second, e * 30 / 1000, 0);
        break;
    case 5:
        Draw(c, 5, 29, 0);
        if (mouth >= 0) Draw(c, 5, 31, mouth, 240, 0);
        Draw(c, 5, 32, 0, 10, 85);
        break;
    case 10:
    case 11: {
        Draw(c, 9, 11, 0);
        Draw(c, 9, 12, 0, 40, 45);
        Draw(c, 9, 14, shot == 10 ? 0 : mouth + 1, 140, 60);
        // The pilot's picture is added only for a valid roster number whose pilot is alive.
        const int p = c->debriefed_pilot;
        if (p >= 0 && p < 8 && !anPilotDeath[p]) Draw(c, 9, 13, p, 195, 40);
        break;
    }
    case 17:
        if (c->visit_type < 2) return Sticky(c, "Unsupported NBL carrier shot %d", shot);
        Draw(c, 11, 19, 0);
        break;
    default: {
        if (shot < 20 || shot > 30) return Sticky(c, "Unsupported NBL carrier shot %d", shot);
        int asset = -1;
        if (!DrawPortraitBackground(c, shot, first, second, &asset))
            return Sticky(c, "Unsupported NBL carrier portrait %d", shot);
        // Shots 20 to 30 use the heads 1 to 11.
        const uint32_t head = uint32_t(shot - 19);
        // The face is built in layers, each over the last: the base head, then the eyes in frames
        // 11 to 20, then the mouth from frame 1 up. Expression values above 9 have no eye picture
        // and leave the base showing.
        nbl_scene_draw(c, asset, "TKHD", head, c->visit_type == 1 ? 21 : 0, 0, 0);
        if (eye >= 0 && eye <= 9) nbl_scene_draw(c, asset, "TKHD", head, eye + 11, 0, 0);
        if (mouth >= 0) nbl_scene_draw(c, asset, "TKHD", head, mouth + 1, 0, 0);
        break;
    }
    }
    return c->sticky_error ? -1 : 0;
}

// Draws the map at a tick of 30 a second. With opening set, a clipped band widens until tick 53
// and then the icons appear without names; otherwise the whole map shows at once and the
// highlighted entry blinks for the first second.
void nbl_draw_briefing_map(NblSceneContext* c, int highlighted, int tick, int opening) {
    constexpr int kAsset = 8;
    if (c->sticky_error) return;
    Draw(c, kAsset, 3, 0);
    NblRect clip{44, 21, 185, 210};
    const bool narrowing = opening && tick < 53;
    if (narrowing) {
        // The band grows by two rows up and down each tick: rows 124 to 125 at tick 0, 104 to 145
        // at tick 10. At tick 53 both edges have passed the map area, 21 to 230, and the clip is
        // no longer narrowed. Both edges are worked out before clip.y changes, as bottom needs the
        // old value.
        const int top = std::max(clip.y, 124 - 2 * tick);
        const int bottom = std::min(clip.y + clip.h, 124 - 2 * tick + 4 * tick + 2);
        clip.y = top;
        clip.h = std::max(0, bottom - top);
    }
    if (nbl_render_set_clip(c->renderer, &clip) != 0) c->sticky_error = -1;
    Draw(c, kAsset, 27, 0, 40, 20);
    // Taken off even when the drawing above failed, since a clip left behind would cut all later
    // drawing.
    if (nbl_render_set_clip(c->renderer, nullptr) != 0) c->sticky_error = -1;
    if (narrowing || c->sticky_error) return;
    if (nbl_scene_small_font(c) != 0) {
        c->sticky_error = -1;
        return;
    }
    nbl_layout_nav_map(c->nav.get(), &c->small_font, 0);
    NblSceneShape* icons = nbl_scene_shape(c, kAsset, "BRFG", 28);
    if (!icons) return;
    NblPalette white;
    // An all-white table leaves the icon's colour to the tint alone, so one frame serves for
    // entries of different colours. Such a texture is made for each icon drawn and destroyed right
    // after; it stays out of the shape's own texture slots.
    for (int k = 0; k < 256; ++k)
        for (int ch = 0; ch < 4; ++ch)
            white.rgba[4 * k + ch] = 255;
    const NblPalette& colours = c->assets[kAsset].palette1;
    for (int i = 0; i < c->nav->count && !c->sticky_error; ++i) {
        const NavMapEntry& entry = c->nav->entries[i];
        const uint8_t* rgb = &colours.rgba[4 * std::clamp(entry.colour, 0, 255)];
        const uint32_t tint = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
        // The highlighted icon is hidden in ticks 3 to 5 of every 6, so it blinks five times in 30
        // ticks; its name stays visible.
        const bool blink_off =
            !opening && tick < 30 && tick % 6 >= 3 && entry.nav >= 0 && entry.nav == highlighted;
        if (entry.icon >= 0 && uint32_t(entry.icon) < icons->frame_count && !blink_off) {
            const NblRect& r = icons->rects[size_t(entry.icon)];
            if (r.w > 0 && r.h > 0) {
                NblTexture* t =
                    nbl_frame_texture(c->renderer, &icons->chunk, uint32_t(entry.icon), white);
                if (!t || nbl_texture_set_colour(t, tint) != 0 ||
                    nbl_render_copy(
                        c->renderer, t, NblRect{0, 0, r.w, r.h},
                        NblRect{entry.screen_x + r.x, entry.screen_y + r.y, r.w, r.h}) != 0)
                    c->sticky_error = -1;
                nbl_texture_destroy(t);
            }
        }
        if (!opening && !c->sticky_error &&
            nbl_draw_text(c->renderer, &c->small_font, entry.label_x, entry.label_y, tint,
                          entry.name) != 0)
            c->sticky_error = -1;
    }
    // Outside the opening this last layer waits until the blinking is over; in the opening it
    // comes as soon as the band is fully open.
    if (!opening && tick < 30) return;
    Draw(c, kAsset, 27, 1, 40, 20);
}

// Plays the end of shot 5: first the lights and the level rise, then two bars run to their ends.
// Returns 0 when played out, 1 when skipped, 2 on quit, -1 on failure. start_tick continues the
// shot's own tick count, so the steps keep their rhythm.
int nbl_play_shot_closing(NblSceneContext* c, int start_tick) {
    int level = 0, lights = 0, bar1 = 0, bar2 = 0;
    bool bar1_on = false, bar2_on = false, second_phase = false;
    int64_t elapsed = 0, ticks_done = 0;
    uint32_t last = demo_window_ticks_ms();
    for (;;) {
        NblSceneInput in;
        const int running = nbl_scene_timed_poll(c, &in, &last, &elapsed);
        if (in.quit) return 2;
        // Back works while paused too; confirm and click count only while time runs.
        if (in.back || (running && (in.confirm || in.click))) return 1;
        // The animation moves in fixed ticks of 1/30 s, and a slow frame catches up on several at
        // once, so its speed does not depend on the drawing rate.
        for (; ticks_done < elapsed * 30 / 1000; ++ticks_done) {
            const int64_t step = start_tick + 1 + ticks_done;
            if (!second_phase) {
                // From start_tick 0, the lights are full at step 4 and the level at step 15, so
                // this phase takes half a second.
                if (step % 2 == 0 && lights < 2) ++lights;
                if (step % 3 == 0 && level < 5) ++level;
                second_phase = lights == 2 && level == 5;
            } else {
                // A bar moves before its start is drawn by lot, so it takes its first step one
                // tick after RandomUpTo(4) gives 0. The two bars therefore usually start and
                // finish apart.
                if (bar1_on && bar1 < 9) ++bar1;
                if (bar2_on && bar2 < 10) ++bar2;
                if (!bar1_on) bar1_on = RandomUpTo(4) == 0;
                if (!bar2_on) bar2_on = RandomUpTo(4) == 0;
            }
        }
        if (ClearTarget(c) != 0) return -1;
        Draw(c, 5, 29, 0);
        Draw(c, 5, 31, lights + 11, 240, 0);
        if (!second_phase) {
            Draw(c, 5, 32, level, 10, 85);
        } else {
            Draw(c, 5, 33, bar1, 5, 0);
            Draw(c, 5, 30, bar2, 85, 5);
        }
        if (c->paused) DrawSubtitle(c, kPausedText);
        if (c->sticky_error || nbl_scene_present(c, 255) != 0) return -1;
        // Tested after presenting, so the final position is seen before the shot ends.
        if (bar1 == 9 && bar2 == 10) return 0;
        demo_window_delay_ms(kFramePassMs);
    }
}

namespace {

// Borrows the context and the section, and both must outlive it. The section number is kept
// because it is part of the speech file names.
struct ScenePass {
    NblSceneContext* c;
    int section;
    const NblSceneSection& sec;
    SceneScript script;
};

// One record shown until it ends: 0 next record, else the scene's result (3 ends it with 0).
constexpr int kSceneDone = 3;
// Each pass takes input, starts the speech when due, tests for the end, and then draws. *shot is
// changed for the records after this one when the shot has a follow-up.
int PlayRecord(ScenePass& pass, int i, int* shot, int first, int second, const char* text,
               const uint8_t* lips, const uint8_t* face) {
    NblSceneContext* c = pass.c;
    int duration = nbl_record_duration_ms(text);
    const int delay = *shot == kTextSpeechDelayShot ? kSpeechDelayMs : 0;
    int64_t e = 0;
    bool speaking = false;
    uint32_t last = demo_window_ticks_ms();
    for (;;) {
        NblSceneInput in;
        const int running = nbl_scene_timed_poll(c, &in, &last, &e);
        if (in.quit) return 2;
        // From visit type 2 on, back is reported to the caller as 1; in the others it ends the
        // scene as if it had played out.
        if (in.back) return c->visit_type >= 2 ? 1 : kSceneDone;
        // Happens once, and not while paused. The duration is adjusted here, so the end test below
        // already uses the speech's length.
        if (running && e >= delay && !speaking) {
            speaking = true;
            if (nbl_start_camp_speech(c, pass.section, i, &duration) != 0) return -1;
            if (*shot == kTextSpeechDelayShot) duration = std::max(duration, kBriefingOpenMinMs);
        }
        // Besides the time, the speech must have stopped and no key or mouse button may be held,
        // so holding one keeps a line on the screen. Confirm or click ends it at once.
        if ((running && (in.confirm || in.click)) ||
            (e >= int64_t(duration) + delay && !nbl_foreground_playing() && !c->held_key &&
             !c->mouse_held))
            break;
        int mouth = -1;
        if (speaking) {
            const bool device = nbl_audio_device_open() != 0;
            if (c->markers_present) {
                // With a sound device the markers follow the playback itself, so the mouth stays
                // with the voice; without one the clock is turned into 60 ticks a second, 1500 ms
                // being 90.
                const int64_t ticks =
                    device ? int64_t(nbl_foreground_ticks()) : (e - delay) * 60 / 1000;
                mouth = nbl_marker_shape_at(c->markers, ticks);
                if (device && !nbl_foreground_playing()) mouth = -1;
            } else {
                // Without markers the script's mouth cues are used, in units of 50 ms; the face
                // cues below run at 30 a second from the start of the record, not from the speech.
                mouth = nbl_cue_value(lips, (e - delay) / 50, 0);
            }
        }
        // On a portrait the mouth moves only if the pictured person speaks: shot 23 needs first to
        // be 3. Otherwise the line is heard over a still face.
        if (*shot >= 20 && *shot <= 30 && *shot - 20 != first) mouth = -1;
        const int eye = nbl_cue_value(face, e * 30 / 1000, 1);
        if (ClearTarget(c) != 0) return -1;
        DrawShot(c, *shot, first, second, mouth, eye, int(e));
        if (c->paused)
            DrawSubtitle(c, kPausedText);
        else if (e >= delay)
            DrawSubtitle(c, text);
        if (c->sticky_error || nbl_scene_present(c, 255) != 0) return -1;
        demo_window_delay_ms(kFramePassMs);
    }
    nbl_stop_foreground();
    // The map is open now, so a following record that keeps the shot shows it as shot 4 without
    // opening it again.
    if (*shot == kTextSpeechDelayShot) {
        *shot = 4;
    } else if (*shot == 5) {
        // Skipping the closing animation ends the whole scene, while letting it run out goes on
        // with shot 1.
        const int closing = nbl_play_shot_closing(c, int(e * 30 / 1000));
        if (closing == 1) return kSceneDone;
        if (closing != 0) return closing;
        *shot = 1;
    }
    return 0;
}

// Walks the records until the end mark. Shot and operands live outside the loop, because a record
// may leave them as they were.
int PlaySection(ScenePass& pass) {
    NblSceneContext* c = pass.c;
    const int count = int(pass.sec.records.size());
    int shot = 0, first = 0, second = -1;
    int64_t visits = 0;
    bool shown = false;
    uint8_t lips[SCENE_CUE_BUFFER_BYTES], face[SCENE_CUE_BUFFER_BYTES];
    char text[NBL_SCENE_STRING_MAX + 1];
    for (int i = 0; i >= 0 && i < count;) {
        const NblSceneRecord& rec = pass.sec.records[size_t(i)];
        if (rec.shot == NBL_SHOT_END) return 0;
        // Branches may lead backwards, so a script can circle for ever; the limit grows with the
        // section's record count and turns that into an error.
        if (++visits > int64_t(count) * NBL_SCENE_VISITS_PER_RECORD)
            return nbl_fail("NBL carrier scene branch loop");
        // The record's own index means no jump. After a jump the loop starts over, so the target's
        // own branch is resolved before anything of it is shown.
        const int target = ResolveSceneBranch(i, pass.script);
        if (target != i) {
            if (target < 0 || target >= count) return -1;
            i = target;
            continue;
        }
        if (rec.shot != NBL_SHOT_KEEP) shot = rec.shot & SCENE_COMMAND_MASK;
        // -1 keeps the first operand but -2 keeps the second, since -1 is a value the second can
        // really take, as at the start.
        if (rec.first != -1) first = rec.first;
        if (rec.second != -2) second = rec.second;
        ParseLipSyncCues(pass.sec.String(rec.lips), lips);
        ParseExpressionCues(pass.sec.String(rec.face), face);
        std::snprintf(text, sizeof text, "%s", ExpandTextVariables(pass.sec.String(rec.text)));
        // A record without text takes no time, yet its shot and operands are already stored and
        // apply to the next record with text.
        if (!text[0]) {
            ++i;
            continue;
        }
        // The fade-in needs a finished picture in the target, so the first line is drawn once at
        // rest before its time starts.
        if (!shown) {
            shown = true;
            if (ClearTarget(c) != 0) return -1;
            DrawShot(c, shot, first, second, -1, -1, 0);
            DrawSubtitle(c, text);
            if (c->sticky_error) return -1;
            const int faded = nbl_scene_fade(c, 1);
            if (faded != 0) return faded;
        }
        const int result = PlayRecord(pass, i, &shot, first, second, text, lips, face);
        if (result == kSceneDone) return 0;
        if (result != 0) return result;
        ++i;
    }
    return 0;
}

} // namespace

// Loads and checks the section before touching the screen, so a bad script fails with the old
// picture still in place. After the first fade every way out passes the same cleanup.
int nbl_play_scene(NblSceneContext* c, int section) {
    NblSceneSection sec;
    if (nbl_scene_load_section(c, section, &sec) != 0) return -1;
    if (nbl_scene_make_targets(c) != 0) return -1;
    if (!c->font.texture && nbl_font_load(c->renderer, &c->font, 14, c->demo_dir.c_str()) != 0)
        return -1;
    int result = nbl_scene_fade(c, 0);
    if (result == 0) {
        demo_window_show_pointer(1);
        // Cleared so that a key or button still held from the previous screen does not hold the
        // first line.
        c->held_key = 0;
        c->mouse_held = 0;
        c->paused = 0;
        c->focused = demo_window_has_focus();
        nbl_audio_pause(!c->focused);
        if (c->visit_type == 0 && section == 0) nbl_music_play("BRIEFIN0.MooV", 50);
        ScenePass pass{c, section, sec,
                       SceneScript{sec.records_bytes, sec.records.size() * NBL_SCENE_RECORD_BYTES,
                                   sec.strings, sec.strings_length}};
        result = PlaySection(pass);
    }
    // Saved first, because the cleanup calls below may overwrite the error text; it is put back
    // for a failed scene.
    const std::string kept = sdl_error_text();
    nbl_stop_foreground();
    c->markers.clear();
    c->markers_present = 0;
    demo_render_set_target(reinterpret_cast<SDL_Renderer*>(c->renderer), nullptr);
    c->paused = 0;
    // No closing fade after quit or failure. If this fade is itself cut short by quit, its result
    // replaces the scene's.
    if (result != 2 && result != -1) {
        const int faded = nbl_scene_fade(c, 0);
        if (faded != 0) result = faded;
    }
    if (result == -1) sdl_set_error_text(kept.c_str());
    return result;
}
