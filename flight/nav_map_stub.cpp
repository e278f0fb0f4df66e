// Stand-in state for the nav maps: no map opens yet.
#include "flight/nav_map.h"

int32_t bMapScaled = 0;
