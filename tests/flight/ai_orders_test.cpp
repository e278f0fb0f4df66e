/*
 * Checks how AI ships decide what to do: how often they think, how a situation and a fear level
 * become a manoeuvre, how targets are picked, and how goals drive objectives. Most tests place
 * ships by slot, write the shared per-slot arrays directly, call one decision routine and read the
 * arrays back. Where chance is involved, a seed is sought whose first draws fall in stated ranges,
 * and the number of draws is checked too, since one draw more or less shifts what later code
 * receives. The last test flies two sample missions through the whole AI and movement loop.
 */
#include "flight/ai_orders.h"

#include "campaign/game_main.h"
#include "campaign/pilot_roster.h"
#include "tests/flight/ai_fixture.h"
#include "tests/flight/mission_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/sample_missions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

class Orders : public AiTest {};

// ---- Tables ----

int CellSum(const int8_t* cells, int count) {
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += cells[i];
    return sum;
}

using OrderTables = GameStateTest;

// Totals catch a single altered entry but not two that were swapped, so chosen cells are compared
// by position as well.
TEST_F(OrderTables, CountsSumsAndSpotValues) {
    int think = 0, rise = 0, fall = 0;
    for (int level = 0; level < AI_LEVELS; ++level) {
        think += ThinkPeriodTable[level];
        rise += FearRiseTable[level];
        fall += FearFallTable[level];
    }
    EXPECT_EQ(think, 51);
    EXPECT_EQ(rise, 50);
    EXPECT_EQ(fall, 131);
    // A period of 1 means a decision at each step, which is why tests that need every call to
    // decide use level 9.
    EXPECT_EQ(ThinkPeriodTable[9], 1);
    // With no rise at level 8, such a pilot never gains fear; FearResetByCondition relies on this
    // when it expects 0 even for a wrecked ship.
    EXPECT_EQ(FearRiseTable[8], 0);
    EXPECT_EQ(FearFallTable[13], 0);

    const int lengths[RANDOM_MANEUVER_LISTS] = {4, 6, 9, 8, 8};
    const int sums[RANDOM_MANEUVER_LISTS] = {85, 93, 159, 129, 139};
    for (int level = 0; level < RANDOM_MANEUVER_LISTS; ++level) {
        int n = 0, sum = 0;
        // Each list ends with -1, which is neither counted nor summed. A list without that end
        // would send this loop past its storage.
        while (RandomManeuverLists[level][n] != -1)
            sum += RandomManeuverLists[level][n++];
        EXPECT_EQ(n, lengths[level]) << level;
        EXPECT_EQ(sum, sums[level]) << level;
    }

    // Nine situations times three fear bands times three bytes per cell makes 81 bytes for one
    // pilot or level row. The sums below depend on the rows lying back to back without padding,
    // which the size assertions confirm.
    constexpr int row_bytes = SITUATIONS * FEAR_BANDS * MANEUVER_CELL_BYTES;
    static_assert(row_bytes == 81);
    static_assert(sizeof LevelManeuverTable == LEVEL_MANEUVER_ROWS * row_bytes);
    static_assert(sizeof PilotManeuverTable == PILOT_MANEUVER_ROWS * row_bytes);
    EXPECT_EQ(CellSum(&LevelManeuverTable[0][0][0][0], 5 * row_bytes), 17385);
    EXPECT_EQ(CellSum(&PilotManeuverTable[0][0][0][0], 13 * row_bytes), 39662);

    // A cell holds a threshold followed by choices A and B. The tables are indexed by row,
    // situation and fear band, so a spot that matches also proves the order of the dimensions.
    struct Spot {
        const int8_t* cell;
        int8_t threshold, a, b;
    };
    const Spot spots[] = {
        {LevelManeuverTable[0][0][0], 70, 40, CELL_MARK_GUN_ATTACK},
        {LevelManeuverTable[0][5][2], 100, CELL_MARK_GUN_ATTACK, -1},
        {LevelManeuverTable[3][3][1], 98, CELL_MARK_RANDOM, 22},
        {LevelManeuverTable[4][7][0], 10, 11, CELL_MARK_RANDOM},
        {PilotManeuverTable[3][2][1], 100, 44, -1},
        {PilotManeuverTable[5][8][2], 30, 25, 2},
        {PilotManeuverTable[8][6][2], 100, -1, -1},
        {PilotManeuverTable[8][7][0], 0, -1, -1},
        {PilotManeuverTable[12][0][1], 90, 40, 31},
    };
    for (const Spot& spot : spots) {
        EXPECT_EQ(spot.cell[0], spot.threshold);
        EXPECT_EQ(spot.cell[1], spot.a);
        EXPECT_EQ(spot.cell[2], spot.b);
    }
}

// ---- Decision ticks ----

