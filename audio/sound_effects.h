// The game's sound-effect front end: effects 1..36, unplaced or at an object slot, to the FM
// effect driver (DOS data) or the WAV player, with volume and pan from the object's distance and
// side of the camera. Game thread only.
#pragma once

#include <cstdint>

constexpr int SOUND_EFFECT_AFTERBURNER = 12;
// An unplaced WAV effect plays as far as this (half of it is its volume).
constexpr int UNPLACED_WAVE_DISTANCE = 32000;

// The pan of a sound whose unit direction has `right_dot` (-256..256) with the camera's right
// axis: 0 left alone, 64 centre, 127 right alone.
int SoundEffectPan(int32_t right_dot);
// What the WAV player is handed for a placed sound at `distance` (8.8): twice the volume, falling
// as the FM effect's volume does (127 - distance / 500 / 256) from 32000 beside the camera; -1
// beyond the FM effect's reach.
int PlacedWaveLevel(int32_t distance);

// The effect back ends as the front end calls them; tests put fakes in their place.
struct EffectBackEnds {
    void (*play_panned_wave)(const char* name, int loop, int level, int pan);
    int (*start_dos_effect)(int effect, int volume, int pan, int owner, int loop);
    int (*dos_edition)();
    void (*play_vdu_wave)();
};
// Null puts the real back ends back.
void effects_set_back_ends(const EffectBackEnds* calls);

// Every global of the effect front end back to its start value (for tests).
void ResetSoundEffectState();
