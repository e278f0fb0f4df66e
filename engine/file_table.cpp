/*
 * Turns INSTALL.DAT's packed records into a table ordered by slot, and looks records up by file
 * index. BuildFileTable does not set pFileTable: its caller must store the result there before
 * FileTableRecord finds anything.
 */
#include "engine/file_table.h"

#include <cstring>

FileTableEntry* pFileTable = nullptr;

const FileTableEntry* FileTableRecord(int file) {
    if (!pFileTable || file < 0 || file >= FILE_TABLE_FILES) return nullptr;
    return &pFileTable[file];
}

void ReadFileTableRecord(const uint8_t* record, FileTableEntry* out) {
    std::memcpy(out->szName, record, FILE_NAME_BYTES);
    // A name that fills all 13 bytes loses its last character to the NUL.
    out->szName[FILE_NAME_BYTES - 1] = 0;
    out->cDisk = record[13];
    out->cExtra = record[14];
    out->cSlot = record[15];
}

void WriteFileTableRecord(const FileTableEntry& entry, uint8_t* record) {
    std::memcpy(record, entry.szName, FILE_NAME_BYTES);
    record[13] = entry.cDisk;
    record[14] = entry.cExtra;
    record[15] = entry.cSlot;
}

FileTableEntry* BuildFileTable(const uint8_t* data, size_t size, FileTableEntry* table) {
    // The division drops a partial record at the end: 40 bytes hold 2 records.
    size_t records = size / FILE_TABLE_RECORD_BYTES;
    size_t count = 0;
    while (count < records && data[count * FILE_TABLE_RECORD_BYTES] != 0)
        ++count;

    int highest = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t slot = data[i * FILE_TABLE_RECORD_BYTES + 15];
        if (slot == FILE_SLOT_NOT_PLACED) continue;
        // Slots are checked before the table is cleared, so a refused list leaves it unchanged.
        if (slot > FILE_TABLE_HIGHEST_SLOT) return nullptr;
        if (slot > highest) highest = slot;
    }

    std::memset(table, 0, sizeof(FileTableEntry) * FILE_TABLE_RECORDS);
    for (int i = 0; i <= highest; ++i)
        table[i].szName[0] = ' ';
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* record = data + i * FILE_TABLE_RECORD_BYTES;
        if (record[15] == FILE_SLOT_NOT_PLACED) continue;
        // When two records share a slot, the later one wins.
        ReadFileTableRecord(record, &table[record[15]]);
    }
    // Slot 5 thus becomes file index 4. The result is not the start of the caller's array, so it
    // must not be used to free it.
    return table + 1;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetFileTableState() {
    pFileTable = nullptr;
}
