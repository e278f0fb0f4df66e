// The game's memory: the guarded heap and its counters.
#pragma once

#include <cstdint>

extern int32_t nGuardedCurrent;  // bytes now allocated
extern int32_t nGuardedMax;      // the most ever allocated at once
extern int32_t nGuardedTotal;    // bytes allocated over the run
