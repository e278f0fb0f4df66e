// The voice handler on any bytes, as a host or a joiner: the first byte picks this PC's seat;
// then each packet is its sender's seat (low two bits, with the clock's step in the rest), a
// length byte (below 128: a packet's 168 bytes) and its bytes. After each the rings are mixed.
// Whatever comes in, nothing is played beyond a ring, the host relays only a joiner's own voice
// to the other joiners, within the rate limit, and a joiner relays nothing.
#include "coop/coopnet_json.h"
#include "coop/coopnet_state.h"
#include "coop/voice_chat.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t g_now = 0;
struct Relayed {
    int seat;
    std::vector<uint8_t> payload;
};
std::vector<Relayed> g_relayed;

const CoopnetSendHooks kHooks = {
    [](const uint8_t*, size_t, const CoopnetAddress&) { std::abort(); }, // no link is direct
    [](const void* bytes, size_t length, int text) {
        const uint8_t* frame = static_cast<const uint8_t*>(bytes);
        if (text || length <= 1 + size_t(COOPNET_HEADER_SIZE)) return;
        g_relayed.push_back(
            {frame[0], std::vector<uint8_t>(frame + 1 + COOPNET_HEADER_SIZE, frame + length)});
    },
};

} // namespace

FUZZ_TARGET(data, size) {
    if (size < 1) return 0;
    g_now = 5000;
    coopnet_set_clock([] { return g_now; });
    coopnet_set_send_hooks(&kHooks);
    coopnet_reset_state("Fuzz");
    vchat_reset_state();
    const int own = data[0] % 5 - 1; // -1: no seat
    g_coopnet.own_seat = own;
    g_coopnet.lobby_state = COOPNET_IN_GAME;
    const std::string key(64, 'a');
    for (int s = 0; s < COOPNET_SEATS; ++s) {
        if (s == own) continue;
        SeatLink& link = g_coopnet.links[s];
        coopnet_parse_hex_key(key.c_str(), link.key);
        link.key_valid = 1;
        link.present = 1;
        link.link_state = COOPNET_THROUGH_LOBBY;
    }
    // Relays of each speaker in the current second.
    int window_relays[COOPNET_SEATS] = {};
    uint32_t window_start[COOPNET_SEATS] = {};
    size_t at = 1;
    while (at + 2 <= size) {
        const int sender = data[at] & 3;
        g_now += uint32_t(data[at] >> 2) * 5;
        const int length = data[at + 1] < 128 ? VCHAT_PACKET_SIZE : data[at + 1] - 28;
        at += 2;
        std::vector<uint8_t> payload(size_t(length), 0);
        const size_t take = std::min(size - at, size_t(length));
        std::memcpy(payload.data(), data + at, take);
        at += take;
        g_relayed.clear();
        vchat_handle_packet(sender, payload.data(), length);
        for (const Relayed& r : g_relayed) {
            if (own != 0 || r.seat == sender || r.seat == 0 || r.payload != payload ||
                payload[1] != sender)
                std::abort();
        }
        if (!g_relayed.empty()) {
            if (g_now - window_start[sender] >= 1000) {
                window_start[sender] = g_now;
                window_relays[sender] = 0;
            }
            // The limiter's window may start later than ours: at most twice the limit in ours.
            if (++window_relays[sender] > 2 * VCHAT_RATE_LIMIT) std::abort();
        }
        int16_t out[64];
        vchat_mix(out, 64);
        for (int s = 0; s < COOPNET_SEATS; ++s)
            if (vchat_ring_fill(s) < 0 || vchat_ring_fill(s) > VCHAT_RING_SAMPLES) std::abort();
    }
    vchat_reset_state();
    coopnet_reset_state("");
    g_coopnet.lobby_state = COOPNET_OFF;
    coopnet_set_send_hooks(nullptr);
    coopnet_set_clock(nullptr);
    return 0;
}
