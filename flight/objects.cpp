/*
 * Holds the state of the objects in flight as parallel arrays indexed by slot, with the vector,
 * turning, measuring, slot and impulse routines that work on it. Vectors and axes are fixed point
 * with 256 as 1.0, and an object's orientation is its right, up and forward vectors. Impulses
 * change velocity and rotation rates; ApplyRotationRates later turns the axes by those rates and
 * lets them decay. The turn routines only store the angles still to turn, without moving the axes.
 * Measuring routines leave results in shared globals that the next measurement overwrites. A slot
 * is free while its class is CLASS_FREE, and RemoveObject puts it back in that state.
 */
#include "flight/objects.h"

#include "flight/ai_orders.h"
#include "flight/random.h"
#include "flight/ship_class.h"

#include <cstring>
#include <algorithm>
#include <iterator>

FixedVector aShipPosition[OBJECT_SLOTS];
FixedVector aShipVelocity[OBJECT_SLOTS];
FixedVector aShipRightVector[OBJECT_SLOTS];
FixedVector aShipUpVector[OBJECT_SLOTS];
FixedVector aShipForwardVector[OBJECT_SLOTS];
int32_t anShipSpeed[OBJECT_SLOTS];
// Turn rates per slot: TurnByImpulse adds to them and clamps them, ApplyRotationRates uses each as
// an angle and then decays it toward 0.
int16_t anObjectPitchRotation[OBJECT_SLOTS];
int16_t anObjectYawRotation[OBJECT_SLOTS];
int16_t anObjectRollRotation[OBJECT_SLOTS];
FixedVector aObjectViewPosition[OBJECT_SLOTS];
uint16_t anObjectDistance[OBJECT_SLOTS];
uint16_t anObjectLastDistance[OBJECT_SLOTS];
int32_t aeObjectType[OBJECT_SLOTS];
// CLASS_FREE here is what marks a slot as available to both allocators; the other arrays may still
// hold values of the object that last used the slot.
int32_t aeObjectClass[OBJECT_SLOTS];
// Counted down by CountDownObject; -1 means no countdown is running.
int16_t asObjectCounter[OBJECT_SLOTS];
int16_t asObjectSpriteFlip[OBJECT_SLOTS];
int16_t asObjectMass[OBJECT_SLOTS];
int16_t asObjectInertia[OBJECT_SLOTS];
uint16_t asObjectScreenScale[OBJECT_SLOTS];
int16_t asObjectScreenRoll[OBJECT_SLOTS];
int16_t asObjectDrawnX[OBJECT_SLOTS];
int16_t asObjectDrawnY[OBJECT_SLOTS];
int16_t asObjectScreenX[OBJECT_SLOTS];
int16_t asObjectScreenY[OBJECT_SLOTS];
int16_t asObjectSpriteFrame[OBJECT_SLOTS];
// RemoveObject sets the entry to null without freeing anything, so the art has to be owned
// elsewhere.
uint8_t* apObjectArt[OBJECT_SLOTS];
uint16_t asObjectDrawSize[OBJECT_SLOTS];
int16_t asObjectDamage[OBJECT_SLOTS];
int16_t asObjectFrameTimer[OBJECT_SLOTS];
int16_t asObjectAnimStep[OBJECT_SLOTS];
int16_t asObjectRadius[OBJECT_SLOTS];
int8_t acObjectLastContact[OBJECT_SLOTS];
int8_t acObjectOwner[OBJECT_SLOTS];

