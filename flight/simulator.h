// The simulator (arcade) mode: the enemy choice, four stages against waves of enemies with
// their "Get Ready", "Victory" and "Game Over" screens, the new pilot's qualifying run, and the
// six-entry high-score board, which lives in memory only (never in a saved game).
//
// Game thread only.
#pragma once

#include "engine/popup.h"
#include "engine/viewport.h"

#include <cstddef>
#include <cstdint>

struct Shape;
struct TextWindow;

// 1 while the simulator runs.
extern int32_t bSimulatorMode;
// The score window: the score line over the space view in flight, the messages over
// SimulatorBox on the simulator's screens.
extern TextWindow scoreTextWindow;
// The board's table.
extern TextWindow scoreTableWindow;
extern const ScreenRect SimulatorBox;
// The enemy choice's four pictures, ended by id -1.
extern HotSpot EnemyChoiceSpots[5];

// The board: 6 entries of 5 bytes, the pilot byte then the score (signed 32-bit little-endian,
// shown with a "0" appended).
constexpr int HIGH_SCORE_ENTRIES = 6;
constexpr int HIGH_SCORE_ENTRY_BYTES = 5;
constexpr uint8_t HIGH_SCORE_PLAYER = 8; // 0..7 the squadron, 9..14 the built-in names
constexpr uint8_t HIGH_SCORE_FIRST_NAME = 9;
constexpr uint8_t HIGH_SCORE_LAST_PILOT = 14;
constexpr uint8_t HIGH_SCORE_EMPTY = 255;
extern uint8_t aHighScore[HIGH_SCORE_ENTRIES * HIGH_SCORE_ENTRY_BYTES];
extern const char* const kHighScoreDefaultName[6];

// The stages are the simulator missions of series 0.
constexpr int SIMULATOR_SERIES = 0;
constexpr int SIMULATOR_STAGES = 4;
constexpr int SIMULATOR_COCKPIT_TYPE = 4;
constexpr int SIMULATOR_COCKPIT_FILE = 21;
constexpr int SIMULATOR_ENEMY_PICTURE_FIRST = 9; // data file 22 + n, entry 1, n = 9..12
constexpr int SIMULATOR_PILOT_NAME_LENGTH = 13;

// What the simulator needs of the campaign, which keeps the roster and the campaign set; the
// campaign registers it at start-up. Unset: never a new pilot's run, no pilot names.
struct SimulatorCampaign {
    int (*is_new_pilot)();                     // the new pilot's run (from the title)
    char* (*pilot_surname)(int pilot);         // pilots 0..8, SIMULATOR_PILOT_NAME_LENGTH + 1 bytes
    char* (*pilot_call_sign)(int pilot);       // null for no such pilot
    int16_t (*swap_campaign_set)(int16_t set); // sets the campaign set, gives the old one
};
extern SimulatorCampaign simulatorCampaign;

// The score window back over the space view for the score line, its pending text emptied.
void ResetWaveScoreDisplay();

// ---- The run ----
// A whole simulator run (for a new pilot: from stage 2 with 4000 points, then name and call
// sign).
void RunSimulator();
void ShowGetReady();
void ShowVictory();
void ShowGameOver();
// 1 with the choice 0..3 in *out (-1 none); 0 when left with Escape.
int SelectEnemy(int16_t* out);
// The board screen until a key.
void ShowHighScores();
// Enters the player's score (the new pilot's name entry, or the result's message).
void CheckTopScore(int32_t score);
// The board part of it: the player's entry when the score beats the player's board score (or
// the last entry's, off the board); the entry it sorts to, or -1 when it stays off.
int EnterPlayerScore(int32_t score);
void EnterPilotName();
// The object the game-over camera looks at: the exploded one, or the player's slot when the
// explosion gave no object.
int16_t GameOverViewObject(int16_t exploded);

// ---- The board ----
void SeedHighScores();
// The highest entry index 5..0 holding the pilot, -1 none.
int FindHighScoreEntry(int pilot);
void SetHighScoreEntry(int entry, int pilot, int32_t score);
// Highest first; equal scores keep their order.
void SortHighScores();
// The pilot's entry (entry 5 when it has none) takes the score; the entry it sorts to.
int SubmitHighScore(int pilot, int32_t score);
int HighScoreHasEntry(int entry);
int HighScorePilot(int entry);
const char* HighScoreName(int entry);
int32_t HighScoreValue(int entry);
// After a campaign mission the rivals' board scores creep up.
void RaiseRivalScores();
// The score as shown: ten times the value (a "0" appended).
void FormatHighScore(char* out, size_t size_bytes, int32_t score);

// ---- The screens' pieces ----
void OpenScoreWindow();
void ShowScoreMessage(const char* text);
// Entry 1 of data file 22 + n (the enemy's picture); null when missing.
Shape* LoadEnemyPicture(int n);
// Prints the label at (window left + x, y) and edits buffer (default first) until accepted.
void PromptText(int x, int y, const char* label, char* buffer, int max_length,
                const char* default_text);

// Every global of this module back to its start value (for tests that run one after another).
void ResetSimulatorState();
