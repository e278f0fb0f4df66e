// The peer links' wire forms: HMAC-SHA256 against RFC 4231 and a whole packet against Python's
// hmac, the verifier's refusals, the replay window, the payload limit, the STUN parser against
// RFC 5769's sample response, and the candidate list with its limits and filters.
#include "coop/coopnet_packet.h"
#include "platform/byte_order.h"
#include "tests/support/net_namespace.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Gives two lowercase digits for each byte, with leading zeros kept, so the result compares
// directly with the RFC strings below and with what Python's hexdigest prints.
std::string Hex(const uint8_t* p, size_t n) {
    std::string out;
    // Two digits and the terminating NUL that snprintf writes.
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", p[i]);
        out += two;
    }
    return out;
}

TEST(CoopnetHmac, Rfc4231Vectors) {
    struct Case {
        std::vector<uint8_t> key, data;
        const char* mac;
    };
    // The bytes 0x01 to 0x19, counting up.
    std::vector<uint8_t> key4;
    for (int i = 1; i <= 25; ++i)
        key4.push_back(uint8_t(i));
    // SHA-256 works on 64-byte blocks. The first four keys are shorter than a block and are used
    // padded; the two of 131 bytes must be hashed down first.
    const Case cases[] = {
        {std::vector<uint8_t>(20, 0x0b), Bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Bytes("Jefe"), Bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {key4, std::vector<uint8_t>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::vector<uint8_t>(131, 0xaa),
         Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::vector<uint8_t>(131, 0xaa),
         Bytes("This is a test using a larger than block-size key and a larger than block-size "
               "data. The key needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    // Twice round, and the keys in turn: each key's context is kept and reused, never mixed up
    // with another's.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            uint8_t mac[32];
            ASSERT_TRUE(coopnet_hmac_sha256(c.key.data(), c.key.size(), c.data.data(),
                                            c.data.size(), mac));
            EXPECT_EQ(Hex(mac, 32), c.mac) << "round " << round;
        }
}

// Seat links holding the keys a host (seat 0) and its joiners would hold.
struct Links {
    SeatLink link[COOPNET_SEATS] = {};
    // The default of -1 equals no seat number, so every link gets a valid key. A seat number
    // leaves that one link with its key bytes filled in but marked invalid.
    explicit Links(int missing_key = -1) {
        // Each seat's key starts 40 higher than the last, so seat 0 starts at 0, seat 1 at 40 and
        // seat 2 at 80, and a packet signed for one link fails under another's key. Two Links
        // objects hold the same keys seat for seat.
        for (int s = 0; s < COOPNET_SEATS; ++s) {
            for (int i = 0; i < COOPNET_KEY_SIZE; ++i)
                link[s].key[i] = uint8_t(s * 40 + i);
            link[s].key_valid = s != missing_key;
        }
    }
};

constexpr uint32_t kGame = 0xD31646FDu; // "ABCD"

// Builds a packet through the link `to`, whose send_sequence moves on by one for each packet
// built. A payload the builder refuses comes back as an empty vector, so callers check for that
// before they read or spoil any bytes.
std::vector<uint8_t> Build(SeatLink* to, int type, int own_seat, size_t payload_length,
                           uint32_t game = kGame) {
    std::vector<uint8_t> payload(payload_length);
    for (size_t i = 0; i < payload_length; ++i)
        payload[i] = uint8_t(i * 7);
    // The builder writes into a buffer of the largest size, which is then cut to the length it
    // returned.
    std::vector<uint8_t> out(COOPNET_MAX_PACKET);
    out.resize(
        coopnet_build_packet(to, game, type, own_seat, payload.data(), payload_length, out.data()));
    return out;
}

// Signs whatever header the bytes carry, as a peer holding the key would.
void Resign(std::vector<uint8_t>* packet, const uint8_t* key) {
    // The tag lies in bytes 16 to 31 and is computed over the packet with those bytes zero, so the
    // old tag must be cleared before hashing. The packet must hold at least the 32 header bytes.
    std::memset(packet->data() + 16, 0, 16);
    uint8_t mac[32];
    // A failed ASSERT leaves only this helper; the calling test carries on with a zeroed tag and
    // the failure recorded.
    ASSERT_TRUE(coopnet_hmac_sha256(key, 32, packet->data(), packet->size(), mac));
    // Only the first 16 of the HMAC's 32 bytes travel in the packet.
    std::memcpy(packet->data() + 16, mac, 16);
}

// The first check also ties kGame, which the other packet tests pass as their game, to the code it
// stands for.
TEST(CoopnetPacket, GameIdIsFnv1aOfTheCode) {
    EXPECT_EQ(coopnet_game_id("ABCD"), kGame);
    EXPECT_EQ(coopnet_game_id("ABCDEFGH"), 0x953D7B8Du);
}

TEST(CoopnetPacket, LayoutAndTagMatchAnIndependentHmac) {
    const std::string python = FindOnPath("python3");
    if (python.empty()) SKIP_OR_FAIL_IN_CI("python3 is not installed");
    Links host;
    const std::vector<uint8_t> packet = Build(&host.link[2], COOPNET_DATA, 0, 46);
    // 32 bytes of header and 46 of payload.
    ASSERT_EQ(packet.size(), 78u);
    EXPECT_EQ(std::string(packet.begin(), packet.begin() + 4), "SRPR");
    EXPECT_EQ(read_le32(&packet[4]), kGame);
    EXPECT_EQ(packet[8], COOPNET_DATA);
    EXPECT_EQ(packet[9], 0);
    EXPECT_EQ(read_le16(&packet[10]), 46);
    EXPECT_EQ(read_le32(&packet[12]), 1u) << "the first packet carries 1";
    // A second build on the same link, this time with an empty payload, shows that the sequence
    // counts up for each link. The temporary packet lives until the whole expression ends, so the
    // pointer into it stays good for the read.
    EXPECT_EQ(read_le32(&Build(&host.link[2], COOPNET_DATA, 0, 0)[12]), 2u);

    // Python must hash what the builder hashed: the same packet with its tag field zero.
    std::vector<uint8_t> zeroed = packet;
    std::memset(&zeroed[16], 0, 16);
    // Prints the first 32 hex digits, which are the 16 bytes the packet keeps. After -c, argv[1]
    // is the key and argv[2] the message.
    const std::string script = "import hmac,hashlib,sys\n"
                               "k=bytes.fromhex(sys.argv[1]);m=bytes.fromhex(sys.argv[2])\n"
                               "print(hmac.new(k,m,hashlib.sha256).hexdigest()[:32])\n";
    const ProgramRun run = RunProgram(
        {python, "-c", script, Hex(host.link[2].key, 32), Hex(zeroed.data(), zeroed.size())}, ".");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, Hex(&packet[16], 16) + "\n");
}

TEST(CoopnetPacket, VerifierRefusesEachBadForm) {
    // Packets from seat 0 (the host) to a joiner in seat 1, and from seat 2 to the host.
    struct Case {
        const char* what;
        int own_seat;
        int from_seat;
        void (*spoil)(std::vector<uint8_t>*, const uint8_t* key);
        int missing_key;
    };
    const Case cases[] = {
        {"sequence 0 with a correct tag", 1, 0,
         [](std::vector<uint8_t>* p, const uint8_t* key) {
             // Sequences start at 1, so 0 is refused although the receiver has seen nothing yet.
             write_le32(p->data() + 12, 0);
             Resign(p, key);
         },
         -1},
        {"from the own seat", 1, 0,
         [](std::vector<uint8_t>* p, const uint8_t* key) {
             (*p)[9] = 1;
             Resign(p, key);
         },
         -1},
        {"from seat 2 at a joiner", 1, 2, nullptr, -1},
        {"seat 4", 0, 2,
         [](std::vector<uint8_t>* p, const uint8_t* key) {
             (*p)[9] = 4;
             Resign(p, key);
         },
         -1},
        {"1233 bytes", 0, 2,
         [](std::vector<uint8_t>* p, const uint8_t* key) {
             // 1233 is the 32-byte header and 1201 of payload. The length field is raised to
             // agree, which leaves the payload limit as the only rule broken.
             p->resize(1233);
             write_le16(p->data() + 10, 1201);
             Resign(p, key);
         },
         -1},
        {"length not 32 plus the payload", 0, 2,
         [](std::vector<uint8_t>* p, const uint8_t* key) {
             // The header still announces 20 bytes of payload, so 52 bytes are expected and 53
             // arrive.
             p->push_back(0);
             Resign(p, key);
         },
         -1},
        {"31 bytes", 0, 2, [](std::vector<uint8_t>* p, const uint8_t*) { p->resize(31); }, -1},
        {"wrong magic", 0, 2,
         [](std::vector<uint8_t>* p, const uint8_t* key) {
             (*p)[3] = 'X';
             Resign(p, key);
         },
         -1},
        {"another game", 0, 2,
         [](std::vector<uint8_t>* p, const uint8_t* key) {
             write_le32(p->data() + 4, kGame + 1);
             Resign(p, key);
         },
         -1},
        {"one tag bit flipped", 0, 2,
         [](std::vector<uint8_t>* p, const uint8_t*) { (*p)[31] ^= 0x80; }, -1},
        {"one payload byte changed", 0, 2,
         [](std::vector<uint8_t>* p, const uint8_t*) { (*p)[40] ^= 1; }, -1},
        {"signed with another seat's key", 0, 2,
         [](std::vector<uint8_t>* p, const uint8_t* key) { Resign(p, key + 1); }, -1},
        {"no key for the sender", 0, 2, nullptr, 2},
    };
    for (const Case& c : cases) {
        // For the case without a key, the copy below still puts the right key bytes into the
        // receiver's link; key_valid alone makes it refuse.
        Links sender, receiver(c.missing_key);
        std::vector<uint8_t> packet =
            Build(&sender.link[c.own_seat], COOPNET_DATA, c.from_seat, 20);
        ASSERT_FALSE(packet.empty());
        // The link's key: the receiver keeps it under the sender's seat.
        std::memcpy(receiver.link[c.from_seat].key, sender.link[c.own_seat].key, 32);
        if (c.spoil) {
            // The packet must first pass unspoiled, or a refusal afterwards would prove nothing.
            // That check runs on a copy, because accepting the packet records its sequence and the
            // real receiver would then refuse the spoiled one as a replay.
            Links fresh = receiver;
            EXPECT_EQ(coopnet_verify_packet(packet.data(), packet.size(), kGame, c.own_seat,
                                            fresh.link, nullptr),
                      c.from_seat)
                << c.what << ": unspoiled";
            c.spoil(&packet, sender.link[c.own_seat].key);
        }
        PeerPacket header;
        EXPECT_EQ(coopnet_verify_packet(packet.data(), packet.size(), kGame, c.own_seat,
                                        receiver.link, &header),
                  -1)
            << c.what;
        // A refused packet must leave the replay state alone; otherwise a forged high sequence
        // could shut out the genuine packets that follow.
        EXPECT_EQ(receiver.link[c.from_seat].highest_received, 0u) << c.what;
    }
}

// A packet from the seat `from` to the seat `to`, under the key of their link.
struct Pair {
    Links sender, receiver;
    int from, to;
    Pair(int from_seat, int to_seat) : from(from_seat), to(to_seat) {
        // Both ends share one key, each filing it under the other's seat: the sender under `to`,
        // the receiver under `from`.
        std::memcpy(receiver.link[from].key, sender.link[to].key, 32);
    }
    // Returns the sender's seat when the packet is accepted, -1 when the verifier refuses it and
    // -2 when nothing was built.
    int Send(uint32_t sequence, size_t payload = 10, PeerPacket* header = nullptr) {
        // send_sequence holds the last number used, so one less makes the next packet carry
        // exactly `sequence`. This lets a test send numbers out of order or twice.
        sender.link[to].send_sequence = sequence - 1;
        std::vector<uint8_t> p = Build(&sender.link[to], COOPNET_DATA, from, payload);
        if (p.empty()) return -2;
        return coopnet_verify_packet(p.data(), p.size(), kGame, to, receiver.link, header);
    }
};

TEST(CoopnetPacket, ReplayWindow) {
    struct Case {
        std::vector<uint32_t> sequences;
        std::vector<bool> accepted;
    };
    // The window reaches 63 below the highest sequence accepted. After 70, number 6 is 64 below
    // and refused, though it was never seen; after 69 it is 63 below and taken once. Likewise
    // after 100, 37 passes and 36 does not.
    const Case cases[] = {
        {{5, 3, 4, 3}, {true, true, true, false}},
        {{5, 70, 6}, {true, true, false}},
        {{5, 69, 6, 6}, {true, true, true, false}}, // 63 below is the window's oldest bit
        {{1, 1}, {true, false}},
        {{10, 9, 8, 10, 100, 37, 36}, {true, true, true, false, true, true, false}},
    };
    for (const Case& c : cases) {
        Pair pair(0, 1);
        std::string trail;
        for (size_t i = 0; i < c.sequences.size(); ++i) {
            trail += std::to_string(c.sequences[i]) + " ";
            // The sender is seat 0, so 0 means accepted. The trail names all the sequences sent so
            // far, since the outcome depends on them.
            EXPECT_EQ(pair.Send(c.sequences[i]) == 0, c.accepted[i]) << trail;
        }
    }
}

TEST(CoopnetPacket, PayloadOf1200IsSentAnd1201IsNot) {
    Pair pair(2, 0);
    PeerPacket header;
    EXPECT_EQ(pair.Send(1, 1200, &header), 2);
    EXPECT_EQ(header.payload_length, 1200);
    EXPECT_EQ(header.type, COOPNET_DATA);
    EXPECT_EQ(pair.Send(2, 1201), -2) << "nothing is built";
    // Send set the counter to 1 before the build, and a refused build must leave it there.
    EXPECT_EQ(pair.sender.link[0].send_sequence, 1u) << "a refused payload takes no sequence";
}

// RFC 5769, 2.2: the sample IPv4 response, mapped address 192.0.2.1 port 32853.
const uint8_t kRfc5769Response[] = {
    0x01, 0x01, 0x00, 0x3c, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86,
    0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b, 0x74, 0x65, 0x73, 0x74, 0x20, 0x76, 0x65, 0x63,
    0x74, 0x6f, 0x72, 0x20, 0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xa1, 0x47, 0xe1, 0x12, 0xa6, 0x43,
    0x00, 0x08, 0x00, 0x14, 0x2b, 0x91, 0xf5, 0x99, 0xfd, 0x9e, 0x90, 0xc3, 0x8c, 0x74, 0x89, 0xf9,
    0x2a, 0xf9, 0xba, 0x53, 0xf0, 0x6b, 0xe7, 0xd7, 0x80, 0x28, 0x00, 0x04, 0xc0, 0x7d, 0x4c, 0x96};

// Takes the sample's 20-byte header, and with it a transaction id the test knows, and puts the
// given attributes after it.
std::vector<uint8_t> StunResponse(const std::vector<std::vector<uint8_t>>& attributes) {
    std::vector<uint8_t> out(kRfc5769Response, kRfc5769Response + 20);
    for (const auto& a : attributes)
        out.insert(out.end(), a.begin(), a.end());
    // The STUN length field leaves out the header: one 12-byte attribute gives 12.
    write_be16(out.data() + 2, uint16_t(out.size() - 20));
    return out;
}

TEST(CoopnetStun, Rfc5769SampleAndItsVariants) {
    uint8_t ids[COOPNET_STUN_ID_COUNT][12] = {};
    // The transaction id is bytes 8 to 19 of the header. It goes into a slot other than the first,
    // so the parser has to search the table.
    std::memcpy(ids[5], kRfc5769Response + 8, 12);
    CoopnetAddress mapped;
    ASSERT_TRUE(coopnet_stun_parse(kRfc5769Response, sizeof kRfc5769Response, ids, 8, &mapped));
    // The address and port are sent XORed with the magic cookie 0x2112A442: 0xE112A643 gives
    // 0xC0000201, and the port 0xA147 with the cookie's top half 0x2112 gives 0x8055, which is
    // 32853.
    EXPECT_EQ(mapped.ip, 0xC0000201u) << "192.0.2.1";
    EXPECT_EQ(mapped.port, 32853);

    const std::vector<uint8_t> plain_mapped = {0x00, 0x01, 0x00, 0x08, 0x00, 0x01,
                                               0x12, 0x34, 10,   0,    0,    7};
    // The sample's own XOR-MAPPED-ADDRESS: a 4-byte attribute header and 8 bytes of value.
    const std::vector<uint8_t> xor_mapped(kRfc5769Response + 36, kRfc5769Response + 48);
    std::vector<uint8_t> ipv6(24, 0);
    // XOR-MAPPED-ADDRESS with length 20 and family 2: 4 bytes of family and port, then a 16-byte
    // address.
    ipv6[1] = 0x20, ipv6[3] = 20, ipv6[5] = 2;
    struct Case {
        const char* what;
        std::vector<uint8_t> response;
        bool found;
        uint32_t ip;
        uint16_t port;
    };
    // The last byte is dropped after the length was written, so both the header and the attribute
    // promise more than arrives.
    std::vector<uint8_t> cut = StunResponse({xor_mapped});
    cut.resize(cut.size() - 1);
    std::vector<uint8_t> unknown_id(kRfc5769Response, kRfc5769Response + sizeof kRfc5769Response);
    unknown_id[19] ^= 1;
    // With both kinds of address present, the one that comes first in the datagram is the one
    // returned.
    const Case cases[] = {
        {"MAPPED-ADDRESS before XOR-MAPPED-ADDRESS", StunResponse({plain_mapped, xor_mapped}), true,
         0x0A000007u, 0x1234},
        {"XOR-MAPPED-ADDRESS before MAPPED-ADDRESS", StunResponse({xor_mapped, plain_mapped}), true,
         0xC0000201u, 32853},
        {"only an IPv6 address", StunResponse({ipv6}), false, 0, 0},
        {"the attribute runs past the datagram", cut, false, 0, 0},
        {"an unknown transaction id", unknown_id, false, 0, 0},
        {"a request, not a response", std::vector<uint8_t>(24, 0), false, 0, 0},
    };
    for (const Case& c : cases) {
        CoopnetAddress got;
        EXPECT_EQ(coopnet_stun_parse(c.response.data(), c.response.size(), ids, 8, &got) == 1,
                  c.found)
            << c.what;
        if (c.found) {
            EXPECT_TRUE(got == (CoopnetAddress{c.ip, c.port})) << c.what;
        }
    }

    uint8_t request[20];
    coopnet_stun_request(ids[5], request);
    // Type 1 (binding request), length 0 as no attributes follow, then the magic cookie.
    EXPECT_EQ(Hex(request, 8), "000100002112a442");
    EXPECT_EQ(std::memcmp(request + 8, ids[5], 12), 0);
}

TEST(CoopnetCandidates, ListLimitsAndFilters) {
    struct Case {
        const char* data;
        std::vector<std::string> expected;
    };
    // Ten entries yield the first eight. A bad entry is passed over and the ones after it still
    // count, but a space where an entry should start ends the list, keeping what was read before
    // it. An entry without its closing quote is dropped.
    const Case cases[] = {
        {R"({"c":["1.0.0.1:1","1.0.0.2:2","1.0.0.3:3","1.0.0.4:4","1.0.0.5:5","1.0.0.6:6",)"
         R"("1.0.0.7:7","1.0.0.8:8","1.0.0.9:9","1.0.0.10:10"]})",
         {"1.0.0.1:1", "1.0.0.2:2", "1.0.0.3:3", "1.0.0.4:4", "1.0.0.5:5", "1.0.0.6:6", "1.0.0.7:7",
          "1.0.0.8:8"}},
        {R"({"c":["host:1","1.0.0.2:2","1.0.0.3","1.0.0.256:4","1.0.0.5:65536","1.0.0.6:6"]})",
         {"1.0.0.2:2", "1.0.0.6:6"}},
        {R"({"c":["1.0.0.1:1", "1.0.0.2:2"]})", {"1.0.0.1:1"}},
        {R"({"c":[ "1.0.0.1:1"]})", {}},
        {R"({"c":["1.0.0.1:1)", {}},
        {R"({"x":1})", {}},
        {R"({"c":["00000000000000000000000000000000000000000000000000000001.0.0.1:5"]})", {}},
    };
    for (const Case& c : cases) {
        CoopnetAddress got[COOPNET_MAX_CANDIDATES];
        const int count = coopnet_parse_candidates(c.data, got);
        // Turned back into text so that a mismatch prints readable addresses. The first octet is
        // the top byte of `ip`: 0x01000002 reads 1.0.0.2.
        std::vector<std::string> text;
        for (int i = 0; i < count; ++i)
            text.push_back(std::to_string(got[i].ip >> 24) + "." +
                           std::to_string((got[i].ip >> 16) & 255) + "." +
                           std::to_string((got[i].ip >> 8) & 255) + "." +
                           std::to_string(got[i].ip & 255) + ":" + std::to_string(got[i].port));
        EXPECT_EQ(text, c.expected) << c.data;
    }

    struct Usable {
        uint32_t ip;
        uint16_t port;
        int on_loopback, off_loopback;
    };
    const Usable usable[] = {
        {0x01020304u, 5000, 1, 1}, {0x01020304u, 0, 0, 0},    {0, 5000, 0, 0},
        {0xFFFFFFFFu, 5000, 0, 0}, {0xE0000001u, 5000, 0, 0}, {0xEFFFFFFFu, 5000, 0, 0},
        {0x7F000001u, 5000, 1, 0}, {0xA9FE0101u, 5000, 1, 0}, {0x0A000001u, 5000, 1, 1},
    };
    for (const Usable& u : usable) {
        EXPECT_EQ(coopnet_candidate_usable({u.ip, u.port}, 1), u.on_loopback) << std::hex << u.ip;
        EXPECT_EQ(coopnet_candidate_usable({u.ip, u.port}, 0), u.off_loopback) << std::hex << u.ip;
    }
}

} // namespace
