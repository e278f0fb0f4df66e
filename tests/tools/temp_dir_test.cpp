// The test folders outlive a death test: its forked child leaves through exit(), which runs the
// destructors of the program's long-lived folders in the child as well.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(TempDirDeathTest, AChildLeavingThroughExitKeepsTheParentsFolders) {
    static TempDir kept; // destroyed at exit, like the program-long sample copies
    ASSERT_FALSE(kept.path().empty());
    ASSERT_TRUE(WriteFile(kept / "file", "x"));
    EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::exists(kept / "file"));
}

TEST(TempDir, IsRemovedByTheProcessThatMadeIt) {
    std::string path;
    {
        TempDir dir;
        path = dir.path();
        ASSERT_TRUE(WriteFile(dir / "a/b", "x"));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
