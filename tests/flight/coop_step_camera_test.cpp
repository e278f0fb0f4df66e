// Co-op's camera of a simulation step: the same on every PC, from the player's ship, with the
// pilots' targets that died dropped.
#include "flight/ai_maneuver.h"
#include "flight/coop.h"
#include "flight/objects.h"
#include "tests/flight/coop_mission.h"
#include "tests/flight/vdu_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Runs coop_step_camera() against hand-filled object slots, with co-op switched on through the
// environment for three pilots. Slot 0 is the player's ship, and SeatPilots gives the other two
// pilots theirs.
class CoopStepCamera : public VduTest {
  protected:
    void SetUp() override {
        VduTest::SetUp();
        setenv("SR1_PRISM_COOP", "1", 1);
        setenv("SR1_PRISM_COOP_PILOTS", "3", 1);
        // The reset follows the environment changes, so that co-op starts over under these
        // settings.
        ResetCoopState();
        // -1 means no target; a zero would name slot 0, the player's own ship.
        for (int slot = 0; slot < OBJECT_SLOTS; ++slot)
            acShipTarget[slot] = -1;
        for (int slot = 0; slot < 12; ++slot)
            aeSpecialManeuver[slot] = -1;
    }
    void TearDown() override {
        // The environment belongs to the whole process, so the settings must go before the reset
        // or later tests would run with co-op on.
        unsetenv("SR1_PRISM_COOP");
        unsetenv("SR1_PRISM_COOP_PILOTS");
        ResetCoopState();
        VduTest::TearDown();
    }
    // Pilots 1 and 2 fly slots 3 and 4 (mission ships 31 and 30 of an empty mission).
    static void SeatPilots() {
        EmptyCoopMission(0);
        testing::internal::CaptureStderr();
        coop_assign_mission_slots();
        // Binding needs each ship's class and mission number in place first: pilot 1 gets slot 3
        // with ship 31, pilot 2 slot 4 with ship 30.
        for (int pilot = 1; pilot <= 2; ++pilot) {
            aeObjectClass[pilot + 2] = CLASS_FIGHTER;
            asShipMissionShip[pilot + 2] = int16_t(32 - pilot);
        }
        coop_bind_pilot_ships();
        testing::internal::GetCapturedStderr();
        // ASSERT_EQ returns from the function it stands in, so this helper has to stay void.
        ASSERT_EQ(coop_pilot_ship(1), 3);
        ASSERT_EQ(coop_pilot_ship(2), 4);
    }
};

TEST_F(CoopStepCamera, DeadTargetsAreDroppedAndTheCameraSitsOnThePlayer) {
    SeatPilots();
    aeObjectClass[0] = CLASS_FIGHTER;
    aShipPosition[0] = {1000, -2000, 3000};
    aShipVelocity[0] = {5, 6, 7};
    aShipForwardVector[0] = {0, 256, 0};
    aShipRightVector[0] = {256, 0, 0};
    aShipUpVector[0] = {0, 0, -256};

    aeObjectClass[6] = CLASS_FIGHTER;
    aeObjectClass[7] = CLASS_FIGHTER;
    aeSpecialManeuver[7] = SPECIAL_DYING;
    aeObjectClass[20] = CLASS_MISSILE;
    aeObjectClass[21] = CLASS_FREE;
    // Slot 30 lies beyond the 12 manoeuvre entries that SetUp clears, so this target has to be
    // kept on its class alone.
    aeObjectClass[30] = CLASS_CAPITAL;
    struct Case {
        const char* name;
        int ship; // whose target
        int target;
        int kept; // 1: still the target afterwards
    } cases[] = {
        {"the player's, a live fighter", 0, 6, 1},
        {"the player's, a capital ship past the manoeuvre slots", 0, 30, 1},
        {"the player's, a missile", 0, 20, 0},
        {"pilot 1's, a missile", 3, 20, 0},
        {"pilot 1's, a free slot", 3, 21, 0},
        {"pilot 2's, a dying fighter", 4, 7, 0},
        {"no pilot's ship: the AI's business", 5, 20, 1},
    };
    // One target is set per call and cleared afterwards, so no case inherits another's. Slot 20
    // shows the rule: ship 3 loses it and ends at -1, while ship 5, flown by no pilot, keeps 20.
    for (const Case& c : cases) {
        acShipTarget[c.ship] = int8_t(c.target);
        EXPECT_EQ(coop_step_camera(), 1) << c.name;
        EXPECT_EQ(acShipTarget[c.ship], c.kept ? c.target : -1) << c.name;
        acShipTarget[c.ship] = -1;
    }
    // Slot 0 never changes during the loop, so the camera left by the last call must still match
    // it.
    EXPECT_EQ(aShipPosition[CAMERA_SLOT].x, 1000);
    EXPECT_EQ(aShipPosition[CAMERA_SLOT].z, 3000);
    EXPECT_EQ(aShipVelocity[CAMERA_SLOT].y, 6);
    EXPECT_EQ(aShipForwardVector[CAMERA_SLOT].y, 256);
    EXPECT_EQ(aShipUpVector[CAMERA_SLOT].z, -256);
}

TEST_F(CoopStepCamera, WithCoopOffTheFlightRunsItsOwnCamera) {
    unsetenv("SR1_PRISM_COOP");
    // SetUp already started co-op, so unsetting the variable is followed by another reset.
    ResetCoopState();
    aeObjectClass[20] = CLASS_MISSILE;
    acShipTarget[0] = 20;
    // These values are a marker: a camera placed by the step would overwrite them.
    aShipPosition[CAMERA_SLOT] = {1, 2, 3};
    EXPECT_EQ(coop_step_camera(), 0);
    EXPECT_EQ(acShipTarget[0], 20);
    EXPECT_EQ(aShipPosition[CAMERA_SLOT].x, 1);
}

} // namespace
