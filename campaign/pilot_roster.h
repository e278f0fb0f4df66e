// The pilot roster, the campaign record a saved game stores and the campaign state beside it.
//
// The record's fields are globals under their own names; a saved game reads and writes them
// field by field, so their order here is only the record's order, not a memory layout.
#pragma once

#include "flight/campaign_record.h"

#include <cstdint>

extern PilotRecord* apPilotRecord[SQUADRON_PILOTS];
extern const PilotRecord kDefaultPilotRoster[ROSTER_PILOTS];

// The campaign record's pointer to the player's pilot; the record's other fields and the roster
// are declared with the flight's, in flight/campaign_record.h.
extern PilotRecord* pPlayerPilot;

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