// The ship arrays have 10, 12 or 16 entries, not OBJECT_SLOTS (acShipTarget is the exception), so
// check a slot against the size of the array before indexing.
int32_t anShipAiFlags[12];
int32_t anShipFuel[12];
// Angles still to turn, written by TurnTowardVector and, for yaw, shifted by TurnAcrossPoint. They
// keep their old values when TurnTowardVector returns 1.
int16_t asShipYawToTurn[16];
int16_t asShipPitchToTurn[16];
int16_t asShipRollToTurn[16];
int32_t aeSpecialManeuver[12];
int32_t aeShipGoal[12];
int16_t asShipMaxSpeed[16];
int8_t acShipHullHits[10];
int16_t asShipAfterburnerTimer[16];
int16_t asShipMissionShip[10];
int8_t acShipSystemOut[16];
int8_t acShipLastAttacker[16];
int16_t asShipScriptWait[10];
WeaponLoadout aShipWeapons[10];
int8_t acShipPilot[16];
int8_t acShipTarget[OBJECT_SLOTS];
int8_t acShipThinkCountdown[16];
int8_t acShipThinkPeriod[16];
int8_t acShipAvoidSlot[16];
int32_t anShipAiLevel[12];
int8_t acPilotHitPoints[16];
int32_t aeShipObjective[12];
int8_t acShipRadioState[16];
int16_t asShipAvoidTimer[16];
int16_t asShipLeader[16];
int16_t aasShipArmor[10][4];
int16_t asShipWeaponEnergy[10];
int16_t asShipGoalShip[16];
int16_t asShipScriptCommand[16];
int8_t acShipManeuverStep[10];
FixedVector aShipDestination[10];
int32_t aeShipTactic[12];
int16_t aasShipShield[10][2];
int16_t aasShipShieldMax[10][2];
int8_t acShipEngineHeat[10];
int8_t acShipFear[16];
int32_t aeShipSide[12];
int8_t acShipHitAlert[16];
int8_t acShipAimMode[16];
int8_t acShipNavOrder[16];
int8_t acShipDecisionCount[16];
int32_t aeShipManeuver[12];
const int16_t* apShipScript[12];
FixedVector aShipFormationPoint[10];
int16_t asShipArtIndex[16];
int8_t acShipSystemDamage[16];
int8_t acShipEngineDamage[16];
uint8_t acShipNavPoint[16];
int16_t asShipThreat[10];
int16_t asShipThreatTime[10];
int16_t asShipFormationOffset[10][3];
int32_t anShipSituation[10];
int8_t acPlayerComponentDamage[9];
int16_t nSpaceFrame;
int32_t nArcadeState;

// Results of the last measurement. DistanceToPoint overwrites vEngageDelta, and so does every
// routine built on it, DistanceBetween included; read the values before measuring again.
FixedVector vEngageDelta;
FixedVector vEngageDirection;
int16_t nEngageGap;
int16_t nEngageFacing;
int16_t nEngageTargetFacing;
// Result of the last AllocShipSlot call, -1 when no ship slot was free.
int16_t nLastShipSlot = -1;
// This and nNavMarkerSlot name a live slot or are -1; RemoveObject resets them when that slot
// goes, so neither can point at a later object that reuses it.
int16_t nWingmanSlot = -1;
int16_t nNavMarkerSlot = -1;
// Every entry starts empty: a 0 would name the player's slot to the field clean-up.
uint8_t acFieldObjectSlot[FIELD_OBJECT_SLOTS] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
uint8_t* apShipViewArt[SHIP_SLOTS];

// Left by FindTouchingObject: the offset from the tested slot to the object it returned, or to the
// last one compared when it returned -1.
FixedVector vTouchDelta;

int16_t RandomSigned(int16_t lo, int16_t hi, int may_negate) {
    int16_t value = RandomBetween(lo, hi);
    // The sign takes a second random draw, made only when may_negate is set, so the flag also
    // changes how far the random sequence advances.
    if (may_negate && RandomBetween(0, 1) == 1) value = int16_t(-value);
    return value;
}

// Each component gets its own size between lo and hi and its own sign, then is scaled to fixed
// point. With lo 10 and hi 20 a component is between 10 and 20 or between -20 and -10, never
// nearer to 0. The limits apply per axis, so the vector itself can be longer than hi.
void RandomVecRange(int16_t lo, int16_t hi, FixedVector& out) {
    // Drawn x, then y, then z.
    int32_t x = RandomSigned(lo, hi, 1) * 256;
    int32_t y = RandomSigned(lo, hi, 1) * 256;
    int32_t z = RandomSigned(lo, hi, 1) * 256;
    out = {x, y, z};
}

void RandomVec(int16_t max, FixedVector& out) {
    RandomVecRange(0, max, out);
}

// Forward is the reference: it keeps its direction, right is rebuilt from up and forward, and up
// from forward and the new right. What was in right beforehand is discarded. This stops rounding
// errors from building up over many small turns. Up and forward must not be parallel, as their
// cross product would then be zero.
void OrthonormalizeShipAxes(int slot) {
    FixedVector& right = aShipRightVector[slot];
    FixedVector& up = aShipUpVector[slot];
    FixedVector& forward = aShipForwardVector[slot];
    FixedVector t;
    // The operand order sets the handedness: up (0, 1, 0) cross forward (0, 0, 1) gives right (1,
    // 0, 0). Swapping the operands would mirror the ship.
    VecCross(up, forward, t);
    right = t;
    VecCross(forward, right, t);
    up = t;
    VecNormalize(right);
    VecNormalize(up);
    VecNormalize(forward);
}

void PitchShip(int16_t angle, int slot) {
    PitchAxes(angle, aShipUpVector[slot], aShipForwardVector[slot]);
    OrthonormalizeShipAxes(slot);
}

void YawShip(int16_t angle, int slot) {
    YawAxes(angle, aShipRightVector[slot], aShipForwardVector[slot]);
    OrthonormalizeShipAxes(slot);
}

