/*
 * Turns rows of the ship class table into live slot state and keeps that state within the row's
 * limits. The Create functions obtain a slot, InitObjectSlot copies the row into the slot arrays,
 * and the speed, turn and loadout functions then work on those arrays. The maximum speed is cached
 * in asShipMaxSpeed, so a change to fuel, engine damage or pilot takes effect only once
 * UpdateShipMaxSpeed has run. Slot 0 is special: its weapon selection is kept here too, and its
 * speed changes are first offered to the replay.
 */
#include "flight/ship_class.h"

#include "coop/coop_services.h"
#include "engine/memory.h"
#include "flight/ai_maneuver.h"
#include "flight/ai_ship_state.h"
#include "flight/flight_loop.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "platform/events.h"

#include <algorithm>
#include <cstring>
#include <iterator>

const ShipClass* aShipClass = kShipClassTable;
uint8_t* apShipClassArt[SHIP_CLASS_ROWS];
uint8_t* apShipClassTargetArt[SHIP_CLASS_ROWS];
const uint8_t* apShipClassFrameTable[SHIP_CLASS_ROWS];
const int16_t (*aMountPoint)[3] = kMountPoint;

// The two selections differ in kind: the gun is held as an object type, the missile as a mount
// index into slot 0's loadout. -1 means none.
int32_t nSelectedGunClass = -1;
int32_t nSelectedMissile = -1;

// Parallel arrays: entry i of both describes one candidate, and only the first cCandidateCount
// entries count.
int8_t acCandidateSlot[CANDIDATE_LIST_SIZE];
int16_t asCandidateKey[CANDIDATE_LIST_SIZE];
int8_t cCandidateCount = 0;

static const ShipClass& RowOf(int slot) {
    return aShipClass[aeObjectType[slot]];
}

static int16_t Abs16(int16_t v) {
    return int16_t(v < 0 ? -v : v);
}

// A third more for the named aces: v + trunc(v / 3).
static int32_t AceBonus(int32_t v) {
    return v + v / 3;
}

int16_t GetShipTopSpeed(int slot) {
    int32_t top = RowOf(slot).top_speed;
    // The slot test comes first because acShipPilot is indexed by ship slots only. A top speed of
    // 250 becomes 250 + 83 = 333 for pilots 9 and up.
    if (slot < SHIP_SLOTS && acShipPilot[slot] >= 9) top = AceBonus(top);
    return int16_t(top);
}

void UpdateShipMaxSpeed(int slot) {
    // Each level of engine damage costs a quarter: top speed 300 at level 1 gives (3 * 300) >> 2 =
    // 225, and level 4 gives 0. Without fuel the limit is 5 whatever the damage.
    int16_t speed = anShipFuel[slot] >= 1
                        ? int16_t(((4 - acShipEngineDamage[slot]) * GetShipTopSpeed(slot)) >> 2)
                        : int16_t(5);
    if (speed == asShipMaxSpeed[slot]) return;
    asShipMaxSpeed[slot] = speed;
    // A zero change still runs the clamp, which brings the current speed under a lowered limit.
    ChangeShipSpeed(slot, 0);
}

void BurnShipFuel(int slot, int32_t amount) {
    anShipFuel[slot] -= amount;
    // Outside the demo an empty tank does not lower the limit here; that waits for the next
    // UpdateShipMaxSpeed call.
    if (nbl_demo_running() && anShipFuel[slot] <= 0) UpdateShipMaxSpeed(slot);
}

void DamageShipEngine(int slot, int delta, int limit) {
    int level = acShipEngineDamage[slot] + delta;
    // A negative delta repairs. A level already above limit is pulled down to it, and the floor of
    // 0 is applied last.
    if (level > limit) level = limit;
    if (level < 0) level = 0;
    acShipEngineDamage[slot] = int8_t(level);
    UpdateShipMaxSpeed(slot);
}

