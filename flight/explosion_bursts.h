// Explosion bursts: up to 30 decorative explosions drawn over a picture (the end titles, the
// simulator's victory screen). A caller starts a burst by filling a free record; drawing
// advances every live one and frees it after its eighth frame.
//
// Game thread only.
#pragma once

#include <cstdint>

struct Shape;
struct Viewport;

struct ExplosionBurst {
    int16_t frame; // -1 free, else 0..7
    int16_t x;
    int16_t y;
    int16_t kind; // 0..2, frames 8 kind .. 8 kind + 7 of the burst art
    int32_t sound_handle;
};
constexpr int EXPLOSION_BURSTS = 30;
extern ExplosionBurst aExplosionBurst[EXPLOSION_BURSTS];
// 24 frames; set by the screen that shows bursts.
extern Shape* pBurstArt;

// The sound effect a burst starts with, and its pan by screen x: 127 at the left edge, 0 at 319.
constexpr int BURST_SOUND_SAMPLE = 1;
int8_t BurstPan(int x);

// Every record free.
void ClearExplosionBursts();
// Draws and advances bursts count-1 down to 0 on the viewport (a count above 30 draws the 30);
// returns how many of them are free. A kind outside 0..2 draws nothing.
int16_t DrawExplosionBursts(Viewport* viewport, int count);

// Every global of this module back to its start value (for tests that run one after another).
void ResetExplosionBurstsState();
