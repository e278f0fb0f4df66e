/*
 * Puts ships, shots, mines and explosions into object slots by hand, calls one routine of the
 * collision and damage code, and checks the arrays it leaves behind. The path followed is contact,
 * then shield, armour and inside damage, then the kill with its credit, and last the break-up into
 * pieces. All state is global and indexed by slot: slot 0 is the player, slot 10 mostly the thing
 * that strikes. Tests that loop over cases or seeds therefore call Reset before placing objects
 * again. Where chance decides, they compare draw counts or try many seeds.
 */
#include "flight/ai_ship_state.h"
#include "tests/flight/combat_fixture.h"

namespace {

using Collisions = CombatTest;

// The vectors give the direction of travel, not the side the hit comes from. In the damage table
// below, travel along -z lands on armour entry 0, along +z on entry 1 and along +x on entry 3.
const FixedVector kFromAhead = {0, 0, -256}; // a hit travelling backward along the ship
const FixedVector kFromBehind = {0, 0, 256};
const FixedVector kFromLeft = {256, 0, 0}; // travelling toward the ship's right

// ---- Hit geometry ----

TEST_F(Collisions, ShotHitsAShipInsideTheSumOfTheRadii) {
    // One unit inside the sum of the radii must hit and one unit outside must miss, which pins the
    // contact distance to within two units.
    for (int32_t margin : {-1, 1}) {
        Reset(1);
        PutShip(1, 10, 1, Units(0, 0, 0));
        const int16_t shield = aasShipShield[1][0];
        InitObjectSlot(10, 24, 0); // the player's Laser shot
        asObjectDamage[10] = 25;
        asObjectCounter[10] = 10; // strength 25 - 10 / 2 = 20
        // The radii are read only after both objects are in their slots, since placing an object
        // is what fills them in.
        aShipPosition[10] = Units(0, 0, asObjectRadius[1] + asObjectRadius[10] + margin);
        aShipVelocity[10] = Units(0, 0, -160);
        CheckObjectCollision(10);
        SCOPED_TRACE(margin);
        if (margin > 0) {
            // On a miss the shot keeps its row, the shield is untouched, and no contact is
            // recorded (-1).
            EXPECT_EQ(aeObjectType[10], 24);
            EXPECT_EQ(aasShipShield[1][0], shield);
            EXPECT_EQ(acObjectLastContact[10], -1);
            continue;
        }
        EXPECT_EQ(aeObjectType[10], 51); // a hit flash
        EXPECT_EQ(aasShipShield[1][0], shield - 20);
        EXPECT_EQ(acShipHitAlert[1], 4);
        // The attacker recorded is the shot's owner, slot 0, not the slot of the shot itself.
        EXPECT_EQ(acShipLastAttacker[1], 0);
        EXPECT_LT(aShipVelocity[1].z, 0); // pushed along the shot's travel
    }
}

TEST_F(Collisions, ShotNeverHitsItsShooter) {
    PutShip(1, 10, 1, Units(0, 0, 0));
    const int16_t shield = aasShipShield[1][0];
    // The shot belongs to slot 1 and sits 5 units from that ship's centre, deep inside its radius,
    // so ownership alone can keep it from hitting.
    InitObjectSlot(10, 24, 1);
    asObjectDamage[10] = 25;
    aShipPosition[10] = Units(0, 0, 5);
    CheckObjectCollision(10);
    EXPECT_EQ(aeObjectType[10], 24);
    EXPECT_EQ(aasShipShield[1][0], shield);
}

TEST_F(Collisions, FlakShellTouchingAShipNeitherHurtsNorPushes) {
    PutShip(0, 0, 0, Units(0, 0, 0), 8);
    aasShipShield[0][0] = 12;
    InitObjectSlot(10, 27, 4); // a shell carries no strength of its own
    // By the Laser shot's sum, a strength of 0 with this counter would give 0 - 20 / 2 = -10. Such
    // a value must neither raise the shield above 12 nor push the ship.
    asObjectCounter[10] = 20;
    aShipPosition[10] = Units(0, 0, 50);
    aShipVelocity[10] = Units(0, 0, -150);
    CheckObjectCollision(10);
    EXPECT_EQ(aeObjectType[10], 51);
    EXPECT_EQ(aasShipShield[0][0], 12);
    EXPECT_EQ(aShipVelocity[0].z, 0);
}

TEST_F(Collisions, FightersBounceOnceAtHalfTheirRadii) {
    PutShip(1, 10, 1, Units(0, 0, 0));
    PutShip(2, 11, 1, Units(0, 0, 0));
    // Half the sum is the contact distance between fighters, yet after a bounce they stand at the
    // full sum. The gap between the two keeps them from touching again at once.
    const int32_t half = (asObjectRadius[1] + asObjectRadius[2]) / 2;
    aShipPosition[2] = Units(0, 0, half + 1);
    CheckObjectCollision(1);
    EXPECT_EQ(acObjectLastContact[1], -1); // apart: fighters touch at half the sum

    aShipPosition[2] = Units(0, 0, half - 2);
    // The ships fly at each other at 20 units a step each, so the closing speed is 20 - (-20) =
    // 40.
    aShipVelocity[1] = Units(0, 0, 20);
    aShipVelocity[2] = Units(0, 0, -20);
    CheckObjectCollision(1);
    // Each ship records the other as its last contact, although only slot 1 was checked.
    EXPECT_EQ(acObjectLastContact[1], 2);
    EXPECT_EQ(acObjectLastContact[2], 1);
    // Pushed apart to touching, and most of the closing speed (40 units) is gone.
    EXPECT_NEAR(aShipPosition[2].z / 256.0, asObjectRadius[1] + asObjectRadius[2], 1.0);
    EXPECT_LT(aShipVelocity[1].z - aShipVelocity[2].z, 10 * UNITS);
    EXPECT_GT(aShipVelocity[2].z, 0);

    // Still overlapping on the next step: the contact is not resolved again.
    const FixedVector v1 = aShipVelocity[1], v2 = aShipVelocity[2];
    // The overlap is restored by hand while both ships still name each other as last contact, so
    // an unchanged velocity shows that this record suppresses a second bounce.
    aShipPosition[2] = Units(0, 0, half - 2);
    CheckObjectCollision(1);
    EXPECT_TRUE(VecEqual(aShipVelocity[1], v1));
    EXPECT_TRUE(VecEqual(aShipVelocity[2], v2));
}

TEST_F(Collisions, ArmingMineSparesItsLayer) {
    PutShip(1, 3, 1, Units(0, 0, 0));
    InitObjectSlot(10, 33, 1);
    aShipPosition[10] = Units(0, 0, 10);
    // The same mine goes through three stages: still arming, armed but touching its layer, and
    // armed with another owner. The owner must change last, because ship 1 is spared as long as it
    // is the layer.
    acObjectArmDelay[10] = 5;
    CheckObjectCollision(10);
    EXPECT_EQ(aeObjectClass[10], CLASS_MINE);
    acObjectArmDelay[10] = 0;
    CheckObjectCollision(10); // its own layer still
    EXPECT_EQ(aeObjectClass[10], CLASS_MINE);
    acObjectOwner[10] = 5;
    CheckObjectCollision(10); // armed, off screen: it goes without a blast
    EXPECT_EQ(aeObjectClass[10], CLASS_FREE);
}

// ---- Damage ----

TEST_F(Collisions, ShieldThenArmourThenInside) {
    // The armour entries run front, rear, one side, left. The flag inside marks a case whose
    // damage exceeds shield and armour together, so that the rest reaches the ship's inner parts.
    struct Case {
        const char* name;
        int16_t front, rear;
        int16_t armour[4];
        int16_t amount;
        FixedVector direction;
        int16_t want_front, want_rear;
        int16_t want_armour[4];
        bool inside;
    };
    // Damage goes to the shield first and then to the armour of the side hit. In the case through
    // the armour, 30 points meet no shield and 20 of armour, so the armour ends at 0 and 10 points
    // go inside. The left hit finds the front shield down and leaves the rear one at 40: it goes
    // straight to the side armour.
    const Case cases[] = {
        {"front shield takes it",
         40,
         40,
         {45, 45, 45, 45},
         30,
         kFromAhead,
         10,
         40,
         {45, 45, 45, 45},
         false},
        {"front armour takes it",
         0,
         40,
         {45, 45, 45, 45},
         30,
         kFromAhead,
         0,
         40,
         {15, 45, 45, 45},
         false},
        {"through the armour",
         0,
         40,
         {20, 45, 45, 45},
         30,
         kFromAhead,
         0,
         40,
         {0, 45, 45, 45},
         true},
        {"rear shield from behind",
         40,
         40,
         {45, 45, 45, 45},
         30,
         kFromBehind,
         40,
         10,
         {45, 45, 45, 45},
         false},
        {"rear armour from behind",
         40,
         0,
         {45, 45, 45, 45},
         30,
         kFromBehind,
         40,
         0,
         {45, 15, 45, 45},
         false},
        {"left side", 0, 40, {45, 45, 45, 45}, 30, kFromLeft, 0, 40, {45, 45, 45, 15}, false},
        {"zero does nothing", 5, 5, {5, 5, 5, 5}, 0, kFromAhead, 5, 5, {5, 5, 5, 5}, false},
        {"negative does nothing", 5, 5, {5, 5, 5, 5}, -20, kFromAhead, 5, 5, {5, 5, 5, 5}, false},
    };
    for (const Case& c : cases) {
        Reset(1);
        PutShip(1, 10, 1, Units(0, 0, 0));
        aasShipShield[1][0] = c.front;
        aasShipShield[1][1] = c.rear;
        for (int f = 0; f < 4; ++f)
            aasShipArmor[1][f] = c.armour[f];
        EXPECT_EQ(DamageObject(-1, 1, c.amount, c.direction), 0) << c.name;
        // Damage inside a ship can also strike its shields, so their values are not fixed in that
        // case and are left unchecked.
        if (!c.inside) {
            EXPECT_EQ(aasShipShield[1][0], c.want_front) << c.name;
            EXPECT_EQ(aasShipShield[1][1], c.want_rear) << c.name;
        }
        for (int f = 0; f < 4; ++f)
            EXPECT_EQ(aasShipArmor[1][f], c.want_armour[f]) << c.name;
        EXPECT_EQ(asObjectDamage[1] > 0, c.inside) << c.name;
    }
}

TEST_F(Collisions, NoDamageToTheDestroyedOrTheInvulnerablePlayer) {
    PutShip(1, 10, 1, Units(0, 0, 0));
    // 9 is the state KillObject leaves a destroyed ship in. Even 500 points must then leave the
    // shield at its class value.
    aeSpecialManeuver[1] = 9;
    EXPECT_EQ(DamageObject(-1, 1, 500, kFromAhead), 0);
    EXPECT_EQ(aasShipShield[1][0], aShipClass[10].shield_front);

    PutShip(0, 0, 0, Units(0, 0, 0), 8);
    nPlayerVulnerable = 0;
    EXPECT_EQ(DamageObject(-1, 0, 500, kFromAhead), 0);
    EXPECT_EQ(aasShipShield[0][0], aShipClass[0].shield_front);
    // The flag also stops a direct kill, not just damage. The arcade state would be 4 had the
    // player died.
    EXPECT_EQ(KillObject(-1, 0), 0);
    EXPECT_EQ(nArcadeState, 0);
}

TEST_F(Collisions, SideHitsOnlyHitPilotShieldsOrHull) {
    // What a hit strikes is drawn at random, so one seed proves little; 200 seeds on both side
    // facings make a wrong outcome very likely to show.
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        Reset(seed);
        PutShip(1, 10, 1, Units(0, 0, 0));
        acShipHullHits[1] = -100; // never dies of its hull here
        const int32_t fuel = anShipFuel[1];
        for (int facing : {2, 3})
            DamageShipInside(-1, 1, 60, facing);
        EXPECT_EQ(acShipEngineDamage[1], 0);
        EXPECT_EQ(acShipSystemDamage[1], 0);
        EXPECT_EQ(acShipSystemOut[1], 0);
        EXPECT_EQ(aShipWeapons[1].count, aShipClass[10].loadout.count);
        EXPECT_EQ(anShipFuel[1], fuel);
        EXPECT_NE(aeSpecialManeuver[1], 9);
    }
}

