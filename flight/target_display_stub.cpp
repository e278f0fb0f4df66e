// Stand-ins for the damage report and the target display: the pages stay blank.
#include "flight/target_display.h"

#include "platform/standin_log.h"

int16_t nDamagePageTimer = 0;

void DrawDamageReport() {
    standin_note("DrawDamageReport");
}
void UpdateDamageReport() {
    standin_note("UpdateDamageReport");
}
void DrawTargetDisplay() {
    standin_note("DrawTargetDisplay");
}
void UpdateTargetDisplay() {
    standin_note("UpdateTargetDisplay");
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetTargetDisplayState() {
    nDamagePageTimer = 0;
}
