#include "flight/ship_upkeep.h"

#include "flight/ai_maneuver.h"
#include "flight/ai_orders.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "tests/flight/draw_count.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int VUZEDA = 0;      // fighter: radius 100, top 42, cruise 30, shield recharge 5
constexpr int ZARUZEV = 18;    // capital ship (a transport type)
constexpr int ZODAREV_HS = 29; // heat seeker: radius 20, top speed 110
constexpr int RUDEZ_FF = 30;   // friend-or-foe missile
constexpr int MINE = 33;       // radius 20

void Place(int slot, int type, FixedVector units) {
    PlaceObject(
        slot, {.setup = Placement::ROW, .row = type, .position = Units(units.x, units.y, units.z)});
    acObjectOwner[slot] = -1;
    asObjectSpriteFlip[slot] = 0;
    asObjectScreenRoll[slot] = 0;
    if (slot < SHIP_SLOTS) {
        aeSpecialManeuver[slot] = -1;
        aeShipManeuver[slot] = -1;
        acShipTarget[slot] = -1;
        acShipEngineHeat[slot] = 0;
        acShipSystemOut[slot] = 0;
        aeShipSide[slot] = 1;
        aeShipTactic[slot] = -1;
        asShipYawToTurn[slot] = asShipPitchToTurn[slot] = asShipRollToTurn[slot] = 0;
    }
}

class Upkeep : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        StartSimRandom(1);
        TakeDrawCount();
        std::memset(acPlayerComponentDamage, 0, sizeof acPlayerComponentDamage);
        for (int s = 0; s < 12; ++s)
            aeSpecialManeuver[s] = -1;
        nSpaceFrame = 0;
    }
    void TearDown() override {
        ClearAllObjectSlots();
        std::memset(acPlayerComponentDamage, 0, sizeof acPlayerComponentDamage);
        nSpaceFrame = 0;
        ResetSimRandomForTest();
        unsetenv("SR1_PRISM_FLIGHT_TRACE");
        GameStateTest::TearDown();
    }
};

// ---- Upkeep numbers ----

TEST_F(Upkeep, FuelBurnsOnlyWhileMoving) {
    Place(1, VUZEDA, {0, 0, 0});
    anShipFuel[1] = 1000;
    BurnEngineFuel(1);
    EXPECT_EQ(anShipFuel[1], 1000);
    anShipSpeed[1] = 1;
    for (int i = 0; i < 4; ++i)
        BurnEngineFuel(1);
    EXPECT_EQ(anShipFuel[1], 980);
}

TEST_F(Upkeep, ShieldsRegenerateOnTheClassPeriod) {
    struct Row {
        int slot;
        int damage; // player's power plant
        int16_t frame;
        int16_t front, rear; // before; maxima 40 and 40
        int16_t front_out, rear_out;
    } rows[] = {
        {1, 0, 10, 30, 40, 31, 40},     // multiple of 5: +1 below the maximum
        {1, 0, 11, 30, 39, 30, 39},     // not a multiple
        {1, 0, 11, 45, 50, 40, 40},     // above the maximum drops to it at once
        {1, 3, 12, 30, 30, 30, 30},     // damage only slows the player
        {0, 2, 10, 30, 30, 30, 30},     // 10 mod 3 is not 0: skipped
        {0, 2, 15, 30, 30, 31, 31},     // 15 is a multiple of 3 and of 5
        {0, 0, -32766, 30, 30, 31, 31}, // the counter past 32767 keeps its rhythm (32770)
    };
    for (const Row& r : rows) {
        Place(r.slot, VUZEDA, {0, 0, 0});
        acPlayerComponentDamage[1] = int8_t(r.damage);
        nSpaceFrame = r.frame;
        aasShipShieldMax[r.slot][0] = aasShipShieldMax[r.slot][1] = 40;
        aasShipShield[r.slot][0] = r.front;
        aasShipShield[r.slot][1] = r.rear;
        RegenerateShields(r.slot);
        EXPECT_EQ(aasShipShield[r.slot][0], r.front_out) << "frame " << r.frame;
        EXPECT_EQ(aasShipShield[r.slot][1], r.rear_out) << "frame " << r.frame;
    }
    EXPECT_EQ(TakeDrawCount(), 0);
}

