// Damage rules whose outcome hangs on a single draw or switch: the hull hit a named pilot's last
// hit always makes, the player's first hull hit, the one-in-a-hundred kill and the switch that
// lets the player's ship pass through everything.
#include "tests/flight/combat_fixture.h"

#include <cstdlib>
#include <functional>

namespace {

using DamageRules = CombatTest;

const FixedVector kFromAhead = {0, 0, -256}; // a hit travelling backward along the ship

// The first seed whose first draws, taken modulo their ranges, satisfy `wants`.
uint32_t SeedWhere(const std::function<bool(uint32_t* state)>& wants) {
    for (uint32_t seed = 1; seed < 1000000u; ++seed) {
        uint32_t state = seed;
        if (wants(&state)) return seed;
    }
    ADD_FAILURE() << "no seed gives the draws";
    return 1;
}

// A named pilot's single hit goes to the hull whatever the draws: one hull hit and nothing
// else, for any seed. An anonymous pilot's hit of the same size rolls six outcomes instead.
TEST_F(DamageRules, NamedPilotsSingleHitAlwaysGoesToTheHull) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        Reset(seed);
        PutShip(1, 10, 1, Units(0, 0, 0), 3); // a named pilot
        acPilotHitPoints[1] = 4;
        aasShipShield[1][0] = aasShipShield[1][1] = 7;
        const int count = aShipWeapons[1].count;
        BeginDrawLog();
        EXPECT_EQ(DamageShipInside(-1, 1, 79, 0), 0) << seed; // 79 / 40: one hit
        std::vector<SiteCount> log = EndDrawLog();
        EXPECT_EQ(acShipHullHits[1], 1) << seed;
        EXPECT_EQ(asObjectDamage[1], 1) << seed;
        EXPECT_EQ(acPilotHitPoints[1], 4) << seed;
        EXPECT_EQ(aasShipShield[1][0], 7) << seed;
        EXPECT_EQ(aShipWeapons[1].count, count) << seed;
        EXPECT_EQ(acShipSystemDamage[1], 0) << seed;
        EXPECT_EQ(acShipSystemOut[1], 0) << seed;
        EXPECT_EQ(DrawsFrom(log, "collisions.cpp"), 1u) << seed << ": only the 3-or-4 cap";
    }
}

// The player's first hull hit also hits the pilot and uses two hits: a two-hit ram that rolls
// the hull first ends there, after the damage roll, the cockpit mark and that one outcome.
TEST_F(DamageRules, PlayersFirstHullHitUsesTwoHits) {
    const uint32_t seed = SeedWhere([](uint32_t* state) {
        StepRandomLcg(state);                                     // c
        StepRandomLcg(state);                                     // the cockpit mark
        return PlayerHitTable[4][StepRandomLcg(state) % 10] == 4; // the hull
    });
    Reset(seed);
    PutShip(0, 0, 0, Units(0, 0, 0), 8);
    acPilotHitPoints[0] = 4;
    acShipHullHits[0] = 0;
    PutShip(2, 10, 1, Units(0, 0, 300));
    BeginDrawLog();
    EXPECT_EQ(DamagePlayerInside(2, 256, 0), 0); // a ram: 256 >> 7 = two hits
    std::vector<SiteCount> log = EndDrawLog();
    EXPECT_EQ(acShipHullHits[0], 1);
    EXPECT_EQ(acPilotHitPoints[0], 3);
    EXPECT_EQ(DrawsFrom(log, "collisions.cpp"), 3u);

    // The second hull hit is a plain one: no pilot hit, one hit used.
    const uint32_t again = SeedWhere([](uint32_t* state) {
        StepRandomLcg(state);
        return PlayerHitTable[4][StepRandomLcg(state) % 10] == 4;
    });
    Reset(again);
    PutShip(0, 0, 0, Units(0, 0, 0), 8);
    acPilotHitPoints[0] = 4;
    acShipHullHits[0] = 1;
    PutShip(2, 10, 1, Units(0, 0, 300));
    EXPECT_EQ(DamagePlayerInside(2, 128, 0), 0); // one hit
    EXPECT_EQ(acShipHullHits[0], 2);
    EXPECT_EQ(acPilotHitPoints[0], 4);
}

