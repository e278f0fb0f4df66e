// End to end: the real sr1-prism flies a run through an asteroid field under the autopilot,
// headless on the test clock with a fixed seed. The first jump stops where the field begins, the
// autopilot refuses inside it ("Hazard Near"), and once the player is through, the next jump
// takes the player and the wingman in formation on to the beacon.
#include "flight/fields.h"
#include "platform/standin_log.h"
#include "tests/campaign/direct_flight.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/packet_writer.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_missions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The run's own mission, in a slot of its own: the field lies across the way, and the beacon is
// far enough beyond it that the autopilot still has a jump to make once the player is through.
constexpr int RUN_SERIES = 4;
constexpr int RUN_MISSION = 3;
constexpr int32_t FIELD_Z = 16000;
constexpr int16_t FIELD_RADIUS = 4000;
constexpr int32_t BEACON_Z = 48000;

constexpr int16_t VUZEDA = 0, CARRIER = 8, ASTEROIDS = 22;
constexpr int16_t PLAYER_PILOT = 13, WING_PILOT = 6;
constexpr int16_t GOAL_PATROL = 0, GOAL_WING = 4;

MissionFileMission FieldRunMission() {
    MissionFileMission m;
    m.sector = "Zevari Belt";
    m.header.fill(-1);
    m.header[0] = 0; // start at the carrier
    m.header[1] = 1; // home: the carrier
    m.header[2] = 0; // the player
    m.header[3] = 2; // the wingman
    m.header[11] = 0;
    MissionFileNavPoint& carrier = m.nav[0];
    carrier.name = "Carrier";
    carrier.type = 1;
    carrier.radius = 5000;
    carrier.art_types = {CARRIER, ASTEROIDS};
    carrier.ships[0] = 1;
    carrier.ships[1] = 3;
    MissionFileNavPoint& beacon = m.nav[1];
    beacon.name = "Beacon";
    beacon.type = 1;
    beacon.z = BEACON_Z * 256;
    beacon.radius = 5000;
    m.objectives[0] = {0, 1, "Reach the beacon"};
    m.objectives[1] = {0, 0, "Return to the carrier"};
    m.ships[0] = sample_mission_ship(VUZEDA, 0, GOAL_PATROL, -1, 0, 0, 0, 3000, PLAYER_PILOT, 30);
    m.ships[0].formation = 0; // the flight's leader, place 0
    m.ships[0].spot = 0;
    m.ships[1] = sample_mission_ship(CARRIER, 0, GOAL_PATROL, -1, 0, 0, 0, 0, 0, 0);
    m.ships[2] = sample_mission_ship(VUZEDA, 0, GOAL_WING, 0, 0, 750, 0, 3000, WING_PILOT, 30);
    m.ships[2].leader = 0;
    m.ships[2].formation = 0;
    m.ships[2].spot = 2;
    // The field record: four rocks, its radius less 3000 in the speed word.
    m.ships[3] = sample_mission_ship(ASTEROIDS, 2, 0, -1, 0, 0, 0, FIELD_Z, 4, FIELD_RADIUS - 3000);
    return m;
}

// The written set's mission file again, with the run's mission added.
bool AddFieldRun(const std::string& gamedat, std::string* error) {
    MissionFile file = sample_mission_file();
    file.missions[RUN_SERIES * 4 + RUN_MISSION] = FieldRunMission();
    PacketWriter packet;
    Bytes bytes;
    if (!mission_file_packets(file, &packet, error, true) || !packet_build(packet, &bytes, error))
        return false;
    return WriteFile(gamedat + "/" + SAMPLE_MISSION_NAME, std::string(bytes.begin(), bytes.end()));
}

bool FieldEntryIsStandIn() {
    standin_log_begin();
    CheckFieldEntry();
    standin_log_end();
    const std::vector<std::string> calls = standin_log_calls();
    return std::find(calls.begin(), calls.end(), "CheckFieldEntry") != calls.end();
}

struct Jump {
    size_t at = std::string::npos;
    int steps = 0, gap = 0, formed = 0, speed = 0;
    std::string reason;
};

// The first jump line from `from` on.
Jump FindJump(const std::string& log, size_t from) {
    Jump jump;
    const size_t at = log.find("Autopilot: ", from);
    for (size_t i = at; i != std::string::npos; i = log.find("Autopilot: ", i + 1)) {
        char reason[32] = {};
        if (std::sscanf(log.c_str() + i,
                        "Autopilot: %d steps, ended by %31[^,], %d units from the nav point, %d "
                        "ships in formation, speed %d",
                        &jump.steps, reason, &jump.gap, &jump.formed, &jump.speed) == 5) {
            jump.at = i;
            jump.reason = reason;
            return jump;
        }
    }
    return jump;
}

TEST(AutopilotEndToEnd, StopsAtTheFieldRefusesInsideAndFliesTheWingOnOnceThrough) {
    if (FieldEntryIsStandIn()) GTEST_SKIP() << "the field entry is a stand-in: no field is entered";
    TempDir dir;
    std::string error;
    ASSERT_TRUE(CopySampleSet(dir.path(), &error)) << error;
    ASSERT_TRUE(AddFieldRun(dir / "SR1/GAMEDAT", &error)) << error;

    ScriptedRun run;
    // The first jump at once; A again inside the field; then on at top speed through it,
    // asking every two seconds until the autopilot takes the flight on. Ejecting at the end
    // only bounds a run that went wrong.
    run.script = "5000 key a;3000 key a;500 key \\;";
    for (int i = 0; i < 20; ++i)
        run.script += "2000 key a;";
    run.script += EjectKeys();
    run.env.push_back("SR1_PRISM_TEST_CLOCK=1");
    run.env.push_back("SR1_PRISM_FLIGHT_SEED=4");
    run.env.push_back("SR1_PRISM_WINDOW=320x200");
    run.timeout_s = 120;
    // The player invulnerable ("k"): the rocks are not what this run is about.
    ProgramRun result =
        RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "k", "l",
                     "s" + std::to_string(RUN_SERIES), "m" + std::to_string(RUN_MISSION)},
                    dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    const std::string& log = result.errors;

    // The first jump ends where the field is entered, the wingman along in formation.
    const Jump first = FindJump(log, 0);
    ASSERT_NE(first.at, std::string::npos) << log;
    EXPECT_EQ(first.reason, "a field") << log.substr(first.at, 120);
    EXPECT_EQ(first.formed, 1);

    // Inside, the autopilot refuses.
    const size_t refused = log.find("Autopilot: \"Hazard Near\"\n", first.at);
    ASSERT_NE(refused, std::string::npos) << log;

    // Through the field, the next jump takes both on to the beacon and arrives, at the
    // cruise speed.
    const Jump through = FindJump(log, refused);
    ASSERT_NE(through.at, std::string::npos) << log;
    EXPECT_EQ(through.reason, "arrival") << log;
    EXPECT_GE(through.gap, 1000);
    EXPECT_LT(through.gap, 1400);
    EXPECT_EQ(through.formed, 1) << "the wingman flies on with the player";
    EXPECT_EQ(through.speed, 30);
    // Every refusal between the two was the field's.
    const std::string hazard = "Autopilot: \"Hazard Near\"";
    for (size_t at = log.find("Autopilot: \"", refused); at < through.at;
         at = log.find("Autopilot: \"", at + 1))
        EXPECT_EQ(log.compare(at, hazard.size(), hazard), 0) << log.substr(at, 40);
    EXPECT_NE(log.find("Nav point 0: \"Objective Reached\"\n", through.at), std::string::npos)
        << log;
}

} // namespace
