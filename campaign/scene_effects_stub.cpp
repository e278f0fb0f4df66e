// Stand-in for the camera scripts: no script runs, so a script ends at its first step.
#include "campaign/scene_effects.h"

#include "flight/views.h"
#include "platform/standin_log.h"

void StepCameraScript() {
    standin_note("StepCameraScript");
    bCameraScriptRunning = 0;
}
