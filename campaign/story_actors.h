// The story speakers of the interludes (scene shot 50): a story set's art, its speaker table of
// actor records, each with a little script that moves and draws its sprite while the line runs.
//
// Speaker table: int16 count c of actors per speaker, then 70-byte actor records; speaker s uses
// records s x c .. s x c + c - 1. A record (little-endian): int16 art (0 art A, 2 hidden, other
// art B), int16 script offset in the table, run-time slots at 4, 12, 20 and 32, int16 target
// flags at 28, int16 delay at 30, five int16 values at 40 (x, y, rotation, scale, flip), their
// last changes at 50 and their targets at 60. Only these fields are read; the run-time slots
// never come from the file.
#pragma once

#include "campaign/scene_player.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Viewport;
struct Shape;

constexpr int STORY_FIRST_FILE = 63; // + interlude code 0..7
constexpr int STORY_SETS = 8;
constexpr int STORY_ACTOR_BYTES = 70;
constexpr int STORY_TABLE_HEADER_BYTES = 2;
enum : int {
    STORY_ENTRY_ART_A = 0,
    STORY_ENTRY_SPEAKERS = 1, // + lost
    STORY_ENTRY_ART_B = 3,    // + lost
    STORY_ENTRY_SCRIPT = 5,   // + lost
};
enum : int {
    STORY_ART_A = 0,
    STORY_ART_HIDDEN = 2,
};
// Fields of an actor record.
enum : int {
    STORY_FIELD_ART = 0,
    STORY_FIELD_SCRIPT = 2,
    STORY_FIELD_TARGET_FLAGS = 28,
    STORY_FIELD_DELAY = 30,
    STORY_FIELD_VALUES = 40,
    STORY_FIELD_CHANGES = 50,
    STORY_FIELD_TARGETS = 60,
};
// The five properties, in record order, and their target flags.
enum : int { STORY_X = 0, STORY_Y, STORY_ROTATION, STORY_SCALE, STORY_FLIP, STORY_PROPERTIES };
constexpr int kStoryTargetFlag[STORY_PROPERTIES] = {4, 8, 1, 2, 16};
constexpr int STORY_SCALE_LEAST = 64;
constexpr int STORY_SCALE_MOST = 8191;
constexpr int STORY_ART_A_SPACING = 320; // art A's frames of one list lie this far apart
constexpr uint8_t STORY_FRAMES_END = 0xFF;

// An actor while its shot runs: its record's fields and its script's positions in the table.
struct StoryActor {
    int16_t art = 0;
    const Shape* shape = nullptr;
    size_t start = 0, position = 0, last_draw = 0;
    int16_t target_flags = 0;
    int16_t delay = 0;
    int16_t value[STORY_PROPERTIES] = {};
    int16_t change[STORY_PROPERTIES] = {};
    int16_t target[STORY_PROPERTIES] = {};
};

// The story set loaded (art A and B, the speaker table and the story script).
extern uint8_t* pStoryArtA;
extern uint8_t* pStoryArtB;
extern uint8_t* pStorySpeakers;
extern uint8_t* pStoryScript;
// The speaker table the actors read: the loaded one, or one a test or the fuzzer gives.
extern const uint8_t* pStoryTable;
extern size_t nStoryTableBytes;
// The story shot's wait counter (-1 none) and whether a 'W' set it.
extern int16_t nStoryWait;
extern int16_t bStoryWaitSet;

void LoadStorySet(int code, int lost);
void FreeStorySet();
// The story script of the set loaded.
SceneScript StoryScript();

// The actors per speaker the table gives (0 without a table).
int StoryActorsPerSpeaker();
// Record `index` of the table as an actor at the start of its script; false when the record is
// not wholly in the table.
bool ReadStoryActor(int index, StoryActor* actor);
// The actors of the speaker's group, those wholly in the table.
std::vector<StoryActor> StartStoryActors(int speaker);
// The label's 'B' command searched from `start` with the label search's own command sizes; the
// table's size when the script lacks it.
size_t FindActorCommand(size_t start, int label);
// Runs the actor's script for one step, drawing on a drawing step (sFrameSkipCountdown at 0
// or below); 1 when it has finished or reached a target.
int StepActor(StoryActor* actor, const Viewport* viewport);

// Every global of this module back to its start value (for tests that run one after another).
void ResetStoryActorsState();
