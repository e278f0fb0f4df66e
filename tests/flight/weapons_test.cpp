/*
 * Plays out small firing scenes in the shared object tables and checks what guns, missiles, flak
 * and mines leave behind. A test places ships with PutShip, gives them mounts with SetLoadout,
 * makes one firing call, then reads back the class, owner, counter and energy arrays by slot
 * number. Loops that rebuild a scene call Reset first, so objects of the last pass are not counted
 * again and the seed fixes the random draws. Positions and velocities carry 8 fractional bits,
 * hence the factors of 256.
 */
#include "tests/flight/combat_fixture.h"

#include <cmath>

namespace {

using Weapons = CombatTest;

// Clearing the loadout sets count to 0, and count then serves as the write index, so mounts keep
// the order of the list. That order matters to callers which address a mount by index. The list
// must not exceed the room in mounts.
void SetLoadout(int slot, std::initializer_list<WeaponMount> mounts) {
    WeaponLoadout& loadout = aShipWeapons[slot];
    loadout = {};
    for (const WeaponMount& m : mounts)
        loadout.mounts[loadout.count++] = m;
}

// Slots come back in ascending order, and the gun test relies on this to pair each shot with its
// mount.
std::vector<int> SlotsOfClass(int32_t object_class) {
    std::vector<int> slots;
    for (int slot = 0; slot < OBJECT_SLOTS; ++slot)
        if (aeObjectClass[slot] == object_class) slots.push_back(slot);
    return slots;
}

// Works in doubles because products of fixed-point coordinates would overflow 32 bits, and returns
// degrees. The clamp keeps a ratio that rounding pushed just past 1 from turning acos into NaN. A
// zero vector gives 0 / 0, which fmin turns into 1, so the result is 0 degrees.
double Angle(const FixedVector& a, const FixedVector& b) {
    double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    double la = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
    double lb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
    return std::acos(std::fmax(-1.0, std::fmin(1.0, dot / (la * lb)))) * 180.0 / M_PI;
}

TEST_F(Weapons, AllSelectedGunsFireInMountOrderAndCostTheirEnergy) {
    PutShip(0, 0, 0, Units(0, 0, 0), 8);
    // Three guns and one missile: the missile in the last mount must be passed over, so only three
    // shots appear and the energy ends at 100 - 28 = 72.
    SetLoadout(0, {{24, 0, 0}, {24, 1, 0}, {25, 2, 0}, {28, 3, 0}});
    FireGuns(0);
    std::vector<int> shots = SlotsOfClass(CLASS_GUN_SHOT);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(asShipWeaponEnergy[0], 100 - 7 - 7 - 14);
    EXPECT_EQ(asObjectCounter[0], 10); // the last mount's refire delay (Neutron)
    const int16_t damage[3] = {25, 25, 40}, life[3] = {30, 30, 20};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(asObjectDamage[shots[i]], damage[i]);
        EXPECT_EQ(asObjectCounter[shots[i]], life[i]);
        EXPECT_EQ(acObjectOwner[shots[i]], 0);
        // Shots leave at the gun's speed, toward the point where all mounts' shots meet.
        EXPECT_NEAR(VecLength(aShipVelocity[shots[i]]) / 256.0, i < 2 ? 160 : 140, 1.0);
        EXPECT_LT(Angle(aShipVelocity[shots[i]], aShipForwardVector[0]), 5.0);
    }
    EXPECT_EQ(aShipWeapons[0].count, 4); // gun mounts stay
    EXPECT_EQ(CountClass(CLASS_MISSILE), 0);
}

TEST_F(Weapons, GunsStopAtTheFirstMountWithoutAFreeSlot) {
    PutShip(0, 0, 0, Units(0, 0, 0), 8);
    SetLoadout(0, {{24, 0, 0}, {25, 1, 0}});
    // With no slot left the first gun already fails, and a failed shot must cost neither energy
    // nor refire delay.
    FillObjectSlots();
    FireGuns(0);
    EXPECT_EQ(CountClass(CLASS_GUN_SHOT), 0);
    EXPECT_EQ(asShipWeaponEnergy[0], 100);
    EXPECT_EQ(asObjectCounter[0], -1);
}

