// The peer links: the UDP socket and the network thread, STUN, the signalling of candidates
// through the lobby, probes, keepalives, the relay fall-back and the receive ring.
#include "coop/coopnet_state.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef PRISM_LOBBY_HOST
#define PRISM_LOBBY_HOST ""
#endif

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Set as the network thread starts; non-zero adds a log line for each STUN request, refused STUN
// answer and received datagram.
int g_trace = 0;

// CoopnetAddress holds host byte order, the socket calls want network order; this is the one place
// that converts for sending.
sockaddr_in ToSockaddr(const CoopnetAddress& address) {
    sockaddr_in out = {};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(address.ip);
    out.sin_port = htons(address.port);
    return out;
}

// Also the form in which candidates go to the peers, not just log text. The longest result is 21
// characters: four groups of three digits, three dots, the colon and five port digits.
std::string Text(const CoopnetAddress& a) {
    char out[32];
    std::snprintf(out, sizeof out, "%u.%u.%u.%u:%u", a.ip >> 24, (a.ip >> 16) & 255,
                  (a.ip >> 8) & 255, a.ip & 255, unsigned(a.port));
    return out;
}

std::atomic<CoopnetClock> g_clock{nullptr};
// Only the pointer is kept, so the hooks must outlive their use. The three settings are atomic
// because they are read without the state lock.
std::atomic<const CoopnetSendHooks*> g_hooks{nullptr};
std::atomic<void (*)()> g_turn_hook{nullptr};

