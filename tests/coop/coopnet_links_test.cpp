// The peer links' timers and STUN on the layer's clock, without any socket: what one turn of the
// network thread sends at each boundary of its timings, where the STUN answers are taken from,
// that the signal goes out with the state lock free, and that the tag is compared in constant
// time.
#include "coop/coopnet_json.h"
#include "coop/coopnet_state.h"
#include "platform/byte_order.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Stands in for libcrypto's constant-time compare, noting what it was asked to compare, so a
// test can tell that the packet's tag went through it and not through memcmp.
namespace {
std::vector<std::vector<uint8_t>> g_compared;
bool g_noting_compares = false;
} // namespace

extern "C" int CRYPTO_memcmp(const void* in_a, const void* in_b, size_t len) {
    const uint8_t* a = static_cast<const uint8_t*>(in_a);
    const uint8_t* b = static_cast<const uint8_t*>(in_b);
    if (g_noting_compares) {
        g_compared.emplace_back(a, a + len);
        g_compared.emplace_back(b, b + len);
    }
    uint8_t difference = 0;
    for (size_t i = 0; i < len; ++i)
        difference |= uint8_t(a[i] ^ b[i]);
    return difference;
}

namespace {

uint32_t g_now = 0;
uint32_t Now() {
    return g_now;
}

struct Sent {
    std::vector<uint8_t> bytes;
    CoopnetAddress to;
};
std::vector<Sent> g_datagrams;
std::vector<std::string> g_lobby;
std::vector<bool> g_lock_free_at_send;

const CoopnetSendHooks kHooks = {
    [](const uint8_t* data, size_t size, const CoopnetAddress& to) {
        g_datagrams.push_back({std::vector<uint8_t>(data, data + size), to});
    },
    [](const void* bytes, size_t length, int) {
        g_lobby.emplace_back(static_cast<const char*>(bytes), length);
        // Another thread must be able to take the state lock while the message goes out.
        bool free = false;
        std::thread([&free] {
            if (g_coopnet_lock.try_lock()) {
                free = true;
                g_coopnet_lock.unlock();
            }
        }).join();
        g_lock_free_at_send.push_back(free);
    },
};

const CoopnetAddress kCandidate = {0x7F000001u, 4000};
const CoopnetAddress kStun = {0x7F000001u, 3478};
const std::string kKey(64, 'c');

class CoopnetLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        g_now = 1000;
        coopnet_set_clock(Now);
        coopnet_set_send_hooks(&kHooks);
        coopnet_reset_state("Tester");
        std::snprintf(g_coopnet.lobby_host, sizeof g_coopnet.lobby_host, "127.0.0.1");
        g_coopnet.lobby_state = COOPNET_IN_LOBBY;
        Clear();
    }
    void TearDown() override {
        coopnet_reset_state("");
        g_coopnet.lobby_state = COOPNET_OFF;
        coopnet_set_send_hooks(nullptr);
        coopnet_set_clock(nullptr);
    }
    static void Clear() {
        g_datagrams.clear();
        g_lobby.clear();
        g_lock_free_at_send.clear();
    }
    // One turn of the network thread at `at`, with only what it sends then kept.
    static void Turn(uint32_t at) {
        Clear();
        g_now = at;
        coopnet_links_turn();
    }
    static int SentOfType(int type) {
        int n = 0;
        for (const Sent& s : g_datagrams)
            n += s.bytes.size() >= 32 && std::memcmp(s.bytes.data(), "SRPR", 4) == 0 &&
                 s.bytes[8] == type;
        return n;
    }
    static int StunRequests() {
        int n = 0;
        for (const Sent& s : g_datagrams)
            n += s.bytes.size() == 20 && s.bytes[0] == 0 && s.bytes[1] == 1 && s.to == kStun;
        return n;
    }
    // This PC the host, seat 1 a joiner with a key; its signal came at `signal_ms`.
    static SeatLink& HostWithJoiner(uint32_t signal_ms) {
        coopnet_handle_lobby_message(R"({"t":"hosted","code":"ABCD","seat":0})");
        SeatLink& link = g_coopnet.links[1];
        coopnet_parse_hex_key(kKey.c_str(), link.key);
        link.key_valid = 1;
        link.present = 1;
        link.signal_sent = 1;
        link.candidates[0] = kCandidate;
        link.candidate_count = 1;
        link.signal_ms = signal_ms;
        return link;
    }
};

