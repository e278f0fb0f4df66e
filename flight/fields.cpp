/*
 * Fills the space around the player with asteroids or mines while the player is within a mission
 * field. CheckFieldEntry compares slot 0's position with the field table and sets or clears
 * pCurrentField, on which the rest depends. While it is set, UpdateField refreshes the player's
 * speed, services the objects named in acFieldObjectSlot in turn, and may spawn one more to
 * replace those that fell behind. A spawn picks a point ahead of the player, using the scratch
 * slot for its axes, then gives the object its type, heading and speed. In the intro the camera
 * stands in for the player and carries the field along with it.
 */
#include "flight/fields.h"

#include "audio/audio_services.h"
#include "engine/shape.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/autopilot.h"
#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/coop.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "flight/weapons.h"
#include "platform/console.h"

#include <algorithm>
#include <iterator>

MissionField aMissionField[MISSION_FIELDS];
int16_t sMissionFieldCount = 0;
// Null when no field is in force, otherwise an entry of aMissionField, so subtracting the table's
// start gives the field's index.
MissionField* pCurrentField = nullptr;
int16_t sFieldObjectCount = 0;
// Refreshed at the start of UpdateField, before the range test, the spawn chance and the intercept
// times read it.
int16_t sFieldPlayerSpeed = 0;
int32_t bIntroFieldFlight = 0;

namespace {

constexpr int32_t UNIT = 256; // 8.8
// Equals uint8_t(-1), so a failed SpawnFieldObject stored in an entry marks that entry empty with
// no separate test. Cast back to int8_t it is -1 again, which RemoveFieldObject takes as no
// object.
constexpr uint8_t EMPTY_ENTRY = 255;
// Must stay above SPAWN_NEAREST, or PickFieldSpawnPoint would reject the points it makes.
constexpr int16_t SPAWN_DISTANCE = 3050;
constexpr int16_t SPAWN_NEAREST = 3000; // a spawn point closer to the player is not used
constexpr int16_t ENEMY_CALM_RANGE = 16000;
constexpr int16_t MINE_HOMING_DISTANCE = 1501; // projected distance
constexpr int16_t MINE_HOMING_TOP_SPEED = 19;
constexpr int32_t MINE_GRID = 200; // raw
constexpr int16_t CHIP_LIFE = 40;

// The cockpits' windows on the space view: the pitch window (exclusive bounds) in which a new
// asteroid may come straight at the player, and its time to the player.
struct CockpitSpawnWindow {
    int16_t pitch_lo, pitch_hi;
    int16_t intercept_steps;
};
// Indexed by cCockpitType, 0 to 3. With the bounds exclusive, the first row accepts pitches -9 to
// 3.
constexpr CockpitSpawnWindow kCockpitSpawnWindow[4] = {
    {-10, 4, 56}, {-8, 8, 52}, {-12, 8, 75}, {-8, 8, 73}};
constexpr int16_t OTHER_VIEW_INTERCEPT_STEPS = 65;

int16_t Abs16(int16_t v) {
    return int16_t(v < 0 ? -v : v);
}

// The whole-unit radius a field is entered within, kept in range for very large fields.
int16_t EntryRadius(const MissionField& field) {
    return int16_t(std::min<int32_t>(int32_t(field.radius) + FIELD_ENTRY_MARGIN, 32767));
}

// position + velocity x steps.
FixedVector PlaceAfter(int slot, int32_t steps) {
    FixedVector travel, out;
    VecScale(aShipVelocity[slot], steps * UNIT, travel);
    VecAdd(aShipPosition[slot], travel, out);
    return out;
}

} // namespace

// A full table ignores further fields.
void AddMissionField(int32_t type, const FixedVector& centre, int16_t radius, int16_t count) {
    if (sMissionFieldCount > MISSION_FIELDS - 1) return;
    MissionField& field = aMissionField[sMissionFieldCount++];
    field.type = type;
    field.centre = centre;
    field.radius = radius;
    field.radius_copy = radius;
    field.count = count;
}

// While one field is in force the others are not tested, so where two overlap the player stays in
// the first until leaving it. The same radius serves for entering and leaving.
void CheckFieldEntry() {
    if (bIntroFieldFlight) return;
    if (!pCurrentField) {
        const int count = std::min<int>(sMissionFieldCount, MISSION_FIELDS);
        for (int i = 0; i < count; ++i) {
            if (IsPointNear(&aShipPosition[0], aMissionField[i].centre,
                            EntryRadius(aMissionField[i]))) {
                EnterField(i);
                LogPrintf("Field %d entered: %s\n", i,
                          aMissionField[i].type == TYPE_ASTEROID_FIELD ? "asteroids" : "mines");
                return;
            }
        }
        return;
    }
    if (!IsPointNear(&aShipPosition[0], pCurrentField->centre, EntryRadius(*pCurrentField))) {
        LogPrintf("Field %d left\n", int(pCurrentField - aMissionField));
        ClearField();
    }
}

