// Stand-in for the flight's confirmation messages: nothing is shown.
#include "flight/flight_keys.h"

#include "platform/standin_log.h"

int16_t ShowFlightMessage(int, int, const char*, ...) {
    standin_note("ShowFlightMessage");
    return 0;
}
