// What the pad's flight buttons do in a flight: the view button cycles the views, and the d-pad
// walks the VID-COM list while it shows. The joystick layer offers its buttons through its
// flight hook (FlightPadButton) and sends the keys this answers with.
#pragma once

#include <cstdint>

extern int32_t nCommMenuHighlight; // the VID-COM entry the d-pad highlights

// The answer to a pad button pressed or let go while flying: JOY_BUTTON_OWN leaves the button
// to its own key; JOY_BUTTON_TAKEN has done what it does; above 0, the game scan code it
// stands for now. demo: the Nebulon demo's translation asks.
int FlightPadButton(int button, int pressed, int demo);
// The next view's F key, down twice now and up 120 ms later.
void joy_cycle_view();
// The highlighted VID-COM entry; -1 when the list is empty.
int joy_comm_menu_selection();
// 1 when the comms menu took the d-pad button.
int joy_comms_menu_button(int button);

// Every global above back to its start value (for tests).
void ResetFlightPadState();
