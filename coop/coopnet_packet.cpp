/*
 * Signs and checks the UDP packets between peers, and reads the addresses they need to find each
 * other. coopnet_build_packet numbers a packet from the link's counter and tags it with the link's
 * key; coopnet_verify_packet repeats the tag at the other end and only then records the number as
 * seen. Key, counter and replay window share one SeatLink and are only meaningful together. Both
 * directions use HMAC contexts cached per thread. The STUN and candidate functions keep no state
 * and give IPv4 addresses as numbers with the first part in the top byte.
 */
#include "coop/coopnet_packet.h"

#include "coop/flight_recording.h"
#include "platform/byte_order.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kMagic[4] = {'S', 'R', 'P', 'R'};
constexpr uint32_t kStunCookie = 0x2112A442;

} // namespace

// A null code hashes as empty text. The id only tells games apart; it is the key that proves a
// sender.
uint32_t coopnet_game_id(const char* code) {
    return fnv1a(code, code ? std::strlen(code) : 0);
}

namespace {

// The one-shot HMAC looks the algorithm up and keys a new context for every message. Each thread
// keeps the algorithm and a keyed context for each of the few keys it signs and checks with (a
// link's), and only restarts it per message: the same tags at a third of the cost.
struct KeyedHmac {
    uint8_t key[256];
    size_t key_size = 0;
    // Null marks a free slot; the key beside it counts only when this is set.
    EVP_MAC_CTX* context = nullptr;
};
constexpr int KEYED_HMACS = 8; // a link per seat each way, and the lobby's probe
struct HmacCache {
    EVP_MAC* mac = nullptr;
    KeyedHmac keyed[KEYED_HMACS];
    int next = 0;
    // Runs when the thread ends. OPENSSL_cleanse wipes the keys in a way the compiler can't drop
    // as a dead store.
    ~HmacCache() {
        for (KeyedHmac& k : keyed) {
            EVP_MAC_CTX_free(k.context);
            OPENSSL_cleanse(k.key, sizeof k.key);
        }
        EVP_MAC_free(mac);
    }
};
// One per thread, so two threads never work in the same context and no lock is needed.
thread_local HmacCache t_hmac;

// The cache keeps ownership, so callers must not free the result. Null, for a key over 256 bytes
// or a failure in OpenSSL, sends coopnet_hmac_sha256 to the one-shot HMAC.
EVP_MAC_CTX* KeyedContext(const uint8_t* key, size_t key_size) {
    HmacCache& cache = t_hmac;
    if (key_size > sizeof cache.keyed[0].key) return nullptr;
    for (KeyedHmac& k : cache.keyed)
        if (k.context && k.key_size == key_size && CRYPTO_memcmp(k.key, key, key_size) == 0)
            return k.context;
    if (!cache.mac) cache.mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!cache.mac) return nullptr;
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(cache.mac);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                                 OSSL_PARAM_construct_end()};
    // Keyed before a slot is given up, so a failure here costs no working context.
    if (!context || !EVP_MAC_init(context, key, key_size, params)) {
        EVP_MAC_CTX_free(context);
        return nullptr;
    }
    KeyedHmac& k = cache.keyed[cache.next];
    // Slots are replaced in turn: the ninth different key takes the place of the first.
    cache.next = (cache.next + 1) % KEYED_HMACS;
    EVP_MAC_CTX_free(k.context);
    OPENSSL_cleanse(k.key, sizeof k.key);
    k.context = context;
    std::memcpy(k.key, key, key_size);
    k.key_size = key_size;
    return context;
}

} // namespace

int coopnet_hmac_sha256(const uint8_t* key, size_t key_size, const uint8_t* data, size_t size,
                        uint8_t out[32]) {
    if (EVP_MAC_CTX* context = KeyedContext(key, key_size)) {
        size_t length = 0;
        // A null key restarts the context with the key it holds.
        if (EVP_MAC_init(context, nullptr, 0, nullptr) && EVP_MAC_update(context, data, size) &&
            EVP_MAC_final(context, out, &length, 32))
            return length == 32;
    }
    unsigned int length = 0;
    // Starts over with the whole message, so a cached context that failed halfway does no harm.
    if (!HMAC(EVP_sha256(), key, int(key_size), data, size, out, &length)) return 0;
    return length == 32;
}

