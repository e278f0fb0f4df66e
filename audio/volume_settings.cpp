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

// A value that can't be read becomes full volume and is written back. So does one above 20: the
// preferences file is plain text, and such a value indexes past anVolumeLevel. Answers whether
// the value must be written back.
static bool LoadVolume(PrefsKey* key, const char* name, int32_t* volume) {
    uint32_t value = 0;
    uint32_t size = sizeof value;
    if (win32_reg_query_value(key, name, nullptr, nullptr, &value, &size) == WIN32_ERROR_SUCCESS &&
        size == sizeof value && value <= uint32_t(FULL_VOLUME)) {
        *volume = int32_t(value);
        return false;
    }
    *volume = FULL_VOLUME;
    return true;
}

// The values written back go in one write: written one by one, the first file would hold the
// other volume as 0 (a value not yet set), and a kill before the second write would keep the
// effects muted for every later start.
void LoadVolumeSettings() {
    PrefsKey* key = nullptr;
    if (win32_reg_open_key(nullptr, VOLUME_KEY, 0, KEY_ALL_ACCESS, &key) != WIN32_ERROR_SUCCESS ||
        !key) {
        nMusicVolume = FULL_VOLUME;
        nSFXVolume = FULL_VOLUME;
        return;
    }
    const char* names[2];
    uint32_t values[2];
    int count = 0;
    if (LoadVolume(key, "MusicVolume", &nMusicVolume)) {
        names[count] = "MusicVolume";
        values[count++] = uint32_t(nMusicVolume);
    }
    if (LoadVolume(key, "SFXVolume", &nSFXVolume)) {
        names[count] = "SFXVolume";
        values[count++] = uint32_t(nSFXVolume);
    }
    if (count > 0) win32_reg_set_values(key, count, names, values);
    win32_reg_close_key(key);
}

void SaveVolumeSettings() {
    PrefsKey* key = nullptr;
    if (win32_reg_open_key(nullptr, VOLUME_KEY, 0, KEY_ALL_ACCESS, &key) != WIN32_ERROR_SUCCESS ||
        !key)
        return;
    const char* const names[2] = {"MusicVolume", "SFXVolume"};
    const uint32_t values[2] = {uint32_t(nMusicVolume), uint32_t(nSFXVolume)};
    win32_reg_set_values(key, 2, names, values);
    win32_reg_close_key(key);
}
