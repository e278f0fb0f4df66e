// Co-op campaign sorties: pilots who meet in the lobby from their own campaigns fly one of the
// host's missions together through the game's own mission sequence, then go back to their
// campaigns; the sortie counts in the host's campaign when it stands at that mission. The rooms
// poll it and the campaign loop flies the sortie through it. Game thread only.
#pragma once

int coop_lobby_poll();        // every frame of the barracks and the bar; 1: a sortie starts
int coop_poll_sortie_start(); // 1 when a sortie this PC may fly was accepted
int coop_sortie_in_campaign(); // 1: the accepted sortie is this PC's own next mission
void coop_begin_sortie();
void coop_end_sortie(int flight_result);
int coop_fly_sortie(); // the sortie flown apart from this PC's campaign
int coop_sortie_under_way();
void coop_leave_lobby_game(); // the campaign flies on alone
void coop_campaign_over();
