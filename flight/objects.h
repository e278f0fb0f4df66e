// The 64 object slots of the flight simulation: every property of an object is a global
// array indexed by its slot. Slot 0 is the player, 1-9 other ships, 10-60 every other object,
// 61 the camera, 62 unused, 63 scratch.
#pragma once

#include "flight/fixed_math.h"
#include "flight/loadout.h"

#include <cstdint>

constexpr int OBJECT_SLOTS = 64;
constexpr int LAST_OBJECT_SLOT = 60; // loops over objects run over 0..60
constexpr int FIRST_OTHER_SLOT = 10;
constexpr int SHIP_SLOTS = 10;
constexpr int CAMERA_SLOT = 61;
constexpr int SCRATCH_SLOT = 63;
constexpr int16_t OFF_SCREEN = -32767;

// Object classes (aeObjectClass); the order matters: class > 7 can be hit, >= 11 are ships
// and missiles.
enum ObjectClass : int32_t {
    CLASS_FREE = 0,
    CLASS_DORMANT = 1,
    CLASS_FAR_STAR = 2,
    CLASS_BACKDROP = 3,
    CLASS_DUST = 4,
    CLASS_GUN_SHOT = 8,
    CLASS_ASTEROID = 9,
    CLASS_MINE = 10,
    CLASS_MISSILE = 11,
    CLASS_FIGHTER = 12,
    CLASS_CAPITAL = 13,
};

// Range checks for slot numbers that come from other slots' state (targets, owners, leaders),
// which may be -1 for none.
inline bool IsObjectSlot(int slot) {
    return slot >= 0 && slot < OBJECT_SLOTS;
}
inline bool IsShipSlot(int slot) {
    return slot >= 0 && slot < SHIP_SLOTS;
}

extern FixedVector aShipPosition[OBJECT_SLOTS];
extern FixedVector aShipVelocity[OBJECT_SLOTS];
extern FixedVector aShipRightVector[OBJECT_SLOTS];
extern FixedVector aShipUpVector[OBJECT_SLOTS];
extern FixedVector aShipForwardVector[OBJECT_SLOTS];
extern int32_t anShipSpeed[OBJECT_SLOTS];
extern int16_t anObjectPitchRotation[OBJECT_SLOTS];
extern int16_t anObjectYawRotation[OBJECT_SLOTS];
extern int16_t anObjectRollRotation[OBJECT_SLOTS];
extern FixedVector aObjectViewPosition[OBJECT_SLOTS];
extern uint16_t anObjectDistance[OBJECT_SLOTS];
extern uint16_t anObjectLastDistance[OBJECT_SLOTS];
extern int32_t aeObjectType[OBJECT_SLOTS];
extern int32_t aeObjectClass[OBJECT_SLOTS];
extern int16_t asObjectCounter[OBJECT_SLOTS];
extern int16_t asObjectSpriteFlip[OBJECT_SLOTS];
extern int16_t asObjectMass[OBJECT_SLOTS];
extern int16_t asObjectInertia[OBJECT_SLOTS];
extern uint16_t asObjectScreenScale[OBJECT_SLOTS];
extern int16_t asObjectScreenRoll[OBJECT_SLOTS];
extern int16_t asObjectDrawnX[OBJECT_SLOTS];
extern int16_t asObjectDrawnY[OBJECT_SLOTS];
extern int16_t asObjectScreenX[OBJECT_SLOTS];
extern int16_t asObjectScreenY[OBJECT_SLOTS];
extern int16_t asObjectSpriteFrame[OBJECT_SLOTS];
extern uint8_t* apObjectArt[OBJECT_SLOTS];
extern uint16_t asObjectDrawSize[OBJECT_SLOTS];
extern int16_t asObjectDamage[OBJECT_SLOTS];
extern int16_t asObjectFrameTimer[OBJECT_SLOTS];
extern int16_t asObjectAnimStep[OBJECT_SLOTS];
extern int16_t asObjectRadius[OBJECT_SLOTS];
extern int8_t acObjectLastContact[OBJECT_SLOTS];
extern int8_t acObjectOwner[OBJECT_SLOTS];

