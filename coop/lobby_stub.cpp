// Stand-in for the lobby screen until it is built: F9 opens nothing.
#include "coop/coop_services.h"
#include "platform/standin_log.h"

int lobby_handle_open_key(const SDL_Event*) {
    standin_note("lobby_handle_open_key");
    return 0;
}
