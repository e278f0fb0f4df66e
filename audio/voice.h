// The voice recordings' inside: the text index "talk/text.tsv" and its lookups, the game state
// the line names and rank variants read (registered by the campaign), and the seams the tests
// drive. The calls themselves are declared in audio/audio_services.h.
#pragma once

#include "audio/audio_services.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The normalised form of a line: lower-case words of letters, digits and apostrophes, a text
// variable ("$N", "$C1") as the word "*", words cut at 95 characters, at most 509 in all.
inline constexpr size_t kVoiceTextMaxChars = 509;
inline constexpr size_t kVoiceWordMaxChars = 95;
std::string voice_normalise(const char* text);

struct VoiceIndexRow {
    std::string text;   // normalised
    std::string name;   // the recording, under "talk/text/"
    int32_t rank = -1;  // the player's rank it is for; -1 (or an empty field) any
    std::string prefix; // normalised; used when longer than 20 characters
};

// The rows of an index; `capacity` grows by doubling from 1024.
struct VoiceIndex {
    std::vector<VoiceIndexRow> rows;
    size_t capacity = 0;
};
inline constexpr size_t kVoiceIndexFirstCapacity = 1024;
// An index line is read 1023 characters at a time; longer lines are joined from the pieces.
inline constexpr size_t kVoiceIndexPieceChars = 1023;
inline constexpr size_t kVoiceIndexLimitBytes = 64u << 20;

// Rows from the index's bytes (`origin` names the file in the log lines). A row needs two tabs
// and a text; fields over their limits skip the row. Every skipped row is logged (the first
// few in full, then a count). Returns the number of rows added.
int voice_index_parse(const char* bytes, size_t size, const char* origin, VoiceIndex* index);

// The row for a normalised key, -1 when none: first the exact pass (text equal, or a prefix of
// over 20 characters that the key begins with at a word's end), then the wildcard pass over
// rows with "*" (one to three of the key's words each). In both a later row of the player's
// rank replaces an earlier one of another rank.
int voice_index_find(const VoiceIndex& index, const std::string& key, int player_rank);

// Whether a wildcard row's words match the key's, the pattern using up the whole key.
bool voice_wildcard_match(const std::string& pattern, const std::string& key);

// The line's recording name, "talk/c<module>_s<series>m<mission>_<scene>_r<record>".
std::string voice_line_name(int record);

// What a voiced scene (a line over a film) waits on, draws with and decodes; by default the
// game's own. Tests replace it with a clock and a film of their own.
struct VoiceSceneIo {
    uint32_t (*now_ms)();
    void (*sleep_ms)(uint32_t ms);
    void (*pump)();
    int (*poll_event)(int* type, int* value); // 1 and the oldest event, taken off the queue
    void (*flush_events)();
    int (*escaped)();
    int (*can_show)();
    int (*show)(const uint8_t* pixels, int width, int height);
    void (*hide)();
    void (*set_key)(int key, int rows);
    void (*idle)();
    void (*present)();
    uint32_t (*frame_ms)();
    void (*draw_subtitle)(const char* text, int key_colour, int subtitle_colour);
    void* (*open_film)(const char* path);
    void (*close_film)(void* film);
    int (*advance)(void* film, uint32_t t_ms);
    const uint8_t* (*pixels)(void* film, int* width, int* height);
    int (*rewind)(void* film);
};
const VoiceSceneIo* voice_scene_game_io();
void voice_set_scene_io(const VoiceSceneIo* io); // null: the game's again

// The clock of the line state (the drain time and its second), the game's by default.
void voice_set_clock(uint32_t (*now_ms)()); // null: the default again
// Under the test clock a line is done only once the device has played it and a second after it:
// the device's clock (SDL's ticks) and the real sleep that waits for it.
void voice_set_device_clock(uint32_t (*now_ms)(), void (*sleep_ms)(uint32_t ms)); // null: real

// For tests: how often the voice device was opened since the reset, and the format it has.
int voice_device_opens();
int voice_device_is_open();
// Where the voice device's sound goes on SDL's disk driver: SR1_PRISM_VOICE_DISKFILE, each
// opening writing "<value>.<n>" (n from 1), so that the game mixer's file stays its own.
inline constexpr const char* kVoiceDiskFileVariable = "SR1_PRISM_VOICE_DISKFILE";

// The hooks registered, for tests that put their own in place for a while.
const VoiceGameHooks& voice_game_hooks();

// Every global of this module back to its start value, the device closed; the game's registered
// hooks stay.
void voice_reset_state();
