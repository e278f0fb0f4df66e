/*
 * Tests flight objects kept in parallel global arrays indexed by slot: turning a ship's axes,
 * measuring distance and facing, finding and freeing slots, drawing random numbers and aiming at a
 * point. The tests write the arrays directly, call one routine and read the arrays or result
 * globals back. Because that state is global, the fixture empties the slots before and after each
 * test and resets the random generator before it.
 */
#include "flight/objects.h"
#include "flight/random.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

namespace {

class ObjectSlots : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        ClearAllObjectSlots();
        ResetSimRandomForTest();
    }
    void TearDown() override {
        ClearAllObjectSlots();
        GameStateTest::TearDown();
    }
};

TEST_F(ObjectSlots, ShipRotationsFromTheIdentity) {
    struct Case {
        void (*turn)(int16_t, int);
        FixedVector right, up, forward;
    } cases[] = {
        {PitchShip, {256, 0, 0}, {0, 0, -256}, {0, 256, 0}},
        {YawShip, {0, 0, 256}, {0, 256, 0}, {-256, 0, 0}},
        {RollShip, {0, -256, 0}, {256, 0, 0}, {0, 0, 256}},
    };
    // Vectors are fixed point with 256 as 1.0, so a quarter turn just swaps axes and flips signs.
    // Every case starts again from the identity, or the turns would add up.
    for (const Case& c : cases) {
        ResetShipOrientation(5);
        c.turn(90, 5);
        EXPECT_TRUE(VecEqual(aShipRightVector[5], c.right));
        EXPECT_TRUE(VecEqual(aShipUpVector[5], c.up));
        EXPECT_TRUE(VecEqual(aShipForwardVector[5], c.forward));
    }
}

TEST_F(ObjectSlots, MeasuresTakeTheRadiiOff) {
    aShipPosition[1] = {0, 0, 0};
    aShipPosition[2] = {0, 0, 1000 * 256};
    asObjectRadius[1] = 100;
    asObjectRadius[2] = 50;
    ResetShipOrientation(1);
    ResetShipOrientation(2);
    // Centres 1000 apart less radii 100 and 50 give 850 from DistanceBetween; nEngageGap is a
    // further 100 lower. Both ships face +z, so ship 1 looks at ship 2 (100) and ship 2 looks away
    // (-100).
    MeasureEngagement(1, 2);
    EXPECT_EQ(nEngageGap, 750);
    EXPECT_EQ(nEngageFacing, 100);
    EXPECT_EQ(nEngageTargetFacing, -100);
    EXPECT_EQ(DistanceBetween(1, 2), 850);
    EXPECT_EQ(PointDistance(aShipPosition[1], aShipPosition[2]), 1000);
}

TEST_F(ObjectSlots, Allocation) {
    // Stops one short of LAST_OBJECT_SLOT, leaving slot 60 as the single free one.
    for (int slot = FIRST_OTHER_SLOT; slot < LAST_OBJECT_SLOT; ++slot)
        aeObjectClass[slot] = 5;
    EXPECT_EQ(AllocObjectSlot(), 60);
    EXPECT_EQ(asObjectScreenX[60], OFF_SCREEN);
    aeObjectClass[60] = 5;
    EXPECT_EQ(AllocObjectSlot(), -1);

    EXPECT_EQ(AllocShipSlot(), 1);
    for (int slot = 1; slot < SHIP_SLOTS; ++slot)
        aeObjectClass[slot] = CLASS_FIGHTER;
    EXPECT_EQ(AllocShipSlot(), -1);
    EXPECT_EQ(nLastShipSlot, -1);

    nWingmanSlot = 3;
    acFieldObjectSlot[4] = 3;
    acShipPilot[3] = 7;
    // Removal must also drop references to the slot held elsewhere; the field table marks "none"
    // with 255, the others with -1.
    RemoveObject(3);
    EXPECT_EQ(aeObjectClass[3], CLASS_FREE);
    EXPECT_EQ(nWingmanSlot, -1);
    EXPECT_EQ(acFieldObjectSlot[4], 255);
    EXPECT_EQ(acShipPilot[3], -1);
    EXPECT_EQ(aeShipSide[3], 2);
    RemoveObject(-1); // ignored

    asObjectCounter[12] = -1;
    EXPECT_EQ(CountDownObject(12), -1);
    asObjectCounter[12] = 2;
    EXPECT_EQ(CountDownObject(12), 1);
}

TEST_F(ObjectSlots, RandomSignedDrawsOnceWithoutNegation) {
    StartSimRandom(99);
    uint32_t state = 99;
    int16_t value = RandomSigned(5, 5, 0);
    // The local copy steps in lockstep, so equal states prove the number of draws.
    StepRandomLcg(&state);
    EXPECT_TRUE(value == 5 || value == 6);
    EXPECT_EQ(GetSimRandomState(), state);
    RandomVec(10, aShipPosition[10]); // x, y, z: two draws each
    for (int i = 0; i < 6; ++i)
        StepRandomLcg(&state);
    EXPECT_EQ(GetSimRandomState(), state);
    EXPECT_EQ(aShipPosition[10].x % 256, 0);
}

TEST_F(ObjectSlots, TurnTowardPointAhead) {
    ResetShipOrientation(1);
    acShipAimMode[1] = 0; // the plain aim, whatever an earlier flight left
    aShipPosition[1] = {0, 0, 0};
    EXPECT_EQ(TurnTowardPoint(1, FixedVector{1000 * 256, 0, 1000 * 256}), 0);
    // 45 degrees to the right, short by the truncation of sin 45 to 181/256.
    EXPECT_EQ(asShipYawToTurn[1], -44);
    EXPECT_EQ(asShipPitchToTurn[1], 0);
    asShipYawToTurn[1] = 11;
    EXPECT_EQ(TurnTowardPoint(1, aShipPosition[1]), 1); // no direction: nothing written
    EXPECT_EQ(asShipYawToTurn[1], 11);
}

} // namespace
