#include "platform/xt_keys.h"

#include <SDL.h>

namespace {

// Indexed by SDL scancode 0..230; 0 = the key posts nothing.
struct XtTable {
    uint8_t code[SDL_SCANCODE_RALT + 1] = {};

    constexpr XtTable() {
        // Letters, in SDL's alphabetical order.
        const uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
        for (int i = 0; i < 26; ++i)
            code[SDL_SCANCODE_A + i] = letters[i];
        for (int i = 0; i < 10; ++i) // 1..9 then 0
            code[SDL_SCANCODE_1 + i] = uint8_t(2 + i);

        code[SDL_SCANCODE_RETURN] = 28;
        code[SDL_SCANCODE_ESCAPE] = 1;
        code[SDL_SCANCODE_BACKSPACE] = 14;
        code[SDL_SCANCODE_TAB] = 15;
        code[SDL_SCANCODE_SPACE] = 57;
        code[SDL_SCANCODE_MINUS] = 12;
        code[SDL_SCANCODE_EQUALS] = 13;
        code[SDL_SCANCODE_LEFTBRACKET] = 26;
        code[SDL_SCANCODE_RIGHTBRACKET] = 27;
        code[SDL_SCANCODE_BACKSLASH] = 43;
        code[SDL_SCANCODE_SEMICOLON] = 39;
        code[SDL_SCANCODE_APOSTROPHE] = 40;
        code[SDL_SCANCODE_GRAVE] = 41;
        code[SDL_SCANCODE_COMMA] = 51;
        code[SDL_SCANCODE_PERIOD] = 52;
        code[SDL_SCANCODE_SLASH] = 53;

        code[SDL_SCANCODE_CAPSLOCK] = 58;
        for (int i = 0; i < 10; ++i)
            code[SDL_SCANCODE_F1 + i] = uint8_t(59 + i);
        code[SDL_SCANCODE_F11] = 87;
        code[SDL_SCANCODE_F12] = 88;
        code[SDL_SCANCODE_SCROLLLOCK] = 70;
        code[SDL_SCANCODE_NUMLOCKCLEAR] = 69;

        // The navigation block and the arrows share the keypad's codes.
        code[SDL_SCANCODE_INSERT] = 82;
        code[SDL_SCANCODE_HOME] = 71;
        code[SDL_SCANCODE_PAGEUP] = 73;
        code[SDL_SCANCODE_DELETE] = 83;
        code[SDL_SCANCODE_END] = 79;
        code[SDL_SCANCODE_PAGEDOWN] = 81;
        code[SDL_SCANCODE_RIGHT] = 77;
        code[SDL_SCANCODE_LEFT] = 75;
        code[SDL_SCANCODE_DOWN] = 80;
        code[SDL_SCANCODE_UP] = 72;

        code[SDL_SCANCODE_KP_MULTIPLY] = 55;
        code[SDL_SCANCODE_KP_MINUS] = 74;
        code[SDL_SCANCODE_KP_PLUS] = 78;
        code[SDL_SCANCODE_KP_ENTER] = 28;
        const uint8_t keypad[9] = {79, 80, 81, 75, 76, 77, 71, 72, 73}; // keypad 1..9
        for (int i = 0; i < 9; ++i)
            code[SDL_SCANCODE_KP_1 + i] = keypad[i];
        code[SDL_SCANCODE_KP_0] = 82;
        code[SDL_SCANCODE_KP_PERIOD] = 83;
        code[SDL_SCANCODE_NONUSBACKSLASH] = 86;

        code[SDL_SCANCODE_LCTRL] = 29;
        code[SDL_SCANCODE_RCTRL] = 29;
        code[SDL_SCANCODE_LSHIFT] = 42;
        code[SDL_SCANCODE_RSHIFT] = 54;
        code[SDL_SCANCODE_LALT] = 56;
        code[SDL_SCANCODE_RALT] = 56;
    }
};

constexpr XtTable kXt;

} // namespace

int sdl_scancode_to_xt(int scancode) {
    if (scancode < SDL_SCANCODE_A || scancode > SDL_SCANCODE_RALT) return 0;
    return kXt.code[scancode];
}

int sdl_keycode_to_vk(int32_t keycode) {
    if (keycode >= SDLK_a && keycode <= SDLK_z) return 65 + (keycode - SDLK_a);
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return 112 + (keycode - SDLK_F1);
    switch (keycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_COMMA:
        return 188;
    case SDLK_PERIOD:
        return 190;
    case SDLK_DELETE:
        return 46;
    case SDLK_INSERT:
        return 45;
    case SDLK_HOME:
        return 36;
    case SDLK_PAGEUP:
        return 33;
    case SDLK_END:
        return 35;
    case SDLK_PAGEDOWN:
        return 34;
    case SDLK_RIGHT:
        return 39;
    case SDLK_LEFT:
        return 37;
    case SDLK_DOWN:
        return 40;
    case SDLK_UP:
        return 38;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 17;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 16;
    case SDLK_LALT:
    case SDLK_RALT:
        return 18;
    default:
        break;
    }
    // Backspace, Tab, Escape, digits, space and punctuation keep their character codes.
    return (keycode >= 0 && keycode < 65536) ? int(keycode) : 0;
}
