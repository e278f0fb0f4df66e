// Stand-in for voice chat until it is built: nobody talks and push-to-talk is not taken.
#include "coop/coop_services.h"
#include "platform/standin_log.h"

void vchat_update() {
    standin_note("vchat_update");
}
int vchat_handle_push_to_talk(const SDL_Event*) {
    standin_note("vchat_handle_push_to_talk");
    return 0;
}
