// The HD asset folders beside the program and the cue files of the movies found in them.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when an HD pack lies beside the program's folder ("../models/nozzles.txt" or
// "../cutscenes/room-bar.txt"); found out once and kept.
int hd_assets_installed();

// 1 and the full path of `file` in the first asset folder where it opens for reading:
// $SR1_PRISM_CUTSCENES, <base>../cutscenes, the developer folder (only without an installed
// pack), <base>cutscenes. 0 otherwise, and when the path does not fit.
int cutscene_find_asset(const char* file, char* path, size_t path_size);

// 1: from now on a path that does not open is remembered and not tried again; 0: no longer.
// Either way what was remembered is forgotten. A scene turns it on while it plays.
void hd_assets_remember_misses(int on);

// A name read from a cue file or the text index: found only inside the asset folders. A name
// with "..", a separator at its start or a drive-like prefix ("c:") is refused with a line.
int cutscene_asset_name_safe(const char* name);
int cutscene_find_named_asset(const char* name, char* path, size_t path_size);

enum CutsceneCueKind : uint32_t {
    CUE_SFX = 0,
    CUE_VOICE = 1,
    CUE_TEXT = 2,
    CUE_TITLE = 3,
    CUE_HOLD = 4,
};

struct CutsceneCue {
    uint32_t time;  // ms from the movie's start
    uint32_t kind;  // CutsceneCueKind
    int32_t value;  // the effect number of a sound-effect cue
    char text[100]; // the rest of the line after the time
};
inline constexpr int kCutsceneMaxCues = 32;

// Cues from a cue file's bytes, in file order: "keyword time rest" per line, at most
// kCutsceneMaxCues. Lines of fewer than two fields, negative times, "#" keywords and unknown
// keywords are skipped; with `file` set, each skipped line but blanks, comments and "fov"
// lines gets a line naming the file and the line. Returns the number read.
int cutscene_parse_cues(const char* text, size_t size, CutsceneCue* cues, int max_cues,
                        const char* file = nullptr);
// The cue file "<name>.txt" from the asset folders; 0 cues when there is none.
int cutscene_read_cues(const char* name, CutsceneCue* cues, int max_cues);

// A movie's field of view in degrees: the first line (of up to 127 characters) that reads as
// "fov <degrees>" in its file "<name>.txt" from the asset folders; 90 without one.
inline constexpr double kCutsceneDefaultFov = 90.0;
double cutscene_parse_fov(const char* text, size_t size);
double cutscene_read_fov(const char* name);

// For tests: the program's base folder (ending in '/') and the developer folder in place of
// SDL's and the build's (null: those), and the installed answer found out anew.
void hd_assets_set_folders(const char* base, const char* developer);
// For tests: told the file name of every asset looked for, found or not (null: nobody).
void hd_assets_set_lookup_observer(void (*observer)(const char* file));
// Every global of this module back to its start value.
void hd_assets_reset_state();
