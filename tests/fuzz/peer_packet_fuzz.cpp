// The peer-packet verifier on any bytes: the first byte picks this PC's seat, the rest is the
// datagram. Each input is tried as it is and once more signed with the right key, so the runs
// reach past the tag; a packet is accepted only in the form the verifier promises, once.
#include "coop/coopnet_packet.h"
#include "platform/byte_order.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <cstring>
#include <vector>

FUZZ_TARGET(data, size) {
    if (size < 1) return 0;
    const int own_seat = data[0] % 5 - 1; // -1: no seat
    std::vector<uint8_t> packet(data + 1, data + size);
    SeatLink links[COOPNET_SEATS] = {};
    for (int s = 0; s < COOPNET_SEATS; ++s) {
        std::memset(links[s].key, 0x30 + s, COOPNET_KEY_SIZE);
        links[s].key_valid = 1;
    }
    const uint32_t game = coopnet_game_id("FUZZ");
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            if (packet.size() < 32 || packet.size() > size_t(COOPNET_MAX_PACKET)) return 0;
            const int seat = packet[9] % COOPNET_SEATS;
            std::memset(packet.data() + 16, 0, 16);
            uint8_t mac[32];
            if (!coopnet_hmac_sha256(links[seat].key, 32, packet.data(), packet.size(), mac))
                std::abort();
            std::memcpy(packet.data() + 16, mac, 16);
        }
        PeerPacket header;
        const int seat =
            coopnet_verify_packet(packet.data(), packet.size(), game, own_seat, links, &header);
        if (seat < 0) continue;
        if (seat >= COOPNET_SEATS || seat == own_seat || own_seat < 0) std::abort();
        if (own_seat != 0 && seat != 0) std::abort();
        if (size_t(header.payload_length) + 32 != packet.size() || header.sequence == 0)
            std::abort();
        if (links[seat].highest_received < header.sequence) std::abort();
        // The same packet again is a replay.
        if (coopnet_verify_packet(packet.data(), packet.size(), game, own_seat, links, nullptr) !=
            -1)
            std::abort();
    }
    return 0;
}
