// Views and cameras: the camera object (slot 61) placed and turned each simulation step for
// the current view type, the screen layouts (cockpit views) that frame the space view, and
// the view windows. The window record itself and its current index and centre live in
// engine/view_window.h, which the presenters read.
#pragma once

#include "engine/view_window.h"

#include <cstdint>

// View types (eViewMode).
enum ViewMode : int32_t {
    VIEW_NONE = -1, // after ResetView until the next SetView
    VIEW_FRONT = 0,
    VIEW_RIGHT = 1,
    VIEW_LEFT = 2,
    VIEW_REAR = 3,
    VIEW_CHASE = 4,
    VIEW_DROP = 5,
    VIEW_MISSILE = 6,
    VIEW_TARGET = 7,
    VIEW_CAPITAL = 8,
    VIEW_REAR_FULL = 9,
    VIEW_RIDE_ALONG = 10,
    VIEW_FIXED = 11,
    VIEW_FLY_BY = 12,
    VIEW_HOME_BASE = 13,
    VIEW_OVERVIEW = 14,
    VIEW_FREE = 15,
};
constexpr int VIEW_TYPES = 16;

// Cockpit views (SetCockpitView): 0-3 the cockpit pictures, 4 the band, 5 the band without
// its frame picture, 6 full screen, 7 the ride-along frame.
constexpr int COCKPIT_VIEWS = 8;
constexpr int COCKPIT_WINDOWS = 4; // view windows 0-3 come from the cockpit file

extern int32_t eViewMode;
extern int8_t cViewObject;           // slot the view is taken from or looks at
extern int32_t bChaseClose;          // chase 500 units behind easing 1/7, else 700 and 1/25
extern int32_t nCapitalViewDistance; // 8.8, view 8's distance from its ship
extern int16_t sMissileCameraDivisor;
extern int16_t sMissileGoneSteps;
extern int16_t sCameraPitchToTurn;
extern int16_t sCameraYawToTurn;
extern int16_t sCameraRollToTurn;
extern int16_t sCameraMaxPitch;
extern int16_t sCameraMaxYaw;
extern int16_t sCameraMaxRoll;
extern int32_t bCameraScriptRunning;
extern int16_t nViewWidth; // size of the space view
extern int16_t nViewHeight;
extern int32_t nSpaceBufferWanted;    // the current view draws into its own space buffer
extern int32_t bExternalFramePicture; // cockpit view 4 draws the frame picture round the band
extern uint8_t* apFramePicture[2];    // the frame pictures of cockpit views 4 and 7
// Steps the running camera script once per camera step; the scene player registers it at
// start-up. While none is registered a script ends at its first step.
extern void (*pfnStepCameraScript)();

// The built-in windows 4 (the 320 x 128 band from row 24) and 5 (full screen).
extern const ViewWindow BandViewWindow;
extern const ViewWindow FullScreenViewWindow;

// Switches the view; the same type again only toggles the chase distance (type 4).
void SetView(int32_t type, int8_t object);
// Sets the view up again even when it is the current one.
void ResetView(int32_t type, int8_t object);
// Once per simulation step, after the objects moved.
void UpdateCamera();
// Eases the camera's rotation rates toward the turn still to do, all axes finishing together.
void SmoothCameraTurn();
// View 14's camera: set_up 1 from SetView, 0 from UpdateCamera.
void UpdateOverviewCamera(int set_up);
// Builds the screen layout of a cockpit view 0-7; returns what AllocSpaceBuffer returned, or
// 0 when the layout already stood.
int SetCockpitView(int view);
// Makes view window 0-5 current and sets the view's size and centre.
void SetViewWindow(int index);

// Every global of this module back to its start value (for tests that run one after another).
void ResetViewsState();
