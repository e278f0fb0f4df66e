// One PC of the co-op network tests: it starts the network layer, hosts or joins a game of
// `pilots` seats in the lobby named by SR1_PRISM_LOBBY, waits for its links, sends `count`
// numbered 46-byte payloads to each peer and checks that each peer's arrive whole and in order.
//   sr1-coopnet-peer host|join NAME [--pilots N] [--count N] [--link direct|relay] [--hostile]
//                    [--patience MS]
// --hostile (a joiner): before its data it sends the host a forged, a replayed and a wrong-seat
// packet. The host prints "dropped N" and "hostile N" (payloads taken from the hostile sends).
// Exits 0 when every payload came within --patience (10000 ms) of the last sent; 1 with a line
// on standard error otherwise (and "dropped N" on standard output).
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
#include <thread>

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

    int next[COOPNET_SEATS] = {};
    bool done_from[COOPNET_SEATS] = {};
    int hostile_taken = 0;
    auto drain = [&]() -> int {
        uint8_t buffer[COOPNET_MAX_PAYLOAD];
        int seat;
        while (const int n = coopnet_receive(&seat, buffer, sizeof buffer)) {
            if (n == 8 && std::memcmp(buffer, "HOSTILE", 8) == 0) {
                ++hostile_taken;
                continue;
            }
            if (n == 1 && buffer[0] == 'Z') {
                done_from[seat] = true;
                continue;
            }
            if (n != 46 || buffer[0] != 'D' || buffer[1] != seat ||
                int(read_le32(buffer + 2)) != next[seat]) {
                std::fprintf(stderr, "sr1-coopnet-peer: seat %d's payload %d out of order\n", seat,
                             next[seat]);
                return 0;
            }
            for (int i = 6; i < 46; ++i)
                if (buffer[i] != uint8_t(i + next[seat])) return 0;
            ++next[seat];
        }
        return 1;
    };
    for (int i = 0; i < count; ++i) {
        uint8_t payload[46];
        payload[0] = 'D';
        payload[1] = uint8_t(coopnet_own_seat());
        write_le32(payload + 2, uint32_t(i));
        for (int k = 6; k < 46; ++k)
            payload[k] = uint8_t(k + i);
        for (int s = 0; s < COOPNET_SEATS; ++s)
            if (peers(s)) coopnet_send(s, payload, sizeof payload);
        if (!drain()) return Fail("bad payload");
        if (i % 10 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto received_all = [&] {
        if (!drain()) return true;
        for (int s = 0; s < COOPNET_SEATS; ++s)
            if (peers(s) && next[s] < count) return false;
        return true;
    };
    if (!WaitFor(received_all, patience_ms)) return Fail("payloads missing");
    for (int s = 0; s < COOPNET_SEATS; ++s)
        if (peers(s) && next[s] != count) return Fail("bad payloads");
    // Done: each tells its peers, and stays until they have told it too.
    const uint8_t done = 'Z';
    auto all_done = [&] {
        static uint32_t last = 0;
        if (coopnet_ticks() - last > 200) {
            last = coopnet_ticks();
            for (int s = 0; s < COOPNET_SEATS; ++s)
                if (peers(s)) coopnet_send(s, &done, 1);
        }
        drain();
        for (int s = 0; s < COOPNET_SEATS; ++s)
            if (peers(s) && !done_from[s]) return false;
        return true;
    };
    if (!WaitFor(all_done, 10000)) return Fail("peers not done");
    // Long enough for the peers' last 'Z' to reach them.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (host) std::printf("dropped %d\nhostile %d\n", coopnet_dropped_packets(), hostile_taken);
    std::printf("seat %d link %d ok\n", coopnet_own_seat(), want_link);
    std::fflush(stdout);
    coopnet_stop();
    return 0;
}
