// Stand-in for the pilots' fighters and the host's campaign state until they are built.
#include "flight/coop.h"
#include "platform/standin_log.h"

void coop_count_kill(int) {
    standin_note("coop_count_kill");
}
