/*
 * Round-trips install records between the tools' writer and the engine's file table, and checks
 * what each side refuses. Records are serialised by install_dat_bytes, then BuildFileTable fills a
 * local array from those bytes and returns the start that lookups need. Lookups go through the
 * global pFileTable, so a test must point it at its table first. Since the table lives on the
 * test's stack, the tests that set the global null it as their last step.
 */
#include "tests/support/game_state_fixture.h"
#include "tools/writers/install_writer.h"

#include "engine/file_table.h"
#include "engine/packet.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using InstallWriter = GameStateTest;

TEST_F(InstallWriter, RecordsReadBackByFileIndex) {
    // Has no slot in the table but is still written, so it counts among the four records in the
    // size check.
    InstallRecord unplaced{"UNUSED.DAT", 1, 0, INSTALL_NOT_PLACED};
    InstallRecord extra = install_record_for_file(40, "SHIP.V04", 3);
    extra.extra = 7;
    Bytes bytes;
    ASSERT_TRUE(install_dat_bytes({install_record_for_file(0, "FONTS.FNT"), unplaced, extra,
                                   install_record_for_file(75, "TITLE1.VGA", 2)},
                                  &bytes));
    ASSERT_EQ(bytes.size(), 5u * 16); // four records and the end of the list
    for (int i = 64; i < 80; ++i)
        EXPECT_EQ(bytes[size_t(i)], 0);

    FileTableEntry table[FILE_TABLE_RECORDS];
    FileTableEntry* start = BuildFileTable(bytes.data(), bytes.size(), table);
    // Slots are one-based: file 40 is stored with slot 41, and the returned start skips the
    // array's first entry.
    ASSERT_EQ(start, table + 1);
    pFileTable = start;
    EXPECT_STREQ(FileTableRecord(0)->szName, "FONTS.FNT");
    EXPECT_EQ(FileTableRecord(0)->cDisk, 1);
    EXPECT_STREQ(FileTableRecord(40)->szName, "SHIP.V04");
    EXPECT_EQ(FileTableRecord(40)->cDisk, 3);
    EXPECT_EQ(FileTableRecord(40)->cExtra, 7);
    EXPECT_EQ(FileTableRecord(40)->cSlot, 41);
    EXPECT_STREQ(FileTableRecord(75)->szName, "TITLE1.VGA");
    EXPECT_STREQ(FileTableRecord(10)->szName, " "); // placeholder up to the highest slot
    EXPECT_EQ(FileTableRecord(76)->szName[0], 0);   // the zero record that ends the list
    EXPECT_EQ(FileTableRecord(77), nullptr);
    pFileTable = nullptr;
}

TEST_F(InstallWriter, RefusesRecordsTheGameCannotHold) {
    Bytes bytes;
    std::string error;
    EXPECT_FALSE(
        install_dat_bytes({install_record_for_file(3, "A_NAME_TOO_LONG.VGA")}, &bytes, &error));
    // File 75 is accepted above; file 76 would need slot 77, which the table builder refuses as
    // well.
    EXPECT_FALSE(install_dat_bytes({install_record_for_file(76, "PAST.VGA")}, &bytes, &error));
    EXPECT_FALSE(install_dat_bytes({install_record_for_file(3, "A.VGA", 0)}, &bytes, &error));
    EXPECT_TRUE(install_dat_bytes({}, &bytes, &error));
    EXPECT_EQ(bytes, Bytes(16, 0));
}

TEST_F(InstallWriter, TableBuilderRefusesSlotsPastTheTable) {
    uint8_t record[16] = {'X', 0};
    record[13] = 1;
    record[15] = 77;
    FileTableEntry table[FILE_TABLE_RECORDS];
    EXPECT_EQ(BuildFileTable(record, sizeof record, table), nullptr);
    // A list without its end record stops at the end of the data.
    record[15] = 5;
    // Slot 5 is file index 4, hence start[4] below.
    FileTableEntry* start = BuildFileTable(record, sizeof record, table);
    ASSERT_NE(start, nullptr);
    EXPECT_STREQ(start[4].szName, "X");
}

TEST_F(InstallWriter, DiskMarkersAreFound) {
    EXPECT_EQ(disk_marker_name(1), "DISK.001");
    EXPECT_EQ(disk_marker_name(56), "DISK.056");
    TempDir dir;
    ScopedChdir cd(dir.path());
    Bytes bytes;
    ASSERT_TRUE(install_dat_bytes({install_record_for_file(9, "TITLE.VGA", 4)}, &bytes));
    FileTableEntry table[FILE_TABLE_RECORDS];
    pFileTable = BuildFileTable(bytes.data(), bytes.size(), table);
    // The argument is a file index, not a disk number: file 9 is on disk 4, so the answer changes
    // once that disk's marker exists in the current directory.
    EXPECT_EQ(IsDiskPresent(9), 0);
    Bytes marker = disk_marker_bytes(4);
    ASSERT_TRUE(WriteFile(dir / disk_marker_name(4), std::string(marker.begin(), marker.end())));
    EXPECT_EQ(IsDiskPresent(9), 1);
    pFileTable = nullptr;
}

} // namespace
