// The campaign loop: a new campaign, and one step of it (briefing, flight, debriefing, the
// carrier's rooms) at a time. The campaign module it plays is nCampaignModule
// (flight/mission.h), where the mission loading reads it.
#pragma once

#include <cstdint>

void NewCampaign(int set);
// One step of the campaign; 0 when it returns to the title menu.
int16_t CampaignStep();

// The current mission's score: the objective points of its nav points done, and of all of them.
int16_t GetMissionScore();
int16_t GetMissionMaxScore();

// Per sortie, cleared at the start of every step.
extern int32_t bEjectedThisSortie;
extern int32_t bPromoted;
extern int32_t bOfficeCall; // an office scene follows
extern int32_t bShipChanged;
// The fighter type before the series' scoring changed it.
extern int32_t nPreviousShipType;
