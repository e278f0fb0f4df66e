// Stand-in for the pilots' fighters and the host's campaign state until they are built.
#include "flight/coop.h"
#include "platform/standin_log.h"

void coop_count_kill(int) {
    standin_note("coop_count_kill");
}

// Until the pilots' fighters are built nobody else steers a fighter, and no campaign state
// travels: a joiner keeps its own.
void coop_fly_other_pilots() {
    standin_note("coop_fly_other_pilots");
}
int coop_bots_enabled() {
    standin_note("coop_bots_enabled");
    return 0;
}
void coop_bot_command(int, int, PilotCommand* out) {
    standin_note("coop_bot_command");
    if (out)
        *out = PilotCommand{};
}
void coop_apply_pilot_command(int, const PilotCommand&) {
    standin_note("coop_apply_pilot_command");
}
void coop_next_target(int) {
    standin_note("coop_next_target");
}
void coop_pack_campaign_state(uint8_t* out) {
    standin_note("coop_pack_campaign_state");
    for (int i = 0; i < COOP_CAMPAIGN_STATE_BYTES; ++i)
        out[i] = 0;
}
int coop_unpack_campaign_state(const uint8_t*, int, int, int) {
    standin_note("coop_unpack_campaign_state");
    return 0;
}
