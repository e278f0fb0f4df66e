// The Streamer's playback: the choice of the next packet (trigger, return stack, keys, end), the
// open checks that keep the thread from looping, and the thread itself feeding DSP stream 0,
// heard through the mixer one device buffer at a time and read back by the packets' values.
#include "tests/audio/audio_fixture.h"

#include "audio/sound_message.h"
#include "audio/streamer.h"
#include "tests/tools/stream_pitch.h"
#include "tools/writers/sample_streams.h"
#include "tools/writers/stream_writer.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kPacketFrames = 1000;
constexpr uint32_t kPacketBytes = kPacketFrames * 4;

// Packet p holds the value 1000 (p + 1) in both channels.
int16_t ValueOf(uint32_t packet) {
    return int16_t(1000 * (packet + 1));
}

// What the mixer makes of a stream sample at full volume.
int16_t Heard(int16_t value) {
    return int16_t((int32_t(value) * 32767) >> 16);
}

Bytes Constant(int16_t value, uint32_t frames = kPacketFrames) {
    Bytes pcm;
    for (uint32_t i = 0; i < 2 * frames; ++i)
        put_le16(pcm, uint16_t(value));
    return pcm;
}

// `count` packets of 1000 frames in a ring of four.
StreamWriterSpec Packets(uint32_t count) {
    StreamWriterSpec spec;
    spec.ring_size_bytes = 4 * kPacketBytes;
    spec.packets.resize(count);
    for (uint32_t p = 0; p < count; ++p)
        spec.packets[p].pcm = Constant(ValueOf(p));
    return spec;
}

struct Run {
    int16_t value;
    size_t frames;
};

std::vector<Run> Runs(const std::vector<int16_t>& stereo) {
    std::vector<Run> runs;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        if (!runs.empty() && runs.back().value == stereo[i])
            ++runs.back().frames;
        else
            runs.push_back({stereo[i], 1});
    }
    return runs;
}

// The packets heard in order, each whole packet once; decoding stops at the first sound that is
// no packet of ours or not a whole number of packets (a cut end, stale ring data).
std::vector<uint32_t> PacketsHeard(const std::vector<int16_t>& stereo, uint32_t count,
                                   int16_t (*value_of)(uint32_t), uint32_t frames_per_packet,
                                   bool skip_leading_silence) {
    std::vector<uint32_t> heard;
    std::vector<Run> runs = Runs(stereo);
    size_t r = 0;
    if (skip_leading_silence && r < runs.size() && runs[r].value == 0) ++r;
    for (; r < runs.size(); ++r) {
        int found = -1;
        for (uint32_t p = 0; p < count; ++p)
            if (Heard(value_of(p)) == runs[r].value) found = int(p);
        if (found < 0 || runs[r].frames % frames_per_packet != 0) break;
        for (size_t n = 0; n < runs[r].frames / frames_per_packet; ++n)
            heard.push_back(uint32_t(found));
    }
    return heard;
}

class StreamerTest : public testing::Test {
  protected:
    void SetUp() override { ResetPlayback(); }
    void TearDown() override {
        if (Streamer_flags & STREAMER_STARTED) Streamer_destroy();
        if (Streamer_flags & STREAMER_FILE_OPEN) Streamer_close();
        Streamer_set_dsp_calls(nullptr);
        ResetPlayback();
        dsp_reset_state();
    }

    static void ResetPlayback() {
        Streamer_flags = 0;
        Streamer_trigger_character = STREAMER_NO_TRIGGER;
        Streamer_intensity_level = 0;
        Streamer_volume = 65535;
        for (uint32_t& entry : Streamer_return_stack)
            entry = 0;
        Streamer_return_depth = 0;
    }

    std::string Path() const { return dir_ / "music.str"; }

    // Opens the file; what was printed goes to `messages`.
    int Open(const Bytes& bytes) {
        EXPECT_TRUE(WriteBytesToFile(Path(), bytes));
        testing::internal::CaptureStderr();
        const int result = Streamer_open(Path().c_str());
        messages = testing::internal::GetCapturedStderr();
        return result;
    }

    // The tables alone, without a thread or a DSP stream.
    void OpenTables(const StreamWriterSpec& spec) {
        Streamer_flags.fetch_or(STREAMER_STARTED);
        ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
    }

