// The real program plays each cinematic through the animation demo switch, headless, at one
// and at three steps per drawn frame; its frame dumps are compared by hash with
// tests/campaign/golden/cine-*.frames (one hash a line, so the line count is the frame count).
// A changed run is printed in full; PRISM_UPDATE_GOLDEN=1 rewrites the kept file instead.
#include "tests/support/golden.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Cinematic {
    const char* name;
    const char* demo;
};
const Cinematic kCinematics[] = {
    {"launch", "w1"},          {"scramble", "w3"},       {"departure", "w4"}, {"landing", "w5"},
    {"arrival-shot-up", "w6"}, {"arrival-clean", "w14"}, {"ejection", "w26"}, {"stranded", "w27"},
};

class CinematicsEndToEnd
    : public SharedSampleSet<testing::TestWithParam<std::tuple<Cinematic, int>>> {};

TEST_P(CinematicsEndToEnd, TheFramesMatchTheirKeptHashes) {
    ASSERT_TRUE(written_);
    const auto [cinematic, rate] = GetParam();
    TempDir dumps, home;
    ScriptedRun run;
    run.dump_dir = dumps.path();
    run.dump_ms = 1;
    run.timeout_s = 180;
    run.env = {"SR1_PRISM_TEST_CLOCK=1",
               "SR1_PRISM_FLIGHT_SEED=1",
               "SR1_PRISM_DEMO_NOWAIT=1",
               "SR1_PRISM_WINDOW=320x200",
               "SR1_PRISM_DEMO_FRAMES_PER_DRAW=" + std::to_string(rate),
               "XDG_DATA_HOME=" + home.path()};
    const ProgramRun result = RunScripted(
        {BuiltProgram("sr1-prism"), "Kzfguc", cinematic.demo, "s1"}, *data_ / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find("Animation demo over."), std::string::npos) << result.errors;

    const std::vector<std::string> frames = ListFrameDumps(dumps.path());
    EXPECT_GT(frames.size(), 1u);
    const std::string hashes = HashFiles(frames);
    const std::string name =
        std::string("cine-") + cinematic.name + "-" + std::to_string(rate) + ".frames";
    ExpectGolden("campaign", name, hashes);
}

INSTANTIATE_TEST_SUITE_P(Demos, CinematicsEndToEnd,
                         testing::Combine(testing::ValuesIn(kCinematics), testing::Values(1, 3)),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name + "_" + std::to_string(std::get<1>(info.param));
                         });

} // namespace
