// The Nebulon demo player's services to the program: the demo itself, and the hand-overs it
// registers with the layers below, which ask them while it runs (nbl_demo_running,
// platform/events.h): the flight's (flight/demo_flight.h) and the audio's demo effects.
#pragma once

// Runs the whole demo in its own window: 0 on a normal end, else -1 with SDL's error set.
int nbl_demo_main(const char* data_path, int cockpit_off);
// Registers the demo's hand-overs and its hold on the event pump; the start-up calls it once.
void nebulon_register_hooks();
// The demo's hand-overs to the flight as nebulon_register_hooks registers them (a test may change
// some before registering them itself).
struct DemoFlightHooks;
DemoFlightHooks nebulon_flight_hooks();