// Returns the packet's size, or 0 if nothing was built. out needs room for COOPNET_HEADER_SIZE
// plus the payload.
size_t coopnet_build_packet(SeatLink* link, uint32_t game_id, int type, int own_seat,
                            const uint8_t* payload, size_t payload_length, uint8_t* out) {
    if (!link->key_valid || own_seat < 0 || own_seat >= COOPNET_SEATS) return 0;
    if (payload_length > size_t(COOPNET_MAX_PAYLOAD)) return 0;
    std::memcpy(out, kMagic, 4);
    write_le32(out + 4, game_id);
    out[8] = uint8_t(type);
    out[9] = uint8_t(own_seat);
    write_le16(out + 10, uint16_t(payload_length));
    // Counted up before use, so a fresh link's first packet is number 1; coopnet_verify_packet
    // refuses 0.
    write_le32(out + 12, ++link->send_sequence);
    // The tag covers the whole packet with its own field at zero; the receiver zeroes the same
    // bytes before it compares.
    std::memset(out + 16, 0, COOPNET_TAG_SIZE);
    if (payload_length) std::memcpy(out + COOPNET_HEADER_SIZE, payload, payload_length);
    const size_t size = COOPNET_HEADER_SIZE + payload_length;
    uint8_t mac[32];
    // Without a hash the tag stays zero and the peer refuses the packet.
    if (coopnet_hmac_sha256(link->key, COOPNET_KEY_SIZE, out, size, mac))
        std::memcpy(out + 16, mac, COOPNET_TAG_SIZE);
    return size;
}

// Bit n of the window stands for highest_received - n. With the highest at 100, packet 97 is
// looked up in bit 3, while packet 36 is 64 behind and refused as too old. Changes nothing.
int coopnet_replay_fresh(const SeatLink& link, uint32_t sequence) {
    if (sequence > link.highest_received) return 1;
    const uint32_t behind = link.highest_received - sequence;
    if (behind >= 64) return 0;
    return !((link.replay_window >> behind) & 1u);
}

// Call only for a number that coopnet_replay_fresh accepted: further behind, the shift would
// exceed the window's 64 bits. From 100 to 103 the window moves up by 3, so 100 is now bit 3 and
// 103 is bit 0.
void coopnet_replay_accept(SeatLink* link, uint32_t sequence) {
    if (sequence > link->highest_received) {
        const uint32_t ahead = sequence - link->highest_received;
        // Shifting a 64-bit value by 64 or more is undefined in C++, hence the separate case.
        link->replay_window = ahead >= 64 ? 0 : link->replay_window << ahead;
        link->replay_window |= 1u;
        link->highest_received = sequence;
    } else {
        link->replay_window |= uint64_t(1) << (link->highest_received - sequence);
    }
}

// Returns the sender's seat, or -1 for a packet to be dropped. The cheap header tests come before
// the HMAC, and header is filled only on success.
int coopnet_verify_packet(const uint8_t* data, size_t size, uint32_t game_id, int own_seat,
                          SeatLink links[COOPNET_SEATS], PeerPacket* header) {
    if (size < size_t(COOPNET_HEADER_SIZE) || size > size_t(COOPNET_MAX_PACKET)) return -1;
    if (std::memcmp(data, kMagic, 4) != 0) return -1;
    if (read_le32(data + 4) != game_id) return -1;
    const int seat = data[9];
    if (seat >= COOPNET_SEATS || seat == own_seat) return -1;
    if (own_seat < 0 || own_seat >= COOPNET_SEATS) return -1;
    const size_t payload_length = read_le16(data + 10);
    if (size != COOPNET_HEADER_SIZE + payload_length) return -1;
    // Packets run between host and guests only: a guest takes none from another guest.
    if (own_seat != 0 && seat != 0) return -1;
    SeatLink& link = links[seat];
    const uint32_t sequence = read_le32(data + 12);
    if (!link.key_valid || sequence == 0) return -1;
    if (!coopnet_replay_fresh(link, sequence)) return -1;

    // data is const, and the tag field has to be zero for the hash; the size test at the top keeps
    // the copy within bounds.
    uint8_t copy[COOPNET_MAX_PACKET];
    std::memcpy(copy, data, size);
    std::memset(copy + 16, 0, COOPNET_TAG_SIZE);
    uint8_t mac[32];
    if (!coopnet_hmac_sha256(link.key, COOPNET_KEY_SIZE, copy, size, mac)) return -1;
    // In constant time, so the timing says nothing about how much of a forged tag was right.
    if (CRYPTO_memcmp(mac, data + 16, COOPNET_TAG_SIZE) != 0) return -1;

    // Only once the tag is right. Done earlier, a false packet with a high number would move the
    // window on and make the genuine ones look old.
    coopnet_replay_accept(&link, sequence);
    if (header) {
        header->game_id = game_id;
        header->type = data[8];
        header->seat = seat;
        header->payload_length = int(payload_length);
        header->sequence = sequence;
        std::memcpy(header->tag, data + 16, COOPNET_TAG_SIZE);
    }
    return seat;
}

// A bare 20-byte Binding request without attributes, hence the length of 0. The id comes back in
// the reply, where coopnet_stun_parse looks for it.
void coopnet_stun_request(const uint8_t id[12], uint8_t out[COOPNET_STUN_REQUEST_SIZE]) {
    write_be16(out, 0x0001);
    write_be16(out + 2, 0);
    write_be32(out + 4, kStunCookie);
    std::memcpy(out + 8, id, 12);
}

