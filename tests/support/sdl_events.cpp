/*
 * Builds key and controller button events in one thread-local SDL_Event and returns its address,
 * so the caller frees nothing.
 */
#include "tests/support/sdl_events.h"

#include <SDL.h>

namespace {
thread_local SDL_Event t_event;
}

const SDL_Event* TestKeyEvent(int scancode, bool down, bool repeat) {
    // Clearing the whole union keeps fields of an earlier button event from showing through in
    // this key event.
    t_event = SDL_Event{};
    t_event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    t_event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    t_event.key.repeat = repeat ? 1 : 0;
    t_event.key.keysym.scancode = SDL_Scancode(scancode);
    t_event.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    return &t_event;
}

const SDL_Event* TestPadButtonEvent(int button, bool down) {
    t_event = SDL_Event{};
    t_event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    t_event.cbutton.button = Uint8(button);
    t_event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return &t_event;
}