// An index outside the table still clears the old field and leaves none in force. pCurrentField
// has to be set before the spawns, because a spawn point is accepted only inside the current
// field's radius.
void EnterField(int index) {
    ClearField();
    if (index < 0 || index >= MISSION_FIELDS) return;
    pCurrentField = &aMissionField[index];
    for (int entry = 1; entry <= 3; ++entry)
        acFieldObjectSlot[entry] = uint8_t(SpawnFieldObject());
}

void ClearField() {
    for (uint8_t& entry : acFieldObjectSlot) {
        RemoveFieldObject(int8_t(entry));
        entry = EMPTY_ENTRY;
    }
    pCurrentField = nullptr;
}

// The count is lowered for an empty entry too, as when ClearField walks the whole table, hence the
// floor at zero.
void RemoveFieldObject(int slot) {
    // An empty entry comes as -1, which is also the sound mark of the unplaced sounds.
    if (IsObjectSlot(slot)) {
        anSlotSoundPlaying[slot] = 0;
        RemoveObject(slot);
    }
    sFieldObjectCount = int16_t(std::max(0, sFieldObjectCount - 1));
}

// The class test leaves a slot alone once it holds something other than dust.
void FreeDustSlot(int slot) {
    if (aeObjectClass[slot] == CLASS_DUST) aeObjectClass[slot] = CLASS_FREE;
}

void UpdateField() {
    if (!pCurrentField) return;
    if (bIntroFieldFlight)
        IntroFieldFollowCamera();
    else
        sFieldPlayerSpeed = ShipSpeedUnits(0);
    int free_entry = -1;
    for (int entry = 0; entry < FIELD_OBJECT_SLOTS; ++entry) {
        if (acFieldObjectSlot[entry] == EMPTY_ENTRY)
            free_entry = entry;
        else
            ServiceFieldObject(acFieldObjectSlot[entry], entry);
    }
    // At most one spawn per call, into the last empty entry found, and likelier the faster the
    // player flies: the threshold is 30 at rest and 130 at speed 100, against a draw up to 215. A
    // failed spawn leaves the entry empty for a later try.
    if (free_entry != -1 && RandomUpTo(215) < sFieldPlayerSpeed + 30)
        acFieldObjectSlot[free_entry] = uint8_t(SpawnFieldObject());
}

// The clock's remainder picks one entry at a time, which spreads the range tests over
// FIELD_SERVICE_PERIOD counts.
void ServiceFieldObject(int slot, int entry) {
    if (FieldServiceClock(coop_is_on()) % FIELD_SERVICE_PERIOD != entry) return;
    if (!FieldObjectInRange(slot)) {
        RemoveFieldObject(slot);
        return;
    }
    // The speed limit keeps the push from being repeated without end: a mine drifting at 2 leaves
    // its first push at roughly 18 to 22, and above 19 it gets no more.
    if (aeObjectType[slot] == ROW_FIELD_MINE && asObjectScreenX[slot] != OFF_SCREEN &&
        anObjectDistance[slot] >= MINE_HOMING_DISTANCE &&
        ShipSpeedUnits(slot) <= MINE_HOMING_TOP_SPEED)
        MineHomeIn(slot);
}

uint16_t FieldServiceClock(int coop_on) {
    // Unsigned: the step counter past 32767 would give negative remainders, and entries 1 to 19
    // would never come round again.
    return coop_on ? uint16_t(nSpaceFrame) : nDrawnFrames;
}

// An object off screen is kept within a range that depends on the player's speed, with 4300 and
// 3100 as its ends; one on screen gets the fixed margin instead.
int16_t FieldObjectInRange(int slot) {
    const int16_t range = asObjectScreenX[slot] != OFF_SCREEN
                              ? FIELD_ENTRY_MARGIN
                              : int16_t(Interpolate(0, 20, sFieldPlayerSpeed, 4300, 3100));
    return int16_t(IsPointNear(&aShipPosition[0], aShipPosition[slot], range));
}

// Aims at where the player will be in 20 steps at the present velocity. The push is added to the
// mine's own drift rather than replacing it.
void MineHomeIn(int slot) {
    AimShipAt(slot, PlaceAfter(0, 20));
    FixedVector push;
    VecScale(aShipForwardVector[slot], 20 * UNIT, push);
    VecAdd(aShipVelocity[slot], push, aShipVelocity[slot]);
    LogPrintf("Mine in slot %d homes in on the player\n", slot);
}

int SpawnFieldObject() {
    const int slot = AllocObjectSlot();
    if (slot == -1) return -1;
    FixedVector point;
    int ahead = 0;
    if (!PickFieldSpawnPoint(point, ahead)) return -1;
    InitFieldObject(slot, point, ahead);
    return slot;
}

