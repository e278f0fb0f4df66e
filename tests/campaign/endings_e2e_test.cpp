// The endings end to end: the real program plays the player's death, the victory, the retreat
// and a won and lost interlude through the animation demo switch, headless on the test clock,
// at one drawn step in 1 and in 3. Their frame dumps are compared by hash with
// tests/campaign/golden/ending-*.frames (one line per presented frame, so the line count is the
// frame count); PRISM_UPDATE_GOLDEN=1 rewrites the kept files instead.
#include "tests/support/golden.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct EndingRun {
    const char* name;
    const char* demo;
};
const EndingRun kEndingRuns[] = {
    {"death", "w0"},
    {"victory", "w16"},
    {"retreat", "w17"},
    {"interlude", "w18"},
};

class EndingsEndToEnd : public SharedSampleSet<testing::TestWithParam<std::tuple<EndingRun, int>>> {
};

TEST_P(EndingsEndToEnd, TheFramesMatchTheirKeptHashes) {
    ASSERT_TRUE(written_);
    const EndingRun& ending = std::get<0>(GetParam());
    const int frames_per_draw = std::get<1>(GetParam());
    TempDir dumps, home;
    ScriptedRun run;
    run.dump_dir = dumps.path();
    run.dump_ms = 1;
    run.timeout_s = 300;
    run.env = {"SR1_PRISM_TEST_CLOCK=1",
               "SR1_PRISM_FLIGHT_SEED=1",
               "SR1_PRISM_DEMO_NOWAIT=1",
               "SR1_PRISM_DEMO_FRAMES_PER_DRAW=" + std::to_string(frames_per_draw),
               "SR1_PRISM_WINDOW=320x200",
               "XDG_DATA_HOME=" + home.path()};
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", ending.demo, "s1"},
                                          *data_ / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find("Animation demo over."), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;

    const std::vector<std::string> frames = ListFrameDumps(dumps.path());
    EXPECT_GT(frames.size(), 1u);
    const std::string hashes = HashFiles(frames);
    const std::string name = std::string("ending-") + ending.name + "-draw" +
                             std::to_string(frames_per_draw) + ".frames";
    ExpectGolden("campaign", name, hashes);
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingsEndToEnd,
                         testing::Combine(testing::ValuesIn(kEndingRuns), testing::Values(1, 3)),
                         [](const testing::TestParamInfo<std::tuple<EndingRun, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_draw" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace
