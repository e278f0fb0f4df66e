// The flight's state in one table: every array with an entry per object slot, and the counters
// and settings the recorder's sums, header and traces read. The recorder hashes its step sums
// from it and co-op's view swap exchanges a slot's entries through it; a test checks that it
// lists every per-slot array the flight's headers declare.
#pragma once

#include "coop/flight_recording.h"

extern const FlightStateArray kFlightState[];
extern const int kFlightStateArrays;
