// Stand-in for the barracks: the player walks straight to the hangar.
#include "campaign/barracks.h"

#include "platform/standin_log.h"

int16_t RunBarracks() {
    standin_note("RunBarracks");
    return 7;
}