TEST_F(CoopnetLinks, TimingTableAtEachBoundary) {
    // Through the lobby after 6000 ms without a direct packet.
    {
        SeatLink& link = HostWithJoiner(1000);
        Turn(7000);
        EXPECT_EQ(link.link_state, COOPNET_LINKING) << "6000 ms after the signal";
        Turn(7001);
        EXPECT_EQ(link.link_state, COOPNET_THROUGH_LOBBY) << "6001 ms after the signal";
    }
    // Probes every 100 ms, to the candidates.
    {
        SetUp();
        SeatLink& link = HostWithJoiner(1000);
        link.last_probe_ms = 900;
        Turn(1000);
        EXPECT_EQ(SentOfType(COOPNET_PROBE), 0) << "100 ms after the last probe";
        Turn(1001);
        EXPECT_EQ(SentOfType(COOPNET_PROBE), 1) << "101 ms after the last probe";
        EXPECT_TRUE(g_datagrams.size() == 1 && g_datagrams[0].to == kCandidate);
        Turn(1101);
        EXPECT_EQ(SentOfType(COOPNET_PROBE), 0);
        Turn(1102);
        EXPECT_EQ(SentOfType(COOPNET_PROBE), 1);
    }
    // Probing lasts 30 s from the signal, through the lobby too.
    {
        SetUp();
        SeatLink& link = HostWithJoiner(1000);
        link.last_probe_ms = 0;
        Turn(1000 + 29999);
        EXPECT_EQ(SentOfType(COOPNET_PROBE), 1) << "29999 ms after the signal";
        EXPECT_EQ(link.link_state, COOPNET_THROUGH_LOBBY);
        link.last_probe_ms = 0;
        Turn(1000 + 30000);
        EXPECT_EQ(SentOfType(COOPNET_PROBE), 0) << "30000 ms after the signal";
    }
    // Keepalives every 1000 ms on a direct link, to the chosen address.
    {
        SetUp();
        SeatLink& link = HostWithJoiner(1000);
        link.link_state = COOPNET_DIRECT;
        link.chosen = {0x7F000001u, 4100};
        link.last_send_ms = 5000;
        Turn(6000);
        EXPECT_EQ(SentOfType(COOPNET_KEEPALIVE), 0) << "1000 ms after the last send";
        EXPECT_EQ(SentOfType(COOPNET_PROBE), 0) << "a direct link is not probed";
        Turn(6001);
        EXPECT_EQ(SentOfType(COOPNET_KEEPALIVE), 1) << "1001 ms after the last send";
        EXPECT_TRUE(g_datagrams.size() == 1 && g_datagrams[0].to == link.chosen);
        Turn(7001);
        EXPECT_EQ(SentOfType(COOPNET_KEEPALIVE), 0) << "the last send was the keepalive";
    }
    // Signalling waits 2000 ms after the start for the public address, then goes without it.
    {
        SetUp();
        coopnet_handle_lobby_message(R"({"t":"hosted","code":"ABCD","seat":0})");
        g_coopnet.links[1].present = 1;
        Turn(1000 + 2000);
        EXPECT_TRUE(g_lobby.empty()) << "2000 ms after the start";
        Turn(1000 + 2001);
        EXPECT_EQ(g_lobby.size(), 1u) << "2001 ms after the start";
        for (const std::string& m : g_lobby)
            EXPECT_EQ(m.rfind(R"({"t":"signal","to":1,"data":{"c":[)", 0), 0u) << m;
        Turn(1000 + 2002);
        EXPECT_TRUE(g_lobby.empty()) << "once per occupant";
    }
    // With the public address known, at once, and the address leads the candidates.
    {
        SetUp();
        coopnet_handle_lobby_message(R"({"t":"hosted","code":"ABCD","seat":0})");
        g_coopnet.public_address = {0xC0000201u, 32853};
        g_coopnet.public_known = 1;
        g_coopnet.links[2].present = 1;
        Turn(1001);
        ASSERT_EQ(g_lobby.size(), 1u);
        EXPECT_EQ(g_lobby[0].rfind(R"({"t":"signal","to":2,"data":{"c":["192.0.2.1:32853")", 0), 0u)
            << g_lobby[0];
    }
    // STUN: every 500 ms until the public address is known, then every 15000 ms.
    {
        SetUp();
        g_coopnet.stun = kStun;
        g_coopnet.stun_resolved = 1;
        g_coopnet.stun_last_ms = 1000;
        Turn(1500);
        EXPECT_EQ(StunRequests(), 0) << "500 ms after the last request";
        Turn(1501);
        EXPECT_EQ(StunRequests(), 1) << "501 ms after the last request";
        g_coopnet.public_known = 1;
        Turn(1501 + 15000);
        EXPECT_EQ(StunRequests(), 0) << "15000 ms after the last request";
        Turn(1501 + 15001);
        EXPECT_EQ(StunRequests(), 1) << "15001 ms after the last request";
    }
}

TEST_F(CoopnetLinks, TimersCountAcrossTheClocksWrap) {
    SeatLink& link = HostWithJoiner(0xFFFFFF00u);
    link.last_probe_ms = 0xFFFFFF00u;
    Turn(0xFFFFFF00u + 6001); // past the wrap
    EXPECT_EQ(link.link_state, COOPNET_THROUGH_LOBBY);
    EXPECT_EQ(SentOfType(COOPNET_PROBE), 1);
}

