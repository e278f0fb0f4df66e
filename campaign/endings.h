// The endings: the player's death, the "Meanwhile..." scenes between series, the victory and
// retreat endings and the final titles.
#pragma once

// Story sets exist for these interlude codes; 64 and 65 are the endings.
constexpr int INTERLUDE_STORIES = 8;
constexpr int INTERLUDE_VICTORY = 64;
constexpr int INTERLUDE_RETREAT = 65;

// After a flight that ended with the player killed.
void PlayPlayerDeath();
// The "Meanwhile..." scene of interlude code 0..7; lost is 1 after a lost series.
void PlayInterlude(int code, int lost);
void PlayVictoryEnding();
void PlayRetreatEnding();
// The closing titles; victory 1 after a won campaign.
void PlayFinalTitles(int victory);
