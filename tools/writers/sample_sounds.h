// The sample sound effects: the 36 WAV files "SFX00.WAV" to "SFX35.WAV" in the data folder, the
// game's working directory. Each is its own short square tone (mono, 16-bit, 22050 Hz): effect
// file n repeats every sample_sound_period(n) frames, so a capture tells them apart.
#pragma once

#include "tools/writers/sample_data.h"

#include <cstdint>

constexpr int SAMPLE_SOUND_FILES = 36;
constexpr uint32_t SAMPLE_SOUND_RATE_HZ = 22050;
// About 0.08 s: every file fits the size of the smallest effect file on the disc.
constexpr int SAMPLE_SOUND_FRAMES = 1800;
constexpr int SAMPLE_SOUND_AMPLITUDE = 8000;

int sample_sound_period(int file);
Bytes sample_sound_wav(int file);
bool sample_add_sounds(SampleData& set, std::string* error);
