/*
 * Checks the sample data set from three sides: the files the built tool writes, the same data read
 * through the game's loaders, and the rules for adding files to a set in memory. The first test
 * runs the program in a temporary folder. The second uses SampleDataFolder and compares pictures
 * and palette byte for byte with what the sample functions return. The third works on a SampleData
 * alone.
 */
#include "tests/support/game_state_fixture.h"
#include "tools/writers/sample_data.h"

#include "engine/file_table.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "platform/byte_order.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

using SampleDataTest = GameStateTest;

TEST_F(SampleDataTest, ToolWritesTheDiscLayout) {
    TempDir dir;
    ProgramRun run = RunProgram({BuiltProgram("sr1-sample-data"), dir.path()}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string root = dir / "SR1";
    EXPECT_FALSE(ReadFile(root + "/SR1.EXE").empty());
    EXPECT_TRUE(IsFolder(root + "/STREAMS"));
    for (const char* name : {"INSTALL.DAT", "GAME.PAL", "PICTURES.PAK", "DISK.001", "DISK.005"})
        EXPECT_FALSE(ReadFile(root + "/GAMEDAT/" + name).empty()) << name;

    // Without a folder argument the tool must exit with an error status.
    EXPECT_NE(RunProgram({BuiltProgram("sr1-sample-data")}, dir.path()).status, 0);
}

// The set reads back through the game's own loaders: the file table, the disks, the packed
// pictures and the stream folder.
TEST_F(SampleDataTest, ReadsBackThroughTheGamesLoaders) {
    SampleDataFolder sample;
    ASSERT_TRUE(sample.ok());
    EXPECT_STREQ(FileTableRecord(SAMPLE_PICTURES_FILE)->szName, SAMPLE_PICTURES_NAME);
    for (int file = 0; file < FILE_TABLE_FILES; ++file) {
        const FileTableEntry* record = FileTableRecord(file);
        // A name that starts with a space or a zero byte marks a record with no file, so it is
        // skipped.
        if (record->szName[0] > ' ') {
            EXPECT_EQ(IsDiskPresent(file), 1) << file;
        }
    }

    const Bytes pictures[] = {sample_picture_test_card(), sample_picture_starfield()};
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(pictures[n].size(), 64000u);
        uint8_t* block = static_cast<uint8_t*>(GetPacket(SAMPLE_PICTURES_FILE, n, 0));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Bytes(block, block + 64000), pictures[n]);
        FreeMem(block);
    }

    std::string palette = ReadFile("GAME.PAL");
    ASSERT_EQ(palette.size(), 48u + 768u);
    PaletteRgb expected = sample_palette();
    EXPECT_EQ(palette.substr(48), std::string(expected.rgb, expected.rgb + 768));
    // Three bytes per colour put entry 191 at byte 573.
    EXPECT_EQ(expected.rgb[3 * 191], 0); // the space view's clear colour is black
    EXPECT_NE(FindStreamsPath(), nullptr);
    pFileTable = nullptr;
}

TEST_F(SampleDataTest, StepsCannotClaimAFileTwice) {
    SampleData set;
    std::string error;
    PacketWriter packet;
    packet_add_stored(packet, Bytes{1});
    EXPECT_TRUE(sample_put_container(set, 9, "TITLE.VGA", packet, &error));
    // Index 9 and the name TITLE.VGA are both taken now, so reusing either one alone is refused.
    EXPECT_FALSE(sample_put_container(set, 9, "OTHER.VGA", packet, &error));
    EXPECT_FALSE(sample_put_container(set, 10, "TITLE.VGA", packet, &error));
    // The container was filed under GAMEDAT/, so a plain file at the same path clashes too.
    EXPECT_FALSE(sample_put_file(set, "GAMEDAT/TITLE.VGA", Bytes{}, &error));
}

} // namespace
