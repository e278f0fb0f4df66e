// Stand-in for the controls menu: it closes at once, leaving the bindings as they were.
#include "platform/controls_menu.h"

#include "platform/standin_log.h"

void controls_menu_run(SDL_Window*) {
    standin_note("controls_menu_run");
}
