// The WAV effects: each file is read once per flush into a cached sample; every play is a new
// sound of it that deletes itself when it ends, or a looping sound kept on a list until it has
// stopped or the effects are flushed.
#include "audio/wave_effects.h"

#include "audio/audio_services.h"
#include "audio/sound_effects.h"
#include "audio/sound_system.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/paths.h"
#include "platform/startup.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct CacheEntry {
    std::string name;
    Sample* sample;
};

std::vector<CacheEntry> s_cache; // in insertion order
std::vector<Sound*> s_looping;   // in insertion order
Sound* s_vdu_sound = nullptr;
int16_t s_pan_override = 0;
int s_pan_nesting = 0;
bool s_started = false;

constexpr const char* kVduCacheName = "SNOW";

// Reads the whole file; a file that cannot be opened ends the program.
std::vector<uint8_t> ReadEffectFile(const char* name) {
    std::vector<uint8_t> bytes;
    std::FILE* file = OpenDataFile(name, "rb");
    if (!file) {
        char text[320];
        std::snprintf(text, sizeof text, "playWAVE Unable to open file '%s'", name);
        win32_message_box(nullptr, text, "Notice", WIN32_MB_ICONERROR);
        ExitProgram(EXIT_STATUS_FATAL);
    }
    uint8_t chunk[16384];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

Sample* CacheFile(const char* file_name, const char* entry_name) {
    const std::vector<uint8_t> bytes = ReadEffectFile(file_name);
    Sample* sample = sample_new();
    // A file that is not a WAV leaves its sample not ready (with the loader's warning); its
    // sounds then stay silent. So does one with no format (a file cut short): its sounds would
    // reach the mixer with no channels, which ends the program.
    if (sample &&
        (sample_load_wav(sample, bytes.data(), bytes.size()) != 0 || sample->channels == 0)) {
        LogPrintf("%s: not a usable WAV file (%zu bytes); this effect stays silent.\n", file_name,
                  bytes.size());
        sample_delete(sample);
        sample = sample_new();
    }
    s_cache.push_back({entry_name, sample});
    return sample;
}

Sound* NewEffectSound(Sample* sample) {
    Sound* sound = sound_new(sample);
    if (sound && s_pan_nesting) sound_set_pan(sound, s_pan_override);
    return sound;
}

void PurgeLooping() {
    auto ended = [](Sound* sound) {
        if (sound_is_playing(sound)) return false;
        sound_delete(sound);
        return true;
    };
    s_looping.erase(std::remove_if(s_looping.begin(), s_looping.end(), ended), s_looping.end());
}

void ForgetEffects() {
    s_cache.clear();
    s_looping.clear();
    s_vdu_sound = nullptr;
}

} // namespace

Sound* playWAVE(const char* name, int loop, int volume) {
    if (!nWin95SoundLibrary || !name) return nullptr;
    PurgeLooping();
    Sample* sample = WaveCacheSample(name);
    if (!sample) sample = CacheFile(name, name);
    Sound* sound = NewEffectSound(sample);
    if (!sound) return nullptr;
    // The loop belongs to this sound alone: the cached sample plays once for every other.
    if (loop) {
        sound_set_looping(sound, 1);
        s_looping.push_back(sound);
    } else {
        sound_set_auto_delete(sound, 1);
    }
    sound_set_volume(sound, uint16_t(volume));
    sound_play(sound);
    return sound;
}

int16_t WavePanWord(int pan) {
    if (pan < 0) return 0x4000;
    return int16_t(0x4000 - std::min(pan, 127) * 256);
}

Sound* PlayPannedWave(const char* name, int loop, int level, int pan) {
    const int16_t saved_word = s_pan_override;
    const int saved_nesting = s_pan_nesting;
    s_pan_override = WavePanWord(pan);
    ++s_pan_nesting;
    Sound* sound = playWAVE(name, loop, level / 2);
    s_pan_override = saved_word;
    s_pan_nesting = saved_nesting;
    return sound;
}

void PlayVduStatic() {
    if (!nWin95SoundLibrary) return;
    PurgeLooping();
    if (s_vdu_sound) {
        if (!sound_is_playing(s_vdu_sound)) sound_play(s_vdu_sound);
        return;
    }
    Sample* sample = CacheFile(VDU_STATIC_FILE, kVduCacheName);
    s_vdu_sound = NewEffectSound(sample);
    if (!s_vdu_sound) return;
    sound_set_volume(s_vdu_sound, VDU_STATIC_VOLUME);
    sound_play(s_vdu_sound);
}

void FlushWaveEffects() {
    StopDosSoundEffects();
    nAfterburnerSound = 0;
    sound_system_stop_all();
    sound_system_free_samples();
    ForgetEffects();
}

void StopWaveByName(const char* name) {
    Sample* sample = WaveCacheSample(name);
    if (!sample) return;
    auto plays_it = [sample](Sound* sound) {
        if (sound->sample != sample) return false;
        sound_delete(sound);
        return true;
    };
    s_looping.erase(std::remove_if(s_looping.begin(), s_looping.end(), plays_it), s_looping.end());
}

void StartSoundSystem(SDL_Window* window) {
    if (!nWin95SoundLibrary || s_started) return;
    sound_system_set_option(3, 1);
    sound_system_set_option(0, reinterpret_cast<uintptr_t>(window));
    sound_system_init();
    sound_system_set_voices(WAVE_EFFECT_VOICES);
    s_started = true;
}

void StopSoundSystem() {
    if (!nWin95SoundLibrary || !s_started) return;
    sound_system_stop_all();
    sound_system_free_samples();
    sound_system_shutdown();
    ForgetEffects();
    s_started = false;
}

void UpdateSoundSystem() {
    sound_system_update();
}

void SetSfxVolume(int volume) {
    if (volume <= 64999) sound_system_set_master_volume(uint16_t(volume));
    MonoDebugPrintf("Setting SFX Volume to %d\n", volume);
}

Sample* WaveCacheSample(const char* name) {
    for (const CacheEntry& entry : s_cache)
        if (entry.name == name) return entry.sample;
    return nullptr;
}

int WaveCacheSize() {
    return int(s_cache.size());
}

int WaveLoopingCount() {
    return int(s_looping.size());
}

Sound* WaveVduSound() {
    return s_vdu_sound;
}

void ResetWaveEffectState() {
    sound_system_stop_all();
    sound_system_free_samples();
    ForgetEffects();
    s_pan_override = 0;
    s_pan_nesting = 0;
    s_started = false;
}
