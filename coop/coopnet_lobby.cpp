// The lobby client: the layer's start and stop, the lobby thread's conversation and the
// messages both ways.
#include "coop/coopnet_json.h"
#include "coop/coopnet_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef PRISM_LOBBY_HOST
#define PRISM_LOBBY_HOST ""
#endif

CoopnetState g_coopnet;
// Recursive because the message handlers run with it held and call functions that take it again,
// as coopnet_handle_lobby_message does with coopnet_set_status. A plain mutex would deadlock
// there.
std::recursive_mutex g_coopnet_lock;

namespace {

std::thread g_lobby_thread;
std::thread g_network_thread;
// Lets OnFailed tell a lobby that was never reached from a connection that was lost.
bool g_lobby_opened = false;  // lobby thread only
CoopnetCollector g_collector; // lobby thread only
// Holds text and binary messages alike; the zero that coopnet_collect_fragment puts after the data
// lets the text handlers read it as a C string.
uint8_t g_receive[COOPNET_LOBBY_MESSAGE_MAX + 1];

using Lock = std::lock_guard<std::recursive_mutex>;

// Cuts text that is too long and ends it with a zero: capacity 4 turns "ABCDE" into "ABC". Null
// text gives an empty string; capacity 0 leaves out untouched.
void Copy(char* out, size_t capacity, const char* text) {
    if (!capacity) return;
    size_t n = 0;
    for (; text && text[n] && n + 1 < capacity; ++n)
        out[n] = text[n];
    out[n] = 0;
}

// Values go into the JSON as they are, without escaping, so callers pass text that has been
// through one of the coopnet_clean_ functions.
void SendText(const char* format, ...) {
    char message[640];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0) return;
    // strlen and not n: for text that was cut, n is the length it would have had, which is beyond
    // the buffer.
    coopnet_ws_send(message, std::strlen(message), 1);
}

// Callers hold g_coopnet_lock. The launch text itself stays, but coopnet_get_launch won't hand it
// out once launch_pending is 0. The lobby state and the status line are left to the caller.
void ResetGame() {
    g_coopnet.own_seat = -1;
    g_coopnet.mission[0] = 0;
    g_coopnet.code[0] = 0;
    g_coopnet.game_id = 0;
    g_coopnet.launch_pending = 0;
    g_coopnet.launch_unheard = 0;
    g_coopnet.ready_mask = 0;
    for (int s = 0; s < COOPNET_SEATS; ++s)
        coopnet_zero_link(s, 0);
}

// "wss://host[:port]/path" or, for a host on this PC only, "ws://...".
int ParseLobbyAddress(const char* address) {
    const char* rest;
    if (std::strncmp(address, "wss://", 6) == 0) {
        g_coopnet.secure = 1;
        g_coopnet.lobby_port = 443;
        rest = address + 6;
    } else if (std::strncmp(address, "ws://", 5) == 0) {
        g_coopnet.secure = 0;
        g_coopnet.lobby_port = 80;
        rest = address + 5;
    } else {
        return 0;
    }
    const char* slash = std::strchr(rest, '/');
    const size_t host_length = slash ? size_t(slash - rest) : std::strlen(rest);
    // At most 255, so the terminating zero still fits in host.
    if (host_length < 1 || host_length > 255) return 0;
    char host[256];
    std::memcpy(host, rest, host_length);
    host[host_length] = 0;
    // The first colon starts the port, so an IPv6 literal is refused: what follows its first colon
    // is no plain number.
    if (char* colon = std::strchr(host, ':')) {
        *colon = 0;
        char* end = nullptr;
        const long port = std::strtol(colon + 1, &end, 10);
        // *end catches trailing characters, as in "80x"; the other tests catch an empty port, one
        // out of range and an empty host.
        if (!colon[1] || *end || port < 1 || port > 65535 || !host[0]) return 0;
        g_coopnet.lobby_port = int(port);
    }
    Copy(g_coopnet.lobby_host, sizeof g_coopnet.lobby_host, host);
    Copy(g_coopnet.lobby_path, sizeof g_coopnet.lobby_path, slash ? slash : "/");
    return 1;
}