// The expected values fit 6000 divided by the square of the divisor, with three quarters of that
// for the player, cut to whole numbers at each step. At gap 250 the divisor is 8 + 17 x 250 / 500
// = 16, so 6000 / 256 = 23, and the player takes 23 x 3 / 4 = 17. Past 1000 there is no damage.
TEST_F(Collisions, BlastByGap) {
    struct Case {
        int32_t gap;
        bool player;
        int16_t damage;
    };
    // The divisor ramps 8 + 17 x gap / 500 up to 500, then steps to 30 and past 750 to 40.
    const Case cases[] = {
        {0, false, 93},   {0, true, 69},    {250, false, 23}, {250, true, 17}, {400, false, 13},
        {400, true, 9},   {500, false, 9},  {500, true, 6},   {501, false, 6}, {501, true, 4},
        {750, false, 6},  {751, false, 3},  {751, true, 2},   {800, false, 3}, {800, true, 2},
        {1000, false, 3}, {1001, false, 0}, {1001, true, 0},
    };
    for (const Case& c : cases) {
        Reset(1);
        const int ship = c.player ? 0 : 1;
        PutShip(ship, c.player ? 0 : 10, c.player ? 0 : 1, Units(0, 0, 0), c.player ? 8 : -1);
        // The gap runs from the explosion to the ship's hull, so the radius is added to get the
        // distance between centres.
        aShipPosition[ship] = Units(0, 0, c.gap + asObjectRadius[ship]);
        // 200 is more than the largest damage in the table, 93, so nothing spills into the armour
        // and the shield's loss is the whole damage.
        aasShipShield[ship][0] = aasShipShield[ship][1] = 200;
        InitObjectSlot(10, 48, -1); // an explosion at the origin
        BlastDamage(10, 6000);
        // The blast travels along the ship's nose: the rear shield takes it.
        EXPECT_EQ(200 - aasShipShield[ship][1], c.damage) << c.gap << (c.player ? " player" : "");
        EXPECT_EQ(aasShipShield[ship][0], 200);
        EXPECT_EQ(aShipVelocity[ship].z > 0, c.damage >= 2);
    }
}

