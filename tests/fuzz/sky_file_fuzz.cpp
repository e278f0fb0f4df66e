// sky.txt of any bytes: the table lists only numbers 1..15 with finite factors and a bright flag
// of 0 or 1, and says how many it lists.
#include "render/sky.h"
#include "tests/fuzz/fuzz_init.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

FUZZ_TARGET(data, size) {
    SkyLine table[SKY_BACKDROP_COUNT + 1];
    const int listed = sky_parse(reinterpret_cast<const char*>(data), size, table);
    if (listed < 0 || listed > SKY_BACKDROP_COUNT || table[0].listed) std::abort();
    int count = 0;
    for (int n = 1; n <= SKY_BACKDROP_COUNT; ++n) {
        const SkyLine& line = table[n];
        if (line.listed > 1 || line.bright > 1) std::abort();
        if (!line.listed) continue;
        ++count;
        if (!std::isfinite(line.a) || !std::isfinite(line.b)) std::abort();
    }
    if (count != listed) std::abort();
    return 0;
}
