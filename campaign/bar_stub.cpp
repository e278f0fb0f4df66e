// Stand-in for the bar: the player walks straight through to the barracks. It is also the way
// into the simulator until the bar's console is built: with S held as the bar is reached (a
// scripted run presses it to end the screen before), the player goes to the simulator.
#include "campaign/bar.h"

#include "platform/event_queue.h"
#include "platform/standin_log.h"

int32_t bFadeInBar = 0;

namespace {

constexpr int XT_S = 31;

} // namespace

int16_t RunBar() {
    standin_note("RunBar");
    if (acKeyDown[XT_S]) {
        acKeyDown[XT_S] = 0;
        return BAR_TO_SIMULATOR;
    }
    return BAR_TO_BARRACKS;
}

void ResetBarState() {
    bFadeInBar = 0;
}
