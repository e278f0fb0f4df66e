// Stand-in for the controller bindings: none is loaded, so no event belongs to one.
#include "platform/bindings.h"

#include <SDL.h>

#include "platform/standin_log.h"

int bindings_handle_event(const SDL_Event*) {
    standin_note("bindings_handle_event");
    return 0;
}
