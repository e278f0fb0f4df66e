// The scene script player: briefings, debriefings and the carrier's scenes.
//
// A script is an array of 13-byte records and a block of strings beside it, both within one
// loaded entry of a scene file. Every branch target, string offset and record read is bounded
// by that entry: records read past its end act as the end record, a string offset outside it
// reads as "".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SCENE_RECORD_BYTES = 13;
// Fields of a record.
enum : int {
    SCENE_FIELD_COMMAND = 0, // uint8: 0xFE end, 0xFF keep, else command | 0x40 overlay
    SCENE_FIELD_COLOUR = 1,  // int8: -1 keep, else 0..15
    SCENE_FIELD_SETTING = 2, // int8: -2 keep
    SCENE_FIELD_TICKS = 3,   // uint16
    SCENE_FIELD_BRANCH = 5,  // int16 string offsets from here on; branch 0 = none
    SCENE_FIELD_TEXT = 7,
    SCENE_FIELD_MOUTH = 9,
    SCENE_FIELD_EYES = 11,
};
constexpr uint8_t SCENE_COMMAND_END = 0xFE;
constexpr uint8_t SCENE_COMMAND_KEEP = 0xFF;
constexpr uint8_t SCENE_COMMAND_OVERLAY = 0x40;
constexpr uint8_t SCENE_COMMAND_MASK = 0x3F;
constexpr int8_t SCENE_COLOUR_KEEP = -1;
constexpr int8_t SCENE_SETTING_KEEP = -2;
constexpr int SCENE_SUBTITLE_COLOURS = 16;
constexpr int16_t SCENE_NO_SHOT = -2;

// Scene kinds.
enum : int {
    SCENE_BRIEFING = 0,
    SCENE_DEBRIEFING = 1,
    SCENE_BAR = 2,
    SCENE_FUNERAL = 3,
    SCENE_OFFICE = 4,
    SCENE_MEDAL = 5,
    SCENE_STORY = 6,
};
// The module scene file's own entries (each begins with two 32-bit offsets: records, strings).
enum : int {
    SCENE_ENTRY_OFFICE = 1,
    SCENE_ENTRY_MEDAL = 2,
};

extern const uint8_t kSubtitleColours[SCENE_SUBTITLE_COLOURS];

// A script as loaded: its records and strings, each with the bytes of the entry from there on.
struct SceneScript {
    const uint8_t* records = nullptr;
    size_t records_bytes = 0;
    const uint8_t* strings = nullptr;
    size_t strings_bytes = 0;
};
// The script whose records and strings lie in this block; a pointer outside it gives none.
SceneScript SceneScriptInBlock(const uint8_t* block, size_t block_bytes, const uint8_t* records,
                               const uint8_t* strings);
// The script of a module scene entry (the office, the medal ceremony), a block of game memory
// that begins with its two offsets; none, with the reason logged, when they do not fit.
SceneScript SceneScriptOfEntry(const uint8_t* block, int file, int entry);
// Whole records in the script.
int SceneRecordCount(const SceneScript& script);
// The NUL-terminated string at `offset` of the string block; "" when it is not wholly there.
const char* SceneString(const SceneScript& script, int offset);

// The player's state while a scene plays.
extern int16_t nSceneKind;
extern int16_t nSceneShot;    // -2 before the first command
extern int16_t nSceneSetting; // the background a talking head is drawn over
extern int16_t nSceneFaceSet; // -1 none
extern int16_t nSceneSpeaker; // shot 50's speaker
extern uint8_t cSubtitleColour;
extern int16_t bSceneOverlay;
extern int16_t bSceneBackdrops; // the backdrops and star field were loaded for this scene
extern int16_t bSceneRoomVideo; // a room video took the last line
extern uint8_t acMouthCues[];
extern uint8_t acEyeCues[];

// Plays a script to its end or until Escape; 0.
int PlayScene(int kind, const SceneScript& script);
// The record to play for `record`: itself, or the target of its branch test.
int ResolveSceneBranch(int record, const SceneScript& script);

// The briefing room of the mission loaded (the flight's mission loading calls it through
// pfnRunBriefing, flight/mission.h).
void RunBriefing();

// Every global of this module back to its start value (for tests that run one after another).
void ResetScenePlayerState();
