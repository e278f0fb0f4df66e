// Co-op campaign sorties: pilots who meet in the lobby from their own campaigns fly one of the
// host's missions together through the game's own mission sequence, then go back to their
// campaigns; the sortie counts in the host's campaign when it stands at that mission. The rooms
// poll it and the campaign loop flies the sortie through it. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

int coop_lobby_poll();        // every frame of the barracks and the bar; 1: a sortie starts
int coop_poll_sortie_start(); // 1 when a sortie this PC may fly was accepted
int coop_sortie_in_campaign(); // 1: the accepted sortie is this PC's own next mission
void coop_begin_sortie();
void coop_end_sortie(int flight_result);
int coop_fly_sortie(); // the sortie flown apart from this PC's campaign
// The sortie's mission couldn't be started: it ends unflown, with a result text that says so.
void coop_end_unflown_sortie(int series, int mission);
int coop_sortie_under_way();
void coop_leave_lobby_game(); // the campaign flies on alone
void coop_campaign_over();

// What the lobby screen shows of the campaign and starts there.
const char* coop_pilot_name(); // SR1_PRISM_COOP_NAME, else the call sign, else "Pilot"
int coop_campaign_module();    // 0..2
int coop_series_count(int module); // 13, 8 or 9
int coop_current_series_count();
int coop_missions_in_series(int series); // 0 without such a series; else 1..4
// The series' name in the sortie's module while one is under way, else in the current one;
// "Deep space" for a series the module doesn't have.
const char* coop_series_name(int series);
const char* SeriesNameOfModule(int module, int series);
void coop_campaign_position(int* series, int* mission); // made valid for the lobby
void coop_launch_sortie(int series, int mission);       // the host's launch
int coop_lobby_recently_polled(uint32_t within_ms);
// The lobby screen's calls into the campaign; the game's start-up registers them.
void coop_register_sortie_calls();

// The sortie record the host hands the lobby with its launch.
struct SortieRecord {
    uint32_t number;
    int campaign; // the campaign module
    int series;   // from 1
    int mission;  // within the series, from 0
    int pilots;   // highest occupied seat + 1
    uint32_t present; // the occupied seats
};
void FormatSortieRecord(const SortieRecord& record, char* out, size_t size);
// False unless all six fields are there as numbers within their types.
bool ParseSortieRecord(const char* text, SortieRecord* out);
// Null when a PC in seat `own_seat` may fly the sortie, whose series holds `missions` missions
// (0: no such series); else what doesn't add up.
const char* CheckSortieRecord(const SortieRecord& record, int own_seat, int missions);
// The result text of a sortie that ended with `outcome` (FlySpace's result).
void FormatSortieResult(int counts_in_campaign, int own_seat, int outcome,
                        const char* series_name, int mission, char* out, size_t size);
// A pilot's credit for a sortie with `kills` kills: the mission and the kills on the player's
// record, the kill ribbons it reaches, the kill sentence behind a "Back from" result text.
void CreditSortiePilot(int pilot, int kills);

// What a sortie flown apart runs between putting its campaign in place and taking this PC's
// back: the mission sequence up to the flight's outcome (0: the mission couldn't be started,
// nothing flown), and the scenes after it. The game's own unless a test puts its own in place
// (null: the game's again).
struct SortieFlight {
    int (*fly)(int series, int mission, int32_t* outcome);
    void (*after)(int32_t outcome, int host);
};
void coop_set_sortie_flight(const SortieFlight* flight);

// Every global of the sorties back to its start value (for tests that run one after another).
void ResetCoopSortieState();
