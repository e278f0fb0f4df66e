// The demo flight's changes between its steps, as the flight recorder keeps them. Every key the
// flight loop and the computer handle as an event acts on the game through nbl_flight_act: live,
// the action is noted for the step that follows; in a replay the recorded actions are applied
// through the same code at the same point, and live ones do nothing. Steps that run inside an
// action (the autopilot's fly-by and its closing step) are steps of the recorded flight too, and
// so is what the bound devices do inside a step.
//
// Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct StepEvent;

// The actions, as recorded (code, argument, value); the argument is 0 where none is named.
enum NblFlightAction : uint16_t {
    NBL_ACT_RESET_INPUT = 1, // the flight input cleared (nbl_reset_flight_input)
    NBL_ACT_STOP,            // Backspace: speed 0
    NBL_ACT_FULL_SPEED,      // backslash: the set speed raised to the top speed
    NBL_ACT_THROTTLE,        // the wheel: value +1 or -1
    NBL_ACT_NEXT_GUN,
    NBL_ACT_TARGET_LOCK,
    NBL_ACT_NEXT_NAV,
    NBL_ACT_CYCLE_TARGET,
    NBL_ACT_NEXT_MISSILE,
    NBL_ACT_COMMS_MENU,    // C: the comms menu closed when open, else opened
    NBL_ACT_COMMS_CLOSE,   // the comms menu closed (the computer opens)
    NBL_ACT_COMMS_PICK,    // a number key in the menu: value the item, 0..6
    NBL_ACT_VIEW,          // Y, F, D: value the view, 0, 4 or 14 (again: back to 0)
    NBL_ACT_EJECT,         // Ctrl+E, or the computer's handle
    NBL_ACT_AUTOPILOT,     // A: value 1 when the window had focus (the pointer centred after)
    NBL_ACT_SELECT_NAV,    // the computer: argument the step (-1, 1), value a nav point or -1
    NBL_ACT_COMM_ORDER,    // the computer's VID-COM: argument the recipient, value the order
    NBL_ACT_DEVICE_AXES,   // in a step, the bound devices' axes: argument pitch, value yaw and
                           // roll << 16
    NBL_ACT_DEVICE_ACTION, // in a step, a pilot action the devices took: argument its kind
    NBL_ACT_NAV_FOLLOW,    // the computer opened: the ship-bound nav points moved to their ships
    NBL_ACT_END
};

// Performs an action of the flight: 1 when it acted, 0 when a replay drives the flight and the
// action came from live input (it is ignored).
int nbl_flight_act(int action, int32_t value = 0, int arg = 0);
// 1 while a recording drives the flight's changes between its steps.
int nbl_flight_replaying();

// A step of a scene that flies the simulation inside the flight (the autopilot's fly-by): runs
// `step` as a step of the recorded flight. Live it runs and is recorded; in a replay it runs
// while the recording holds a scene step here, and 0 says the recorded scene ended before this
// step (the scene ends now, whatever its own keys and frames say), else 1. Outside a flight it
// just runs. A scene's own skip keys count only while nbl_flight_replaying() is 0.
int nbl_flight_scene_step(void (*step)(void* data), void* data);
// The game's hand-over nbl_sim_step while the demo runs: the autopilot's closing step, recorded
// as a step of its own; within a step (a scene's) the plain step.
void nbl_demo_hook_sim_step();
// The bound devices' work inside a step, in place of joy_poll_flight: live it runs and what it
// did is recorded with the step; a replay does what the recording says instead.
void nbl_flight_poll_devices();
// The flight step's span, inside which actions are the step's own (not noted, not ignored).
void nbl_flight_events_step(int running);

// The recorder's side: registered for a demo flight's span (nbl_flight_record_begin/end).
void nbl_flight_events_begin();
void nbl_flight_events_end();
// 0 when the events can be applied; else 1 with the first fault ("event 2 code 40").
int nbl_check_flight_events(const StepEvent* events, int count, char* why, size_t size);
