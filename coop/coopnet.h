// The co-op network layer: one WebSocket to the lobby (its JSON messages and the relay frames)
// and one UDP socket for the signed peer packets, STUN and the direct links. The co-op logic,
// the voice chat and the lobby screen reach the lobby and the other PCs only through these calls.
// Every log line goes to standard error and begins "co-op net: ".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int COOPNET_SEATS = 4;
constexpr int COOPNET_MAX_CANDIDATES = 8;
constexpr int COOPNET_MAX_GAMES = 16;
constexpr int COOPNET_NAME_SIZE = 24;    // 23 characters and the terminator
constexpr int COOPNET_MISSION_SIZE = 64; // 63 characters and the terminator
constexpr int COOPNET_CODE_SIZE = 9;     // 8 letters and the terminator
constexpr int COOPNET_STATUS_SIZE = 200;
constexpr int COOPNET_LAUNCH_SIZE = 512;
constexpr int COOPNET_KEY_SIZE = 32;

// Lobby states.
enum {
    COOPNET_OFF = 0,
    COOPNET_CONNECTING = 1,
    COOPNET_IN_LOBBY = 2,
    COOPNET_IN_GAME = 3,
    COOPNET_LAUNCHED = 4,
    COOPNET_CLOSED = 5,
    COOPNET_FAILED = 6,
};

// Link states of a seat.
enum {
    COOPNET_LINKING = 0,
    COOPNET_THROUGH_LOBBY = 1,
    COOPNET_DIRECT = 2,
};

// An IPv4 socket address in host byte order.
struct CoopnetAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
};
inline bool operator==(const CoopnetAddress& a, const CoopnetAddress& b) {
    return a.ip == b.ip && a.port == b.port;
}

// One seat's link; zeroed whenever the seat's occupant changes.
struct SeatLink {
    int present;
    char name[COOPNET_NAME_SIZE];
    CoopnetAddress candidates[COOPNET_MAX_CANDIDATES];
    int candidate_count;
    uint32_t signal_ms;
    CoopnetAddress chosen;
    int link_state;
    uint32_t last_probe_ms;
    uint32_t last_send_ms;
    int signal_sent;
    uint8_t key[COOPNET_KEY_SIZE];
    int key_valid;
    uint32_t send_sequence;    // the last one sent; the first packet carries 1
    uint32_t highest_received; // the highest accepted
    uint64_t replay_window;    // bit k: sequence (highest - k) was accepted
};

// One open game of the lobby's list.
struct GameListEntry {
    char code[COOPNET_CODE_SIZE];
    char host[COOPNET_NAME_SIZE];
    char mission[COOPNET_MISSION_SIZE];
    int pilots;
    int max_pilots;
    int in_flight;
};

// Lobby client.
int coopnet_start(const char* player_name); // 1 running, 0 failed (state 6, status set)
void coopnet_stop();
int coopnet_lobby_state();
const char* coopnet_status_text(); // a copy kept per thread, valid until the next call
int coopnet_own_seat();
const char* coopnet_game_code(); // a copy kept per thread, valid until the next call
void coopnet_host_game(const char* mission, int private_game);
void coopnet_host_listed_game(const char* mission);
void coopnet_join_game(const char* code);
void coopnet_request_game_list();
int coopnet_get_game_list(GameListEntry* out, int capacity, int* serial);
void coopnet_leave_game();
void coopnet_set_ready(int ready);
uint32_t coopnet_ready_mask();
void coopnet_set_mission(const char* mission);
void coopnet_get_mission(char* out, size_t capacity);
void coopnet_kick(int seat);
void coopnet_reopen_game();
void coopnet_launch(const char* json_object);
int coopnet_get_launch(char* out, size_t capacity);
uint32_t coopnet_seat_names(char (*names)[COOPNET_NAME_SIZE]);
int coopnet_error_count();
void coopnet_send_json(const char* text);
void coopnet_ws_send(const void* bytes, size_t length, int text);

// Peer links.
constexpr int COOPNET_MAX_PAYLOAD = 1200;
typedef void (*CoopnetVoiceHandler)(int seat, const uint8_t* payload, int length);
void coopnet_send(int seat, const void* payload, int length);
int coopnet_receive(int* seat, void* buffer, int capacity);
int coopnet_link_state(int seat);
void coopnet_set_voice_handler(CoopnetVoiceHandler handler);
// Called at the start of every turn of the network thread (voice chat sends there what its
// audio thread queued, so the audio thread never waits on the layer); null: nothing.
void coopnet_set_turn_hook(void (*hook)());
uint32_t coopnet_ticks();
void coopnet_signal_peers();
// Packets refused since the start (bad form, tag, replay, seat); for the tests and the trace.
int coopnet_dropped_packets();
