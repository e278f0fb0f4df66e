// Asteroid and mine fields: the fields of the current nav point, the field the player is in and
// the field objects around the player. A field is never filled in advance: while the player is
// inside one, at most 20 field objects live near the player, made ahead as the player flies and
// dropped again when they fall behind.
//
// Game thread only.
#pragma once

#include "flight/fixed_math.h"

#include <cstdint>

struct MissionField {
    int32_t type; // 22 asteroids, 23 mines
    FixedVector centre;
    int16_t radius;
    int16_t radius_copy;
    int16_t count;
};
constexpr int MISSION_FIELDS = 7;
extern MissionField aMissionField[MISSION_FIELDS];
extern int16_t sMissionFieldCount;
// The field the player is in, null when none.
extern MissionField* pCurrentField;

// A field is entered within its radius + this many units of its centre, and left beyond.
constexpr int16_t FIELD_ENTRY_MARGIN = 4300;
// Entry i of acFieldObjectSlot (flight/objects.h) is serviced on its own step of every
// FIELD_SERVICE_PERIOD.
constexpr int FIELD_SERVICE_PERIOD = 20;
// Class rows of the field objects.
constexpr int ROW_FIELD_MINE = 33;
constexpr int ROW_FIRST_ASTEROID = 34; // 34-39
constexpr int ROW_ASTEROID_CHIP = 40;

// Live field objects: raised by each one made, lowered (not below 0) by each removal here.
extern int16_t sFieldObjectCount;
// The player's speed in whole units, taken at the start of each field step.
extern int16_t sFieldPlayerSpeed;
// 1 while the title intro flies the camera through field 0: the field follows the camera and
// is never entered or left.
extern int32_t bIntroFieldFlight;

// Appends a field; ignored when all are held.
void AddMissionField(int32_t type, const FixedVector& centre, int16_t radius, int16_t count);
// Enters or leaves a field by the player's place.
void CheckFieldEntry();
// Makes field `index` current with its first objects (at most three).
void EnterField(int index);
// Removes every field object and leaves the current field.
void ClearField();
// A dust particle's slot is freed; any other slot is left alone.
void FreeDustSlot(int slot);
// The field work while the player is in a field: each entry's service, then perhaps a new
// object in a free entry.
void UpdateField();
// 1 when the object's sprite, as projected this step, is on the space view.
int16_t IsObjectVisible(int slot);
// An asteroid's chip flying off along the direction (rescaled here).
void SpawnAsteroidPiece(int slot, FixedVector direction);

// The field step's parts.
// Removes a field object; the empty entry -1 only lowers the count.
void RemoveFieldObject(int slot);
// A new field object ahead of the player: its slot, or -1 when none could be made.
int SpawnFieldObject();
// A place for a new object 3050 units ahead of the player, and whether it is to intercept the
// player (`ahead`): 1 when the place lies inside the current field.
int16_t PickFieldSpawnPoint(FixedVector& point, int& ahead);
void InitFieldObject(int slot, const FixedVector& point, int ahead);
// Turns the axes a quarter turn about one of them; with may_reverse, perhaps flips forward.
void ScrambleObjectAxes(int slot, int may_reverse);
// Range and homing of the object of `entry`, on that entry's step only.
void ServiceFieldObject(int slot, int entry);
// The counter the service is paced by: the steps in co-op (the same on every PC), else the
// drawn frames.
uint16_t FieldServiceClock(int coop_on);
int16_t FieldObjectInRange(int slot);
void MineHomeIn(int slot);
// A mine's position component on its 200-raw grid, cut toward 0.
int32_t SnapToMineGrid(int32_t v);
// The intro flight: the player and the field's centre follow the camera.
void IntroFieldFollowCamera();

// Every global of this module back to its start value (for tests that run one after another).
void ResetFieldsState();
