// Stand-in for co-op sorties until they are built: no sortie starts and the campaign flies alone.
#include "campaign/coop_sortie.h"
#include "platform/standin_log.h"

int coop_lobby_poll() {
    standin_note("coop_lobby_poll");
    return coop_poll_sortie_start();
}
int coop_poll_sortie_start() {
    standin_note("coop_poll_sortie_start");
    return 0;
}
int coop_sortie_in_campaign() {
    standin_note("coop_sortie_in_campaign");
    return 0;
}
void coop_begin_sortie() {
    standin_note("coop_begin_sortie");
}
void coop_end_sortie(int) {
    standin_note("coop_end_sortie");
}
int coop_fly_sortie() {
    standin_note("coop_fly_sortie");
    return 1;
}
int coop_sortie_under_way() {
    standin_note("coop_sortie_under_way");
    return 0;
}
void coop_leave_lobby_game() {
    standin_note("coop_leave_lobby_game");
}
void coop_campaign_over() {
    standin_note("coop_campaign_over");
}