// Returns nonzero when the point lies inside the current field and not too near the player.
// Overwrites the scratch slot's axes and position, so nothing may be kept there across a call;
// `ahead` tells InitFieldObject to make an intercept.
int16_t PickFieldSpawnPoint(FixedVector& point, int& ahead) {
    CopyShipOrientation(0, SCRATCH_SLOT);
    aShipPosition[SCRATCH_SLOT] = aShipPosition[0];
    int16_t pitch = RandomPlusMinus(20);
    int16_t yaw = RandomPlusMinus(35);
    ahead = 0;
    if (eViewMode == VIEW_FRONT && cCockpitType >= 0 && cCockpitType <= 3) {
        const CockpitSpawnWindow& window = kCockpitSpawnWindow[int(cCockpitType)];
        if (pitch > window.pitch_lo && pitch < window.pitch_hi && Abs16(yaw) <= 18)
            ahead = RandomBelow(100) < 60 ? 1 : 0;
    } else if (Abs16(pitch) >= 6 && Abs16(pitch) <= 19 && Abs16(yaw) >= 6 && Abs16(yaw) <= 19) {
        ahead = RandomBelow(100) < 30 ? 1 : 0;
    }
    // Lead the player's turn.
    pitch = int16_t(pitch + Interpolate(-15, 15, anObjectPitchRotation[0], -150, 150));
    yaw = int16_t(yaw + Interpolate(-15, 15, anObjectYawRotation[0], -150, 150));
    // The yaw turns the forward axis first and the pitch then works on the result, so the order
    // matters to where the point lands.
    YawAxes(yaw, aShipRightVector[SCRATCH_SLOT], aShipForwardVector[SCRATCH_SLOT]);
    PitchAxes(pitch, aShipUpVector[SCRATCH_SLOT], aShipForwardVector[SCRATCH_SLOT]);
    ShipPointToWorld(point, SCRATCH_SLOT, 0, 0, SPAWN_DISTANCE);
    if (!pCurrentField) return 0;
    return int16_t(!IsPointNear(&aShipPosition[0], point, SPAWN_NEAREST) &&
                   IsPointNear(&pCurrentField->centre, point, pCurrentField->radius));
}

// InitObjectSlot comes first so that the position, axes, velocity and counters set below are the
// ones that last.
void InitFieldObject(int slot, const FixedVector& point, int ahead) {
    const bool asteroids = pCurrentField && pCurrentField->type == TYPE_ASTEROID_FIELD;
    const int row = asteroids ? ROW_FIRST_ASTEROID + RandomUpTo(5) : ROW_FIELD_MINE;
    InitObjectSlot(slot, row, -1);
    aShipPosition[slot] = point;

    int32_t speed = 0;
    bool pushed_back = true;
    if (!asteroids) {
        AimShipAt(slot, aShipPosition[0]);
        ScrambleObjectAxes(slot, 1);
        speed = 2;
    } else if (ahead) {
        // An intercept: it reaches where the player will be in about `steps` steps.
        int32_t steps = cCockpitType >= 0 && cCockpitType <= 3
                            ? kCockpitSpawnWindow[int(cCockpitType)].intercept_steps
                            : OTHER_VIEW_INTERCEPT_STEPS;
        steps += RandomUpTo(15);
        // The further the player's speed is from 25, the more may come off: up to 10 steps at
        // speed 20, but up to 150 at the intro's 100, where the floor of 45 then matters.
        steps -= RandomUpTo(int16_t(Abs16(int16_t(25 - sFieldPlayerSpeed)) * 2));
        steps = std::max<int32_t>(steps, bIntroFieldFlight ? 45 : 7);
        const FixedVector meet = PlaceAfter(0, steps);
        AimShipAt(slot, meet);
        // Up to 4 steps less than the lead, so the asteroid may reach the meeting point a little
        // early. A distance of 3000 in 60 steps gives speed 50.
        const int32_t time = std::max<int32_t>(3, steps - RandomBelow(5));
        speed = PointDistance(meet, aShipPosition[slot]) / time;
        pushed_back = false;
    } else {
        // The scramble turns the forward axis at right angles to the line to the centre, so the
        // asteroid drifts across the field instead of gathering in its middle.
        AimShipAt(slot, pCurrentField->centre);
        ScrambleObjectAxes(slot, 1);
        speed = RandomBelow(100) < 20 ? 0 : std::min<int32_t>(20, RandomUpTo(7) + 10);
    }
    // With an enemy about, the field keeps still.
    if (EnemyShipWithin(0, ENEMY_CALM_RANGE)) speed = 0;
    VecScale(aShipForwardVector[slot], speed * UNIT, aShipVelocity[slot]);
    // Moved back along its own heading, the object drifts towards the chosen point. An intercept
    // is left in place, since its speed was worked out from there.
    if (pushed_back) {
        FixedVector back;
        VecScale(aShipForwardVector[slot], int32_t(RandomUpTo(1000)) * UNIT, back);
        VecSub(aShipPosition[slot], back, aShipPosition[slot]);
    }
    // Snapped after the move back, so that the final position is the one on the grid.
    if (!asteroids) {
        FixedVector& p = aShipPosition[slot];
        p = {SnapToMineGrid(p.x), SnapToMineGrid(p.y), SnapToMineGrid(p.z)};
    }
    ++sFieldObjectCount;
    asObjectCounter[slot] = 0;
    acObjectArmDelay[slot] = 0;
}

