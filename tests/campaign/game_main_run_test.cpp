// The real sr1-prism on a freshly written sample data set: start-up to the title menu, the
// developer's direct flight, and the start-up's fatal ends.
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class GameMainRun : public SharedSampleSet<GameStateTest> {
  protected:

    // Headless: the dummy video driver, which leaves nothing behind at exit for the leak check.
    ProgramRun Run(const std::vector<std::string>& args, const std::string& script = "") {
        std::vector<std::string> argv = {BuiltProgram("sr1-prism")};
        argv.insert(argv.end(), args.begin(), args.end());
        // The test clock and a fixed seed: one outcome, as fast as the machine goes.
        std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                        "XDG_DATA_HOME=" + home_.path(), "SR1_PRISM_TEST_CLOCK=1",
                                        "SR1_PRISM_FLIGHT_SEED=1"};
        if (!script.empty()) env.push_back("SR1_PRISM_AUTOSCRIPT=" + script);
        return RunProgram(argv, *data_ / SAMPLE_GAME_FOLDER, env, 60);
    }

    TempDir home_;
};

const std::vector<std::string> kStartupLines = {
    "Loading INSTALL.DAT\n",
    "Loading SKYREACH.  Please wait...\n",
    "Expanded Memory Detected.\n",
    "Expanded Memory fully used.\n",
    "\n[SYSTEM] : Exiting initialize()\n",
};

TEST_F(GameMainRun, ReachesTheTitleMenuAndQuitsOnceTheScriptIsOver) {
    // Once the start-up is over a press ends the intro; the menu then waits for input that can
    // no longer come.
    ProgramRun run = Run({}, "2000 key Escape");
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> lines = kStartupLines;
    lines.push_back("Title menu reached");
    lines.push_back("Title intro: the opening line.\n");
    lines.push_back("Title menu: the buttons are up (new campaign).\n");
    lines.push_back("Title menu: no input can come; quitting.\n");
    ExpectInOrder(run.errors, lines);
    EXPECT_EQ(run.errors.find("Unable to"), std::string::npos) << run.errors;
}

TEST_F(GameMainRun, WithoutScriptedInputTheTitleMenuEndsAtOnce) {
    ProgramRun run = Run({});
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectInOrder(run.errors, {"\n[SYSTEM] : Exiting initialize()\n", "Title menu reached",
                               "Title menu: no input can come; quitting.\n"});
}

TEST_F(GameMainRun, DeveloperSwitchFliesTheSampleMissionAndSaysBye) {
    // Ejecting (Ctrl+E) ends the flight; the developer's run then ends. A damaged ejector may
    // fail, so the keys come every two seconds until one press is taken.
    std::string script;
    for (int i = 0; i < 15; ++i)
        script += "2000 key Left_Ctrl;30 key e;";
    ProgramRun run = Run({"Kzfguc", "l", "s1", "m0"}, script);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> lines = kStartupLines;
    lines.push_back("Flight over: state 2, kills 0");
    lines.push_back("Bye![SYSTEM]: Exit_squadron\n");
    ExpectInOrder(run.errors, lines);
    EXPECT_EQ(run.errors.find("Title menu"), std::string::npos) << run.errors;
}

TEST_F(GameMainRun, DeveloperSwitchWithNoInputToComeDoesNotFly) {
    ProgramRun run = Run({"Kzfguc", "l", "s1", "m0"});
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectInOrder(run.errors, {"Direct flight: no input can come; not flying.\n", "Bye!"});
    EXPECT_EQ(run.errors.find("Flight over"), std::string::npos) << run.errors;
}

TEST_F(GameMainRun, FatalEndsLeaveWithStatusOne) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"Kzfguc", "l", "s9", "m0"}, "Mission SERIES=9 MISSION=0 is absent or invalid.\n"},
        {{"Kzfguc", "l", "s16", "m0"}, "Mission SERIES=16 MISSION=0 is absent or invalid.\n"},
        {{"E"}, "Requested graphics display mode not available.[SYSTEM]: Exit_squadron\n"},
        {{"t"}, "Requested graphics display mode not available.[SYSTEM]: Exit_squadron\n"},
    };
    for (const Case& c : cases) {
        ProgramRun run = Run(c.args);
        ASSERT_FALSE(run.timed_out) << c.args[0];
        EXPECT_EQ(run.status, 1) << c.line << run.errors;
        EXPECT_NE(run.errors.find(c.line), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("Title menu"), std::string::npos) << run.errors;
    }
}

TEST_F(GameMainRun, AnimationDemoWaitsForAConsoleKeyAndEnds) {
    ProgramRun run = Run({"Kzfguc", "w3"});
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectInOrder(run.errors, {"\n[SYSTEM] : Exiting initialize()\n", "Pre animation: 4096000.\n",
                               "Animation demo over.[SYSTEM]: Exit_squadron\n"});
}