TEST_F(Orders, ThinkPeriodByLevel) {
    // The counts follow from the think period. Four decisions in 20 steps is one in five and five
    // is one in four; seven fits a period of 3, where 20 / 3 leaves a remainder that holds one
    // more decision.
    struct Case {
        int32_t level;
        int decisions; // in 20 steps
    };
    const Case cases[] = {{9, 20}, {0, 4}, {1, 4}, {2, 5}, {4, 7}, {17, 20}};
    for (const Case& c : cases) {
        PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0), c.level);
        int decisions = 0;
        // AiThinkTick returns 0 on a step where the ship decides and 1 where it must wait, so the
        // comparison adds one for each decision.
        for (int step = 0; step < 20; ++step)
            decisions += AiThinkTick(1) == 0;
        EXPECT_EQ(decisions, c.decisions) << c.level;
        // The per-ship counter must advance once per decision, not once per step. Goals read its
        // low bits to time their occasional checks, so a different pace would change their
        // behaviour.
        EXPECT_EQ(acShipDecisionCount[1], c.decisions);
    }
    // A ship being destroyed decides nothing.
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0), 9);
    aeSpecialManeuver[1] = SPECIAL_DYING;
    EXPECT_EQ(AiThinkTick(1), 1);
}

// The counter is a signed byte. Going from 127 to the bit pattern of 128 leaves the low bits in
// sequence, and the goals that test those bits keep their spacing; clamping at 127 would freeze
// them.
TEST_F(Orders, DecisionCountWrapsWithoutLosingItsRhythm) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0), 9);
    acShipDecisionCount[1] = 127;
    EXPECT_EQ(AiThinkTick(1), 0);
    EXPECT_EQ(uint8_t(acShipDecisionCount[1]), 128);
}

// ---- Manoeuvre choice ----

struct PickCase {
    const char* name;
    int32_t current;
    int8_t cell[3];
    std::vector<DrawWant> draws;
    int32_t expected;
};

// A state already in the cell skips the one-in-ten draw and goes to a 0 to 100 draw, where 0 to 4
// forces a new choice. The choice itself is another 0 to 100 draw: below the threshold gives A,
// otherwise B. With {70, 40, 45}, 69 gives 40 and 70 gives 45. A cell with a marker does not take
// the one-in-ten shortcut, so a state outside it still has to pass the 0 to 4 draw. With no
// current state, the choice always follows.
TEST_F(Orders, PickFromCellDrawsAndChooses) {
    const PickCase cases[] = {
        {"current is A, kept", 40, {70, 40, 45}, {UpTo(100, 5, 100)}, 40},
        {"current is A, drawn anew", 40, {70, 40, 45}, {UpTo(100, 0, 4), UpTo(100, 0, 69)}, 40},
        {"one in ten goes to a fresh choice",
         7,
         {60, 15, 16},
         {Below(100, 0, 9), UpTo(100, 0, 59)},
         15},
        {"otherwise the current state stays",
         7,
         {60, 15, 16},
         {Below(100, 10, 99), UpTo(100, 5, 100)},
         7},
        {"a marker A never chooses at once",
         7,
         {50, 46, 45},
         {Below(100, 0, 9), UpTo(100, 5, 100)},
         7},
        {"none is B: straight to the choice", -1, {100, 39, -1}, {UpTo(100, 0, 99)}, 39},
        {"none, not in the cell", -1, {70, 40, 45}, {Below(100, 0, 9), UpTo(100, 70, 100)}, 45},
        {"none after a high draw", -1, {60, 15, 16}, {Below(100, 50, 99), UpTo(100, 60, 100)}, 16},
        {"marker B: one more draw",
         7,
         {70, 40, 45},
         {Below(100, 0, 9), UpTo(100, 0, 4), UpTo(100, 0, 69)},
         40},
    };
    for (const PickCase& c : cases) {
        PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
        aeShipManeuver[1] = c.current;
        CountDrawsFrom(SeedFor(c.draws));
        // The result can be a marker instead of a state, as in the case expecting 45. Turning it
        // into a real manoeuvre is left to the caller, as LevelManeuver does below.
        EXPECT_EQ(PickFromCell(c.cell, 1), c.expected) << c.name;
        // The seed only fixes the listed draws. Without this count, an extra draw could go
        // unnoticed while the result still came out right.
        EXPECT_EQ(Draws(), c.draws.size()) << c.name;
    }
}