// Returns 0 so that coopnet_start can fail in one statement.
int Fail(const char* status) {
    coopnet_set_status(status, 1);
    g_coopnet.lobby_state = COOPNET_FAILED;
    return 0;
}

// Takes the seat the lobby gave, as host or guest, with the lock held by
// coopnet_handle_lobby_message. Every link is wiped first, since keys and sequence counters belong
// to the game before.
void HandleSeated(const char* text, const char* kind) {
    char code[COOPNET_CODE_SIZE];
    coopnet_json_string(text, "code", code, sizeof code);
    coopnet_printable(code);
    Copy(g_coopnet.code, sizeof g_coopnet.code, code);
    // Hashed from the stored code, so both ends must hold the same code: coopnet_verify_packet
    // refuses a packet with another game id.
    g_coopnet.game_id = coopnet_game_id(g_coopnet.code);
    int seat = coopnet_json_int(text, "seat", -1);
    // The seat indexes arrays and shifts bits later, so anything outside 0 to 3 becomes -1, which
    // ends in COOPNET_FAILED below.
    if (seat < 0 || seat > 3) seat = -1;
    g_coopnet.own_seat = seat;
    for (int s = 0; s < COOPNET_SEATS; ++s)
        coopnet_zero_link(s, 0);
    g_coopnet.ready_mask = 0;
    g_coopnet.launch_pending = 0;
    g_coopnet.launch_unheard = 0;
    uint8_t key[COOPNET_KEY_SIZE];
    // A guest talks to the host alone and gets one key, for link 0. The host gets a key per guest
    // from the "players" message instead.
    if (seat >= 1 && coopnet_json_key(text, "key", key)) {
        std::memcpy(g_coopnet.links[0].key, key, COOPNET_KEY_SIZE);
        g_coopnet.links[0].key_valid = 1;
    }
    g_coopnet.lobby_state = seat >= 0 ? COOPNET_IN_GAME : COOPNET_FAILED;
    std::fprintf(stderr, "co-op net: %s game %s, seat %d\n", kind, g_coopnet.code, seat);
}

// Calls `item` for each '{'..'}' of the array after `"name":[`, skipping items longer than
// `max_length`; stops when `item` returns 0.
template <class Item>
void WalkArray(const char* text, const char* name, size_t max_length, Item item) {
    // The match is literal: there can be no space between the name, the colon and the bracket.
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, "\"%s\":[", name);
    const char* p = std::strstr(text, pattern);
    if (!p) return;
    p += std::strlen(pattern);
    // Callers keep max_length at 399 or less, to leave room for the zero; the two in use pass 254
    // and 398.
    char one[400];
    while (const char* open = std::strchr(p, '{')) {
        // An item ends at the first '}', so it can't hold a nested object.
        const char* close = std::strchr(open, '}');
        if (!close) return;
        const size_t length = size_t(close - open) + 1;
        p = close + 1;
        if (length > max_length) continue;
        std::memcpy(one, open, length);
        one[length] = 0;
        if (!item(one)) return;
        // Anything but a comma after an item means the array has ended; without this the search
        // would run on into objects later in the message.
        if (*p != ',') return;
    }
}