// Each demo plays its piece with the sample data and ends the program the same way; 9 and
// numbers past 28 play nothing and end it at once. Return answers the wait before the demo; a
// demo that then waits for a key, or a room that waits to be left, gets its presses a minute
// later on the test clock, once every piece has played through.
constexpr const char* kBeforeTheDemo = "2000 key Return;";
constexpr const char* kAfterThePiece = "60000 ";

struct DemoCase {
    std::string script;
    std::string end = "Animation demo over.[SYSTEM]: Exit_squadron\n";
    bool shows = true;
};

DemoCase CaseOf(int demo) {
    DemoCase c;
    c.script = std::string(kBeforeTheDemo) + kAfterThePiece + "key Return;1000 key Return;";
    switch (demo) {
    case 7: // the title menu: a press ends its intro, S starts a new campaign once it is up
        c.script = std::string(kBeforeTheDemo) + kAfterThePiece + "key Return;";
        for (int i = 0; i < 6; ++i)
            c.script += "1000 key s;";
        break;
    case 8: // the bar is left by its door to the barracks
        c.script = std::string(kBeforeTheDemo) + kAfterThePiece + "click 300,90;1000 click 300,90;";
        break;
    case 13: // the barracks without a campaign is left through the airlock
        c.script = std::string(kBeforeTheDemo) + kAfterThePiece + "click 233,57;1500 key y;";
        c.end = "You step out of the airlock and into...";
        break;
    case 9:
    case 29:
        c.script.clear();
        c.shows = false;
        break;
    default:
        break;
    }
    return c;
}

class AnimationDemoRun : public SharedSampleSet<testing::TestWithParam<int>> {};

TEST_P(AnimationDemoRun, PlaysItsPieceAndEndsTheProgram) {
    ASSERT_TRUE(written_);
    const int demo = GetParam();
    const bool nothing = demo == 9 || demo > 28;
    const DemoCase c = CaseOf(demo);
    TempDir dumps, home;
    ScriptedRun run;
    run.script = c.script;
    run.dump_dir = dumps.path();
    run.dump_ms = 1;
    run.timeout_s = 240;
    run.env = {"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + home.path(), "SR1_PRISM_TEST_CLOCK=1",
               "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200"};
    const ProgramRun result = RunScripted(
        {BuiltProgram("sr1-prism"), "Kzfguc", "w" + std::to_string(demo), "s1", "m0"},
        *data_ / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    const size_t pre = result.errors.find("Pre animation: ");
    const size_t over = result.errors.find(c.end);
    ASSERT_NE(pre, std::string::npos) << result.errors;
    ASSERT_NE(over, std::string::npos) << result.errors;
    EXPECT_LT(pre, over);
    EXPECT_EQ(result.errors.find("not part of this build"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;
    const size_t frames = ListFrameDumps(dumps.path()).size();
    if (nothing) {
        // Only the memory line comes between, and the start-up's picture is all there is.
        const std::string between = result.errors.substr(pre, over - pre);
        EXPECT_EQ(std::count(between.begin(), between.end(), '\n'), 2) << between;
        EXPECT_LE(frames, 1u) << "demo " << demo << " showed something";
    } else if (c.shows) {
        EXPECT_GT(frames, 1u) << "demo " << demo << " showed nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCase, AnimationDemoRun, testing::Range(0, 30));

// The service record's rank comes from SR1_PRISM_DEMO_RANK's low 8 bits, clamped to the five
// ranks: 255 and 260 show the highest, 256 the lowest.
class DemoRankRun : public SharedSampleSet<testing::Test> {
  protected:
    // The frames the service record showed, one file's bytes after another.
    std::string Frames(const std::string& rank) {
        TempDir dumps, home;
        ScriptedRun run;
        run.dump_dir = dumps.path();
        run.dump_ms = 1;
        run.timeout_s = 120;
        run.env = {"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + home.path(),
                   "SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_NOWAIT=1",
                   "SR1_PRISM_WINDOW=320x200", "SR1_PRISM_DEMO_RANK=" + rank};
        const ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "w28", "s1"},
                                              *data_ / "SR1/GAMEDAT", run);
        EXPECT_FALSE(result.timed_out) << rank;
        EXPECT_EQ(result.status, 0) << rank << result.errors;
        EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find("AddressSanitizer"), std::string::npos) << result.errors;
        std::string frames;
        for (const std::string& path : ListFrameDumps(dumps.path()))
            frames += ReadFile(path);
        return frames;
    }
};

TEST_F(DemoRankRun, TheRankIsClampedToTheFiveRanks) {
    ASSERT_TRUE(written_);
    const std::string lowest = Frames("0"), highest = Frames("4");
    ASSERT_FALSE(highest.empty());
    EXPECT_NE(lowest, highest);
    EXPECT_TRUE(Frames("255") == highest) << "rank 255";
    EXPECT_TRUE(Frames("260") == highest) << "rank 260";
    EXPECT_TRUE(Frames("256") == lowest) << "rank 256";
}

} // namespace
