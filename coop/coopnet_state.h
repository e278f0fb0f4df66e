// The network layer's shared state and the calls its parts (lobby client, WebSocket, links)
// make of each other. Guarded by the state lock unless noted; the lock is always taken before
// the WebSocket's send lock, never the other way.
#pragma once

#include "coop/coopnet.h"
#include "coop/coopnet_packet.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

constexpr int COOPNET_RING_SIZE = 512;
constexpr size_t COOPNET_LOBBY_MESSAGE_MAX = 65535;

struct CoopnetRingEntry {
    int seat;
    int length;
    uint8_t payload[COOPNET_MAX_PAYLOAD];
};

struct CoopnetState {
    std::atomic<int> lobby_state{0};
    std::atomic<int> own_seat{-1};
    char status[COOPNET_STATUS_SIZE];
    char mission[COOPNET_MISSION_SIZE];
    char code[COOPNET_CODE_SIZE];
    uint32_t game_id;
    int launch_pending;
    // The host's own start, which no seat list "flying" has answered yet: a list the lobby sent
    // before it saw the start doesn't call the launch off.
    int launch_unheard;
    char launch[COOPNET_LAUNCH_SIZE];
    uint32_t ready_mask;
    GameListEntry games[COOPNET_MAX_GAMES];
    int game_count;
    int games_serial;
    int error_count;
    char own_name[COOPNET_NAME_SIZE];
    SeatLink links[COOPNET_SEATS];
    char lobby_address[512];
    char lobby_host[256];
    char lobby_path[256];
    int lobby_port;
    int secure;
    uint32_t start_ms;
    std::atomic<int> stop{0};
    std::atomic<int> dropped{0};

    // Peer links.
    int udp = -1;
    uint16_t udp_port;
    CoopnetAddress stun;
    int stun_resolved;
    uint8_t stun_ids[COOPNET_STUN_ID_COUNT][12];
    int stun_next;
    int stun_sent; // requests sent this run: only their ids are answers

    uint32_t stun_last_ms;
    CoopnetAddress public_address;
    int public_known;
    CoopnetRingEntry ring[COOPNET_RING_SIZE];
    int ring_write, ring_read;
    CoopnetVoiceHandler voice;
};

extern CoopnetState g_coopnet;
// Recursive: the links' upkeep sends control packets, which take it again.
extern std::recursive_mutex g_coopnet_lock;

// Every field back to its start, with this own name (cleaned); the layer must not be running.
// The tests drive the dispatcher and the links on this state without any socket.
void coopnet_reset_state(const char* player_name);

// The lobby client.
void coopnet_handle_lobby_message(const char* text);
void coopnet_set_status(const char* text, int log);
void coopnet_zero_link(int seat, int keep_key);

// Collects one WebSocket fragment into `buffer` (COOPNET_LOBBY_MESSAGE_MAX + 1 bytes). Returns
// the length of a whole message ready in the buffer (terminated), else 0. A message of 65535
// bytes or more is dropped up to its final fragment, its tail never taken for a message.
struct CoopnetCollector {
    size_t length = 0;
    bool oversized = false;
};
size_t coopnet_collect_fragment(CoopnetCollector* collector, uint8_t* buffer, const uint8_t* data,
                                size_t size, bool final_fragment);

// The links.
void coopnet_handle_relay_frame(const uint8_t* frame, size_t size);
void coopnet_handle_datagram(const uint8_t* data, size_t size, const CoopnetAddress& from);
void coopnet_deliver_payload(int seat, const uint8_t* payload, int length);
int coopnet_links_open();     // the UDP socket; 0 when there is none
void coopnet_links_close();   // shuts the socket down, so the network thread wakes
void coopnet_links_release(); // closes it, once the threads are joined
void coopnet_resolve_stun();
void coopnet_network_thread();
// One network-thread turn's timed work at the layer's clock: STUN, signalling, link upkeep.
void coopnet_links_turn();
// A datagram received: the STUN server's answer or a peer's packet.
void coopnet_handle_udp(const uint8_t* data, size_t size, const CoopnetAddress& from);

// The layer's millisecond clock (coopnet_ticks); tests put their own in place, null puts the
// steady clock back.
typedef uint32_t (*CoopnetClock)();
void coopnet_set_clock(CoopnetClock clock);

// Tests watch what the layer sends in place of its sockets: with a hook set, datagrams (probes,
// answers, keepalives, data, STUN requests) and lobby messages go to it instead. Set while the
// layer's threads are not running.
struct CoopnetSendHooks {
    void (*datagram)(const uint8_t* data, size_t size, const CoopnetAddress& to);
    void (*lobby)(const void* bytes, size_t length, int text);
};
void coopnet_set_send_hooks(const CoopnetSendHooks* hooks); // null: the sockets again
const CoopnetSendHooks* coopnet_send_hooks();
// The datagram road on its own (no hook), for a test's own shim in front of it.
void coopnet_send_datagram_raw(const uint8_t* data, size_t size, const CoopnetAddress& to);

// The WebSocket (coopnet_ws.cpp, the one file that sees Boost.Beast). The lobby thread runs the
// connection until it closes, fails or is stopped; the calls back come on that thread.
struct CoopnetWsEvents {
    void (*opened)();
    void (*fragment)(const uint8_t* data, size_t size, bool text, bool final_fragment);
    void (*failed)(const char* why);
};
void coopnet_ws_run(const char* host, int port, const char* path, int secure,
                    const CoopnetWsEvents& events);
void coopnet_ws_stop(); // any thread: close with 1000, then give up after a second
// Messages waiting to go to the lobby at most; a send beyond it is dropped, with a line once
// until the queue has room again. A stalled lobby must not grow the queue without end.
constexpr size_t COOPNET_WS_QUEUE_MAX = 1024;
