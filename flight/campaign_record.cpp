/*
 * Holds the campaign record's globals with their start values, and checks whether values meant for
 * the record are in range. The checks read only their arguments, never the globals, and return a
 * fixed phrase for the first bad value. The reset repeats the initialisers by hand, so a changed
 * start value must be changed in both places.
 */
#include "flight/campaign_record.h"

#include "flight/mission.h"

#include <algorithm>
#include <cstring>
#include <iterator>

PilotRecord aPilotRoster[ROSTER_PILOTS];

int32_t ePlayerShipType = 0;
uint8_t acDecorations[DECORATION_COUNT];
uint8_t cMissionNumber = 0;
int8_t cSeriesNumber = 1;
uint8_t cSeriesHistoryCount = 0;
uint8_t acSeriesHistory[SERIES_HISTORY_SIZE];
int32_t anPilotDeath[SQUADRON_PILOTS];
// 1 is the ACE_KILLED bit; each entry is written out because a lone {1} would leave the other
// three at 0.
uint8_t acEnemyAceStatus[ENEMY_ACES] = {1, 1, 1, 1};
int16_t asCampaignDate[2] = {110, 2654};
uint8_t acMissionTime[2] = {6, 0};
int16_t nEjectionCount = 0;
int16_t nPromotionPoints = 0;
int16_t nMissionScore = 0;
int16_t nSeriesScore = 0;
int16_t nCampaignSet = 0;

namespace {

bool EndsWithin(const uint8_t* name) {
    // The search stops after 14 bytes, so 13 characters and a NUL pass while 14 characters without
    // one fail.
    return std::memchr(name, 0, PILOT_NAME_BYTES) != nullptr;
}

} // namespace

const char* CheckCampaignFields(const CampaignFields& f) {
    if (f.campaign_set < 0 || f.campaign_set >= CAMPAIGN_SETS) return "a campaign set";
    if (f.ship_type < 0 || f.ship_type >= PLAYER_SHIP_TYPES) return "a ship type";
    if (f.series < -1 || f.series > LAST_SERIES) return "a series";
    if (f.mission < 0 || f.mission >= MISSIONS_PER_SERIES) return "a mission";
    // A count, not an index, so a full history of 8 passes and 9 is refused.
    if (f.history_count < 0 || f.history_count > SERIES_HISTORY_SIZE)
        return "a series history count";
    return nullptr;
}

const char* CheckPilotFields(const uint8_t* surname, const uint8_t* call_sign, int rank) {
    if (!EndsWithin(surname) || !EndsWithin(call_sign)) return "a pilot's name without its end";
    if (rank < 0 || rank >= PILOT_RANKS) return "a rank";
    return nullptr;
}

void ResetCampaignRecordState() {
    // Zeroed records have empty names and rank 0, which CheckPilotFields accepts.
    std::fill(std::begin(aPilotRoster), std::end(aPilotRoster), PilotRecord{});
    ePlayerShipType = 0;
    std::fill(std::begin(acDecorations), std::end(acDecorations), uint8_t{});
    cMissionNumber = 0;
    cSeriesNumber = 1;
    cSeriesHistoryCount = 0;
    std::fill(std::begin(acSeriesHistory), std::end(acSeriesHistory), uint8_t{});
    std::fill(std::begin(anPilotDeath), std::end(anPilotDeath), 0);
    std::fill(std::begin(acEnemyAceStatus), std::end(acEnemyAceStatus), uint8_t{1});
    asCampaignDate[0] = 110;
    asCampaignDate[1] = 2654;
    acMissionTime[0] = 6;
    acMissionTime[1] = 0;
    nEjectionCount = 0;
    nPromotionPoints = 0;
    nMissionScore = 0;
    nSeriesScore = 0;
    nCampaignSet = 0;
}