    // Follows the choice from `from` for `steps` packet ends.
    std::vector<uint32_t> Walk(uint32_t from, int steps) {
        std::vector<uint32_t> path{from};
        for (int i = 0; i < steps; ++i)
            path.push_back(Streamer_next_packet(path.back()));
        return path;
    }

    TempDir dir_;
    std::string messages;
};

TEST_F(StreamerTest, TriggerStaysPendingUntilAPacketWithItsBranchEnds) {
    StreamWriterSpec spec = Packets(8);
    spec.packets[2].branches = {{1, 5}};
    OpenTables(spec);
    Streamer_trigger(1);
    EXPECT_EQ(Walk(0, 2), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(Streamer_get_trigger(), 1) << "no branch 1 yet: still pending";
    EXPECT_EQ(Streamer_next_packet(2), 5u);
    EXPECT_EQ(Streamer_get_trigger(), STREAMER_NO_TRIGGER) << "taken";
    EXPECT_EQ(Streamer_return_depth, 1u);
    EXPECT_EQ(Streamer_return_stack[0], 2u);
    // Without a trigger the table runs on; the last packet is reached only by a branch.
    EXPECT_EQ(Walk(2, 5), (std::vector<uint32_t>{2, 3, 4, 5, 6, 0}));
    EXPECT_EQ(Streamer_next_packet(7), 0u);
}

TEST_F(StreamerTest, ReturnBranchGoesBackToThePacketThatTookTheTrigger) {
    StreamWriterSpec spec = Packets(8);
    spec.packets[1].branches = {{9, 6}};
    spec.packets[6].branches = {{'A', 0}};
    OpenTables(spec);
    Streamer_trigger(9);
    // 1 plays again after the detour, then goes on by its own rules.
    EXPECT_EQ(Walk(0, 5), (std::vector<uint32_t>{0, 1, 6, 1, 2, 3}));
    EXPECT_EQ(Streamer_return_depth, 0u);
}

TEST_F(StreamerTest, ThirtyThreeNestedBranchesOverwriteTheOldestReturn) {
    // Packet p < 33 branches on trigger 5 to p + 1; packet 33 returns.
    StreamWriterSpec spec = Packets(34);
    for (uint32_t p = 0; p < 33; ++p)
        spec.packets[p].branches = {{5, p + 1}};
    spec.packets[33].branches = {{'A', 0}};
    OpenTables(spec);
    for (uint32_t p = 0; p < 33; ++p) {
        Streamer_trigger(5);
        ASSERT_EQ(Streamer_next_packet(p), p + 1);
    }
    EXPECT_EQ(Streamer_return_depth, 33u % STREAMER_RETURN_STACK);
    // The returns come back 32, 31, ..., 1; then the ring gives 32 again, not 0.
    std::vector<uint32_t> returns;
    for (int i = 0; i < 33; ++i)
        returns.push_back(Streamer_next_packet(33));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(returns[size_t(i)], uint32_t(32 - i)) << i;
    EXPECT_EQ(returns[32], 32u);
}

TEST_F(StreamerTest, ReturnStackIsForgottenWithItsFile) {
    StreamWriterSpec big = Packets(40);
    for (uint32_t p = 0; p < 39; ++p)
        big.packets[p].branches = {{5, p + 1}};
    OpenTables(big);
    for (uint32_t p = 0; p < 39; ++p) {
        Streamer_trigger(5);
        ASSERT_EQ(Streamer_next_packet(p), p + 1);
    }
    StreamWriterSpec small = Packets(4);
    small.packets[1].branches = {{'A', 0}};
    OpenTables(small);
    EXPECT_EQ(Streamer_return_depth, 0u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Streamer_next_packet(1), 0u) << "a return into the old file's table";
}

TEST_F(StreamerTest, EndBranchSetsTheEndAndTheWalkGoesOn) {
    StreamWriterSpec spec = Packets(6);
    spec.packets[1].branches = {{'@', 4}, {3, 5}};
    spec.packets[2].branches = {{'@', 0}};
    spec.packets[2].keys = {{0, 4}};
    OpenTables(spec);
    // A trigger of 64 is '@', which counts as the end first: it never matches.
    Streamer_trigger(64);
    EXPECT_EQ(Streamer_get_trigger(), 64);
    EXPECT_EQ(Streamer_next_packet(1), 2u);
    EXPECT_TRUE(Streamer_flags & STREAMER_END);
    EXPECT_EQ(Streamer_get_trigger(), 64);
    Streamer_flags.fetch_and(~STREAMER_END);
    Streamer_trigger(3);
    EXPECT_EQ(Streamer_next_packet(1), 5u) << "a trigger after the end branch is still taken";
    EXPECT_TRUE(Streamer_flags & STREAMER_END);
    Streamer_flags.fetch_and(~STREAMER_END);
    EXPECT_EQ(Streamer_next_packet(2), 4u) << "keys after the end branch";
    EXPECT_TRUE(Streamer_flags & STREAMER_END);
}

TEST_F(StreamerTest, KeyNearestTheIntensityWinsAndTheFirstOfATie) {
    StreamWriterSpec spec = Packets(6);
    spec.packets[0].keys = {{10, 3}, {50, 4}, {90, 5}};
    spec.packets[1].keys = {{70, 2}};
    OpenTables(spec);
    const struct {
        int intensity;
        uint32_t next;
    } cases[] = {{30, 3}, {31, 4}, {0, 3}, {50, 4}, {70, 4}, {71, 5}, {100, 5}};
    for (const auto& c : cases) {
        Streamer_set_intensity(c.intensity);
        EXPECT_EQ(Streamer_next_packet(0), c.next) << "intensity " << c.intensity;
        EXPECT_EQ(Streamer_next_packet(1), 2u) << "one key: always its target";
    }
}

TEST_F(StreamerTest, JumpTakesTheFirstBranchOfItsCharacterFromTheCurrentPacketOn) {
    StreamWriterSpec spec = Packets(6);
    spec.packets[1].branches = {{7, 4}};
    spec.packets[3].branches = {{'@', 1}};
    spec.packets[4].branches = {{7, 2}};
    spec.packets[5].branches = {{8, 1}};
    OpenTables(spec);
    const struct {
        uint32_t from;
        int character;
        uint32_t to;
        bool pushed;
    } cases[] = {
        {0, 7, 4, true},    {2, 7, 2, true},
        {4, 7, 2, true},    {5, 8, 1, true}, // the search starts at the current packet
        {0, 8, 0, false},                    // and from elsewhere never reaches the last one
        {0, '@', 1, true},                   // no command here: a plain character
        {1, 200, 1, false},                  // only a restart
    };
    for (const auto& c : cases) {
        Streamer_set_position(c.from);
        Streamer_return_depth = 0;
        Streamer_return_stack[0] = 99;
        Streamer_jump(c.character);
        EXPECT_EQ(Streamer_get_position(), c.to) << c.from << " " << c.character;
        EXPECT_EQ(Streamer_return_depth, c.pushed ? 1u : 0u) << c.from << " " << c.character;
        EXPECT_EQ(Streamer_return_stack[0], c.pushed ? c.from : 99u)
            << c.from << " " << c.character;
    }
}

TEST_F(StreamerTest, TriggerAndIntensityRequestsAreClamped) {
    const struct {
        int given;
        uint8_t trigger;
    } triggers[] = {{255, 255}, {200, 0}, {128, 0}, {127, 64},
                    {64, 64},   {63, 63}, {0, 0},   {0x101, 1}};
    for (const auto& c : triggers) {
        Streamer_trigger(c.given);
        EXPECT_EQ(Streamer_get_trigger(), c.trigger) << c.given;
    }
    const struct {
        int given;
        uint8_t intensity;
    } intensities[] = {{300, 44}, {25, 25}, {100, 100}, {101, 100}, {256, 0}, {355, 99}};
    for (const auto& c : intensities) {
        Streamer_set_intensity(c.given);
        EXPECT_EQ(Streamer_get_intensity(), c.intensity) << c.given;
    }
}

// Files the thread could not play safely are refused when opened, with the reason.
TEST_F(StreamerTest, RefusesTablesThatLeadNowhereOrLoopWithoutAudio) {
    const struct {
        const char* what;
        std::function<void(StreamWriterSpec&)> damage;
        const char* reason; // null: opens
    } cases[] = {
        {"branch to the packet count",
         [](StreamWriterSpec& s) {
             s.packets[1].branches = {{2, 4}};
         },
         "a branch leads past the packet table"},
        {"end branch far off",
         [](StreamWriterSpec& s) {
             s.packets[0].branches = {{'@', 0x7FFFFFFF}};
         },
         "a branch leads past the packet table"},
        {"key past the table",
         [](StreamWriterSpec& s) {
             s.packets[3].keys = {{10, 0}, {60, 9}};
         },
         "a key leads past the packet table"},
        {"end before its start", nullptr, "a packet lies outside the file"},
        {"the only packet empty",
         [](StreamWriterSpec& s) {
             s.packets.resize(1);
             s.packets[0].pcm.clear();
         },
         "packets without audio can follow each other for ever"},
        {"two empty packets by keys",
         [](StreamWriterSpec& s) {
             s.packets[1].pcm.clear(), s.packets[2].pcm.clear();
             s.packets[1].keys = {{0, 2}};
             s.packets[2].keys = {{0, 3}, {50, 1}};
         },
         "packets without audio can follow each other for ever"},
        {"empty packet branching to itself",
         [](StreamWriterSpec& s) {
             s.packets[2].pcm.clear();
             s.packets[2].branches = {{'@', 0}, {7, 2}};
         },
         "packets without audio can follow each other for ever"},
        {"empty packet that returns",
         [](StreamWriterSpec& s) {
             s.packets[3].pcm.clear();
             s.packets[3].branches = {{'A', 0}};
         },
         "packets without audio can follow each other for ever"},
        {"empty packets in a row ending in audio",
         [](StreamWriterSpec& s) { s.packets[1].pcm.clear(), s.packets[2].pcm.clear(); }, nullptr},
        {"empty packet branching to audio",
         [](StreamWriterSpec& s) {
             s.packets[0].pcm.clear();
             s.packets[0].branches = {{1, 3}, {'@', 3}};
             s.packets[0].keys = {{0, 1}};
         },
         nullptr},
    };
    for (const auto& c : cases) {
        StreamWriterSpec spec = Packets(4);
        if (c.damage) c.damage(spec);
        StreamWriterLayout layout;
        Bytes bytes = write_stream_file(spec, &layout);
        if (!c.damage) {
            // Packet 1 ends a byte before it starts.
            const size_t record = layout.packet_table + 24;
            const uint32_t start = uint32_t(bytes[record]) | uint32_t(bytes[record + 1]) << 8 |
                                   uint32_t(bytes[record + 2]) << 16 |
                                   uint32_t(bytes[record + 3]) << 24;
            for (int i = 0; i < 4; ++i)
                bytes[record + 4 + size_t(i)] = uint8_t((start - 1) >> (8 * i));
        }
        Streamer_flags = STREAMER_STARTED;
        const int result = Open(bytes);
        if (!c.reason) {
            EXPECT_EQ(result, 0) << c.what << ": " << messages;
            Streamer_close();
            continue;
        }
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_NE(messages.find("Damaged stream file " + Path() + ": " + c.reason),
                  std::string::npos)
            << c.what << ": " << messages;
        EXPECT_FALSE(Streamer_flags & (STREAMER_FILE_OPEN | STREAMER_HAS_AUDIO)) << c.what;
    }
}

TEST_F(StreamerTest, PositionIsClampedToTheTableAndIgnoredWithoutPackets) {
    OpenTables(Packets(5));
    Streamer_set_position(3);
    EXPECT_EQ(Streamer_get_position(), 3u);
    Streamer_set_position(99);
    EXPECT_EQ(Streamer_get_position(), 4u);
    Streamer_close();

    StreamWriterSpec none;
    none.subfiles = {{"notes.txt", Bytes(100, 'n'), 4096, false}};
    ASSERT_EQ(Open(write_stream_file(none)), 0) << messages;
    Streamer_set_position(7);
    EXPECT_EQ(Streamer_get_position(), 0u);
}

TEST_F(StreamerTest, StartsAndStopsItsThreadOnce) {
    ASSERT_EQ(Streamer_init(), 0);
    EXPECT_TRUE(Streamer_flags & STREAMER_STARTED);
    EXPECT_TRUE(Streamer_flags & STREAMER_DEV_MODE);
    EXPECT_TRUE(dsp_get_flags() & DSP_STARTED);
    // The thread holds its mutex for its whole life.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(Streamer_flags & STREAMER_THREAD_RUNNING) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_TRUE(Streamer_flags & STREAMER_THREAD_RUNNING);
    EXPECT_FALSE(Streamer_thread_mutex.try_lock());

    testing::internal::CaptureStderr();
    EXPECT_EQ(Streamer_init(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Streamer already inited!"),
              std::string::npos);
    // Without a file: every playback request warns.
    for (auto request : {Streamer_play, Streamer_stop, Streamer_pause, Streamer_rewind}) {
        testing::internal::CaptureStderr();
        request();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Stream has no audio"),
                  std::string::npos);
    }
    testing::internal::CaptureStderr();
    Streamer_jump(3);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Stream has no audio"),
              std::string::npos);
    EXPECT_FALSE(Streamer_flags & STREAMER_PLAYING);

    // A file left open is closed by the teardown, which ends the thread.
    ASSERT_EQ(Open(write_stream_file(Packets(4))), 0) << messages;
    Streamer_destroy();
    EXPECT_EQ(Streamer_flags &
                  (STREAMER_STARTED | STREAMER_FILE_OPEN | STREAMER_THREAD_RUNNING | STREAMER_QUIT),
              0u);
    EXPECT_FALSE(dsp_get_flags() & DSP_STARTED);
    ASSERT_TRUE(Streamer_thread_mutex.try_lock());
    Streamer_thread_mutex.unlock();
    testing::internal::CaptureStderr();
    Streamer_destroy();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Streamer not ready for destroy"),
              std::string::npos);
    // And it starts again.
    ASSERT_EQ(Streamer_init(), 0);
    Streamer_destroy();
}