// Takes the lobby's roster as the whole truth: the ready bits are rebuilt from zero and a seat
// that isn't listed loses its presence and name. The entries are gathered in local arrays first,
// then each seat's link is settled in one pass.
void HandlePlayers(const char* text) {
    g_coopnet.ready_mask = 0;
    coopnet_json_string(text, "mission", g_coopnet.mission, sizeof g_coopnet.mission);
    coopnet_printable(g_coopnet.mission);
    char state[16];
    coopnet_json_string(text, "state", state, sizeof state);
    // A roster sent before the lobby handled our start still shows the old state. launch_unheard
    // keeps it from undoing the launch until one says "flying"; after that, any other state means
    // the game is open again and takes us back to COOPNET_IN_GAME.
    if (std::strcmp(state, "flying") == 0) {
        g_coopnet.launch_unheard = 0;
    } else if (g_coopnet.lobby_state == COOPNET_LAUNCHED && !g_coopnet.launch_unheard) {
        g_coopnet.lobby_state = COOPNET_IN_GAME;
        g_coopnet.launch_pending = 0;
    }
    bool listed[COOPNET_SEATS] = {};
    char names[COOPNET_SEATS][COOPNET_NAME_SIZE] = {};
    bool has_key[COOPNET_SEATS] = {};
    // Left unset; a row is read only where has_key is true.
    uint8_t keys[COOPNET_SEATS][COOPNET_KEY_SIZE];
    const bool host = g_coopnet.own_seat == 0;
    WalkArray(text, "players", 254, [&](const char* item) {
        const int seat = coopnet_json_int(item, "seat", -1);
        if (seat < 0 || seat > 3) return 1;
        listed[seat] = true;
        coopnet_json_string(item, "name", names[seat], sizeof names[seat]);
        coopnet_printable(names[seat]);
        if (std::strstr(item, "\"ready\":true")) g_coopnet.ready_mask |= 1u << seat;
        // Only the host takes keys from the roster, and none for its own seat. On a guest has_key
        // stays false throughout, so the key from HandleSeated is left alone.
        if (host && seat != 0) has_key[seat] = coopnet_json_key(item, "key", keys[seat]);
        return 1;
    });
    for (int s = 0; s < COOPNET_SEATS; ++s) {
        SeatLink& link = g_coopnet.links[s];
        if (s == 0) {
            // A momentary omission of the host keeps its link whole (key and counters), so
            // neither end restarts its sequence numbers under the same key.
            if (!listed[0] && link.present) coopnet_zero_link(0, 1);
        } else {
            // Seats 1 to 3: a guest who left, or a seat with a new key, starts from a blank link.
            // With old counters a newcomer would be shut out: if highest_received were 500, its
            // packet 1 would be 499 behind and refused as a replay. An unchanged key keeps the
            // counters.
            if (!listed[s] && link.present)
                coopnet_zero_link(s, 0);
            else if (has_key[s] && link.key_valid &&
                     std::memcmp(link.key, keys[s], COOPNET_KEY_SIZE) != 0)
                coopnet_zero_link(s, 0);
            if (has_key[s]) {
                std::memcpy(link.key, keys[s], COOPNET_KEY_SIZE);
                link.key_valid = 1;
            }
        }
        // Set after the wipes above, which clear presence and name too.
        link.present = listed[s];
        Copy(link.name, sizeof link.name, listed[s] ? names[s] : "");
    }
}

// Replaces the list as a whole. An entry without a code, or with a pilot count outside 0 to 4, is
// dropped and takes no slot.
void HandleGames(const char* text) {
    g_coopnet.game_count = 0;
    WalkArray(text, "games", 398, [](const char* item) {
        // Returning 0 ends the walk once the array is full.
        if (g_coopnet.game_count >= COOPNET_MAX_GAMES) return 0;
        GameListEntry entry = {};
        coopnet_json_string(item, "code", entry.code, sizeof entry.code);
        coopnet_json_string(item, "host", entry.host, sizeof entry.host);
        coopnet_json_string(item, "mission", entry.mission, sizeof entry.mission);
        coopnet_printable(entry.code);
        coopnet_printable(entry.host);
        coopnet_printable(entry.mission);
        entry.pilots = coopnet_json_int(item, "players", 0);
        entry.max_pilots = coopnet_json_int(item, "max", 4);
        char state[16];
        coopnet_json_string(item, "state", state, sizeof state);
        entry.in_flight = std::strcmp(state, "flying") == 0;
        if (entry.code[0] && entry.pilots >= 0 && entry.pilots <= 4)
            g_coopnet.games[g_coopnet.game_count++] = entry;
        return 1;
    });
    // Goes up for an empty list too, so a caller of coopnet_get_game_list can tell a fresh answer
    // from the one it already has.
    ++g_coopnet.games_serial;
}

