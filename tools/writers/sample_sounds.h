// The sample sound effects: the 36 WAV files "SFX00.WAV" to "SFX35.WAV" in the data folder, the
// game's working directory (effect n is file n - 1). Mono, 16-bit, 22050 Hz, synthesised here:
// the guns, missile, explosion, hits, afterburner, static and collisions each have their own
// shape (noise bursts, sweeps, envelopes); the other effects are short beeps of their own pitch.
// Every file fits the disc's file of its name.
#pragma once

#include "tools/writers/sample_data.h"

#include <cstdint>

constexpr int SAMPLE_SOUND_FILES = 36;
constexpr uint32_t SAMPLE_SOUND_RATE_HZ = 22050;
// The length of a beep, about 0.08 s: the smallest effect file on the disc holds it.
constexpr int SAMPLE_SOUND_FRAMES = 1800;
constexpr int SAMPLE_SOUND_PEAK = 12000;

enum SampleSoundKind {
    SAMPLE_SOUND_BEEP,        // a short tone of the file's own pitch
    SAMPLE_SOUND_MISSILE,     // a hiss rising under a climbing tone
    SAMPLE_SOUND_EXPLOSION,   // a low noise burst that dies away
    SAMPLE_SOUND_CANNON,      // a low thump whose pitch drops
    SAMPLE_SOUND_LASER,       // a bright tone sweeping down
    SAMPLE_SOUND_HULL_HIT,    // a crack of noise over a low knock
    SAMPLE_SOUND_SHIELD_HIT,  // a short metallic ring
    SAMPLE_SOUND_AFTERBURNER, // a steady rumble
    SAMPLE_SOUND_PUFF,        // a soft breath of noise
    SAMPLE_SOUND_THUD,        // a dull knock
    SAMPLE_SOUND_STATIC,      // the displays' steady hiss
};

SampleSoundKind sample_sound_kind(int file);
int sample_sound_frames(int file);
Bytes sample_sound_wav(int file);
bool sample_add_sounds(SampleData& set, std::string* error);
