#include "coop/coop_services.h"
#include "coop/replay_hooks.h"
#include "platform/events.h"
#include "platform/win32.h"

namespace {

void (*s_seed_fresh)(int) = nullptr;
void (*s_read_live_input)() = nullptr;

} // namespace

void replay_set_flight_hooks(void (*seed_fresh)(int clear_draw_counts), void (*read_live_input)()) {
    s_seed_fresh = seed_fresh;
    s_read_live_input = read_live_input;
}

void replay_seed_flight(int clear_draw_counts) {
    if (s_seed_fresh) s_seed_fresh(clear_draw_counts);
}

void replay_read_live_input() {
    if (s_read_live_input) s_read_live_input();
}

void coop_register_hooks() {
    events_set_coop_hooks(vchat_update, vchat_handle_push_to_talk, lobby_handle_open_key);
    win32_set_ctrl_key_hook(replay_control_key_state);
}