TEST_F(Weapons, AiGunFiresOnlyWithinReachAndSquarelyEnough) {
    // A Laser lives 30 steps at 160 units: reach 4800. Facings 70 and 71 sit near 45 degrees.
    bool saw70 = false, saw71 = false;
    struct Case {
        int32_t distance; // centre to centre; the target's radius is taken off the gap
        double degrees;
    };
    std::vector<Case> cases = {{4799, 0}, {4800, 0}, {4801, 0}, {2000, 0}};
    // Sweeps the angle in steps of 0.05 degrees so that the measured facing crosses from 71 to 70.
    for (double d = 44.0; d <= 46.0; d += 0.05)
        cases.push_back({2000, d});
    for (const Case& c : cases) {
        Reset(3);
        PutShip(1, 10, 1, Units(0, 0, 0));
        PutShip(2, 9, 0, Units(0, 0, 0));
        SetLoadout(1, {{24, 0, 0}});
        // The gap is measured to the target's hull, so adding the radius here makes it equal to
        // the case's distance: 4799 is in reach, while 4800 is already out.
        const int32_t centre = c.distance + asObjectRadius[2];
        const double r = c.degrees * M_PI / 180.0;
        aShipPosition[2] = {int32_t(std::lround(std::sin(r) * centre * 256)), 0,
                            int32_t(std::lround(std::cos(r) * centre * 256))};
        MeasureEngagement(1, 2);
        // Copied before the shot, so the expectation rests on the measured whole numbers and not
        // on the angle or distance asked for.
        const int16_t facing = nEngageFacing, gap = nEngageGap;
        saw70 |= facing == 70;
        saw71 |= facing == 71;
        AiShootAt(1, 2);
        const bool fired = CountClass(CLASS_GUN_SHOT) == 1;
        EXPECT_EQ(fired, gap < 4800 && facing >= 71) << "gap " << gap << " facing " << facing;
        if (fired) {
            EXPECT_EQ(asObjectCounter[1], 12);
        }
    }
    // Without both facings in the sweep, the threshold would not have been tested from each side.
    EXPECT_TRUE(saw70 && saw71);
}

TEST_F(Weapons, AiGunWaitsForItsRefireDelay) {
    PutShip(1, 10, 1, Units(0, 0, 0));
    PutShip(2, 9, 0, Units(0, 0, 1000));
    SetLoadout(1, {{24, 0, 0}});
    // The target is dead ahead and well inside reach, so the running delay is all that holds the
    // shot back. The mount still goes from 0 to ready.
    asObjectCounter[1] = 3;
    AiShootAt(1, 2);
    EXPECT_EQ(CountClass(CLASS_GUN_SHOT), 0);
    EXPECT_EQ(aShipWeapons[1].mounts[0].ready, 1);
}