int32_t GetShipAcceleration(int slot) {
    int32_t acceleration = RowOf(slot).acceleration;
    if (slot < SHIP_SLOTS) {
        int pilot = acShipPilot[slot];
        // Pilots 1-7 gain the ace bonus only while the demo runs, pilots above 8 gain it at any
        // time, and 0 and 8 never do.
        if (pilot > 8 || (nbl_demo_running() && pilot >= 1 && pilot <= 7))
            acceleration = AceBonus(acceleration);
    }
    return acceleration;
}

void MountPointToWorld(int slot, int mount, FixedVector& out) {
    const int16_t* offset = aMountPoint[mount];
    const FixedVector& right = aShipRightVector[slot];
    const FixedVector& up = aShipUpVector[slot];
    const FixedVector& forward = aShipForwardVector[slot];
    // Whole-unit offsets times 8.8 axis components: plain integer products.
    out.x = aShipPosition[slot].x + right.x * offset[0] + up.x * offset[1] + forward.x * offset[2];
    out.y = aShipPosition[slot].y + right.y * offset[0] + up.y * offset[1] + forward.y * offset[2];
    out.z = aShipPosition[slot].z + right.z * offset[0] + up.z * offset[1] + forward.z * offset[2];
}

void PlaceAtMount(int mount, int object_slot, int ship_slot) {
    // Only the position and owner are set; velocity and orientation stay as they were.
    MountPointToWorld(ship_slot, mount, aShipPosition[object_slot]);
    acObjectOwner[object_slot] = int8_t(ship_slot);
}

// Types whose art another variant shares when only one set is loaded.
static int SharedArtType(int type) {
    switch (type) {
    case 35:
        return 34;
    case 37:
        return 36;
    case 39:
        return 38;
    case 43:
        return 41;
    case 44:
        return 47;
    case 49:
        return 48;
    case 50:
        return 48;
    default:
        return type;
    }
}

void InitObjectSlot(int slot, int type, int owner) {
    if (type == TYPE_DUST) {
        // Dust gets only its type and class, so the slot's other arrays keep what the last object
        // left there.
        aeObjectType[slot] = TYPE_DUST;
        aeObjectClass[slot] = CLASS_DUST;
        return;
    }
    // The type itself is replaced, not just the art: a 35 without art becomes a 34 in aeObjectType
    // and takes its radius, mass and speeds from row 34.
    if (!apShipClassArt[type] && !nbl_demo_running()) type = SharedArtType(type);
    const ShipClass& row = aShipClass[type];
    aeObjectType[slot] = type;
    aeObjectClass[slot] = row.object_class;
    // Type 40 borrows the art of 34 but, unlike the shared types above, keeps its own type and
    // row.
    apObjectArt[slot] = apShipClassArt[type == 40 ? 34 : type];
    ResetShipOrientation(slot);
    asObjectRadius[slot] = row.radius;
    asObjectMass[slot] = row.mass;
    asObjectDrawSize[slot] = row.draw_size;
    asObjectInertia[slot] = row.inertia;
    asObjectDamage[slot] = 0;
    acObjectOwner[slot] = int8_t(owner);
    asObjectSpriteFlip[slot] = 0;
    acObjectLastContact[slot] = -1;
    asObjectScreenRoll[slot] = 0;

    // The order of the class values matters: those below CLASS_MISSILE finish here, missiles
    // finish after getting a frame and a target, and only higher classes get shields, armor, fuel
    // and weapons.
    if (row.object_class < CLASS_MISSILE) {
        if (row.sequence) {
            asObjectFrameTimer[slot] = 1;
            asObjectAnimStep[slot] = 0;
            StepAnimation(slot);
        } else {
            // For a class without an animation sequence, the max_pitch column holds the fixed
            // sprite frame instead of a turn limit.
            asObjectSpriteFrame[slot] = row.max_pitch;
        }
        return;
    }
    asObjectSpriteFrame[slot] = 0;
    acShipTarget[slot] = -1;
    if (row.object_class == CLASS_MISSILE) return;

    aasShipShield[slot][0] = aasShipShieldMax[slot][0] = row.shield_front;
    aasShipShield[slot][1] = aasShipShieldMax[slot][1] = row.shield_rear;
    std::memcpy(aasShipArmor[slot], row.armor, sizeof row.armor);
    anShipFuel[slot] = row.fuel;
    acShipEngineDamage[slot] = 0;
    acShipHullHits[slot] = 0;
    // Needs the fuel and engine damage set just above. It also reads acShipPilot, which is not set
    // here, so a pilot assigned later needs another UpdateShipMaxSpeed call for the ace bonus to
    // count.
    UpdateShipMaxSpeed(slot);
    acPilotHitPoints[slot] = 4;
    aShipWeapons[slot] = row.loadout;

    if (slot == 0) {
        nSelectedGunClass = -1;
        nSelectedMissile = -1;
        const WeaponLoadout& loadout = aShipWeapons[0];
        // Walking backwards lets the lowest ready mount win: with ready guns at mounts 0 and 2,
        // the type at mount 0 is written last. A ready value of 0 means ready.
        for (int i = loadout.count - 1; i >= 0; --i) {
            const WeaponMount& mount = loadout.mounts[i];
            if (mount.ready != 0) continue;
            if (aShipClass[mount.type].object_class == CLASS_GUN_SHOT)
                nSelectedGunClass = mount.type;
            else
                nSelectedMissile = i;
        }
    }
    acShipLastAttacker[slot] = -1;
    asShipWeaponEnergy[slot] = 100;
}

