// Stand-in for the co-op start, the lock-step, the pilots' fighters and the view swap until
// they are built: the seed stands, the flight reads its own input and draws its own view.
#include "flight/coop.h"
#include "platform/standin_log.h"

// Without a network role there is nothing to agree: the seed stands.
uint32_t coop_start(uint32_t seed) {
    standin_note("coop_start");
    return seed;
}
int coop_input_pass() {
    standin_note("coop_input_pass");
    return 0;
}
int coop_lockstep_frame() {
    standin_note("coop_lockstep_frame");
    return 0;
}
int coop_filter_key(int key, int) {
    standin_note("coop_filter_key");
    return key;
}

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