TEST_F(Orders, LevelMarkersAndRandomLists) {
    PlaceShip(1, TYPE_DIDADE, 1, Units(0, 0, 0), 0);
    // Level 0, situation 5: '-' for every band, which is state 29.
    StartSimRandom(SeedFor({UpTo(100, 0, 99)}));
    EXPECT_EQ(LevelManeuver(1, 5), 29);
    // The list of level 0 holds four states; a draw of 4 is its end: no manoeuvre.
    StartSimRandom(SeedFor({UpTo(4, 4, 4)}));
    EXPECT_EQ(RandomListManeuver(1), -1);
    StartSimRandom(SeedFor({UpTo(4, 1, 1)}));
    // The draw is an index into the list, so 1 selects the second entry. Since 0 to 4 are possible
    // for four entries, about one draw in five ends on the terminator and gives no manoeuvre.
    EXPECT_EQ(RandomListManeuver(1), 34);
}

// Both choices in this pilot's cells are -1, so neither the threshold nor the draw matters. Fears
// 0, 20 and 40 fall in bands 0, 1 and 2, which takes the loop through the whole row.
TEST_F(Orders, PilotCodeEightAlwaysGetsNoManeuver) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0), PILOT_FIRST_SQUADRON + 8);
    for (int s = 0; s < SITUATIONS; ++s)
        for (int8_t fear : {0, 20, 40}) {
            acShipFear[1] = fear;
            ChooseManeuver(1, s);
            EXPECT_EQ(aeShipManeuver[1], -1) << s;
        }
}

// FriendlyManeuver compares the situation passed in with the one stored in anShipSituation. Equal
// values mean one draw and unequal values two, so the test sets the stored value before each call
// instead of letting an assessment do it.
TEST_F(Orders, FriendlyManeuverDraws) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0), 2);
    PlaceShip(2, TYPE_DIDADE, 1, Units(0, 0, 3000));
    acShipTarget[1] = 2;
    // Fear band 2 heads home after the first draw.
    acShipFear[1] = 30;
    CountDrawsFrom(5);
    EXPECT_EQ(FriendlyManeuver(1, 0), 21);
    EXPECT_EQ(Draws(), 1u);

    acShipFear[1] = 0;
    aeShipManeuver[1] = 14;
    // The same situation again: the manoeuvre in hand goes on, on one draw.
    anShipSituation[1] = 3;
    CountDrawsFrom(SeedFor({UpTo(100, 3, 100)}));
    EXPECT_EQ(FriendlyManeuver(1, 3), 14);
    EXPECT_EQ(Draws(), 1u);
    // A new situation draws a second time, and below 20 it still holds.
    anShipSituation[1] = 0;
    CountDrawsFrom(SeedFor({UpTo(100, 3, 100), UpTo(100, 0, 19)}));
    EXPECT_EQ(FriendlyManeuver(1, 3), 14);
    EXPECT_EQ(Draws(), 2u);
    // Out of range always flies at the target.
    CountDrawsFrom(SeedFor({UpTo(100, 3, 100), UpTo(100, 20, 100)}));
    EXPECT_EQ(FriendlyManeuver(1, 2), 39);
    // The stored situation is still 0 and the one passed is 2, so the second draw is made. At 20
    // or more it no longer holds manoeuvre 14, and the out of range answer applies.
    EXPECT_EQ(Draws(), 2u);
}

// A friendly anonymous pilot whose fear reaches 30 heads home at its next decision.
TEST_F(Orders, FrightenedFriendHeadsHome) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0), 2);
    PlaceShip(2, TYPE_DIDADE, 1, Units(0, 0, 3000));
    YawShip(180, 2); // head on
    // One point below band 2. At level 2 a rise is 3, so the wrecked condition alone adds 6 and
    // carries the fear past 30.
    acShipFear[1] = 29;
    for (int16_t& armour : aasShipArmor[1])
        armour = 0; // condition 26: fear rises by twice the rise value
    // One call assesses, raises fear and chooses the manoeuvre. Fear has to be updated before the
    // choice: read at its old value of 29 it would still be band 1, and the ship would not head
    // home in this call.
    AttackTarget(1, 2);
    EXPECT_GE(acShipFear[1], 30);
    EXPECT_EQ(anShipSituation[1], SITUATION_HEAD_ON);
    // State 21 with no carrier about hands the ship to the leave goal at once.
    EXPECT_EQ(aeShipGoal[1], GOAL_LEAVE);
}

// ---- Fear ----

struct FearCase {
    const char* name;
    int32_t level;
    int8_t fear;
    int32_t situation;
    int condition; // 100, 62 or 26
    int8_t expected;
};

// Produces the three conditions the fear tests use. The half values suit TYPE_VUZEDA only, and any
// condition other than 100 or 62 strips the armour completely.
void SetCondition(int slot, int condition) {
    // Vuzeda maxima 45, 40, 30, 30: halves rate 62, nothing left 26.
    const int16_t half[4] = {22, 20, 15, 15};
    for (int k = 0; k < 4; ++k)
        aasShipArmor[slot][k] = condition == 100  ? kShipClassTable[TYPE_VUZEDA].armor[k]
                                : condition == 62 ? half[k]
                                                  : 0;
}

