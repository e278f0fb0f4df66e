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
int vchat_has_microphone() {
    standin_note("vchat_has_microphone");
    return 1;
}
int vchat_seat_talking(int) {
    standin_note("vchat_seat_talking");
    return 0;
}
float vchat_talk_level() {
    standin_note("vchat_talk_level");
    return 0.0f;
}
