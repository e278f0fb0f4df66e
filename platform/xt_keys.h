// Keyboard translation: SDL scancodes to the game's XT (set 1) make codes, SDL keycodes to the
// Windows virtual-key codes the game's text entry and menus read.
#pragma once

#include <cstdint>

// Common XT codes the input layer tests for.
constexpr int XT_ESCAPE = 1;
constexpr int XT_CTRL = 29;
constexpr int XT_ALT = 56;
constexpr int XT_RETURN = 28;

// The XT make code of the key; extended keys give their plain twin's code; 0 for keys the game
// never had (Print Screen, Pause, keypad /, the GUI keys, the non-US hash key) and scancodes
// outside 4..230.
int sdl_scancode_to_xt(int scancode);
// The virtual-key code of the key, or 0.
int sdl_keycode_to_vk(int32_t keycode);
