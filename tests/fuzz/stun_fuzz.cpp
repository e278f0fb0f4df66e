// The STUN response parser on any bytes, with the datagram's own transaction id among the kept
// ones (so the attribute walk runs) and once without it (nothing may be found).
#include "coop/coopnet_packet.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <cstring>

FUZZ_TARGET(data, size) {
    uint8_t ids[COOPNET_STUN_ID_COUNT][12];
    std::memset(ids, 0x5A, sizeof ids);
    CoopnetAddress mapped;
    if (size >= 20 && std::memcmp(data + 8, ids[0], 12) != 0 &&
        coopnet_stun_parse(data, size, ids, COOPNET_STUN_ID_COUNT, &mapped))
        std::abort();
    if (size >= 20) std::memcpy(ids[7], data + 8, 12);
    coopnet_stun_parse(data, size, ids, COOPNET_STUN_ID_COUNT, &mapped);
    return 0;
}