// ---- Kills and scores ----

TEST_F(Collisions, KillCreditAndScore) {
    struct Case {
        const char* name;
        int victim_row, victim_side;
        bool by_wingman;
        int16_t mission, medal, player_kills, wingman_kills;
        int32_t arcade;
    };
    // The arcade score is ten times the mission score, and only the player's own kills earn it. A
    // wingman's kill adds to the mission score but not to the medal score, and killing a friend
    // earns nothing and is not counted.
    const Case cases[] = {
        {"player kills a Didade", 9, 1, false, 7, 7, 1, 0, 70},
        {"player kills a Viruz", 20, 1, false, 75, 75, 1, 0, 750},
        {"wingman kills a Didade", 9, 1, true, 7, 0, 0, 1, 0},
        {"player kills a friend", 9, 0, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Reset(1);
        PutShip(0, 0, 0, Units(0, 0, 0), 8);
        PutShip(3, 0, 0, Units(500, 0, 0), 2);
        nWingmanSlot = 3;
        PutShip(1, c.victim_row, c.victim_side, Units(0, 0, 5000));
        // Credit follows the owner of the shot: slot 0 is the player, and slot 3 counts as the
        // wingman because nWingmanSlot names it.
        InitObjectSlot(10, 24, c.by_wingman ? 3 : 0); // the shot that kills
        EXPECT_EQ(KillObject(10, 1), 1) << c.name;
        EXPECT_EQ(aeSpecialManeuver[1], 9) << c.name;
        EXPECT_EQ(nMissionScore, c.mission) << c.name;
        EXPECT_EQ(nMedalScore, c.medal) << c.name;
        EXPECT_EQ(nArcadeScore, c.arcade) << c.name;
        EXPECT_EQ(nPlayerKills, c.player_kills) << c.name;
        EXPECT_EQ(nWingmanKills, c.wingman_kills) << c.name;
        // Killed again while it breaks up: nothing more.
        EXPECT_EQ(KillObject(10, 1), 0) << c.name;
        EXPECT_EQ(nMissionScore, c.mission) << c.name;
    }
}

TEST_F(Collisions, NamedPilotsShrugOffHalfTheLethalHits) {
    int survived = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        Reset(seed);
        PutShip(1, 0, 0, Units(0, 0, 0), 3);
        // A result of 0 means the ship lived through the hit.
        if (KillObject(-1, 1) == 0) ++survived;
        Reset(seed);
        PutShip(1, 10, 1, Units(0, 0, 0));
        EXPECT_EQ(KillObject(-1, 1), 1); // an anonymous enemy never survives
    }
    // An even chance over 400 seeds gives about 200 survivors with a standard deviation of 10, so
    // these bounds lie four deviations away on either side.
    EXPECT_GT(survived, 160);
    EXPECT_LT(survived, 240);
}