void RollShip(int16_t angle, int slot) {
    RollAxes(angle, aShipRightVector[slot], aShipUpVector[slot]);
    OrthonormalizeShipAxes(slot);
}

// Lines the axes up with the world's and stops any turning; 256 is a unit length. Position and
// velocity stay as they are.
void ResetShipOrientation(int slot) {
    aShipRightVector[slot] = {256, 0, 0};
    aShipUpVector[slot] = {0, 256, 0};
    aShipForwardVector[slot] = {0, 0, 256};
    anObjectPitchRotation[slot] = anObjectYawRotation[slot] = anObjectRollRotation[slot] = 0;
}

// Each rate turns the ship by its present value and only then decays, so a rate of 1 still has its
// effect. The order pitch, yaw, roll matters, because each turn is made about axes the previous
// one has already moved.
void ApplyRotationRates(int slot) {
    if (anObjectPitchRotation[slot] != 0) {
        PitchShip(anObjectPitchRotation[slot], slot);
        DecayToZero(anObjectPitchRotation[slot]);
    }
    if (anObjectYawRotation[slot] != 0) {
        YawShip(anObjectYawRotation[slot], slot);
        DecayToZero(anObjectYawRotation[slot]);
    }
    if (anObjectRollRotation[slot] != 0) {
        RollShip(anObjectRollRotation[slot], slot);
        DecayToZero(anObjectRollRotation[slot]);
    }
}

// Copies the axes only; the rotation rates of the target slot stay and will go on turning it.
void CopyShipOrientation(int from, int to) {
    aShipRightVector[to] = aShipRightVector[from];
    aShipUpVector[to] = aShipUpVector[from];
    aShipForwardVector[to] = aShipForwardVector[from];
}

// Turns the ship at once, unlike the TurnToward routines. The old up vector is kept as the hint
// for roll, so it must not be parallel to the new direction.
void AimShipAt(int slot, const FixedVector& point) {
    FixedVector direction;
    VecDelta(aShipPosition[slot], point, direction);
    ShrinkVector(direction);
    // Not yet of unit length; OrthonormalizeShipAxes normalises it after using it in the cross
    // products.
    aShipForwardVector[slot] = direction;
    OrthonormalizeShipAxes(slot);
}

void AimCameraAtShip(int slot) {
    AimShipAt(CAMERA_SLOT, aShipPosition[slot]);
}

// Projects the up vector of a on the plane of b's right and up axes and takes its angle from b's
// up. The arccosine gives only 0 to 180, so the sign of the right component picks the side: with
// a's up along b's right, the angle is 90 and 360 - 90 = 270 goes to NormalizeAngle.
int16_t GetRelativeRoll(int a, int b) {
    FixedVector v = {VecDot(aShipUpVector[a], aShipRightVector[b]),
                     VecDot(aShipUpVector[a], aShipUpVector[b]), 0};
    VecNormalize(v);
    int16_t angle = AcosDeg(v.y);
    return v.x < 0 ? NormalizeAngle(angle) : NormalizeAngle(int16_t(360 - angle));
}

// The dot products give the components along right (x), up (y) and forward (z), which is correct
// only while the axes are orthonormal.
void VecToShipFrame(const FixedVector& v, FixedVector& out, int slot) {
    FixedVector r = {VecDot(v, aShipRightVector[slot]), VecDot(v, aShipUpVector[slot]),
                     VecDot(v, aShipForwardVector[slot])};
    // Stored through a local so that out may be the same vector as v; writing directly would spoil
    // the input of the later dot products.
    out = r;
}

void AddAxisOffset(FixedVector& base, const FixedVector& axis, int16_t n) {
    if (n == 0) return;
    // A copy, because VecSetLength changes its argument and axis is usually a ship's live
    // orientation vector.
    FixedVector offset = axis;
    VecSetLength(offset, n);
    VecAdd(base, offset, base);
}

void ShipPointToWorld(FixedVector& out, int slot, int16_t right, int16_t up, int16_t forward) {
    out = aShipPosition[slot];
    AddAxisOffset(out, aShipRightVector[slot], right);
    AddAxisOffset(out, aShipUpVector[slot], up);
    AddAxisOffset(out, aShipForwardVector[slot], forward);
}

int16_t PointDistance(const FixedVector& a, const FixedVector& b) {
    FixedVector d;
    VecDelta(a, b, d);
    return SaturateToShort(VecLength(d));
}

// Distance from the slot's edge, not its centre, so it is negative when the point lies inside the
// radius. It also leaves the full offset in vEngageDelta, which MeasureToPoint depends on.
int16_t DistanceToPoint(int slot, const FixedVector& point) {
    VecDelta(aShipPosition[slot], point, vEngageDelta);
    return int16_t(SaturateToShort(VecLength(vEngageDelta)) - asObjectRadius[slot]);
}