// Worked through: out of range at full condition gives 10 - 8 = 2. In situation 4 at condition 62,
// 5 + 3 for the situation + 3 for the damage gives 11. With a missile at condition 26, 20 + 6 + 6
// would be 32 but stops at 29, just short of band 2. A dying target halves 20 to 10 before the
// damage adds 3, giving 13.
TEST_F(Orders, FearMovesBySituationAndCondition) {
    // Level 2: rise 3, fall 8. Level 11: rise 5.
    const FearCase cases[] = {
        {"out of range falls", 2, 10, 2, 100, 2},
        {"intact ships stop at 7", 2, 20, 3, 100, 7},
        {"damaged: one rise more", 2, 5, 4, 62, 11},
        {"damaged ships stop at 28", 2, 27, 7, 62, 28},
        {"wrecked: twice the rise more", 2, 0, 6, 26, 12},
        {"a missile stops it at 29", 2, 20, 6, 26, 29},
        {"never below 0", 2, 1, -1, 26, 0},
        {"behind it eases it", 2, 2, 5, 62, 2},
        {"a dying target halves it", 2, 20, 8, 62, 13},
        {"neutral leaves it", 2, 12, 0, 62, 15},
        {"saturates instead of wrapping", 11, 120, 3, 26, 127},
    };
    for (const FearCase& c : cases) {
        PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0), c.level);
        SetCondition(1, c.condition);
        // The expected fears are meaningless if the armour does not rate as intended, so a wrong
        // condition ends the test here instead of showing up as a fear error.
        ASSERT_EQ(GetShipConditionPercent(1), c.condition) << c.name;
        acShipFear[1] = c.fear;
        UpdateFear(1, c.situation);
        EXPECT_EQ(acShipFear[1], c.expected) << c.name;
    }
}

// An intact ship resets to 0 and a wrecked one to 30, the start of band 2; values between are
// interpolated. For condition 62 the step is -14 x 32 / 44 = -10 after truncation, and 29 - 10 =
// 19.
TEST_F(Orders, FearResetByCondition) {
    struct Case {
        int32_t level;
        int condition;
        int8_t expected;
    };
    // 62: 29 + (15 - 29) x (62 - 30) / 44, truncated.
    const Case cases[] = {{2, 100, 0}, {2, 26, 30}, {2, 62, 19}, {8, 26, 0}};
    for (const Case& c : cases) {
        PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0), c.level);
        SetCondition(1, c.condition);
        // A value that none of the cases expects, so a reset that left the old fear in place would
        // fail.
        acShipFear[1] = 50;
        ResetFear(1);
        EXPECT_EQ(acShipFear[1], c.expected) << c.level << " " << c.condition;
    }
    // Inputs outside the range are clamped to the nearer end value: 20 lies below 30 and gives 29,
    // 80 lies above 74 and gives 15. A range of zero width gives the first value, so there is no
    // division by zero.
    EXPECT_EQ(Interpolate(30, 74, 20, 29, 15), 29);
    EXPECT_EQ(Interpolate(30, 74, 80, 29, 15), 15);
    EXPECT_EQ(Interpolate(5, 5, 5, 1, 2), 1);
    acShipFear[1] = 14;
    // Band limits are tested from both sides: 14 is the last fear of band 0 and 15 the first of
    // band 1, while 30 opens band 2.
    EXPECT_EQ(FearBand(1), 0);
    acShipFear[1] = 15;
    EXPECT_EQ(FearBand(1), 1);
    acShipFear[1] = 30;
    EXPECT_EQ(FearBand(1), 2);
}

// ---- Situation ----

struct SituationCase {
    const char* name;
    FixedVector target_at;
    int16_t target_yaw;
    int8_t hit_alert;
    int32_t target_speed;
    int32_t expected;
};

// An unturned ship faces along positive z, so a target at z 3000 is ahead and one at z -3000 is
// behind. The hit case has the same geometry as the behind-it case and differs only in the alert,
// which shows that a recent hit outranks position.
TEST_F(Orders, SituationFromRangeAndFacings) {
    const SituationCase cases[] = {
        {"out of range", Units(0, 0, 9000), 0, 0, 0, SITUATION_OUT_OF_RANGE},
        {"hit", Units(0, 0, 3000), 0, 2, 0, SITUATION_HIT},
        {"behind it", Units(0, 0, 3000), 0, 0, 0, SITUATION_BEHIND_IT},
        {"head on", Units(0, 0, 3000), 180, 0, 0, SITUATION_HEAD_ON},
        {"on our tail", Units(0, 0, -3000), 0, 0, 0, SITUATION_ON_OUR_TAIL},
        {"slow target abeam", Units(3000, 0, 0), 0, 0, 19, SITUATION_SLOW_TARGET},
        {"target abeam", Units(3000, 0, 0), 0, 0, 20, SITUATION_NEUTRAL},
    };
    for (const SituationCase& c : cases) {
        PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
        PlaceShip(2, TYPE_DIDADE, 1, c.target_at);
        if (c.target_yaw) YawShip(c.target_yaw, 2);
        // The limit between 19 and 20 applies to the raw field value. The goal tests below store
        // speeds multiplied by 256, so the two kinds of number must not be mixed.
        anShipSpeed[2] = c.target_speed;
        acShipHitAlert[1] = c.hit_alert;
        acShipTarget[1] = 2;
        AssessSituation(1);
        EXPECT_EQ(anShipSituation[1], c.expected) << c.name;
    }
}

