// End to end: the real sr1-prism flies the sample field missions straight ahead, the player kept
// alive (the developer's "-k"): into the mine field, where a mine homes in and goes off beside
// the player, and through the asteroid field, whose rocks fly about the player until it is left
// (none stays); and a flight through the asteroid field recorded and replayed under another fixed
// seed for the unrecorded draws matches step for step.
#include "coop/flight_recording.h"
#include "tests/campaign/direct_flight.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_field_missions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

ProgramRun FlyFieldMission(int mission, int seed, const std::string& script,
                           const std::vector<std::string>& env) {
    ScriptedRun run;
    run.script = script;
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=" + std::to_string(seed),
               "SR1_PRISM_WINDOW=320x200"};
    run.env.insert(run.env.end(), env.begin(), env.end());
    return RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "-k", "l",
                        "s" + std::to_string(SAMPLE_FIELD_SERIES), "m" + std::to_string(mission)},
                       ProgramSampleGamedat(), run);
}

// The slots named by lines "<prefix><slot><suffix>" of the log, in order.
std::vector<int> SlotsOf(const std::string& log, const std::string& prefix,
                         const std::string& suffix) {
    std::vector<int> slots;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
        int slot = -1, used = 0;
        if (std::sscanf(log.c_str() + at + prefix.size(), "%d%n", &slot, &used) == 1 &&
            log.compare(at + prefix.size() + size_t(used), suffix.size(), suffix) == 0)
            slots.push_back(slot);
    }
    return slots;
}

TEST(FieldsEndToEnd, AMineHomesInAndGoesOffBesideThePlayer) {
    const ProgramRun result =
        FlyFieldMission(SAMPLE_MINE_FIELD_MISSION, 3, FlyThenEject(60000), {});
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    const std::string& log = result.errors;
    const size_t entered = log.find("Field 0 entered: mines\n");
    ASSERT_NE(entered, std::string::npos) << log;
    const size_t left = log.find("Field 0 left\n", entered);
    ASSERT_NE(left, std::string::npos) << log;

    const std::string inside = log.substr(entered, left - entered);
    const std::vector<int> homed = SlotsOf(inside, "Mine in slot ", " homes in on the player\n");
    ASSERT_FALSE(homed.empty()) << inside;
    // A mine that homed in went off beside the player, before the field was left.
    bool hit = false;
    for (int slot : SlotsOf(inside, "Mine in slot ", " goes off beside slot 0\n")) {
        const std::string homing = "Mine in slot " + std::to_string(slot) + " homes in";
        const std::string off = "Mine in slot " + std::to_string(slot) + " goes off";
        if (inside.find(homing) < inside.find(off)) hit = true;
    }
    EXPECT_TRUE(hit) << inside;
    int state = -1, kills = -1;
    ASSERT_TRUE(ReadFlightOver(log, &state, &kills)) << log;
    EXPECT_EQ(state, 2) << "ejected";
}

// The rocks are read from the flight's trace of every object at every step.
TEST(FieldsEndToEnd, TheAsteroidFieldIsFlownThroughAndLeft) {
    const ProgramRun result =
        FlyFieldMission(SAMPLE_ASTEROID_FIELD_MISSION, 5, FlyThenEject(100000),
                        {"SR1_PRISM_FLIGHT_TRACE_STEPS=0-5000"});
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    const std::string& log = result.errors;
    const size_t entered = log.find("Field 0 entered: asteroids\n");
    ASSERT_NE(entered, std::string::npos) << log.substr(0, 4000);
    const size_t left = log.find("Field 0 left\n", entered);
    ASSERT_NE(left, std::string::npos) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);

    // Rocks of rows 34-39 flew while the field was current, in many slots over the flight (each
    // is dropped once it falls behind), and none is left once the field is.
    std::set<int> rock_slots;
    const std::string inside = log.substr(entered, left - entered);
    for (int row = 34; row <= 39; ++row) {
        const std::string tail = " class 9 type " + std::to_string(row) + " ";
        for (int slot : SlotsOf(inside, "  object ", tail))
            rock_slots.insert(slot);
    }
    EXPECT_GE(rock_slots.size(), 10u) << inside.substr(0, 4000);
    const size_t next_step = log.find("\nstep ", left);
    ASSERT_NE(next_step, std::string::npos);
    const size_t after = log.find("\nstep ", next_step + 1);
    ASSERT_NE(after, std::string::npos);
    EXPECT_EQ(log.substr(next_step, after - next_step).find(" class 9 type "), std::string::npos)
        << log.substr(next_step, after - next_step);
}

// The field's objects are made in the drawing, with unrecorded draws: they still replay when
// those start elsewhere (the seed given for them is another).
TEST(FieldsEndToEnd, AFlightThroughTheAsteroidFieldReplays) {
    TempDir dir;
    const std::string file = dir / "field.rec";
    const ProgramRun recorded =
        FlyFieldMission(SAMPLE_ASTEROID_FIELD_MISSION, 42, FlyThenEject(50000),
                        {"SR1_PRISM_FLIGHT_RECORD=" + file});
    ASSERT_FALSE(recorded.timed_out) << recorded.errors;
    ExpectCleanExit(recorded);
    ASSERT_NE(recorded.errors.find("Field 0 entered: asteroids"), std::string::npos)
        << recorded.errors;
    const std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), RECORDING_HEADER_SIZE_BYTES);
    const size_t steps = (bytes.size() - RECORDING_HEADER_SIZE_BYTES) / STEP_RECORD_SIZE_BYTES;

    const ProgramRun replayed =
        FlyFieldMission(SAMPLE_ASTEROID_FIELD_MISSION, 43, FlyThenEject(50000),
                        {"SR1_PRISM_FLIGHT_REPLAY=" + file});
    ASSERT_FALSE(replayed.timed_out) << replayed.errors;
    EXPECT_NE(replayed.errors.find("replay: all " + std::to_string(steps) + " steps matched\n"),
              std::string::npos)
        << replayed.errors;
}

} // namespace
