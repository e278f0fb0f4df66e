// The sound library's software mixer: up to 32 voices (one-shot or looping sample buffers) and
// up to 2 streams (ring buffers kept filled by a writer), mixed into the game mixer device at
// 22050 Hz, 16-bit signed stereo. Misuse of an index or a state is fatal, as in the library.
#pragma once

#include "platform/win32.h"

#include <cstddef>
#include <cstdint>

constexpr int DSP_MAX_VOICES = 32;
constexpr int DSP_MAX_STREAMS = 2;
constexpr int DSP_SLOTS = DSP_MAX_VOICES + DSP_MAX_STREAMS;
constexpr int DSP_OUTPUT_RATE_HZ = 22050;

// Mixer slot flags.
constexpr uint32_t DSP_SLOT_IN_USE = 1;
constexpr uint32_t DSP_SLOT_PLAYING = 2;
constexpr uint32_t DSP_SLOT_LOOP = 4;
constexpr uint32_t DSP_SLOT_16BIT = 8;
constexpr uint32_t DSP_SLOT_STEREO = 16;

// Stream record flags.
constexpr uint32_t DSP_STREAM_ALLOCATED = 1;
constexpr uint32_t DSP_STREAM_PLAYING = 2;
constexpr uint32_t DSP_STREAM_LOCKED = 4;

// DSP flags.
constexpr uint32_t DSP_STARTED = 1;
constexpr uint32_t DSP_MIXER_RUNNING = 4;
constexpr uint32_t DSP_OPTION_3 = 16;

// Options of dsp_set_option.
constexpr int DSP_OPTION_WINDOW = 0;
constexpr int DSP_OPTION_SECOND = 1;
constexpr int DSP_OPTION_WAKE_MIXER = 2;
constexpr int DSP_OPTION_FLAG = 3;
constexpr int DSP_OPTION_ALLOCATOR = 4; // value: a DspAllocFunction
constexpr int DSP_OPTION_RELEASER = 5;  // value: a DspFreeFunction

using DspAllocFunction = void* (*)(size_t bytes);
using DspFreeFunction = void (*)(void* block);

// Module dsp.
int dsp_start(); // 0; a mixer device that cannot open is fatal
void dsp_stop();
void dsp_set_option(int option, uintptr_t value);
void dsp_reset_allocator();
void* dsp_alloc(size_t bytes);
void dsp_free(void* block);
void* dsp_copy(void* destination, const void* source, size_t bytes);
void dsp_set_voice_count(int count);
void dsp_set_stream_count(int count);
int dsp_get_voice_count();
int dsp_get_stream_count();
void dsp_set_master_volume(uint16_t volume);
uint16_t dsp_get_master_volume();
uint32_t dsp_get_time(); // device callbacks since the start: 15 a second
uint32_t dsp_get_flags();
const char* dsp_error_text();
// The lock the device callback holds while it mixes; null while stopped.
Win32LockSlot* dsp_mixer_lock();
// Stops every voice slot whose buffer starts inside [block, block + bytes), forgets its
// pointers and frees the block, all under the mixer lock, so no mix can still be reading it.
void dsp_release_buffer(void* block, size_t bytes);

// Module dspv: voices 0 .. voice count - 1.
void dspv_play(int voice);
void dspv_stop(int voice);
void dspv_clear_loop(int voice);
void dspv_set_loop(int voice, int on);
uint32_t dspv_get_flags(int voice);
void dspv_set_data(int voice, const void* data, uint32_t length_bytes);
uint32_t dspv_get_position(int voice);
void dspv_set_position(int voice, uint32_t bytes);
void dspv_set_volume(int voice, uint16_t volume);
void dspv_set_pan(int voice, uint16_t pan);
void dspv_set_rate(int voice, uint32_t rate_hz);
void dspv_set_bits(int voice, int bits);
void dspv_set_channels(int voice, int channels);

// Module dsps: streams 0 .. stream count - 1. The ring holds whole frames: a size that is not
// one is rounded down, and a size with no whole frame is refused (-1 with a warning).
int dsps_alloc(int stream, uint32_t size_bytes, uint32_t rate_hz, int bits, int channels);
void dsps_free(int stream);
void dsps_reset(int stream);
void dsps_play(int stream);
void dsps_stop(int stream);
void dsps_set_volume(int stream, uint16_t volume);
uint32_t dsps_get_flags(int stream);
uint32_t dsps_get_free(int stream);
void dsps_lock(int stream, uint32_t wanted_bytes, void** range, uint32_t* range_bytes);
void dsps_unlock(int stream);
uint32_t dsps_get_size(int stream); // the ring's size in bytes; 0 when not allocated

// The mixing function the device callback runs under the mixer lock; callable directly.
void dsp_mix(uint8_t* buffer, int bytes);

// The pan circle: pair n as (left, right) gains.
void dsp_pan_pair(int index, int16_t* left, int16_t* right);

// A slot's gains and position as the mixer sees them, for checks.
struct DspSlotView {
    uint32_t flags;
    uint16_t step, fraction, volume, pan_position, pan_index;
    int8_t left_gain8, right_gain8;
    int16_t left_gain16, right_gain16;
    uint32_t position_bytes, length_bytes;
};
DspSlotView dsp_slot_view(int slot);

// Every global of the module back to its start value; stops the mixer when started.
void dsp_reset_state();
// Sets the callback count, so that a check can run the clock across its wrap.
void dsp_set_time(uint32_t callbacks);
