// The WAV sound effects of the Windows 95 data ("sfx00.wav" .. "sfx35.wav" in the working
// directory) on the sound system: a cache of the files read since the last flush, the looping
// effects, the one sound of the VDU static, and the sound system's start, stop and per-frame
// service. Game thread only.
#pragma once

#include <cstdint>

struct Sample;
struct Sound;

constexpr int WAVE_EFFECT_VOICES = 16;
constexpr uint16_t VDU_STATIC_VOLUME = 50000;
constexpr const char* VDU_STATIC_FILE = "sfx22.wav";

// Plays the WAV file as an effect at `volume`; looped until the next flush when `loop` is set.
// A file that cannot be opened ends the program (status 1) after a notice naming it.
// Returns the new sound (for tests), null when none was made.
Sound* playWAVE(const char* name, int loop, int volume);
// Plays at `level` / 2 with the pan word of `pan` (0 left, 64 centre, 127 right; negative: left).
Sound* PlayPannedWave(const char* name, int loop, int level, int pan);
// The VDU static on its one sound, started again only once it has ended.
void PlayVduStatic();
// The pan word of a pan 0..127 (negative ones as 0).
int16_t WavePanWord(int pan);
// Stops and deletes every effect sound and sample, the FM effects too, and empties the cache.
void FlushWaveEffects();
// Deletes every looping effect that plays the cached file of that name.
void StopWaveByName(const char* name);

// For tests: the cached sample of a file (null when not cached), the number of cache entries,
// the looping effects still listed and the VDU static's sound.
Sample* WaveCacheSample(const char* name);
int WaveCacheSize();
int WaveLoopingCount();
Sound* WaveVduSound();

// Every global of the WAV effects back to its start value, the sounds and samples deleted.
void ResetWaveEffectState();
