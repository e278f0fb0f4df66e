// Stand-ins for the scene effects: no camera script runs, so a script ends at its first step;
// no star field is drawn.
#include "campaign/scene_effects.h"

#include "flight/views.h"
#include "platform/standin_log.h"

int16_t sCameraFocusSlot = -1;

// Every script is only its end.
const uint16_t aIntroCameraScript[] = {65535};
const uint16_t aLandingCameraScript[] = {65535};
const uint16_t aEjectionCameraScript[] = {65535};
const uint16_t aEndingCameraScript[] = {65535};
const uint16_t aEndingDriftScript[] = {65535};

void StartCameraScript(const uint16_t*) {
    standin_note("StartCameraScript");
    bCameraScriptRunning = 0;
    sCameraFocusSlot = -1;
}

void StepCameraScript() {
    standin_note("StepCameraScript");
    bCameraScriptRunning = 0;
}

void StartStarField(Viewport*, int, int) {
    standin_note("StartStarField");
}
void DrawStarField() {
    standin_note("DrawStarField");
}