// Gap between the two edges, negative when the radii overlap. A distance of 1000 with radii 50 and
// 80 gives 870.
int16_t DistanceBetween(int a, int b) {
    return int16_t(DistanceToPoint(a, aShipPosition[b]) - asObjectRadius[b]);
}

// (dot as int16) x 100 >> 8, rounding toward minus infinity.
static int16_t FacingPercent(const FixedVector& unit, const FixedVector& forward) {
    int32_t dot = int16_t(VecDot(unit, forward));
    // Unit vectors in line give a dot of 256 and so 100; 128 gives 50, a right angle 0 and the
    // opposite direction -100.
    return int16_t((dot * 100) >> 8);
}

void MeasureToPoint(int slot, const FixedVector& point) {
    // The slot's radius is taken off twice, once inside DistanceToPoint.
    nEngageGap = int16_t(DistanceToPoint(slot, point) - asObjectRadius[slot]);
    // Valid only because DistanceToPoint has just filled vEngageDelta; the delta itself stays
    // unnormalised for callers.
    vEngageDirection = vEngageDelta;
    VecNormalize(vEngageDirection);
    nEngageFacing = FacingPercent(vEngageDirection, aShipForwardVector[slot]);
}

// Measures both ways at once: how squarely the ship faces the target and how squarely the target
// faces the ship. As the ship's radius counts twice, a distance of 1000 with radii 50 and 80 gives
// a gap of 820, where DistanceBetween gives 870.
void MeasureEngagement(int ship, int target) {
    MeasureToPoint(ship, aShipPosition[target]);
    nEngageGap = int16_t(nEngageGap - asObjectRadius[target]);
    // Reversed so that the target's facing is measured toward the ship. The global stays reversed
    // afterwards, pointing from target to ship.
    VecNegate(vEngageDirection);
    nEngageTargetFacing = FacingPercent(vEngageDirection, aShipForwardVector[target]);
}

// Refreshes nEngageFacing alone; the gap, delta and direction globals still belong to the last
// full measurement.
int16_t FacingPercentToPoint(int slot, const FixedVector& point) {
    FixedVector unit;
    VecDelta(aShipPosition[slot], point, unit);
    VecNormalize(unit);
    nEngageFacing = FacingPercent(unit, aShipForwardVector[slot]);
    return nEngageFacing;
}

// Returns the lowest touching slot, not the nearest, or -1 when nothing touches. Slots whose class
// is 7 or less are passed over, as is the slot itself.
int FindTouchingObject(int slot) {
    for (int i = 0; i <= LAST_OBJECT_SLOT; ++i) {
        if (i == slot || aeObjectClass[i] <= 7) continue;
        VecDelta(aShipPosition[slot], aShipPosition[i], vTouchDelta);
        int16_t r = int16_t(asObjectRadius[slot] + asObjectRadius[i]);
        // Two fighters must come twice as close: radii 40 and 30 touch within 35 instead of 70.
        if (aeObjectClass[i] == CLASS_FIGHTER && aeObjectClass[slot] == CLASS_FIGHTER)
            r = int16_t(r >> 1);
        if (IsVectorWithin(vTouchDelta, r)) return i;
    }
    return -1;
}

// Turns a world direction into yaw and pitch still to turn, seen from the ship. Returns 1 for a
// zero direction, leaving the stored angles alone, otherwise 0. The aim mode chooses how the
// angles are found and also which one the offset changes: yaw in mode 1, pitch otherwise.
int TurnTowardVector(int slot, int16_t offset, const FixedVector& direction) {
    FixedVector r;
    VecToShipFrame(direction, r, slot);
    int yaw, pitch;
    if (acShipAimMode[slot] == 1) {
        VectorAngles angles;
        VecToAngles(r, angles);
        if (angles.length == 0) return 1;
        // The offset is taken off the size of the angle whatever its sign: with offset 10, a
        // heading of 30 becomes 20 and -30 becomes -20.
        yaw = angles.heading > 0 ? angles.heading - offset : angles.heading + offset;
        pitch = angles.elevation;
    } else {
        int32_t length = VecLength(r);
        if (length == 0) return 1;
        yaw = AsinDeg(FixedDiv(r.x, Len2D(r.x, r.z)));
        int e = AsinDeg(FixedDiv(r.y, length));
        pitch = -e;
        // The arcsines give the same angles for r.z and -r.z, so the sign of r.z has to tell ahead
        // from behind.
        if (r.z >= 0) {
            pitch = pitch > 0 ? pitch - offset : pitch + offset;
        } else {
            yaw = -yaw;
            pitch = -e > 0 ? 180 - e : -180 - e;
            pitch = pitch > 0 ? pitch - offset : pitch + offset;
        }
    }
    // Stored with the sign reversed. In the arcsine branch, with offset 0, a direction ahead and
    // 30 degrees to the right passes -30 to NormalizeAngle for yaw, and one 30 degrees above
    // passes 30 for pitch.
    asShipYawToTurn[slot] = NormalizeAngle(int16_t(-yaw));
    asShipPitchToTurn[slot] = NormalizeAngle(int16_t(-pitch));
    return 0;
}

