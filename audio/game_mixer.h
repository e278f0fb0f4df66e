// The game mixer device: the one audio device through which the game's own sound leaves the
// program, 22050 Hz, signed 16-bit little-endian stereo, 1470-frame buffers (15 a second). Its
// callback runs the mixing function of whoever opened it, under that opener's lock.
#pragma once

#include "platform/win32.h"

#include <atomic>
#include <cstdint>

constexpr int GAME_MIXER_RATE_HZ = 22050;
constexpr int GAME_MIXER_FRAMES = 1470;
constexpr int GAME_MIXER_FRAME_BYTES = 4;

// Fills the whole buffer of `bytes` (stereo frames of two int16).
using GameMixFunction = void (*)(uint8_t* buffer, int bytes);

// 1 when the device runs with `mix`; 0 when the function or the lock slot is missing, the
// device could not open, or the device is already open with another mixing function (the
// first opener keeps the device; the refusal is logged). A second open by the same function
// and lock is 1 and changes nothing.
int game_mixer_open(GameMixFunction mix, Win32LockSlot* lock, std::atomic<uint32_t>* counter);
void game_mixer_close();
int game_mixer_is_open();
// Tests: 1 keeps the device's callback from running (one running now is waited for), also for a
// device opened later, so that only the test's own calls of game_mixer_callback mix; 0 lets it
// run again. Unlike holding the opener's lock for a while, it leaves the order of the locks to
// the code under test.
void game_mixer_hold(int held);

// The device's callback, on SDL's audio thread: the mix under the lock, the effects tap, the FM
// intro music, the counter, then the tap of the whole mix after the lock is released.
void game_mixer_callback(uint8_t* buffer, int bytes);

// The callback's neighbours, registered by the services that answer them; an unset hook does
// nothing. The taps see stereo frames of two int16 at the given rate. Set them before the device
// opens, or while holding the opener's lock.
struct GameMixerHooks {
    void (*record_sfx_audio)(const uint8_t* buffer, int frames, int rate_hz) = nullptr;
    void (*mix_dos_music)(uint8_t* buffer, int bytes) = nullptr;
    void (*record_game_audio)(const uint8_t* buffer, int frames, int rate_hz) = nullptr;
};
void game_mixer_set_hooks(const GameMixerHooks& hooks);