extern int32_t anShipAiFlags[12];
extern int32_t anShipFuel[12];
extern int16_t asShipYawToTurn[16];
extern int16_t asShipPitchToTurn[16];
extern int16_t asShipRollToTurn[16];
extern int32_t aeSpecialManeuver[12];
extern int32_t aeShipGoal[12];
extern int16_t asShipMaxSpeed[16];
extern int8_t acShipHullHits[10];
extern int16_t asShipAfterburnerTimer[16];
extern int16_t asShipMissionShip[10];
extern int8_t acShipSystemOut[16];
extern int8_t acShipLastAttacker[16];
extern int16_t asShipScriptWait[10];
extern WeaponLoadout aShipWeapons[10];
extern int8_t acShipPilot[16];
extern int8_t acShipTarget[OBJECT_SLOTS];
extern int8_t acShipThinkCountdown[16];
extern int8_t acShipThinkPeriod[16];
extern int8_t acShipAvoidSlot[16];
extern int32_t anShipAiLevel[12];
extern int8_t acPilotHitPoints[16];
extern int32_t aeShipObjective[12];
extern int8_t acShipRadioState[16];
extern int16_t asShipAvoidTimer[16];
extern int16_t asShipLeader[16];
extern int16_t aasShipArmor[10][4];
extern int16_t asShipWeaponEnergy[10];
extern int16_t asShipGoalShip[16];
extern int16_t asShipScriptCommand[16];
extern int8_t acShipManeuverStep[10];
extern FixedVector aShipDestination[10];
extern int32_t aeShipTactic[12];
extern int16_t aasShipShield[10][2];
extern int16_t aasShipShieldMax[10][2];
extern int8_t acShipEngineHeat[10];
extern int8_t acShipFear[16];
extern int32_t aeShipSide[12];
extern int8_t acShipHitAlert[16];
extern int8_t acShipAimMode[16];
extern int8_t acShipNavOrder[16];
extern int8_t acShipDecisionCount[16];
extern int32_t aeShipManeuver[12];
extern const int16_t* apShipScript[12];
extern FixedVector aShipFormationPoint[10];
extern int16_t asShipArtIndex[16];
extern int8_t acShipSystemDamage[16];
extern int8_t acShipEngineDamage[16];
extern uint8_t acShipNavPoint[16];
extern int16_t asShipThreat[10];
extern int16_t asShipThreatTime[10];
extern int16_t asShipFormationOffset[10][3];
extern int32_t anShipSituation[10];
extern int8_t acPlayerComponentDamage[9];
extern int16_t nSpaceFrame;
extern int32_t nArcadeState;

// Scratch results of the measuring calls, overwritten by the next call.
// The position difference FindTouchingObject found toward the touched object.
extern FixedVector vTouchDelta;
extern FixedVector vEngageDelta;
extern FixedVector vEngageDirection;
extern int16_t nEngageGap;
extern int16_t nEngageFacing;
extern int16_t nEngageTargetFacing;
extern int16_t nLastShipSlot;
extern int16_t nWingmanSlot;
extern int16_t nNavMarkerSlot;
constexpr int FIELD_OBJECT_SLOTS = 20;
extern uint8_t acFieldObjectSlot[FIELD_OBJECT_SLOTS]; // 255 = empty
// Capital ships' per-slot view art, freed with the slot.
extern uint8_t* apShipViewArt[SHIP_SLOTS];

// Random vectors.
int16_t RandomSigned(int16_t lo, int16_t hi, int may_negate);
void RandomVecRange(int16_t lo, int16_t hi, FixedVector& out);
void RandomVec(int16_t max, FixedVector& out);

// Orientation.
void PitchShip(int16_t angle, int slot);
void YawShip(int16_t angle, int slot);
void RollShip(int16_t angle, int slot);
void OrthonormalizeShipAxes(int slot);
void ResetShipOrientation(int slot);
void ApplyRotationRates(int slot);
void CopyShipOrientation(int from, int to);
void AimShipAt(int slot, const FixedVector& point);
void AimCameraAtShip(int slot);
int16_t GetRelativeRoll(int a, int b);
void VecToShipFrame(const FixedVector& v, FixedVector& out, int slot);

// Points on ships.
void AddAxisOffset(FixedVector& base, const FixedVector& axis, int16_t n);
void ShipPointToWorld(FixedVector& out, int slot, int16_t right, int16_t up, int16_t forward);

// Distances and measures (whole units).
int16_t PointDistance(const FixedVector& a, const FixedVector& b);
int16_t DistanceToPoint(int slot, const FixedVector& point);
int16_t DistanceBetween(int a, int b);
void MeasureToPoint(int slot, const FixedVector& point);
void MeasureEngagement(int ship, int target);
int16_t FacingPercentToPoint(int slot, const FixedVector& point);
int FindTouchingObject(int slot);

// Turning toward things: they set the turn still to do.
int TurnTowardVector(int slot, int16_t offset, const FixedVector& direction);
int TurnTowardPoint(int slot, const FixedVector& point);
int TurnTowardShip(int slot, int other);
int TurnAwayFromShip(int slot, int other);
int TurnTowardTail(int slot, int other);
int TurnTowardTop(int slot, int other);
int TurnAcrossPoint(int slot, const FixedVector& point);
int TurnAcrossShip(int slot, int other);
int TurnToHeadingOf(int slot, int other);

// Slots.
int AllocShipSlot();
int AllocObjectSlot();
void RemoveObject(int slot);
int16_t CountDownObject(int slot);
// Frees every slot (the space scene's set-up and close).
void ClearAllObjectSlots();

// Impulses of the collision step.
void ApplyImpulse(const FixedVector& impulse, int slot);
void ApplyHitImpulse(const FixedVector& lever, const FixedVector& impulse, int slot);
void ApplyTurnImpulse(const FixedVector& lever, const FixedVector& impulse, int slot);

// Every global of this module back to its start value (for tests that run one after another).
void ResetObjectsState();
