// The number of simulation draws made since the caller counts were last taken (the counts are
// kept while SR1_PRISM_FLIGHT_TRACE is set).
#pragma once

#include "flight/random.h"

#include <cstdint>

inline int TakeDrawCount() {
    RandomCaller callers[RANDOM_CALLER_TABLE_SIZE];
    uint32_t counts[RANDOM_CALLER_TABLE_SIZE];
    int n = DrainRandomCallerCounts(callers, counts, RANDOM_CALLER_TABLE_SIZE);
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += int(counts[i]);
    return total;
}
