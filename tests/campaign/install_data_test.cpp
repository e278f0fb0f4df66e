// INSTALL.DAT into the game file table: placeholders, the shift by one, the DOS edition's
// files, unplaced records, and the files the game must refuse.
#include "campaign/game_main.h"
#include "engine/file_table.h"
#include "platform/startup.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/install_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::string AsText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// One stored record: name, disk, the unread byte, slot.
std::string Record(const char* name, uint8_t slot, uint8_t disk = 1, uint8_t extra = 0) {
    std::string record(16, '\0');
    std::memcpy(record.data(), name, std::min<size_t>(std::strlen(name), 13));
    record[13] = char(disk);
    record[14] = char(extra);
    record[15] = char(slot);
    return record;
}

// Runs in a folder of its own, the data edition probed afresh.
class InstallDataTest : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        ResetDataEditionCache();
        cd_ = std::make_unique<ScopedChdir>(dir_.path());
    }
    void TearDown() override {
        cd_.reset();
        ResetDataEditionCache();
        GameStateTest::TearDown();
    }
    int Read(const std::string& bytes, std::string* problem) {
        EXPECT_TRUE(WriteFile(dir_ / "INSTALL.DAT", bytes));
        return ReadInstallData(INSTALL_DATA_NAME, problem);
    }
    TempDir dir_;
    std::unique_ptr<ScopedChdir> cd_;
};

TEST_F(InstallDataTest, RecordsTakeTheirSlotsShiftedByOne) {
    Bytes bytes;
    InstallRecord unplaced{"UNPLACED.DAT", 2, 0, INSTALL_NOT_PLACED};
    InstallRecord fonts = install_record_for_file(0, "FONTS.PAK");
    InstallRecord ship = install_record_for_file(9, "SHIP.VGA", 3);
    ship.extra = 7;
    ASSERT_TRUE(install_dat_bytes({ship, unplaced, fonts}, &bytes));
    std::string problem;
    ASSERT_EQ(ReadInstallData(INSTALL_DATA_NAME, &problem), INSTALL_DATA_NO_FILE);
    ASSERT_EQ(Read(AsText(bytes), &problem), INSTALL_DATA_OK) << problem;

    ASSERT_NE(pFileTable, nullptr);
    EXPECT_STREQ(pFileTable[0].szName, "FONTS.PAK");
    EXPECT_STREQ(pFileTable[9].szName, "SHIP.VGA");
    EXPECT_EQ(pFileTable[9].cDisk, 3);
    EXPECT_EQ(pFileTable[9].cExtra, 7); // the record is copied whole
    EXPECT_EQ(pFileTable[9].cSlot, 10);
    // Up to the highest slot every other record is a placeholder that does not end the list;
    // slot 0, before the table's start, is one too.
    EXPECT_STREQ(pFileTable[-1].szName, " ");
    for (int file = 1; file < 9; ++file)
        EXPECT_STREQ(pFileTable[file].szName, " ") << file;
    EXPECT_EQ(pFileTable[10].szName[0], 0);
    // The unplaced record is nowhere.
    for (int file = 0; file < FILE_TABLE_FILES; ++file)
        EXPECT_STRNE(pFileTable[file].szName, "UNPLACED.DAT") << file;
}

TEST_F(InstallDataTest, TheHighestSlotIsTheLastThatKeepsTheEndInsideTheTable) {
    std::string problem;
    ASSERT_EQ(Read(Record("LAST.DAT", 76) + Record("", 0), &problem), INSTALL_DATA_OK) << problem;
    EXPECT_STREQ(pFileTable[75].szName, "LAST.DAT");
    EXPECT_EQ(pFileTable[76].szName[0], 0);
}

TEST_F(InstallDataTest, DosEditionDataAddTheExpansionFiles) {
    // A first entry packed with LZW marks the DOS edition's data.
    ASSERT_TRUE(WriteFile(dir_ / "MODULE.000", std::string("\x10\0\0\0\x08\0\0\x01", 8)));
    std::string problem;
    ASSERT_EQ(Read(Record("FONTS.PAK", 1) + Record("", 0), &problem), INSTALL_DATA_OK);
    const struct {
        const char* name;
        uint8_t extra;
    } expected[] = {{"MODULE.002", 7}, {"BRIEFING.002", 2}, {"CAMP.002", 2}, {"TITLE1.VGA", 2}};
    for (int i = 0; i < 4; ++i) {
        const FileTableEntry& record = pFileTable[72 + i];
        EXPECT_STREQ(record.szName, expected[i].name);
        EXPECT_EQ(record.cDisk, 1);
        EXPECT_EQ(record.cExtra, expected[i].extra);
        EXPECT_EQ(record.cSlot, 73 + i);
    }
    EXPECT_EQ(pFileTable[76].szName[0], 0);
    EXPECT_EQ(pFileTable[76].cDisk, 0);
    EXPECT_STREQ(pFileTable[0].szName, "FONTS.PAK");
}