// Replaces the seat's candidate addresses with the ones it sent and puts the link back to
// COOPNET_LINKING, with a new time stamp. Key and counters stay as they are. A message without a
// valid seat or a data object changes nothing.
void HandleSignal(const char* text) {
    const int from = coopnet_json_int(text, "from", -1);
    char data[COOPNET_LAUNCH_SIZE];
    if (from < 0 || from > 3 || !coopnet_json_object(text, "data", data, sizeof data)) return;
    SeatLink& link = g_coopnet.links[from];
    link.candidate_count = coopnet_parse_candidates(data, link.candidates);
    link.signal_ms = coopnet_ticks();
    link.link_state = COOPNET_LINKING;
    link.present = 1;
    std::fprintf(stderr, "co-op net: seat %d's addresses: %d\n", from, link.candidate_count);
}

// The lobby thread's calls back from the WebSocket.
void OnOpened() {
    g_lobby_opened = true;
    g_coopnet.lobby_state = COOPNET_IN_LOBBY;
    char name[COOPNET_NAME_SIZE];
    {
        Lock lock(g_coopnet_lock);
        // Copied under the lock and sent after its release, so the send doesn't hold up other
        // threads that need the state.
        Copy(name, sizeof name, g_coopnet.own_name);
    }
    SendText("{\"t\":\"hello\",\"name\":\"%s\",\"version\":\"prism-coop-1\"}", name);
}

void OnFragment(const uint8_t* data, size_t size, bool text, bool final_fragment) {
    // Gives 0 until the last fragment is in, and also for empty or oversized messages, which are
    // therefore dropped without a word.
    const size_t length =
        coopnet_collect_fragment(&g_collector, g_receive, data, size, final_fragment);
    if (!length) return;
    if (text)
        coopnet_handle_lobby_message(reinterpret_cast<const char*>(g_receive));
    else
        coopnet_handle_relay_frame(g_receive, length);
}

void OnFailed(const char* why) {
    // coopnet_stop sets stop before it closes the connection, so an ending that was asked for
    // isn't reported as a failure.
    if (g_coopnet.stop) return;
    if (!g_lobby_opened) {
        char status[COOPNET_STATUS_SIZE];
        std::snprintf(status, sizeof status, "no lobby (%s)", why);
        coopnet_printable(status);
        Fail(status);
    } else if (g_coopnet.lobby_state != COOPNET_CLOSED) {
        char why_line[COOPNET_STATUS_SIZE];
        std::snprintf(why_line, sizeof why_line, "%s", why);
        coopnet_printable(why_line);
        std::fprintf(stderr, "co-op net: the lobby's connection ended: %s\n", why_line);
        Fail("the lobby connection dropped");
    }
}

void LobbyThread() {
    // Both are reset for each run: a message left half collected by the last connection would
    // otherwise be joined to the first one of this.
    g_lobby_opened = false;
    g_collector = CoopnetCollector();
    const CoopnetWsEvents events = {OnOpened, OnFragment, OnFailed};
    coopnet_ws_run(g_coopnet.lobby_host, g_coopnet.lobby_port, g_coopnet.lobby_path,
                   g_coopnet.secure, events);
}

} // namespace

// Can be called with or without the lock held. The text is stored first and made printable in
// place, so the log shows the same line as the status.
void coopnet_set_status(const char* text, int log) {
    Lock lock(g_coopnet_lock);
    Copy(g_coopnet.status, sizeof g_coopnet.status, text);
    coopnet_printable(g_coopnet.status);
    if (log) std::fprintf(stderr, "co-op net: %s\n", g_coopnet.status);
}

