#include "flight/fields.h"

#include "flight/objects.h"
#include <algorithm>
#include <iterator>

MissionField aMissionField[MISSION_FIELDS];
int16_t sMissionFieldCount = 0;
MissionField* pCurrentField = nullptr;

void AddMissionField(int32_t type, const FixedVector& centre, int16_t radius, int16_t count) {
    if (sMissionFieldCount > MISSION_FIELDS - 1) return;
    MissionField& field = aMissionField[sMissionFieldCount++];
    field.type = type;
    field.centre = centre;
    field.radius = radius;
    field.radius_copy = radius;
    field.count = count;
}

void FreeDustSlot(int slot) {
    if (aeObjectClass[slot] == CLASS_DUST) aeObjectClass[slot] = CLASS_FREE;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetFieldsState() {
    std::fill(std::begin(aMissionField), std::end(aMissionField), MissionField{});
    sMissionFieldCount = 0;
    pCurrentField = nullptr;
}
