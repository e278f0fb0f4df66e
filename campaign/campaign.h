// The campaign loop: a new campaign, and one step of it (the carrier's rooms, one sortie and
// the after-mission sequence) at a time, with the bookkeeping, scoring, branching and calendar
// after each mission. The campaign module it plays is nCampaignModule (flight/mission.h), where
// the mission loading reads it.
//
// Game thread only.
#pragma once

#include <cstdint>

constexpr int CAMPAIGN_MODULES = 3;
constexpr int SERIES_RECORD_BYTES = 90;
constexpr int SERIES_MISSION_BYTES = 20;
constexpr int SERIES_NAV_POINTS = 16;
constexpr int SERIES_FIRST_MISSION = 10; // offset of the first mission record
constexpr int SERIES_CAMPAIGN_ENTRY = 1; // the series table's entry in the campaign file
constexpr int MEDAL_GOLDEN_COMET = 3;

// A record of the series table as read field by field.
struct SeriesMissionInfo {
    int16_t medal;           // 0..4, -1 none
    int16_t medal_threshold; // medal points of the flight that win it
    int8_t points[SERIES_NAV_POINTS];
};
struct SeriesInfo {
    int16_t wingman; // roster index 0..7
    uint8_t missions;
    int16_t threshold; // a series score at or above it wins the series
    int8_t interlude;  // -1 none, 0..63 a "Meanwhile..." scene, 64 victory, 65 retreat
    int8_t win_next, win_type, loss_next, loss_type;
    SeriesMissionInfo mission[4];
};

// Beside the campaign record, not saved (the pending module of a loaded game is the roster's).
// Per sortie; cleared at the start of every step.
extern int32_t bEjectedThisSortie;
extern int32_t bPromoted;
extern int32_t bOfficeCall; // an office scene follows
extern int32_t bShipChanged;
extern int16_t nPendingMedal;     // medal code, -1 none
extern int16_t nPendingInterlude; // interlude code, -1 none
// Set by the scoring.
extern int32_t nPreviousShipType;
extern int32_t bSeriesWon;
extern int16_t asMedalDate[2]; // the date of the scored mission
extern int16_t nSeriesWingman; // roster index of the series' wingman

// The campaign file of a module (58, 61, 74); -1 for others.
int CampaignFileOfModule(int module);
// Series s (from 1) of the loaded series table: 1, or 0 when the table holds no such record.
int ReadSeriesInfo(int series, SeriesInfo* out);

void NewCampaign(int set);
// One step of the campaign; 0 when it returns to the title menu.
int16_t CampaignStep();
// The step from the flight's result on (landing, ejection or death, the bookkeeping, scoring,
// debriefing and the scenes that follow) for the mission flown; the step's result.
int16_t FinishSortie(int32_t flight_result, int series, int mission);

// The per-sortie state above back to "nothing this sortie" (a step's start; the Nebulon demo's
// mission start).
void ClearSortieState();
// What an ejection the pilot survived leaves on the record: the sortie's ejection, a promotion
// point lost, the Golden Comet pending on the first one, and an office call.
void RecordEjection();

// The after-mission bookkeeping.
void TallyMissionResults();
void AdvanceCampaign();
void AdvanceCalendar();
void AddPilotTally(int pilot, int sorties, int kills);
// The objective points of the current series and mission: those of the nav points done, and
// all 16.
int16_t GetMissionScore();
int16_t GetMissionMaxScore();
// The promotion roll after a sortie that was not ejected from.
void RollPromotion();

// Every global of this module back to its start value (for tests that run one after another).
void ResetCampaignState();
