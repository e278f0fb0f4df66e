// Scene effects: camera scripts, explosion bursts and the star field.
#pragma once

// One step of the running camera script (the flight's camera step calls it through
// pfnStepCameraScript, flight/views.h).
void StepCameraScript();
