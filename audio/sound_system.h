// The sound library's samples (decoded sound data from WAV, AIFF or raw memory) and sounds (one
// playing instance of a sample with its own volume, pan, rate and priority). There may be more
// sounds than voices: a started sound holds a DSP voice or waits, silent but running in time,
// until a voice is free or it outranks a holder. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Sample flags.
constexpr uint32_t SAMPLE_READY = 1u;
constexpr uint32_t SAMPLE_LOOPING = 2u;
constexpr uint32_t SAMPLE_LOADING = 0x80000000u;

struct Sample {
    uint32_t flags;
    uint8_t* data; // little-endian signed frames, owned (DSP allocator)
    uint32_t frames;
    uint32_t bits;
    uint32_t channels;
    uint32_t frame_bytes;
    uint32_t ratio_numerator, ratio_denominator;
    uint32_t rate;
    uint32_t loop_start; // first frame of the loop
    uint32_t loop_end;   // frame after the loop
    Sample* previous;
    Sample* next;
};

// Sound flags.
constexpr uint32_t SOUND_IDLE = 1u << 0;
constexpr uint32_t SOUND_STARTED = 1u << 1;
constexpr uint32_t SOUND_LOOPING = 1u << 2;
constexpr uint32_t SOUND_AUTO_DELETE = 1u << 3;
constexpr uint32_t SOUND_HOLDS_VOICE = 1u << 4;
constexpr uint32_t SOUND_VOLUME_CHANGED = 1u << 5;
constexpr uint32_t SOUND_RATE_CHANGED = 1u << 6;
constexpr uint32_t SOUND_PAN_CHANGED = 1u << 7;
constexpr uint32_t SOUND_RELEASED = 1u << 8;
constexpr uint32_t SOUND_LOOP_REQUESTED = 1u << 9; // loops whatever its sample says

enum class SoundList : uint8_t { none, idle, playing, waiting };

struct Sound {
    uint32_t flags;
    Sample* sample; // not owned; null once its sample is deleted
    int32_t voice;  // -1 none
    uint32_t start_time;
    uint32_t end_time;
    uint32_t priority;
    int32_t rate_offset;
    uint16_t volume;
    int16_t pan;
    uint8_t priority_base;
    SoundList list;
    Sound* previous;
    Sound* next;
};

// System.
int sound_system_init(); // 0, or -1 with a warning
int sound_system_set_voices(int count);
void sound_system_set_master_volume(uint16_t volume);
uint16_t sound_system_get_master_volume();
void sound_system_set_option(int option, uintptr_t value);
int sound_system_voice_count();
int sound_system_voices_held();
void sound_system_update(); // once per presented frame
void sound_system_stop_all();
void sound_system_free_samples();
void sound_system_shutdown();

// Samples.
Sample* sample_new();
void sample_delete(Sample* sample);
int sample_load_wav(Sample* sample, const uint8_t* bytes, size_t size);
int sample_load_aiff(Sample* sample, const uint8_t* bytes, size_t size);
int sample_load_raw(Sample* sample, const uint8_t* bytes, size_t length, uint32_t rate, int bits,
                    int channels);
// The 80-bit IEEE extended number at `bytes` truncated to an integer; out of range (or
// infinite, or not a number) gives -1. Negative values also give -1.
int64_t sample_extended_to_integer(const uint8_t* bytes);

// Stops every sound of the sample and leaves it without one (before the sample's data go).
void sound_forget_sample(Sample* sample);

// Sounds.
Sound* sound_new(Sample* sample); // priority base 128
Sound* sound_init(Sample* sample, uint8_t priority_base);
int sound_play(Sound* sound);
int sound_stop(Sound* sound);
int sound_release(Sound* sound);
void sound_set_volume(Sound* sound, uint16_t volume);
void sound_set_rate(Sound* sound, int32_t rate_offset);
void sound_set_priority(Sound* sound, uint8_t priority_base);
void sound_set_pan(Sound* sound, int16_t pan);
void sound_set_auto_delete(Sound* sound, int on);
// The sound loops over its sample's loop from its next start, without marking the sample.
void sound_set_looping(Sound* sound, int on);
int sound_is_playing(const Sound* sound);
void sound_delete(Sound* sound);

// Every sound and sample deleted and the DSP stopped (for tests that run one after another).
void sound_system_reset_state();