// The thread running with the real DSP layer while the test holds the mixer: the device waits,
// and the test mixes one device buffer at a time once the thread has fed what fits.
class StreamerThreadTest : public StreamerTest {
  protected:
    void SetUp() override {
        StreamerTest::SetUp();
        ASSERT_EQ(Streamer_init(), 0);
        hold_ = std::make_unique<MixerHold>();
    }
    void TearDown() override {
        hold_.reset();
        StreamerTest::TearDown();
    }

    void Wake() { win32_set_event(Streamer_event); }

    // Waits until a whole pass of the thread has run since the call.
    void Sync() {
        const uint32_t begun = Streamer_service_counter;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Streamer_service_counter < begun + 2 && std::chrono::steady_clock::now() < until) {
            Wake();
            std::this_thread::yield();
        }
        ASSERT_GE(Streamer_service_counter, begun + 2) << "the thread does not run";
    }

    // Under the state mutex, between the thread's passes.
    bool Fed() {
        std::lock_guard<std::mutex> state(Streamer_state_mutex);
        const uint32_t flags = Streamer_flags;
        if (!(flags & STREAMER_PLAYING) || (flags & STREAMER_END)) return true;
        if (!(flags & STREAMER_DSP_STARTED)) return false;
        const StreamPacket& p = Streamer_file.packets[Streamer_current_packet];
        return p.end - p.start >= dsps_get_free(0);
    }

    // Lets the thread feed all that fits.
    void Settle() {
        Sync();
        for (int i = 0; i < 1000 && !Fed(); ++i)
            Sync();
        ASSERT_TRUE(Fed()) << "the thread does not feed";
    }

    // Mixes `buffers` device buffers, letting the thread refill the ring after each.
    void Play(int buffers) {
        for (int b = 0; b < buffers; ++b) {
            Settle();
            hold_->Tick();
        }
        Settle();
    }

    std::vector<uint32_t> HeardPackets(uint32_t count) {
        return PacketsHeard(hold_->mixed, count, ValueOf, kPacketFrames, false);
    }

    std::unique_ptr<MixerHold> hold_;
};