// In the lock timer -1 means no lock, a positive value a lock in progress and 0 a finished lock. A
// refused launch returns -1 and keeps the mount.
TEST_F(Weapons, PlayerMissiles) {
    struct Case {
        int row;
        int16_t lock;
        bool fires;
        int8_t target;   // expected target of the missile
        int16_t counter; // its launch phase
    };
    const Case cases[] = {
        {28, -1, true, 2, 1},  // Vira DF: no lock needed, the shooter's target
        {29, -1, false, 0, 0}, // Zodarev HS: refused without a lock
        {29, 0, true, 2, 5},   {31, 5, false, 0, 0},   // Devaziru IR: a lock in progress is no lock
        {31, 0, true, 2, 5},   {30, -1, true, -1, 15}, // Rudez FF: chooses its own target
    };
    for (const Case& c : cases) {
        Reset(1);
        PutShip(0, 0, 0, Units(0, 0, 0), 8);
        PutShip(2, 10, 1, Units(0, 0, 3000));
        acShipTarget[0] = 2;
        SetLoadout(0, {{24, 0, 0}, {c.row, 2, 0}});
        nLockTimer = c.lock;
        int16_t missile = FireMissile(0);
        SCOPED_TRACE(c.row);
        if (!c.fires) {
            EXPECT_EQ(missile, -1);
            EXPECT_EQ(aShipWeapons[0].count, 2);
            EXPECT_EQ(CountClass(CLASS_MISSILE), 0);
            continue;
        }
        ASSERT_GE(missile, 1);
        ASSERT_LE(missile, 9); // missiles fly in ship slots
        EXPECT_EQ(aeObjectClass[missile], CLASS_MISSILE);
        EXPECT_EQ(acObjectOwner[missile], 0);
        EXPECT_EQ(acShipTarget[missile], c.target);
        EXPECT_EQ(asObjectCounter[missile], c.counter);
        EXPECT_EQ(acObjectArmDelay[missile], 20);
        EXPECT_EQ(aeShipTactic[missile], 1);
        EXPECT_EQ(aShipWeapons[0].count, 1); // the missile's mount is gone
        EXPECT_EQ(asObjectCounter[0], -1);   // a missile leaves the refire delay alone
    }
}

TEST_F(Weapons, ViraLeadsACrossingTarget) {
    PutShip(0, 0, 0, Units(0, 0, 0), 8);
    PutShip(2, 10, 1, Units(0, 0, 4000));
    aShipVelocity[2] = Units(30, 0, 0);
    acShipTarget[0] = 2;
    SetLoadout(0, {{28, 2, 0}});
    int16_t missile = FireMissile(0);
    ASSERT_NE(missile, -1);
    // The target moves 30 units a step; the Vira covers 4000 units in 4000 / 130 steps.
    const double steps = 4000.0 / 130.0;
    // The lead is 30 * 30.77 = 923 units sideways over 4000 ahead, about 13 degrees. That is why
    // the heading must be within 1 degree of the aim point yet more than 10 off the target itself.
    // Both directions start at the missile, not at the ship.
    FixedVector aim = Units(int32_t(std::lround(30 * steps)), 0, 4000);
    FixedVector to_aim, to_target;
    VecSub(aim, aShipPosition[missile], to_aim);
    VecSub(aShipPosition[2], aShipPosition[missile], to_target);
    EXPECT_LT(Angle(aShipForwardVector[missile], to_aim), 1.0);
    EXPECT_GT(Angle(aShipForwardVector[missile], to_target), 10.0);
    EXPECT_EQ(anShipSpeed[missile], 130 * 256);
}

TEST_F(Weapons, AiMissileNeedsTheChanceAndNoneAlreadyOnTheTarget) {
    int fired = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        Reset(seed);
        PutShip(1, 10, 1, Units(0, 0, 0));
        PutShip(2, 9, 0, Units(0, 0, 2000));
        SetLoadout(1, {{30, 0, 0}});
        AiShootAt(1, 2);
        int n = CountClass(CLASS_MISSILE);
        fired += n;
        if (n == 1) {
            EXPECT_EQ(aShipWeapons[1].count, 0);
        }
    }
    // About one step in twenty opens the chance at this gap (7000 draws above 2000 most times).
    EXPECT_GT(fired, 5);
    // 400 seeds open the chance about 20 times, and roughly five in seven of those pass the range
    // draw, so some 14 launches are expected. The wide limits leave room for chance.
    EXPECT_LT(fired, 45);

    // With one of its missiles already chasing the target it fires none.
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        // These are the same seeds that gave more than five launches above, so a mount kept in all
        // of them shows the effect of the missile in slot 3, whose target is ship 2.
        Reset(seed);
        PutShip(1, 10, 1, Units(0, 0, 0));
        PutShip(2, 9, 0, Units(0, 0, 2000));
        InitObjectSlot(3, 30, 1);
        aShipPosition[3] = Units(0, 0, 1000);
        acShipTarget[3] = 2;
        SetLoadout(1, {{30, 0, 0}});
        AiShootAt(1, 2);
        EXPECT_EQ(aShipWeapons[1].count, 1);
    }
}