TEST_F(Collisions, FlyingAceEjectsOnce) {
    PutShip(1, 10, 1, Units(0, 0, 0), 9);
    // The pilot number 9 given to the ship goes with entry 0 of this table. Ejecting clears the
    // flying flag and keeps the killed flag.
    acEnemyAceStatus[0] = ACE_FLYING | ACE_KILLED;
    acShipHullHits[1] = 7;
    EXPECT_EQ(KillObject(-1, 1), 0);
    EXPECT_EQ(acEnemyAceStatus[0], ACE_KILLED);
    // The hull hits drop from 7 to 3, half rounded down.
    EXPECT_EQ(acShipHullHits[1], 3);
    EXPECT_EQ(acShipFear[1], -25);
    EXPECT_NE(aeSpecialManeuver[1], 9);
    acEnemyAceStatus[0] = 1;
}

TEST_F(Collisions, PlayerDiesWithoutExploding) {
    PutShip(0, 0, 0, Units(0, 0, 0), 8);
    EXPECT_EQ(KillObject(-1, 0), 1);
    // The player's death is signalled through the arcade state and bPlayerDied, while the ship
    // keeps its class and never enters the destroyed state 9.
    EXPECT_EQ(nArcadeState, 4);
    EXPECT_EQ(bPlayerDied, 1);
    EXPECT_EQ(aeObjectClass[0], CLASS_FIGHTER);
    EXPECT_NE(aeSpecialManeuver[0], 9);
}

