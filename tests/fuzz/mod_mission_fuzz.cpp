// The MOD mission converter on any bytes: the input is cut into the six chunks in order (header,
// nav points, objectives, ships, sector and system name), each as long as its record or what is
// left, and mission 0 of series 0 is converted; an accepted mission has its entry formation built.
#include "nebulon/nbl_mission.h"
#include "tests/fuzz/fuzz_init.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

FUZZ_TARGET(data, size) {
    const uint64_t sizes[6] = {NBL_MOD_HEADER_BYTES,
                               NBL_MOD_NAV_BYTES * NBL_MISSION_NAVS,
                               NBL_MOD_OBJECTIVE_BYTES * NBL_MISSION_OBJECTIVES,
                               NBL_MOD_SHIP_BYTES * NBL_MISSION_SHIPS,
                               NBL_MOD_NAME_BYTES,
                               NBL_MOD_NAME_BYTES};
    // Each chunk its own copy of exactly its length, so a read past one is caught.
    std::vector<uint8_t> chunk[6];
    const uint8_t* pointers[6];
    uint64_t lengths[6];
    size_t at = 0;
    for (int c = 0; c < 6; ++c) {
        const size_t n = std::min<size_t>(size - at, size_t(sizes[c]));
        chunk[c].assign(data + at, data + at + n);
        at += n;
        pointers[c] = chunk[c].data();
        lengths[c] = chunk[c].size();
    }
    auto mission = std::make_unique<NblMission>();
    if (nbl_convert_mission_chunks(pointers, lengths, "MOD0", 0, 0, mission.get()) != 0) return 0;
    int32_t object_class[NBL_MISSION_SHIP_CLASSES];
    std::fill(std::begin(object_class), std::end(object_class), 12);
    std::vector<int> ships;
    if (nbl_entry_formation(*mission, object_class, &ships) == 0 && ships.size() > 10) std::abort();
    return 0;
}
