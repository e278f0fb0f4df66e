// SAVEGAME.WLD of any bytes, read as the title menu and the barracks read it: every slot read
// and checked, the bunks' labels made, and a file of the wrong length kept aside and rebuilt.
#include "campaign/saved_games.h"
#include "tests/fuzz/fuzz_init.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char g_folder[] = "/tmp/prism-savegame-fuzz.XXXXXX";

void RemoveFuzzFolder() {
    for (const char* name : {SAVE_FILE_NAME, SAVE_FILE_KEPT_NAME, SAVE_FILE_TEMPORARY_NAME})
        std::remove((std::string(g_folder) + "/" + name).c_str());
    rmdir(g_folder);
}

// A folder of our own for the run, entered once (the game reads the file from its folder).
void EnterFuzzFolder() {
    static const bool entered = [] {
        if (!mkdtemp(g_folder) || chdir(g_folder) != 0) std::abort();
        std::atexit(RemoveFuzzFolder);
        return true;
    }();
    (void)entered;
}

} // namespace

FUZZ_TARGET(data, size) {
    EnterFuzzFolder();
    FILE* file = std::fopen(SAVE_FILE_NAME, "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);

    int used = 0;
    for (int slot = -1; slot <= SAVE_SLOTS; ++slot) {
        SaveSlot record;
        const int read = ReadSaveSlot(slot, &record);
        if (std::memchr(record.szName, 0, sizeof record.szName) == nullptr) std::abort();
        if (read) {
            if (slot < 0 || slot >= SAVE_SLOTS) std::abort();
            if (record.nCampaignSet < 0 || record.nCampaignSet >= SAVE_CAMPAIGN_SETS ||
                record.ePlayerShipType < 0 || record.ePlayerShipType >= SAVE_SHIP_TYPES ||
                record.cMissionNumber >= SAVE_MISSIONS_PER_SERIES ||
                record.cSeriesHistoryCount > SERIES_HISTORY_SIZE)
                std::abort();
            ++used;
        }
    }
    if (AnySavedGame() != (used > 0)) std::abort();
    RefreshSlotLabels(nullptr);
    for (int slot = 0; slot < SAVE_SLOTS; ++slot)
        if (!apszSlotLabel[slot][0] || std::strlen(apszSlotLabel[slot][0]) > 32) std::abort();
    FreeSlotLabels();

    // Now and then the length check and its rebuild, which syncs to the disk.
    if (size % 64 == 0) {
        if (!EnsureSaveFile()) std::abort();
        SaveSlot record;
        for (int slot = 0; slot < SAVE_SLOTS; ++slot)
            if (size != size_t(SAVE_FILE_BYTES) && ReadSaveSlot(slot, &record)) std::abort();
    }
    return 0;
}