// ---- Explosions and break-up ----

TEST_F(Collisions, BreakUpThrowsOnlyRowsTheTableHasAndTheyAllExpire) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        Reset(seed);
        PutShip(1, 10, 1, Units(0, 0, 0));
        BreakUpShip(1);
        EXPECT_EQ(aeObjectClass[1], CLASS_FREE);
        int debris = 0, sparks = 0;
        // Reset has emptied the slots, so whatever is found in this range was thrown by this one
        // break-up.
        for (int slot = FIRST_OTHER_SLOT; slot <= LAST_OBJECT_SLOT; ++slot) {
            if (aeObjectClass[slot] == CLASS_FREE) continue;
            if (aeObjectClass[slot] == CLASS_DUST)
                EXPECT_EQ(aeObjectType[slot], TYPE_DUST_SPARK);
            else
                EXPECT_LT(aeObjectType[slot], SHIP_CLASS_ROWS);
            // A piece without a running counter would hold its slot for good.
            EXPECT_EQ(asObjectCounter[slot], 40); // every piece has a life
            if (aeObjectClass[slot] == CLASS_DUST) {
                ++sparks;
                EXPECT_GE(asObjectScreenRoll[slot], 16);
                EXPECT_LE(asObjectScreenRoll[slot], 19);
            } else {
                ++debris;
            }
        }
        EXPECT_EQ(debris, 7);
        EXPECT_EQ(sparks, 8);
    }
}

