// The AI's manoeuvres: a 47-state machine per computer-flown ship, run one step at each of the
// ship's decision ticks, plus the vocabulary the tactic, formation, comms and autopilot code use
// to steer a ship (turn amounts, standard speeds, jinks) and the collision avoidance.
#pragma once

#include "flight/fixed_math.h"

#include <cstdint>

constexpr int MANEUVER_STATES = 47;
constexpr int32_t MANEUVER_NONE = -1;

// Special manoeuvres (aeSpecialManeuver).
constexpr int32_t SPECIAL_NONE = -1;
constexpr int32_t SPECIAL_AFTERBURNER = 1;
constexpr int32_t SPECIAL_BRAKING = 3;
constexpr int32_t SPECIAL_SLIDING = 5;
constexpr int32_t SPECIAL_STICKY = 7; // this kind and above are kept against lower ones
constexpr int32_t SPECIAL_TUMBLE = 8;
constexpr int32_t SPECIAL_DYING = 9;

// anShipAiFlags bits.
constexpr int32_t AI_FLAG_AVOIDING = 1;
constexpr int32_t AI_FLAG_AVOID_RUNDOWN = 2;

// Steps to contact below which another object is a collision threat.
constexpr int16_t COLLISION_LOOKAHEAD_STEPS = 30;
constexpr int16_t COLLISION_FAR = 0x7fff;  // more than 1500 units beyond contact
constexpr int16_t COLLISION_STILL = 32700; // no relative motion
constexpr int16_t COLLISION_MISS = 32000;  // the paths pass clear

extern int16_t asShipManeuverTimer[16];
// Slot left by the last threat search, -1 none.
extern int16_t nThreatSlot;
// Too-close gap of the ship being driven, and the break-off chance of the state being run.
extern int16_t nManeuverMinGap;
extern uint8_t nManeuverBreakOff;

using ManeuverHandler = void (*)(int slot, int target);
extern const ManeuverHandler ManeuverHandlerTable[MANEUVER_STATES];
// Chance out of 101 that a state is abandoned after a step in which it did not change itself.
extern const uint8_t ManeuverBreakOffTable[MANEUVER_STATES];

// The driver: one manoeuvre step of the ship against its current target.
void ManeuverDriver(int slot);

// State changes.
void SetManeuver(int slot, int32_t state);
void ChangeManeuver(int slot, int32_t state);
void EndManeuver(int slot);
void NextManeuverStep(int slot);
void SetSpecialManeuver(int slot, int32_t kind);

// Turns.
int IsTurnDone(int slot);
void ClampTurn(int slot, int16_t limit);
void RandomJink(int slot, int16_t degrees);
void TurnPastShip(int slot, int other, int16_t degrees);
void TurnPastPoint(int slot, int other, int16_t units, int16_t degrees);

// Speeds.
void StopShip(int slot);
void CrawlShip(int slot);
void FlyAtHalfCruise(int slot);
void FlyAtCruise(int slot);
void FlyAtMaxSpeed(int slot);
void MatchShipSpeed(int slot, int other);
void EngageAfterburner(int slot, int16_t ticks);
void StartBraking(int slot);
int CanAfterburn(int slot);
void KeepGap(int slot, int16_t gap);

// Geometry and firing.
void PointAheadOfShip(int slot, int16_t units, FixedVector& out);
int IsCloseBehindTarget(int16_t range);
void AiFireGuns(int slot, int flag);
// 1 for no slot, anything but a fighter or capital ship, and a ship being destroyed (special
// manoeuvre 9). A ship flying manoeuvre state 9 (slide and brake) is in action.
int IsShipOutOfAction(int slot);

// Collision avoidance, run every simulation step for every AI ship that is not a capital ship.
int AvoidCollisions(int slot);
int FindCollisionThreat(int slot);
int16_t TimeToCollision(int slot, int other);
int16_t PredictCollision(int a, int b);
void StartAvoiding(int slot, int other);
void StopAvoiding(int slot);
void CountDownAvoiding(int slot);
void SteerAroundThreat(int slot);

// Every global of this module back to its start value (for tests that run one after another).
void ResetAiManeuverState();
