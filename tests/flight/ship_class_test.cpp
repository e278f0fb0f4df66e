/*
 * Tests the ship-class table and the routines that turn its rows into live objects, then the code
 * that steers, sorts and animates those objects. The tests create an object through the slot
 * functions, or write the global arrays by hand, and read the same arrays back. Because that state
 * outlives a test, the fixture clears the slots and resets the simulation random both before and
 * after.
 */
#include "flight/objects.h"
#include "flight/flight_loop.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

namespace {

class ShipClasses : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        // A fixed seed makes whatever the set-up code draws repeat from run to run.
        StartSimRandom(1234);
    }
    void TearDown() override {
        // Undone before the base fixture's own teardown, the reverse of SetUp.
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        GameStateTest::TearDown();
    }
};

TEST_F(ShipClasses, TableRowsAsTranscribed) {
    // One expected table row; a null name stands for a row that has none, and the row number is
    // printed on failure.
    struct Case {
        int row;
        const char* name;
        int32_t object_class;
        int16_t radius, top, max_pitch;
        int32_t acceleration, fuel;
        int count;
    } cases[] = {
        {0, "Vuzeda", 12, 100, 42, 9, 819, 200000, 5},
        {8, "Revev'i Ziva", 13, 700, 0, 1, 256, 200000, 8},
        {13, "Zazazu", 12, 160, 28, 5, 512, 200000, 8},
        {21, "Outpost", 13, 400, 0, 0, 0, 200000, 8},
        {24, "Laser cannon", 8, 10, 160, 0, 0, 30, 0},
        {27, nullptr, 8, 15, 150, 0, 0, 40, 0},
        {33, "Vozazira", 10, 20, 20, 2, 0, 120, 0},
        {55, nullptr, 7, 0, 0, 0, 0, 0, 0},
        {57, nullptr, 5, 0, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ShipClass& row = kShipClassTable[c.row];
        if (c.name)
            EXPECT_STREQ(row.name, c.name) << c.row;
        else
            EXPECT_EQ(row.name, nullptr) << c.row;
        EXPECT_EQ(row.object_class, c.object_class) << c.row;
        EXPECT_EQ(row.radius, c.radius) << c.row;
        EXPECT_EQ(row.top_speed, c.top) << c.row;
        EXPECT_EQ(row.max_pitch, c.max_pitch) << c.row;
        EXPECT_EQ(row.acceleration, c.acceleration) << c.row;
        EXPECT_EQ(row.fuel, c.fuel) << c.row;
        EXPECT_EQ(row.loadout.count, c.count) << c.row;
    }
    EXPECT_EQ(kShipClassTable[22].object_class, 0);
    EXPECT_EQ(kShipClassTable[23].radius, 0);
    EXPECT_EQ(kShipClassTable[33].cruise_speed, 20);
    EXPECT_NE(kShipClassTable[33].sequence, nullptr);
    EXPECT_EQ(kMountPoint[33][2], 500);
    EXPECT_EQ(kMountPoint[55][2], -300);
}

TEST_F(ShipClasses, APlayerVuzeda) {
    // An assert, since everything below reads slot 0. Top speed 42 and fuel 200000 are the figures
    // of table row 0.
    ASSERT_EQ(CreateObjectInSlot(0, 0, 255), 0);
    EXPECT_EQ(aasShipShield[0][0], 40);
    EXPECT_EQ(aasShipShield[0][1], 40);
    EXPECT_EQ(aasShipArmor[0][0], 45);
    EXPECT_EQ(aasShipArmor[0][3], 30);
    EXPECT_EQ(anShipFuel[0], 200000);
    EXPECT_EQ(asShipWeaponEnergy[0], 100);
    EXPECT_EQ(nSelectedGunClass, 24);
    EXPECT_EQ(nSelectedMissile, 2);
    EXPECT_EQ(asShipMaxSpeed[0], 42);
    EXPECT_EQ(acPilotHitPoints[0], 4);

    // Taking out entry 2 of five closes the gap: the last two entries move down one place but keep
    // their mount point numbers 3 and 4.
    RemoveLoadoutMount(0, 2);
    const WeaponLoadout& left = aShipWeapons[0];
    ASSERT_EQ(left.count, 4);
    int expect[4][2] = {{24, 0}, {24, 1}, {28, 3}, {29, 4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(left.mounts[i].type, expect[i][0]);
        EXPECT_EQ(left.mounts[i].mount_point, expect[i][1]);
    }
    EXPECT_EQ(left.mounts[4].ready, 1); // the entry just past the valid ones
    // No missile was ready any more: the selection moves to the remaining Vira.
    EXPECT_EQ(nSelectedMissile, 2);
    EXPECT_EQ(left.mounts[2].ready, 0);
    EXPECT_EQ(LoadoutHasReady(left, CLASS_MISSILE), 1);
}

TEST_F(ShipClasses, DustIsOnlyRetyped) {
    // Planted values: a full set-up would overwrite the radius and position, while dust must
    // change only type and class.
    asObjectRadius[35] = 77;
    aShipPosition[35] = {1, 2, 3};
    InitObjectSlot(35, TYPE_DUST, 0);
    EXPECT_EQ(aeObjectType[35], TYPE_DUST);
    EXPECT_EQ(aeObjectClass[35], CLASS_DUST);
    EXPECT_EQ(asObjectRadius[35], 77);
    EXPECT_EQ(aShipPosition[35].z, 3);
}

TEST_F(ShipClasses, PlayerObjectsTakeDustSlotsWhenFull) {
    // Every slot of the range is taken by something that is neither free nor dust.
    for (int slot = FIRST_OTHER_SLOT; slot <= LAST_OBJECT_SLOT; ++slot)
        aeObjectClass[slot] = 5;
    EXPECT_EQ(CreateObject(24, 3), -1);
    EXPECT_EQ(CreateObject(24, 0), -1); // no dust either
    aeObjectClass[37] = CLASS_DUST;
    aeObjectClass[39] = CLASS_DUST;
    // Owner 3 still gets nothing, while owner 0, the player, takes the lower of the two dust
    // slots.
    EXPECT_EQ(CreateObject(24, 3), -1);
    EXPECT_EQ(CreateObject(24, 0), 37);
    EXPECT_EQ(aeObjectClass[37], CLASS_GUN_SHOT);
}

TEST_F(ShipClasses, SpeedSteering) {
    int slot = CreateShip(0, 255);
    ASSERT_EQ(slot, 1);
    EXPECT_EQ(aeShipSide[slot], 2);
    // Pilot and flags are zeroed because the pilot can alter the speed limits, as pilot 9 shows
    // below.
    acShipPilot[slot] = 0;
    anShipAiFlags[slot] = 0;
    // 40 whole units in 8.8, just under the class's top speed of 42.
    anShipSpeed[slot] = 10240;
    int calls = 0;
    while (anShipSpeed[slot] > 0 && calls < 100) {
        int32_t before = anShipSpeed[slot];
        SteerShipSpeed(slot, 0);
        int32_t step = before - anShipSpeed[slot];
        // Each call takes off the row's acceleration, 819. Twelve full steps remove 9828, and the
        // thirteenth only the remaining 412, so the speed stops at exactly 0 instead of going
        // negative.
        if (anShipSpeed[slot] > 0)
            EXPECT_EQ(step, 819);
        else
            EXPECT_EQ(step, 10240 % 819);
        ++calls;
    }
    EXPECT_EQ(calls, 10240 / 819 + 1);

    anShipSpeed[slot] = 0;
    ChangeShipSpeed(slot, 1 << 20);
    EXPECT_EQ(anShipSpeed[slot], 42 * 256); // clamped to the top speed
    // 42 + 42 / 3 = 56.
    acShipPilot[slot] = 9;
    EXPECT_EQ(GetShipTopSpeed(slot), 56); // the named aces: a third more
}

TEST_F(ShipClasses, TurnRateTowardSharesTheLimit) {
    int16_t rate = 0, to_turn = 90;
    // Rate and remaining angle are both updated in place: the rate rises by just 8, and the same 8
    // comes off the 90 still to turn.
    TurnRateToward(rate, to_turn, 90, 8);
    EXPECT_EQ(rate, 8);
    EXPECT_EQ(to_turn, 82);
    rate = 0;
    // 270 degrees is the same heading as -90, hence the negative rate.
    to_turn = 270; // taken the short way round
    TurnRateToward(rate, to_turn, 90, 8);
    EXPECT_LT(rate, 0);
}

TEST_F(ShipClasses, SortCandidateList) {
    int16_t keys[] = {5, 3, 3, 1};
    for (int i = 0; i < 4; ++i) {
        asCandidateKey[i] = keys[i];
        acCandidateSlot[i] = int8_t(i + 1);
    }
    // The count is set by hand along with the arrays, as the sort works on this shared list.
    cCandidateCount = 4;
    SortCandidateList();
    int16_t sorted[] = {1, 3, 3, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(asCandidateKey[i], sorted[i]);
    // Slots must travel with their keys: key 1 came with slot 4, key 5 with slot 1. The order of
    // the two equal keys is left unchecked.
    EXPECT_EQ(acCandidateSlot[0], 4);
    EXPECT_EQ(acCandidateSlot[3], 1);
}

TEST_F(ShipClasses, FrameSequencesPlayAndEnd) {
    // Row 57, the jump flash: frame 0, growth, then shrinking, frame 1, and the end.
    int slot = CreateObject(57, 255);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(asObjectSpriteFrame[slot], 0);
    // Creation has already played the first entry, so the next step starts at 1.
    EXPECT_EQ(asObjectAnimStep[slot], 1);
    EXPECT_EQ(asObjectDrawSize[slot], 1024);
    StepAnimation(slot); // grow 2
    EXPECT_EQ(asObjectDrawSize[slot], 1024 + 2 * 16);
    int steps = 0;
    // The sequence's end frees the slot; the bound of 100 keeps a sequence that never ends from
    // hanging the test.
    while (aeObjectClass[slot] != CLASS_FREE && steps < 100) {
        StepAnimation(slot);
        ++steps;
    }
    EXPECT_EQ(aeObjectClass[slot], CLASS_FREE);
    EXPECT_EQ(steps, 20);
}

} // namespace
