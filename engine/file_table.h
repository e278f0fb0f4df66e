// The game file table: the 16-byte FileTableEntry records that INSTALL.DAT holds, by which
// the loaders name a container with a file index.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int FILE_TABLE_RECORD_BYTES = 16;
constexpr int FILE_TABLE_RECORDS = 78; // the table the game's main allocates
constexpr int FILE_NAME_BYTES = 13;    // name and its NUL
constexpr uint8_t FILE_SLOT_NOT_PLACED = 255;
constexpr int FILE_TABLE_HIGHEST_SLOT = 76; // keeps the zero record after it in the table
// File indices run from 0 to this count - 1: the table's start is its slot 1.
constexpr int FILE_TABLE_FILES = FILE_TABLE_RECORDS - 1;

struct FileTableEntry {
    char szName[FILE_NAME_BYTES]; // relative to the data folder, NUL-terminated
    uint8_t cDisk;                // install disk, 1 based
    uint8_t cExtra;               // carried from INSTALL.DAT, not read
    uint8_t cSlot;                // the record's slot in the table
};

// Game file index f is pFileTable[f]; null until INSTALL.DAT is loaded.
extern FileTableEntry* pFileTable;

// The record of file index f, or null without a table or outside it.
const FileTableEntry* FileTableRecord(int file);

// One stored record to its fields and back. The name is always NUL-terminated.
void ReadFileTableRecord(const uint8_t* record, FileTableEntry* out);
void WriteFileTableRecord(const FileTableEntry& entry, uint8_t* record);

// Builds the table from INSTALL.DAT's bytes into `table` (FILE_TABLE_RECORDS records):
// records up to the highest slot used get a single space as name, each placed record goes to
// its slot, and the result is table + 1, the start from which file index f is slot f + 1.
// The list ends at a record whose name starts with 0 or at the end of the data. Null when a
// slot lies past FILE_TABLE_HIGHEST_SLOT.
FileTableEntry* BuildFileTable(const uint8_t* data, size_t size, FileTableEntry* table);

// Every global of this module back to its start value (for tests that run one after another).
void ResetFileTableState();
