// Scene effects: camera scripts, explosion bursts and the star field.
#pragma once

struct Viewport;

// One step of the running camera script (the flight's camera step calls it through
// pfnStepCameraScript, flight/views.h).
void StepCameraScript();

// Starts the star field on the viewport (which must outlive it) moving in `direction`, with
// `count` moving stars (at most 16).
void StartStarField(Viewport* viewport, int direction, int count);
// One frame of the star field on its viewport.
void DrawStarField();