TEST_F(Upkeep, ShieldsOfAClassWithoutPeriodStay) {
    Place(1, MINE, {0, 0, 0}); // no recharge period in its row
    ASSERT_EQ(aShipClass[MINE].shield_recharge, 0);
    aasShipShieldMax[1][0] = 10;
    aasShipShield[1][0] = 5;
    RegenerateShields(1);
    EXPECT_EQ(aasShipShield[1][0], 5);
}

TEST_F(Upkeep, GunEnergyRecharge) {
    struct Row {
        int16_t energy, shield_front, energy_out;
    } rows[] = {
        {50, 40, 52},  // shields full: +2
        {50, 39, 51},  // shields below their maxima: +1
        {99, 40, 100}, // at most 100
        {100, 10, 100},
    };
    for (const Row& r : rows) {
        Place(1, VUZEDA, {0, 0, 0});
        aasShipShieldMax[1][0] = aasShipShieldMax[1][1] = 40;
        aasShipShield[1][0] = r.shield_front;
        aasShipShield[1][1] = 40;
        asShipWeaponEnergy[1] = r.energy;
        RechargeGunEnergy(1);
        EXPECT_EQ(asShipWeaponEnergy[1], r.energy_out);
    }
    EXPECT_EQ(TakeDrawCount(), 0);
}

// A damaged power plant: the player's recharge is skipped when a draw of 0..4 falls below the
// damage, and the draw is made only while damaged.
TEST_F(Upkeep, DamagedPowerPlantSkipsRechargeByDraw) {
    Place(0, VUZEDA, {0, 0, 0});
    aasShipShieldMax[0][0] = aasShipShieldMax[0][1] = 0;
    for (int damage = 0; damage <= 4; ++damage) {
        acPlayerComponentDamage[1] = int8_t(damage);
        int gained = 0;
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            StartSimRandom(seed);
            uint32_t copy = seed;
            bool skipped = damage > 0 && StepRandomLcg(&copy) % 5 < damage;
            asShipWeaponEnergy[0] = 10;
            RechargeGunEnergy(0);
            EXPECT_EQ(asShipWeaponEnergy[0], skipped ? 10 : 12);
            gained += asShipWeaponEnergy[0] == 12;
        }
        EXPECT_EQ(TakeDrawCount(), damage > 0 ? 200 : 0);
        if (damage == 0) {
            EXPECT_EQ(gained, 200);
        }
        if (damage == 4) {
            EXPECT_LT(gained, 80);
        }
    }
}

// ---- Mines ----

TEST_F(Upkeep, ArmedMineGoesOffNearAShip) {
    struct Row {
        const char* what;
        int16_t counter; // -1 armed
        int32_t ship_z;  // fighter radius 100, mine radius 20
        bool goes_off;
        int draws; // -1: not counted (the explosion draws its own)
    } rows[] = {
        {"armed, inside the trigger gap", -1, 135, true, -1},
        {"not armed yet", 5, 135, false, 0},
        {"armed, far", -1, 2000, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        Place(15, MINE, {0, 0, 0});
        asObjectCounter[15] = r.counter;
        Place(1, VUZEDA, {0, 0, r.ship_z});
        RunMineStep(15);
        EXPECT_EQ(aeObjectClass[15] != CLASS_MINE || aeObjectType[15] != MINE, r.goes_off);
        int draws = TakeDrawCount();
        if (r.draws >= 0) {
            EXPECT_EQ(draws, r.draws);
        }
    }
    // Between the trigger gap and 50: one chance in eight, one draw per ship looked at.
    SetUp();
    Place(15, MINE, {0, 0, 0});
    asObjectCounter[15] = -1;
    Place(1, VUZEDA, {0, 0, 160}); // gap 40
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        StartSimRandom(seed);
        uint32_t copy = seed;
        if (StepRandomLcg(&copy) % 8 == 0) continue; // would go off
        RunMineStep(15);
        ASSERT_EQ(aeObjectClass[15], CLASS_MINE);
        EXPECT_EQ(TakeDrawCount(), 1);
    }
}

