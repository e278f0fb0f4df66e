// The preferences file of any bytes, read through the registry emulation as the game opens it
// at start: every value reads as set with what the file holds, or as unset.
#include "platform/win32.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A preferences folder of our own for the run; the file's path in it.
const std::string& PrefsFile() {
    static const std::string path = [] {
        char home[] = "/tmp/prism-prefs-fuzz.XXXXXX";
        if (!mkdtemp(home)) std::abort();
        setenv("XDG_DATA_HOME", home, 1);
        // Opening once makes the folders.
        PrefsKey* key = nullptr;
        win32_reg_open_key(nullptr, "Software", 0, 0, &key);
        win32_reg_close_key(key);
        return std::string(home) + "/" + PREFS_ORGANISATION + "/" + PREFS_APPLICATION + "/" +
               PREFS_FILE_NAME;
    }();
    return path;
}

} // namespace

FUZZ_TARGET(data, size) {
    FILE* file = std::fopen(PrefsFile().c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    PrefsKey* key = nullptr;
    if (win32_reg_open_key(nullptr, "Software", 0, 0, &key) != WIN32_ERROR_SUCCESS || !key)
        std::abort();
    int set = 0;
    for (const char* name : {"MusicVolume", "SFXVolume", "Cheater"}) {
        uint32_t value = 0, bytes = 4, type = 0;
        if (win32_reg_query_value(key, name, nullptr, &type, &value, &bytes) ==
            WIN32_ERROR_SUCCESS) {
            if (bytes != 4 || type != WIN32_REG_DWORD) std::abort();
            ++set;
        }
    }
    // The three are taken together or not at all.
    if (set != 0 && set != 3) std::abort();
    win32_reg_close_key(key);
    return 0;
}
