#include "campaign/pilot_roster.h"

#include "flight/simulator.h"

#include <cstring>
#include <algorithm>
#include <iterator>

PilotRecord* apPilotRecord[SQUADRON_PILOTS];

const PilotRecord kDefaultPilotRoster[ROSTER_PILOTS] = {
    {"ZEVOZO", "ZERIVA", 3, 1, 11, 14, 1},   {"ZE.VARE", "VODARI", 4, 2, 25, 32, 4},
    {"DIZA", "DURAZOV", 1, 3, 35, 37, 2},    {"VERAR", "RIVAZ", 0, 3, 28, 43, 1},
    {"DUDOVEZAD", "DUDAV", 0, 2, 22, 20, 1}, {"ZAZIRID", "ZOZOZIR", 2, 3, 42, 34, 2},
    {"RUZOVOVI", "ZODIRA", 4, 0, 5, 6, 1},   {"ZUDIDEZ", "VEDRUZ", 3, 2, 18, 23, 3},
    {"Rered", "Vizozor", 0, 0, 0, 0, 0},
};

PilotRecord* pPlayerPilot = nullptr;

int16_t* pSavedCampaignDate = nullptr;
uint8_t* pSavedMissionTime = nullptr;

int32_t bCampaignActive = 0;
int32_t bFromTitle = 0;
int16_t nPendingCampaignModule = -1;
uint8_t* pSeriesTable = nullptr;

static void ResetCampaignRecord() {
    ResetCampaignRecordState(); // the record's start values; the roster is filled after
    pPlayerPilot = &aPilotRoster[PLAYER_PILOT];
    acDecorations[5] = 1; // the two ribbons held from the start
    acDecorations[6] = 1;
}

void ResetPilotRoster() {
    ResetCampaignRecord();
    std::memcpy(aPilotRoster, kDefaultPilotRoster, sizeof aPilotRoster);
    SeedHighScores();
    LinkPilotRoster();
}

void LinkPilotRoster() {
    for (int i = 0; i < SQUADRON_PILOTS; ++i)
        apPilotRecord[i] = &aPilotRoster[i];
    pPlayerPilot = &aPilotRoster[PLAYER_PILOT];
    pSavedCampaignDate = asCampaignDate;
    pSavedMissionTime = acMissionTime;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetPilotRosterState() {
    // The game's own campaign-record reset, less what only start-up sets: before it no player
    // pilot is linked and no ribbon is held.
    ResetCampaignRecord();
    pPlayerPilot = nullptr;
    std::fill(std::begin(acDecorations), std::end(acDecorations), uint8_t{});
    std::fill(std::begin(aPilotRoster), std::end(aPilotRoster), PilotRecord{});
    std::fill(std::begin(apPilotRecord), std::end(apPilotRecord), nullptr);
    pSavedCampaignDate = nullptr;
    pSavedMissionTime = nullptr;
    bCampaignActive = 0;
    bFromTitle = 0;
    nPendingCampaignModule = -1;
    pSeriesTable = nullptr;
}
