// The demo's sound output: its own audio device, the table of 500 effect sounds, four effect
// voices, one foreground PCM stream (speech and film sound) and the music rendered first in the
// same callback. The opening, closing and playing calls the demo main and flight make are in
// nebulon/nbl_demo.h; these are the ones the cockpit, films, scenes and music share.
#pragma once
#include <cstdint>

// Formats of the foreground stream (the values are SDL's audio format codes).
enum NblPcmFormat : uint16_t {
    NBL_PCM_U8 = 0x0008,     // 8-bit unsigned, 128 = silence
    NBL_PCM_S16MSB = 0x9010, // 16-bit signed big-endian
};

void nbl_stop_sound(int sound);
int nbl_sound_playing(int sound);
// 0 or -1 with the error text set; length 0 stops the stream.
int nbl_set_foreground(const uint8_t* pcm, uint32_t length, uint32_t rate, NblPcmFormat format);
void nbl_stop_foreground();
int nbl_foreground_playing();
uint32_t nbl_foreground_ticks(); // 1/60 s ticks heard of the stream
int nbl_audio_device_open();     // 1 while the demo's device runs
// The device's lock: the music's state changes under it, and its render runs under it.
void nbl_audio_lock();
void nbl_audio_unlock();
// On the test clock, the output frame the next mixed frame becomes (0 live or without device).
uint64_t nbl_audio_output_frame();

constexpr int NBL_SOUND_COUNT = 500; // sounds 1..500
constexpr int NBL_AFTERBURNER_SOUND = 12;
constexpr int NBL_AFTERBURNER_END_SOUND = 500;
// The afterburner plays samples 0..13044 once, then loops over 9208..13044.
constexpr uint32_t NBL_AFTERBURNER_LOOP_START = 9208;
constexpr uint32_t NBL_AFTERBURNER_LOOP_END = 13045;
constexpr int NBL_OUTPUT_RATE_HZ = 48000;
constexpr int NBL_OUTPUT_FRAMES = 512;

// Fills `frames` interleaved stereo float frames at 48000 Hz: the music first, then the four
// effect voices and the foreground stream, clamped to -1..1. The device's callback runs it under
// the device's lock; with the device paused a test may run it itself.
void nbl_audio_callback(float* buffer, int frames);
