// Co-op pilots at a real mission start: placed into the loaded tables before the ships are made,
// flying fighters of their own once they exist.
#include "flight/coop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "tests/flight/mission_fixture.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class CoopMissionStart : public MissionFolder {
  protected:
    void SetUp() override {
        MissionFolder::SetUp();
        PrepareStartState();
        setenv("SR1_PRISM_COOP", "1", 1);
        setenv("SR1_PRISM_COOP_PILOTS", "3", 1);
        ResetCoopState();
    }
    void TearDown() override {
        unsetenv("SR1_PRISM_COOP");
        unsetenv("SR1_PRISM_COOP_PILOTS");
        ResetCoopState();
        MissionFolder::TearDown();
    }
    std::string Start(const MissionFileMission& m) {
        PutMissions(FileWith(m));
        testing::internal::CaptureStderr();
        EXPECT_EQ(StartMission(1, 0), 0);
        return testing::internal::GetCapturedStderr();
    }
    static void ExpectAt(int slot, const FixedVector& expected) {
        EXPECT_EQ(aShipPosition[slot].x, expected.x) << "slot " << slot;
        EXPECT_EQ(aShipPosition[slot].y, expected.y) << "slot " << slot;
        EXPECT_EQ(aShipPosition[slot].z, expected.z) << "slot " << slot;
    }
};

// The small mission's player leads formation 0 with a wingman at spot 1 (750 to the left):
// the pilots take spot 3 behind the player and spot 2 on its right.
TEST_F(CoopMissionStart, PilotsJoinThePlayersFormation) {
    const std::string log = Start(SmallMission());
    EXPECT_NE(log.find("co-op: pilot 1 flies ship 2 (mission ship 31)\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("co-op: pilot 2 flies ship 3 (mission ship 30)\n"), std::string::npos);
    ASSERT_EQ(coop_pilot_ship(1), 2);
    ASSERT_EQ(coop_pilot_ship(2), 3);
    for (int slot : {2, 3}) {
        EXPECT_EQ(aeObjectClass[slot], CLASS_FIGHTER);
        EXPECT_EQ(aeShipSide[slot], 0);
        EXPECT_EQ(asShipLeader[slot], 0);
        EXPECT_EQ(anShipAiLevel[slot], 4); // a generic pilot of skill 4
        EXPECT_EQ(coop_pilot_of_ship(slot), slot - 1);
    }
    EXPECT_EQ(asShipFormationOffset[2][2], -750);
    EXPECT_EQ(asShipFormationOffset[3][0], 750);
    ExpectAt(2, Units(0, 0, 2250));
    ExpectAt(3, Units(750, 0, 3000));
    EXPECT_EQ(nWingmanSlot, 1); // the squadron's wingman stays the wingman
}

// A player outside any formation: the pilots start in lanes 750 units to either side.
TEST_F(CoopMissionStart, PilotsOutsideAFormationStartInLanes) {
    MissionFileMission m = SmallMission();
    m.ships[0].formation = -1;
    m.ships[2].formation = -1;
    m.ships[2].leader = -1;
    m.ships[2].x = 3000 * 256;
    Start(m);
    ASSERT_EQ(coop_pilot_ship(1), 2);
    ASSERT_EQ(coop_pilot_ship(2), 3);
    ExpectAt(0, Units(0, 0, 3000));
    ExpectAt(2, Units(750, 0, 3000));
    ExpectAt(3, Units(-750, 0, 3000));
}

} // namespace