TEST_F(Orders, SituationOfMissilesAndLostTargets) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
    PlaceShip(2, TYPE_DIDADE, 1, Units(0, 0, 3000));
    PlaceShip(5, TYPE_DIDADE, 1, Units(0, 0, 500));
    aeObjectClass[5] = CLASS_MISSILE;
    acShipTarget[5] = 1;
    acShipTarget[1] = 2;
    AssessSituation(1);
    EXPECT_EQ(anShipSituation[1], SITUATION_MISSILE);
    // The missile has to go, or it would keep deciding the situation in the assessments that
    // follow.
    RemoveObject(5);

    // A target being destroyed is out of action: the ship picks the next hostile.
    PlaceShip(3, TYPE_DIDADE, 1, Units(0, 0, 12000));
    aeSpecialManeuver[2] = SPECIAL_DYING;
    aeShipManeuver[1] = 29;
    AssessSituation(1);
    // The assessment that replaces a lost target reports no situation. The new target is only
    // stored here, and its range and facing are left for a later call.
    EXPECT_EQ(anShipSituation[1], SITUATION_NONE);
    EXPECT_EQ(acShipTarget[1], 3);
    EXPECT_EQ(aeShipManeuver[1], 29); // no manoeuvre is chosen

    // A slide-and-brake is a live ship's evasion, not out of action.
    aeSpecialManeuver[2] = SPECIAL_NONE;
    aeShipManeuver[2] = 9;
    // The previous assessment switched to slot 3, so the target must be set back before slot 2 can
    // be judged again.
    acShipTarget[1] = 2;
    AssessSituation(1);
    EXPECT_EQ(anShipSituation[1], SITUATION_BEHIND_IT);

    // Nothing left to fight: the objective is given up.
    RemoveObject(2);
    RemoveObject(3);
    aeShipObjective[1] = 6;
    acShipTarget[1] = -1;
    AssessSituation(1);
    EXPECT_EQ(anShipSituation[1], SITUATION_NONE);
    EXPECT_EQ(aeShipObjective[1], -1);
}

// ---- Target choice ----

TEST_F(Orders, EnemyTargetDrawIsTheEnemysOnly) {
    PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, 0));
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 6000));
    PlaceShip(2, TYPE_DIDADE, 1, Units(0, 0, 4000));
    CountDrawsFrom(3);
    EXPECT_EQ(ChooseEnemyTarget(1), 2);
    EXPECT_EQ(Draws(), 0u);
    // The enemy goes for the player within 5000 on a draw of 49 or less...
    CountDrawsFrom(SeedFor({Below(100, 0, 49)}));
    EXPECT_EQ(ChooseEnemyTarget(2), 0);
    EXPECT_EQ(Draws(), 1u);
    // ...else for the nearest hostile.
    CountDrawsFrom(SeedFor({Below(100, 50, 99)}));
    EXPECT_EQ(ChooseEnemyTarget(2), 1);
    EXPECT_EQ(Draws(), 1u);
}

// ---- Goals ----

// A goal ship: mission ship 3 flown by slot 2.
void PlaceGoalShip(const FixedVector& at) {
    PlaceShip(2, TYPE_VUZEDA, 0, at);
    asShipMissionShip[2] = 3;
    anShipSpeed[2] = 15 * 256;
}