// Not retried: a lost datagram is the link's ordinary weather.
ssize_t SendDatagram(const uint8_t* data, size_t size, const CoopnetAddress& to) {
    const CoopnetSendHooks* hooks = g_hooks.load();
    if (hooks && hooks->datagram) {
        hooks->datagram(data, size, to);
        // A hook takes the place of the socket, and the datagram counts as sent in full.
        return ssize_t(size);
    }
    const sockaddr_in address = ToSockaddr(to);
    return sendto(g_coopnet.udp, data, size, MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// A control packet of `type` to the seat, built under the lock and sent after it.
void SendControl(int seat, int type, const CoopnetAddress& to) {
    uint8_t packet[COOPNET_HEADER_SIZE];
    size_t size;
    {
        // Upkeep calls this with the lock already held, so the mutex has to be recursive. In that
        // case the lock is still held during the send below.
        Lock lock(g_coopnet_lock);
        size = coopnet_build_packet(&g_coopnet.links[seat], g_coopnet.game_id, type,
                                    g_coopnet.own_seat, nullptr, 0, packet);
    }
    // Size 0 means no packet was built, and nothing goes out.
    if (size) SendDatagram(packet, size, to);
}

void SendStunRequest() {
    uint8_t request[COOPNET_STUN_REQUEST_SIZE];
    {
        Lock lock(g_coopnet_lock);
        uint8_t* id = g_coopnet.stun_ids[g_coopnet.stun_next];
        // Unpredictable, so no one off the path can answer for the server.
        if (RAND_bytes(id, 12) != 1) return;
        // The ids form a ring, so a late answer to an earlier request still matches until its slot
        // is used again. stun_sent stops at the ring's size and tells the parser how many slots
        // hold real ids.
        g_coopnet.stun_next = (g_coopnet.stun_next + 1) % COOPNET_STUN_ID_COUNT;
        if (g_coopnet.stun_sent < COOPNET_STUN_ID_COUNT) ++g_coopnet.stun_sent;
        coopnet_stun_request(id, request);
        // Reached only when an id was drawn; after a failure the old time stands and the next turn
        // tries again.
        g_coopnet.stun_last_ms = coopnet_ticks();
    }
    const ssize_t sent = SendDatagram(request, sizeof request, g_coopnet.stun);
    if (g_trace)
        std::fprintf(stderr, "co-op net: STUN to %s (%d, error %d)\n", Text(g_coopnet.stun).c_str(),
                     int(sent), sent < 0 ? errno : 0);
}

void HandleStunResponse(const uint8_t* data, size_t size) {
    Lock lock(g_coopnet_lock);
    CoopnetAddress mapped;
    // Only the slots a request of this run filled: an unused slot's id is known to everyone.
    if (!coopnet_stun_parse(data, size, g_coopnet.stun_ids, g_coopnet.stun_sent, &mapped)) return;
    // A broadcast, multicast or null address is no PC's: the peers must not be sent to it.
    if (!coopnet_candidate_usable(mapped, coopnet_is_loopback_host(g_coopnet.lobby_host))) {
        if (g_trace)
            std::fprintf(stderr, "co-op net: STUN answer %s refused\n", Text(mapped).c_str());
        return;
    }
    // Later answers replace the address silently; only the first one is logged.
    const bool was_known = g_coopnet.public_known;
    g_coopnet.public_address = mapped;
    g_coopnet.public_known = 1;
    if (!was_known)
        std::fprintf(stderr, "co-op net: the world sees this PC at %s\n", Text(mapped).c_str());
}

// This PC's IPv4 addresses from its interfaces (no name lookup, so nothing leaves the PC).
int LocalAddresses(uint32_t* out, int capacity) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    int count = 0;
    for (ifaddrs* i = list; i && count < capacity; i = i->ifa_next) {
        // An interface can have no address at all, so the pointer is tested before its family.
        // Loopback addresses are not left out here; Upkeep screens the candidates it receives
        // before probing them.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        out[count++] = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
    return count;
}

// The caller holds the state lock, since the public address and the port are read here.
void BuildSignal(int to, char* message, size_t capacity) {
    int n = std::snprintf(message, capacity, "{\"t\":\"signal\",\"to\":%d,\"data\":{\"c\":[", to);
    int entries = 0;
    auto add = [&](const CoopnetAddress& a) {
        // The length limit leaves room for the end of the message: an entry takes at most 24
        // characters with its quotes and comma, so one begun at 559 ends by 583, well inside the
        // caller's 640.
        if (entries >= COOPNET_MAX_CANDIDATES || n >= 560) return;
        n += std::snprintf(message + n, capacity - n, "%s\"%s\"", entries ? "," : "",
                           Text(a).c_str());
        ++entries;
    };
    // The public address goes first so that it always gets a place; with eight local addresses
    // after it, the eighth is left out.
    if (g_coopnet.public_known) add(g_coopnet.public_address);
    uint32_t local[COOPNET_MAX_CANDIDATES];
    const int count = LocalAddresses(local, COOPNET_MAX_CANDIDATES);
    for (int i = 0; i < count; ++i)
        add(CoopnetAddress{local[i], g_coopnet.udp_port});
    std::snprintf(message + n, capacity - n, "]}}");
}

// Looks after each peer link once per turn: gives up waiting for a direct path, keeps a direct
// link alive, or probes for one.
void Upkeep() {
    Lock lock(g_coopnet_lock);
    const uint32_t now = coopnet_ticks();
    const int lobby_on_loopback = coopnet_is_loopback_host(g_coopnet.lobby_host);
    for (int s = 0; s < COOPNET_SEATS; ++s) {
        SeatLink& link = g_coopnet.links[s];
        if (s == g_coopnet.own_seat || !link.present || link.candidate_count == 0) continue;
        // Unsigned subtraction stays right when the millisecond counter wraps: a signal at
        // 4294967290 and now at 5 give 11.
        const uint32_t since_signal = now - link.signal_ms;
        // Falling back to the relay does not end the search: probes go on until 29999 ms after the
        // signal, and a verified one can still make the link direct.
        if (link.link_state == COOPNET_LINKING && since_signal > 6000) {
            link.link_state = COOPNET_THROUGH_LOBBY;
            std::fprintf(stderr, "co-op net: seat %d through the lobby (no way straight through)\n",
                         s);
        }
        if (link.link_state == COOPNET_DIRECT) {
            // coopnet_send sets last_send_ms too, so a link with regular traffic needs no
            // keepalives.
            if (now - link.last_send_ms > 1000) {
                link.last_send_ms = now;
                SendControl(s, COOPNET_KEEPALIVE, link.chosen);
            }
        } else if (since_signal <= 29999 && now - link.last_probe_ms > 100) {
            // One time stamp covers the whole round: every usable candidate gets a probe, up to
            // eight packets, and the next round waits more than 100 ms.
            link.last_probe_ms = now;
            for (int c = 0; c < link.candidate_count; ++c)
                if (coopnet_candidate_usable(link.candidates[c], lobby_on_loopback))
                    SendControl(s, COOPNET_PROBE, link.candidates[c]);
        }
    }
}

} // namespace

uint32_t coopnet_ticks() {
    if (const CoopnetClock clock = g_clock.load()) return clock();
    using namespace std::chrono;
    // Cut to 32 bits, the count wraps after about 49.7 days, so compare differences and not the
    // times themselves.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Null brings back the steady clock.
void coopnet_set_clock(CoopnetClock clock) {
    g_clock = clock;
}

void coopnet_set_send_hooks(const CoopnetSendHooks* hooks) {
    g_hooks = hooks;
}

const CoopnetSendHooks* coopnet_send_hooks() {
    return g_hooks.load();
}

// Goes to the socket past the hooks, so a datagram hook can call it without being called again
// itself.
void coopnet_send_datagram_raw(const uint8_t* data, size_t size, const CoopnetAddress& to) {
    const sockaddr_in address = ToSockaddr(to);
    sendto(g_coopnet.udp, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
           sizeof address);
}

void coopnet_set_turn_hook(void (*hook)()) {
    g_turn_hook = hook;
}

// One round of link work, run by the network thread before each wait. New peers are signalled
// before Upkeep looks at the links.
void coopnet_links_turn() {
    if (void (*hook)() = g_turn_hook.load()) hook();
    if (g_coopnet.stun_resolved) {
        const uint32_t since = coopnet_ticks() - g_coopnet.stun_last_ms;
        // Asks every half second until the public address is known, then every 15 seconds.
        if (since > (g_coopnet.public_known ? 15000u : 500u)) SendStunRequest();
    }
    coopnet_signal_peers();
    Upkeep();
}

// Sorted by sender alone: what comes from the STUN server's address is read only as a STUN answer,
// the rest must pass the peer packet check.
void coopnet_handle_udp(const uint8_t* data, size_t size, const CoopnetAddress& from) {
    if (g_coopnet.stun_resolved && from == g_coopnet.stun)
        HandleStunResponse(data, size);
    else
        coopnet_handle_datagram(data, size, from);
}

int coopnet_links_open() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // The port stays 0, so the system picks a free one; getsockname then tells which, for the
    // candidates sent to the peers.
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof any;
    if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length) != 0) {
        close(fd);
        return 0;
    }
    g_coopnet.udp = fd;
    g_coopnet.udp_port = ntohs(any.sin_port);
    return 1;
}

