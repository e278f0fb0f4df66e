// The sample-data tool's command line: disc 1 laid out for the launcher, its image, and the
// words it doesn't know.
#include "launcher/install_table.h"
#include "tests/support/test_support.h"
#include "tools/writers/disc_image.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

ProgramRun Tool(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> argv{BuiltProgram("sr1-sample-data")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, cwd);
}

TEST(SampleDataTool, AnUnknownOptionGetsTheUsageAndWritesNothing) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-x"}, {"--disc"}, {"--iso", ""}}) {
        TempDir dir;
        ProgramRun run = Tool(args, dir.path());
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_NE(run.errors.find("usage: sr1-sample-data"), std::string::npos) << run.errors;
        EXPECT_TRUE(fs::is_empty(dir.path())) << args[0];
    }
}

TEST(SampleDataTool, LaysOutDiscOneWithEveryCheckedFileAtItsSize) {
    TempDir dir;
    ProgramRun run = Tool({"--disc", dir / "disc"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    for (const InstallCheckRow& row : aInstallCheckTable) {
        std::string path = dir / "disc/SR1/" + row.path;
        ASSERT_TRUE(fs::is_regular_file(path)) << row.path;
        EXPECT_EQ(fs::file_size(path), row.size_bytes) << row.path;
    }
    // The sample set's own files are in it too.
    EXPECT_TRUE(fs::is_regular_file(dir / "disc/SR1/GAMEDAT/PICTURES.PAK"));
}

TEST(SampleDataTool, BuildsTheImageOfDiscOneAndLeavesNothingElse) {
    if (!disc_iso_tool_available(DISC_ISO_XORRISO)) GTEST_SKIP() << "xorriso missing";
    TempDir dir;
    std::string image = dir / "disc1.iso";
    ProgramRun run = Tool({"--iso", image}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(image).substr(32769, 5), "CD001");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    std::string listing;
    ASSERT_EQ(disc_run_tool({"xorriso", "-indev", image, "-find", "/SR1/STREAMS", "-type", "f"},
                            &listing),
              0);
    EXPECT_NE(listing.find("/SR1/STREAMS/MISSION.STR"), std::string::npos) << listing;
}

} // namespace

namespace {

// `scripts/prism play DIR` plays DIR or nothing: a folder that isn't there is an error before
// anything is installed or built, never a quiet switch to the sample data.
TEST(PrismScript, PlayingAFolderThatIsntThereIsAnError) {
    TempDir dir;
    std::string missing = dir / "no-such-SR1";
    ProgramRun run =
        RunProgram({"/bin/bash", std::string(PRISM_SOURCE_DIR) + "/scripts/prism", "play", missing},
                   dir.path(), {}, 30);
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("prism: " + missing + ": no such folder"), std::string::npos)
        << run.errors;
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
