// The demo's flight step over the first game's simulation: the pilot's keys, pointer and
// joystick, the order of the simulation's services, the demo's cameras (the smoothed chase
// view 4, the group view 14 and the scenes' follow camera), the space dust and far backdrop
// objects, and the projection of the objects onto the view.
//
// Game thread only.
#pragma once

#include "flight/fixed_math.h"

#include <cstdint>

// Scancodes of the keys the step reads straight from the keyboard state.
enum : int {
    NBL_SCANCODE_BACKSPACE = 42,
    NBL_SCANCODE_TAB = 43,
    NBL_SCANCODE_SPACE = 44,
    NBL_SCANCODE_MINUS = 45,
    NBL_SCANCODE_EQUALS = 46,
    NBL_SCANCODE_KP_MULTIPLY = 85,
    NBL_SCANCODE_KP_MINUS = 86,
    NBL_SCANCODE_KP_PLUS = 87,
};
// Pointer buttons of the step's mask.
constexpr uint32_t NBL_POINTER_LEFT = 1;
constexpr uint32_t NBL_POINTER_RIGHT = 4;
// A second press of the right pointer button or joystick button 2 within this is a double one.
constexpr uint32_t NBL_DOUBLE_PRESS_MS = 334;

// The views the demo switches between.
constexpr int NBL_VIEW_FRONT = 0;
constexpr int NBL_VIEW_CHASE = 4;
constexpr int NBL_VIEW_GROUP = 14;
constexpr int NBL_VIEW_SCENE = 16;

// Per slot, the depth the object is drawn at (the distance in whole units, or the far
// constants of the sky's objects); 0 when it is not drawn. Written by the projection.
extern int32_t anObjectDrawDepth[64];

// The joystick's side of the step's input, kept between steps.
struct NblJoystickInput {
    uint32_t previous_buttons = 0;
    int32_t double_tap = 0;    // button 2 pressed twice within the double-press time
    uint8_t press_seen = 0;    // a press of button 2 was seen (its time is press_ms)
    uint32_t press_ms = 0;     // stays across resets
    int32_t both_pointer = 0;  // both pointer buttons were down at the last step
};
const NblJoystickInput& nbl_joystick_input();

// One simulation step of the demo: the game's hand-over nbl_sim_step (flight/demo_flight.h),
// which the end of an autopilot jump runs in place of its own step.
void nbl_demo_sim_step();
// The camera step for the current view.
void nbl_update_camera();
// The demo's dust and backdrop objects: placed afresh round the camera, and recycled per step.
void nbl_place_space_dust();
void nbl_update_space_dust();
// Halves the vector at least once, then until each component lies within -3839..3839.
void nbl_shrink_vector(FixedVector& v);
// Aims the slot's forward axis at the point; a point on the slot leaves its axes.
void nbl_point_camera(int slot, const FixedVector& point);
// The scenes' and the autopilot's camera that follows cViewObject.
void nbl_follow_camera();
// The group view's camera.
void nbl_external_camera();
// Every global of this module back to its start value (for tests that run one after another).
void nbl_reset_flight_module();