int CreateObjectInSlot(int slot, int type, int owner) {
    // Passing -1 through lets callers hand over a failed slot search unchecked.
    if (slot == -1) return -1;
    InitObjectSlot(slot, type, owner);
    VecZero(aShipPosition[slot]);
    VecZero(aShipVelocity[slot]);
    return slot;
}

int FindDustSlot() {
    for (int slot = 34; slot <= 41; ++slot)
        if (aeObjectClass[slot] == CLASS_DUST) return slot;
    return -1;
}

int CreateObject(int type, int owner) {
    int slot = AllocObjectSlot();
    // When no slot is free, only objects owned by slot 0 may take over a dust slot; for other
    // owners the creation fails with -1.
    if (slot == -1 && owner == 0) slot = FindDustSlot();
    return CreateObjectInSlot(slot, type, owner);
}

int CreateShip(int type, int owner) {
    int slot = AllocShipSlot();
    if (slot == -1) return -1;
    CreateObjectInSlot(slot, type, owner);
    // Side 2 is only a starting value; a caller wanting another side must set it afterwards.
    aeShipSide[slot] = 2;
    return slot;
}

int LoadoutHasReady(const WeaponLoadout& loadout, int32_t object_class) {
    for (int i = 0; i < loadout.count && i < LOADOUT_MOUNTS; ++i) {
        const WeaponMount& mount = loadout.mounts[i];
        if (mount.ready == 0 && aShipClass[mount.type].object_class == object_class) return 1;
    }
    return 0;
}

void RemoveLoadoutMount(int slot, int mount) {
    WeaponLoadout& loadout = aShipWeapons[slot];
    if (mount < 0 || mount >= loadout.count || loadout.count > LOADOUT_MOUNTS) return;
    // Type and class must be read before the shift, which overwrites this entry. Removing mount 1
    // of 3 copies mount 2 down to 1 and leaves a count of 2.
    int32_t type = loadout.mounts[mount].type;
    int32_t object_class = aShipClass[type].object_class;
    int old_count = loadout.count;
    for (int i = mount; i + 1 < old_count; ++i)
        loadout.mounts[i] = loadout.mounts[i + 1];
    if (old_count < LOADOUT_MOUNTS) loadout.mounts[old_count].ready = 1;
    loadout.count = int8_t(old_count - 1);

    if (slot != 0) return;
    // A new selection is sought only when no ready mount of the removed weapon's class is left.
    if (!LoadoutHasReady(loadout, object_class)) {
        if (object_class == CLASS_GUN_SHOT) {
            SelectNextGun();
        } else {
            nSelectedMissile = -1;
            SelectNextMissile(type);
        }
    }
    RedrawWeaponsPageIfShown();
}