// The decision counter is set by hand because some checks run only on certain counts. Count 4 also
// has its low two bits at 0, so the attacker is placed only after the join step, where it could
// otherwise interfere.
TEST_F(Orders, EscortJoinsThenFliesBeside) {
    PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, -20000));
    PlaceGoalShip(Units(0, 0, 0));
    PlaceShip(1, TYPE_VUZEDA, 0, Units(3000, 0, 0));
    aeShipGoal[1] = GOAL_ESCORT;
    asShipGoalShip[1] = 3;
    aeShipObjective[1] = -1;
    acShipDecisionCount[1] = 1;
    EscortGoal(1);
    EXPECT_EQ(aeShipObjective[1], 5);
    // Far from it on a count whose low bits are 4: join.
    acShipDecisionCount[1] = 4;
    aShipPosition[1] = Units(6000, 0, 0);
    EscortGoal(1);
    EXPECT_EQ(aeShipObjective[1], 1);
    int32_t cruise = int32_t(kShipClassTable[TYPE_VUZEDA].cruise_speed) * 256;
    EXPECT_GT(anShipSpeed[1], 0);
    EXPECT_LE(anShipSpeed[1], cruise);
    // Within 999: fly beside it at its speed.
    aShipPosition[1] = Units(1100, 0, 0);
    acShipDecisionCount[1] = 5;
    EscortGoal(1);
    EXPECT_EQ(aeShipObjective[1], 5);
    // Speed approaches the goal ship's speed over repeated calls instead of jumping to it, so the
    // loop gives it time to settle. Afterwards the two must be exactly equal, with no swing around
    // the value.
    for (int i = 0; i < 40; ++i)
        EscortGoal(1);
    EXPECT_EQ(anShipSpeed[1], anShipSpeed[2]);
    // An attacker near the goal ship on a count whose low two bits are 0: attack it.
    PlaceShip(4, TYPE_DIDADE, 1, Units(0, 0, 2000));
    acShipTarget[4] = 2;
    acShipDecisionCount[1] = 8;
    EscortGoal(1);
    EXPECT_EQ(aeShipObjective[1], 6);
    EXPECT_NE(acShipTarget[1], -1);
}

TEST_F(Orders, GuardCirclesThenEngages) {
    PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, -20000));
    PlaceGoalShip(Units(0, 0, 0));
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, -2000)); // nose on the goal ship
    anShipSpeed[1] = 30 * 256;
    aeShipGoal[1] = GOAL_GUARD;
    asShipGoalShip[1] = 3;
    aeShipObjective[1] = 5;
    acShipDecisionCount[1] = 1;
    GuardGoal(1);
    EXPECT_EQ(aeShipObjective[1], 5);
    EXPECT_LT(anShipSpeed[1], 30 * 256);                     // toward half cruise
    EXPECT_NE(asShipYawToTurn[1] | asShipPitchToTurn[1], 0); // across the goal ship
    // A hostile within 7000 is engaged.
    PlaceShip(4, TYPE_DIDADE, 1, Units(0, 0, -6000));
    // The first call left turns pending. Clearing them gives the second call a clean start, with
    // no steering carried over from the circling.
    ClearTurns(1);
    GuardGoal(1);
    EXPECT_EQ(aeShipObjective[1], 6);
    EXPECT_EQ(acShipTarget[1], 4);
}

// Joining needs one call to set its objective and then lasts while the ship is far off. At 6000
// the goal stays; at 2000 the ship is close enough, and the goal itself changes so that later
// decisions run the guard logic.
TEST_F(Orders, JoinThenGuardBecomesGuard) {
    PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, -20000));
    PlaceGoalShip(Units(0, 0, 0));
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 6000));
    aeShipGoal[1] = GOAL_JOIN_GUARD;
    asShipGoalShip[1] = 3;
    JoinGuardGoal(1);
    EXPECT_EQ(aeShipObjective[1], 3);
    JoinGuardGoal(1);
    EXPECT_EQ(aeShipGoal[1], GOAL_JOIN_GUARD);
    aShipPosition[1] = Units(0, 0, 2000);
    JoinGuardGoal(1);
    EXPECT_EQ(aeShipGoal[1], GOAL_GUARD);
}

// Both enemies start at the same point with the same heading, so the opposite pitch comes from
// their slots and makes a pair split up instead of leaving together.
TEST_F(Orders, LeavingEnemiesClimbOrDiveAndVanish) {
    PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, 0));
    PlaceShip(2, TYPE_DIDADE, 1, Units(0, 0, 5000));
    PlaceShip(3, TYPE_DIDADE, 1, Units(0, 0, 5000));
    for (int slot : {2, 3}) {
        SetShipGoal(slot, GOAL_LEAVE);
        LeaveGoal(slot);
    }
    EXPECT_NE(asShipPitchToTurn[2], 0);
    EXPECT_EQ(asShipPitchToTurn[3], -asShipPitchToTurn[2]);
    // Beyond 16000 from the player the ship is gone.
    aShipPosition[2] = Units(0, 16500, 0);
    LeaveGoal(2);
    // LeaveGoal frees the slot within the call. Code that runs a ship's AI must therefore look at
    // the object class again before it goes on using that slot.
    EXPECT_EQ(aeObjectClass[2], CLASS_FREE);
    EXPECT_EQ(aeObjectClass[3], CLASS_FIGHTER);
}

