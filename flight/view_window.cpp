#include "flight/view_window.h"

const ViewWindow* pViewWindow = nullptr;
uint8_t cViewWindowIndex = 0;
int16_t sViewCentreX = 0;
int16_t sViewCentreY = 0;
int32_t nAutopilotView = 0;
