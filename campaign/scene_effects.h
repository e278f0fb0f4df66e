// Scene effects: camera scripts, explosion bursts and the star field.
#pragma once

#include <cstdint>

struct Viewport;

// The object slot the focus operations of a camera script use; -1 after a script ends.
extern int16_t sCameraFocusSlot;

// The program's camera scripts: 16-bit words, ending with 65535.
extern const uint16_t aIntroCameraScript[];
extern const uint16_t aLandingCameraScript[];
extern const uint16_t aEjectionCameraScript[];
extern const uint16_t aEndingCameraScript[];
extern const uint16_t aEndingDriftScript[];

// Starts a script (which must outlive it) and runs it up to its first wait.
void StartCameraScript(const uint16_t* script);

// One step of the running camera script (the flight's camera step calls it through
// pfnStepCameraScript, flight/views.h).
void StepCameraScript();

// The star field: still stars (frames 32..37 of the space sprite art) and moving ones that come
// back at the far edge.
constexpr int STILL_STARS = 10;
constexpr int MOVING_STARS = 16;
struct StillStar {
    int16_t x, y, frame;
};
struct MovingStar {
    int16_t x, y, dx, frame;
};
extern Viewport* pStarFieldViewport;
extern int16_t sStarFieldDirection; // -1 right to left
extern int16_t sStillStarCount;     // count x 10 / 16
extern int16_t sMovingStarCount;
extern StillStar aStillStar[STILL_STARS];
extern MovingStar aMovingStar[MOVING_STARS];

// Starts the star field on the viewport (which must outlive it) moving in `direction`, with
// `count` moving stars (more than 16 are 16).
void StartStarField(Viewport* viewport, int direction, int count);
// One frame of the star field on its viewport.
void DrawStarField();

// Every global of this module back to its start value (for tests that run one after another).
void ResetSceneEffectsState();