// Blanks a seat's link; callers hold the lock. With keep_key the key stays together with its
// counters: a link that has sent packet 120 goes on with 121. Starting again at 1 under the same
// key would have the peer refuse the packets as replays, and losing highest_received would let old
// packets in again.
void coopnet_zero_link(int seat, int keep_key) {
    SeatLink& link = g_coopnet.links[seat];
    const SeatLink kept = link;
    link = SeatLink{};
    if (keep_key && kept.key_valid) {
        std::memcpy(link.key, kept.key, COOPNET_KEY_SIZE);
        link.key_valid = 1;
        link.send_sequence = kept.send_sequence;
        link.highest_received = kept.highest_received;
        link.replay_window = kept.replay_window;
    }
}

// Appends a fragment and returns the message's length at the last one, or 0. Once a message is too
// long, its remaining fragments are swallowed up to the final one, so the next message starts at a
// clean boundary.
size_t coopnet_collect_fragment(CoopnetCollector* collector, uint8_t* buffer, const uint8_t* data,
                                size_t size, bool final_fragment) {
    if (!collector->oversized) {
        // Keeps length below the maximum, so the subtraction can't wrap and the closing zero fits.
        // With 10 bytes left, a fragment of 9 is taken and one of 10 makes the message oversized.
        if (size >= COOPNET_LOBBY_MESSAGE_MAX - collector->length) {
            collector->oversized = true;
        } else {
            if (size) std::memcpy(buffer + collector->length, data, size);
            collector->length += size;
        }
    }
    if (!final_fragment) return 0;
    const size_t length = collector->oversized ? 0 : collector->length;
    *collector = CoopnetCollector();
    buffer[length] = 0;
    return length;
}

// Clears what an earlier run left behind. coopnet_start calls it before its threads exist;
// lobby_state and stop are not touched here.
void coopnet_reset_state(const char* player_name) {
    Lock lock(g_coopnet_lock);
    g_coopnet.status[0] = 0;
    g_coopnet.game_count = 0;
    g_coopnet.games_serial = 0;
    g_coopnet.error_count = 0;
    g_coopnet.ring_read = g_coopnet.ring_write = 0;
    g_coopnet.public_known = 0;
    g_coopnet.public_address = CoopnetAddress();
    g_coopnet.stun_resolved = 0;
    g_coopnet.stun_next = 0;
    g_coopnet.stun_sent = 0;
    std::memset(g_coopnet.stun_ids, 0, sizeof g_coopnet.stun_ids);
    g_coopnet.stun_last_ms = 0;
    g_coopnet.dropped = 0;
    g_coopnet.launch[0] = 0;
    g_coopnet.lobby_host[0] = 0;
    g_coopnet.lobby_path[0] = 0;
    g_coopnet.lobby_port = 0;
    g_coopnet.secure = 0;
    ResetGame();
    coopnet_clean_name(player_name, g_coopnet.own_name);
    g_coopnet.start_ms = coopnet_ticks();
}

