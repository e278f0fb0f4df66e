// Keyboard translation: SDL scancodes to the game's XT (set 1) make codes, SDL keycodes to the
// Windows virtual-key codes the game's text entry and menus read.
#pragma once

#include <cstdint>

// The XT make codes the game reads: key events and cFlightKey carry these.
enum : int {
    XT_ESCAPE = 1,
    XT_1 = 2, // XT_1 + n - 1 for the digits 1..9
    XT_9 = 10,
    XT_0 = 11,
    XT_MINUS = 12,
    XT_EQUALS = 13,
    XT_BACKSPACE = 14,
    XT_TAB = 15,
    XT_Q = 16,
    XT_W = 17,
    XT_E = 18,
    XT_R = 19,
    XT_T = 20,
    XT_Y = 21,
    XT_U = 22,
    XT_I = 23,
    XT_O = 24,
    XT_P = 25,
    XT_LEFT_BRACKET = 26,
    XT_RIGHT_BRACKET = 27,
    XT_RETURN = 28, // the keypad's Enter too
    XT_CTRL = 29,
    XT_A = 30,
    XT_S = 31,
    XT_D = 32,
    XT_F = 33,
    XT_G = 34,
    XT_H = 35,
    XT_J = 36,
    XT_K = 37,
    XT_L = 38,
    XT_SEMICOLON = 39,
    XT_APOSTROPHE = 40,
    XT_GRAVE = 41,
    XT_LEFT_SHIFT = 42,
    XT_BACKSLASH = 43,
    XT_Z = 44,
    XT_X = 45,
    XT_C = 46,
    XT_V = 47,
    XT_B = 48,
    XT_N = 49,
    XT_M = 50,
    XT_COMMA = 51,
    XT_PERIOD = 52,
    XT_SLASH = 53,
    XT_RIGHT_SHIFT = 54,
    XT_KEYPAD_STAR = 55,
    XT_ALT = 56,
    XT_SPACE = 57,
    XT_CAPS_LOCK = 58,
    XT_F1 = 59,
    XT_F2 = 60,
    XT_F3 = 61,
    XT_F4 = 62,
    XT_F5 = 63,
    XT_F6 = 64,
    XT_F7 = 65,
    XT_F8 = 66,
    XT_F9 = 67,
    XT_F10 = 68,
    XT_NUM_LOCK = 69,
    XT_SCROLL_LOCK = 70,
    // The navigation block and the arrows share the keypad's codes.
    XT_HOME = 71,
    XT_UP = 72,
    XT_PAGE_UP = 73,
    XT_KEYPAD_MINUS = 74,
    XT_LEFT = 75,
    XT_KEYPAD_5 = 76,
    XT_RIGHT = 77,
    XT_KEYPAD_PLUS = 78,
    XT_END = 79,
    XT_DOWN = 80,
    XT_PAGE_DOWN = 81,
    XT_INSERT = 82,
    XT_DELETE = 83,
    XT_NON_US_BACKSLASH = 86,
    XT_F11 = 87,
    XT_F12 = 88,
};

// The Windows virtual-key codes the game's text entry, menus and held-key tests read.
enum : int {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_CLEAR = 12, // keypad 5
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18, // Alt
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33, // Page Up
    VK_NEXT = 34,  // Page Down
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_A = 65,   // VK_A + n for the letters
    VK_Y = 89,   // the yes of the yes/no prompts
    VK_F1 = 112, // VK_F1 + n - 1 for F1..F12
    VK_OEM_COMMA = 188,
    VK_OEM_PERIOD = 190,
};

// The XT make code of the key; extended keys give their plain twin's code; 0 for keys the game
// never had (Print Screen, Pause, keypad /, the GUI keys, the non-US hash key) and scancodes
// outside 4..230.
int sdl_scancode_to_xt(int scancode);
// The virtual-key code of the key, or 0.
int sdl_keycode_to_vk(int32_t keycode);
