/*
 * Translates keys in two independent ways, neither keeping state between calls. Scancodes index a
 * constant table that the constructor fills entry by entry, while keycodes go through range tests,
 * then a switch, then a fallback that passes small character codes unchanged. In both, 0 means the
 * key has no translation.
 */
#include "platform/xt_keys.h"

#include <SDL.h>

namespace {

// Indexed by SDL scancode 0..230; 0 = the key posts nothing.
struct XtTable {
    // The zero initialiser matters: scancodes the constructor does not name stay 0.
    uint8_t code[SDL_SCANCODE_RALT + 1] = {};

    constexpr XtTable() {
        // Letters, in SDL's alphabetical order.
        const uint8_t letters[26] = {XT_A, XT_B, XT_C, XT_D, XT_E, XT_F, XT_G, XT_H, XT_I,
                                     XT_J, XT_K, XT_L, XT_M, XT_N, XT_O, XT_P, XT_Q, XT_R,
                                     XT_S, XT_T, XT_U, XT_V, XT_W, XT_X, XT_Y, XT_Z};
        // SDL numbers the letters alphabetically but XT codes follow the keyboard's rows (A is 30,
        // B is 48), so each letter needs its own entry.
        for (int i = 0; i < 26; ++i)
            code[SDL_SCANCODE_A + i] = letters[i];
        // Both sides run 1 to 9 and then 0, so i = 9 gives 2 + 9 = 11, which is XT_0.
        for (int i = 0; i < 10; ++i) // 1..9 then 0
            code[SDL_SCANCODE_1 + i] = uint8_t(XT_1 + i);

        code[SDL_SCANCODE_RETURN] = XT_RETURN;
        code[SDL_SCANCODE_ESCAPE] = XT_ESCAPE;
        code[SDL_SCANCODE_BACKSPACE] = XT_BACKSPACE;
        code[SDL_SCANCODE_TAB] = XT_TAB;
        code[SDL_SCANCODE_SPACE] = XT_SPACE;
        code[SDL_SCANCODE_MINUS] = XT_MINUS;
        code[SDL_SCANCODE_EQUALS] = XT_EQUALS;
        code[SDL_SCANCODE_LEFTBRACKET] = XT_LEFT_BRACKET;
        code[SDL_SCANCODE_RIGHTBRACKET] = XT_RIGHT_BRACKET;
        code[SDL_SCANCODE_BACKSLASH] = XT_BACKSLASH;
        code[SDL_SCANCODE_SEMICOLON] = XT_SEMICOLON;
        code[SDL_SCANCODE_APOSTROPHE] = XT_APOSTROPHE;
        code[SDL_SCANCODE_GRAVE] = XT_GRAVE;
        code[SDL_SCANCODE_COMMA] = XT_COMMA;
        code[SDL_SCANCODE_PERIOD] = XT_PERIOD;
        code[SDL_SCANCODE_SLASH] = XT_SLASH;

        code[SDL_SCANCODE_CAPSLOCK] = XT_CAPS_LOCK;
        for (int i = 0; i < 10; ++i)
            code[SDL_SCANCODE_F1 + i] = uint8_t(XT_F1 + i);
        // F1 to F10 are consecutive (59 to 68), but F11 and F12 sit apart at 87 and 88 and cannot
        // join the loop.
        code[SDL_SCANCODE_F11] = XT_F11;
        code[SDL_SCANCODE_F12] = XT_F12;
        code[SDL_SCANCODE_SCROLLLOCK] = XT_SCROLL_LOCK;
        code[SDL_SCANCODE_NUMLOCKCLEAR] = XT_NUM_LOCK;

        code[SDL_SCANCODE_INSERT] = XT_INSERT;
        code[SDL_SCANCODE_HOME] = XT_HOME;
        code[SDL_SCANCODE_PAGEUP] = XT_PAGE_UP;
        code[SDL_SCANCODE_DELETE] = XT_DELETE;
        code[SDL_SCANCODE_END] = XT_END;
        code[SDL_SCANCODE_PAGEDOWN] = XT_PAGE_DOWN;
        code[SDL_SCANCODE_RIGHT] = XT_RIGHT;
        code[SDL_SCANCODE_LEFT] = XT_LEFT;
        code[SDL_SCANCODE_DOWN] = XT_DOWN;
        code[SDL_SCANCODE_UP] = XT_UP;

        code[SDL_SCANCODE_KP_MULTIPLY] = XT_KEYPAD_STAR;
        code[SDL_SCANCODE_KP_MINUS] = XT_KEYPAD_MINUS;
        code[SDL_SCANCODE_KP_PLUS] = XT_KEYPAD_PLUS;
        code[SDL_SCANCODE_KP_ENTER] = XT_RETURN;
        // Listed from the bottom row up: keypad 1 is End (79) and keypad 7 is Home (71).
        const uint8_t keypad[9] = {XT_END,   XT_DOWN, XT_PAGE_DOWN, XT_LEFT,   XT_KEYPAD_5,
                                   XT_RIGHT, XT_HOME, XT_UP,        XT_PAGE_UP}; // keypad 1..9
        for (int i = 0; i < 9; ++i)
            code[SDL_SCANCODE_KP_1 + i] = keypad[i];
        // SDL places keypad 0 after keypad 9, so it falls outside the loop.
        code[SDL_SCANCODE_KP_0] = XT_INSERT;
        code[SDL_SCANCODE_KP_PERIOD] = XT_DELETE;
        code[SDL_SCANCODE_NONUSBACKSLASH] = XT_NON_US_BACKSLASH;

        // Left and right Ctrl become one code, as do the two Alts; the Shifts stay distinct, 42
        // and 54.
        code[SDL_SCANCODE_LCTRL] = XT_CTRL;
        code[SDL_SCANCODE_RCTRL] = XT_CTRL;
        code[SDL_SCANCODE_LSHIFT] = XT_LEFT_SHIFT;
        code[SDL_SCANCODE_RSHIFT] = XT_RIGHT_SHIFT;
        code[SDL_SCANCODE_LALT] = XT_ALT;
        code[SDL_SCANCODE_RALT] = XT_ALT;
    }
};

constexpr XtTable kXt;

} // namespace

int sdl_scancode_to_xt(int scancode) {
    // Guards the array index: 230, the right Alt, is the last entry.
    if (scancode < SDL_SCANCODE_A || scancode > SDL_SCANCODE_RALT) return 0;
    return kXt.code[scancode];
}

int sdl_keycode_to_vk(int32_t keycode) {
    // SDL's letter keycodes are lower-case characters, so 'c' (99) gives 65 + 2 = 67.
    if (keycode >= SDLK_a && keycode <= SDLK_z) return VK_A + (keycode - SDLK_a);
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return VK_F1 + (keycode - SDLK_F1);
    switch (keycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_COMMA:
        return VK_OEM_COMMA;
    // The period's character code is 46, the same number as VK_DELETE, so without this case a
    // typed period would read as Delete.
    case SDLK_PERIOD:
        return VK_OEM_PERIOD;
    // SDL gives Delete the character code 127, which the fallback would otherwise return
    // unchanged.
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_END:
        return VK_END;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_UP:
        return VK_UP;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    // Keys without a character carry bit 30 in their SDL keycode, so those without a case exceed
    // 65535 and give 0; space passes through as 32.
    default:
        break;
    }
    // Backspace, Tab, Escape, digits, space and punctuation keep their character codes.
    return (keycode >= 0 && keycode < 65536) ? int(keycode) : 0;
}
