// Stand-ins for the joystick devices: none is opened, so no event concerns a slot, every slot
// answers as empty, aJoystickState keeps what was last stored in it and nothing rumbles.
#include "platform/joystick.h"

#include "platform/standin_log.h"

#include <SDL.h>

void joy_shutdown() {
    standin_note("joy_shutdown");
}

void joy_log_event(const SDL_Event*) {
    standin_note("joy_log_event");
}
void joy_button_event(int, int, int, int) {
    standin_note("joy_button_event");
}
void joy_trigger_event(int, int, int) {
    standin_note("joy_trigger_event");
}
void joy_hat_event(int, int, int) {
    standin_note("joy_hat_event");
}
void joy_device_event(uint32_t, int) {
    standin_note("joy_device_event");
}
// Dropped: no button or hat is bound to a key yet.
void joy_translate_demo_event(SDL_Event* event, int) {
    standin_note("joy_translate_demo_event");
    if (event) event->type = 0;
}

int joy_read_stick(int, JoystickReading*) {
    standin_note("joy_read_stick");
    return 0;
}
int joy_stick_range(int, int32_t*, int32_t*, int32_t*, int32_t*) {
    standin_note("joy_stick_range");
    return 0;
}

void joy_reset_flight() {
    standin_note("joy_reset_flight");
}
void joy_poll_flight() {
    standin_note("joy_poll_flight");
}
void joy_rumble_weapon(int) {
    standin_note("joy_rumble_weapon");
}
void joy_rumble_damage(int) {
    standin_note("joy_rumble_damage");
}
void joy_rumble_collision(int) {
    standin_note("joy_rumble_collision");
}
