/*
 * Opens one audio device and, on each callback, has the opener's function fill the buffer under
 * the opener's lock, with optional hooks that tap the sound or add to it. Opening, holding and
 * closing change the shared pointers and the hold flag under the start-up lock. The callback does
 * not take that lock: it relies on the mixing function and lock pointer staying unchanged for as
 * long as the device is open.
 */
#include "audio/game_mixer.h"

#include "platform/audio_device.h"

#include <cstdio>

namespace {

AudioDevice* s_device = nullptr;
// Written only while the device is closed (its callback cannot run then).
GameMixFunction s_mix = nullptr;
Win32LockSlot* s_lock = nullptr;
std::atomic<uint32_t>* s_counter = nullptr;
GameMixerHooks s_hooks;
bool s_held = false; // under the start-up lock

void DeviceCallback(void*, uint8_t* buffer, int bytes) {
    game_mixer_callback(buffer, bytes);
}

} // namespace

int game_mixer_open(GameMixFunction mix, Win32LockSlot* lock, std::atomic<uint32_t>* counter) {
    if (!mix || !lock) return 0;
    audio_startup_lock();
    if (s_device) {
        const bool same = s_mix == mix && s_lock == lock;
        audio_startup_unlock();
        if (same) return 1;
        // The first opener owns the device: this function would never run.
        std::fputs("audio: the game's mixer device is already open for another mixer; "
                   "this one is not heard\n",
                   stderr);
        return 0;
    }
    // Set before the device opens, because the callback may run from then on and mixes nothing
    // while either pointer is null.
    s_mix = mix;
    s_lock = lock;
    s_counter = counter;
    AudioDeviceSpec spec;
    spec.rate_hz = GAME_MIXER_RATE_HZ;
    spec.channels = 2;
    spec.frames = GAME_MIXER_FRAMES;
    spec.format = AudioSampleFormat::s16_little_endian;
    s_device = audio_device_open(spec, DeviceCallback, nullptr);
    if (!s_device) {
        s_mix = nullptr;
        s_lock = nullptr;
        s_counter = nullptr;
        audio_startup_unlock();
        return 0;
    }
    audio_startup_unlock();
    std::fprintf(stderr, "audio: the game's mixer device open at %u ms\n",
                 unsigned(audio_device_ticks_ms()));
    audio_device_pause(s_device, s_held ? 1 : 0);
    return 1;
}

void game_mixer_hold(int held) {
    audio_startup_lock();
    s_held = held != 0;
    if (s_device) audio_device_pause(s_device, s_held ? 1 : 0);
    audio_startup_unlock();
}

void game_mixer_close() {
    audio_startup_lock();
    if (s_device) {
        // A running callback may itself be waiting for the opener's lock, so a caller holding that
        // lock here would wait forever. The pointers are cleared only afterwards, since the
        // callback reads them without the start-up lock.
        audio_device_close(s_device); // waits for a running callback
        s_device = nullptr;
    }
    s_mix = nullptr;
    s_lock = nullptr;
    s_counter = nullptr;
    audio_startup_unlock();
}

int game_mixer_is_open() {
    audio_startup_lock();
    const int open = s_device != nullptr;
    audio_startup_unlock();
    return open;
}

void game_mixer_callback(uint8_t* buffer, int bytes) {
    if (!s_mix || !s_lock || !buffer || bytes <= 0) return;
    // A full buffer of 5880 bytes gives 1470 frames.
    const int frames = bytes / GAME_MIXER_FRAME_BYTES;
    win32_enter_critical_section(s_lock);
    // Taken under the lock, so that hooks may change while the opener holds it.
    const GameMixerHooks hooks = s_hooks;
    s_mix(buffer, bytes);
    if (hooks.record_sfx_audio) hooks.record_sfx_audio(buffer, frames, GAME_MIXER_RATE_HZ);
    if (hooks.mix_dos_music) hooks.mix_dos_music(buffer, bytes);
    if (s_counter) s_counter->fetch_add(1, std::memory_order_relaxed);
    win32_leave_critical_section(s_lock);
    if (hooks.record_game_audio) hooks.record_game_audio(buffer, frames, GAME_MIXER_RATE_HZ);
}

void game_mixer_set_hooks(const GameMixerHooks& hooks) {
    s_hooks = hooks;
}
