// The thinking half of the ship AI: each computer-flown ship's goal from the mission, its
// objective and tactic of the moment, the ship it goes after, how it reads the fight (a
// situation code from range and the two facings), how frightened it is, and which manoeuvre it
// flies next. Decisions are taken on a ship's decision ticks, every 1 to 5 simulation steps by
// AI level; between ticks the ship keeps flying what was set.
//
// The order of random draws in every decision is behaviour (replays and co-op compare per-step
// checksums). Game thread only, inside the simulation step.
#pragma once

#include "flight/fixed_math.h"

#include <cstdint>

// Goal codes (aeShipGoal); 5, 6, 7, 8 and 10 are named beside the mission tables.
enum : int32_t {
    GOAL_ADOPT_LEADER = -1,
    GOAL_PATROL = 0,
    GOAL_ESCORT = 1,
    GOAL_ATTACK = 2,
    GOAL_GUARD = 3,
    GOAL_WING = 4,
    GOAL_JOIN_GUARD = 9,
};

// Sides (aeShipSide).
enum : int32_t {
    SIDE_FRIENDLY = 0,
    SIDE_ENEMY = 1,
    SIDE_NONE = 2,
};

// acShipRadioState when no radio message of the ship is pending (the same byte reads 255
// unsigned).
constexpr int8_t RADIO_STATE_NONE = -1;

// Situation codes of AssessSituation.
enum : int32_t {
    SITUATION_NONE = -1, // the target is gone: no manoeuvre is chosen
    SITUATION_NEUTRAL = 0,
    SITUATION_SLOW_TARGET = 1,
    SITUATION_OUT_OF_RANGE = 2,
    SITUATION_ON_OUR_TAIL = 3,
    SITUATION_HEAD_ON = 4,
    SITUATION_BEHIND_IT = 5,
    SITUATION_MISSILE = 6,
    SITUATION_HIT = 7,
    SITUATION_TARGET_DYING = 8,
    SITUATIONS = 9,
};
constexpr int FEAR_BANDS = 3;

// Tables by AI level (0..17).
constexpr int AI_LEVELS = 18;
extern const int32_t ThinkPeriodTable[AI_LEVELS];
extern const int8_t FearRiseTable[AI_LEVELS];
extern const int8_t FearFallTable[AI_LEVELS];

// Manoeuvre cells: {threshold, choice A, choice B} by situation and fear band.
constexpr int MANEUVER_CELL_BYTES = 3;
constexpr int PILOT_MANEUVER_ROWS = 13;
constexpr int LEVEL_MANEUVER_ROWS = 5;
extern const int8_t PilotManeuverTable[PILOT_MANEUVER_ROWS][SITUATIONS][FEAR_BANDS]
                                      [MANEUVER_CELL_BYTES];
extern const int8_t LevelManeuverTable[LEVEL_MANEUVER_ROWS][SITUATIONS][FEAR_BANDS]
                                      [MANEUVER_CELL_BYTES];
// Level-table markers: '-' is state 29, '.' a draw from the level's random list.
constexpr int8_t CELL_MARK_GUN_ATTACK = 45;
constexpr int8_t CELL_MARK_RANDOM = 46;
// Random manoeuvre lists of AI levels 0..4, each ended by -1.
constexpr int RANDOM_MANEUVER_LISTS = 5;
extern const int8_t* const RandomManeuverLists[RANDOM_MANEUVER_LISTS];

// Wingman state.
extern int32_t bWingmanEngage;
extern int16_t nWingmanAskTimer;

// Per-object entry point (class 12).
void RunFighterAi(int slot);

// Decision layer.
int AiThinkTick(int slot);
void AttackTarget(int slot, int target);
int SelectTarget(int slot);
int ChooseEnemyTarget(int slot);
int SelectGoalTarget(int slot);
void AssessSituation(int slot);
void UpdateFear(int slot, int32_t situation);
void ResetFear(int slot);
int FearBand(int slot);
void ChooseManeuver(int slot, int32_t situation);
int32_t PickFromCell(const int8_t* cell, int slot);
int32_t LevelManeuver(int slot, int32_t situation);
int32_t FriendlyManeuver(int slot, int32_t situation);
int32_t RandomListManeuver(int slot);
int32_t Interpolate(int32_t lo, int32_t hi, int32_t value, int32_t at_lo, int32_t at_hi);

// Order setters.
void SetShipGoal(int slot, int32_t goal);
void SetShipObjective(int slot, int32_t objective);
void SetShipTactic(int slot, int32_t tactic);
void SetShipTacticKeepTarget(int slot, int32_t tactic);
void SetObjectiveKeepTarget(int slot, int32_t objective);
void SetGoalUnlessAttacking(int slot, int32_t goal);
void AssignObjective(int slot, int target, int32_t objective);

// Group and route actions.
void ScatterGroup(int slot);
void NextRoutePoint(int slot, FixedVector& out);
void RestartRoute(int slot, FixedVector& out);
void ApproachShip(int slot, int goal_slot, int16_t gap);

// Goal handlers and their steps.
void PatrolGoal(int slot);
void EscortGoal(int slot);
void AttackGoal(int slot);
void GuardGoal(int slot);
void WingGoal(int slot);
void LeaveGoal(int slot);
void RouteStopGoal(int slot);
void JumpInGoal(int slot);
void JoinGuardGoal(int slot);
void RouteGoal(int slot);
void FlyAsWingman(int slot);
void WingmanDecides(int slot);
void FlyRouteAndStop(int slot);
void WaitAtRouteEnd(int slot);
void JumpOut(int slot);
void FlyRoute(int slot);
int LoseOffScreen(int slot, int ref);

// Every global of this module back to its start value (for tests that run one after another).
void ResetAiOrdersState();
