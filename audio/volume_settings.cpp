// The effect and music volume settings, kept in the preferences through the registry emulation.
#include "audio/audio_services.h"
#include "platform/win32.h"

int32_t nSFXVolume = 20;
int32_t nMusicVolume = 20;
const int32_t anVolumeLevel[11] = {0,     40000, 50000, 55000, 60000, 61000,
                                   61500, 62000, 63000, 63500, 64000};

static const char* const VOLUME_KEY = "Software\\Kestrel Systems\\SR: Zhorani Chronicle";
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;
constexpr int32_t FULL_VOLUME = 20;

// A value that can't be read becomes full volume and is written back at once. So does one
// above 20: the preferences file is plain text, and such a value indexes past anVolumeLevel.
static void LoadVolume(PrefsKey* key, const char* name, int32_t* volume) {
    uint32_t value = 0;
    uint32_t size = sizeof value;
    if (win32_reg_query_value(key, name, nullptr, nullptr, &value, &size) == WIN32_ERROR_SUCCESS &&
        size == sizeof value && value <= uint32_t(FULL_VOLUME)) {
        *volume = int32_t(value);
        return;
    }
    *volume = FULL_VOLUME;
    value = uint32_t(FULL_VOLUME);
    win32_reg_set_value(key, name, 0, WIN32_REG_DWORD, &value, sizeof value);
}

void LoadVolumeSettings() {
    PrefsKey* key = nullptr;
    if (win32_reg_open_key(nullptr, VOLUME_KEY, 0, KEY_ALL_ACCESS, &key) != WIN32_ERROR_SUCCESS ||
        !key) {
        nMusicVolume = FULL_VOLUME;
        nSFXVolume = FULL_VOLUME;
        return;
    }
    LoadVolume(key, "MusicVolume", &nMusicVolume);
    LoadVolume(key, "SFXVolume", &nSFXVolume);
    win32_reg_close_key(key);
}

void SaveVolumeSettings() {
    PrefsKey* key = nullptr;
    if (win32_reg_open_key(nullptr, VOLUME_KEY, 0, KEY_ALL_ACCESS, &key) != WIN32_ERROR_SUCCESS ||
        !key)
        return;
    uint32_t music = uint32_t(nMusicVolume);
    uint32_t sfx = uint32_t(nSFXVolume);
    win32_reg_set_value(key, "MusicVolume", 0, WIN32_REG_DWORD, &music, sizeof music);
    win32_reg_set_value(key, "SFXVolume", 0, WIN32_REG_DWORD, &sfx, sizeof sfx);
    win32_reg_close_key(key);
}
