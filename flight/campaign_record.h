// The campaign record: the fields the flight reads and scores, and the rest of the record a saved
// game stores and a co-op sortie's launch carries. The campaign runs it (campaign/pilot_roster.h
// keeps the roster's defaults, the pilot pointers and the state beside the record); it is declared
// here, at its lowest reader, together with the checks every reader of a stored or sent record
// makes.
#pragma once

#include <cstdint>

constexpr int SQUADRON_PILOTS = 8;
constexpr int ENEMY_ACES = 4;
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

// The record's fields, in its order.
extern int32_t ePlayerShipType; // 0 Vuzeda, 1 Viveda, 2 Zazezuri, 3 Voraze
extern uint8_t acDecorations[DECORATION_COUNT];
extern uint8_t cMissionNumber; // mission within the series, from 0
extern int8_t cSeriesNumber;   // series, from 1; -1 = the campaign is over
extern uint8_t cSeriesHistoryCount;
extern uint8_t acSeriesHistory[SERIES_HISTORY_SIZE];
extern int32_t anPilotDeath[SQUADRON_PILOTS]; // 0 alive, else series x 4 + mission of the death
extern uint8_t acEnemyAceStatus[ENEMY_ACES];
extern int16_t asCampaignDate[2]; // day of the year 1..365, year
extern uint8_t acMissionTime[2];  // hour, minute
extern int16_t nEjectionCount;
extern int16_t nPromotionPoints;
extern int16_t nMissionScore;
extern int16_t nSeriesScore; // the mission scores of the current series
extern int16_t nCampaignSet;

// The values the game writes; a saved game or a host's campaign state holding anything else is
// refused as damaged.
constexpr int CAMPAIGN_SETS = 3;
constexpr int PLAYER_SHIP_TYPES = 4;
constexpr int PILOT_RANKS = 5;
constexpr int LAST_SERIES = 15; // the missions of a series: MISSIONS_PER_SERIES, flight/mission.h

// Null when each value is one the game writes, else the field that is not ("a ship type").
struct CampaignFields {
    int campaign_set;
    int ship_type;
    int series;
    int mission;
    int history_count;
};
const char* CheckCampaignFields(const CampaignFields& fields);
// A pilot as stored or sent: its two 14-byte names must end within their bytes, its rank be one
// of the five. Null, or what is wrong.
const char* CheckPilotFields(const uint8_t* surname, const uint8_t* call_sign, int rank);

// The record back to its start values, with an empty roster and no ribbon held: the campaign's
// reset builds on it, and tests that run one after another start from it.
void ResetCampaignRecordState();
