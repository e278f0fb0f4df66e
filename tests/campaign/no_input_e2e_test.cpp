// End to end: the real sr1-prism, headless, on scripted input that ends at one of the screens
// that wait for input (a new campaign's simulator run, the name entry, the high-score board, the
// bar, the enemy choice, the barracks). Each screen ends the run through the quit path, naming
// itself; a screen that waited for ever would fail the run by its time-out.
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// From the title through the new pilot's qualifying run.
const std::string kToTheNameEntry = "1200 key Return;300 key s;12500 key Left_Ctrl;";
const std::string kNamed =
    kToTheNameEntry + "100 key Return;" + TypeKeys("ace") + "100 key Return;";

class NoInputEndToEnd : public SharedSampleSet<::testing::Test> {};

TEST_F(NoInputEndToEnd, EachWaitingScreenQuitsOnceTheScriptIsOver) {
    ASSERT_TRUE(written_);
    struct Case {
        const char* screen;
        std::string script;
        const char* line;
    } cases[] = {
        {"name entry", kToTheNameEntry, "Waiting for a key: no input can come; quitting.\n"},
        {"high-score board", kNamed, "High-score board: no input can come; quitting.\n"},
        {"bar", kNamed + "1500 key k;", "Bar: no input can come; quitting.\n"},
        {"enemy choice", kNamed + "1500 key k;1500 click 60,150;1500 key Return;",
         "Enemy choice: no input can come; quitting.\n"},
        {"barracks", kNamed + "1500 key k;2000 click 300,90;",
         "Barracks: no input can come; quitting.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        TempDir home;
        ScriptedRun run;
        run.script = c.script;
        run.timeout_s = 120;
        run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
                   "SR1_PRISM_FREE_CALLSIGN=1", "XDG_DATA_HOME=" + home.path()};
        const ProgramRun result =
            RunScripted({BuiltProgram("sr1-prism")}, *data_ / "SR1/GAMEDAT", run);
        ASSERT_FALSE(result.timed_out) << result.errors;
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_NE(result.errors.find(c.line), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;
    }
}

} // namespace
