// Stand-ins for the explosion bursts: records are kept, nothing is drawn and no frame advances.
#include "flight/explosion_bursts.h"

#include "platform/standin_log.h"

ExplosionBurst aExplosionBurst[EXPLOSION_BURSTS] = {};
Shape* pBurstArt = nullptr;

void ClearExplosionBursts() {
    standin_note("ClearExplosionBursts");
    for (ExplosionBurst& burst : aExplosionBurst)
        burst = ExplosionBurst{-1, 0, 0, 0, 0};
}
int16_t DrawExplosionBursts(Viewport*, int count) {
    standin_note("DrawExplosionBursts");
    int16_t free_count = 0;
    for (int i = 0; i < count && i < EXPLOSION_BURSTS; ++i)
        if (aExplosionBurst[i].frame < 0) ++free_count;
    return free_count;
}

void ResetExplosionBurstsState() {
    for (ExplosionBurst& burst : aExplosionBurst)
        burst = ExplosionBurst{-1, 0, 0, 0, 0};
    pBurstArt = nullptr;
}
