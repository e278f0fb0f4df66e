// Stand-ins for the campaign loop: a new campaign is only marked active, and every step goes
// back to the title menu.
#include "campaign/campaign.h"

#include "campaign/pilot_roster.h"
#include "platform/standin_log.h"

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
