// The kills of a lobby sortie's other pilots: a ship that a pilot 1..3 flies scores for that
// pilot while the sortie's tally runs; the campaign credits the counts afterwards.
#include "flight/coop.h"

#include <cstdint>

namespace {

struct KillTally {
    int counting = 0;
    int16_t kills[COOP_MAX_PILOTS] = {};
};
KillTally t;

} // namespace

void coop_start_kill_tally() {
    t = KillTally{};
    t.counting = 1;
}

void coop_stop_kill_tally() {
    t.counting = 0;
}

int coop_sortie_kills(int pilot) {
    return pilot >= 1 && pilot < COOP_MAX_PILOTS ? t.kills[pilot] : 0;
}

void coop_count_kill(int slot) {
    if (!t.counting) return;
    const int pilot = coop_pilot_of_ship(slot);
    if (pilot < 1 || pilot >= COOP_MAX_PILOTS) return;
    if (t.kills[pilot] < INT16_MAX) ++t.kills[pilot];
}

void ResetCoopKillsState() {
    t = KillTally{};
}
