// Asteroid and mine fields: the fields of the current nav point, the field the player is in and
// the field objects around the player.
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

// Appends a field; ignored when all are held.
void AddMissionField(int32_t type, const FixedVector& centre, int16_t radius, int16_t count);
// Removes every field object and leaves the current field.
void ClearField();
// A dust particle's slot is freed; any other slot is left alone.
void FreeDustSlot(int slot);
// The field work while the player is in a field.
void UpdateField();
// Field entry, every 16th step while the nav point has fields.
void CheckFieldEntry();
// 1 when the object's sprite, as projected this step, is on the space view.
int16_t IsObjectVisible(int slot);
// An asteroid's chip flying off along the direction.
void SpawnAsteroidPiece(int slot, FixedVector direction);

// Every global of this module back to its start value (for tests that run one after another).
void ResetFieldsState();