// Sorts a message by its "t" field, with the lock held for all the handlers. Unknown kinds change
// nothing.
void coopnet_handle_lobby_message(const char* text) {
    {
        Lock lock(g_coopnet_lock);
        char kind[24];
        coopnet_json_string(text, "t", kind, sizeof kind);
        if (!std::strcmp(kind, "hosted") || !std::strcmp(kind, "joined")) {
            HandleSeated(text, kind);
        } else if (!std::strcmp(kind, "players")) {
            HandlePlayers(text);
        } else if (!std::strcmp(kind, "signal")) {
            HandleSignal(text);
        } else if (!std::strcmp(kind, "start")) {
            // This is how a guest learns of the launch. launch_unheard isn't set here, so on a
            // guest the next roster that isn't "flying" takes the launch back.
            coopnet_json_object(text, "data", g_coopnet.launch, sizeof g_coopnet.launch);
            g_coopnet.launch_pending = 1;
            g_coopnet.lobby_state = COOPNET_LAUNCHED;
        } else if (!std::strcmp(kind, "closed")) {
            g_coopnet.lobby_state = COOPNET_CLOSED;
            coopnet_set_status("the host left the game", 0);
        } else if (!std::strcmp(kind, "kicked")) {
            g_coopnet.lobby_state = COOPNET_CLOSED;
            coopnet_set_status("the host let you go", 0);
        } else if (!std::strcmp(kind, "error")) {
            char said[COOPNET_STATUS_SIZE];
            coopnet_json_string(text, "text", said, sizeof said);
            coopnet_set_status(said, 0);
            // A count, so that a caller polling coopnet_error_count notices a second error with
            // the same text.
            ++g_coopnet.error_count;
            std::fprintf(stderr, "co-op net: the lobby says: %s\n", g_coopnet.status);
        } else if (!std::strcmp(kind, "games")) {
            HandleGames(text);
        }
    }
    // Called for every message, after the lock taken here is released.
    coopnet_signal_peers();
}

// Returns 1 when running and 0 with the reason in the status. A failed start leaves
// COOPNET_FAILED, so coopnet_stop has to run before another attempt does anything.
int coopnet_start(const char* player_name) {
    const char* env = std::getenv("SR1_PRISM_LOBBY");
    char address[512];
    // The environment variable wins over the built-in host; set but empty counts as not set.
    if (env && *env)
        Copy(address, sizeof address, env);
    else
        std::snprintf(address, sizeof address, "wss://%s/lobby/ws", PRISM_LOBBY_HOST);
    if (g_coopnet.lobby_state != COOPNET_OFF) return 1;
    // Only after the test above: a reset during a run would wipe the state the two threads work
    // on.
    coopnet_reset_state(player_name);
    Copy(g_coopnet.lobby_address, sizeof g_coopnet.lobby_address, address);
    coopnet_printable(g_coopnet.lobby_address);

    static const uint8_t probe_key[1] = {0};
    uint8_t mac[32];
    // A trial run whose tag is thrown away. Without a working HMAC no packet could be signed or
    // checked, so this is found out before anything is opened.
    if (!coopnet_hmac_sha256(probe_key, 1, probe_key, 1, mac))
        return Fail("no HMAC-SHA256 (OpenSSL)");
    if (!ParseLobbyAddress(address)) return Fail("the lobby's address isn't ws:// or wss://");
    // The link keys travel in the lobby's messages: in clear only to a lobby on this PC.
    if (!g_coopnet.secure && !coopnet_is_loopback_host(g_coopnet.lobby_host))
        return Fail("a lobby on another PC needs wss://: ws:// would carry the link keys in clear");
    // The last step that can fail, so the refusals above return with no socket open.
    if (!coopnet_links_open()) return Fail("no UDP socket");
    coopnet_resolve_stun();

    g_coopnet.stop = 0;
    g_coopnet.start_ms = coopnet_ticks();
    // Set before the threads start; set later, it could overwrite the COOPNET_IN_LOBBY from
    // OnOpened.
    g_coopnet.lobby_state = COOPNET_CONNECTING;
    g_lobby_thread = std::thread(LobbyThread);
    g_network_thread = std::thread(coopnet_network_thread);
    std::fprintf(stderr, "co-op net: UDP port %u, lobby %s\n", unsigned(g_coopnet.udp_port),
                 g_coopnet.lobby_address);
    return 1;
}