// Shuts the socket down but keeps the descriptor, so its number cannot be reused while the network
// thread may still poll it. coopnet_links_release closes it and belongs after the thread's last
// use.
void coopnet_links_close() {
    if (g_coopnet.udp >= 0) shutdown(g_coopnet.udp, SHUT_RDWR);
}

void coopnet_links_release() {
    if (g_coopnet.udp >= 0) close(g_coopnet.udp);
    g_coopnet.udp = -1;
}

void coopnet_resolve_stun() {
    // A non-empty variable takes precedence over the lobby's host.
    const char* env = std::getenv("SR1_PRISM_STUN");
    std::string server;
    if (env && *env) {
        server = env;
    } else {
        const std::string lobby = g_coopnet.lobby_host;
        // A lobby on this PC answers no STUN: the default lobby's server is asked instead.
        server = (lobby == "127.0.0.1" || lobby == "localhost") ? PRISM_LOBBY_HOST : lobby;
    }
    // The standard STUN port, unless the server text names one after its last colon: "host:5000"
    // is split into "host" and "5000".
    std::string port = "3478";
    const size_t colon = server.rfind(':');
    if (colon != std::string::npos) {
        port = server.substr(colon + 1);
        server.resize(colon);
    }
    // Without a server stun_resolved is not set, and coopnet_links_turn sends no requests;
    // signalling then goes ahead with the local addresses alone.
    if (server.empty()) return;
    addrinfo hints = {};
    // IPv4 only, which the cast to sockaddr_in below relies on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(server.c_str(), port.c_str(), &hints, &found) != 0 || !found) return;
    const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    g_coopnet.stun = {ntohl(address->sin_addr.s_addr), ntohs(address->sin_port)};
    // Set after the address, because the turns use the address as soon as they see the flag.
    g_coopnet.stun_resolved = 1;
    freeaddrinfo(found);
}

