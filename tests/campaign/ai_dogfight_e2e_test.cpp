// End to end: the real sr1-prism flies the sample convoy mission of the AI series through the
// developer's direct flight with no pilot input. The escorts, the guard and the attackers fight
// it out around the player, whom a fighter of the other side hunts down: the flight ends with
// the player's death or ejection, and the developer's run ends normally.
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
    // The pilot never touches the controls; after twenty seconds of fighting, Ctrl+E is pressed
    // until the flight ends, unless the hunter has shot the player down before.
    for (int i = 0; i < 20; ++i)
        run.script += (i ? "2000" : "20000") + std::string(" key Left_Ctrl;30 key e;");
    run.dump_dir = dumps.path();
    run.dump_ms = 1000;
    run.timeout_s = 90;
    const std::string series = "s" + std::to_string(SAMPLE_AI_SERIES);
    ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "l", series, "m0"},
                                    dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors.find("Mission SERIES"), std::string::npos) << result.errors;
    const bool ejected = result.errors.find("Flight over: state 2") != std::string::npos;
    const bool shot_down = result.errors.find("Flight over: state 4") != std::string::npos;
    EXPECT_TRUE(ejected || shot_down) << result.errors;
    EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("ERROR: AddressSanitizer"), std::string::npos) << result.errors;
}

} // namespace
