#include "flight/ai_ship_state.h"

#include "campaign/pilot_roster.h"
#include "engine/colors.h"
#include "engine/packet.h"
#include "platform/dib.h"
#include "tests/flight/ai_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/sample_missions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ShipState : public AiTest {};

// ---- Condition ----

struct ConditionCase {
    const char* name;
    int16_t armour[4];
    int8_t hull_hits;
    int expected;
};

TEST_F(ShipState, ConditionPercentOfAFighter) {
    // Vuzeda: armour maxima 45, 40, 30, 30; hull value 5.
    const ConditionCase cases[] = {
        {"fresh", {45, 40, 30, 30}, 0, 100},
        {"wrecked", {0, 0, 0, 0}, 5, 0},
        // 26 + 20 x 27 / 40 + 22 x 23 / 45 + 15 x 12 / 30 + 15 x 12 / 30, each truncated.
        {"half armour", {22, 20, 15, 15}, 0, 26 + 13 + 11 + 6 + 6},
        {"hull hit twice", {45, 40, 30, 30}, 2, 100 - 10},
    };
    for (const ConditionCase& c : cases) {
        PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
        std::memcpy(aasShipArmor[1], c.armour, sizeof c.armour);
        acShipHullHits[1] = c.hull_hits;
        EXPECT_EQ(GetShipConditionPercent(1), c.expected) << c.name;
    }
    // Below class 12 there is nothing to rate.
    aeObjectClass[1] = CLASS_MISSILE;
    EXPECT_EQ(GetShipConditionPercent(1), 100);
}

// A class row with no armour and no hull value rates as intact instead of dividing by zero.
TEST_F(ShipState, ConditionWithZeroMaximaDividesByNothing) {
    static ShipClass rows[SHIP_CLASS_ROWS];
    for (int i = 0; i < SHIP_CLASS_ROWS; ++i)
        rows[i] = kShipClassTable[i];
    for (int16_t& maximum : rows[TYPE_VUZEDA].armor)
        maximum = 0;
    rows[TYPE_VUZEDA].strength = 0;
    const ShipClass* saved = aShipClass;
    aShipClass = rows;
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
    acShipHullHits[1] = 3;
    EXPECT_EQ(GetShipConditionPercent(1), 100);
    rows[TYPE_VUZEDA].strength = -1; // cannot be destroyed: the hits cost nothing either
    EXPECT_EQ(GetShipConditionPercent(1), 100);
    aShipClass = saved;
}

// ---- Searches ----

TEST_F(ShipState, NearestHostileRanksByTheCandidatesHullAndReportsTheGap) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
    // Zuriraz (radius 200) at 5050: 4850 from its hull; Didade (radius 120) at 4950: 4830.
    PlaceShip(2, TYPE_ZURIRAZ, 1, Units(5050, 0, 0));
    PlaceShip(3, TYPE_DIDADE, 1, Units(0, 0, 4950));
    PlaceShip(4, TYPE_DIDADE, 0, Units(0, 0, 100)); // a friend is never a hostile
    PlaceShip(5, TYPE_DIDADE, 1, Units(0, 300, 0));
    aeSpecialManeuver[5] = SPECIAL_DYING; // being destroyed: not live
    EXPECT_EQ(FindNearestHostile(1, 16000), 3);
    EXPECT_EQ(nThreatSlot, -1);
    EXPECT_EQ(nEngageGap, 4950 - 100 - 120);
    // Moving the Didade out by 30 leaves the capital ship's hull nearer.
    aShipPosition[3] = Units(0, 0, 4980);
    EXPECT_EQ(FindNearestHostile(1, 16000), 2);
    // Equal gaps go to the lower slot; nothing under the range gives -1 and a gap of 0.
    aShipPosition[3] = Units(0, 0, 4970); // 4970 - 120 = 4850, the Zuriraz's gap
    EXPECT_EQ(FindNearestHostile(1, 16000), 2);
    EXPECT_EQ(FindNearestHostile(1, 4850), -1);
    EXPECT_EQ(nEngageGap, 0);
}