void coopnet_signal_peers() {
    // Built under the state lock, sent after it: a stalled WebSocket must not hold the lock.
    char messages[COOPNET_SEATS][640];
    int count = 0;
    {
        Lock lock(g_coopnet_lock);
        const int own = g_coopnet.own_seat;
        if (own < 0 || g_coopnet.lobby_state == COOPNET_OFF) return;
        // Waits up to two seconds for the public address, as each peer is signalled just once;
        // after that the local addresses have to do.
        if (!g_coopnet.public_known && coopnet_ticks() - g_coopnet.start_ms <= 2000) return;
        // The links form a star: seat 0 signals seats 1 to 3, and each other seat signals seat 0
        // only.
        for (int s = own == 0 ? 1 : 0; s < (own == 0 ? COOPNET_SEATS : 1); ++s) {
            SeatLink& link = g_coopnet.links[s];
            if (!link.present || link.signal_sent) continue;
            // Marked before the sending, so the next turn does not repeat it; the mark is cleared
            // when the seat's occupant changes.
            link.signal_sent = 1;
            BuildSignal(s, messages[count++], sizeof messages[0]);
        }
    }
    for (int i = 0; i < count; ++i)
        coopnet_ws_send(messages[i], std::strlen(messages[i]), 1);
}

void coopnet_handle_datagram(const uint8_t* data, size_t size, const CoopnetAddress& from) {
    PeerPacket header;
    int seat;
    {
        Lock lock(g_coopnet_lock);
        // Nothing in the link changes until the packet has been verified.
        seat = coopnet_verify_packet(data, size, g_coopnet.game_id, g_coopnet.own_seat,
                                     g_coopnet.links, &header);
        if (seat < 0) {
            ++g_coopnet.dropped;
            return;
        }
        SeatLink& link = g_coopnet.links[seat];
        // A probe or an answer proves the path and moves even a direct link to its sender's
        // address. Data does so only while the link is not yet direct, and a keepalive never does.
        if (header.type == COOPNET_PROBE || header.type == COOPNET_ANSWER ||
            (header.type == COOPNET_DATA && link.link_state != COOPNET_DIRECT)) {
            if (link.link_state != COOPNET_DIRECT)
                std::fprintf(stderr, "co-op net: seat %d straight through at %s\n", seat,
                             Text(from).c_str());
            link.chosen = from;
            link.link_state = COOPNET_DIRECT;
        }
    }
    // Done after the lock is released, so neither the voice handler nor the answer's send holds up
    // other threads. The answer goes to the address the probe came from.
    if (header.type == COOPNET_DATA)
        coopnet_deliver_payload(seat, data + COOPNET_HEADER_SIZE, header.payload_length);
    else if (header.type == COOPNET_PROBE)
        SendControl(seat, COOPNET_ANSWER, from);
}

void coopnet_handle_relay_frame(const uint8_t* frame, size_t size) {
    if (size <= 32) return;
    PeerPacket header;
    int seat;
    {
        Lock lock(g_coopnet_lock);
        seat = coopnet_verify_packet(frame + 1, size - 1, g_coopnet.game_id, g_coopnet.own_seat,
                                     g_coopnet.links, &header);
        // The lobby's leading seat byte must agree with the seat the packet was verified for.
        // Control packets are refused here, since one that came by relay says nothing about a
        // direct path.
        if (seat < 0 || seat != frame[0] || header.type != COOPNET_DATA) {
            ++g_coopnet.dropped;
            return;
        }
    }
    coopnet_deliver_payload(seat, frame + 1 + COOPNET_HEADER_SIZE, header.payload_length);
}

void coopnet_deliver_payload(int seat, const uint8_t* payload, int length) {
    if (length < 1 || length > COOPNET_MAX_PAYLOAD) return;
    // Voice goes straight to its handler on the delivering thread and takes no place in the ring;
    // without a handler it is dropped.
    if (payload[0] == 'V') {
        CoopnetVoiceHandler voice;
        {
            Lock lock(g_coopnet_lock);
            voice = g_coopnet.voice;
        }
        if (voice) voice(seat, payload, length);
        return;
    }
    Lock lock(g_coopnet_lock);
    const int next = (g_coopnet.ring_write + 1) % COOPNET_RING_SIZE;
    // One slot stays empty so that a full ring differs from an empty one: with write at 5 and read
    // at 6 the ring is full, and the new payload is dropped, not an older one.
    if (next == g_coopnet.ring_read) return;
    CoopnetRingEntry& entry = g_coopnet.ring[g_coopnet.ring_write];
    entry.seat = seat;
    entry.length = length;
    std::memcpy(entry.payload, payload, size_t(length));
    g_coopnet.ring_write = next;
}

