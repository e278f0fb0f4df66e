// The wire forms of the peer links, without sockets or threads: the signed 'SRPR' packets with
// their replay window, the STUN binding request and response, and the candidate addresses.
#pragma once

#include "coop/coopnet.h"

#include <cstddef>
#include <cstdint>

constexpr int COOPNET_HEADER_SIZE = 32;
constexpr int COOPNET_TAG_SIZE = 16;
constexpr int COOPNET_MAX_PACKET = COOPNET_HEADER_SIZE + COOPNET_MAX_PAYLOAD;
constexpr int COOPNET_STUN_ID_COUNT = 8;
constexpr int COOPNET_STUN_REQUEST_SIZE = 20;

// Packet types.
enum {
    COOPNET_PROBE = 1,
    COOPNET_ANSWER = 2,
    COOPNET_KEEPALIVE = 3,
    COOPNET_DATA = 4,
};

// The header of a UDP packet, read from or written to its little-endian bytes.
struct PeerPacket {
    uint32_t game_id = 0;
    int type = 0;
    int seat = 0;
    int payload_length = 0;
    uint32_t sequence = 0;
    uint8_t tag[COOPNET_TAG_SIZE] = {};
};

// FNV-1a of the game code's bytes: the game's id in every packet.
uint32_t coopnet_game_id(const char* code);

// HMAC-SHA256 of `data` under `key`; 0 when it could not be computed.
int coopnet_hmac_sha256(const uint8_t* key, size_t key_size, const uint8_t* data, size_t size,
                        uint8_t out[32]);

// Builds a packet to the seat of `link` into `out` (COOPNET_MAX_PACKET bytes): the link's next
// send sequence, signed with its key. Returns its length; 0 when the link has no key, this PC
// no seat or the payload is longer than 1200 bytes.
size_t coopnet_build_packet(SeatLink* link, uint32_t game_id, int type, int own_seat,
                            const uint8_t* payload, size_t payload_length, uint8_t* out);

// Checks a datagram against this PC's game, seat and links; on success advances the sender's
// replay window, fills `header` and returns the sender's seat, else -1. Nothing is hashed
// before the form, the seats and the sequence pass.
int coopnet_verify_packet(const uint8_t* data, size_t size, uint32_t game_id, int own_seat,
                          SeatLink links[COOPNET_SEATS], PeerPacket* header);

// The replay window on its own: 1 when `sequence` may still be accepted.
int coopnet_replay_fresh(const SeatLink& link, uint32_t sequence);
void coopnet_replay_accept(SeatLink* link, uint32_t sequence);

// A 20-byte Binding Request with the given transaction id.
void coopnet_stun_request(const uint8_t id[12], uint8_t out[COOPNET_STUN_REQUEST_SIZE]);
// Reads the mapped IPv4 address of a Binding Success Response whose transaction id is one of
// `ids`; 1 when one was found.
int coopnet_stun_parse(const uint8_t* data, size_t size, const uint8_t ids[][12], int id_count,
                       CoopnetAddress* mapped);

// "a.b.c.d" to an address in host order; 0 when it is not a dotted IPv4 address.
int coopnet_parse_ipv4(const char* text, uint32_t* ip);
// Reads the "c" array of a signal's data object: strings right after the '[' or a comma, each
// cut at 63 characters and split at its last ':'; unreadable entries are skipped, at most 8.
int coopnet_parse_candidates(const char* data, CoopnetAddress out[COOPNET_MAX_CANDIDATES]);
// Whether a candidate may be probed. Loopback and link-local ones only when the lobby itself is
// on loopback: a remote lobby must not aim this PC's probes at its own services.
int coopnet_candidate_usable(const CoopnetAddress& address, int lobby_on_loopback);
int coopnet_is_loopback_host(const char* host);