TEST_F(ShipState, HostileAndAttackerSearches) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
    PlaceShip(2, TYPE_DIDADE, 1, Units(0, 0, 9000));
    PlaceShip(3, TYPE_DIDADE, 1, Units(0, 0, 3000));
    PlaceShip(4, TYPE_DIDADE, 1, Units(0, 0, 2000));
    acShipTarget[3] = 1;
    acShipTarget[4] = 1;

    // The first in slot order under the range, not the nearest.
    EXPECT_EQ(FindHostileWithin(1, 10000), 1);
    EXPECT_EQ(nThreatSlot, 2);
    EXPECT_EQ(FindHostileWithin(1, 1000), 0);
    EXPECT_EQ(nThreatSlot, -1);

    EXPECT_EQ(FindAttackerWithin(1, 5000), 1);
    EXPECT_EQ(nThreatSlot, 3);
    EXPECT_EQ(FindNearestAttacker(1), 1);
    EXPECT_EQ(nThreatSlot, 4);
    EXPECT_EQ(nEngageGap, 2000 - 100 - 120);

    // No goal ship: nothing is measured, and nothing targeting -1 counts as its attacker.
    acShipTarget[2] = -1;
    EXPECT_EQ(FindNearestAttacker(-1), 0);
    EXPECT_EQ(nThreatSlot, -1);
    EXPECT_EQ(FindAttackerWithin(-1, 30000), 0);

    EXPECT_EQ(ListHostilesWithin(1, 5000), 2);
    EXPECT_EQ(acShipList[0], 3);
    EXPECT_EQ(acShipList[1], 4);
    EXPECT_EQ(acShipList[2], -1);
    EXPECT_EQ(asShipListGap[1], 2000 - 220);
}

TEST_F(ShipState, TailAndTargetQueries) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
    PlaceShip(2, TYPE_DIDADE, 1, Units(0, 0, -3000)); // behind, nose on the ship
    EXPECT_EQ(IsOnTail(1, 2), 1);
    EXPECT_EQ(FindTailAttacker(1), -1); // it does not target the ship
    acShipTarget[2] = 1;
    EXPECT_EQ(FindTailAttacker(1), 2);
    aShipPosition[2] = Units(0, 0, -7500); // too far
    EXPECT_EQ(FindEnemyOnTail(1), 0);
    EXPECT_EQ(nThreatSlot, -1);

    acShipTarget[1] = 2;
    EXPECT_EQ(HasLiveHostileTarget(1), 1);
    aeSpecialManeuver[2] = SPECIAL_DYING;
    EXPECT_EQ(HasLiveHostileTarget(1), 0);
    aeSpecialManeuver[2] = SPECIAL_NONE;
    aeShipSide[2] = 0;
    EXPECT_EQ(HasLiveHostileTarget(1), 0);

    PlaceShip(5, TYPE_DIDADE, 1, Units(0, 0, 500));
    aeObjectClass[5] = CLASS_MISSILE;
    acShipTarget[5] = 1;
    EXPECT_EQ(IsTargetOfMissile(1), 1);
    EXPECT_EQ(IsTargetOfMissile(2), 0);
}