TEST_F(StreamerThreadTest, FeedsPacketsInOrderTakingTheTriggerAndTheReturn) {
    StreamWriterSpec spec = Packets(6);
    spec.packets[2].branches = {{1, 4}};
    spec.packets[4].branches = {{'A', 0}};
    ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
    Streamer_trigger(1);
    Streamer_play();
    Play(7); // 10290 frames: ten whole packets
    EXPECT_EQ(HeardPackets(6), (std::vector<uint32_t>{0, 1, 2, 4, 2, 3, 4, 0, 1, 2}));
}

// The ring of four packets holds three and has exactly one packet's room left, and the held
// mixer takes nothing: the thread waits for room (a mixer buffer's time a pass) instead of
// looking again at once, for as long as nothing changes.
TEST_F(StreamerThreadTest, APacketJustAsLongAsTheRoomLeftWaitsInsteadOfSpinning) {
    ASSERT_EQ(Open(write_stream_file(Packets(6))), 0) << messages;
    Streamer_play();
    Settle();
    ASSERT_EQ(dsps_get_free(0), kPacketBytes);
    const uint32_t before = Streamer_service_counter;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // About five waits of 67 ms; a spinning thread makes thousands of passes.
    EXPECT_LE(Streamer_service_counter - before, 20u);
    EXPECT_EQ(dsps_get_free(0), kPacketBytes);
}

