// One PC of the co-op network tests: it starts the network layer, hosts or joins a game of
// `pilots` seats in the lobby named by SR1_PRISM_LOBBY, waits for its links, sends `count`
// numbered 46-byte payloads to each peer, again until each is acknowledged, and checks that each
// peer's arrive whole; they are taken in order.
//   sr1-coopnet-peer host|join NAME [--pilots N] [--count N] [--link direct|relay] [--hostile]
//                    [--patience MS] [--loss PERCENT] [--reorder PERCENT]
// --loss and --reorder put a lossy link in front of the UDP socket.
// --hostile (a joiner): before its data it sends the host a forged, a replayed and a wrong-seat
// packet. The host prints "dropped N" and "hostile N" (payloads taken from the hostile sends).
// Exits 0 when every payload came with no wait of more than --patience (10000 ms) for progress;
// 1 with a line on standard error otherwise (and "dropped N" on standard output).
#include "coop/coopnet_state.h"
#include "platform/byte_order.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int Fail(const char* what) {
    std::printf("dropped %d\n", coopnet_dropped_packets());
    std::fflush(stdout);
    std::fprintf(stderr, "sr1-coopnet-peer: %s (state %d, seat %d: %s)\n", what,
                 coopnet_lobby_state(), coopnet_own_seat(), coopnet_status_text());
    coopnet_stop();
    return 1;
}

