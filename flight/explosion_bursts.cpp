// Explosion bursts over a picture: each shows the eight frames of its kind, sounding from its
// first frame to its last.
#include "flight/explosion_bursts.h"

#include "audio/audio_services.h"
#include "engine/shape.h"

ExplosionBurst aExplosionBurst[EXPLOSION_BURSTS] = {};
Shape* pBurstArt = nullptr;

namespace {

constexpr int BURST_FRAMES = 8;
constexpr int BURST_KINDS = 3;

void FreeAll() {
    for (ExplosionBurst& burst : aExplosionBurst)
        burst = ExplosionBurst{-1, 0, 0, 0, 0};
}

} // namespace

int8_t BurstPan(int x) {
    return int8_t(127 - (127 * x) / 319);
}

void ClearExplosionBursts() {
    FreeAll();
}

int16_t DrawExplosionBursts(Viewport* viewport, int count) {
    // Beyond the table there are no records to draw.
    if (count > EXPLOSION_BURSTS) count = EXPLOSION_BURSTS;
    int16_t free_count = 0;
    for (int i = count - 1; i >= 0; --i) {
        ExplosionBurst& burst = aExplosionBurst[i];
        if (burst.frame < 0) {
            ++free_count;
            continue;
        }
        const int frame = burst.frame;
        if (pBurstArt && burst.kind >= 0 && burst.kind < BURST_KINDS)
            DrawShape(viewport, burst.x, burst.y, pBurstArt, burst.kind * BURST_FRAMES + frame);
        burst.frame = int16_t(frame + 1);
        if (frame == 0)
            burst.sound_handle = soundFX(BURST_SOUND_SAMPLE, 0, 127, BurstPan(burst.x), i, 1);
        if (frame >= BURST_FRAMES - 1) {
            burst.frame = -1;
            StopSoundEffect(burst.sound_handle, i);
        }
    }
    return free_count;
}

void ResetExplosionBurstsState() {
    FreeAll();
    pBurstArt = nullptr;
}
