// The joystick layer's device slots and the flight hooks, shared by its sources. Only the
// platform's own joystick files include it; SDL's devices are named, not included.
#pragma once

#include "platform/joystick.h"

#include <cstdint>

struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;
struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;

struct JoystickSlot {
    SDL_GameController* controller; // null for a raw joystick
    SDL_Joystick* joystick;         // null: the slot is empty
    int32_t instance_id;            // SDL's joystick id; -1 when empty
    uint8_t hat_bits;               // hat 0's last value (raw joysticks)
    int8_t rumble_state;            // 0 untried, 1 works, -1 none or refused
    uint8_t trigger_latch[2];       // left and right trigger held
};

extern JoystickSlot aJoystickSlot[JOYSTICK_SLOT_COUNT];
extern JoystickFlightHooks joystickFlightHooks;

// The active slot when it holds a device, else -1.
int joy_active_filled_slot();
// The flight's idle callback is installed.
int joy_flight_handler_installed();
// The game button of an SDL controller button, -1 for none (guide, paddles).
int joy_controller_game_button(int controller_button);
// 1 when a mapped controller's mapping binds that raw joystick button.
int joy_raw_button_mapped(SDL_GameController* controller, int raw_button);
// The first direction pressed since hat 0's last value as game button 12..15, else -1; the
// value is kept.
int joy_hat_press(int slot, int value);