void ChangeShipSpeed(int slot, int32_t delta) {
    // When the replay call returns true for slot 0, the speed is left untouched here.
    if (slot == 0 && replay_note_pilot_action(ACTION_SET_SPEED, delta)) return;
    int32_t speed = anShipSpeed[slot] + delta;
    // The limit is in whole units and the speed in 1/256 units, so a limit of 225 caps anShipSpeed
    // at 57600.
    int32_t top = int32_t(asShipMaxSpeed[slot]) * 256;
    if (speed > top) speed = top;
    if (speed < 0) speed = 0;
    anShipSpeed[slot] = speed;
}

void SteerShipSpeed(int slot, int32_t target) {
    int32_t a = GetShipAcceleration(slot);
    if (anShipAiFlags[slot] & 2) a *= 2;
    int32_t d = target - anShipSpeed[slot];
    // A gap no larger than the acceleration is closed exactly; a larger one is cut to one step
    // towards the target, so the speed does not overshoot and swing around it.
    if (a < AbsOf(d)) d = FixedMul(SignTimes256(d), a);
    ChangeShipSpeed(slot, d);
}

void SetVelocityFromSpeed(int slot) {
    // The velocity is rebuilt from the forward axis, so any sideways motion is lost; call it after
    // the orientation or speed has changed.
    VecScale(aShipForwardVector[slot], anShipSpeed[slot], aShipVelocity[slot]);
}

int16_t ShipSpeedUnits(int slot) {
    // Measured from the velocity vector, not from anShipSpeed, and saturated so that a very long
    // vector cannot wrap to a negative speed.
    return SaturateToShort(VecLength(aShipVelocity[slot]));
}

void ClearTurns(int slot) {
    asShipYawToTurn[slot] = asShipPitchToTurn[slot] = asShipRollToTurn[slot] = 0;
}

// Moves one axis's rate towards its remaining turn, then takes the new rate off that turn. The
// total is the sum of the gaps between rate and turn over all three axes; when it is 0, the rates
// already match and stay as they are.
void TurnRateToward(int16_t& rate, int16_t& to_turn, int16_t total, int16_t max_rate) {
    if (total != 0) {
        // Takes the shorter way round: 270 becomes -90 and -200 becomes 160.
        if (to_turn > 180)
            to_turn = int16_t(to_turn - 360);
        else if (to_turn <= -181)
            to_turn = int16_t(to_turn + 360);
        // The axis gets a share of max_rate in proportion to its gap: with max_rate 10, rate 0, 30
        // to turn and a total of 40, f is 7, so the rate becomes 7 and 23 remain.
        int f = (max_rate * Abs16(int16_t(rate - to_turn))) / total;
        if (f < 1) f = 1;
        if (!(rate == to_turn && f >= Abs16(to_turn))) {
            int step;
            if (to_turn > 0) {
                step = std::min(to_turn, int16_t(f)) - rate;
                // Limits the change as well as the rate, so a reversal takes several calls: from
                // -7 towards +7 with f = 7, the rate first goes to 0.
                step = std::max(std::min(step, f), -f);
            } else {
                step = std::max(to_turn, int16_t(-f)) - rate;
                step = std::min(std::max(step, -f), f);
            }
            rate = int16_t(rate + step);
        }
    }
    // The remainder stops at 0 instead of changing sign. While the rate still points the other
    // way, the remainder grows: 30 to turn at rate -3 becomes 33.
    if (to_turn > 0)
        to_turn = int16_t(std::max(to_turn - rate, 0));
    else if (to_turn < 0)
        to_turn = int16_t(std::min(to_turn - rate, 0));
}

