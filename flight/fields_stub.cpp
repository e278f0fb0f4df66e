// Stand-ins for the field work: no field is ever entered, so no field object is made.
#include "flight/fields.h"

#include "flight/objects.h"
#include "platform/standin_log.h"

// Any object left in a field entry is removed; the current field is left as it is.
void ClearField() {
    standin_note("ClearField");
    for (uint8_t& entry : acFieldObjectSlot) {
        if (entry != 255) RemoveObject(entry);
        entry = 255;
    }
}
void UpdateField() {
    standin_note("UpdateField");
}
void CheckFieldEntry() {
    standin_note("CheckFieldEntry");
}
// On screen stands for visible: the sprite's extent is not tested.
int16_t IsObjectVisible(int slot) {
    standin_note("IsObjectVisible");
    return asObjectScreenX[slot] != OFF_SCREEN ? 1 : 0;
}
void SpawnAsteroidPiece(int, FixedVector) {
    standin_note("SpawnAsteroidPiece");
}
