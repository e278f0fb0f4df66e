// The real program plays each cinematic through the animation demo switch, headless, at one
// and at three steps per drawn frame; its frame dumps are compared by hash with
// tests/campaign/golden/cine-*.frames (one hash a line, so the line count is the frame count).
// A changed run is printed in full; PRISM_UPDATE_GOLDEN=1 rewrites the kept file instead.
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

uint64_t Fnv1a64(const std::string& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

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

    std::string hashes;
    const std::vector<std::string> frames = ListFrameDumps(dumps.path());
    EXPECT_GT(frames.size(), 1u);
    for (const std::string& path : frames) {
        char line[64];
        std::snprintf(line, sizeof line, "%016llx\n",
                      static_cast<unsigned long long>(Fnv1a64(ReadFile(path))));
        hashes += line;
    }
    const std::string name =
        std::string("cine-") + cinematic.name + "-" + std::to_string(rate) + ".frames";
    const std::string golden = std::string(PRISM_SOURCE_DIR) + "/tests/campaign/golden/" + name;
    const char* update = std::getenv("PRISM_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(WriteFile(golden, hashes)) << golden;
        return;
    }
    EXPECT_EQ(hashes, ReadFile(golden)) << name << " (" << frames.size() << " frames) now reads:\n"
                                        << hashes;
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