template <class Done> bool WaitFor(Done done, int timeout_ms) {
    const uint32_t start = coopnet_ticks();
    while (!done()) {
        if (coopnet_ticks() - start > uint32_t(timeout_ms)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void SendRaw(const uint8_t* packet, size_t size, const CoopnetAddress& to) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(to.ip);
    address.sin_port = htons(to.port);
    sendto(g_coopnet.udp, packet, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

// A forged tag, one packet sent twice, one claiming another joiner's seat: only the first copy
// of the second may be taken. Seats follow the order the joiners reach the lobby, so the seat
// claimed is chosen against this PC's own.
void SendHostile() {
    uint8_t packet[COOPNET_MAX_PACKET];
    const uint8_t payload[8] = {'H', 'O', 'S', 'T', 'I', 'L', 'E', 0};
    std::lock_guard<std::recursive_mutex> lock(g_coopnet_lock);
    SeatLink& host = g_coopnet.links[0];
    const CoopnetAddress to = host.chosen;
    size_t size = coopnet_build_packet(&host, g_coopnet.game_id, COOPNET_DATA, g_coopnet.own_seat,
                                       payload, sizeof payload, packet);
    packet[20] ^= 1;
    SendRaw(packet, size, to);
    size = coopnet_build_packet(&host, g_coopnet.game_id, COOPNET_DATA, g_coopnet.own_seat, payload,
                                sizeof payload, packet);
    SendRaw(packet, size, to);
    SendRaw(packet, size, to);
    const int other_seat = g_coopnet.own_seat == 2 ? 1 : 2;
    size = coopnet_build_packet(&host, g_coopnet.game_id, COOPNET_DATA, other_seat, payload,
                                sizeof payload, packet);
    SendRaw(packet, size, to);
}

// A lossy link in front of the layer's socket: of what the layer sends (probes, answers,
// keepalives, data, STUN), `loss` per cent is dropped and `reorder` per cent held back until the
// datagram after it has gone. Seeded from the pilot's name, so a run repeats.
struct LossyLink {
    std::mutex lock;
    uint32_t state = 1;
    int loss = 0, reorder = 0;
    bool holding = false;
    std::vector<uint8_t> held;
    CoopnetAddress held_to;

    int Percent() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state % 100);
    }
} g_lossy;

void LossySend(const uint8_t* data, size_t size, const CoopnetAddress& to) {
    std::lock_guard<std::mutex> lock(g_lossy.lock);
    if (g_lossy.Percent() < g_lossy.loss) return;
    if (!g_lossy.holding && g_lossy.Percent() < g_lossy.reorder) {
        g_lossy.held.assign(data, data + size);
        g_lossy.held_to = to;
        g_lossy.holding = true;
        return;
    }
    coopnet_send_datagram_raw(data, size, to);
    if (g_lossy.holding) {
        coopnet_send_datagram_raw(g_lossy.held.data(), g_lossy.held.size(), g_lossy.held_to);
        g_lossy.holding = false;
    }
}

const CoopnetSendHooks kLossyHooks = {LossySend, nullptr};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sr1-coopnet-peer host|join NAME [--pilots N] [--count N] "
                             "[--link direct|relay] [--hostile]\n");
        return 2;
    }
    const bool host = std::strcmp(argv[1], "host") == 0;
    int pilots = 4, count = 100, patience_ms = 10000;
    int want_link = COOPNET_DIRECT;
    bool hostile = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pilots" && i + 1 < argc)
            pilots = std::atoi(argv[++i]);
        else if (a == "--count" && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (a == "--link" && i + 1 < argc)
            want_link =
                std::strcmp(argv[++i], "relay") == 0 ? COOPNET_THROUGH_LOBBY : COOPNET_DIRECT;
        else if (a == "--hostile")
            hostile = true;
        else if (a == "--patience" && i + 1 < argc)
            patience_ms = std::atoi(argv[++i]);
        else if (a == "--loss" && i + 1 < argc)
            g_lossy.loss = std::atoi(argv[++i]);
        else if (a == "--reorder" && i + 1 < argc)
            g_lossy.reorder = std::atoi(argv[++i]);
    }
    if (g_lossy.loss || g_lossy.reorder) {
        for (const char* c = argv[2]; *c; ++c)
            g_lossy.state = g_lossy.state * 31 + uint8_t(*c);
        if (!g_lossy.state) g_lossy.state = 1;
        coopnet_set_send_hooks(&kLossyHooks);
    }
    if (!coopnet_start(argv[2])) return Fail("no start");
    if (!WaitFor([] { return coopnet_lobby_state() == COOPNET_IN_LOBBY; }, 10000))
        return Fail("no lobby");
    if (host) {
        coopnet_host_listed_game("Test flight");
        if (!WaitFor([] { return coopnet_lobby_state() == COOPNET_IN_GAME; }, 5000))
            return Fail("not hosted");
    } else {
        // Quick join, again until the host's game is open.
        const bool joined = WaitFor(
            [] {
                static uint32_t last = 0;
                if (coopnet_ticks() - last > 300) {
                    last = coopnet_ticks();
                    coopnet_join_game("");
                }
                return coopnet_lobby_state() == COOPNET_IN_GAME;
            },
            10000);
        if (!joined) return Fail("not joined");
    }
    const uint32_t all = (1u << pilots) - 1;
    // The peers this PC links with: every joiner for the host, the host for a joiner.
    auto peers = [&](int s) { return host ? s != 0 && s < pilots : s == 0; };
    auto linked = [&] {
        if (coopnet_seat_names(nullptr) != all) return false;
        std::lock_guard<std::recursive_mutex> lock(g_coopnet_lock);
        // The peer's own signal must have come too: a signal arriving later would put the
        // link back to linking, and data would change roads (and order) on the way.
        for (int s = 0; s < COOPNET_SEATS; ++s) {
            const SeatLink& link = g_coopnet.links[s];
            if (peers(s) &&
                (!link.key_valid || !link.candidate_count || link.link_state != want_link))
                return false;
        }
        return true;
    };
    if (!WaitFor(linked, want_link == COOPNET_DIRECT ? 15000 : 20000)) return Fail("not linked");
    std::fprintf(stderr, "sr1-coopnet-peer: seat %d linked\n", coopnet_own_seat());
    if (hostile) SendHostile();

    // The exchange survives a lossy link: each peer acknowledges how many payloads it has in
    // order, and the sender sends again from there until all are acknowledged.
    int next[COOPNET_SEATS] = {};  // payloads taken in order from the seat
    int acked[COOPNET_SEATS] = {}; // payloads of ours the seat has
    bool done_from[COOPNET_SEATS] = {};
    int hostile_taken = 0;
    bool corrupt = false;
    auto drain = [&] {
        uint8_t buffer[COOPNET_MAX_PAYLOAD];
        int seat;
        bool progress = false;
        while (const int n = coopnet_receive(&seat, buffer, sizeof buffer)) {
            if (n == 8 && std::memcmp(buffer, "HOSTILE", 8) == 0) {
                ++hostile_taken;
            } else if (n == 1 && buffer[0] == 'Z') {
                done_from[seat] = true;
            } else if (n == 5 && buffer[0] == 'A') {
                const int have = int(read_le32(buffer + 1));
                if (have > acked[seat] && have <= count) {
                    acked[seat] = have;
                    progress = true;
                }
            } else if (n == 46 && buffer[0] == 'D' && buffer[1] == seat) {
                const int index = int(read_le32(buffer + 2));
                for (int i = 6; i < 46; ++i)
                    if (buffer[i] != uint8_t(i + index)) corrupt = true;
                // Copies already taken and ones ahead of a gap wait for the sender's next round.
                if (index == next[seat]) {
                    ++next[seat];
                    progress = true;
                }
            } else {
                corrupt = true;
            }
        }
        return progress;
    };
    auto send_data = [&](int s, int index) {
        uint8_t payload[46];
        payload[0] = 'D';
        payload[1] = uint8_t(coopnet_own_seat());
        write_le32(payload + 2, uint32_t(index));
        for (int k = 6; k < 46; ++k)
            payload[k] = uint8_t(k + index);
        coopnet_send(s, payload, sizeof payload);
    };
    auto send_state = [&](int s) {
        uint8_t ack[5] = {'A'};
        write_le32(ack + 1, uint32_t(next[s]));
        coopnet_send(s, ack, sizeof ack);
    };
    auto complete = [&] {
        for (int s = 0; s < COOPNET_SEATS; ++s)
            if (peers(s) && (next[s] < count || acked[s] < count)) return false;
        return true;
    };
    auto all_done = [&] {
        for (int s = 0; s < COOPNET_SEATS; ++s)
            if (peers(s) && !done_from[s]) return false;
        return true;
    };
    constexpr int kWindow = 32;
    constexpr uint32_t kRound_ms = 60;
    uint32_t last_progress = coopnet_ticks(), last_round = 0, finished_at = 0;
    bool finished = false;
    for (bool first = true;; first = false) {
        const uint32_t now = coopnet_ticks();
        if (first || now - last_round >= kRound_ms) {
            last_round = now;
            const bool whole = complete();
            for (int s = 0; s < COOPNET_SEATS; ++s) {
                if (!peers(s)) continue;
                for (int i = acked[s]; i < count && i < acked[s] + kWindow; ++i)
                    send_data(s, i);
                send_state(s);
                // Done: each tells its peers, and stays until they have told it too.
                if (whole) {
                    const uint8_t done = 'Z';
                    coopnet_send(s, &done, 1);
                }
            }
        }
        if (drain()) last_progress = now;
        if (corrupt) return Fail("bad payload");
        if (!finished && complete() && all_done()) {
            finished = true;
            finished_at = now;
        }
        // Long enough for the peers' last acknowledgements and 'Z' to reach them over the
        // lossy link, a round after another.
        if (finished && now - finished_at > 1500) break;
        if (!complete() && now - last_progress > uint32_t(patience_ms))
            return Fail("payloads missing");
        if (complete() && !all_done() && now - last_progress > 10000u)
            return Fail("peers not done");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int s = 0; s < COOPNET_SEATS; ++s)
        if (peers(s) && next[s] != count) return Fail("bad payloads");
    if (host) std::printf("dropped %d\nhostile %d\n", coopnet_dropped_packets(), hostile_taken);
    std::printf("seat %d link %d ok\n", coopnet_own_seat(), want_link);
    std::fflush(stdout);
    coopnet_stop();
    return 0;
}
