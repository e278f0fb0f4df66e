/*
 * Checks that data files are found when the asked spelling differs from the disc's in case or in
 * slashes. Each test builds a small tree in a temporary folder, then compares the resolved path or
 * opens the file through it.
 */
#include "platform/paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(DataPaths, ResolvesMixedCaseAgainstAnUpperCaseDiscTree) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "GAMEDAT/INSTALL.DAT", "x"));
    ASSERT_TRUE(WriteFile(dir / "STREAMS/MISSION.STR", "y"));
    // The asked paths are relative, so the temporary tree has to be the working directory while
    // they are resolved.
    ScopedChdir here(dir.path());

    struct Case {
        const char* asked;
        const char* resolved;
    } cases[] = {
        {"gamedat/install.dat", "GAMEDAT/INSTALL.DAT"},
        {"GAMEDAT/Install.Dat", "GAMEDAT/INSTALL.DAT"},
        {"gamedat\\install.dat", "GAMEDAT/INSTALL.DAT"},
        {"./streams/mission.str", "./STREAMS/MISSION.STR"},
        {"gamedat", "GAMEDAT"},
        // A file still to be created keeps its own name inside the real folder.
        {"gamedat/savegame.wld", "GAMEDAT/savegame.wld"},
        {"missing/Deeper/x.dat", "missing/Deeper/x.dat"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveDataPath(c.asked), c.resolved) << c.asked;

    EXPECT_EQ(DataPathExists("GameDat/install.DAT"), 1);
    EXPECT_EQ(DataPathExists("gamedat/none.dat"), 0);
    FILE* f = OpenDataFile("streams/mission.STR", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'y');
    std::fclose(f);
}

TEST(DataPaths, ExactNameWinsOverAFoldedOne) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "game.pal", "lower"));
    // This needs a file system that tells case apart; otherwise the second write would replace the
    // first file.
    ASSERT_TRUE(WriteFile(dir / "GAME.PAL", "upper"));
    EXPECT_EQ(ResolveDataPath((dir / "game.pal").c_str()), dir / "game.pal");
    EXPECT_EQ(ResolveDataPath((dir / "GAME.PAL").c_str()), dir / "GAME.PAL");
    // No exact match: the first folded one in name order.
    EXPECT_EQ(ResolveDataPath((dir / "Game.Pal").c_str()), dir / "GAME.PAL");
}

TEST(DataPaths, OpensReadOnlyFiles) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "DISK.001", ""));
    // Mode 0444 takes write permission away, so an open that asked for more than reading would
    // fail for an ordinary user.
    ASSERT_EQ(chmod((dir / "DISK.001").c_str(), 0444), 0);
    FILE* f = OpenDataFile((dir / "disk.001").c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
}