TEST_F(InstallDataTest, OtherDataKeepTheirOwnRecords) {
    ASSERT_TRUE(WriteFile(dir_ / "MODULE.000", std::string("\x10\0\0\0\x08\0\0\x00", 8)));
    std::string problem;
    ASSERT_EQ(Read(Record("FONTS.PAK", 1) + Record("", 0), &problem), INSTALL_DATA_OK);
    EXPECT_EQ(pFileTable[72].szName[0], 0);
}

// A file the table cannot hold is refused before anything is written past it.
TEST_F(InstallDataTest, RefusesWhatTheTableCannotHold) {
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        const char* problem;
    } cases[] = {
        {"slot past the table", Record("A.DAT", 1) + Record("FAR.DAT", 200) + Record("", 0),
         INSTALL_DATA_NO_COPY, "record 1 names slot 200"},
        {"slot 77", Record("FAR.DAT", 77) + Record("", 0), INSTALL_DATA_NO_COPY,
         "record 0 names slot 77"},
        {"no end record", Record("A.DAT", 1) + Record("B.DAT", 2), INSTALL_DATA_NO_LOAD,
         "no end record"},
        {"record cut short", Record("A.DAT", 1) + Record("B.DAT", 2).substr(0, 9),
         INSTALL_DATA_NO_LOAD, "record 1 is cut short"},
        {"empty file", "", INSTALL_DATA_NO_LOAD, "no end record"},
    };
    for (const Case& c : cases) {
        pFileTable = nullptr;
        std::string problem;
        EXPECT_EQ(Read(c.bytes, &problem), c.status) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
        EXPECT_EQ(pFileTable, nullptr) << c.what;
    }
    // The end record may be the file's last, even cut short: only its first byte is read.
    std::string problem;
    EXPECT_EQ(Read(Record("A.DAT", 1) + std::string(1, '\0'), &problem), INSTALL_DATA_OK);
}

// Each failure ends the program with its line and the premature-exit line, as a failure.
TEST_F(InstallDataTest, FailuresEndTheProgramWithTheirLine) {
    EXPECT_EXIT(LoadInstallData(), testing::ExitedWithCode(EXIT_STATUS_FATAL),
                "Loading INSTALL.DAT\nUnable to open INSTALL.DAT\nNo game data in .*\n"
                "\\[SYSTEM\\]: Exiting Prematurely \\(LoadInstallData\\)\n");
    ASSERT_TRUE(WriteFile(dir_ / "install.dat", Record("A.DAT", 1)));
    EXPECT_EXIT(LoadInstallData(), testing::ExitedWithCode(EXIT_STATUS_FATAL),
                "Unable to load INSTALL.DAT\nINSTALL.DAT: the list of 1 records has no end "
                "record\n\\[SYSTEM\\]: Exiting Prematurely");
    ASSERT_TRUE(WriteFile(dir_ / "install.dat", Record("A.DAT", 99) + Record("", 0)));
    EXPECT_EXIT(LoadInstallData(), testing::ExitedWithCode(EXIT_STATUS_FATAL),
                "Unable to copy INSTALL.DAT\n.*slot 99.*\n\\[SYSTEM\\]: Exiting Prematurely");
}

TEST_F(InstallDataTest, VideoKindRewritesTheLetterAfterTheDot) {
    const std::string names = Record("TITLE.VGA", 1) + Record("SHIP.vga", 2) +
                              Record("PLAIN.DAT", 3) + Record("A.B.VGA", 4) + Record("", 0);
    const struct {
        int kind;
        const char* title;
        const char* ship;
    } cases[] = {{3, "TITLE.tGA", "SHIP.tga"},
                 {1, "TITLE.eGA", "SHIP.ega"},
                 {0, "TITLE.vGA", "SHIP.vga"},
                 {2, "TITLE.vGA", "SHIP.vga"}};
    for (const auto& c : cases) {
        std::string problem;
        ASSERT_EQ(Read(names, &problem), INSTALL_DATA_OK);
        PatchVideoFileNames(c.kind);
        EXPECT_STREQ(pFileTable[0].szName, c.title) << c.kind;
        EXPECT_STREQ(pFileTable[1].szName, c.ship) << c.kind;
        EXPECT_STREQ(pFileTable[2].szName, "PLAIN.DAT") << c.kind;
        EXPECT_STREQ(pFileTable[3].szName, "A.B.VGA") << c.kind; // only the first dot counts
    }
}

} // namespace
