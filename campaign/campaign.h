// The campaign loop: a new campaign, and one step of it (briefing, flight, debriefing, the
// carrier's rooms) at a time. The campaign module it plays is nCampaignModule
// (flight/mission.h), where the mission loading reads it.
#pragma once

#include <cstdint>

void NewCampaign(int set);
// One step of the campaign; 0 when it returns to the title menu.
int16_t CampaignStep();
