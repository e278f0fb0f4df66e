// Stand-in for crediting a sortie's kills until the sorties are built.
#include "flight/coop.h"
#include "platform/standin_log.h"

void coop_count_kill(int) {
    standin_note("coop_count_kill");
}