// Rounds towards zero: 450 becomes 400 and -450 becomes -400. The shift is under 200 raw, less
// than one whole unit of 256.
int32_t SnapToMineGrid(int32_t v) {
    return v - v % MINE_GRID;
}

// Rotates the three axes cyclically one way or the other, so they stay perpendicular and forward
// takes the old up or the old right, never its own old direction. A reversal negates forward
// alone.
void ScrambleObjectAxes(int slot, int may_reverse) {
    FixedVector& right = aShipRightVector[slot];
    FixedVector& up = aShipUpVector[slot];
    FixedVector& forward = aShipForwardVector[slot];
    if (RandomBelow(100) < 50) {
        const FixedVector old_right = right;
        right = forward;
        forward = up;
        up = old_right;
    } else {
        const FixedVector old_up = up;
        up = forward;
        forward = right;
        right = old_up;
    }
    if (may_reverse && RandomBelow(100) <= 49) VecNegate(forward);
}

// Keeping the centre on the camera means the flight cannot run out of the field, and spawn points
// are measured from the same place. The fixed speed of 100 feeds both the spawn chance and the
// intercepts.
void IntroFieldFollowCamera() {
    aShipPosition[0] = aShipPosition[CAMERA_SLOT];
    CopyShipOrientation(CAMERA_SLOT, 0);
    sFieldPlayerSpeed = 100;
    VecScale(aShipForwardVector[0], 100 * UNIT, aShipVelocity[0]);
    if (pCurrentField) pCurrentField->centre = aShipPosition[CAMERA_SLOT];
}

// The off-screen mark is tested first, because it is no coordinate and must not be added to the
// view centre.
int16_t IsObjectVisible(int slot) {
    if (!IsObjectSlot(slot) || asObjectScreenX[slot] == OFF_SCREEN) return 0;
    return GetTransformedShapeRect(&frameViewport, sViewCentreX + asObjectScreenX[slot],
                                   sViewCentreY + asObjectScreenY[slot],
                                   reinterpret_cast<const Shape*>(apObjectArt[slot]),
                                   asObjectSpriteFrame[slot], asObjectScreenRoll[slot],
                                   asObjectScreenScale[slot], asObjectSpriteFlip[slot], nullptr)
               ? 1
               : 0;
}

// The chip starts half the asteroid's radius from its centre and flies at the asteroid's speed
// plus a little. It is not entered in acFieldObjectSlot or counted, so the field's servicing does
// not touch it. With no free slot, no chip is made.
void SpawnAsteroidPiece(int slot, FixedVector direction) {
    if (!IsObjectSlot(slot)) return;
    const int piece = AllocObjectSlot();
    if (piece == -1) return;
    InitObjectSlot(piece, ROW_ASTEROID_CHIP, slot);
    asObjectCounter[piece] = CHIP_LIFE;
    acObjectOwner[piece] = int8_t(slot);
    VecSetLength(direction, asObjectRadius[slot] / 2);
    VecAdd(aShipPosition[slot], direction, aShipPosition[piece]);
    // Without a direction (a motionless asteroid's break-up) the chip keeps the axes it was
    // made with: a zero forward axis would leave it with no axes at all, and no speed.
    if (direction.x != 0 || direction.y != 0 || direction.z != 0) {
        aShipForwardVector[piece] = direction;
        OrthonormalizeShipAxes(piece);
    }
    // Turned after the axes are set and before the velocity is taken from them, so the chip flies
    // the way it faces.
    YawShip(RandomPlusMinus(20), piece);
    PitchShip(RandomPlusMinus(20), piece);
    FixedVector velocity = aShipForwardVector[piece];
    VecSetLength(velocity, ShipSpeedUnits(slot) + RandomBetween(0, 5));
    aShipVelocity[piece] = velocity;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetFieldsState() {
    std::fill(std::begin(aMissionField), std::end(aMissionField), MissionField{});
    sMissionFieldCount = 0;
    pCurrentField = nullptr;
    sFieldObjectCount = 0;
    sFieldPlayerSpeed = 0;
    bIntroFieldFlight = 0;
}
