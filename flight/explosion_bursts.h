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

// Every record free.
void ClearExplosionBursts();
// Draws and advances bursts 0..count-1 on the viewport; returns how many of them are free.
int16_t DrawExplosionBursts(Viewport* viewport, int count);

// Every global of this module back to its start value (for tests that run one after another).
void ResetExplosionBurstsState();
