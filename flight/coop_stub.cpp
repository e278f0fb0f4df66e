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
