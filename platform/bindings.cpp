#include "platform/bindings.h"

#include <SDL.h>

// No binding is loaded yet, so no event belongs to one.
int bindings_handle_event(const SDL_Event*) {
    return 0;
}
