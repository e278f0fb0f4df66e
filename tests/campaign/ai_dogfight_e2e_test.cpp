// End to end: the real sr1-prism flies the sample convoy mission of the AI series through the
// developer's direct flight with no pilot input. The escorts, the guard and the attackers fight
// it out around the player, whom a fighter of the other side hunts down. On the test clock with a
// fixed seed the run has one outcome: the hunter shoots the player down, and the developer's run
// ends normally.
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_missions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AiDogfightEndToEnd, TheConvoyFightEndsTheFlight) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(sample_data_write(dir.path(), &error)) << error;
    TempDir dumps;
    ScriptedRun run;
    // The pilot never touches the controls. Ejecting after a minute only bounds a run that went
    // wrong: the hunter is done long before.
    run.script = "60000 key Left_Ctrl;30 key e";
    run.dump_dir = dumps.path();
    run.dump_ms = 1000;
    // A small window keeps the composed output dumps, which no check reads, small.
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200"};
    const std::string series = "s" + std::to_string(SAMPLE_AI_SERIES);
    ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "l", series, "m0"},
                                    dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors.find("Mission SERIES"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("Flight over: state 4, kills 0"), std::string::npos)
        << result.errors;
    EXPECT_EQ(result.errors.find("autoscript: step 1 "), std::string::npos) << "ejected";
    EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("ERROR: AddressSanitizer"), std::string::npos) << result.errors;
}

} // namespace
