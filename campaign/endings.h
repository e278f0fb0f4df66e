// The endings: the player's death, the "Meanwhile..." scenes between series, the victory and
// retreat endings and the final titles.
#pragma once

#include <cstdint>

// Story sets exist for these interlude codes; 64 and 65 are the endings.
constexpr int INTERLUDE_STORIES = 8;
constexpr int INTERLUDE_VICTORY = 64;
constexpr int INTERLUDE_RETREAT = 65;

// After a flight that ended with the player killed.
void PlayPlayerDeath();
// The "Meanwhile..." scene of interlude code 0..7; lost is 1 after a lost series.
void PlayInterlude(int code, int lost);
// The victory: the HD movie when there is one, else the flown scene and the planet's explosion.
void PlayVictoryEnding();
// 1 when the "ending-victory" movie played.
int PlayVictoryMovie();
void PlayRetreatEnding();
// The closing titles; victory 1 after a won campaign.
void PlayFinalTitles(int victory);

// A sprite object far out in space for the endings: a free slot (written to *slot_out, -1 when
// none is free) of class 3 at `distance` whole units along the heading yawed by `yaw` degrees.
void PlaceBackdropSprite(int16_t* slot_out, int yaw, int distance, uint8_t* art, int frame,
                         int roll, int scale);

// The victory's shots from the carrier (scale -1: a free entry).
constexpr int VICTORY_SHOTS = 16;

// Every global of this module back to its start value (for tests that run one after another).
void ResetEndingsState();