int TurnTowardPoint(int slot, const FixedVector& point) {
    FixedVector direction;
    VecDelta(aShipPosition[slot], point, direction);
    return TurnTowardVector(slot, 0, direction);
}

int TurnTowardShip(int slot, int other) {
    return TurnTowardPoint(slot, aShipPosition[other]);
}

// The operands give the offset from the other ship to this one, so the ship is steered along the
// line that leads directly away.
int TurnAwayFromShip(int slot, int other) {
    FixedVector direction;
    VecSub(aShipPosition[slot], aShipPosition[other], direction);
    return TurnTowardVector(slot, 0, direction);
}

// Steers for a point behind the other ship, 500 beyond its radius: with radius 80 the offset along
// its forward vector is -580.
int TurnTowardTail(int slot, int other) {
    FixedVector point = aShipPosition[other];
    AddAxisOffset(point, aShipForwardVector[other], int16_t(-(asObjectRadius[other] + 500)));
    return TurnTowardPoint(slot, point);
}

int TurnTowardTop(int slot, int other) {
    FixedVector point = aShipPosition[other];
    AddAxisOffset(point, aShipUpVector[other], int16_t(asObjectRadius[other] + 500));
    return TurnTowardPoint(slot, point);
}

// Aims at the point first, then moves the yaw by 90 degrees through zero, so the point ends up
// abeam: 30 becomes -60 and -30 becomes 60. A yaw within 180 either way ends within 90, so it
// needs no second normalising.
int TurnAcrossPoint(int slot, const FixedVector& point) {
    int result = TurnTowardPoint(slot, point);
    int16_t& yaw = asShipYawToTurn[slot];
    yaw = int16_t(yaw >= 0 ? yaw - 90 : yaw + 90);
    return result;
}

int TurnAcrossShip(int slot, int other) {
    return TurnAcrossPoint(slot, aShipPosition[other]);
}

// Steers parallel to the other ship's nose, wherever that ship is. A slot of -1 returns 1, the
// same answer as for a direction of zero length.
int TurnToHeadingOf(int slot, int other) {
    if (other == -1) return 1;
    return TurnTowardVector(slot, 0, aShipForwardVector[other]);
}

// Finds a free ship slot but does not claim it: until the caller sets aeObjectClass, the next call
// returns the same slot. The search starts at 1, so slot 0 is never handed out.
int AllocShipSlot() {
    nLastShipSlot = -1;
    for (int slot = 1; slot < SHIP_SLOTS; ++slot) {
        if (aeObjectClass[slot] == CLASS_FREE) {
            nLastShipSlot = int16_t(slot);
            break;
        }
    }
    return nLastShipSlot;
}

// Like AllocShipSlot, this leaves claiming the slot to the caller, and returns -1 when all are
// taken. It does not touch nLastShipSlot.
int AllocObjectSlot() {
    for (int slot = FIRST_OTHER_SLOT; slot <= LAST_OBJECT_SLOT; ++slot) {
        if (aeObjectClass[slot] == CLASS_FREE) {
            // Clears the screen position left by the slot's last user before the new object has
            // been drawn.
            asObjectScreenX[slot] = OFF_SCREEN;
            return slot;
        }
    }
    return -1;
}

// Frees a slot and drops the references to it kept here. Numbers out of range are ignored, and
// removing a slot that is already free just writes the same values again.
void RemoveObject(int slot) {
    if (slot < 0 || slot >= OBJECT_SLOTS) return;
    asObjectScreenX[slot] = OFF_SCREEN;
    anObjectDistance[slot] = 0;
    if (nNavMarkerSlot == slot) nNavMarkerSlot = -1;
    if (nWingmanSlot == slot) nWingmanSlot = -1;
    // Stops at the first match, so a slot is expected to be listed at most once.
    for (uint8_t& field_slot : acFieldObjectSlot) {
        if (field_slot == slot) {
            field_slot = 255;
            break;
        }
    }
    // The ship arrays have no entries for the higher slots, so this test also keeps the writes
    // within bounds.
    if (slot < SHIP_SLOTS) {
        // Has to come before the class is set to CLASS_FREE below, since the class is what tells
        // that there is view art to free.
        if (aeObjectClass[slot] == CLASS_CAPITAL) FreeShipViewArt(slot);
        acShipPilot[slot] = -1;
        acShipRadioState[slot] = RADIO_STATE_NONE;
        aeShipSide[slot] = 2;
        aeShipManeuver[slot] = -1;
        asShipAvoidTimer[slot] = 0;
        anShipAiFlags[slot] = 0;
        acShipAvoidSlot[slot] = -1;
        asShipArtIndex[slot] = -1;
    }
    aeObjectClass[slot] = CLASS_FREE;
    apObjectArt[slot] = nullptr;
}