// Goal ships that no slot flies must never be measured: the goals fall back.
TEST_F(Orders, GoalsWithoutTheirShipFallBack) {
    struct Case {
        int32_t goal;
        uint8_t goal_ship_state;
        int32_t objective;
        int32_t expected_goal;
        int32_t expected_objective;
    };
    const Case cases[] = {
        {GOAL_ESCORT, 0, 1, GOAL_PATROL, -1},
        {GOAL_GUARD, 0, 5, GOAL_PATROL, -1},
        {GOAL_JOIN_GUARD, 0, 3, GOAL_PATROL, -1},
        {GOAL_ATTACK, 0, 1, GOAL_PATROL, 1},
        {GOAL_ATTACK, 3, 4, GOAL_LEAVE, 1},
        // An attack under way goes on under the new goal.
        {GOAL_GUARD, 0, 6, GOAL_PATROL, 6},
    };
    for (const Case& c : cases) {
        PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, -30000));
        PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
        PlaceShip(4, TYPE_DIDADE, 1, Units(0, 0, 3000));
        aMissionShip[3].state = c.goal_ship_state;
        aeShipGoal[1] = c.goal;
        asShipGoalShip[1] = 3;
        aeShipObjective[1] = c.objective;
        // One decision only swaps the goal. An objective of -1 remains afterwards, although
        // PatrolGoal would turn it into 5 at once, so the new goal starts working at a later
        // decision.
        RunFighterAi(1);
        EXPECT_EQ(aeShipGoal[1], c.expected_goal) << c.goal;
        EXPECT_EQ(aeShipObjective[1], c.expected_objective) << c.goal;
    }
}

TEST_F(Orders, PatrolInterceptsThenScatters) {
    PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, -30000));
    PlaceShip(1, TYPE_DIDADE, 1, Units(0, 0, 0));
    aShipFormationPoint[1] = Units(0, 0, 0);
    PatrolGoal(1); // objective -1: patrol by intercept
    EXPECT_EQ(aeShipObjective[1], 5);
    EXPECT_EQ(aeShipTactic[1], 11);
    PatrolGoal(1); // nothing in sight: loiter
    EXPECT_EQ(aeShipTactic[1], 10);
    PlaceShip(3, TYPE_VUZEDA, 0, Units(0, 0, 12000));
    PatrolGoal(1);
    EXPECT_EQ(aeShipTactic[1], 11);
    EXPECT_EQ(acShipTarget[1], 3);
    aShipPosition[3] = Units(0, 0, 8000);
    PatrolGoal(1); // within 9999: the group breaks away
    EXPECT_EQ(aeShipObjective[1], 9);
    // Breaking away lasts a fixed number of calls. The call that set objective 9 and these nine
    // keep it; the next one moves on to attacking with objective 6.
    for (int i = 0; i < 9; ++i)
        PatrolGoal(1);
    EXPECT_EQ(aeShipObjective[1], 9);
    PatrolGoal(1);
    EXPECT_EQ(aeShipObjective[1], 6);
}

// Level 9 decides on each call, so the alert goes 2, 1, 0, and the third call shows that it stops
// at 0 instead of turning negative.
TEST_F(Orders, HitAlertCountsDownAtDecisions) {
    PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, -30000));
    PlaceShip(1, TYPE_DIDADE, 1, Units(0, 0, 0), 9);
    acShipHitAlert[1] = 2;
    RunFighterAi(1);
    EXPECT_EQ(acShipHitAlert[1], 1);
    RunFighterAi(1);
    RunFighterAi(1);
    EXPECT_EQ(acShipHitAlert[1], 0);
}

// ---- Draws left open: made only where they can matter ----

TEST_F(Orders, LeavingDrawsOnlyWhenItCanAfterburn) {
    PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, 0));
    PlaceShip(2, TYPE_DIDADE, 1, Units(0, 0, 5000));
    aeShipGoal[2] = GOAL_LEAVE;
    aeSpecialManeuver[2] = SPECIAL_AFTERBURNER; // already burning: no draw
    CountDrawsFrom(9);
    LeaveGoal(2);
    EXPECT_EQ(Draws(), 0u);
    aeSpecialManeuver[2] = SPECIAL_NONE;
    CountDrawsFrom(9);
    LeaveGoal(2);
    // The count is one whether or not the draw lights the afterburner, so the seed needs no
    // particular range.
    EXPECT_EQ(Draws(), 1u);
}

