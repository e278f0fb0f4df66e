#include "flight/view_window.h"

const ViewWindow* pViewWindow = nullptr;
uint8_t cViewWindowIndex = 0;
int16_t sViewCentreX = 0;
int16_t sViewCentreY = 0;
int32_t nAutopilotView = 0;

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetViewWindowState() {
    pViewWindow = nullptr;
    cViewWindowIndex = 0;
    sViewCentreX = 0;
    sViewCentreY = 0;
    nAutopilotView = 0;
}
