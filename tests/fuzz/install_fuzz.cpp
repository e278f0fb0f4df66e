// INSTALL.DAT of any bytes, read as start-up reads it: refused with a reason, or taken into a
// file table whose every record the loaders can look up, names ended inside their field.
#include "campaign/game_main.h"
#include "engine/file_table.h"
#include "tests/fuzz/fuzz_init.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

FUZZ_TARGET(data, size) {
    static const bool entered = [] {
        char folder[] = "/tmp/prism-install-fuzz.XXXXXX";
        return mkdtemp(folder) && chdir(folder) == 0;
    }();
    if (!entered) std::abort();
    FILE* file = std::fopen("INSTALL.DAT", "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::string problem;
    const int status = ReadInstallData("INSTALL.DAT", &problem);
    if (status == INSTALL_DATA_NO_FILE) std::abort(); // it was just written
    if (status != INSTALL_DATA_OK) return 0;
    if (!pFileTable) std::abort();
    for (int f = -1; f <= FILE_TABLE_FILES; ++f) {
        const FileTableEntry* record = FileTableRecord(f);
        if (!record) continue;
        if (std::memchr(record->szName, 0, FILE_NAME_BYTES) == nullptr) std::abort();
        uint8_t bytes[FILE_TABLE_RECORD_BYTES];
        WriteFileTableRecord(*record, bytes);
    }
    return 0;
}