// Returns the value after counting. A counter of 2 gives 1, 0, -1 and then stays at -1, so 0 is
// seen exactly once.
int16_t CountDownObject(int slot) {
    if (asObjectCounter[slot] == -1) return -1;
    return --asObjectCounter[slot];
}

void ClearAllObjectSlots() {
    for (int slot = 0; slot < OBJECT_SLOTS; ++slot)
        RemoveObject(slot);
}

void ApplyImpulse(const FixedVector& impulse, int slot) {
    FixedVector delta;
    // Velocity changes by impulse over mass, with the mass brought to fixed point first: an
    // impulse of 512 (2.0) on mass 4 adds 128 (0.5). The mass must not be 0.
    VecDivScalar(impulse, int32_t(asObjectMass[slot]) * 256, delta);
    VecAdd(aShipVelocity[slot], delta, aShipVelocity[slot]);
}

// The turning half of an impulse at a lever point, with the given divisor.
static void TurnByImpulse(const FixedVector& a, const FixedVector& b, int32_t k, int slot) {
    anObjectRollRotation[slot] = int16_t(
        anObjectRollRotation[slot] + (FixedDiv(FixedMul(b.x, a.y) - FixedMul(b.y, a.x), k) >> 8));
    anObjectYawRotation[slot] = int16_t(
        anObjectYawRotation[slot] + (FixedDiv(FixedMul(b.x, a.z) - FixedMul(b.z, a.x), k) >> 8));
    anObjectPitchRotation[slot] = int16_t(
        anObjectPitchRotation[slot] + (FixedDiv(FixedMul(b.z, a.y) - FixedMul(b.y, a.z), k) >> 8));
    // Clamped after adding, because the rates build up over repeated impulses.
    ClampRotationRate(anObjectPitchRotation[slot]);
    ClampRotationRate(anObjectYawRotation[slot]);
    ClampRotationRate(anObjectRollRotation[slot]);
}

// Splits a hit into turning and pushing. The inertia over the radius is the divisor for the turn,
// so the radius must not be 0; the push along each axis shrinks as the lever moves away from that
// axis.
void ApplyHitImpulse(const FixedVector& lever, const FixedVector& impulse, int slot) {
    FixedVector a, b;
    VecToShipFrame(impulse, a, slot);
    VecToShipFrame(lever, b, slot);
    int32_t k = FixedDiv(int32_t(asObjectInertia[slot]) * 256, int32_t(asObjectRadius[slot]) * 256);
    TurnByImpulse(a, b, k, slot);
    int32_t m = FixedMul(362, int32_t(asObjectMass[slot]) * 256); // 362 = 256 x sqrt 2
    // With the lever on the x axis the 362 cancels and the push is a.x over mass: a.x 512 and mass
    // 4 give 128. A lever 181 off the axis halves that to 64. For a lever of at most unit length
    // the factor stays at 106 or more, so the push keeps its direction.
    FixedVector push = {FixedDiv(FixedMul(362 - Len2D(b.y, b.z), a.x), m),
                        FixedDiv(FixedMul(362 - Len2D(b.x, b.z), a.y), m),
                        FixedDiv(FixedMul(362 - Len2D(b.x, b.y), a.z), m)};
    // Added as computed in the ship's frame, without turning it back into world axes.
    VecAdd(aShipVelocity[slot], push, aShipVelocity[slot]);
    if (aeObjectClass[slot] == CLASS_FIGHTER) CheckSpinOut(slot);
}

