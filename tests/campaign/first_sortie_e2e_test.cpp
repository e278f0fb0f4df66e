// End to end: a new pilot's first sortie, won. The real sr1-prism started plainly on the sample
// data set, driven by scripted keys on the test clock with a fixed flight seed, as a new player
// flies it: a new campaign, the barracks, the hangar; in flight the autopilot to Nav 1, the
// target display, a missile and bursts of fire at the raider coming head on, then the autopilot
// asked for again and again, each time followed by the target display, the VID-COM menu and a
// landing request, until the autopilot has taken the pilot home and the carrier clears the
// landing. The run ends with the landing, the debriefing and the bar, where no more input can
// come.
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string& step, int times) {
    std::string steps;
    for (int i = 0; i < times; ++i)
        steps += step;
    return steps;
}

// A press ends the intro; S starts a new campaign; K ends the new pilot's simulator board and the
// pilot walks into the bar; its door to the barracks, and the barracks' door to the hangar.
const char* const kToTheSortie = "1200 key Return;300 key s;12000 key k;2500 click 300,90;"
                                 "2500 click 299,62;";
// Once the launch is over, the autopilot to Nav 1; it stops where the raider comes into view.
const char* const kToNavOne = "37750 key a;";
// The target display picks the raider ahead; a touch of the stick puts it in the sights, a
// missile goes out and the guns fire as it closes.
const std::string kAttack =
    "7000 key t;1000 key Left;1200 key Return;" + Repeat("150 key Space;", 20);
// What a new pilot does until home: the autopilot (refused while an enemy is near, then to Nav 2,
// then to the carrier); the target display twice (the carrier, once near); the VID-COM menu, the
// carrier among its recipients and the landing request on its page; more bursts of fire.
const std::string kHomeward =
    Repeat("1000 key a;6500 key t;500 key t;500 key c;400 key 2;400 key 1;" +
               Repeat("150 key Space;", 10),
           8);

using FirstSortieEndToEnd = GameStateTest;

TEST_F(FirstSortieEndToEnd, ANewPilotWinsTheFirstSortieLandsAndIsDebriefed) {
    SampleDataFolder folder(SampleAccess::private_copy);
    ASSERT_TRUE(folder.ok());
    TempDir home;
    ScriptedRun run;
    run.script = std::string(kToTheSortie) + kToNavOne + kAttack + kHomeward;
    run.timeout_s = 300;
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
               "SR1_PRISM_SCENE_TRACE=1", "XDG_DATA_HOME=" + home.path()};
    const ProgramRun result =
        RunScripted({BuiltProgram("sr1-prism")}, folder.dir() / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);

    ExpectInOrder(result.errors, {"Sortie: series 1, mission 0.",
                                  "flight: series 1 mission 0",
                                  "Autopilot: ",
                                  "Target: Didade",
                                  "Missile Vira DF launched",
                                  "\"Request Landing\"",
                                  "You're cleared to land",
                                  ": landed on the carrier\n",
                                  // The debriefing's welcome, then the bar.
                                  "scene 1 record 0 ",
                                  "Bar: no input can come; quitting.\n"});
    EXPECT_EQ(result.errors.find("the player's ship was destroyed"), std::string::npos)
        << result.errors;
}

} // namespace
