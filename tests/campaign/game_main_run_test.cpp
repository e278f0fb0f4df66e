// The real sr1-prism on a freshly written sample data set: start-up to the title menu, the
// developer's direct flight, and the start-up's fatal ends.
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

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

    // The lines in this order, each once found.
    static void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
        size_t at = 0;
        for (const std::string& line : lines) {
            size_t found = log.find(line, at);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n"
                                                << log;
            at = found + line.size();
        }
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
// numbers past 28 play nothing.
TEST_F(GameMainRun, AnimationDemosEndTheProgram) {
    for (const char* demo : {"w9", "w29", "w1", "w5", "w12", "w26", "w28"}) {
        ProgramRun run = Run({"Kzfguc", demo});
        ASSERT_FALSE(run.timed_out) << demo;
        EXPECT_EQ(run.status, 0) << demo << run.errors;
        ExpectInOrder(run.errors,
                      {"Pre animation: ", "Animation demo over.[SYSTEM]: Exit_squadron\n"});
        EXPECT_EQ(run.errors.find("not part of this build"), std::string::npos) << demo;
    }
}

} // namespace
