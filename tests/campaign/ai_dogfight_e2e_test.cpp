// End to end: the real sr1-prism flies the sample convoy mission of the AI series through the
// developer's direct flight with no pilot input. The escorts, the guard and the attackers fight
// it out around the player, whom a fighter of the other side hunts down. On the test clock with a
// fixed seed the run has one outcome: the hunter shoots the player down, and the developer's run
// ends normally.
#include "tests/campaign/direct_flight.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_missions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AiDogfightEndToEnd, TheConvoyFightEndsTheFlight) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(CopySampleSet(dir.path(), &error)) << error;
    TempDir dumps;
    ScriptedRun run;
    // The pilot never touches the controls. Ejecting after a minute only bounds a run that went
    // wrong: the hunter is done long before.
    run.script = "60000 key Left_Ctrl;30 key e";
    run.dump_dir = dumps.path();
    run.dump_ms = 1000;
    // A seed whose hunter gets the player within the minute (the radio's chatter draws every
    // step, so the seed decides the fight).
    ProgramRun result = FlySampleSeries(dir / "SR1/GAMEDAT", SAMPLE_AI_SERIES, 3, run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    EXPECT_EQ(result.errors.find("Mission SERIES"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("Flight over: state 4, kills 0"), std::string::npos)
        << result.errors;
    EXPECT_EQ(result.errors.find("autoscript: step 1 "), std::string::npos) << "ejected";
}

} // namespace
