// The golden recording of every sample mission (made by the optimised build from one scripted
// input, `scripts/prism golden`) replays with every step matching: in this process without a
// window or drawing, each in a child of its own so that it starts as a fresh run of the game;
// and end to end through the real sr1-prism for one of them. The real program also records a
// flight, replays it, and replays a copy with one input changed.
//
// PRISM_UPDATE_GOLDEN=1 records the golden flights anew with the program under test first; the
// new recording must then replay as any kept one does.
#include "coop/flight_recording.h"
#include "tests/support/golden.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/hidden_window.h"
#include "tests/support/test_support.h"
#include "tools/replay/headless_replay.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

std::string GoldenFile(Mission m) {
    return kGolden + "/series" + std::to_string(m.series) + "_mission" + std::to_string(m.mission) +
           ".rec";
}

// What a child's replay reports through its pipe.
struct ChildReplay {
    int32_t started, series, mission, arcade_state;
    uint32_t steps, recorded, matched, differed;
    char error[200];
};

// The recording replayed in this program's code, in a child process that starts from this
// process's fresh state, as a run of the game starts; its log comes back in `log`.
ChildReplay ReplayInChild(const std::string& recording, std::string* log) {
    ChildReplay report{};
    TempDir dir;
    const std::string log_file = dir / "replay.log";
    // Written here: the child's copy of the set would outlive it.
    const std::string sr1 = ProgramSampleGamedat() + "/..";
    int fds[2];
    if (pipe(fds) != 0) return report;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(120); // a replay that hangs ends its child, and the test fails
        if (std::freopen(log_file.c_str(), "w", stderr) == nullptr) _exit(2);
        ChildReplay r{};
        std::string error;
        HiddenWindow window(320, 200);
        if (!window.get())
            error = std::string("no hidden window: ") + TestVideoError();
        else if (headless_replay_enter(sr1, window.get(), &error)) {
            const HeadlessReplay h = headless_replay_flight(recording);
            r = {h.started, h.series,   h.mission, h.arcade_state, h.steps, h.recorded,
                 h.matched, h.differed, {}};
            error = h.error;
        }
        std::snprintf(r.error, sizeof r.error, "%s", error.c_str());
        std::fflush(stderr);
        const ssize_t wrote = write(fds[1], &r, sizeof r);
        _exit(wrote == ssize_t(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    if (pid > 0) {
        const bool reported = read(fds[0], &report, sizeof report) == ssize_t(sizeof report);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            report = {};
            std::snprintf(report.error, sizeof report.error,
                          "the replay's child ended without its report (status %d)", status);
        }
    }
    close(fds[0]);
    *log = ReadFile(log_file);
    return report;
}

// The golden flight of `m` recorded anew by the program under test; the kept file is rewritten
// only once the run made a recording, and is then replayed as any kept one is.
void RecordGolden(Mission m) {
    TempDir made_dir;
    const std::string made_file = made_dir / "flight.rec";
    const ProgramRun made = FlyMission(ProgramSampleGamedat(), m, "@" + kGolden + "/flight.script",
                                       {"SR1_PRISM_FLIGHT_RECORD=" + made_file});
    ASSERT_FALSE(made.timed_out) << made.errors;
    ASSERT_GT(StepsIn(ReadFile(made_file)), 0u) << made.errors;
    RewriteGolden(GoldenFile(m), ReadFile(made_file));
}

class GoldenReplay : public testing::TestWithParam<Mission> {};

TEST_P(GoldenReplay, EveryStepMatches) {
    const Mission m = GetParam();
    const std::string file = GoldenFile(m);
    if (UpdatingGolden()) RecordGolden(m);
    const std::string bytes = ReadFile(file);
    ASSERT_GT(StepsIn(bytes), 0u) << file << ": no recording; run scripts/prism golden";
    std::string log;
    const ChildReplay r = ReplayInChild(file, &log);
    ASSERT_EQ(r.error[0], '\0') << r.error << "\n" << log;
    EXPECT_EQ(r.series, m.series);
    EXPECT_EQ(r.mission, m.mission);
    // The file holds one flight: all its steps run and match, and then the flight ends.
    EXPECT_EQ(r.recorded, StepsIn(bytes));
    EXPECT_EQ(r.steps, r.recorded) << log;
    EXPECT_EQ(r.matched, r.recorded)
        << file << " (regenerate with scripts/prism golden, or PRISM_UPDATE_GOLDEN=1):\n"
        << log;
    EXPECT_EQ(r.differed, 0u);
    const std::string all = "replay: all " + std::to_string(StepsIn(bytes)) + " steps matched\n";
    EXPECT_NE(log.find(all), std::string::npos) << log;
    EXPECT_EQ(log.find("the flight starts differently"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error:"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(SampleMissions, GoldenReplay,
                         testing::Values(Mission{1, 0}, Mission{1, 1}, Mission{2, 0}, Mission{2, 1},
                                         Mission{3, 0}, Mission{3, 1}, Mission{4, 2}),
                         [](const testing::TestParamInfo<Mission>& info) {
                             return "Series" + std::to_string(info.param.series) + "Mission" +
                                    std::to_string(info.param.mission);
                         });

// One golden replay through the whole program: its start-up, the direct flight's scenes, the
// drawn and paced flight loop with its music. Series 3 mission 0 is the one kept here: an
// enemy's speed at its step 184 follows the flight music's choice at step 183, whose questions
// leave the AI's shared measures behind; the in-process replay must fly it alike.
TEST(GoldenReplayEndToEnd, WholeProgramMatchesEveryStep) {
    const Mission m{3, 0};
    if (UpdatingGolden()) RecordGolden(m);
    const std::string file = GoldenFile(m);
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