// Must not be called with g_coopnet_lock held: the lobby thread takes it while handling messages,
// and the join would wait for ever. Nor can either of the two threads call it, as a thread can't
// join itself.
void coopnet_stop() {
    if (g_coopnet.lobby_state == COOPNET_OFF) return;
    g_coopnet.stop = 1;
    // The socket's shutdown and the WebSocket's close wake both threads; each is joined, so
    // none outlives a restart.
    coopnet_ws_stop();
    coopnet_links_close();
    // Not joinable when coopnet_start failed before it made the threads.
    if (g_network_thread.joinable()) g_network_thread.join();
    if (g_lobby_thread.joinable()) g_lobby_thread.join();
    // Only after both joins, when neither thread can still be using the links.
    coopnet_links_release();
    {
        Lock lock(g_coopnet_lock);
        ResetGame();
    }
    // Last, so that until then coopnet_start sees a running layer and starts no second pair of
    // threads.
    g_coopnet.lobby_state = COOPNET_OFF;
}

int coopnet_lobby_state() {
    return g_coopnet.lobby_state;
}

const char* coopnet_status_text() {
    // One copy per thread: the pointer stays valid outside the lock, and its text lasts until the
    // same thread calls again.
    thread_local char copy[COOPNET_STATUS_SIZE];
    Lock lock(g_coopnet_lock);
    Copy(copy, sizeof copy, g_coopnet.status);
    return copy;
}

// 0 is the host, 1 to 3 a guest, -1 no seat.
int coopnet_own_seat() {
    return g_coopnet.own_seat;
}

const char* coopnet_game_code() {
    thread_local char copy[COOPNET_CODE_SIZE];
    Lock lock(g_coopnet_lock);
    Copy(copy, sizeof copy, g_coopnet.code);
    return copy;
}

// Only asks: the seat and the code arrive later with the lobby's "hosted" message, in
// HandleSeated. coopnet_join_game works the same way with "joined".
void coopnet_host_game(const char* mission, int private_game) {
    char clean[COOPNET_MISSION_SIZE];
    coopnet_clean_mission(mission, clean);
    SendText("{\"t\":\"host\",\"mission\":\"%s\",\"private\":%s}", clean,
             private_game ? "true" : "false");
}

void coopnet_host_listed_game(const char* mission) {
    coopnet_host_game(mission, 0);
}

void coopnet_join_game(const char* code) {
    char clean[COOPNET_CODE_SIZE];
    coopnet_clean_code(code, clean);
    SendText("{\"t\":\"join\",\"code\":\"%s\"}", clean);
}

// The answer comes as a "games" message; watch the serial of coopnet_get_game_list to see it
// arrive.
void coopnet_request_game_list() {
    SendText("{\"t\":\"list\"}");
}

int coopnet_get_game_list(GameListEntry* out, int capacity, int* serial) {
    Lock lock(g_coopnet_lock);
    // With 8 games and room for 5, this gives 5. A negative capacity copies nothing and returns 0.
    const int count = capacity < g_coopnet.game_count ? capacity : g_coopnet.game_count;
    for (int i = 0; i < count; ++i)
        out[i] = g_coopnet.games[i];
    if (serial) *serial = g_coopnet.games_serial;
    return count < 0 ? 0 : count;
}

void coopnet_leave_game() {
    // Read once, before the reset, so that the message and the state change below follow from the
    // same value.
    const int state = g_coopnet.lobby_state;
    if (state == COOPNET_IN_GAME || state == COOPNET_LAUNCHED) SendText("{\"t\":\"leave\"}");
    Lock lock(g_coopnet_lock);
    ResetGame();
    // Relies on the order of the state constants. A state outside the range stays, so leaving
    // doesn't turn a failed connection into a working one.
    if (state >= COOPNET_IN_GAME && state <= COOPNET_CLOSED)
        g_coopnet.lobby_state = COOPNET_IN_LOBBY;
}

// The local ready mask doesn't change here, but with the roster the lobby sends next.
void coopnet_set_ready(int ready) {
    SendText(ready ? "{\"t\":\"ready\",\"ready\":true}" : "{\"t\":\"ready\",\"ready\":false}");
}