// One hit in a hundred through the armour kills at once, but only when a fighter other than
// the player and the wingman made it; any other attacker's such hit does nothing at all.
TEST_F(DamageRules, OneInAHundredKillsOnlyForOtherFighters) {
    struct Case {
        const char* name;
        int attacker_row; // -1: no attacker
        int attacker_slot;
        bool wingman;
        bool kills;
    };
    const Case cases[] = {
        {"enemy fighter", 10, 3, false, true}, {"the player", 0, 0, false, false},
        {"the wingman", 0, 3, true, false},    {"capital ship", 14, 3, false, false},
        {"no one", -1, -1, false, false},
    };
    const uint32_t seed =
        SeedWhere([](uint32_t* state) { return StepRandomLcg(state) % 100 == 0; });
    for (const Case& c : cases) {
        Reset(seed);
        PutShip(1, 9, 0, Units(0, 0, 0)); // an anonymous pilot: no shrugging off
        asObjectScreenX[1] = OFF_SCREEN;  // no sparks, so the first draw is the 1 in 100
        aasShipShield[1][0] = aasShipShield[1][1] = 0;
        for (int16_t& armour : aasShipArmor[1])
            armour = 0;
        if (c.attacker_row != -1)
            PutShip(c.attacker_slot, c.attacker_row, c.attacker_slot == 0 ? 0 : 1, Units(0, 0, 900),
                    c.attacker_slot == 0 ? 8 : -1);
        if (c.wingman) nWingmanSlot = c.attacker_slot;
        EXPECT_EQ(DamageObject(c.attacker_slot, 1, 30, kFromAhead), c.kills ? 1 : 0) << c.name;
        EXPECT_EQ(aeSpecialManeuver[1] == 9, c.kills) << c.name;
        EXPECT_EQ(acShipHullHits[1], 0) << c.name << ": no inside damage either";
        EXPECT_EQ(asObjectDamage[1], 0) << c.name;
    }
}

// A burning ship's puff: the small explosion at four times its row's size for six steps,
// moving with the ship, each axis a quarter to a half of the ship's radius off its centre.
TEST_F(DamageRules, ExplosionPuffSizeLifeAndPlace) {
    uint8_t* const saved_art = apShipClassArt[50];
    static uint8_t art[4];
    apShipClassArt[50] = art; // with art of its own the row is not swapped for another
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        Reset(seed);
        PutShip(3, 4, 1, Units(1000, 0, 0)); // a Zarova, radius 240
        aShipVelocity[3] = Units(3, 0, -2);
        ASSERT_EQ(AddExplosionPuff(3), 1);
        int p = -1;
        for (int slot = FIRST_OTHER_SLOT; slot <= LAST_OBJECT_SLOT; ++slot)
            if (aeObjectClass[slot] != CLASS_FREE) p = slot;
        ASSERT_NE(p, -1);
        EXPECT_EQ(aeObjectType[p], 50);
        EXPECT_EQ(acObjectOwner[p], 3);
        EXPECT_EQ(asObjectDrawSize[p], 4 * aShipClass[50].draw_size);
        EXPECT_EQ(asObjectCounter[p], 6);
        EXPECT_TRUE(VecEqual(aShipVelocity[p], aShipVelocity[3]));
        FixedVector offset;
        VecSub(aShipPosition[p], aShipPosition[3], offset);
        for (int32_t c : {offset.x, offset.y, offset.z}) {
            EXPECT_GE(std::abs(c), (240 / 4) * 256) << seed;
            EXPECT_LE(std::abs(c), (240 / 2) * 256) << seed;
        }
    }
    apShipClassArt[50] = saved_art;
}

// With player collisions off (fighters touch at half their radii, 100 units here) the player's ship
// passes through ships, and they through it; other ships still bounce off one another.
TEST_F(DamageRules, PlayerCollisionSwitch) {
    struct Case {
        const char* name;
        int16_t switch_on;
        int mover, other;
        bool bounces;
    };
    const Case cases[] = {
        {"player into a ship, off", 0, 0, 1, false},
        {"ship into the player, off", 0, 1, 0, false},
        {"ship into a ship, off", 0, 1, 2, true},
        {"player into a ship, on", 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        Reset(1);
        nPlayerCollisions = c.switch_on;
        PutShip(c.mover, 0, 0, Units(0, 0, 0), c.mover == 0 ? 8 : -1);
        PutShip(c.other, 0, 0, Units(0, 0, 80), c.other == 0 ? 8 : -1);
        aShipVelocity[c.mover] = Units(0, 0, 20);
        acObjectLastContact[c.mover] = acObjectLastContact[c.other] = -1;
        CheckObjectCollision(c.mover);
        EXPECT_EQ(!VecEqual(aShipVelocity[c.mover], Units(0, 0, 20)), c.bounces) << c.name;
        EXPECT_EQ(acObjectLastContact[c.mover] == c.other, c.bounces) << c.name;
        EXPECT_EQ(!VecEqual(aShipPosition[c.other], Units(0, 0, 80)), c.bounces) << c.name;
    }
}

} // namespace
