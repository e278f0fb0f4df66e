// Stand-in state for the nav maps: no map opens yet.
#include "flight/nav_map.h"

#include "platform/standin_log.h"

int32_t bMapScaled = 0;
int32_t bNavMapOpen = 0;

void RunNavScan() {
    standin_note("RunNavScan");
}
int ShowBriefingNavMap() {
    standin_note("ShowBriefingNavMap");
    return 1;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetNavMapState() {
    bMapScaled = 0;
    bNavMapOpen = 0;
}
