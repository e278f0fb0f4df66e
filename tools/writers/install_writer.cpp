/*
 * Builds the install table's records and bytes, and the names and contents of the disk markers.
 * Records are checked one by one in install_dat_bytes, not when they are made, and `*out` is set
 * only after all have passed.
 */
#include "tools/writers/install_writer.h"

#include <cstdio>
#include <cstring>

InstallRecord install_record_for_file(int file, const std::string& name, int disk) {
    InstallRecord record;
    record.name = name;
    record.disk = uint8_t(disk);
    // File 0 gets slot 1 and file 75 slot 76, the highest accepted; file 76 would be refused
    // later.
    record.slot = uint8_t(file + 1);
    return record;
}

bool install_dat_bytes(const std::vector<InstallRecord>& records, Bytes* out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    Bytes bytes;
    for (const InstallRecord& record : records) {
        if (record.name.empty() || record.name.size() > INSTALL_NAME_MAX)
            return fail("install record name \"" + record.name + "\" is empty or too long");
        if (record.disk == 0) return fail("install record " + record.name + " has disk 0");
        if (record.slot != INSTALL_NOT_PLACED && record.slot > INSTALL_HIGHEST_SLOT)
            return fail("install record " + record.name + " has a slot past the table");
        // Zeroed first, so a 12-character name still has its NUL at byte 12.
        uint8_t field[INSTALL_RECORD_BYTES] = {};
        std::memcpy(field, record.name.data(), record.name.size());
        field[13] = record.disk;
        field[14] = record.extra;
        field[15] = record.slot;
        put_bytes(bytes, field, sizeof field);
    }
    bytes.resize(bytes.size() + INSTALL_RECORD_BYTES, 0);
    *out = std::move(bytes);
    return true;
}

std::string disk_marker_name(int disk) {
    char name[16];
    // The remainder keeps the number to three digits, so disks 1 and 1001 share "DISK.001".
    std::snprintf(name, sizeof name, "DISK.%03d", disk % 1000);
    return name;
}

Bytes disk_marker_bytes(int disk) {
    // The game only opens the marker; 8 bytes fit every marker of the disc.
    std::string name = disk_marker_name(disk);
    Bytes bytes;
    put_bytes(bytes, name.data(), name.size());
    return bytes;
}