uint32_t coopnet_ready_mask() {
    Lock lock(g_coopnet_lock);
    // The host always counts as ready: with only seat 2's bit set the mask is 4, and 5 is
    // returned.
    return g_coopnet.ready_mask | 1u;
}

// g_coopnet.mission is not touched; it changes when a roster brings the new mission back.
void coopnet_set_mission(const char* mission) {
    char clean[COOPNET_MISSION_SIZE];
    coopnet_clean_mission(mission, clean);
    SendText("{\"t\":\"mission\",\"mission\":\"%s\"}", clean);
}

void coopnet_get_mission(char* out, size_t capacity) {
    if (capacity == 0) return;
    Lock lock(g_coopnet_lock);
    Copy(out, capacity, g_coopnet.mission);
}

// Only the host can kick, and not itself. The guest's link goes when a roster no longer lists the
// seat.
void coopnet_kick(int seat) {
    if (g_coopnet.own_seat != 0 || seat < 1 || seat > 3) return;
    SendText("{\"t\":\"kick\",\"seat\":%d}", seat);
}

void coopnet_reopen_game() {
    if (g_coopnet.own_seat != 0) return;
    SendText("{\"t\":\"reopen\"}");
    Lock lock(g_coopnet_lock);
    // Doesn't wait for a roster: the host is back in the game at once, and a launch not yet
    // confirmed is forgotten.
    if (g_coopnet.lobby_state == COOPNET_LAUNCHED) g_coopnet.lobby_state = COOPNET_IN_GAME;
    g_coopnet.launch_pending = 0;
    g_coopnet.launch_unheard = 0;
}

// json_object goes into the message unescaped, so it must be a complete JSON object. The buffer
// holds 599 characters and the wrapper takes 21, which leaves 578 for the object.
void coopnet_launch(const char* json_object) {
    char message[600];
    std::snprintf(message, sizeof message, "{\"t\":\"start\",\"data\":%s}",
                  json_object ? json_object : "{}");
    {
        // Before the start goes: the lobby's answer may come back at once.
        Lock lock(g_coopnet_lock);
        Copy(g_coopnet.launch, sizeof g_coopnet.launch, json_object);
        g_coopnet.launch_pending = 1;
        g_coopnet.launch_unheard = 1;
        g_coopnet.lobby_state = COOPNET_LAUNCHED;
    }
    coopnet_ws_send(message, std::strlen(message), 1);
}

// Asking doesn't use the launch up: this returns 1 until the game is left, reopened or replaced,
// or a roster calls the launch off. With a null out it only answers whether there is one.
int coopnet_get_launch(char* out, size_t capacity) {
    Lock lock(g_coopnet_lock);
    if (!g_coopnet.launch_pending) return 0;
    if (out && capacity) Copy(out, capacity, g_coopnet.launch);
    return 1;
}

// Bit s of the result stands for seat s: a guest in seat 1 with only the host present gets 3.
// names may be null when only the mask is wanted; otherwise it needs COOPNET_SEATS rows.
uint32_t coopnet_seat_names(char (*names)[COOPNET_NAME_SIZE]) {
    Lock lock(g_coopnet_lock);
    uint32_t mask = 0;
    const int own = g_coopnet.own_seat;
    for (int s = 0; s < COOPNET_SEATS; ++s) {
        if (names)
            Copy(names[s], COOPNET_NAME_SIZE,
                 s == own ? g_coopnet.own_name : g_coopnet.links[s].name);
        if (g_coopnet.links[s].present || s == own) mask |= 1u << s;
    }
    return mask;
}

int coopnet_error_count() {
    Lock lock(g_coopnet_lock);
    return g_coopnet.error_count;
}

// Sent exactly as given, so text must be a whole message in the lobby's form; null is ignored.
void coopnet_send_json(const char* text) {
    if (text) coopnet_ws_send(text, std::strlen(text), 1);
}