TEST_F(ShipState, GroupsLeadersAndMissionShips) {
    PlaceShip(1, TYPE_DIDADE, 1, Units(0, 0, 0));
    PlaceShip(2, TYPE_DIDADE, 1, Units(300, 0, 0));
    PlaceShip(3, TYPE_DIDADE, 1, Units(0, 600, 0));
    asShipLeader[2] = 1;
    asShipLeader[3] = 1;
    EXPECT_EQ(ListGroup(1), 3);
    FixedVector centre;
    GroupCentre(centre);
    EXPECT_TRUE(VecEqual(centre, Units(100, 200, 0)));

    // The leader lost: its first follower takes its goal and leads the other.
    aeShipGoal[1] = GOAL_ATTACK;
    asShipGoalShip[1] = 7;
    PromoteLeader(2);
    EXPECT_EQ(aeShipGoal[2], GOAL_ATTACK);
    EXPECT_EQ(asShipGoalShip[2], 7);
    EXPECT_EQ(asShipLeader[2], -1);
    EXPECT_EQ(asShipLeader[3], 2);

    asShipMissionShip[3] = 4;
    EXPECT_EQ(FindSlotOfMissionShip(4), 3);
    EXPECT_EQ(nFoundMissionShipSlot, 3);
    aeSpecialManeuver[3] = SPECIAL_DYING;
    EXPECT_EQ(FindSlotOfMissionShip(4), -1);
    EXPECT_EQ(FindSlotOfMissionShip(-1), -1);
    aMissionShip[4].state = 2;
    EXPECT_EQ(IsMissionShipDone(4), 1);
    EXPECT_EQ(IsMissionShipGone(4), 0);
    EXPECT_EQ(IsMissionShipGone(-1), 1);
    EXPECT_EQ(IsMissionShipDone(MISSION_SHIPS), 1);
}

// ---- Aces and skill ----

TEST_F(ShipState, AceStatusBits) {
    uint8_t saved[ENEMY_ACES];
    std::memcpy(saved, acEnemyAceStatus, sizeof saved);
    acEnemyAceStatus[1] = ACE_KILLED | ACE_KILLED_BEFORE | ACE_CALL_VARIANT | ACE_FIRST_CALL_MADE |
                          ACE_CLEARED_ON_TAKE_OFF;
    MarkAceFlying(1);
    EXPECT_EQ(acEnemyAceStatus[1], ACE_KILLED | ACE_CALL_VARIANT | ACE_FLYING);
    PromoteAceKill(1);
    EXPECT_EQ(acEnemyAceStatus[1], ACE_KILLED_BEFORE | ACE_CALL_VARIANT | ACE_FLYING);
    PromoteAceKill(1); // no kill bit: nothing
    EXPECT_EQ(acEnemyAceStatus[1], ACE_KILLED_BEFORE | ACE_CALL_VARIANT | ACE_FLYING);
    EXPECT_EQ(TestPilotFlags(1, ACE_CALL_VARIANT | ACE_FLYING), 1);
    EXPECT_EQ(TestPilotFlags(1, ACE_CALL_VARIANT | ACE_KILLED), 0);
    EXPECT_EQ(TestPilotFlags(4, 0), 0);
    SetPilotFlags(-1, 0xFF); // outside the four aces: nothing is written
    std::memcpy(acEnemyAceStatus, saved, sizeof saved);

    // AnnounceAce marks the first call made.
    PlaceShip(2, TYPE_DIDADE, 1, Units(0, 0, 0), PILOT_FIRST_ACE + 2);
    acEnemyAceStatus[2] = 0;
    AnnounceAce(2);
    EXPECT_EQ(acEnemyAceStatus[2], ACE_FIRST_CALL_MADE);
    std::memcpy(acEnemyAceStatus, saved, sizeof saved);
}

TEST_F(ShipState, PilotSkillByLevel) {
    const int expected[PILOT_CODES] = {2, 2, 2, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7, 5, 4, 5, 6, 7};
    for (int level = 0; level < PILOT_CODES; ++level) {
        anShipAiLevel[1] = level;
        EXPECT_EQ(PilotSkill(1), expected[level]) << level;
    }
    // The roll: RandomUpTo(min(8, n)) below the skill.
    anShipAiLevel[1] = 3;
    StartSimRandom(SeedFor({UpTo(7, 3, 3)}));
    EXPECT_EQ(PassesSkillCheck(1, 7), 0);
    StartSimRandom(SeedFor({UpTo(8, 2, 2)}));
    EXPECT_EQ(PassesSkillCheck(1, 30), 1);
}