TEST_F(Collisions, ManyKillsInOneFlightLeakNoSlots) {
    PutShip(0, 0, 0, Units(0, 0, 0), 8);
    aShipWeapons[0] = {};
    aShipWeapons[0].count = 1;
    aShipWeapons[0].mounts[0] = {24, 0, 0};
    for (int kill = 0; kill < 40; ++kill) {
        PutShip(1, 10, 1, Units(0, 0, 20000));
        ASSERT_EQ(KillObject(-1, 1), 1);
        // A destroyed ship waits on a counter of 8 and its pieces on one of 40, so 80 steps leave
        // room for both to run out before the next kill.
        for (int step = 0; step < 80; ++step) {
            UpdateObjectLifecycles();
            for (int slot = 0; slot <= LAST_OBJECT_SLOT; ++slot)
                if (aeObjectClass[slot] >= CLASS_DUST) StepObjectEffects(slot);
        }
    }
    int used = 0;
    for (int slot = FIRST_OTHER_SLOT; slot <= LAST_OBJECT_SLOT; ++slot)
        if (aeObjectClass[slot] != CLASS_FREE) ++used;
    EXPECT_EQ(used, 0);
    // Firing needs a free slot, so a single shot appearing confirms that the slots really can be
    // used again.
    FireGuns(0);
    EXPECT_EQ(CountClass(CLASS_GUN_SHOT), 1);
}

TEST_F(Collisions, DestroyedFighterWithoutAFreeSlotStillBreaksUpAndEndsTheWave) {
    PutShip(1, 10, 1, Units(0, 0, 0));
    PutShip(2, 10, 1, Units(0, 0, 9000));
    // The slots are filled after both fighters are placed, so the break-up finds no room for
    // debris. It must still free the ship's own slot and check whether the wave is over.
    FillObjectSlots();
    EXPECT_EQ(KillObject(-1, 1), 1);
    EXPECT_EQ(aeSpecialManeuver[1], 9);
    EXPECT_EQ(asObjectCounter[1], 8);
    // The value serves only as a marker: it must survive the first break-up, while ship 2 is left,
    // and change with the second.
    sWaveSet = 2;
    BreakUpShip(1);
    EXPECT_EQ(aeObjectClass[1], CLASS_FREE);
    EXPECT_EQ(sWaveSet, 2); // another enemy fighter is left

    EXPECT_EQ(KillObject(-1, 2), 1);
    BreakUpShip(2);
    EXPECT_EQ(aeObjectClass[2], CLASS_FREE);
    EXPECT_NE(sWaveSet, 2); // the next wave was asked for
}

// ---- Draw logs of the open draw counts ----

TEST_F(Collisions, InsideHitsStopDrawingOnceTheShipIsDead) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Reset(seed);
        PutShip(1, 10, 1, Units(0, 0, 0));
        acShipHullHits[1] = int8_t(aShipClass[10].strength); // the next hull hit kills
        acPilotHitPoints[1] = 0;                             // pilot hits draw nothing
        // A side hit can only roll pilot (0), shields (3), hull (4) or nothing (9); count the
        // outcome draws up to the first hull hit.
        uint32_t state = GetSimRandomState();
        uint32_t outcome_draws = 0;
        for (;;) {
            ++outcome_draws;
            if (StepRandomLcg(&state) % 10 == 4) break;
        }
        BeginDrawLog();
        // Without a stop at death all 100 hits would draw an outcome, and the count would exceed
        // the prediction.
        EXPECT_EQ(DamageShipInside(-1, 1, 600, 2), 1); // 100 hits
        std::vector<SiteCount> log = EndDrawLog();
        uint32_t most = 0;
        for (const SiteCount& site : log)
            most = std::max(most, site.count);
        // One outcome site with exactly those draws, then the death cry's 3 in 100.
        EXPECT_EQ(most, outcome_draws);
        EXPECT_EQ(DrawsFrom(log, "collisions.cpp"), outcome_draws + 1);
        EXPECT_EQ(aeSpecialManeuver[1], 9);
    }
}

