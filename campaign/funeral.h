// The funeral of a fallen pilot and the animation demo.
#pragma once

// player 1 for the player's funeral, 0 for the wingman's.
void Funeral(int player);
// Plays animation demo n and ends the program.
[[noreturn]] void AnimationDemo(int n);