TEST_F(ShipState, MissileMountIsTheFirstMineRow) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
    aShipWeapons[1].count = 3;
    aShipWeapons[1].mounts[0].type = 24;
    aShipWeapons[1].mounts[1].type = 33;
    aShipWeapons[1].mounts[2].type = 33;
    EXPECT_EQ(PickMissileMount(1), 1);
    aShipWeapons[1].count = 1;
    EXPECT_EQ(PickMissileMount(1), -1);
}

// ---- Scripted paths ----

TEST_F(ShipState, ScriptedPathRunsItsCommandsInTurn) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
    const int16_t script[] = {1, 90, 0, 0, 20, 0, 3, 4, 7, 0, 5};
    apShipScript[1] = script;
    RunShipScriptCommand(1);
    EXPECT_EQ(asShipScriptCommand[1], SCRIPT_TURN_SPEED);
    EXPECT_EQ(asShipYawToTurn[1], 90);
    EXPECT_EQ(anShipSpeed[1], 20 * 256);

    // The turn and speed command holds until the turns are done and the speed is within
    // 1024 (8.8) of the set speed, the bounds not included.
    StepShipScript(1);
    EXPECT_EQ(apShipScript[1], script + 5);
    asShipYawToTurn[1] = 0;
    aShipVelocity[1] = FixedVector{0, 0, 20 * 256 - 1024};
    StepShipScript(1);
    EXPECT_EQ(apShipScript[1], script + 5);
    aShipVelocity[1] = FixedVector{0, 0, 20 * 256 + 1023};
    StepShipScript(1);
    EXPECT_EQ(asShipScriptCommand[1], SCRIPT_WAIT);
    EXPECT_EQ(asShipScriptWait[1], 3);

    // Three steps of wait, then the afterburner at once after the wait's end.
    StepShipScript(1);
    StepShipScript(1);
    EXPECT_EQ(asShipScriptCommand[1], SCRIPT_WAIT);
    StepShipScript(1);
    EXPECT_EQ(asShipScriptCommand[1], SCRIPT_AFTERBURNER);
    EXPECT_EQ(aeSpecialManeuver[1], SPECIAL_AFTERBURNER);
    // A code outside 0..4 is passed and stops the path.
    StepShipScript(1);
    EXPECT_EQ(asShipScriptCommand[1], 7);
    EXPECT_EQ(apShipScript[1], script + 9);
    StepShipScript(1);
    StepShipScript(1);
    EXPECT_EQ(apShipScript[1], script + 9);
    apShipScript[1] = nullptr;
}

TEST_F(ShipState, ScriptWaitOfZeroMovesOnAtOnce) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
    const int16_t script[] = {0, 0, 4, 9};
    apShipScript[1] = script;
    RunShipScriptCommand(1);
    StepShipScript(1);
    EXPECT_EQ(asShipScriptCommand[1], SCRIPT_AFTERBURNER);
    apShipScript[1] = nullptr;
}

// ---- Formation flying ----

// One simulation step of a ship's motion as the flight step moves it.
void MoveShip(int slot) {
    SteerShipTurns(slot);
    ApplyRotationRates(slot);
    MoveObject(slot);
}