void coopnet_network_thread() {
    const char* trace = std::getenv("SR1_PRISM_NET_TRACE");
    g_trace = trace && *trace;
    uint8_t datagram[2048];
    while (!g_coopnet.stop) {
        coopnet_links_turn();
        pollfd waiting = {g_coopnet.udp, POLLIN, 0};
        // The wait ends after 10 ms at the latest, so the timers and the stop flag are seen even
        // when nothing arrives.
        if (poll(&waiting, 1, 10) <= 0 || g_coopnet.stop) continue;
        sockaddr_in from = {};
        socklen_t from_length = sizeof from;
        // Does not block if the datagram poll reported is gone or was only an error; the turns
        // would stand still otherwise.
        const ssize_t size = recvfrom(g_coopnet.udp, datagram, sizeof datagram, MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &from_length);
        if (size <= 0) continue;
        const CoopnetAddress sender = {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
        if (g_trace)
            std::fprintf(stderr, "co-op net: %d bytes from %s\n", int(size), Text(sender).c_str());
        coopnet_handle_udp(datagram, size_t(size), sender);
    }
}

void coopnet_send(int seat, const void* payload, int length) {
    if (seat < 0 || seat >= COOPNET_SEATS || length < 1 || length > COOPNET_MAX_PAYLOAD || !payload)
        return;
    // The packet is built one byte in, leaving room for the relay's seat byte; a direct send
    // starts after it.
    uint8_t frame[1 + COOPNET_MAX_PACKET];
    CoopnetAddress chosen;
    int state;
    size_t size;
    {
        Lock lock(g_coopnet_lock);
        SeatLink& link = g_coopnet.links[seat];
        // Address and state are copied under the lock, so the send below can run without it.
        chosen = link.chosen;
        state = link.link_state;
        link.last_send_ms = coopnet_ticks();
        size =
            coopnet_build_packet(&link, g_coopnet.game_id, COOPNET_DATA, g_coopnet.own_seat,
                                 static_cast<const uint8_t*>(payload), size_t(length), frame + 1);
    }
    if (!size) return;
    // A link that is still being probed counts as not direct, so its payloads already travel
    // through the lobby.
    if (state == COOPNET_DIRECT) {
        SendDatagram(frame + 1, size, chosen);
    } else {
        // On the way out this byte names the receiver; in an incoming relay frame it names the
        // sender.
        frame[0] = uint8_t(seat);
        coopnet_ws_send(frame, size + 1, 0);
    }
}

int coopnet_receive(int* seat, void* buffer, int capacity) {
    Lock lock(g_coopnet_lock);
    if (g_coopnet.ring_read == g_coopnet.ring_write) return 0;
    const CoopnetRingEntry& entry = g_coopnet.ring[g_coopnet.ring_read];
    // A payload larger than the buffer is cut and its rest is lost, as the entry is used up: 300
    // bytes into a capacity of 100 return 100. A capacity of 0 or less also uses up an entry and
    // returns 0, just like an empty ring.
    const int length = capacity < entry.length ? (capacity < 0 ? 0 : capacity) : entry.length;
    if (length) std::memcpy(buffer, entry.payload, size_t(length));
    if (seat) *seat = entry.seat;
    g_coopnet.ring_read = (g_coopnet.ring_read + 1) % COOPNET_RING_SIZE;
    return length;
}

int coopnet_link_state(int seat) {
    // An invalid seat gives the same 0 as COOPNET_LINKING.
    if (seat < 0 || seat >= COOPNET_SEATS) return 0;
    Lock lock(g_coopnet_lock);
    return g_coopnet.links[seat].link_state;
}

// Null turns voice off: its packets are then dropped on arrival.
void coopnet_set_voice_handler(CoopnetVoiceHandler handler) {
    Lock lock(g_coopnet_lock);
    g_coopnet.voice = handler;
}

int coopnet_dropped_packets() {
    return g_coopnet.dropped;
}