// Turns the ship without changing its velocity.
void ApplyTurnImpulse(const FixedVector& lever, const FixedVector& impulse, int slot) {
    FixedVector a, b;
    VecToShipFrame(impulse, a, slot);
    VecToShipFrame(lever, b, slot);
    // 4668 is about 18.2 in fixed point, so the divisor is that much smaller than in
    // ApplyHitImpulse and the same lever and impulse turn the ship about 18 times as much.
    int32_t k = FixedDiv(int32_t(asObjectInertia[slot]) * 256,
                         FixedMul(int32_t(asObjectRadius[slot]) * 256, 4668));
    TurnByImpulse(a, b, k, slot);
    if (aeObjectClass[slot] == CLASS_FIGHTER) CheckSpinOut(slot);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetObjectsState() {
    std::fill(std::begin(aShipPosition), std::end(aShipPosition), FixedVector{});
    std::fill(std::begin(aShipVelocity), std::end(aShipVelocity), FixedVector{});
    std::fill(std::begin(aShipRightVector), std::end(aShipRightVector), FixedVector{});
    std::fill(std::begin(aShipUpVector), std::end(aShipUpVector), FixedVector{});
    std::fill(std::begin(aShipForwardVector), std::end(aShipForwardVector), FixedVector{});
    std::fill(std::begin(anShipSpeed), std::end(anShipSpeed), int32_t{});
    std::fill(std::begin(anObjectPitchRotation), std::end(anObjectPitchRotation), int16_t{});
    std::fill(std::begin(anObjectYawRotation), std::end(anObjectYawRotation), int16_t{});
    std::fill(std::begin(anObjectRollRotation), std::end(anObjectRollRotation), int16_t{});
    std::fill(std::begin(aObjectViewPosition), std::end(aObjectViewPosition), FixedVector{});
    std::fill(std::begin(anObjectDistance), std::end(anObjectDistance), uint16_t{});
    std::fill(std::begin(anObjectLastDistance), std::end(anObjectLastDistance), uint16_t{});
    std::fill(std::begin(aeObjectType), std::end(aeObjectType), int32_t{});
    std::fill(std::begin(aeObjectClass), std::end(aeObjectClass), int32_t{});
    std::fill(std::begin(asObjectCounter), std::end(asObjectCounter), int16_t{});
    std::fill(std::begin(asObjectSpriteFlip), std::end(asObjectSpriteFlip), int16_t{});
    std::fill(std::begin(asObjectMass), std::end(asObjectMass), int16_t{});
    std::fill(std::begin(asObjectInertia), std::end(asObjectInertia), int16_t{});
    std::fill(std::begin(asObjectScreenScale), std::end(asObjectScreenScale), uint16_t{});
    std::fill(std::begin(asObjectScreenRoll), std::end(asObjectScreenRoll), int16_t{});
    std::fill(std::begin(asObjectDrawnX), std::end(asObjectDrawnX), int16_t{});
    std::fill(std::begin(asObjectDrawnY), std::end(asObjectDrawnY), int16_t{});
    std::fill(std::begin(asObjectScreenX), std::end(asObjectScreenX), int16_t{});
    std::fill(std::begin(asObjectScreenY), std::end(asObjectScreenY), int16_t{});
    std::fill(std::begin(asObjectSpriteFrame), std::end(asObjectSpriteFrame), int16_t{});
    std::fill(std::begin(apObjectArt), std::end(apObjectArt), nullptr);
    std::fill(std::begin(asObjectDrawSize), std::end(asObjectDrawSize), uint16_t{});
    std::fill(std::begin(asObjectDamage), std::end(asObjectDamage), int16_t{});
    std::fill(std::begin(asObjectFrameTimer), std::end(asObjectFrameTimer), int16_t{});
    std::fill(std::begin(asObjectAnimStep), std::end(asObjectAnimStep), int16_t{});
    std::fill(std::begin(asObjectRadius), std::end(asObjectRadius), int16_t{});
    std::fill(std::begin(acObjectLastContact), std::end(acObjectLastContact), int8_t{});
    std::fill(std::begin(acObjectOwner), std::end(acObjectOwner), int8_t{});
    std::fill(std::begin(anShipAiFlags), std::end(anShipAiFlags), int32_t{});
    std::fill(std::begin(anShipFuel), std::end(anShipFuel), int32_t{});
    std::fill(std::begin(asShipYawToTurn), std::end(asShipYawToTurn), int16_t{});
    std::fill(std::begin(asShipPitchToTurn), std::end(asShipPitchToTurn), int16_t{});
    std::fill(std::begin(asShipRollToTurn), std::end(asShipRollToTurn), int16_t{});
    std::fill(std::begin(aeSpecialManeuver), std::end(aeSpecialManeuver), int32_t{});
    std::fill(std::begin(aeShipGoal), std::end(aeShipGoal), int32_t{});
    std::fill(std::begin(asShipMaxSpeed), std::end(asShipMaxSpeed), int16_t{});
    std::fill(std::begin(acShipHullHits), std::end(acShipHullHits), int8_t{});
    std::fill(std::begin(asShipAfterburnerTimer), std::end(asShipAfterburnerTimer), int16_t{});
    std::fill(std::begin(asShipMissionShip), std::end(asShipMissionShip), int16_t{});
    std::fill(std::begin(acShipSystemOut), std::end(acShipSystemOut), int8_t{});
    std::fill(std::begin(acShipLastAttacker), std::end(acShipLastAttacker), int8_t{});
    std::fill(std::begin(asShipScriptWait), std::end(asShipScriptWait), int16_t{});
    std::fill(std::begin(aShipWeapons), std::end(aShipWeapons), WeaponLoadout{});
    std::fill(std::begin(acShipPilot), std::end(acShipPilot), int8_t{});
    std::fill(std::begin(acShipTarget), std::end(acShipTarget), int8_t{});
    std::fill(std::begin(acShipThinkCountdown), std::end(acShipThinkCountdown), int8_t{});
    std::fill(std::begin(acShipThinkPeriod), std::end(acShipThinkPeriod), int8_t{});
    std::fill(std::begin(acShipAvoidSlot), std::end(acShipAvoidSlot), int8_t{});
    std::fill(std::begin(anShipAiLevel), std::end(anShipAiLevel), int32_t{});
    std::fill(std::begin(acPilotHitPoints), std::end(acPilotHitPoints), int8_t{});
    std::fill(std::begin(aeShipObjective), std::end(aeShipObjective), int32_t{});
    std::fill(std::begin(acShipRadioState), std::end(acShipRadioState), int8_t{});
    std::fill(std::begin(asShipAvoidTimer), std::end(asShipAvoidTimer), int16_t{});
    std::fill(std::begin(asShipLeader), std::end(asShipLeader), int16_t{});
    // Filled row by row, as iterating the outer array yields whole rows rather than numbers.
    for (auto& row : aasShipArmor)
        std::fill(std::begin(row), std::end(row), int16_t{});
    std::fill(std::begin(asShipWeaponEnergy), std::end(asShipWeaponEnergy), int16_t{});
    std::fill(std::begin(asShipGoalShip), std::end(asShipGoalShip), int16_t{});
    std::fill(std::begin(asShipScriptCommand), std::end(asShipScriptCommand), int16_t{});
    std::fill(std::begin(acShipManeuverStep), std::end(acShipManeuverStep), int8_t{});
    std::fill(std::begin(aShipDestination), std::end(aShipDestination), FixedVector{});
    std::fill(std::begin(aeShipTactic), std::end(aeShipTactic), int32_t{});
    for (auto& row : aasShipShield)
        std::fill(std::begin(row), std::end(row), int16_t{});
    for (auto& row : aasShipShieldMax)
        std::fill(std::begin(row), std::end(row), int16_t{});
    std::fill(std::begin(acShipEngineHeat), std::end(acShipEngineHeat), int8_t{});
    std::fill(std::begin(acShipFear), std::end(acShipFear), int8_t{});
    std::fill(std::begin(aeShipSide), std::end(aeShipSide), int32_t{});
    std::fill(std::begin(acShipHitAlert), std::end(acShipHitAlert), int8_t{});
    std::fill(std::begin(acShipAimMode), std::end(acShipAimMode), int8_t{});
    std::fill(std::begin(acShipNavOrder), std::end(acShipNavOrder), int8_t{});
    std::fill(std::begin(acShipDecisionCount), std::end(acShipDecisionCount), int8_t{});
    std::fill(std::begin(aeShipManeuver), std::end(aeShipManeuver), int32_t{});
    std::fill(std::begin(apShipScript), std::end(apShipScript), nullptr);
    std::fill(std::begin(aShipFormationPoint), std::end(aShipFormationPoint), FixedVector{});
    std::fill(std::begin(asShipArtIndex), std::end(asShipArtIndex), int16_t{});
    std::fill(std::begin(acShipSystemDamage), std::end(acShipSystemDamage), int8_t{});
    std::fill(std::begin(acShipEngineDamage), std::end(acShipEngineDamage), int8_t{});
    std::fill(std::begin(acShipNavPoint), std::end(acShipNavPoint), uint8_t{});
    std::fill(std::begin(asShipThreat), std::end(asShipThreat), int16_t{});
    std::fill(std::begin(asShipThreatTime), std::end(asShipThreatTime), int16_t{});
    for (auto& row : asShipFormationOffset)
        std::fill(std::begin(row), std::end(row), int16_t{});
    std::fill(std::begin(anShipSituation), std::end(anShipSituation), int32_t{});
    std::fill(std::begin(acPlayerComponentDamage), std::end(acPlayerComponentDamage), int8_t{});
    nSpaceFrame = {};
    nArcadeState = {};
    vEngageDelta = {};
    vEngageDirection = {};
    nEngageGap = {};
    nEngageFacing = {};
    nEngageTargetFacing = {};
    // These three start at -1 because 0 is a valid slot number.
    nLastShipSlot = -1;
    nWingmanSlot = -1;
    nNavMarkerSlot = -1;
    std::fill(std::begin(acFieldObjectSlot), std::end(acFieldObjectSlot), uint8_t{255});
    // Only drops the pointers; FreeShipViewArt is not called here.
    std::fill(std::begin(apShipViewArt), std::end(apShipViewArt), nullptr);
    vTouchDelta = {};
}
