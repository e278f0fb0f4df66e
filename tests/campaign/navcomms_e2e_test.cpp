// End to end: the real sr1-prism flies the sample nav patrol through the developer's direct
// flight while scripted keys work the nav computer and the radio: the player reaches nav point
// Alpha (its arrival line), orders the wingman onto the wing through the VID-COM menu and hears
// its answer with its face on the right VDU, cycles the target page and reads its range, and
// takes the raiders' hits until the damage report names a component.
#include "tests/campaign/direct_flight.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_patrol_mission.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(NavCommsEndToEnd, PatrolArrivesOrdersTheWingmanAndTakesHits) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(CopySampleSet(dir.path(), &error)) << error;
    ScriptedRun run;
    // After the launch tube, flying straight on to Alpha, then the target page, the comms key and the first item
    // twice (the wingman, then its first order), the target page's key, the damage page; ejecting
    // at the end only bounds a run that went wrong.
    run.script = "6000 key t;200 key c;200 key 1;200 key 1;600 key t;600 key d";
    run.script += ";12000 key Left_Ctrl;30 key e";
    ProgramRun result = FlySampleSeries(dir / "SR1/GAMEDAT", SAMPLE_PATROL_SERIES, 3, run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    const std::string& log = result.errors;

    // Alpha is the first point of the order; the decoy's '.' objective is never selected.
    const size_t arrived = log.find("Nav point 0: \"Objective Reached\"\n");
    ASSERT_NE(arrived, std::string::npos) << log;
    EXPECT_EQ(log.find("Nav point 1: "), std::string::npos) << log;

    // The menu's first item on the wingman's page is the order to form up; the wingman
    // answers with its face shown, in its call sign, the macros expanded.
    const size_t ordered = log.find("Order from slot 0 to slot ");
    ASSERT_NE(ordered, std::string::npos) << log;
    int wingman = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + ordered, "Order from slot 0 to slot %d", &wingman), 1);
    EXPECT_NE(log.find("\"Form on my wing.\"", ordered), std::string::npos) << log;
    const std::string answer = "Radio from slot " + std::to_string(wingman) + ", face " +
                               std::to_string(SAMPLE_PATROL_WINGMAN_FACE) + " shown: \"";
    const size_t answered = log.find(answer, ordered);
    ASSERT_NE(answered, std::string::npos) << log;
    const std::string line =
        log.substr(answered + answer.size(), log.find('\n', answered) - answered - answer.size());
    EXPECT_NE(line.find(": Copy, "), std::string::npos) << line;
    EXPECT_EQ(line.find('$'), std::string::npos) << line;

    // The target page named a ship and its range.
    const size_t target = log.find(" range ") == std::string::npos
                              ? std::string::npos
                              : log.rfind("Target: ", log.find(" range "));
    ASSERT_NE(target, std::string::npos) << log;
    const size_t end = log.find('\n', target);
    const size_t range_at = log.rfind(" range ", end);
    ASSERT_TRUE(range_at != std::string::npos && range_at > target) << log.substr(target, 80);
    EXPECT_GT(range_at, target + 8) << "a name";
    int range = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + range_at, " range %d", &range), 1);
    EXPECT_GT(range, 0);

    // The raiders' hits: the damage report names a damaged component.
    EXPECT_NE(log.find("Damage report: ", answered), std::string::npos) << log;
}

} // namespace