// ---- Missiles ----

TEST_F(Upkeep, HeatSeekerHomesWhileTheTargetIsAhead) {
    Place(1, ZODAREV_HS, {0, 0, 0});
    Place(2, VUZEDA, {300, 0, 3000});
    acShipTarget[1] = 2;
    MeasureEngagement(1, 2);
    GuideHeatSeeker(1);
    EXPECT_EQ(acShipTarget[1], 2);
    EXPECT_EQ(anShipSpeed[1], (110 + 10) * 256);
    EXPECT_NE(asShipYawToTurn[1], 0);
}

TEST_F(Upkeep, HeatSeekerRetargetsByHeat) {
    struct Row {
        const char* what;
        int8_t heat3, heat4, heat5; // ships ahead at 2000, 3000, 4000, tails to the missile
        bool capital5;
        int expected; // -1: the missile destroys itself
    } rows[] = {
        {"nearest warm engine", 1, 2, 1, false, 4},
        {"afterburner beats nearer", 1, 2, 3, false, 5},
        {"capital ship counts as hot", 1, 2, 0, true, 5},
        {"idling only: nearest", 1, 1, 0, false, 3},
        {"all cold: self-destruct", 0, 0, 0, false, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        Place(1, ZODAREV_HS, {0, 0, 0});
        Place(2, VUZEDA, {0, 0, -2000}); // the lost target, astern
        acShipTarget[1] = 2;
        MeasureEngagement(1, 2);
        Place(3, VUZEDA, {0, 0, 2000});
        Place(4, VUZEDA, {0, 0, 3000});
        Place(5, r.capital5 ? ZARUZEV : VUZEDA, {0, 0, 4000});
        acShipEngineHeat[3] = r.heat3;
        acShipEngineHeat[4] = r.heat4;
        acShipEngineHeat[5] = r.heat5;
        Place(6, VUZEDA, {0, 0, 2500}); // hot but nose on the missile: not a candidate
        YawShip(180, 6);
        acShipEngineHeat[6] = 3;
        Place(7, VUZEDA, {0, 0, 9500}); // hot but out of range
        acShipEngineHeat[7] = 3;
        GuideHeatSeeker(1);
        if (r.expected == -1) {
            EXPECT_NE(aeObjectClass[1], CLASS_MISSILE);
        } else {
            EXPECT_EQ(aeObjectClass[1], CLASS_MISSILE);
            EXPECT_EQ(acShipTarget[1], r.expected);
        }
    }
}

TEST_F(Upkeep, FriendOrFoeChoosesTheNearestFoe) {
    Place(9, VUZEDA, {0, 0, -500}); // the launcher, side 0
    aeShipSide[9] = 0;
    Place(1, RUDEZ_FF, {0, 0, 0});
    acObjectOwner[1] = 9;
    aeShipTactic[1] = 4;
    Place(2, VUZEDA, {0, 0, 1000}); // a friend, nearer
    aeShipSide[2] = 0;
    Place(3, VUZEDA, {0, 0, -3000}); // a foe behind: direction does not matter
    Place(4, VUZEDA, {0, 0, 5000});  // a farther foe
    GuideFriendOrFoe(1);
    EXPECT_EQ(acShipTarget[1], 3);

    // A friend whose systems are knocked out counts as a foe.
    acShipTarget[1] = -1;
    acShipSystemOut[2] = -1;
    GuideFriendOrFoe(1);
    EXPECT_EQ(acShipTarget[1], 2);

    // Not guiding in any other tactic.
    acShipTarget[1] = -1;
    aeShipTactic[1] = 3;
    GuideFriendOrFoe(1);
    EXPECT_EQ(acShipTarget[1], -1);
}

// ---- Dormant ships ----

TEST_F(Upkeep, DormantShipWakes) {
    struct Row {
        int16_t count0;
        int32_t z; // the ship on the player's nose; the measured gap is z - 300
        bool turned;
        bool wakes;
    } rows[] = {
        {1000, 1301, true, true}, // count passes 1000 while the player is 1001 away
        {999, 1301, true, false},
        {1000, 1300, true, false}, // exactly 1000 away is not more
        {200, 2000, false, true},  // passes 200 with the nose on the ship
        {200, 2000, true, false},  // the player looks away
        {200, 4300, false, false}, // 4100 away: beyond 3999
        {199, 2000, false, false},
        {32767, 1301, true, true}, // a count at its top stays there, and has passed 1000
    };
    for (const Row& r : rows) {
        Place(0, VUZEDA, {0, 0, 0});
        if (r.turned) YawShip(90, 0);
        Place(4, VUZEDA, {0, 0, r.z});
        aeObjectClass[4] = CLASS_DORMANT;
        asObjectCounter[4] = CLASS_FIGHTER;
        asShipScriptWait[4] = r.count0;
        WakeDormantShip(4);
        EXPECT_EQ(asShipScriptWait[4], r.count0 == INT16_MAX ? INT16_MAX : r.count0 + 1);
        EXPECT_EQ(aeObjectClass[4], r.wakes ? CLASS_FIGHTER : CLASS_DORMANT)
            << r.count0 << " at " << r.z;
    }
}

// ---- Capital ships ----

TEST_F(Upkeep, CapitalShipCirclesItsNavPoint) {
    sCurrentMissionNav = 0;
    aMissionNavPoint[0].position = {0, 0, 0};
    aMissionNavPoint[0].radius = 8000; // circles within 4000
    struct Row {
        FixedVector at;
        bool turns;
    } rows[] = {
        {{0, 0, 6000}, true},  // outside half the radius: back toward it
        {{0, 0, 4100}, true},  // 3650: between 3250 and 4000, across
        {{1000, 0, 0}, false}, // well inside: straight on
    };
    for (const Row& r : rows) {
        Place(1, ZARUZEV, r.at);
        CircleNavPoint(1);
        int16_t yaw = asShipYawToTurn[1], pitch = asShipPitchToTurn[1];
        EXPECT_EQ(yaw != 0 || pitch != 0, r.turns);
        EXPECT_LE(yaw, 10);
        EXPECT_GE(yaw, -10);
        EXPECT_LE(pitch, 10);
        EXPECT_GE(pitch, -10);
    }
    sCurrentMissionNav = -1;
    Place(1, ZARUZEV, {0, 0, 6000});
    asShipYawToTurn[1] = 40;
    CircleNavPoint(1); // no nav point: only the clamp
    EXPECT_EQ(asShipYawToTurn[1], 10);
}

// A transport's turrets: with a hostile inside 5000 it fires, drops its target and slows to
// half cruise (5 x 256 for this class); without one it flies at cruise (10 x 256).
TEST_F(Upkeep, TransportSlowsWhileItsTurretsFire) {
    sCurrentMissionNav = -1;
    for (bool hostile : {false, true}) {
        SetUp();
        Place(1, ZARUZEV, {0, 0, 0});
        anShipSpeed[1] = 2000;
        acShipTarget[1] = 3;
        Place(2, VUZEDA, {0, 0, 2000});
        aeShipSide[2] = hostile ? 0 : 1;
        Transport(1);
        EXPECT_EQ(anShipSpeed[1], hostile ? 2000 - 256 : 2000 + 256);
        if (hostile) {
            EXPECT_EQ(acShipTarget[1], -1);
        }
    }
}

TEST_F(Upkeep, GunshipWithoutThreatCruises) {
    Place(1, ZARUZEV, {0, 0, 0});
    aeObjectType[1] = 10; // a gunship type
    anShipSpeed[1] = 0;
    acShipTarget[1] = -1;
    Gunship(1);
    EXPECT_EQ(aeShipTactic[1], -1);
    EXPECT_GT(anShipSpeed[1], 0);

    // A live target: engage (tactic 16) at full speed.
    Place(2, VUZEDA, {0, 0, 3000});
    aeShipSide[2] = 0;
    acShipTarget[1] = 2;
    Gunship(1);
    EXPECT_EQ(aeShipTactic[1], 16);
    EXPECT_EQ(acShipTarget[1], 2);
}

// ---- Player keys ----

TEST_F(Upkeep, AfterburnerKeyTicksAndSoundSpacing) {
    Place(0, VUZEDA, {0, 0, 0});
    anShipFuel[0] = 100;
    nAfterburnSoundFrame = 0;
    nSpaceFrame = 10;
    AfterburnPlayer();
    EXPECT_EQ(aeSpecialManeuver[0], SPECIAL_AFTERBURNER);
    EXPECT_EQ(asShipAfterburnerTimer[0], 8);
    EXPECT_EQ(nAfterburnSoundFrame, 16);
    // Burning with more than 2 ticks left: nothing.
    asShipAfterburnerTimer[0] = 5;
    AfterburnPlayer();
    EXPECT_EQ(asShipAfterburnerTimer[0], 5);
    // With 2 left it is topped up by 2; the sound waits for frame 17.
    asShipAfterburnerTimer[0] = 2;
    nSpaceFrame = 16;
    AfterburnPlayer();
    EXPECT_EQ(asShipAfterburnerTimer[0], 2);
    EXPECT_EQ(nAfterburnSoundFrame, 16);
    nSpaceFrame = 17;
    asShipAfterburnerTimer[0] = 1;
    AfterburnPlayer();
    EXPECT_EQ(nAfterburnSoundFrame, 23);
    // A counter that went back: the remembered frame is forgotten.
    nSpaceFrame = 3;
    aeSpecialManeuver[0] = -1;
    AfterburnPlayer();
    EXPECT_EQ(nAfterburnSoundFrame, 9);
    // No fuel: nothing.
    aeSpecialManeuver[0] = -1;
    anShipFuel[0] = 0;
    AfterburnPlayer();
    EXPECT_EQ(aeSpecialManeuver[0], -1);
}

TEST_F(Upkeep, ThrottleChangesSetSpeed) {
    Place(0, VUZEDA, {0, 0, 0});
    anShipSpeed[0] = 2560;
    ThrottlePlayer(3);
    EXPECT_EQ(anShipSpeed[0], 2560 + 3 * 256);
    acPlayerComponentDamage[0] = 4; // the ion drive always fails: delta - 2
    ThrottlePlayer(3);
    EXPECT_EQ(anShipSpeed[0], 2560 + 4 * 256);
}

// ---- Engine flares ----

const int16_t kFlaresFrame0[] = {1, 300, 40, 10, 5, 6, 0, 200, 20, 90, -5, 6, FLARE_LIST_END};
const int16_t* const kFlareFrames[] = {kFlaresFrame0};

TEST_F(Upkeep, FlareAngles) {
    Place(1, VUZEDA, {0, 0, 0});
    struct Row {
        int16_t flip, roll, angle, result;
    } rows[] = {
        {0, 0, 10, 10},   {16, 0, 10, 170}, {32, 0, 10, 350},
        {48, 0, 10, 190}, {0, 355, 10, 5},  {32, 20, 350, 30},
    };
    for (const Row& r : rows) {
        asObjectSpriteFlip[1] = r.flip;
        asObjectScreenRoll[1] = r.roll;
        EXPECT_EQ(FlareAngle(1, r.angle), r.result) << r.flip << "/" << r.roll;
    }
}

TEST_F(Upkeep, EngineFlaresPlacedBehindMovingShips) {
    apShipClassFlareList[VUZEDA] = kFlareFrames;
    asShipClassFlareFrames[VUZEDA] = 1;
    Place(1, VUZEDA, {0, 0, 0});
    anShipSpeed[1] = 256;
    asObjectScreenX[1] = 100;
    asObjectScreenY[1] = 50;
    asObjectSpriteFrame[1] = 0;
    acShipEngineHeat[1] = 0;
    Place(2, VUZEDA, {0, 0, 0}); // sliding: no flares
    anShipSpeed[2] = 256;
    asObjectScreenX[2] = 10;
    aeSpecialManeuver[2] = SPECIAL_SLIDING;
    Place(3, VUZEDA, {0, 0, 0}); // still: no flares
    asObjectScreenX[3] = 10;

    PlaceEngineFlares();
    EXPECT_EQ(TakeDrawCount(), 0); // the draws stay off the recorded sequence

    int flares[4], n = 0;
    for (int i = FIRST_OTHER_SLOT; i <= LAST_OBJECT_SLOT && n < 4; ++i)
        if (aeObjectClass[i] != CLASS_FREE) flares[n++] = i;
    ASSERT_EQ(n, 2);
    int f = flares[0];
    EXPECT_EQ(aeObjectType[f], TYPE_ENGINE_FLARE);
    EXPECT_EQ(acObjectOwner[f], 1);
    EXPECT_EQ(anObjectDistance[f], 40);
    EXPECT_EQ(asObjectScreenRoll[f], 10);
    EXPECT_EQ(asObjectScreenX[f], 5);
    EXPECT_EQ(asObjectScreenY[f], 6);
    // Cold engine: 32 less again; frame kind x 2 + 12 + 0..1 off the afterburner.
    EXPECT_LE(asObjectDrawSize[f], 300 - 32);
    EXPECT_GE(asObjectDrawSize[f], 300 - 64);
    EXPECT_GE(asObjectSpriteFrame[f], 14);
    EXPECT_LE(asObjectSpriteFrame[f], 15);
    EXPECT_GE(asObjectSpriteFrame[flares[1]], 12);
    EXPECT_LE(asObjectSpriteFrame[flares[1]], 13);

    // On afterburner (engine heat 3): kind x 3 + 0..2, and no cold-engine cut.
    for (int i : flares)
        RemoveObject(i);
    acShipEngineHeat[1] = 3;
    PlaceEngineFlares();
    EXPECT_EQ(aeObjectType[flares[0]], TYPE_ENGINE_FLARE);
    EXPECT_GE(asObjectSpriteFrame[flares[0]], 3);
    EXPECT_LE(asObjectSpriteFrame[flares[0]], 5);
    EXPECT_GE(asObjectDrawSize[flares[0]], 300 - 32);
    EXPECT_LE(asObjectSpriteFrame[flares[1]], 2);

    // Positioned: turned by the owner's roll, scaled by its screen scale, moved to it.
    asObjectScreenRoll[1] = 90;
    asObjectScreenScale[1] = 512;
    anObjectDistance[1] = 1000;
    PositionEngineFlares();
    EXPECT_EQ(asObjectScreenX[f], 100 - 12); // (5, 6) turned 90 degrees: (-6, 5), doubled
    EXPECT_EQ(asObjectScreenY[f], 50 + 10);
    EXPECT_EQ(anObjectDistance[f], 1040);
    EXPECT_EQ(asObjectScreenScale[f], asObjectDrawSize[f] * 2);

    apShipClassFlareList[VUZEDA] = nullptr;
    asShipClassFlareFrames[VUZEDA] = 0;
}

TEST_F(Upkeep, FlaresStopWhenNoSlotIsFree) {
    apShipClassFlareList[VUZEDA] = kFlareFrames;
    asShipClassFlareFrames[VUZEDA] = 1;
    Place(1, VUZEDA, {0, 0, 0});
    anShipSpeed[1] = 256;
    asObjectScreenX[1] = 0;
    for (int i = FIRST_OTHER_SLOT; i <= LAST_OBJECT_SLOT; ++i)
        aeObjectClass[i] = CLASS_DUST;
    aeObjectClass[LAST_OBJECT_SLOT] = CLASS_FREE; // room for one of the two
    PlaceEngineFlares();
    EXPECT_EQ(aeObjectType[LAST_OBJECT_SLOT], TYPE_ENGINE_FLARE);
    apShipClassFlareList[VUZEDA] = nullptr;
    asShipClassFlareFrames[VUZEDA] = 0;
}

} // namespace