int coopnet_stun_parse(const uint8_t* data, size_t size, const uint8_t ids[][12], int id_count,
                       CoopnetAddress* mapped) {
    // 24 bytes are the 20-byte header and one attribute header; 0x0101 is a Binding success.
    if (size < 24 || data[0] != 0x01 || data[1] != 0x01) return 0;
    bool known = false;
    for (int i = 0; i < id_count && !known; ++i)
        known = std::memcmp(data + 8, ids[i], 12) == 0;
    if (!known) return 0;
    size_t at = 20;
    while (at + 4 <= size) {
        const uint16_t type = read_be16(data + at);
        const size_t length = read_be16(data + at + 2);
        // Written as a subtraction, which can't wrap because the loop has made sure of 4 bytes
        // after at.
        if (length > size - at - 4) break;
        // Takes the first IPv4 address, plain (0x0001) or XORed (0x0020); family 1 is IPv4.
        if (length >= 8 && (type == 0x0020 || type == 0x0001) && data[at + 5] == 1) {
            uint16_t port = read_be16(data + at + 6);
            uint32_t ip = read_be32(data + at + 8);
            if (type == 0x0020) {
                // The port is XORed with the cookie's upper half: 0x3130 on the wire gives 0x1022,
                // port 4130.
                port ^= 0x2112;
                ip ^= kStunCookie;
            }
            mapped->ip = ip;
            mapped->port = port;
            return 1;
        }
        // Attributes are padded to 4 bytes: a length of 5 moves on by 4 + 8 = 12.
        at += 4 + ((length + 3) & ~size_t(3));
    }
    return 0;
}

// Wants exactly four decimal parts and nothing after them; *ip is written only on success. text
// must not be null.
int coopnet_parse_ipv4(const char* text, uint32_t* ip) {
    uint32_t value = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9') return 0;
        int number = 0, digits = 0;
        while (*p >= '0' && *p <= '9') {
            number = number * 10 + (*p++ - '0');
            // Tested at each digit, so number can't overflow however long the run of digits.
            if (++digits > 3 || number > 255) return 0;
        }
        value = (value << 8) | uint32_t(number);
        if (part < 3 && *p++ != '.') return 0;
    }
    if (*p) return 0;
    *ip = value;
    return 1;
}

// Reads a list of "ip:port" strings that follows "c":[ without spaces. A bad entry is passed over
// and takes no slot; the result counts the good ones.
int coopnet_parse_candidates(const char* data, CoopnetAddress out[COOPNET_MAX_CANDIDATES]) {
    const char* p = data ? std::strstr(data, "\"c\":[") : nullptr;
    if (!p) return 0;
    p += 5;
    int count = 0;
    while (count < COOPNET_MAX_CANDIDATES && *p == '"') {
        ++p;
        char entry[64];
        size_t n = 0;
        while (*p && *p != '"') {
            // An entry that is too long is cut, but p still runs to its closing quote, so the next
            // entry is read from the right place.
            if (n < sizeof entry - 1) entry[n++] = *p;
            ++p;
        }
        entry[n] = 0;
        if (*p != '"') break;
        ++p;
        char* colon = std::strrchr(entry, ':');
        if (colon) {
            *colon = 0;
            const char* port_text = colon + 1;
            char* end = nullptr;
            const long port = std::strtol(port_text, &end, 10);
            uint32_t ip = 0;
            // strtol would accept a leading space or sign; the digit test doesn't. Port 0 passes
            // here and is turned down by coopnet_candidate_usable.
            if (*port_text >= '0' && *port_text <= '9' && end && !*end && port >= 0 &&
                port <= 65535 && coopnet_parse_ipv4(entry, &ip)) {
                out[count].ip = ip;
                out[count].port = uint16_t(port);
                ++count;
            }
        }
        if (*p != ',') break;
        ++p;
    }
    return count;
}

int coopnet_candidate_usable(const CoopnetAddress& address, int lobby_on_loopback) {
    if (address.port == 0) return 0;
    if (address.ip == 0 || address.ip == 0xFFFFFFFFu) return 0;
    // A top nibble of 0xE is the multicast range, 224 to 239 in the first part.
    if ((address.ip >> 28) == 0xE) return 0;
    const bool loopback = (address.ip >> 24) == 127;
    const bool link_local = (address.ip >> 16) == 0xA9FE;
    // Loopback and link-local (0xA9FE is 169.254) addresses mean nothing to a peer on another
    // network, so they count only when the lobby itself is on this PC.
    if ((loopback || link_local) && !lobby_on_loopback) return 0;
    return 1;
}

int coopnet_is_loopback_host(const char* host) {
    if (!host) return 0;
    if (std::strcmp(host, "localhost") == 0) return 1;
    uint32_t ip = 0;
    return coopnet_parse_ipv4(host, &ip) && (ip >> 24) == 127;
}