TEST_F(CoopnetLinks, SignalGoesOutWithTheStateLockFree) {
    coopnet_handle_lobby_message(R"({"t":"hosted","code":"ABCD","seat":0})");
    g_coopnet.public_known = 1;
    g_coopnet.public_address = {0xC0000201u, 32853};
    for (int s = 1; s < 4; ++s)
        g_coopnet.links[s].present = 1;
    // From the network thread's turn and from the lobby thread's dispatch alike.
    Turn(1001);
    ASSERT_EQ(g_lock_free_at_send.size(), 3u);
    for (bool free : g_lock_free_at_send)
        EXPECT_TRUE(free);
    Clear();
    g_coopnet.links[2].signal_sent = 0;
    coopnet_handle_lobby_message(R"({"t":"list"})");
    ASSERT_EQ(g_lock_free_at_send.size(), 1u);
    EXPECT_TRUE(g_lock_free_at_send[0]);
}

// A Binding Success Response with this transaction id mapping `mapped`.
std::vector<uint8_t> StunAnswer(const uint8_t id[12], const CoopnetAddress& mapped) {
    std::vector<uint8_t> out(32);
    write_be16(out.data(), 0x0101);
    write_be16(out.data() + 2, 12);
    write_be32(out.data() + 4, 0x2112A442u);
    std::memcpy(out.data() + 8, id, 12);
    write_be16(out.data() + 20, 0x0020);
    write_be16(out.data() + 22, 8);
    out[25] = 1;
    write_be16(out.data() + 26, uint16_t(mapped.port ^ 0x2112));
    write_be32(out.data() + 28, mapped.ip ^ 0x2112A442u);
    return out;
}

TEST_F(CoopnetLinks, StunAnswersOnlyForThisRunsRequestsAndOnlyUsableAddresses) {
    g_coopnet.stun = kStun;
    g_coopnet.stun_resolved = 1;
    const CoopnetAddress world = {0xC0000201u, 32853};
    const uint8_t zero_id[12] = {};
    auto answer = [](const std::vector<uint8_t>& a) {
        coopnet_handle_udp(a.data(), a.size(), kStun);
    };

    // No request yet: the untouched slots' id is no answer.
    answer(StunAnswer(zero_id, world));
    EXPECT_EQ(g_coopnet.public_known, 0) << "an all-zero id before any request";
    g_coopnet.public_known = 0; // so the request below goes out even were it taken
    Turn(1501);
    ASSERT_EQ(StunRequests(), 1);
    uint8_t id[12];
    std::memcpy(id, g_datagrams[0].bytes.data() + 8, 12);
    answer(StunAnswer(zero_id, world));
    EXPECT_EQ(g_coopnet.public_known, 0) << "an all-zero id after one request";
    // The right id, but from another address than the server's, is a peer's packet.
    const std::vector<uint8_t> elsewhere = StunAnswer(id, world);
    coopnet_handle_udp(elsewhere.data(), elsewhere.size(), {kStun.ip, 3479});
    EXPECT_EQ(g_coopnet.public_known, 0);

    struct Case {
        CoopnetAddress mapped;
        bool taken;
    };
    const Case cases[] = {
        {{0xFFFFFFFFu, 65535}, false},                               // broadcast
        {{0x00000000u, 5000}, false},  {{0xE0000001u, 5000}, false}, // multicast
        {{0x0A000001u, 0}, false},     {world, true},
    };
    for (const Case& c : cases) {
        g_coopnet.public_known = 0;
        answer(StunAnswer(id, c.mapped));
        EXPECT_EQ(g_coopnet.public_known, c.taken ? 1 : 0)
            << std::hex << c.mapped.ip << ":" << std::dec << c.mapped.port;
        if (c.taken) {
            EXPECT_TRUE(g_coopnet.public_address == c.mapped);
        }
    }
    // A later refused answer leaves the address it had.
    answer(StunAnswer(id, {0xFFFFFFFFu, 65535}));
    EXPECT_TRUE(g_coopnet.public_address == world);
}

TEST_F(CoopnetLinks, TagIsComparedInConstantTime) {
    SeatLink& host_side = HostWithJoiner(1000);
    SeatLink joiner = {};
    std::memcpy(joiner.key, host_side.key, COOPNET_KEY_SIZE);
    joiner.key_valid = 1;
    uint8_t packet[COOPNET_MAX_PACKET];
    const uint8_t payload[4] = {'T', 'A', 'G', '!'};
    const size_t size =
        coopnet_build_packet(&joiner, g_coopnet.game_id, COOPNET_DATA, 1, payload, 4, packet);
    ASSERT_GT(size, 0u);
    packet[31] ^= 0x40; // the tag's last byte
    const std::vector<uint8_t> tag(packet + 16, packet + 32);
    g_compared.clear();
    g_noting_compares = true;
    PeerPacket header;
    const int seat =
        coopnet_verify_packet(packet, size, g_coopnet.game_id, 0, g_coopnet.links, &header);
    g_noting_compares = false;
    EXPECT_EQ(seat, -1) << "a forged tag";
    bool tag_compared = false;
    for (const std::vector<uint8_t>& bytes : g_compared)
        tag_compared |= bytes == tag;
    EXPECT_TRUE(tag_compared) << "the tag must go through CRYPTO_memcmp";
}

} // namespace
