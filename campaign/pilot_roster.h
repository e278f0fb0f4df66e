// The pilot roster, the campaign record a saved game stores and the campaign state beside it.
//
// The record's fields are globals under their own names; a saved game reads and writes them
// field by field, so their order here is only the record's order, not a memory layout.
#pragma once

#include "flight/campaign_record.h"

#include <cstdint>

constexpr int ROSTER_PILOTS = 9; // 0..7 the squadron, 8 the player
constexpr int PLAYER_PILOT = 8;
constexpr int PILOT_NAME_BYTES = 14;
constexpr int DECORATION_COUNT = 17;
constexpr int SERIES_HISTORY_SIZE = 8;

// 38 bytes, stored byte for byte in saved games.
struct PilotRecord {
    char szSurname[PILOT_NAME_BYTES];  // NUL-terminated; the squadron's in upper case
    char szCallSign[PILOT_NAME_BYTES]; // NUL-terminated
    int16_t sReserved1;                // carried and saved, read by no code
    int16_t sRank;                     // 0 "2ND LT." .. 4 "LT. COL."
    int16_t sSorties;
    int16_t sKills;
    int16_t sReserved2;
};
static_assert(sizeof(PilotRecord) == 38, "PilotRecord is stored byte for byte");

extern PilotRecord aPilotRoster[ROSTER_PILOTS];
extern PilotRecord* apPilotRecord[SQUADRON_PILOTS];
extern const PilotRecord kDefaultPilotRoster[ROSTER_PILOTS];

// The campaign record, in its order (the fields the flight reads are declared with it, in
// flight/campaign_record.h: the ship type, the mission and series numbers, the pilots' deaths,
// the enemy aces, the promotion points and the mission score).
extern PilotRecord* pPlayerPilot;
extern uint8_t acDecorations[DECORATION_COUNT];
extern uint8_t cSeriesHistoryCount;
extern uint8_t acSeriesHistory[SERIES_HISTORY_SIZE];
extern int16_t asCampaignDate[2]; // day of the year 1..365, year
extern uint8_t acMissionTime[2];  // hour, minute
extern int16_t nEjectionCount;
extern int16_t nSeriesScore;
extern int16_t nCampaignSet;

// The saved game's pointers to the date and the mission time, linked with the roster.
extern int16_t* pSavedCampaignDate;
extern uint8_t* pSavedMissionTime;

// Beside the record.
extern int32_t bCampaignActive; // a campaign is loaded or started
extern int32_t bFromTitle;      // set before each title menu
// The campaign module of a loaded saved game, applied at the start of every campaign step; -1
// none.
extern int16_t nPendingCampaignModule;
// The series table: entry 1 of the current module's campaign file, 90 bytes per series.
extern uint8_t* pSeriesTable;

// Restores the default campaign record and the nine default pilots, seeds the simulator's
// score board and links the pilot pointers.
void ResetPilotRoster();
// apPilotRecord[0..7] and pPlayerPilot to the roster, the saved game's pointers to the date
// and the mission time.
void LinkPilotRoster();

// Every global of this module back to its start value (for tests that run one after another).
void ResetPilotRosterState();
