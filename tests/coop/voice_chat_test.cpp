// Voice chat on the layer's clock, without devices or sockets: the coder (and an independent
// decoder's reading of it), the jitter rings, the rate limit, the star through the host,
// push-to-talk and the microphone, the audio thread's queue and the test tone.
#include "coop/coopnet_json.h"
#include "coop/coopnet_state.h"
#include "coop/voice_chat.h"
#include "coop/coop_services.h"
#include "coop/lobby_draw.h"
#include "coop/recorder.h"
#include "tests/support/net_namespace.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sdl_events.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The key and the gamepad button with which the tests below press push-to-talk; scancode 4 serves
// there as a key that must not be taken.
constexpr int kGraveScancode = 53;
constexpr int kPadMisc = 15;

// Sample i is amplitude * sin(phase + 2 pi hz i / rate), rounded to the nearest integer; phase is
// in radians. The cast to int16_t does not clamp, so keep the amplitude at or below 32767.
std::vector<int16_t> Sine(double hz, double amplitude, int count, double phase = 0.0) {
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[size_t(i)] =
            int16_t(std::lround(amplitude * std::sin(phase + 2.0 * M_PI * hz * i / VCHAT_RATE_HZ)));
    return out;
}

// Speech-like stand-ins that reach every code and step: a chirp, a loud square, noise.
std::vector<int16_t> Rough(int count, uint32_t seed) {
    // std::mt19937 yields the same sequence for a seed everywhere, so a failing sample can be
    // reproduced from the seed in the test.
    std::mt19937 random(seed);
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / VCHAT_RATE_HZ;
        // The phase grows with the square of t, so the pitch heard is its derivative, 200 + 6000 t
        // Hz: over 6400 samples at 16 kHz, 0.4 seconds, it climbs from 200 to 2600 Hz.
        double v = 12000.0 * std::sin(2.0 * M_PI * (200.0 + 3000.0 * t) * t);
        // Samples 500 to 999 of every 1500 become a full-scale square that flips every 40 samples,
        // which makes the coder's step grow and shrink sharply.
        if ((i / 500) % 3 == 1) v = (i / 40) % 2 ? 32767.0 : -32768.0;
        // Samples 1400 to 2099 of every 2800 become noise over the whole 16-bit range. This line
        // comes last, so noise wins where it overlaps the square, as at samples 2000 to 2099.
        if ((i / 700) % 4 == 2) v = double(int(random() % 65536) - 32768);
        out[size_t(i)] = int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

// The signal cut into packets of `speaker`, the coder carried from one to the next.
std::vector<std::vector<uint8_t>> Packets(const std::vector<int16_t>& signal, int speaker,
                                          uint16_t first_counter = 0) {
    std::vector<std::vector<uint8_t>> out;
    ImaAdpcmState coder;
    // Whole frames only: a tail shorter than a frame is left out, so 700 samples give two packets
    // of 320 and the last 60 are not coded.
    for (size_t at = 0; at + VCHAT_FRAME_SAMPLES <= signal.size(); at += VCHAT_FRAME_SAMPLES) {
        std::vector<uint8_t> packet(VCHAT_PACKET_SIZE);
        // The packet is not yet in the list, so the list's size is its index. The cast makes the
        // counter wrap after 65535, as it does on the wire.
        vchat_build_packet(speaker, uint16_t(first_counter + out.size()), &coder, &signal[at],
                           packet.data());
        out.push_back(packet);
    }
    return out;
}

// Needs nothing but the packet itself, as the decoder starts from the state in the header. The
// mixing tests use this as the reference for what a ring should hold.
std::vector<int16_t> Decoded(const std::vector<uint8_t>& packet) {
    std::vector<int16_t> out(VCHAT_FRAME_SAMPLES);
    vchat_decode_packet(packet.data(), out.data());
    return out;
}

// Ten times the base-10 logarithm of signal energy over error energy, from sample `from` to the
// end of the shorter vector: an error with a thousandth of the signal's energy gives 30 dB. An
// exact match would divide by zero and reports 200 instead, above any limit used here.
double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& got, size_t from) {
    double signal = 0.0, noise = 0.0;
    for (size_t i = from; i < reference.size() && i < got.size(); ++i) {
        signal += double(reference[i]) * reference[i];
        const double e = double(reference[i]) - got[i];
        noise += e * e;
    }
    return noise == 0.0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

TEST(ImaAdpcm, RoundTripFollowsTheSignalAndEachPacketDecodesAlone) {
    struct Case {
        const char* name;
        std::vector<int16_t> signal;
        double min_snr_db;
    };
    const Case cases[] = {
        {"440 Hz speech level", Sine(440, 9000, 3200), 30.0},
        {"3 kHz near full scale", Sine(3000, 30000, 3200), 12.0},
        {"chirp, square and noise", Rough(6400, 7), 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packets = Packets(c.signal, 1);
        // The same codes decoded as one stream, with one state from the start.
        ImaAdpcmState stream;
        std::vector<int16_t> continuous(packets.size() * VCHAT_FRAME_SAMPLES);
        std::vector<int16_t> alone;
        for (size_t p = 0; p < packets.size(); ++p) {
            // This decoder skips the headers and carries its own state across packets, while
            // Decoded below starts afresh from each header. Equal output therefore shows that a
            // header matches the state the running decoder had reached, and so that a lost packet
            // does not spoil the next.
            ima_adpcm_decode(&stream, packets[p].data() + VCHAT_PACKET_HEADER, VCHAT_FRAME_SAMPLES,
                             &continuous[p * VCHAT_FRAME_SAMPLES]);
            const auto own = Decoded(packets[p]);
            alone.insert(alone.end(), own.begin(), own.end());
        }
        EXPECT_EQ(alone, continuous) << "a packet carries the state its first sample starts from";
        // Past the coder's first settling, the decoded signal follows the input.
        EXPECT_GE(SnrDb(c.signal, alone, VCHAT_FRAME_SAMPLES), c.min_snr_db);
    }
    // Silence stays silence, and a step index beyond the table is read as its last step.
    const auto quiet = Decoded(Packets(std::vector<int16_t>(320), 1)[0]);
    EXPECT_EQ(quiet, std::vector<int16_t>(320));
    auto wild = Packets(Rough(320, 3), 1)[0];
    // Byte 6 is the step index, and the IMA step table ends at index 88. The byte can hold up to
    // 255, so 200 has to decode exactly as 88 does.
    wild[6] = 200;
    auto clamped = wild;
    clamped[6] = 88;
    EXPECT_EQ(Decoded(wild), Decoded(clamped));
}

// Writes the low byte first, as RIFF requires whatever the machine's own byte order: 0x11 in two
// bytes becomes 11 00.
void PutLe(std::string* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out->push_back(char((value >> (8 * i)) & 0xFF));
}

// Bytes 4..167 of each packet are one mono IMA ADPCM block of a WAV file (164 bytes, 321
// samples: the header's predictor first, then the 320 codes).
std::string ImaWav(const std::vector<std::vector<uint8_t>>& packets) {
    const uint32_t block = VCHAT_PACKET_SIZE - 4, per_block = VCHAT_FRAME_SAMPLES + 1;
    std::string data;
    for (const auto& p : packets)
        data.append(reinterpret_cast<const char*>(p.data()) + 4, block);
    std::string wav = "RIFF";
    // The RIFF size counts all that follows it: 4 for "WAVE", 28 for the fmt chunk (8 of header,
    // 20 of body), 12 for the fact chunk, 8 for the data chunk's header, then the data. Ten
    // packets give 52 + 1640 = 1692. Change a chunk and this sum must change with it.
    PutLe(&wav, uint32_t(4 + 28 + 12 + 8 + data.size()), 4);
    wav += "WAVEfmt ";
    // Twenty bytes of fmt body: the 16 common to WAV formats, then a two-byte extra size and the
    // two-byte count of samples per block that IMA ADPCM adds.
    PutLe(&wav, 20, 4);
    PutLe(&wav, 0x11, 2); // IMA ADPCM
    PutLe(&wav, 1, 2);
    PutLe(&wav, VCHAT_RATE_HZ, 4);
    // Average bytes a second, rounded down: 16000 * 164 / 321 = 8174. Multiplying before dividing
    // keeps the precision.
    PutLe(&wav, VCHAT_RATE_HZ * block / per_block, 4);
    PutLe(&wav, block, 2);
    PutLe(&wav, 4, 2);
    PutLe(&wav, 2, 2);
    PutLe(&wav, per_block, 2);
    wav += "fact";
    PutLe(&wav, 4, 4);
    // The fact chunk gives the length in samples, which the data size alone does not tell for a
    // compressed format. The header's predictor counts as a sample, hence 321 a packet and not
    // 320.
    PutLe(&wav, uint32_t(packets.size() * per_block), 4);
    wav += "data";
    PutLe(&wav, uint32_t(data.size()), 4);
    return wav + data;
}

TEST(VoiceChatCoder, SoxDecodesOurPacketsSampleForSample) {
    const std::string sox = FindOnPath("sox");
    if (sox.empty()) SKIP_OR_FAIL_IN_CI("sox is not installed");
    std::vector<int16_t> signal = Sine(440, 9000, 3200);
    const auto rough = Rough(9600, 11);
    signal.insert(signal.end(), rough.begin(), rough.end());
    const auto packets = Packets(signal, 2);
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "voice.wav", ImaWav(packets)));
    const ProgramRun run = RunProgram({sox, "voice.wav", "-t", "raw", "-e", "signed-integer", "-b",
                                       "16", "-L", "voice.raw"},
                                      dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string raw = ReadFile(dir / "voice.raw");
    ASSERT_EQ(raw.size(), packets.size() * (VCHAT_FRAME_SAMPLES + 1) * 2);
    int mismatches = 0;
    for (size_t p = 0; p < packets.size(); ++p) {
        // A WAV reader outputs the block's predictor as its first sample, while our decoder
        // returns just the 320 that follow. The predictor is put in front here, read low byte
        // first from bytes 4 and 5, so that both sides have 321 samples a block.
        std::vector<int16_t> ours = {
            int16_t(uint16_t(packets[p][4] | (packets[p][5] << 8)))};
        const auto decoded = Decoded(packets[p]);
        ours.insert(ours.end(), decoded.begin(), decoded.end());
        for (size_t i = 0; i < ours.size(); ++i) {
            // Two bytes a sample, 321 samples a packet: sample 5 of packet 2 is at (2 * 321 + 5) *
            // 2 = 1294.
            const size_t at = (p * ours.size() + i) * 2;
            const int16_t theirs = int16_t(uint16_t(uint8_t(raw[at]) | (uint8_t(raw[at + 1]) << 8)));
            // Every mismatch is counted but just the first five are printed, since one wrong code
            // shifts the samples after it and would flood the output.
            if (theirs != ours[i] && mismatches++ < 5)
                ADD_FAILURE() << "packet " << p << " sample " << i << ": sox " << theirs
                              << ", ours " << ours[i];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The network layer's clock and what it sends, and fake devices that open (or, for a missing
// microphone, fail) as SDL's would, without any audio thread.
uint32_t g_now = 0;
// Time stands still until a test moves g_now, so the limits below can be checked to the
// millisecond.
uint32_t Now() {
    return g_now;
}

// One voice packet as it left, with the network header already cut off, so that tests can compare
// the payload with what the coder made. The seat is the receiver's, or -1 if no link has the
// address.
struct Sent {
    int seat;
    bool through_lobby;
    std::vector<uint8_t> payload;
};
std::vector<Sent> g_sent;

// Turns an address back into a seat. This works because Seat() gives every link a port of its own.
int SeatAt(const CoopnetAddress& to) {
    for (int s = 0; s < COOPNET_SEATS; ++s)
        if (g_coopnet.links[s].chosen == to) return s;
    return -1;
}

const CoopnetSendHooks kHooks = {
    [](const uint8_t* data, size_t size, const CoopnetAddress& to) {
        // The direct path also carries packets of other types; only data packets longer than their
        // header are kept. The length is tested first, so the type byte is not read from a short
        // packet.
        if (size > COOPNET_HEADER_SIZE && data[8] == COOPNET_DATA)
            g_sent.push_back(
                {SeatAt(to), false, std::vector<uint8_t>(data + COOPNET_HEADER_SIZE, data + size)});
    },
    [](const void* bytes, size_t length, int text) {
        const uint8_t* frame = static_cast<const uint8_t*>(bytes);
        // A frame for the lobby has one more byte in front, the receiver's seat, so its payload
        // starts one byte later than in a direct packet. Text messages are the lobby's JSON and
        // are passed over.
        if (!text && length > 1 + size_t(COOPNET_HEADER_SIZE))
            g_sent.push_back({frame[0], true,
                              std::vector<uint8_t>(frame + 1 + COOPNET_HEADER_SIZE, frame + length)});
    },
};

int g_microphones = 1;
int g_capture_opens = 0;
bool g_capture_live = false;
// Only the addresses matter: two distinct non-null handles that let the fake close function tell
// the devices apart.
char g_playback_token, g_capture_token;

// In order: open playback, open capture, close, count microphones. The callbacks handed over are
// dropped, so no sound moves by itself; the tests call vchat_mix and vchat_capture in the audio
// thread's place.
const VchatDevices kFakeDevices = {
    [](int, int, VoicePlaybackCallback, void*) {
        return reinterpret_cast<VoiceAudioDevice*>(&g_playback_token);
    },
    [](int, int, VoiceCaptureCallback, void*) -> VoiceAudioDevice* {
        if (!g_microphones) return nullptr;
        ++g_capture_opens;
        g_capture_live = true;
        return reinterpret_cast<VoiceAudioDevice*>(&g_capture_token);
    },
    [](VoiceAudioDevice* device) {
        if (device == reinterpret_cast<VoiceAudioDevice*>(&g_capture_token)) g_capture_live = false;
    },
    [] { return g_microphones; },
};

const std::string kKey(64, 'c');

// Gives each test a seatless voice chat on the fake clock, hooks and devices. Some tests also call
// SetUp and TearDown themselves to start a case afresh, so both must stand being run twice in a
// row.
class VoiceChat : public ::testing::Test {
  protected:
    void SetUp() override {
        g_now = 10000;
        g_sent.clear();
        g_microphones = 1;
        g_capture_opens = 0;
        g_capture_live = false;
        coopnet_set_clock(Now);
        coopnet_set_send_hooks(&kHooks);
        coopnet_reset_state("Tester");
        std::snprintf(g_coopnet.lobby_host, sizeof g_coopnet.lobby_host, "127.0.0.1");
        vchat_set_devices(&kFakeDevices);
        vchat_reset_state();
    }
    void TearDown() override {
        // The reset comes before the fake devices are taken away, so that a device still open is
        // closed through the functions that opened it.
        vchat_reset_state();
        vchat_set_devices(nullptr);
        coopnet_reset_state("");
        g_coopnet.lobby_state = COOPNET_OFF;
        coopnet_set_send_hooks(nullptr);
        coopnet_set_clock(nullptr);
    }
    // Puts a link straight into the wanted state with a valid key, with no handshake run. The
    // address is loopback with port 4000 + seat, which SeatAt relies on.
    static void Seat(int seat, int link_state) {
        SeatLink& link = g_coopnet.links[seat];
        coopnet_parse_hex_key(kKey.c_str(), link.key);
        link.key_valid = 1;
        link.present = 1;
        link.link_state = link_state;
        link.chosen = {0x7F000001u, uint16_t(4000 + seat)};
    }
    // This PC the host with joiners in seats 1..3, their links still through the lobby.
    static void Host(uint32_t joiners = 0xE) {
        // `joiners` has one bit for each seat: 0xE is binary 1110, seats 1, 2 and 3, and 0x2 is
        // seat 1 alone. The host itself takes seat 0, so the loop starts at 1.
        coopnet_handle_lobby_message(R"({"t":"hosted","code":"ABCD","seat":0})");
        for (int s = 1; s < COOPNET_SEATS; ++s)
            if (joiners & (1u << s)) Seat(s, COOPNET_THROUGH_LOBBY);
    }
    // A joiner gets one link, to the host in seat 0, because its voice travels by way of the host.
    static void Joiner(int own) {
        g_coopnet.own_seat = own;
        g_coopnet.lobby_state = COOPNET_IN_GAME;
        Seat(0, COOPNET_THROUGH_LOBBY);
    }
    static std::vector<int16_t> Mix(int count) {
        std::vector<int16_t> out(static_cast<size_t>(count));
        vchat_mix(out.data(), count);
        return out;
    }
    static bool Silent(const std::vector<int16_t>& samples) {
        for (int16_t s : samples)
            if (s) return false;
        return true;
    }
    static std::vector<int> SeatsSentTo() {
        std::vector<int> seats;
        for (const Sent& s : g_sent)
            seats.push_back(s.seat);
        return seats;
    }
    // Voice chat open in a lobby game, with push-to-talk held.
    static void Talk() {
        // Call Host or Joiner first, or voice chat does not open. A failed ASSERT in here leaves
        // this helper only, not the calling test, which then goes on and fails further down.
        vchat_update();
        ASSERT_TRUE(vchat_is_open());
        ASSERT_EQ(vchat_handle_push_to_talk(TestKeyEvent(kGraveScancode, true)), 1);
        ASSERT_TRUE(vchat_seat_talking(coopnet_own_seat()));
    }
};

TEST_F(VoiceChat, RingStartsAbove959SamplesAndStopsWhenEmpty) {
    Host();
    const auto packets = Packets(Sine(440, 9000, 6 * VCHAT_FRAME_SAMPLES), 1);
    // 640 buffered: silence, and nothing taken from the ring.
    vchat_handle_packet(1, packets[0].data(), VCHAT_PACKET_SIZE);
    vchat_handle_packet(1, packets[1].data(), VCHAT_PACKET_SIZE);
    EXPECT_TRUE(Silent(Mix(256)));
    EXPECT_EQ(vchat_ring_fill(1), 640);
    // 960: it plays, the speech times the gain, in order.
    vchat_handle_packet(1, packets[2].data(), VCHAT_PACKET_SIZE);
    // Takes exactly the three packets buffered, which leaves the ring empty for the checks below.
    // The expected values use the same float product cut toward zero, so the comparison can be
    // exact.
    const auto played = Mix(960);
    std::vector<int16_t> expected;
    for (int p = 0; p < 3; ++p)
        for (int16_t s : Decoded(packets[size_t(p)]))
            expected.push_back(int16_t(float(s) * VCHAT_DEFAULT_GAIN));
    EXPECT_EQ(played, expected);
    // Dry: it stops, and the next burst is buffered again before it sounds.
    EXPECT_FALSE(vchat_ring_playing(1));
    // Two packets are 640 samples, under the starting level again. The sixth packet brings the
    // ring back to 960, since the silent mix took nothing from it, and sound returns.
    vchat_handle_packet(1, packets[3].data(), VCHAT_PACKET_SIZE);
    vchat_handle_packet(1, packets[4].data(), VCHAT_PACKET_SIZE);
    EXPECT_TRUE(Silent(Mix(256)));
    vchat_handle_packet(1, packets[5].data(), VCHAT_PACKET_SIZE);
    EXPECT_FALSE(Silent(Mix(256)));
}

TEST_F(VoiceChat, SeatsAreSummedAndClampedAndAFullRingDropsItsOldest) {
    Host();
    // Two loud speakers at once: the sum is held at full scale, not wrapped.
    const auto loud = Packets(std::vector<int16_t>(3 * VCHAT_FRAME_SAMPLES, 30000), 1);
    auto loud2 = Packets(std::vector<int16_t>(3 * VCHAT_FRAME_SAMPLES, 30000), 2);
    for (int p = 0; p < 3; ++p) {
        vchat_handle_packet(1, loud[size_t(p)].data(), VCHAT_PACKET_SIZE);
        vchat_handle_packet(2, loud2[size_t(p)].data(), VCHAT_PACKET_SIZE);
    }
    const auto mixed = Mix(960);
    // The last sample is checked because the coder starts from zero and needs some samples to
    // climb to 30000. Wrapping instead of clamping would turn the sum negative.
    EXPECT_EQ(mixed.back(), 32767);
    vchat_reset_state();
    Host();
    // 101 packets into a 100-packet ring (spread over windows): the first is gone.
    const auto packets = Packets(Rough(101 * VCHAT_FRAME_SAMPLES, 5), 3);
    for (size_t p = 0; p < packets.size(); ++p) {
        // The clock jumps a second before packets 0, 50 and 100, so no window holds more than 50
        // packets and the rate limit of 60 does not take any away from the ring.
        if (p % 50 == 0) g_now += 1000;
        vchat_handle_packet(3, packets[p].data(), VCHAT_PACKET_SIZE);
    }
    EXPECT_EQ(vchat_ring_fill(3), VCHAT_RING_SAMPLES);
    const auto first = Mix(VCHAT_FRAME_SAMPLES);
    std::vector<int16_t> expected;
    // Packet 0 was dropped, so the mix must begin with packet 1. Unlike the quiet sine above, this
    // signal reaches full scale, and the expected values need the mixer's clamp too.
    for (int16_t s : Decoded(packets[1]))
        expected.push_back(int16_t(std::clamp(float(s) * VCHAT_DEFAULT_GAIN, -32768.0f, 32767.0f)));
    EXPECT_EQ(first, expected);
}

TEST_F(VoiceChat, SixtyPacketsASecondFromOneSeat) {
    Host(0x2);
    const auto packets = Packets(Sine(300, 5000, 62 * VCHAT_FRAME_SAMPLES), 1);
    // All sixty arrive within the first 60 ms. The next, at 999 ms, is still in the same second
    // and is dropped; at 1000 ms the count starts again.
    const uint32_t start = g_now;
    for (int p = 0; p < 60; ++p) {
        g_now = start + uint32_t(p);
        vchat_handle_packet(1, packets[size_t(p)].data(), VCHAT_PACKET_SIZE);
    }
    EXPECT_EQ(vchat_ring_fill(1), 60 * VCHAT_FRAME_SAMPLES);
    g_now = start + 999;
    vchat_handle_packet(1, packets[60].data(), VCHAT_PACKET_SIZE);
    EXPECT_EQ(vchat_ring_fill(1), 60 * VCHAT_FRAME_SAMPLES) << "the 61st within the second";
    EXPECT_EQ(vchat_dropped_packets(1), 1);
    g_now = start + 1000;
    vchat_handle_packet(1, packets[61].data(), VCHAT_PACKET_SIZE);
    EXPECT_EQ(vchat_ring_fill(1), 61 * VCHAT_FRAME_SAMPLES) << "a new window";
}

TEST_F(VoiceChat, TheStarThroughTheHost) {
    struct Case {
        const char* name;
        int own; // -1: no seat
        int sender, speaker, length;
        int played_ring;         // -1: nothing played
        std::vector<int> relays; // seats the host sends it on to
    };
    const Case cases[] = {
        {"a joiner at the host", 0, 1, 1, 168, 1, {2, 3}},
        {"another joiner at the host", 0, 3, 3, 168, 3, {1, 2}},
        {"speaker is not the sender", 0, 1, 2, 168, -1, {}},
        {"speaker is the host itself", 0, 1, 0, 168, -1, {}},
        {"speaker beyond the seats", 0, 1, 4, 168, -1, {}},
        {"sender beyond the seats", 0, 4, 1, 168, -1, {}},
        {"short", 0, 1, 1, 167, -1, {}},
        {"long", 0, 1, 1, 169, -1, {}},
        {"a joiner relayed by the host", 2, 0, 1, 168, 1, {}},
        {"the host at a joiner", 2, 0, 0, 168, 0, {}},
        {"this joiner's own voice back", 2, 0, 2, 168, -1, {}},
        {"another joiner straight to a joiner", 2, 1, 1, 168, -1, {}},
        {"no seat", -1, 0, 0, 168, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.own == 0) Host();
        if (c.own > 0) Joiner(c.own);
        if (c.own < 0) g_coopnet.lobby_state = COOPNET_IN_GAME;
        // The mask keeps the seat given to the builder within 0 to 3; the next line then writes
        // the real speaker byte. Speaker 4 is thus built as 0 and patched to 4.
        auto packet = Packets(Sine(500, 8000, 320), c.speaker & 3)[0];
        packet[1] = uint8_t(c.speaker);
        // Cuts the last byte off for length 167 and adds a zero for 169, so that those cases
        // differ from a good packet in length alone.
        packet.resize(size_t(c.length), 0);
        vchat_handle_packet(c.sender, packet.data(), c.length);
        for (int s = 0; s < COOPNET_SEATS; ++s)
            EXPECT_EQ(vchat_ring_fill(s), s == c.played_ring ? 320 : 0) << "ring " << s;
        EXPECT_EQ(SeatsSentTo(), c.relays);
        for (const Sent& s : g_sent)
            EXPECT_EQ(s.payload, packet) << "relayed unchanged";
        // Drops are counted against the sender, not the speaker the packet claims, and a sender
        // beyond the seats is counted as well.
        EXPECT_EQ(vchat_dropped_packets(c.sender), c.played_ring < 0 ? 1 : 0);
        TearDown();
    }
}

TEST_F(VoiceChat, AFloodIsNotRelayedPastTheLimit) {
    Host();
    const auto packets = Packets(Sine(300, 5000, 70 * VCHAT_FRAME_SAMPLES), 1);
    for (const auto& p : packets) {
        // Seventy packets, 10 ms apart, span 690 ms and so fall in one window. The limit must
        // apply before relaying, or one seat could make the host send its flood on to all the
        // others.
        g_now += 10;
        vchat_handle_packet(1, p.data(), VCHAT_PACKET_SIZE);
    }
    int to_seat2 = 0;
    // One receiver is enough to count, as each accepted packet goes to seat 3 as well.
    for (const Sent& s : g_sent)
        to_seat2 += s.seat == 2;
    EXPECT_EQ(to_seat2, VCHAT_RATE_LIMIT);
}

TEST_F(VoiceChat, DroppedPacketsAreSaidOnceASecond) {
    Host();
    auto packet = Packets(Sine(500, 8000, 320), 2)[0];
    testing::internal::CaptureStderr();
    // Speaker 2 sent by seat 1 is refused each time. The first refusal, at 4 ms, is printed; the
    // 199 up to 800 ms are just counted. The one after the loop comes at 1100 ms, more than a
    // second after the first line, and reports those 199, making 201 drops in two lines.
    for (int i = 0; i < 200; ++i) {
        g_now += 4;
        vchat_handle_packet(1, packet.data(), VCHAT_PACKET_SIZE);
    }
    g_now += 300;
    vchat_handle_packet(1, packet.data(), VCHAT_PACKET_SIZE);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vchat_dropped_packets(1), 201);
    const auto lines = Lines(said);
    ASSERT_EQ(lines.size(), 2u) << said;
    EXPECT_EQ(lines[0], "voice chat: dropped a packet from seat 1 (wrong seat)");
    EXPECT_EQ(lines[1], "voice chat: dropped a packet from seat 1 (wrong seat; 199 more before)");
}

TEST_F(VoiceChat, ASeatTalksFor500MsAfterItsLastPacket) {
    Host(0x2);
    const auto packet = Packets(Sine(500, 8000, 320), 1)[0];
    EXPECT_FALSE(vchat_seat_talking(1));
    vchat_handle_packet(1, packet.data(), VCHAT_PACKET_SIZE);
    const uint32_t at = g_now;
    // The limit is inclusive: at 500 ms the seat still talks, at 501 it does not. Seats outside 0
    // to 3 must answer no.
    g_now = at + 500;
    EXPECT_TRUE(vchat_seat_talking(1));
    g_now = at + 501;
    EXPECT_FALSE(vchat_seat_talking(1));
    EXPECT_FALSE(vchat_seat_talking(4));
    EXPECT_FALSE(vchat_seat_talking(-1));
}

TEST_F(VoiceChat, PushToTalkIsTakenOnlyInALobbyGameWithVoiceOn) {
    struct Case {
        const char* voice; // SR1_PRISM_VOICE
        int lobby_state;
        int scancode;
        int taken;
    };
    const Case cases[] = {
        {nullptr, COOPNET_IN_GAME, kGraveScancode, 1},
        {"1", COOPNET_LAUNCHED, kGraveScancode, 1},
        {"yes", COOPNET_IN_GAME, kGraveScancode, 1}, // not a number: on
        {"0", COOPNET_IN_GAME, kGraveScancode, 0},
        {"0.0", COOPNET_LAUNCHED, kGraveScancode, 0},
        {nullptr, COOPNET_IN_LOBBY, kGraveScancode, 0},
        {nullptr, COOPNET_OFF, kGraveScancode, 0},
        {nullptr, COOPNET_IN_GAME, 4 /* A */, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.voice ? c.voice : "unset") + " state " +
                     std::to_string(c.lobby_state) + " scancode " + std::to_string(c.scancode));
        ScopedEnv voice("SR1_PRISM_VOICE", c.voice);
        g_coopnet.lobby_state = c.lobby_state;
        // vchat_update has not run, so voice chat is not open here: whether the key is taken
        // depends on the lobby state and the setting. Press, repeat and release must agree, or the
        // game would see half of a key stroke.
        EXPECT_EQ(vchat_handle_push_to_talk(TestKeyEvent(c.scancode, true)), c.taken);
        EXPECT_EQ(vchat_handle_push_to_talk(TestKeyEvent(c.scancode, true, true)), c.taken);
        EXPECT_EQ(vchat_handle_push_to_talk(TestKeyEvent(c.scancode, false)), c.taken);
    }
    EXPECT_EQ(vchat_handle_push_to_talk(nullptr), 0);
}

TEST_F(VoiceChat, TheMicrophoneIsOpenOnlyWhilePushToTalkIsHeld) {
    Host();
    vchat_update();
    ASSERT_TRUE(vchat_is_open());
    EXPECT_FALSE(g_capture_live) << "open in the game room, but not listening";
    EXPECT_EQ(vchat_has_microphone(), 1);
    struct Step {
        const SDL_Event* (*event)();
        bool live;
        int opens;
    };
    const Step steps[] = {
        {[] { return TestKeyEvent(kGraveScancode, true); }, true, 1},
        {[] { return TestKeyEvent(kGraveScancode, true, true); }, true, 1}, // repeat: no change
        {[] { return TestKeyEvent(kGraveScancode, false); }, false, 1},
        {[] { return TestPadButtonEvent(kPadMisc, true); }, true, 2},
        {[] { return TestPadButtonEvent(kPadMisc, false); }, false, 2},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vchat_handle_push_to_talk(steps[i].event()), 1);
        EXPECT_EQ(g_capture_live, steps[i].live);
        EXPECT_EQ(vchat_capture_open(), steps[i].live ? 1 : 0);
        EXPECT_EQ(vchat_seat_talking(0), steps[i].live ? 1 : 0);
        // The count runs over all the steps, so a key repeat that closed and reopened the
        // microphone would show up as 2 even though it is live again.
        EXPECT_EQ(g_capture_opens, steps[i].opens);
    }
    // Held as the game room closes: the microphone goes with it.
    vchat_handle_push_to_talk(TestKeyEvent(kGraveScancode, true));
    // No release event arrives here. vchat_update has to notice the new lobby state and close the
    // microphone itself.
    g_coopnet.lobby_state = COOPNET_IN_LOBBY;
    vchat_update();
    EXPECT_FALSE(vchat_is_open());
    EXPECT_FALSE(g_capture_live);
    EXPECT_FALSE(vchat_seat_talking(0));
}

TEST_F(VoiceChat, WithoutAMicrophonePushToTalkListensOnly) {
    g_microphones = 0;
    Host();
    vchat_update();
    ASSERT_TRUE(vchat_is_open());
    EXPECT_EQ(vchat_has_microphone(), 0);
    // The key is taken even with nothing to open, but the seat must not show as talking.
    EXPECT_EQ(vchat_handle_push_to_talk(TestKeyEvent(kGraveScancode, true)), 1);
    EXPECT_FALSE(vchat_seat_talking(0));
    EXPECT_EQ(vchat_talk_level(), 0.0f);
    // Others are still heard.
    const auto packets = Packets(Sine(440, 9000, 960), 1);
    for (const auto& p : packets)
        vchat_handle_packet(1, p.data(), VCHAT_PACKET_SIZE);
    EXPECT_FALSE(Silent(Mix(256)));
}

TEST_F(VoiceChat, TheAudioThreadQueuesAndTheNetworkThreadSends) {
    Host();
    Talk();
    // The network layer's state lock held elsewhere (a stalled send): capture goes on.
    std::promise<void> held, release;
    // The lock is recursive and would let its own holder in again, so the capture must run on
    // another thread for a wait to show. The `held` promise makes sure the lock is taken before
    // the capture starts.
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(g_coopnet_lock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    const auto speech = Sine(440, 9000, 2 * VCHAT_FRAME_SAMPLES + 100);
    // The 740 samples come in pieces of 200 and 540, so a frame has to be put together across two
    // callbacks. Two frames are queued and 100 samples stay behind.
    auto captured = std::async(std::launch::async, [&] {
        vchat_capture(speech.data(), 200);
        vchat_capture(speech.data() + 200, int(speech.size()) - 200);
    });
    // The time limit turns a deadlock into a failure. The lock is released and the holder joined
    // before the ASSERT, because an early return would destroy a joinable std::thread, which ends
    // the program.
    const bool finished = captured.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    holder.join();
    captured.wait();
    ASSERT_TRUE(finished) << "the capture callback waited on the network layer";
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(vchat_queued_packets(), 2);
    // The level is the root mean square over 8000: a sine of amplitude 9000 has 6364, which gives
    // about 0.80.
    EXPECT_NEAR(vchat_talk_level(), 9000.0 / std::sqrt(2.0) / 8000.0, 0.02);
    vchat_flush_sends();
    EXPECT_EQ(vchat_queued_packets(), 0);
    ASSERT_EQ(g_sent.size(), 6u) << "two frames to three joiners";
    // Sends go frame by frame, to each joiner in turn, so entries 0 to 2 carry the first frame and
    // 3 to 5 the second; hence the division by three.
    const auto expected = Packets(std::vector<int16_t>(speech.begin(), speech.end() - 100), 0);
    for (size_t i = 0; i < g_sent.size(); ++i)
        EXPECT_EQ(g_sent[i].payload, expected[i / 3]);
    // The network thread's turn is where the queue is emptied.
    vchat_capture(speech.data(), VCHAT_FRAME_SAMPLES);
    // Capturing only fills the queue, so clearing the list after it loses nothing. The 100 samples
    // left over and these 320 make one more whole frame.
    g_sent.clear();
    coopnet_links_turn();
    EXPECT_EQ(vchat_queued_packets(), 0);
    EXPECT_FALSE(g_sent.empty());
}

TEST_F(VoiceChat, VoiceGoesThroughTheLobbyWhileALinkIsRemade) {
    Host(0x2);
    // One seat in each link state. Only a direct link is used straight away; one still linking has
    // no proven path, so its voice takes the lobby and is not lost meanwhile.
    Seat(2, COOPNET_DIRECT);
    Seat(3, COOPNET_LINKING); // a signal just reset it
    Talk();
    vchat_capture(Sine(440, 9000, 320).data(), 320);
    vchat_flush_sends();
    ASSERT_EQ(g_sent.size(), 3u);
    EXPECT_EQ(g_sent[0].seat, 1);
    EXPECT_TRUE(g_sent[0].through_lobby);
    EXPECT_EQ(g_sent[1].seat, 2);
    EXPECT_FALSE(g_sent[1].through_lobby);
    EXPECT_EQ(g_sent[2].seat, 3);
    EXPECT_TRUE(g_sent[2].through_lobby);
    // An empty seat gets nothing; a joiner sends to the host alone.
    SetUp();
    Host(0x2);
    Talk();
    vchat_capture(Sine(440, 9000, 320).data(), 320);
    vchat_flush_sends();
    EXPECT_EQ(SeatsSentTo(), std::vector<int>{1});
    TearDown();
    SetUp();
    Joiner(2);
    // A direct link to another joiner is put there on purpose: voice must still go to the host
    // alone, which relays it.
    Seat(1, COOPNET_DIRECT);
    Talk();
    vchat_capture(Sine(440, 9000, 320).data(), 320);
    vchat_flush_sends();
    EXPECT_EQ(SeatsSentTo(), std::vector<int>{0});
}

TEST_F(VoiceChat, ThePacketCounterWraps) {
    Host(0x2);
    Talk();
    vchat_set_packet_counter(65535);
    vchat_capture(Sine(440, 9000, 640).data(), 640);
    vchat_flush_sends();
    ASSERT_EQ(g_sent.size(), 2u);
    // The counter is in bytes 2 and 3, low byte first. Two frames starting from 65535 carry 65535
    // and then 0.
    EXPECT_EQ(g_sent[0].payload[2] | (g_sent[0].payload[3] << 8), 65535);
    EXPECT_EQ(g_sent[1].payload[2] | (g_sent[1].payload[3] << 8), 0);
}

TEST_F(VoiceChat, TheTestToneSpeaksInHalvesOfThreeSeconds) {
    ScopedEnv tone("SR1_PRISM_VOICE_TONE", "440");
    g_microphones = 0; // the tone needs no microphone
    Host(0x2);
    // The tone sounds in even periods of 1500 ms: 30000 / 1500 = 20 sounds, 31500 / 1500 = 21 is
    // silent, 33000 / 1500 = 22 sounds again.
    g_now = 30000; // an even 1.5-second period starts
    vchat_update();
    ASSERT_TRUE(vchat_is_open());
    EXPECT_TRUE(vchat_seat_talking(0));
    // Each 100 ms step makes 1600 samples, five frames. Ten steps end at 31000, still inside the
    // sounding half, and give 50 packets.
    for (int step = 0; step < 10; ++step) {
        g_now += 100;
        vchat_update();
        EXPECT_EQ(vchat_queued_packets(), 5) << "16 samples a millisecond";
        vchat_flush_sends();
    }
    ASSERT_EQ(g_sent.size(), 50u);
    std::vector<int16_t> heard;
    for (const Sent& s : g_sent) {
        const auto d = Decoded(s.payload);
        heard.insert(heard.end(), d.begin(), d.end());
    }
    // The first frame is left out while the coder settles. The reference runs on unbroken from
    // phase zero, so a phase restarted at any frame would ruin the ratio.
    EXPECT_GE(SnrDb(Sine(440, 9000, int(heard.size())), heard, 320), 25.0)
        << "a 440 Hz sine of amplitude 9000, its phase carried across frames";
    EXPECT_FALSE(g_capture_live);
    // The silent half: nothing sent, nobody talking.
    g_sent.clear();
    // The last update was at 31000, within the sounding half, but those 500 ms are not made up:
    // the period is judged at the time of the call, and this one is silent.
    g_now = 31500;
    vchat_update();
    g_now = 32900;
    vchat_update();
    vchat_flush_sends();
    EXPECT_FALSE(vchat_seat_talking(0));
    EXPECT_TRUE(g_sent.empty());
    g_now = 33000;
    vchat_update();
    EXPECT_TRUE(vchat_seat_talking(0));
}

TEST_F(VoiceChat, PlayedAudioIsAppendedToTheDump) {
    TempDir dir;
    ScopedEnv dump("SR1_PRISM_VOICE_DUMP", (dir / "voice.raw").c_str());
    // Existing content shows that the dump is appended to and not overwritten: 2 bytes, then 256
    // samples of 2 bytes each.
    ASSERT_TRUE(WriteFile(dir / "voice.raw", "ab"));
    Host(0x2);
    vchat_update();
    const auto packets = Packets(Sine(440, 9000, 960), 1);
    for (const auto& p : packets)
        vchat_handle_packet(1, p.data(), VCHAT_PACKET_SIZE);
    const auto played = Mix(256);
    g_coopnet.lobby_state = COOPNET_IN_LOBBY;
    vchat_update(); // closes it, and its dump
    const std::string raw = ReadFile(dir / "voice.raw");
    ASSERT_EQ(raw.size(), 2u + 512u);
    EXPECT_EQ(raw.substr(0, 2), "ab");
    EXPECT_EQ(std::memcmp(raw.data() + 2, played.data(), 512), 0);
}

TEST_F(VoiceChat, TheTalkingOverlayShowsOnlyInAFlightAndUnlessSwitchedOff) {
    struct Case {
        const char* name;
        bool flight;
        const char* hud; // SR1_PRISM_VOICE_HUD
        bool shown;
    };
    const Case cases[] = {
        {"in a flight", true, nullptr, true},
        {"in a flight, shown by any other number", true, "1", true},
        {"in a flight, switched off", true, "0", false},
        {"in the rooms", false, nullptr, false},
    };
    const auto packet = Packets(Sine(500, 8000, 320), 1)[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        TempDir dir;
        ScopedEnv dump("SR1_PRISM_LOBBY_DUMP", (dir / "overlay").c_str());
        ScopedEnv hud("SR1_PRISM_VOICE_HUD", c.hud);
        ResetLobbyDrawState();
        Host(0x2);
        if (c.flight) replay_begin_flight();
        vchat_update();
        vchat_handle_packet(1, packet.data(), VCHAT_PACKET_SIZE);
        // The first update opens voice chat, the packet makes seat 1 a talker, and this second
        // update can then draw it. The overlay's picture file is the sign that it was drawn.
        vchat_update();
        EXPECT_EQ(std::filesystem::exists(dir / "overlay-voice.bmp"), c.shown);
        if (c.flight) replay_end_flight();
        replay_reset_state();
        ResetLobbyDrawState();
        TearDown();
    }
}

} // namespace
