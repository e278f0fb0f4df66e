// End to end: the real sr1-prism replays the golden recording of every sample mission (made by
// the optimised build from one scripted input, `scripts/prism golden`) and every step must
// match; and it records a flight, replays it, and replays a copy with one input changed.
//
// PRISM_UPDATE_GOLDEN=1 records the golden flights anew with the program under test first; the
// new recording must then replay as any kept one does.
#include "coop/flight_recording.h"
#include "tests/support/golden.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kGolden = std::string(PRISM_SOURCE_DIR) + "/tests/coop/golden";

struct Mission {
    int series, mission;
};

// The settings `scripts/prism golden` records with.
ProgramRun FlyMission(const std::string& gamedat, Mission m, const std::string& script,
                      const std::vector<std::string>& extra) {
    TempDir dumps;
    ScriptedRun run;
    run.script = script;
    run.dump_dir = dumps.path();
    run.dump_ms = 100000000;
    run.timeout_s = 120;
    run.env = {"SR1_PRISM_TEST_CLOCK=1",
               "SR1_PRISM_FLIGHT_SEED=" + std::to_string(m.series * 10 + m.mission),
               "SR1_PRISM_WINDOW=320x200"};
    run.env.insert(run.env.end(), extra.begin(), extra.end());
    return RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "l", "s" + std::to_string(m.series),
                        "m" + std::to_string(m.mission)},
                       gamedat, run);
}

size_t StepsIn(const std::string& bytes) {
    return bytes.size() < RECORDING_HEADER_SIZE_BYTES
               ? 0
               : (bytes.size() - RECORDING_HEADER_SIZE_BYTES) / STEP_RECORD_SIZE_BYTES;
}

class GoldenReplay : public testing::TestWithParam<Mission> {};

TEST_P(GoldenReplay, EveryStepMatches) {
    const Mission m = GetParam();
    const std::string file = kGolden + "/series" + std::to_string(m.series) + "_mission" +
                             std::to_string(m.mission) + ".rec";
    if (UpdatingGolden()) {
        TempDir made_dir;
        const std::string made_file = made_dir / "flight.rec";
        const ProgramRun made =
            FlyMission(ProgramSampleGamedat(), m, "@" + kGolden + "/flight.script",
                       {"SR1_PRISM_FLIGHT_RECORD=" + made_file});
        ASSERT_FALSE(made.timed_out) << made.errors;
        ASSERT_GT(StepsIn(ReadFile(made_file)), 0u) << made.errors;
        RewriteGolden(file, ReadFile(made_file));
    }
    const std::string bytes = ReadFile(file);
    ASSERT_GT(StepsIn(bytes), 0u) << file << ": no recording; run scripts/prism golden";
    const ProgramRun replayed =
        FlyMission(ProgramSampleGamedat(), m, "@" + kGolden + "/flight.script",
                   {"SR1_PRISM_FLIGHT_REPLAY=" + file});
    ASSERT_FALSE(replayed.timed_out) << replayed.errors;
    EXPECT_EQ(replayed.status, 0) << replayed.errors;
    const std::string all = "replay: all " + std::to_string(StepsIn(bytes)) + " steps matched\n";
    EXPECT_NE(replayed.errors.find(all), std::string::npos)
        << file << " (regenerate with scripts/prism golden, or PRISM_UPDATE_GOLDEN=1):\n"
        << replayed.errors;
    EXPECT_EQ(replayed.errors.find("runtime error:"), std::string::npos) << replayed.errors;
}

INSTANTIATE_TEST_SUITE_P(SampleMissions, GoldenReplay,
                         testing::Values(Mission{1, 0}, Mission{1, 1}, Mission{2, 0}, Mission{2, 1},
                                         Mission{3, 0}, Mission{3, 1}, Mission{4, 2}),
                         [](const testing::TestParamInfo<Mission>& info) {
                             return "Series" + std::to_string(info.param.series) + "Mission" +
                                    std::to_string(info.param.mission);
                         });

// A flight recorded and replayed by the same program, then replayed with one recorded input
// changed: the log names the first differing step and the rows that differ.
TEST(RecordAndReplay, ReplayMatchesAndAChangedInputIsFound) {
    TempDir dir;
    const std::string file = dir / "flight.rec";
    const Mission m{2, 0};
    // The ejection is pressed until it is taken, the launch tube's steps coming first.
    std::string script = "1500 key Space;150 key Left;150 key Left;200 key Space;"
                         "300 key Up;200 key Space;400 key Left_Ctrl;30 key e";
    for (int i = 0; i < 8; ++i)
        script += ";3000 key Left_Ctrl;30 key e";
    const ProgramRun recorded =
        FlyMission(ProgramSampleGamedat(), m, script, {"SR1_PRISM_FLIGHT_RECORD=" + file});
    ASSERT_FALSE(recorded.timed_out) << recorded.errors;
    EXPECT_EQ(recorded.status, 0) << recorded.errors;
    std::string bytes = ReadFile(file);
    const size_t steps = StepsIn(bytes);
    ASSERT_GT(steps, 30u) << recorded.errors;
    EXPECT_EQ(bytes.size(), RECORDING_HEADER_SIZE_BYTES + steps * STEP_RECORD_SIZE_BYTES);

    // Replayed without the script's keys: the recording alone flies it.
    const ProgramRun replayed =
        FlyMission(ProgramSampleGamedat(), m, "30000 key Left_Ctrl;30 key e",
                   {"SR1_PRISM_FLIGHT_REPLAY=" + file});
    EXPECT_NE(replayed.errors.find("replay: all " + std::to_string(steps) + " steps matched"),
              std::string::npos)
        << replayed.errors;

    // Step 20 turned hard to the right; the launch tube's 25 steps come before the flight's.
    const size_t yaw = RECORDING_HEADER_SIZE_BYTES + 20 * STEP_RECORD_SIZE_BYTES + 8;
    bytes[yaw] = 8;
    bytes[yaw + 1] = 0;
    const std::string changed = dir / "changed.rec";
    ASSERT_TRUE(WriteFile(changed, bytes));
    const ProgramRun perturbed =
        FlyMission(ProgramSampleGamedat(), m, "30000 key Left_Ctrl;30 key e",
                   {"SR1_PRISM_FLIGHT_REPLAY=" + changed});
    const std::string& log = perturbed.errors;
    EXPECT_NE(log.find("replay: step 20 (frame 46) differs:"), std::string::npos) << log;
    EXPECT_NE(log.find("replay: step 20 (frame 46) differs: the player's place"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("replay: step 19 "), std::string::npos) << log;
    // The turned flight outlives the recording: the summary counts the 20 steps before the change.
    EXPECT_NE(log.find("replay: the recording's flight ended at step 270 (20 steps matched, 250 "
                       "differed)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("replay: all"), std::string::npos) << log;
}

} // namespace