TEST_F(ShipState, FollowerConvergesOnItsFormationPlace) {
    struct Start {
        const char* name;
        FixedVector position;
    };
    const Start starts[] = {
        {"behind", Units(-1500, 300, -4000)},
        {"ahead", Units(2000, 0, 2500)},
        {"far out", Units(6000, -800, -1000)},
    };
    for (const Start& start : starts) {
        PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0));
        anShipSpeed[1] = 20 * 256;
        SetVelocityFromSpeed(1);
        PlaceShip(2, TYPE_VUZEDA, 0, start.position);
        asShipLeader[2] = 1;
        asShipFormationOffset[2][0] = 750;
        asShipFormationOffset[2][1] = 0;
        asShipFormationOffset[2][2] = -750;
        // The gap as the formation code measures it, toward the place three steps ahead.
        auto gap = [] {
            FixedVector place;
            FormationPointAhead(1, asShipFormationOffset[2], place);
            MeasureToPoint(2, place);
            return nEngageGap;
        };
        auto step = [] {
            FlyInFormation(2);
            MoveShip(2);
            MoveObject(1);
        };
        // It may overshoot on the way, but settles on its place and keeps it.
        int settled_at = 0;
        for (int k = 1; k <= 500; ++k) {
            step();
            if (gap() >= 200) settled_at = k;
        }
        EXPECT_LT(settled_at, 400) << start.name;
    }
}

TEST_F(ShipState, FormationPointsFollowTheLeadersAxes) {
    PlaceShip(1, TYPE_VUZEDA, 0, Units(100, 0, 0));
    YawShip(90, 1);
    aShipVelocity[1] = FixedVector{256, 0, 0};
    const int16_t offset[3] = {0, 50, 200};
    FixedVector point, ahead;
    FormationPoint(1, offset, point);
    FormationPointAhead(1, offset, ahead);
    FixedVector expected = aShipPosition[1];
    AddAxisOffset(expected, aShipForwardVector[1], 200);
    AddAxisOffset(expected, aShipUpVector[1], 50);
    EXPECT_TRUE(VecEqual(point, expected));
    EXPECT_EQ(ahead.x - point.x, 3 * 256);
    // No leader: there is no place to fly to.
    PlaceShip(2, TYPE_VUZEDA, 0, Units(0, 0, 0));
    aShipDestination[2] = Units(1, 2, 3);
    FlyInFormation(2);
    EXPECT_TRUE(VecEqual(aShipDestination[2], Units(1, 2, 3)));
}

// ---- Palette and packet groups ----

TEST_F(ShipState, FlightPaletteReset) {
    const int16_t grey[3] = {99, 99, 99};
    for (int n = 185; n <= 190; ++n)
        SetPaletteColor(n, grey);
    ResetFlightPalette();
    int16_t rgb[3];
    for (int n = 185; n <= 190; ++n) {
        GetPaletteColor(n, rgb);
        EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0) << n;
    }
    GetPaletteColor(acColorIndex[COLOR_SPACE_CLEAR], rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 32);
}

using ResourceGroups = GameStateTest;

TEST_F(ResourceGroups, LoadWithinABudgetAndFree) {
    SampleDataFolder sample;
    ASSERT_TRUE(sample.ok());
    const int32_t first = PacketSize(SAMPLE_MISSION_NAME, 0);
    const int32_t second = PacketSize(SAMPLE_MISSION_NAME, 1);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    const ResourceGroupEntry group[] = {
        {&a, SAMPLE_MISSION_FILE, 0},
        {&b, SAMPLE_MISSION_FILE, 1},
        {nullptr, 0, 0},
    };
    // Room for the first entry only: the second is passed over.
    EXPECT_EQ(LoadResourceGroupWithin(group, 0, first + 1), 1);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    // The rest of the group loads; what is there already stays.
    uint8_t* kept = a;
    EXPECT_EQ(LoadResourceGroup(group, 0, -1), 1);
    EXPECT_EQ(a, kept);
    EXPECT_NE(b, nullptr);
    FreeResourceGroup(group, 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    // The default file stands in for -1; an entry that cannot load ends the group with 0.
    const ResourceGroupEntry missing[] = {
        {&a, -1, 0},
        {&b, -1, 999},
        {nullptr, 0, 0},
    };
    EXPECT_EQ(LoadResourceGroup(missing, PACKET_MAY_FAIL, SAMPLE_MISSION_FILE), 0);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    FreeResourceGroup(missing, 0);
    pFileTable = nullptr;
}

} // namespace
