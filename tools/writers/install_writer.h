// Writes INSTALL.DAT, the game's file table (16-byte records: name, install disk, a byte the
// game does not read, slot), and the install-disk markers "DISK.001" and on that tell the game
// which disks are present.
#pragma once

#include "tools/writers/writer_io.h"

#include <string>
#include <vector>

constexpr int INSTALL_RECORD_BYTES = 16;
constexpr size_t INSTALL_NAME_MAX = 12;  // characters before the NUL
constexpr int INSTALL_HIGHEST_SLOT = 76; // the game's table has room up to this slot
constexpr uint8_t INSTALL_NOT_PLACED = 255;

struct InstallRecord {
    std::string name;
    uint8_t disk = 1;
    uint8_t extra = 0; // carried by the game, not read
    uint8_t slot = INSTALL_NOT_PLACED;
};

// The record that gives game file index `file` this name: slot file + 1.
InstallRecord install_record_for_file(int file, const std::string& name, int disk = 1);

// INSTALL.DAT's bytes: the records in order, then an all-zero record ending the list. False
// (with the reason) for an empty or too long name, a disk of 0, or a slot past the table.
bool install_dat_bytes(const std::vector<InstallRecord>& records, Bytes* out,
                       std::string* error = nullptr);

// The marker's file name for a disk ("DISK.001" for disk 1) and its contents (its name: 8 bytes,
// no larger than any marker on the disc).
std::string disk_marker_name(int disk);
Bytes disk_marker_bytes(int disk);
