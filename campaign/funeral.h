// The funeral of a fallen pilot and the animation demo.
#pragma once

#include <cstdint>

// The funeral art (art file 4 entry 9) while the funeral has it loaded; null otherwise.
extern uint8_t* pFuneralArt;

// player 1 for the player's funeral, 0 for the wingman's.
void Funeral(int player);
// Plays animation demo n and ends the program.
[[noreturn]] void AnimationDemo(int n);
