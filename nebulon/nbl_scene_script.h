// The carrier's scene scripts and their player. A "BRF0" chunk holds a directory of section
// offsets; section 2k holds the 13-byte records of scene k and section 2k + 1 its string area.
// A section is validated whole before anything of it plays: every string offset, branch string,
// lip-sync and expression cue string and subtitle substitution, so the player never reads past
// the chunk. Branches are followed a bounded number of times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct NblSceneContext;

constexpr int NBL_SCENE_RECORD_BYTES = 13;
constexpr int NBL_SCENE_MAX_RECORDS = 256;
constexpr int NBL_SCENE_STRING_MAX = 255;
constexpr uint8_t NBL_SHOT_END = 0xFE;
constexpr uint8_t NBL_SHOT_KEEP = 0xFF;
constexpr int NBL_SCENE_VISITS_PER_RECORD = 4;

struct NblSceneRecord {
    uint8_t shot = 0;
    int8_t first = 0;  // 0xFF keeps the previous value
    int8_t second = 0; // 0xFE keeps the previous value
    uint16_t unused = 0;
    uint16_t branch = 0, text = 0, lips = 0, face = 0; // offsets in the string area
};

struct NblSceneSection {
    std::vector<NblSceneRecord> records;
    const uint8_t* records_bytes = nullptr; // inside the chunk
    const uint8_t* strings = nullptr;       // the string area, inside the chunk
    size_t strings_length = 0;
    // The string at an offset the section was validated with.
    const char* String(uint16_t offset) const {
        return reinterpret_cast<const char*>(strings + offset);
    }
};

// Directory entries of a chunk for a visit type: 10 for types 0 and 1, 14 for 2 and 3.
int nbl_scene_directory_size(int visit_type);
// Section `section` of a "BRF0" chunk, validated: 0, or -1 with the error text set.
int nbl_scene_section_from_chunk(const uint8_t* chunk, size_t length, int visit_type, int section,
                                 NblSceneSection* out);
int nbl_scene_load_section(const NblSceneContext* context, int section, NblSceneSection* out);
int nbl_check_branch_string(const char* branch, int record_count, int visit_type);
int nbl_check_cue_string(const char* cues, int expression);
// The subtitle's length once its substitutions are expanded: -1 with the error text set.
int nbl_subtitle_expanded_length(const char* text);

// A parsed cue list: value/duration pairs of signed 16-bit little-endian words.
constexpr int16_t NBL_CUE_END = -1;
constexpr int16_t NBL_CUE_LOOP = -2;
constexpr int NBL_CUE_NO_PICTURE = 10;
// The cue's value at `time` (1/30 s for expression lists, 50 ms for lip-sync lists), or -1.
int nbl_cue_value(const uint8_t* list, int64_t time, int expression);

// How long a record lasts without speech, in ms, by its expanded text.
int nbl_record_duration_ms(const char* expanded_text);
// The mouth shape of the last marker passed at `ticks` (1/60 s), or -1 before the first.
int nbl_marker_shape_at(const std::vector<struct NblMouthMarker>& markers, int64_t ticks);
// The speech file of a record: 0 with the path, or -1 with "Cannot resolve NBL speech".
int nbl_camp_speech_path(int visit_type, int section, int record, char* out, size_t capacity);

int nbl_start_camp_speech(NblSceneContext* context, int section, int record, int* duration_ms);
int nbl_draw_shot(NblSceneContext* context, int shot, int first, int second, int mouth, int eye,
                  int elapsed_ms);
void nbl_draw_briefing_map(NblSceneContext* context, int highlighted_slot, int tick, int opening);
int nbl_play_shot_closing(NblSceneContext* context, int start_tick);
// Plays scene section `section`: 0 ended, 1 back in a visit of type 2 or 3, 2 quit, -1 failure.
int nbl_play_scene(NblSceneContext* context, int section);

// Tests: what draws a shot (null: nbl_draw_shot).
using NblShotDrawer = int (*)(NblSceneContext* context, int shot, int first, int second, int mouth,
                              int eye, int elapsed_ms);
void nbl_scene_set_shot_drawer_for_test(NblShotDrawer drawer);