TEST_F(Weapons, FlakBurstsScatterAroundTheTargetAndShellsLiveFiveTo27Steps) {
    int bursts = 0, shells = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        Reset(seed);
        PutShip(1, 4, 1, Units(0, 0, 0)); // a capital ship with flak mounts
        PutShip(0, 0, 0, Units(0, 0, 3000), 8);
        aShipVelocity[0] = Units(20, 0, 0);
        acShipTarget[1] = 0;
        // Alternates between an idle and a running refire counter; FireFlak must return an object
        // in both cases.
        asObjectCounter[1] = seed % 2 ? -1 : 3;
        const FixedVector mount = Units(0, 0, 100);
        int16_t object = FireFlak(1, 3000, mount);
        ASSERT_NE(object, -1);
        // Type 27 is the shell, which flies and sets the shooter's counter to 7 to 16. Anything
        // else is taken as a burst, placed near the target at once.
        if (aeObjectType[object] == 27) {
            ++shells;
            EXPECT_GE(asObjectCounter[object], 5);
            EXPECT_LE(asObjectCounter[object], 27);
            EXPECT_EQ(acObjectOwner[object], 1);
            EXPECT_NEAR(VecLength(aShipVelocity[object]) / 256.0, 150, 1.0);
            EXPECT_GE(asObjectCounter[1], 7);
            EXPECT_LE(asObjectCounter[1], 16);
        } else {
            ++bursts;
            FixedVector d;
            VecSub(aShipPosition[object], aShipPosition[0], d);
            // The limit holds for each axis alone, so bursts fill a cube and may lie farther than
            // 1500 units away along a diagonal.
            for (int32_t v : {d.x, d.y, d.z})
                EXPECT_LE(std::abs(v), 1500 * 256);
        }
    }
    EXPECT_GT(bursts, 0);
    EXPECT_GT(shells, 0);
}

TEST_F(Weapons, MineIsLaidArmingAndTheMountGoes) {
    PutShip(1, 3, 1, Units(0, 0, 0));
    SetLoadout(1, {{24, 0, 0}, {33, 25, 0}});
    // The second argument is the index in the loadout, not the mount point: index 1 is the mine at
    // mount point 25.
    int16_t mine = FireMount(1, 1);
    ASSERT_NE(mine, -1);
    EXPECT_EQ(aeObjectClass[mine], CLASS_MINE);
    EXPECT_EQ(acObjectOwner[mine], 1);
    EXPECT_EQ(acObjectArmDelay[mine], 20);
    EXPECT_EQ(asObjectCounter[mine], 20);
    EXPECT_EQ(aShipWeapons[1].count, 1);
    EXPECT_EQ(FindOwnedObject(1, CLASS_MINE), mine);
}

TEST_F(Weapons, MissileChanceDrawsItsRangeOnlyWhenTheOneInTwentyOpens) {
    int opened = 0, closed = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        Reset(seed);
        PutShip(1, 10, 1, Units(0, 0, 0));
        PutShip(2, 9, 0, Units(0, 0, 2000));
        SetLoadout(1, {{24, 0, 0}});
        // Stepping a copy of the state foretells the first draw without using it up. The copy has
        // to be taken after the scene is set up, directly before AiShootAt, or the two would run
        // apart.
        uint32_t state = GetSimRandomState();
        const bool opens = StepRandomLcg(&state) % 20 == 0;
        BeginDrawLog();
        AiShootAt(1, 2);
        std::vector<SiteCount> log = EndDrawLog();
        // The ship carries only a gun, yet the chance is drawn all the same: one draw when it
        // stays closed, two when it opens. Skipping a draw would shift the random numbers that
        // follow.
        EXPECT_EQ(DrawsFrom(log, "weapons.cpp"), opens ? 2u : 1u) << seed;
        (opens ? opened : closed)++;
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(closed, 0);
}

} // namespace
