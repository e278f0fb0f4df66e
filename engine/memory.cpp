#include "engine/memory.h"

int32_t nGuardedCurrent = 0;
int32_t nGuardedMax = 0;
int32_t nGuardedTotal = 0;
