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

// Everything one flight step reads from outside the simulation: the held keys, the pointer's
// buttons and place, the joystick's reading, the requests the events left, and the time. The
// step gathers it live, hands it to the flight recorder (which keeps it with the step) and runs
// on it, or on the recorded one in a replay.
constexpr int NBL_STEP_KEY_COUNT = 512; // scancodes of SDL's keyboard state table
struct NblStepInput {
    uint8_t held[NBL_STEP_KEY_COUNT / 8] = {}; // bit k of byte k / 8: scancode k held
    uint32_t buttons = 0;                      // NBL_POINTER_LEFT, NBL_POINTER_RIGHT
    uint8_t stick_present = 0, stick_extended = 0;
    int8_t stick_x = 0, stick_y = 0; // -9..9
    uint8_t stick_buttons = 0;       // 1, 2, 4, 8
    uint8_t pointer_steering = 0;    // the game's pointer-steering switch
    int16_t pointer_x = 0, pointer_y = 0;
    int16_t last_pointer_x = 0, last_pointer_y = 0; // the platform's last pointer state
    uint8_t last_pointer_left = 0, last_pointer_right = 0;
    uint8_t gun = 0, missile = 0, double_click = 0, joystick_steering = 0; // the requests
    uint32_t now_ms = 0;      // the step's time, for the double presses
    int32_t timer_ticks = 0;  // the game's 60 Hz timer the step runs at
};
// The block the recorder keeps (STEP_INPUT_BLOCK_PAYLOAD_BYTES, little-endian), and back; a
// block read back is kept within what live input can give (the stick to -9..9, the pointer to
// the frame's clip, flags to 0 or 1, only the two pointer buttons).
void nbl_encode_step_input(const NblStepInput& in, uint8_t* out);
void nbl_decode_step_input(const uint8_t* in, NblStepInput* out);
// The live input of a step with these keys (key_count entries; none past them held) and buttons.
NblStepInput nbl_live_step_input(const uint8_t* keys, int key_count, uint32_t buttons);
// The flight recorder's side of a demo flight: the flight's start (after its set-up, before the
// first step) and its end; the steps in between are recorded or replayed with their input.
// Recorded as version 7: each step is preceded by the events applied before it
// (nebulon/nbl_flight_events.h).
void nbl_flight_record_begin();
void nbl_flight_record_end();
// What nbl_reset_flight_input does, performed as the action it is recorded as.
void nbl_clear_flight_input();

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
