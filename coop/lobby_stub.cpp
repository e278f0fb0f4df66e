// Stand-in for the lobby screen until it is built: F9 opens nothing and no wait panel shows.
#include "coop/coop_services.h"
#include "platform/standin_log.h"

int lobby_handle_open_key(const SDL_Event*) {
    standin_note("lobby_handle_open_key");
    return 0;
}
void lobby_draw_wait_panel(const char*, const char*, uint32_t, uint32_t, int) {
    standin_note("lobby_draw_wait_panel");
}
void lobby_hide_wait_panel() {
    standin_note("lobby_hide_wait_panel");
}
