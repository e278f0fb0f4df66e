// The funeral of a fallen pilot and the animation demo.
#pragma once

// Plays animation demo n and ends the program.
[[noreturn]] void AnimationDemo(int n);
