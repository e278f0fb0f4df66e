// The funeral of a fallen pilot and the animation demo.
#pragma once

#include <cstdint>

struct SceneScript;

// The funeral art (art file 4 entry 9) while the funeral has it loaded; null otherwise.
extern uint8_t* pFuneralArt;

// The funeral scripts: entry 0 of the module's scene file begins with seven pairs of 32-bit
// offsets from the entry's start (records, strings), one pair per script.
constexpr int FUNERAL_SCRIPT_ENTRY = 0;
constexpr int FUNERAL_SCRIPT_PAIRS = 7;
enum : int {
    FUNERAL_PLAYER_CLOSING = 0,
    FUNERAL_FIRST_EULOGY = 1, // pairs 1..4 the player's eulogies, chosen by series
    FUNERAL_WINGMAN_CLOSING = 5,
    FUNERAL_WINGMAN_EULOGY = 6,
};
constexpr int FUNERAL_MUSIC = 32;
// The casket flies until the music has finished; music that never does is cut off here.
constexpr int FUNERAL_CASKET_FRAMES = 161;
constexpr int FUNERAL_CASKET_MOST_FRAMES = 4 * FUNERAL_CASKET_FRAMES;
constexpr int FUNERAL_NAME_PLATE_FRAME = 110;

// The pair of the player's eulogy in a series: 1..4; series outside 1..13 take pair 1.
int FuneralEulogyPair(int series);

// player 1 for the player's funeral, 0 for the wingman's.
void Funeral(int player);
// The ceremony as three HD movies around the closing script: 1 when they ran (or Escape ended
// them), 0 when one of them is missing and the ceremony is to be drawn.
int PlayFuneralClips(int player, const SceneScript& closing);
// Every global of the funeral back to its start value (for tests); the game memory its art came
// from is reset on its own.
void ResetFuneralState();
// Plays animation demo n and ends the program.
[[noreturn]] void AnimationDemo(int n);
