/*
 * Connects voice chat, the lobby key and the recorder's Ctrl state to the platform layer.
 */
#include "coop/coop_services.h"
#include "platform/events.h"
#include "platform/win32.h"

void coop_register_hooks() {
    events_set_coop_hooks(vchat_update, vchat_handle_push_to_talk, lobby_handle_open_key);
    win32_set_ctrl_key_hook(replay_control_key_state);
}