void SteerShipTurns(int slot) {
    if (aeSpecialManeuver[slot] == 8) {
        if (anShipAiFlags[slot] & 2) {
            // The tumble's own end: the sticky rule would refuse a lower kind.
            aeSpecialManeuver[slot] = -1;
        } else {
            // A tumble ends only once the counter stands at -1 and the skill check passes; even
            // then steering resumes with the next call.
            if (asObjectCounter[slot] == -1 && PassesSkillCheck(slot, 7))
                aeSpecialManeuver[slot] = -1;
            return;
        }
    }
    const ShipClass& row = RowOf(slot);
    // Summed before any axis is changed, so all three shares are measured against the same total.
    int16_t total = int16_t(Abs16(int16_t(anObjectYawRotation[slot] - asShipYawToTurn[slot])) +
                            Abs16(int16_t(anObjectPitchRotation[slot] - asShipPitchToTurn[slot])) +
                            Abs16(int16_t(anObjectRollRotation[slot] - asShipRollToTurn[slot])));
    TurnRateToward(anObjectPitchRotation[slot], asShipPitchToTurn[slot], total, row.max_pitch);
    TurnRateToward(anObjectYawRotation[slot], asShipYawToTurn[slot], total, row.max_yaw);
    TurnRateToward(anObjectRollRotation[slot], asShipRollToTurn[slot], total, row.max_roll);
}

void CheckSpinOut(int slot) {
    if (slot == 0 || aeSpecialManeuver[slot] == 9) return;
    const ShipClass& row = RowOf(slot);
    int16_t rates = int16_t(Abs16(anObjectPitchRotation[slot]) + Abs16(anObjectYawRotation[slot]) +
                            Abs16(anObjectRollRotation[slot]));
    int16_t limits = int16_t(row.max_pitch + row.max_roll + row.max_yaw);
    if (limits == 0) return; // a type that cannot turn cannot spin out
    // Whole division: rates below the combined limits test level 0, while rates of 90 against
    // limits of 40 test level 2.
    if (!PassesSkillCheck(slot, rates / limits)) {
        SetSpecialManeuver(slot, 8);
        // Gives a counter of 5 to 11, since RandomUpTo includes its upper bound.
        asObjectCounter[slot] = int16_t(RandomUpTo(6) + 5);
    }
}

// Sorts by ascending key, moving slots along with their keys. Equal keys may change order: keys 5,
// 5, 3 swap the first with the last, which puts the first 5 behind the second.
void SortCandidateList() {
    for (int i = 0; i + 1 < cCandidateCount; ++i) {
        for (int j = i + 1; j < cCandidateCount; ++j) {
            if (asCandidateKey[j] < asCandidateKey[i]) {
                std::swap(asCandidateKey[i], asCandidateKey[j]);
                std::swap(acCandidateSlot[i], acCandidateSlot[j]);
            }
        }
    }
}

// View art comes from the game heap like every loaded block.
void FreeShipViewArt(int slot) {
    FreeAndClear(&apShipViewArt[slot]);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetShipClassState() {
    aShipClass = kShipClassTable;
    // Only the pointers are cleared; the art blocks they point to are not freed here.
    std::fill(std::begin(apShipClassArt), std::end(apShipClassArt), nullptr);
    std::fill(std::begin(apShipClassTargetArt), std::end(apShipClassTargetArt), nullptr);
    std::fill(std::begin(apShipClassFrameTable), std::end(apShipClassFrameTable), nullptr);
    nSelectedGunClass = -1;
    nSelectedMissile = -1;
    std::fill(std::begin(acCandidateSlot), std::end(acCandidateSlot), int8_t{});
    std::fill(std::begin(asCandidateKey), std::end(asCandidateKey), int16_t{});
    cCandidateCount = 0;
}