TEST_F(StreamerThreadTest, JumpIsHeardAtTheNextDeviceBuffer) {
    StreamWriterSpec spec = Packets(6);
    spec.packets[4].branches = {{12, 3}};
    ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
    Streamer_play();
    Play(1);
    // Heard: 0 and part of 1; fed: the rest of 1, then 2, 3 and 4; to be fed next: 0.
    ASSERT_EQ(Streamer_get_position(), 0u);
    Streamer_jump(12);
    EXPECT_EQ(Streamer_return_stack[0], 0u) << "the packet to be fed next is the one to return to";
    Play(1);
    const size_t second = 2 * GAME_MIXER_FRAMES;
    ASSERT_EQ(hold_->mixed.size(), 2 * second);
    EXPECT_EQ(hold_->mixed[second - 2], Heard(ValueOf(1)));
    EXPECT_EQ(hold_->mixed[second], Heard(ValueOf(3))) << "the buffered music was dropped";
    EXPECT_EQ(hold_->mixed[second + 2 * kPacketFrames], Heard(ValueOf(4)));
}

TEST_F(StreamerThreadTest, EndDrainsTheRingWithoutHoldingUpRequests) {
    StreamWriterSpec spec = Packets(5);
    spec.packets[1].branches = {{'@', 0}};
    ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
    Streamer_play();
    Settle();
    // Packets 0 and 1 are in the ring and nothing after the end; the mixer has not played any.
    ASSERT_TRUE(Streamer_flags & STREAMER_END);
    EXPECT_EQ(dsps_get_free(0), 2 * kPacketBytes);
    EXPECT_EQ(Streamer_get_position(), 2u);
    // While the music drains, a request is served at once.
    Sync();
    Streamer_set_volume(30000);
    EXPECT_EQ(dsp_slot_view(DSP_MAX_VOICES).left_gain16, int16_t(30000u * 32767u / 65535u));
    EXPECT_TRUE(Streamer_flags & STREAMER_PLAYING) << "stopped before the ring drained";
    Streamer_set_volume(65535);
    hold_->Tick();
    Sync();
    EXPECT_TRUE(Streamer_flags & STREAMER_PLAYING);
    hold_->Tick();
    Sync();
    Sync();
    EXPECT_FALSE(Streamer_flags & (STREAMER_PLAYING | STREAMER_END | STREAMER_DSP_STARTED));
    EXPECT_EQ(PacketsHeard(hold_->mixed, 5, ValueOf, kPacketFrames, false),
              (std::vector<uint32_t>{0, 1}));

    // Played again, it goes on from the packet after the end.
    const size_t before = hold_->mixed.size();
    Streamer_play();
    Play(1);
    EXPECT_EQ(hold_->mixed[before], Heard(ValueOf(2)));
}

