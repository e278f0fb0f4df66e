// Stand-in for the bar: the player walks straight through to the barracks.
#include "campaign/bar.h"

#include "platform/standin_log.h"

int32_t bFadeInBar = 0;

int16_t RunBar() {
    standin_note("RunBar");
    return BAR_TO_BARRACKS;
}

void ResetBarState() {
    bFadeInBar = 0;
}
