// Stand-ins for the scene effects: no camera script runs, so a script ends at its first step;
// no star field is drawn.
#include "campaign/scene_effects.h"

#include "flight/views.h"
#include "platform/standin_log.h"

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