TEST_F(StreamerThreadTest, StopWhileTheEndDrainsFinishesTheEnd) {
    StreamWriterSpec spec = Packets(5);
    spec.packets[0].branches = {{'@', 0}};
    ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
    Streamer_play();
    Settle();
    ASSERT_TRUE(Streamer_flags & STREAMER_END);
    Streamer_stop();
    Sync();
    // The stopped ring never drains; the end is over at the next look.
    Streamer_play();
    Sync();
    Sync();
    EXPECT_FALSE(Streamer_flags & (STREAMER_PLAYING | STREAMER_END));
    // Played again, it starts where the stop put it.
    Streamer_play();
    Play(1);
    EXPECT_EQ(hold_->mixed.front(), Heard(ValueOf(0)));
}

TEST_F(StreamerThreadTest, RewindDropsTheRingAndCancelsTheEnd) {
    StreamWriterSpec spec = Packets(6);
    spec.packets[3].branches = {{'@', 0}};
    ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
    Streamer_play();
    Play(1); // 0 and half of 1 heard; 2 and 3 fed: the end is reached
    ASSERT_TRUE(Streamer_flags & STREAMER_END);
    Streamer_rewind();
    Settle();
    EXPECT_FALSE(Streamer_flags & (STREAMER_END | STREAMER_REWIND));
    Play(2);
    // The ring restarts with the packet after the end: 1's rest, 2 and 3 are never heard.
    const std::vector<int16_t>& mixed = hold_->mixed;
    EXPECT_EQ(mixed[2 * GAME_MIXER_FRAMES - 2], Heard(ValueOf(1)));
    EXPECT_EQ(mixed[2 * GAME_MIXER_FRAMES], Heard(ValueOf(4)));
    EXPECT_EQ(mixed[2 * (GAME_MIXER_FRAMES + kPacketFrames)], Heard(ValueOf(0)));
}

