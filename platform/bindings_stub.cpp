// Stand-in for the controller bindings: none is loaded, so no event or device belongs to one.
#include "platform/bindings.h"

#include <SDL.h>

#include "platform/standin_log.h"

int bindings_handle_event(const SDL_Event*) {
    standin_note("bindings_handle_event");
    return 0;
}
void bindings_frame() {
    standin_note("bindings_frame");
}
void bindings_reset_flight() {
    standin_note("bindings_reset_flight");
}
void bindings_close_devices() {
    standin_note("bindings_close_devices");
}
int bindings_joystick_is_bound(SDL_Joystick*) {
    standin_note("bindings_joystick_is_bound");
    return 0;
}
int bindings_device_index_is_bound(int) {
    standin_note("bindings_device_index_is_bound");
    return 0;
}
