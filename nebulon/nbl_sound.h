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