TEST_F(StreamerThreadTest, PauseHaltsTheStreamAndStopGoesBackToTheStart) {
    ASSERT_EQ(Open(write_stream_file(Packets(5))), 0) << messages;
    Streamer_play();
    Play(1);
    Streamer_pause();
    Sync();
    EXPECT_TRUE(Streamer_flags & STREAMER_PAUSE_HALTED);
    Play(1);
    EXPECT_EQ(hold_->mixed.back(), 0) << "paused music is silent";
    Streamer_play();
    Sync();
    EXPECT_FALSE(Streamer_flags & STREAMER_PAUSE_HALTED);
    Play(1);
    // It resumes where it halted: 1470 frames in, in packet 1.
    EXPECT_EQ(hold_->mixed[4 * GAME_MIXER_FRAMES], Heard(ValueOf(1)));

    Streamer_stop();
    Sync();
    EXPECT_EQ(Streamer_get_position(), 0u);
    EXPECT_FALSE(Streamer_flags & STREAMER_DSP_STARTED);
    const size_t before = hold_->mixed.size();
    Streamer_play();
    Play(1);
    EXPECT_EQ(hold_->mixed[before], Heard(ValueOf(0)));
}

// Requests from the game thread and the thread's own bit changes race on one flags word: none
// is lost.
TEST_F(StreamerThreadTest, FlagChangesOfBothThreadsAllSurvive) {
    ASSERT_EQ(Open(write_stream_file(Packets(5))), 0) << messages;
    for (int i = 0; i < 2000; ++i) {
        Streamer_pause();
        Streamer_play();
    }
    Sync();
    const uint32_t flags = Streamer_flags;
    EXPECT_EQ(flags &
                  (STREAMER_STARTED | STREAMER_FILE_OPEN | STREAMER_HAS_AUDIO | STREAMER_PLAYING |
                   STREAMER_DSP_STARTED | STREAMER_THREAD_RUNNING | STREAMER_DEV_MODE),
              STREAMER_STARTED | STREAMER_FILE_OPEN | STREAMER_HAS_AUDIO | STREAMER_PLAYING |
                  STREAMER_DSP_STARTED | STREAMER_THREAD_RUNNING | STREAMER_DEV_MODE);
    EXPECT_FALSE(flags & (STREAMER_PAUSED | STREAMER_PAUSE_HALTED));
}

// The sample music heard on the real device through SDL's disk driver.
class StreamerCaptureTest : public DiskAudioTest {
  protected:
    void TearDown() override {
        if (Streamer_flags & STREAMER_STARTED) Streamer_destroy();
        Streamer_flags = 0;
        Streamer_trigger_character = STREAMER_NO_TRIGGER;
        Streamer_intensity_level = 0;
        DiskAudioTest::TearDown();
    }

    // Plays the sample file of `kind` until `done`; the sections of that file heard in order,
    // told apart by their keynotes.
    std::vector<uint32_t> Capture(int kind, const std::function<bool()>& done) {
        const std::string path = dir_ / "stream.str";
        EXPECT_TRUE(WriteBytesToFile(path, write_stream_file(sample_stream_spec(kind))));
        EXPECT_EQ(Streamer_init(), 0);
        for (uint32_t& entry : Streamer_return_stack)
            entry = 0;
        EXPECT_EQ(Streamer_open(path.c_str()), 0);
        setup();
        Streamer_play();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_TRUE(done()) << "the music did not get there";
        Streamer_destroy();
        const std::string raw = ReadFile(capture_path_);
        std::vector<int16_t>& left = left_;
        left.assign(raw.size() / 4, 0);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = int16_t(uint16_t(uint8_t(raw[4 * i]) | uint8_t(raw[4 * i + 1]) << 8));
        return SectionsHeard(left, kind);
    }

