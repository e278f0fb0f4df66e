// The HD medal case: the pilot's jacket of his rank at 2560 x 1459 with the HD picture of each
// medal the game draws, over three soft drop shadows, shown behind the game frame where its top
// rows are black. The game opens the case, lists the medals it draws each frame, and closes it.
#pragma once

#include "render/hd_picture_io.h"
#include "render/render_services.h"

#include <cstdint>

inline constexpr int kMedalJacketWidth = 2560, kMedalJacketHeight = 1459;
inline constexpr int kMedalCaseMaxMedals = 64; // and the medal frames with an HD picture: 0..63
inline constexpr int kMedalCaseKeyRows = 152;

// Where a medal's HD picture of width x height goes on the jacket: centred on where the game
// draws its frame (size w x h, hot spot hx, hy) at x, y, the screen being 8 jacket pixels
// across and 9.6 down a game pixel, with the game's rows starting 24 above the jacket's top.
int medal_case_place_x(int x, int hot_x, int w, int width);
int medal_case_place_y(int y, int hot_y, int h, int height);

// One shadow pixel: a channel value under a medal pixel of alpha a in a pass of `strength`,
// darkened by e / 255 of itself in 255ths, e = strength x a (no change while e is below 255).
uint8_t medal_case_shadow(uint8_t value, int strength, int alpha);
// One medal pixel of alpha a over the image's value.
uint8_t medal_case_blend(uint8_t medal, uint8_t image, int alpha);

// For tests: the calls the case shows through (null: the presenter's), how many times the
// picture was composed since the start, and every global back to its start value (the medal
// pictures looked for are forgotten).
void medal_case_set_io(const HdPictureIo* io);
int medal_case_compositions();
void medal_case_reset_state();
