// Controller bindings and the controls file.
#pragma once

union SDL_Event;
struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;

// Offered every SDL event by the game's event pump; 1 = consumed.
int bindings_handle_event(const SDL_Event* event);
// Per flight frame, from joy_poll_flight.
void bindings_frame();
// Clears the flight state (joy_reset_flight).
void bindings_reset_flight();
// Closes every device of the bindings, empties the list and clears the loaded flag.
void bindings_close_devices();
// 1 when a binding names the device; the joystick layer leaves such devices alone.
int bindings_joystick_is_bound(SDL_Joystick* joystick);
int bindings_device_index_is_bound(int device_index);