TEST_F(Collisions, PlayerPowerPlantHitDrawsItsOneInFour) {
    // Seeds whose hit rolls code 2 from behind: c, the code, then the one-in-four kill draw.
    int tried_kill = 0, tried_plant = 0;
    for (uint32_t seed = 1; seed < 5000 && (tried_kill < 2 || tried_plant < 2); ++seed) {
        // The prediction starts from the bare seed, so it holds only as long as Reset and the
        // placing of objects use up no draws.
        uint32_t state = seed;
        StepRandomLcg(&state); // c
        int code = PlayerHitTable[2][StepRandomLcg(&state) % 10];
        if (code != 2) continue;
        const bool kill = StepRandomLcg(&state) % 4 == 0;
        // Each outcome is tried twice; seeds for one that already has its two are passed over,
        // which lets the counts end at exactly 2.
        if (kill ? tried_kill >= 2 : tried_plant >= 2) continue;
        (kill ? tried_kill : tried_plant)++;
        Reset(seed);
        PutShip(0, 0, 0, Units(0, 0, 0), 8);
        InitObjectSlot(10, 24, 5);
        BeginDrawLog();
        int16_t result = DamagePlayerInside(10, 16, 1); // one hit, a gun shot from behind
        std::vector<SiteCount> log = EndDrawLog();
        EXPECT_EQ(DrawsFrom(log, "collisions.cpp"), 3u) << seed;
        // A damaged power plant draws its failure test once, after the level rises.
        EXPECT_EQ(DrawsFrom(log, "cockpit.cpp"), kill ? 0u : 1u) << seed;
        // Each draw comes from a place of its own: three for a kill, and a fourth for the failure
        // test when the plant is only damaged.
        EXPECT_EQ(log.size(), kill ? 3u : 4u) << seed;
        EXPECT_EQ(result, kill ? 1 : 0) << seed;
        EXPECT_EQ(nArcadeState, kill ? 4 : 0) << seed;
        EXPECT_EQ(acPlayerComponentDamage[1], kill ? 0 : 1) << seed;
    }
    // If the search found no fitting seeds, the checks in the loop would never run; these counts
    // rule that out.
    EXPECT_EQ(tried_kill, 2);
    EXPECT_EQ(tried_plant, 2);
}

TEST_F(Collisions, RepairsNeverMendADestroyedComponent) {
    PutShip(0, 0, 0, Units(0, 0, 0), 8);
    acPlayerComponentDamage[0] = 4;
    acPlayerComponentDamage[2] = 4;
    acPlayerComponentDamage[8] = 3;
    // Repairs come at random, so many steps are run to make a forbidden one show.
    for (int step = 0; step < 20000; ++step)
        RandomRepairs();
    EXPECT_EQ(acPlayerComponentDamage[0], 4);
    EXPECT_EQ(acPlayerComponentDamage[2], 4);

    acPlayerComponentDamage[0] = 3; // heavy, not destroyed: mended down to light
    acPlayerComponentDamage[2] = 3;
    for (int step = 0; step < 20000; ++step)
        RandomRepairs();
    // Mending stops at a different level for each component: 2 for component 0 and 1 for component
    // 2. Component 8 stays at 3 through both runs, although it is not at the destroyed level 4.
    EXPECT_EQ(acPlayerComponentDamage[0], 2);
    EXPECT_EQ(acPlayerComponentDamage[2], 1);
    EXPECT_EQ(acPlayerComponentDamage[8], 3);
}

} // namespace
