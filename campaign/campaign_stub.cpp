// Stand-ins for the campaign loop: a new campaign is only marked active, and every step goes
// back to the title menu.
#include "campaign/campaign.h"

#include "campaign/pilot_roster.h"
#include "platform/standin_log.h"

int32_t bEjectedThisSortie = 0;
int32_t bPromoted = 0;
int32_t bOfficeCall = 0;
int32_t bShipChanged = 0;
int32_t nPreviousShipType = 0;

void NewCampaign(int set) {
    standin_note("NewCampaign");
    bCampaignActive = 1;
    ResetPilotRoster();
    nCampaignSet = int16_t(set);
}

int16_t CampaignStep() {
    standin_note("CampaignStep");
    return 0;
}

// No series table is read yet: no mission has points.
int16_t GetMissionScore() {
    standin_note("GetMissionScore");
    return 0;
}
int16_t GetMissionMaxScore() {
    standin_note("GetMissionMaxScore");
    return 0;
}
