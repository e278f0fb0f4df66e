// End to end: the real sr1-prism starts a new campaign, whose new pilot flies the simulator's
// qualifying run and types a surname and call sign; the call sign reaches the high-score board.
// Then the bar's console leads to the simulator: the board, the enemy choice by a click on the
// first picture, its stage left with Escape, "SORRY", the board again, and through the bar's
// door out of the barracks' airlock. Scripted keys on the test clock with a fixed flight seed.
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Backspaces(int count) {
    std::string script;
    for (int i = 0; i < count; ++i)
        script += "100 key Backspace;";
    return script;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class SimulatorEndToEnd : public SharedSampleSet<::testing::Test> {};

TEST_F(SimulatorEndToEnd, NewPilotTypesANameThatReachesTheBoardThenTheBarLeadsToTheSimulator) {
    ASSERT_TRUE(written_);
    TempDir home, dumps;
    ScriptedRun run;
    // The prompts come after the qualifying run's "Game Over"; each holds its default text.
    run.script = "1200 key Return;300 key s;12500 key Left_Ctrl;" + Backspaces(5) +
                 TypeKeys("nova") + "100 key Return;" + Backspaces(8) + TypeKeys("ace") +
                 "100 key Return;" +
                 // K ends the board; in the bar, the console.
                 "1500 key k;1500 click 60,150;1500 key Return;1500 click 52,33;8000 key Escape;"
                 "8000 key k;2000 key k;2000 click 300,90;3000 click 233,57;1500 key y;";
    run.dump_dir = dumps.path();
    run.dump_ms = 500;
    run.timeout_s = 120;
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
               "SR1_PRISM_FREE_CALLSIGN=1", "XDG_DATA_HOME=" + home.path()};
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism")}, *data_ / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    const std::string& log = result.errors;
    for (const char* bad : {"runtime error:", "ERROR: AddressSanitizer"})
        EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;

    // The qualifying run: stage 2 with 4000 points, the name typed over the defaults.
    const size_t qualifying = log.find("Simulator stage 2, score 4000.\n");
    const size_t named = log.find("New pilot: nova, call sign ace.\n");
    ASSERT_NE(qualifying, std::string::npos) << log;
    ASSERT_NE(named, std::string::npos) << log;
    EXPECT_LT(qualifying, named);
    // The board after it holds the new call sign (its 4000-odd points beat the player's 0).
    const size_t board = log.find("High scores:", named);
    ASSERT_NE(board, std::string::npos) << log;
    const std::string board_line = log.substr(board, log.find('\n', board) - board);
    EXPECT_NE(board_line.find(". ace "), std::string::npos) << board_line;
    EXPECT_EQ(Count(board_line, ". "), 6u) << board_line;

    // Through the bar: the board, the first enemy's stage, the board at the end.
    const size_t stage0 = log.find("Simulator stage 0, score 0.\n", board);
    ASSERT_NE(stage0, std::string::npos) << log;
    EXPECT_EQ(Count(log.substr(board, stage0 - board), "High scores:"), 2u) << log;
    EXPECT_EQ(Count(log.substr(stage0), "High scores:"), 1u) << log;
    EXPECT_NE(log.find("You step out of the airlock", stage0), std::string::npos) << log;
    EXPECT_FALSE(ListFrameDumps(dumps.path()).empty());
}

} // namespace