// Manoeuvre 39 is already in the pilot's cell, so keeping it costs a single draw. The chatter
// range of 4 to 999 keeps clear of the lowest values, and the pending message for the second half
// is set by hand.
TEST_F(Orders, WingmanChatterDrawsOncePerAssessment) {
    PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, -9000));
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0), PILOT_FIRST_SQUADRON + 2);
    PlaceShip(2, TYPE_DIDADE, 1, Units(0, 0, 9000)); // out of range: the pilot table's 39
    nWingmanSlot = 1;
    acShipTarget[1] = 2;
    aeShipManeuver[1] = 39;
    // Pilot cell "100:39/-1" with the state in hand: one draw keeps it, one is the chatter's.
    CountDrawsFrom(SeedFor({UpTo(100, 5, 100), Below(1000, 4, 999)}));
    AssessSituation(1);
    EXPECT_EQ(Draws(), 2u);
    // A message of the wingman pending: no chatter draw.
    acShipRadioState[1] = 3;
    CountDrawsFrom(SeedFor({UpTo(100, 5, 100)}));
    AssessSituation(1);
    EXPECT_EQ(Draws(), 1u);
}

// Slot 3 targets the leader in slot 0, which gives the wingman something to ask about. The timer
// must reach 0 before the engage flag is set, and the same call then changes objective 8 to 6 and
// takes the attacker as target.
TEST_F(Orders, WingmanAsksThenEngagesTheLeadersAttacker) {
    PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, 0));
    PlaceShip(1, TYPE_VUZEDA, 0, Units(750, 0, -750), 2);
    PlaceShip(3, TYPE_DIDADE, 1, Units(0, 0, 6000));
    acShipTarget[3] = 0;
    nWingmanSlot = 1;
    asShipLeader[1] = 0;
    aeShipGoal[1] = GOAL_WING;
    aeShipObjective[1] = 8;
    nWingmanAskTimer = 2;
    WingGoal(1); // 2 -> 1
    EXPECT_EQ(aeShipObjective[1], 8);
    EXPECT_EQ(nWingmanAskTimer, 1);
    WingGoal(1); // 1 -> 0: level 2 engages at once
    EXPECT_EQ(bWingmanEngage, 1);
    EXPECT_EQ(aeShipObjective[1], 6);
    EXPECT_EQ(acShipTarget[1], 3);
}

// ---- The sample missions of the AI ----

// Both missions of the AI series put every goal in flight, and the two sides come to blows.
using SampleAiMissions = GameStateTest;

TEST_F(SampleAiMissions, EveryGoalFliesAndTheSidesFight) {
    SampleDataFolder sample;
    ASSERT_TRUE(sample.ok());
    PrepareMissionStart();
    ResetSimRandomForTest();
    // A fixed seed makes the long run below repeatable, so a failure can be reproduced.
    StartSimRandom(7);

    std::set<int32_t> goals;
    bool enemy_attacked = false, friend_attacked = false;
    for (int mission : {0, 1}) {
        ASSERT_EQ(StartMission(SAMPLE_AI_SERIES, mission), 0) << mission;
        EnterMissionNavPoint(uint8_t(asMissionHeader[HEADER_START_NAV]));
        // Goals are collected once, on entering the nav point and before any step runs. They are
        // the goals the missions assign, so one a ship falls back to later does not count.
        for (int slot = 1; slot < SHIP_SLOTS; ++slot)
            if (aeObjectClass[slot] >= CLASS_FIGHTER) goals.insert(aeShipGoal[slot]);
        for (int step = 0; step < 600; ++step) {
            ++nSpaceFrame;
            ResetThreatList(); // as each simulation step begins
            // Slot 0, the player's ship, is left out and gets no AI or movement here. For the
            // others the AI runs first, because it sets the turns that steering, rotation and
            // movement then carry out.
            for (int slot = 1; slot < SHIP_SLOTS; ++slot) {
                RunObjectAi(slot);
                // The class is read after the AI has run, since a leaving ship may have just freed
                // its slot and must not be moved.
                if (aeObjectClass[slot] < CLASS_MISSILE) continue;
                SteerShipTurns(slot);
                ApplyRotationRates(slot);
                MoveObject(slot);
                int32_t objective = aeShipObjective[slot];
                // Objectives 4 and 6 count as fighting. One step in either mission is enough for a
                // side, so the flags are never cleared between missions.
                if (objective == 4 || objective == 6) {
                    if (aeShipSide[slot] == 1) enemy_attacked = true;
                    if (aeShipSide[slot] == 0) friend_attacked = true;
                }
            }
        }
    }
    const int32_t every_goal[] = {GOAL_PATROL, GOAL_ESCORT, GOAL_ATTACK,     GOAL_GUARD,
                                  GOAL_WING,   GOAL_LEAVE,  GOAL_JOIN_GUARD, GOAL_ROUTE};
    for (int32_t goal : every_goal)
        EXPECT_EQ(goals.count(goal), 1u) << "goal " << goal;
    EXPECT_TRUE(enemy_attacked);
    EXPECT_TRUE(friend_attacked);

    ReleaseStartedMissions();
}

} // namespace
