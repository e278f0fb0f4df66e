// The intro and the title menu end to end: the real program plays the intro through the
// animation demo switch, headless on the test clock; a key ends the intro and S starts a new
// campaign. The frame dumps are compared by hash with tests/campaign/golden/title-intro.frames
// (one line per presented frame); PRISM_UPDATE_GOLDEN=1 rewrites the kept file instead.
#include "tests/support/golden.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class TitleEndToEnd : public SharedSampleSet<testing::Test> {};

TEST_F(TitleEndToEnd, TheIntroAndTheMenuMatchTheirKeptHashes) {
    ASSERT_TRUE(written_);
    TempDir dumps, home;
    ScriptedRun run;
    // The key comes while the title logo zooms in.
    run.script = "12000 key Return;400 key s";
    run.dump_dir = dumps.path();
    run.dump_ms = 1;
    run.timeout_s = 300;
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_DEMO_NOWAIT=1",
               "SR1_PRISM_WINDOW=320x200", "XDG_DATA_HOME=" + home.path()};
    const ProgramRun result =
        RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "w7", "s1"}, *data_ / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    for (const char* line :
         {"Title intro: the opening line.", "Title menu: the buttons are up (new campaign).",
          "Title menu: a new campaign.", "Animation demo over."})
        EXPECT_NE(result.errors.find(line), std::string::npos) << line << "\n" << result.errors;
    EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;

    const std::vector<std::string> frames = ListFrameDumps(dumps.path());
    EXPECT_GT(frames.size(), 150u) << "the intro's frames up to the zooming logo";
    ExpectGolden("campaign", "title-intro.frames", HashFiles(frames));
}

} // namespace