    // Frames of the last capture in which `section` rules (windows of 0.2 s every 0.05 s).
    size_t FramesOfSection(int kind, int section) const {
        const size_t window = SAMPLE_STREAM_RATE_HZ / 5, hop = window / 4;
        size_t frames = 0;
        for (size_t at = 0; at + window <= left_.size(); at += hop)
            frames += SectionInWindow(left_, at, window, kind) == section ? hop : 0;
        return frames;
    }

    std::function<void()> setup = [] {};
    std::vector<int16_t> left_; // the last capture's left channel
};

TEST_F(StreamerCaptureTest, PreFlightMusicBranchesToGameOverAndEnds) {
    // Section 3 (packets 6 and 7) ends the music.
    setup = [] { Streamer_trigger(3); };
    const std::vector<uint32_t> heard =
        Capture(SAMPLE_STREAM_PREFLIGHT, [] { return !(Streamer_flags & STREAMER_PLAYING); });
    EXPECT_EQ(heard, (std::vector<uint32_t>{0, 6}));
}

TEST_F(StreamerCaptureTest, MissionMusicPlaysTheStingReturnsAndFollowsTheIntensity) {
    setup = [] {
        Streamer_set_intensity(15);
        Streamer_trigger(9);
    };
    // The start, the kill sting, the start again, then the patrol cruise section looping.
    const uint32_t sting = uint32_t(sample_mission_trigger_packet(9));
    const uint32_t cruise = uint32_t(sample_mission_intensity_packet(15));
    const uint32_t started = dsp_get_time();
    std::vector<uint32_t> heard = Capture(SAMPLE_STREAM_MISSION, [started] {
        // Eight packets of music and a buffer to spare, at 15 buffers a second.
        return dsp_get_time() > started + 8 * SAMPLE_STREAM_PACKET_FRAMES / GAME_MIXER_FRAMES + 4;
    });
    // The cruise section then holds to the end of the capture.
    EXPECT_EQ(heard, (std::vector<uint32_t>{0, sting, 0, cruise}));
}

// The funeral's music (32): the death jumps to it while the music is stopped, and the funeral
// asks for it again while it plays, which takes it back to its start (its length is the sample
// file's); it is heard all along (it was one packet that ended the music at once).
TEST_F(StreamerCaptureTest, FuneralMusicPlaysOnAndStartsOverOnASecondRequest) {
    setup = [] { Streamer_jump(32); };
    const int funeral = sample_stream_section_of(
        SAMPLE_STREAM_MISSION, uint32_t(sample_mission_trigger_packet(32)));
    const uint32_t started = dsp_get_time();
    constexpr uint32_t kPacketBuffers = SAMPLE_STREAM_PACKET_FRAMES / GAME_MIXER_FRAMES;
    constexpr uint32_t kFirstRun = 5, kAfter = 4; // packets before and after the second request
    uint32_t asked = 0;
    bool taken = false, playing = false;
    const std::vector<uint32_t> heard = Capture(SAMPLE_STREAM_MISSION, [&] {
        const uint32_t now = dsp_get_time();
        if (!asked && now > started + kFirstRun * kPacketBuffers) {
            Streamer_trigger(32);
            asked = now;
        }
        if (!asked || (now <= asked + kAfter * kPacketBuffers && (Streamer_flags & STREAMER_PLAYING)))
            return false;
        taken = Streamer_trigger_character == STREAMER_NO_TRIGGER;
        playing = (Streamer_flags & STREAMER_PLAYING) != 0;
        return true;
    });
    EXPECT_TRUE(taken) << "the second request was not taken";
    EXPECT_TRUE(playing) << "the music ended";
    EXPECT_EQ(heard, (std::vector<uint32_t>{uint32_t(funeral)}));
    // A window over a packet's edge may miss.
    EXPECT_GE(FramesOfSection(SAMPLE_STREAM_MISSION, funeral),
              (kFirstRun + kAfter - 2) * SAMPLE_STREAM_PACKET_FRAMES);
}

} // namespace
