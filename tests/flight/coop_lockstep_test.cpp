// Co-op's start and lock-step over a fake lobby and network: the wire forms, the rings and their
// window, who may send what, the waits on a test clock, a flight's end, the sums check, the
// sortie's launch and the agreement of every flight of a game.
#include "coop/coop_services.h"
#include "coop/flight_recording.h"
#include "coop/recorder.h"
#include "flight/coop.h"
#include "flight/objects.h"
#include "platform/clock_state.h"
#include "platform/events.h"
#include "platform/win32.h"
#include "platform/standin_log.h"
#include "platform/xt_keys.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// One payload together with a seat whose meaning depends on the queue it sits in: in `inbox` it is
// the sender, in `sent` it is the one the payload was addressed to.
struct Sent {
    int seat;
    std::vector<uint8_t> bytes;
};

// A lobby and network that behave as coopnet's calls do: payloads come in oldest first with
// their verified seat, a receive takes at most the buffer's capacity, and the clock moves only
// when the lock-step sleeps (`at` runs scripted events when the clock reaches them).
struct FakeNet {
    std::deque<Sent> inbox;
    // Grows in the order of sending, over all seats and kinds. Tests take its size before an
    // action and read from there on, or clear it when a second flight starts, so nothing here may
    // reorder it.
    std::vector<Sent> sent;
    // Starts at 5000, not 0, so a test with absolute bounds has to count from there, as in 5000 +
    // 600000 for a ten-minute wait.
    uint32_t now = 5000;
    int lobby = COOPNET_OFF;
    int own_seat = 0;
    uint32_t occupied = 1;
    uint32_t ready = 0;
    int links = 1;
    std::string launch; // what the lobby's start message carried
    std::string launched; // what this PC launched
    int stopped = 0;
    std::vector<std::pair<uint32_t, std::function<void()>>> events;
    // Runs once at the next look at the lobby's state, as the lobby's own thread may hand over
    // its messages between this PC's poll and that look.
    std::function<void()> before_lobby_read;

    int LobbyState() {
        // The hook is emptied before it is called, so a look at the lobby from inside it can't run
        // it again. `lobby` is read after the call, so a state the hook sets is what this same
        // look returns.
        if (before_lobby_read) std::exchange(before_lobby_read, nullptr)();
        return lobby;
    }

    void Deliver(int seat, const uint8_t* bytes, int length) {
        inbox.push_back({seat, std::vector<uint8_t>(bytes, bytes + length)});
    }
    // Events are kept in the order they were added, not by time, and nothing runs until `Advance`
    // is called, even when `when` has already passed.
    void At(uint32_t when, std::function<void()> what) { events.push_back({when, std::move(what)}); }
    // The clock makes the whole jump first and the due events run after it, so each sees the time
    // at the jump's end: with a sleep from 5035 to 5045, an event set for 5040 sees 5045. An event
    // that sets itself up again must ask for a time later than `now`, or this loop would not end.
    void Advance(uint32_t ms) {
        now += ms;
        for (size_t i = 0; i < events.size();) {
            if (events[i].first <= now) {
                // Taken out of the list and erased before it is called, because the event may add
                // others: that can move the vector's storage, which would pull the running
                // function out from under itself.
                auto what = std::move(events[i].second);
                events.erase(events.begin() + long(i));
                what();
                // The event may have changed the list, so the search starts over. Of several due
                // events the earliest added runs first, whatever their times.
                i = 0;
            } else {
                ++i;
            }
        }
    }
    // `kind` is matched against a payload's first byte, and a negative `seat` takes every seat.
    // The result holds copies, so a list fetched earlier doesn't grow when more is sent and has to
    // be fetched again.
    std::vector<Sent> SentOfKind(uint8_t kind, int seat = -1) const {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (!s.bytes.empty() && s.bytes[0] == kind && (seat < 0 || s.seat == seat))
                out.push_back(s);
        return out;
    }
};

// The port's entries capture nothing, so they reach the running test's network through this
// pointer. They don't check it for null: it has to be set for as long as the fake port is in use.
FakeNet* g_net = nullptr;

// The entries are given by position and must follow the order of CoopNetPort's fields. Three of
// them take a `const char*` and return nothing, so a swap among those would still compile and only
// show as a wrong lobby state.
const CoopNetPort kFakePort = {
    [](const char*) {
        // The lobby is there at once, so a start with this port spends no time connecting; a test
        // of that wait puts its own `start` in.
        g_net->lobby = COOPNET_IN_LOBBY;
        return 1;
    },
    [] {
        g_net->stopped = 1;
        g_net->lobby = COOPNET_OFF;
    },
    [] { return g_net->LobbyState(); },
    [] { return "fake lobby"; },
    [] { return g_net->own_seat; },
    [] { return "ABCD"; },
    [](const char*) { g_net->lobby = COOPNET_IN_GAME; },
    [](const char*) { g_net->lobby = COOPNET_IN_GAME; },
    [](int) {},
    [] { return g_net->ready; },
    [](char (*)[COOPNET_NAME_SIZE]) { return g_net->occupied; },
    [](int) { return g_net->links; },
    [](const char* json) {
        // Goes to `launched`, not to `launch`, so that what a host wrote stays apart from what a
        // joiner is given to read.
        g_net->launched = json;
        g_net->lobby = COOPNET_LAUNCHED;
    },
    [](char* out, size_t capacity) {
        // The record can be read only once the lobby has launched; before that the caller gets 0
        // and its buffer stays as it was.
        if (g_net->lobby != COOPNET_LAUNCHED) return 0;
        std::snprintf(out, capacity, "%s", g_net->launch.c_str());
        return 1;
    },
    [](int seat, const void* payload, int length) {
        const auto* bytes = static_cast<const uint8_t*>(payload);
        g_net->sent.push_back({seat, std::vector<uint8_t>(bytes, bytes + length)});
    },
    [](int* seat, void* buffer, int capacity) {
        if (g_net->inbox.empty()) return 0;
        Sent next = std::move(g_net->inbox.front());
        g_net->inbox.pop_front();
        // The payload has already left the inbox, so whatever is beyond `capacity` is lost with
        // it, and the receiver is told the cut length rather than the length sent.
        const int length = std::min(capacity, int(next.bytes.size()));
        std::memcpy(buffer, next.bytes.data(), size_t(length));
        *seat = next.seat;
        return length;
    },
    [] { return g_net->now; },
    [](uint32_t ms) { g_net->Advance(ms); },
    [] { return 1; },
};

// A command that is zero but for its yaw. The tests use the yaw as a label, to tell which message,
// and which step of it, a command came from.
PilotCommand Yaw(int yaw) {
    PilotCommand c{};
    c.yaw = int8_t(yaw);
    return c;
}

// A joiner's message as raw bytes, with `commands[i]` meant for step `first + i`. It has room for
// four commands, so no more may be passed. A `digest_step` of 0 stands for a message that carries
// no sum.
std::vector<uint8_t> PilotSteps(uint32_t first, std::vector<PilotCommand> commands,
                                uint32_t digest_step = 0, uint32_t digest = 0) {
    CoopPilotSteps m{};
    m.count = uint8_t(commands.size());
    m.first = first;
    for (size_t i = 0; i < commands.size(); ++i)
        m.command[i] = commands[i];
    m.digest_step = digest_step;
    m.digest = digest;
    // The encoded message has its full length whatever the count: one command takes the same 46
    // bytes as four.
    std::vector<uint8_t> out(COOP_PILOT_STEPS_BYTES);
    EncodeCoopPilotSteps(m, out.data());
    return out;
}

// The host's message for steps `first` to `first + count - 1`, at most four. Each step has neutral
// input for the host and `slot1` as seat 1's command; the default mask 3 names seats 0 and 1.
std::vector<uint8_t> SharedSteps(uint32_t first, int count, PilotCommand slot1 = {},
                                 uint8_t mask = 3) {
    CoopSharedSteps m{};
    m.count = uint8_t(count);
    m.first = first;
    for (int i = 0; i < count; ++i) {
        MakeNeutralSharedStep(&m.step[i], mask);
        m.step[i].command[1] = slot1;
    }
    std::vector<uint8_t> out(COOP_SHARED_STEPS_BYTES);
    EncodeCoopSharedSteps(m, out.data());
    return out;
}

// The message without its last `bytes` bytes.
std::vector<uint8_t> Cut(std::vector<uint8_t> message, size_t bytes = 1) {
    // `bytes` must not be more than the message's size, as the unsigned subtraction would wrap
    // round to a huge one. Cutting 45 off a 46-byte message leaves just its kind.
    message.resize(message.size() - bytes);
    return message;
}

// Both one-word kinds are five bytes, a kind and a 32-bit value, so one buffer size serves for
// both. The value is the flight's or sortie's number for COOP_READY and a step for
// COOP_MISSIONS_DIFFER.
std::vector<uint8_t> Word(uint8_t kind, uint32_t value) {
    std::vector<uint8_t> out(COOP_DIFFER_BYTES);
    EncodeCoopWordMessage(kind, value, out.data());
    return out;
}

// Only the first ten bytes carry anything: kind, number, seed and mask. The 372 bytes of campaign
// state after them stay zero; `HostsLaunch` fills them in.
std::vector<uint8_t> Launch(uint32_t number, uint32_t seed, uint8_t mask) {
    CoopLaunch m{};
    m.sortie = number;
    m.seed = seed;
    m.mask = mask;
    std::vector<uint8_t> out(COOP_LAUNCH_BYTES);
    EncodeCoopLaunch(m, out.data());
    return out;
}

// Counts occurrences, not lines: two on one line count twice. The search goes on one character
// after each find, so overlapping ones count too.
int CountLines(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The digest of the game's state as it is now. The steps flown here exchange messages but move no
// objects, which is why tests take it once after the start and compare it with sums made many
// steps later.
uint32_t StateDigest() {
    StepSums sums;
    ComputeStepSums(&sums);
    return StepDigest(sums);
}

// Runs the lock-step against `net_`, with its settings cleared and the replay state reset.
// `StartHost` or a `StartJoiner` agrees the flight, `Deliver` and `At` supply what the other PCs
// send, and `Step` flies one step. As sleeping is what moves the clock, a wait of minutes costs no
// real time.
class CoopLockstep : public GameStateTest {
  protected:
    // The environment belongs to the process and would carry one test's settings into the next. It
    // is cleared before a test too, so that what the shell had set doesn't reach it.
    static void ClearSettings() {
        for (const char* name : {"SR1_PRISM_COOP", "SR1_PRISM_COOP_HOST", "SR1_PRISM_COOP_JOIN",
                                 "SR1_PRISM_COOP_PLAYERS", "SR1_PRISM_COOP_NAME",
                                 "SR1_PRISM_FLIGHT_RECORD", "SR1_PRISM_FLIGHT_REPLAY",
                                 "SR1_PRISM_COOP_TEST_DRIFT", "SR1_PRISM_COOP_TEST_SILENT"})
            unsetenv(name);
    }
    void SetUp() override {
        GameStateTest::SetUp();
        ClearSettings();
        replay_reset_state();
        // Set before the port is installed, since the port's entries go straight through it.
        g_net = &net_;
        coop_set_net_port(&kFakePort);
    }
    void TearDown() override {
        // The reverse of the set-up: the port goes first, so that nothing can call its entries
        // once `g_net` is null.
        coop_set_net_port(nullptr);
        g_net = nullptr;
        replay_reset_state();
        ClearSettings();
        GameStateTest::TearDown();
    }

    // Only queues the bytes. The lock-step sees them when it next polls, in `coop_poll_messages`
    // or inside an exchange or a start, so a test that checks the effect at once has to poll
    // first.
    void Deliver(int seat, const std::vector<uint8_t>& bytes) {
        net_.Deliver(seat, bytes.data(), int(bytes.size()));
    }

    // The environment's game, hosted for `pilots` seats, all linked and ready.
    uint32_t StartHost(int pilots, uint32_t seed = 0x1234) {
        coop_set_on(1);
        coop_set_net_role(1);
        net_.own_seat = 0;
        // One bit for each seat: 3 pilots give 0b111. The host's own seat is left out of the ready
        // mask, giving 0b110, and with every other seat ready the start has nobody to wait for.
        net_.occupied = (1u << pilots) - 1;
        net_.ready = net_.occupied & ~1u;
        setenv("SR1_PRISM_COOP_PLAYERS", std::to_string(pilots).c_str(), 1);
        // gtest allows one capture of stderr at a time, so a start helper must not be called while
        // a test has its own capture open. The text is kept in `start_log_` for the test to read.
        testing::internal::CaptureStderr();
        const uint32_t agreed = coop_start(seed);
        start_log_ = testing::internal::GetCapturedStderr();
        return agreed;
    }
    // Joining seat `seat` of a game the host launched with this record.
    uint32_t StartJoiner(int seat, const std::string& record, uint32_t seed = 0x9999) {
        coop_set_on(1);
        coop_set_net_role(2);
        // `seed` is what this PC would use by itself. It differs from the record's, so the
        // returned value shows whether the joiner took the host's game or went on alone.
        net_.own_seat = seat;
        net_.launch = record;
        setenv("SR1_PRISM_COOP_JOIN", "ABCD", 1);
        // The launch comes 100 ms into the start, not before it, so the joiner has to go through
        // its wait; the record can't be read any earlier.
        net_.At(net_.now + 100, [this] { net_.lobby = COOPNET_LAUNCHED; });
        testing::internal::CaptureStderr();
        const uint32_t agreed = coop_start(seed);
        start_log_ = testing::internal::GetCapturedStderr();
        return agreed;
    }
    // The usual joiner: seat 1 of a two-pilot game, with present mask 3. Series and mission are
    // this PC's own at the time of the call, so the record matches where the joiner is.
    uint32_t StartJoiner2(uint32_t host_seed = 0xABCD0001) {
        char record[256];
        FormatCoopSeedRecord({host_seed, 2, 3, int(cSeriesNumber), int(cMissionNumber)}, record,
                             sizeof record);
        return StartJoiner(1, record);
    }

    // One frame's exchange and the step's end, as the flight loop runs them.
    int Step() {
        // The exchange belongs to the current step and `replay_end_step` then moves the step
        // number on, so the order matters. The number moves even when the exchange failed: a
        // flight stopped at step 41 is left at 42.
        const int ok = coop_exchange();
        replay_end_step();
        return ok;
    }

    // An exchange that waits out the 60 s of a step and fails; what it logged.
    std::string ExchangeWaitingOut() {
        // Leaves out `replay_end_step`, so the flight stays at the step it waited for. The 100 ms
        // above the minute leave room for the last sleeps. It captures stderr itself, so no
        // capture may be open.
        testing::internal::CaptureStderr();
        const uint32_t before = net_.now;
        EXPECT_EQ(coop_exchange(), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_GT(net_.now - before, 60000u);
        EXPECT_LT(net_.now - before, 60100u);
        return log;
    }

    // The other PC answers only once this PC's step message comes again, as it must when
    // every copy of it was lost: the wait then ends in a resend's time, not the step wait's.
    void ExpectALostStepMessageSentAgain(bool host) {
        // Each side repeats its own kind of message: the host its shared steps, the joiner its
        // pilot steps.
        const uint8_t kind = host ? COOP_SHARED_STEPS : COOP_PILOT_STEPS;
        const int peer = host ? 1 : 0;
        if (host)
            StartHost(2);
        else
            StartJoiner2();
        const uint32_t last = 21; // a joiner sends the digest of step 20 with step 21
        // Flies steps 0 to 20 with nothing lost, so that the exchange under test is step 21's. The
        // joiner is sent nothing for steps 0 to 2, which need no word from the host.
        for (uint32_t s = 0; s < last; ++s) {
            if (host)
                Deliver(peer, PilotSteps(s, {Yaw(1)}));
            else if (s >= 3)
                Deliver(peer, SharedSteps(s, 1));
            ASSERT_EQ(Step(), 1) << s;
        }
        // How many messages are out once the lost one has been sent. The host waits for the
        // joiner's command before it can make shared step 21, so the lost one is step 20's,
        // already among its 21. The joiner sends step 21's message before it waits, which makes
        // 22. So `sent[lost - 1]` is the lost message and `sent[lost]` its copy.
        const size_t lost = net_.SentOfKind(kind, peer).size() + (host ? 0 : 1);
        // Looks again every millisecond until a further copy is out, and only then answers. It
        // refers to itself and to locals of this function, so no queued copy of it may outlive the
        // call.
        std::function<void()> answer = [&] {
            if (net_.SentOfKind(kind, peer).size() <= lost) {
                net_.At(net_.now + 1, answer);
            } else if (host) {
                Deliver(peer, PilotSteps(last, {Yaw(1)}));
            } else {
                Deliver(peer, SharedSteps(last, 1));
            }
        };
        answer();
        const uint32_t before = net_.now;
        ASSERT_EQ(Step(), 1);
        // Well below the 60 s that a step's wait may take, so the answer must have been drawn by a
        // copy sent early in the wait.
        EXPECT_LT(net_.now - before, 200u);
        const auto sent = net_.SentOfKind(kind, peer);
        // One copy again, and then the host's shared step of this step.
        ASSERT_EQ(sent.size(), lost + (host ? 2 : 1));
        std::vector<uint8_t> expected = sent[lost - 1].bytes;
        if (!host) {
            // Sent again without its sum: a sum is compared once.
            CoopPilotSteps first{}, again{};
            ASSERT_TRUE(DecodeCoopPilotSteps(expected.data(), int(expected.size()), &first));
            ASSERT_TRUE(DecodeCoopPilotSteps(sent[lost].bytes.data(), int(sent[lost].bytes.size()),
                                             &again));
            EXPECT_EQ(first.digest_step, 20u);
            EXPECT_EQ(again.digest_step, 0u);
            first.digest_step = 0;
            first.digest = 0;
            expected.assign(COOP_PILOT_STEPS_BYTES, 0);
            EncodeCoopPilotSteps(first, expected.data());
        }
        EXPECT_EQ(sent[lost].bytes, expected);
        // Drops whatever still refers to this function's locals before they go.
        net_.events.clear();
    }

    FakeNet net_;
    // What the last `StartHost` or `StartJoiner` logged; each start replaces it.
    std::string start_log_;
};

// ---- The wire forms ----

TEST(CoopMessages, EachKindHasItsExactLayoutAndLength) {
    // The 46 bytes are kind and count, the first step in 4 bytes, four commands of 8 bytes from
    // offset 6, then the digest's step at 38 and the digest at 42. Numbers go low byte first, so
    // 0x01020304 starts with 0x04 at offset 2 and ends with 0x01 at offset 5.
    CoopPilotSteps pilot{};
    pilot.count = 4;
    pilot.first = 0x01020304;
    pilot.command[3] = PilotCommand{-2, 3, 4, 127, 1, 0, 1, 0};
    pilot.digest_step = 0x11223344;
    pilot.digest = 0xA0B0C0D0;
    uint8_t one[COOP_PILOT_STEPS_BYTES + 1] = {};
    ASSERT_EQ(EncodeCoopPilotSteps(pilot, one), 46);
    EXPECT_EQ(one[0], 1);
    EXPECT_EQ(one[1], 4);
    EXPECT_EQ(one[2], 0x04);
    EXPECT_EQ(one[5], 0x01);
    EXPECT_EQ(one[6 + 24], 0xFE); // slot 3's yaw
    EXPECT_EQ(one[6 + 27], 0x7F); // its speed, the stop code
    EXPECT_EQ(one[38], 0x44);
    EXPECT_EQ(one[45], 0xA0);
    CoopPilotSteps back{};
    ASSERT_TRUE(DecodeCoopPilotSteps(one, 46, &back));
    EXPECT_EQ(back.first, pilot.first);
    EXPECT_EQ(back.command[3].speed, 127);
    EXPECT_EQ(back.digest, pilot.digest);

    CoopSharedSteps shared{};
    shared.count = 2;
    shared.first = 7;
    MakeNeutralSharedStep(&shared.step[1], 5);
    shared.step[1].command[2] = Yaw(-9);
    uint8_t two[COOP_SHARED_STEPS_BYTES] = {};
    // A 6-byte head and four steps of 117 bytes make 474. Within a step the input takes 84 bytes,
    // the four commands 32 and the mask the last one, at 116. Slot 2's yaw is therefore at 84 + 2
    // * 8, and -9 is 0xF7 as a byte.
    ASSERT_EQ(EncodeCoopSharedSteps(shared, two), 474);
    const uint8_t* second = two + 6 + 117;
    EXPECT_EQ(second[12], 0x80); // the neutral input's key bytes (step record offsets 20, 21)
    EXPECT_EQ(second[13], 0x80);
    EXPECT_EQ(second[84 + 16], 0xF7); // slot 2's yaw
    EXPECT_EQ(second[116], 5);        // the mask
    for (int i = 6 + 2 * 117; i < 474; ++i)
        ASSERT_EQ(two[i], 0) << "past the count at " << i;
    CoopSharedSteps shared_back{};
    ASSERT_TRUE(DecodeCoopSharedSteps(two, 474, &shared_back));
    EXPECT_EQ(shared_back.step[1].command[2].yaw, -9);

    uint8_t word[5];
    ASSERT_EQ(EncodeCoopWordMessage(COOP_READY, 0xDEADBEEF, word), 5);
    EXPECT_EQ(word[0], 4);
    EXPECT_EQ(word[1], 0xEF);
    uint32_t value = 0;
    EXPECT_TRUE(DecodeCoopWordMessage(word, 5, COOP_READY, &value));
    EXPECT_EQ(value, 0xDEADBEEFu);
    // The two one-word kinds have the same length, so the kind byte is all that tells them apart:
    // a ready must not be read as a report that missions differ.
    EXPECT_FALSE(DecodeCoopWordMessage(word, 5, COOP_MISSIONS_DIFFER, &value));

    CoopLaunch launch{};
    launch.sortie = 77;
    launch.seed = 0x0A0B0C0D;
    launch.mask = 0b1011;
    // The last byte of the campaign state. After the 10-byte head it must land at 10 + 371 = 381,
    // the last of the message, which shows that the state is carried whole.
    launch.campaign[371] = 0x5A;
    uint8_t five[COOP_LAUNCH_BYTES];
    ASSERT_EQ(EncodeCoopLaunch(launch, five), 382);
    EXPECT_EQ(five[1], 77);
    EXPECT_EQ(five[5], 0x0D);
    EXPECT_EQ(five[9], 0b1011);
    EXPECT_EQ(five[381], 0x5A);
    CoopLaunch launch_back{};
    ASSERT_TRUE(DecodeCoopLaunch(five, 382, &launch_back));
    EXPECT_EQ(launch_back.seed, launch.seed);
}

TEST(CoopMessages, AWrongLengthKindOrCountIsNoMessage) {
    // Each buffer is larger than its message, so asking for one byte too many still stays inside
    // the array.
    uint8_t one[64] = {}, two[512] = {}, five[400] = {};
    CoopPilotSteps p{};
    p.count = 1;
    EncodeCoopPilotSteps(p, one);
    CoopSharedSteps s{};
    s.count = 1;
    EncodeCoopSharedSteps(s, two);
    EncodeCoopLaunch(CoopLaunch{}, five);
    CoopPilotSteps po;
    CoopSharedSteps so;
    CoopLaunch lo;
    for (int delta : {-1, 1}) {
        EXPECT_FALSE(DecodeCoopPilotSteps(one, 46 + delta, &po));
        EXPECT_FALSE(DecodeCoopSharedSteps(two, 474 + delta, &so));
        EXPECT_FALSE(DecodeCoopLaunch(five, 382 + delta, &lo));
    }
    // A count may be 1 to 4; these are the values just outside and the largest a byte can hold.
    for (uint8_t count : {0, 5, 255}) {
        one[1] = count;
        two[1] = count;
        EXPECT_FALSE(DecodeCoopPilotSteps(one, 46, &po)) << int(count);
        EXPECT_FALSE(DecodeCoopSharedSteps(two, 474, &so)) << int(count);
    }
    // The count is made good again first, so that the kind is the one thing left to refuse.
    one[1] = 1;
    one[0] = 2;
    EXPECT_FALSE(DecodeCoopPilotSteps(one, 46, &po));
}

// ---- The seed record ----

TEST(CoopSeedRecord, IsWrittenAsTheLobbyCarriesIt) {
    // The seed is the largest 32-bit value, which a signed number could not carry through the text
    // and back.
    char text[256];
    FormatCoopSeedRecord({4294967295u, 3, 7, 2, 1}, text, sizeof text);
    EXPECT_STREQ(text, "{\"seed\":4294967295,\"pilots\":3,\"present\":7,\"series\":2,\"mission\":1}");
    CoopSeedRecord back{};
    ASSERT_TRUE(ParseCoopSeedRecord(text, &back));
    EXPECT_EQ(back.seed, 4294967295u);
    EXPECT_EQ(back.pilots, 3);
    EXPECT_EQ(back.present, 7u);
    EXPECT_EQ(back.series, 2);
    EXPECT_EQ(back.mission, 1);
}

TEST(CoopSeedRecord, NeedsAllFiveFieldsAsNumbers) {
    // The first five texts each leave out a different field. The rest have all five but spoil the
    // seed: in quotes, below zero, one past the 32-bit range, or followed by a letter; the last
    // text is empty.
    const char* refused[] = {
        "{\"pilots\":2,\"present\":3,\"series\":1,\"mission\":0}",
        "{\"seed\":5,\"present\":3,\"series\":1,\"mission\":0}",
        "{\"seed\":5,\"pilots\":2,\"series\":1,\"mission\":0}",
        "{\"seed\":5,\"pilots\":2,\"present\":3,\"mission\":0}",
        "{\"seed\":5,\"pilots\":2,\"present\":3,\"series\":1}",
        "{\"seed\":\"5\",\"pilots\":2,\"present\":3,\"series\":1,\"mission\":0}",
        "{\"seed\":-5,\"pilots\":2,\"present\":3,\"series\":1,\"mission\":0}",
        "{\"seed\":4294967296,\"pilots\":2,\"present\":3,\"series\":1,\"mission\":0}",
        "{\"seed\":5x,\"pilots\":2,\"present\":3,\"series\":1,\"mission\":0}",
        "",
    };
    for (const char* text : refused) {
        CoopSeedRecord r{};
        EXPECT_FALSE(ParseCoopSeedRecord(text, &r)) << text;
    }
}

TEST_F(CoopLockstep, AJoinerTakesOnlyAStartItCanFly) {
    struct Case {
        const char* record;
        int seat;
        bool flies;
    };
    // A game has 2 to 4 pilots and the joiner's seat must be below that count: seat 3 of four
    // flies, seat 2 of two doesn't. The last record lacks its mission.
    const Case cases[] = {
        {"{\"seed\":77,\"pilots\":2,\"present\":3,\"series\":0,\"mission\":0}", 1, true},
        {"{\"seed\":77,\"pilots\":4,\"present\":15,\"series\":0,\"mission\":0}", 3, true},
        {"{\"seed\":77,\"pilots\":1,\"present\":1,\"series\":0,\"mission\":0}", 1, false},
        {"{\"seed\":77,\"pilots\":5,\"present\":31,\"series\":0,\"mission\":0}", 1, false},
        {"{\"seed\":77,\"pilots\":2,\"present\":3,\"series\":0,\"mission\":0}", 2, false},
        {"{\"seed\":77,\"pilots\":2,\"present\":3,\"series\":0}", 1, false},
    };
    for (const Case& c : cases) {
        ResetCoopState();
        coop_set_net_port(&kFakePort);
        // Assigned in place, so `g_net` still points at it. Queue, events and clock start afresh
        // for each case, and the port is installed again after the reset.
        net_ = FakeNet{};
        const uint32_t seed = StartJoiner(c.seat, c.record);
        EXPECT_EQ(seed, c.flies ? 77u : 0x9999u) << c.record;
        EXPECT_EQ(coop_net_role(), c.flies ? 2 : 0) << c.record;
        EXPECT_EQ(coop_pilot_count(), c.flies ? (c.seat == 3 ? 4 : 2) : 1) << c.record;
        if (c.flies)
            EXPECT_NE(start_log_.find("co-op: started: "), std::string::npos) << start_log_;
        else
            EXPECT_NE(start_log_.find("co-op: no game started (fake lobby): flying alone"),
                      std::string::npos)
                << start_log_;
    }
}

TEST_F(CoopLockstep, TheHostLaunchesTheSeedRecordOfItsOccupiedSeats) {
    cSeriesNumber = 3;
    cMissionNumber = 2;
    // The host's own seed is the one agreed; the record carries it in decimal, where 0xC0FFEE is
    // 12648430. Three occupied seats give the present mask 7.
    EXPECT_EQ(StartHost(3, 0xC0FFEE), 0xC0FFEEu);
    EXPECT_EQ(net_.launched,
              "{\"seed\":12648430,\"pilots\":3,\"present\":7,\"series\":3,\"mission\":2}");
    EXPECT_NE(start_log_.find("co-op: hosting game ABCD; waiting for 3 pilots"), std::string::npos);
    EXPECT_NE(start_log_.find("co-op: started: 3 pilots, this PC flies pilot 0, seed 00c0ffee"),
              std::string::npos)
        << start_log_;
}

TEST_F(CoopLockstep, TheHostFliesAloneWhenThePlayersDontComeIn600Seconds) {
    coop_set_on(1);
    coop_set_net_role(1);
    // Seat 1 is taken but its ready bit never comes, so being in the lobby is not enough to be
    // counted as having come.
    net_.occupied = 3;
    net_.ready = 0; // seat 1 never gets ready
    testing::internal::CaptureStderr();
    EXPECT_EQ(coop_start(0x42), 0x42u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("co-op: waiting for the players"), std::string::npos);
    EXPECT_NE(log.find("co-op: not enough players came: flying alone"), std::string::npos);
    EXPECT_EQ(net_.stopped, 1);
    EXPECT_EQ(coop_net_role(), 0);
    EXPECT_EQ(coop_pilot_count(), 1);
    EXPECT_GE(net_.now, 5000u + 600000u);
    // On top of the 600 s this allows the 15 s a start may spend getting to the lobby, and 100 ms
    // for the sleeps.
    EXPECT_LE(net_.now, 5000u + 600000u + 15000u + 100u);
}

TEST_F(CoopLockstep, NoLobbyIn15SecondsMeansFlyingAlone) {
    coop_set_on(1);
    coop_set_net_role(1);
    CoopNetPort port = kFakePort;
    // This lobby stays at connecting for good, so nothing but the bound on the wait can end it.
    port.start = [](const char*) {
        g_net->lobby = COOPNET_CONNECTING;
        return 1;
    };
    coop_set_net_port(&port);
    testing::internal::CaptureStderr();
    EXPECT_EQ(coop_start(0x42), 0x42u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("co-op: no lobby (fake lobby): flying alone"), std::string::npos) << log;
    EXPECT_EQ(coop_net_role(), 0);
    EXPECT_LE(net_.now - 5000u, 15002u);
}

// A wait is on another process: under the virtual clock the platform's port waits on real time,
// to its bound, and neither its sleeps nor its pumps move the game's clock.
TEST_F(CoopLockstep, UnderTheVirtualClockAWaitEndsOnRealTimeAndTheGameClockStandsStill) {
    clock_reset_for_test(1, 5000);
    // Taking the fake away brings the platform's port back, so that its clock, sleep and pump can
    // be copied out. The port under test mixes those three with the fake's lobby.
    coop_set_net_port(nullptr);
    const CoopNetPort platform = coop_net_port();
    CoopNetPort port = kFakePort;
    port.now_ms = platform.now_ms;
    port.sleep_ms = platform.sleep_ms;
    port.pump = platform.pump;
    coop_set_net_port(&port);
    net_.lobby = COOPNET_IN_LOBBY;
    const uint64_t started = clock_real_ms64();
    EXPECT_EQ(coop_wait_until([](void*) { return 0; }, nullptr, 300, "nobody"), 0);
    const uint64_t waited = clock_real_ms64() - started;
    EXPECT_GE(waited, 300u);
    // The lower bound is the rule. The upper one is loose because this test runs on real time, and
    // a busy machine may hold it up.
    EXPECT_LT(waited, 20000u);
    EXPECT_EQ(win32_get_tick_count(), 5000u);
    // The wait's hold is gone with it: the game's own pump moves the clock again.
    PumpEvents();
    EXPECT_EQ(win32_get_tick_count(), 5001u);
    // The virtual clock is shared by the whole process and would otherwise still be on for the
    // next test.
    ResetClockState();
}

TEST_F(CoopLockstep, TheStartSettlesIdleObjects) {
    // Three sorts of slot get leftover values: a free one (5), a backdrop (6) and a live fighter
    // (7). The start must clean the first two and leave the third alone; ship 15's afterburner
    // timer is cleared as well.
    asShipAfterburnerTimer[15] = 9;
    aeObjectClass[5] = CLASS_FREE;
    aShipVelocity[5] = {1, 2, 3};
    anObjectYawRotation[5] = 4;
    aShipForwardVector[5] = {7, 7, 7};
    aeObjectClass[6] = CLASS_BACKDROP;
    anObjectRollRotation[6] = 5;
    aeObjectClass[7] = CLASS_FIGHTER;
    aShipVelocity[7] = {1, 2, 3};
    StartHost(2);
    EXPECT_EQ(asShipAfterburnerTimer[15], 0);
    EXPECT_EQ(aShipVelocity[5].x, 0);
    EXPECT_EQ(anObjectYawRotation[5], 0);
    // The forward vector is not zeroed as the velocity is: the leftover 7 becomes 256.
    EXPECT_EQ(aShipForwardVector[5].z, 256); // orientation reset
    EXPECT_EQ(anObjectRollRotation[6], 0);
    EXPECT_EQ(aShipVelocity[7].x, 1); // a live ship keeps its course
}

// A co-op flight without a network (one PC's test mode, the replay of a networked flight) starts
// as a networked one does, so that a PC's recording replays from its first step; a flight out of
// co-op keeps its objects as they are.
TEST_F(CoopLockstep, ACoopFlightWithoutANetworkStartsWithItsIdleObjectsSettled) {
    // With net role 0 there is no `coop_start` here; the flight's start goes through
    // `replay_choose_flight_seed`. The same leftovers are set for both passes, so co-op being on
    // is the one difference between them.
    for (const int on : {0, 1}) {
        coop_set_on(on);
        coop_set_net_role(0);
        aeObjectClass[5] = CLASS_FREE;
        aShipVelocity[5] = {1, 2, 3};
        asShipAfterburnerTimer[15] = 9;
        testing::internal::CaptureStderr();
        replay_choose_flight_seed();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(aShipVelocity[5].x, on ? 0 : 1) << "co-op " << on;
        EXPECT_EQ(asShipAfterburnerTimer[15], on ? 0 : 9) << "co-op " << on;
        replay_reset_state();
    }
}

// ---- The host's rings ----

TEST_F(CoopLockstep, StepsZeroToTwoAreNeutralAndNeedNobody) {
    StartHost(2);
    // Nothing has been delivered, so an exchange that waited would sleep and move the fake clock.
    // An unchanged clock is the proof that it didn't.
    const uint32_t start = net_.now;
    for (int s = 0; s < 3; ++s)
        ASSERT_EQ(Step(), 1) << s;
    EXPECT_EQ(net_.now, start) << "the neutral steps waited";
    const auto shared = net_.SentOfKind(COOP_SHARED_STEPS, 1);
    ASSERT_EQ(shared.size(), 3u);
    CoopSharedSteps last{};
    ASSERT_TRUE(DecodeCoopSharedSteps(shared[2].bytes.data(), int(shared[2].bytes.size()), &last));
    // A shared message repeats the steps before its own, up to four in all, so a lost one is made
    // good by the next. Step 2's message thus holds steps 0 to 2.
    EXPECT_EQ(last.first, 0u);
    EXPECT_EQ(last.count, 3);
    SharedStep neutral;
    // Mask 1: a neutral step names the host alone, even in a game of two.
    MakeNeutralSharedStep(&neutral, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&last.step[i], &neutral, sizeof neutral), 0) << i;
}

TEST_F(CoopLockstep, TheSharedStepBundlesTheHostsInputOfThreeStepsAgoWithTheCommands) {
    StartHost(2);
    for (int s = 0; s < 3; ++s) {
        // The host's own input of step s runs at s + 3.
        StepRecord live;
        ClearStepRecord(&live);
        // The label is the step plus one. Step 0's input has yaw 1 and is flown at step 3, which
        // is the `s - 2` expected further down.
        live.yaw = int16_t(s + 1);
        uint8_t bytes[STEP_INPUT_SIZE_BYTES];
        EncodeStepInputs(live, bytes);
        replay_load_step_inputs(bytes);
        // The joiner's command for step k turns by k - 7, sent for each step four times over.
        Deliver(1, PilotSteps(uint32_t(s), {Yaw(s - 7), Yaw(s - 6), Yaw(s - 5), Yaw(s - 4)}));
        ASSERT_EQ(Step(), 1);
    }
    // No more messages are needed here: the one delivered at step 2 reaches up to step 5, whose
    // command turns by 5 - 7 = -2.
    for (uint32_t s = 3; s < 6; ++s) {
        ASSERT_EQ(Step(), 1) << s;
        EXPECT_EQ(replay_current_step().yaw, int16_t(s - 2)) << s;
        EXPECT_EQ(coop_pilot_command(1).yaw, int8_t(s - 7)) << s;
    }
    const auto shared = net_.SentOfKind(COOP_SHARED_STEPS, 1);
    CoopSharedSteps last{};
    ASSERT_TRUE(DecodeCoopSharedSteps(shared.back().bytes.data(), 474, &last));
    // Sent at step 5, so it holds steps 2 to 5: entry 3 is step 5 itself and entry 0 is step 2,
    // the last neutral one.
    EXPECT_EQ(last.first, 2u);
    EXPECT_EQ(last.count, 4);
    EXPECT_EQ(last.step[3].mask, 3);
    EXPECT_EQ(last.step[3].command[1].yaw, -2);
    EXPECT_EQ(last.step[0].mask, 1); // step 2: neutral
}

TEST_F(CoopLockstep, CommandsOutsideTheWindowOf32AreDroppedAndTheRingsHold64Steps) {
    StartHost(2);
    // This PC is at step 0.
    struct Case {
        uint32_t step;
        bool kept;
    };
    // The distance to the current step counts in both directions and wraps at 32 bits. From step
    // 0, 0xFFFFFFE0 is 32 steps back and is kept; 0xFFFFFFDF is 33 back and is dropped.
    const Case window[] = {{32, true}, {33, false}, {0xFFFFFFE0u, true}, {0xFFFFFFDFu, false}};
    for (const Case& c : window) {
        Deliver(1, PilotSteps(c.step, {Yaw(1)}));
        coop_poll_messages();
        EXPECT_EQ(coop_pilot_command_held(1, c.step), c.kept ? 1 : 0) << c.step;
    }
    // Step 32 + 64 shares its entry: the later one replaces it.
    for (int s = 0; s < 3; ++s)
        Step();
    Deliver(1, PilotSteps(3, {Yaw(1), Yaw(1), Yaw(1), Yaw(1)}));
    // The flight has to get to step 64 first: step 96 is then exactly 32 ahead and inside the
    // window. From an earlier step it would be dropped, and the entry it shares with step 32 would
    // stay as it was.
    for (uint32_t s = 3; s < 64; ++s) {
        Deliver(1, PilotSteps(s + 1, {Yaw(1), Yaw(1), Yaw(1), Yaw(1)}));
        ASSERT_EQ(Step(), 1) << s;
    }
    Deliver(1, PilotSteps(96, {Yaw(2)}));
    coop_poll_messages();
    EXPECT_TRUE(coop_pilot_command_held(1, 96));
    EXPECT_FALSE(coop_pilot_command_held(1, 32));
}

TEST_F(CoopLockstep, AHeldTurnKeyTurnsSmoothlyThroughTheSharedStep) {
    // Keyboard steps reach 10; the shared step holds the turn at 9 every step, not 0.
    StartHost(2);
    for (uint32_t s = 0; s < 12; ++s) {
        Deliver(1, PilotSteps(s, {Yaw(10), Yaw(10), Yaw(10), Yaw(10)}));
        ASSERT_EQ(Step(), 1);
        // Steps 0 to 2 are neutral whatever the joiner sent, so the turn can first be seen at step
        // 3.
        if (s >= 3) {
            EXPECT_EQ(coop_pilot_command(1).yaw, 9) << s;
        }
    }
    // The joiner applies the same rule to what the host sends.
    ResetCoopState();
    // Puts the step number back to 0. Without it the joiner would go on from step 12, while the
    // shared steps delivered below count from 0.
    replay_reset_state();
    net_ = FakeNet{};
    coop_set_net_port(&kFakePort);
    StartJoiner2();
    for (uint32_t s = 0; s < 8; ++s) {
        Deliver(0, SharedSteps(s, 1, Yaw(10)));
        ASSERT_EQ(Step(), 1);
        if (s >= 3) {
            EXPECT_EQ(coop_pilot_command(1).yaw, 9) << s;
        }
    }
}

// ---- Who may send what ----

TEST_F(CoopLockstep, OnlyTheRightSeatsMaySendEachKind) {
    StartHost(2);
    struct Case {
        const char* what;
        int seat;
        std::vector<uint8_t> bytes;
    };
    // The seat is the one the network reports, not something read from the message, so well-formed
    // steps for step 1 are still refused from seat 0 or seat 2.
    const Case to_host[] = {
        {"steps from the host's own seat", 0, PilotSteps(1, {Yaw(3)})},
        {"steps from a seat past the pilot count", 2, PilotSteps(1, {Yaw(3)})},
        {"steps cut short", 1, Cut(PilotSteps(1, {Yaw(3)}))},
        {"steps one byte long", 1, Cut(PilotSteps(1, {Yaw(3)}), 45)},
        {"shared steps to the host", 1, SharedSteps(1, 1)},
        {"missions differ to the host", 1, Word(COOP_MISSIONS_DIFFER, 20)},
        {"a launch to the host", 1, Launch(1, 2, 3)},
        {"an unknown kind", 1, {9, 0, 0}},
    };
    for (const Case& c : to_host) {
        const uint32_t before = coop_refused_messages();
        Deliver(c.seat, c.bytes);
        coop_poll_messages();
        // Each bad message must raise the count by exactly one: it is neither passed over in
        // silence nor counted twice.
        EXPECT_EQ(coop_refused_messages(), before + 1) << c.what;
    }
    // Being counted is not enough: no refused message may have left a command behind or stopped
    // the flight.
    EXPECT_FALSE(coop_pilot_command_held(0, 1));
    EXPECT_FALSE(coop_pilot_command_held(1, 1));
    EXPECT_FALSE(coop_pilot_command_held(2, 1));
    EXPECT_EQ(coop_stopped(), 0);

    ResetCoopState();
    net_ = FakeNet{};
    coop_set_net_port(&kFakePort);
    StartJoiner2();
    // The same rules seen from a joiner: shared steps, launches and the word that missions differ
    // count from seat 0 alone, and the kinds meant for a host are refused even from there.
    const Case to_joiner[] = {
        {"shared steps from another joiner", 2, SharedSteps(1, 1)},
        {"missions differ from another joiner", 1, Word(COOP_MISSIONS_DIFFER, 20)},
        {"a launch from another joiner", 2, Launch(1, 2, 3)},
        {"steps to a joiner", 0, PilotSteps(1, {Yaw(3)})},
        {"a ready to a joiner", 0, Word(COOP_READY, 1)},
        {"shared steps one byte long", 0, {2}},
    };
    for (const Case& c : to_joiner) {
        const uint32_t before = coop_refused_messages();
        Deliver(c.seat, c.bytes);
        coop_poll_messages();
        EXPECT_EQ(coop_refused_messages(), before + 1) << c.what;
    }
    EXPECT_FALSE(coop_shared_step_held(1));
    EXPECT_EQ(coop_stopped(), 0);
    EXPECT_EQ(coop_result_text(), nullptr);
}

// ---- The waits ----

TEST_F(CoopLockstep, ASilentPilotGoesQuietOnceAfter15SecondsAndIsNotWaitedForAgain) {
    StartHost(3);
    for (uint32_t s = 0; s < 3; ++s) {
        Deliver(1, PilotSteps(s, {Yaw(0), Yaw(0), Yaw(0), Yaw(1)}));
        Deliver(2, PilotSteps(s, {Yaw(0), Yaw(0), Yaw(0), Yaw(1)}));
        ASSERT_EQ(Step(), 1);
    }
    // Pilot 2 falls silent; pilot 1 keeps sending.
    testing::internal::CaptureStderr();
    const uint32_t before = net_.now;
    // Pilot 2's last message came at step 2 and reaches up to step 5, so steps 3 to 5 fly without
    // a wait and the host first stands still at step 6. Steps 7 and 8 must then go through with no
    // second wait, which the bound on the whole time shows.
    for (uint32_t s = 3; s < 8; ++s) {
        Deliver(1, PilotSteps(s, {Yaw(1), Yaw(1), Yaw(1), Yaw(1)}));
        ASSERT_EQ(Step(), 1) << s;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(log, "co-op: pilot 2 has gone quiet: their fighter flies on alone"), 1)
        << log;
    EXPECT_EQ(CountLines(log, "gone quiet"), 1);
    EXPECT_TRUE(coop_pilot_quiet(2));
    EXPECT_FALSE(coop_pilot_quiet(1));
    const uint32_t waited = net_.now - before;
    EXPECT_GT(waited, 15000u - 3u * 16u);
    EXPECT_LT(waited, 15100u);
    // After it went quiet no shared step goes to it.
    const size_t to_two = net_.SentOfKind(COOP_SHARED_STEPS, 2).size();
    ASSERT_EQ(Step(), 0 + 1);
    EXPECT_EQ(net_.SentOfKind(COOP_SHARED_STEPS, 2).size(), to_two);
    // One message for each of steps 0 to 8: the long wait at step 6 brought pilot 1 no further
    // copies.
    EXPECT_EQ(net_.SentOfKind(COOP_SHARED_STEPS, 1).size(), 9u);
}

TEST_F(CoopLockstep, APauseOnTheHostMakesNobodyQuiet) {
    StartHost(2);
    for (uint32_t s = 0; s < 6; ++s) {
        Deliver(1, PilotSteps(s, {Yaw(1)}));
        ASSERT_EQ(Step(), 1);
    }
    // No exchange for a while (a scene); the pilot's next command comes 300 ms after it.
    for (uint32_t pause : {10000u, 20000u}) {
        // Moved by hand and not through `Advance`: time passes with no event run and no message
        // polled, as when the host isn't exchanging at all. That time must not count as the
        // pilot's silence.
        net_.now += pause;
        const uint32_t s = replay_step_number();
        net_.At(net_.now + 300, [this, s] { Deliver(1, PilotSteps(s, {Yaw(1)})); });
        testing::internal::CaptureStderr();
        ASSERT_EQ(Step(), 1);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("gone quiet"), std::string::npos) << pause << log;
        EXPECT_FALSE(coop_pilot_quiet(1));
        // The step has the pilot's own command, so the host really waited the 300 ms for it and
        // didn't fly on without it.
        EXPECT_EQ(coop_pilot_command(1).yaw, 1) << pause;
        for (int i = 0; i < 2; ++i) {
            Deliver(1, PilotSteps(replay_step_number(), {Yaw(1)}));
            ASSERT_EQ(Step(), 1);
        }
    }
}

TEST_F(CoopLockstep, TheHostsSharedStepGoesAgainWhileItWaitsSoALossCostsOnlyAResend) {
    ExpectALostStepMessageSentAgain(true);
}

TEST_F(CoopLockstep, AJoinersStepsGoAgainWithoutTheirSumWhileItWaitsForTheHost) {
    ExpectALostStepMessageSentAgain(false);
}

// ---- The flight's end ----

// The joiner's word that it flew the last step comes after so many copies (-1: never).
class CoopFlightEnd : public CoopLockstep, public testing::WithParamInterface<int> {};

TEST_P(CoopFlightEnd, TheHostSendsTheLastStepAgainUntilEachJoinerFlewIt) {
    const int copies = GetParam();
    StartHost(2);
    for (uint32_t s = 0; s < 20; ++s) {
        Deliver(1, PilotSteps(s, {Yaw(1)}));
        ASSERT_EQ(Step(), 1) << s;
    }
    // The 20 steps flown are 0 to 19, so this is step 20, one that the flight never gets to.
    const uint32_t next = replay_step_number();
    const std::vector<uint8_t> last = net_.SentOfKind(COOP_SHARED_STEPS, 1).back().bytes;
    const size_t before = net_.sent.size();
    // Waits until `copies` further messages are out, then sends the joiner's message for step 20.
    // A joiner that has got to step 20 has flown step 19, and that is the word the host is waiting
    // for. With 0 copies it is in the inbox before the end begins.
    std::function<void()> answer = [&] {
        if (int(net_.sent.size() - before) < copies)
            net_.At(net_.now + 1, answer);
        else
            Deliver(1, PilotSteps(next, {Yaw(1), Yaw(1), Yaw(1), Yaw(1)}));
    };
    if (copies >= 0) answer();
    const uint32_t start = net_.now;
    testing::internal::CaptureStderr();
    coop_end_flight();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const uint32_t waited = net_.now - start;
    const size_t again = net_.sent.size() - before;
    if (copies >= 0) {
        EXPECT_EQ(again, size_t(copies));
        // Copies go out no more than about 100 ms apart: 3 copies must be answered and done within
        // 410 ms.
        EXPECT_LT(waited, uint32_t(copies + 1) * 100 + 10);
    } else {
        // A word that never comes: the copies go on for the second the end may take.
        EXPECT_GE(waited, 1000u);
        EXPECT_LT(waited, 1010u);
        EXPECT_GE(again, 9u);
    }
    for (size_t i = before; i < net_.sent.size(); ++i) {
        EXPECT_EQ(net_.sent[i].seat, 1);
        EXPECT_EQ(net_.sent[i].bytes, last) << "a copy of the last shared step";
    }
    // The events refer to this test's locals, and with an answer given or not none may be left to
    // run later.
    net_.events.clear();
}

INSTANTIATE_TEST_SUITE_P(CoopLockstep, CoopFlightEnd, testing::Values(0, 3, -1));

TEST_F(CoopLockstep, AJoinerEndsItsFlightWithTheMessageOfTheStepItWillNotFly) {
    StartJoiner2();
    for (uint32_t s = 0; s < 21; ++s) {
        if (s >= 3) Deliver(0, SharedSteps(s, 1));
        StepRecord live;
        ClearStepRecord(&live);
        // Runs from 1 to 7 and is never 0, so a yaw of 0 in a message means that no command was
        // made for that step.
        live.yaw = int16_t(s % 7 + 1);
        uint8_t bytes[STEP_INPUT_SIZE_BYTES];
        EncodeStepInputs(live, bytes);
        replay_load_step_inputs(bytes);
        ASSERT_EQ(Step(), 1) << s;
    }
    const CoopPilotSteps flown = [&] {
        CoopPilotSteps m{};
        const auto sent = net_.SentOfKind(COOP_PILOT_STEPS, 0);
        // EXPECT and not ASSERT, because an ASSERT returns with no value and so can't stand in a
        // lambda that returns one.
        EXPECT_TRUE(DecodeCoopPilotSteps(sent.back().bytes.data(), 46, &m));
        return m;
    }();
    const uint32_t start = net_.now;
    coop_end_flight();
    EXPECT_EQ(net_.now, start) << "the joiner goes on at once";
    const auto sent = net_.SentOfKind(COOP_PILOT_STEPS, 0);
    // One message for each of the 21 steps flown, and the one that ends the flight.
    ASSERT_EQ(sent.size(), 22u);
    CoopPilotSteps end{};
    ASSERT_TRUE(DecodeCoopPilotSteps(sent.back().bytes.data(), 46, &end));
    EXPECT_EQ(end.first, 21u);
    EXPECT_EQ(end.count, 4);
    EXPECT_EQ(end.digest_step, 0u) << "the sum of step 20 went with step 21's message";
    // The commands made for steps 21 to 23, and none yet for step 24.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(end.command[i].yaw, flown.command[i + 1].yaw) << i;
    // A command is made three steps ahead, so step 21's was made at step 18: 18 % 7 + 1 = 5. Step
    // 24's would have been made at step 21, which isn't flown, so it stays 0.
    EXPECT_EQ(end.command[0].yaw, int8_t(18 % 7 + 1));
    EXPECT_EQ(end.command[3].yaw, 0);
}

TEST_F(CoopLockstep, AStoppedFlightEndsWithoutAWord) {
    StartJoiner2();
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(Step(), 1);
    ExchangeWaitingOut(); // the host is lost: the flight stops
    const size_t before = net_.sent.size();
    const uint32_t start = net_.now;
    coop_end_flight();
    EXPECT_EQ(net_.sent.size(), before);
    EXPECT_EQ(net_.now, start);
}

TEST_F(CoopLockstep, APilotSendingOnlyStepsFarAheadEndsTheFlightAfter60Seconds) {
    StartHost(2);
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(Step(), 1);
    // It keeps talking (so it is never quiet) but never about step 3.
    std::function<void()> chatter = [this, &chatter] {
        // Step 1000 is far outside the window of 32, so the command is dropped; still, the message
        // counts as a sign of life, and one a second keeps the pilot from going quiet. What ends
        // the flight is the 60 s bound on the step itself.
        Deliver(1, PilotSteps(1000, {Yaw(1)}));
        net_.At(net_.now + 1000, chatter);
    };
    chatter();
    const std::string log = ExchangeWaitingOut();
    EXPECT_NE(log.find("co-op: waiting for the other pilots"), std::string::npos);
    EXPECT_EQ(log.find("gone quiet"), std::string::npos);
    EXPECT_EQ(coop_result_text(), nullptr); // no message
    // The chatter sets itself up again without end and refers to a local of this test.
    net_.events.clear();
}

TEST_F(CoopLockstep, AClosedLobbyEndsAWaitAtOnce) {
    StartHost(2);
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(Step(), 1);
    // Set to fall in the middle of the wait. Without a look at the lobby's state the exchange
    // would go on for its full 60 s.
    net_.At(net_.now + 40, [this] { net_.lobby = COOPNET_CLOSED; });
    const uint32_t before = net_.now;
    EXPECT_EQ(coop_exchange(), 0);
    EXPECT_LT(net_.now - before, 100u);
}

TEST_F(CoopLockstep, AStepRelayedJustBeforeTheLobbyClosedStillCounts) {
    StartJoiner2();
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(Step(), 1);
    // A host whose flight ended left the game: the lobby relayed its last step, then said so.
    net_.before_lobby_read = [this] {
        Deliver(0, SharedSteps(3, 1));
        net_.lobby = COOPNET_CLOSED;
    };
    // The hook puts step 3 in the inbox and closes the lobby at the moment its state is read. A
    // wait that gave up on seeing it closed would miss that step, so the inbox has to be emptied
    // once more after the look.
    const uint32_t before = net_.now;
    EXPECT_EQ(Step(), 1) << "the step the lobby carried before its word is flown";
    // Nothing can come after the word: the next step's wait ends at once.
    testing::internal::CaptureStderr();
    EXPECT_EQ(coop_exchange(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("co-op: no word from the host"),
              std::string::npos);
    EXPECT_LT(net_.now - before, 100u);
}

TEST_F(CoopLockstep, TheWaitingLineComesOnceAfter1500Ms) {
    StartHost(2);
    // The condition is a plain function with a `void*`, so the time it compares with is handed
    // over in a struct.
    struct Until {
        uint32_t when;
    } until{net_.now + 4000};
    testing::internal::CaptureStderr();
    EXPECT_EQ(coop_wait_until([](void* a) { return g_net->now >= static_cast<Until*>(a)->when ? 1 : 0; },
                              &until, 60000, "the test"),
              1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(log, "co-op: waiting for the test\n"), 1) << log;
    // 1400 ms of waiting says nothing.
    until.when = net_.now + 1400;
    testing::internal::CaptureStderr();
    coop_wait_until([](void* a) { return g_net->now >= static_cast<Until*>(a)->when ? 1 : 0; },
                    &until, 60000, "the test");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(CoopLockstep, AJoinerThatLosesTheHostEndsTheFlightWithItsReason) {
    StartJoiner2();
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(Step(), 1) << "the neutral steps need no host";
    const std::string log = ExchangeWaitingOut();
    EXPECT_NE(log.find("co-op: waiting for the host\n"), std::string::npos);
    EXPECT_NE(log.find("co-op: no word from the host: the flight ends\n"), std::string::npos);
    ASSERT_NE(coop_result_text(), nullptr);
    EXPECT_STREQ(coop_result_text(), "Lost the host, so the flight ended.");
    // Stopped: the next exchange fails at once, and so does the frame.
    const uint32_t then = net_.now;
    EXPECT_EQ(coop_exchange(), 0);
    EXPECT_EQ(net_.now, then);
}

// ---- The joiner's messages ----

TEST_F(CoopLockstep, AJoinerSendsItsCommandsAheadAndADigestEvery20Steps) {
    StartJoiner2();
    // Taken before the first step, which is good for step 20 as well because nothing here changes
    // the game's state.
    const uint32_t digest = StateDigest();
    for (uint32_t s = 0; s < 25; ++s) {
        if (s >= 3) Deliver(0, SharedSteps(s, 1));
        StepRecord live;
        ClearStepRecord(&live);
        live.yaw = int16_t(s % 7);
        uint8_t bytes[STEP_INPUT_SIZE_BYTES];
        EncodeStepInputs(live, bytes);
        replay_load_step_inputs(bytes);
        ASSERT_EQ(Step(), 1) << s;
    }
    const auto steps = net_.SentOfKind(COOP_PILOT_STEPS, 0);
    ASSERT_EQ(steps.size(), 25u);
    for (uint32_t s = 0; s < 25; ++s) {
        CoopPilotSteps m{};
        ASSERT_TRUE(DecodeCoopPilotSteps(steps[s].bytes.data(), 46, &m));
        EXPECT_EQ(m.first, s);
        EXPECT_EQ(m.count, 4);
        EXPECT_EQ(m.command[3].yaw, int8_t(s % 7)) << s; // made this step, for step s + 3
        // Entry 0 is the command for the message's own step, made three steps before: at step 9 it
        // is 6 % 7 = 6. For steps 0 to 2 there was no earlier step to make one, so it is 0.
        const int8_t made = s >= 3 ? int8_t((s - 3) % 7) : 0;
        EXPECT_EQ(m.command[0].yaw, made) << s;
        // A step's sum goes out with the next step's message, so of these 25 messages just one has
        // a sum.
        const bool with_digest = s == 21; // the digest of step 20
        EXPECT_EQ(m.digest_step, with_digest ? 20u : 0u) << s;
        if (with_digest) {
            EXPECT_EQ(m.digest, digest);
        }
    }
}

TEST_F(CoopLockstep, TheTestSwitchesMakeAJoinerDriftOrFallSilent) {
    // Both switches are set before the start. From step 40 the reported sum is off by one bit, and
    // from step 50 nothing is sent; step 20's sum, before either, must still be right.
    setenv("SR1_PRISM_COOP_TEST_DRIFT", "40", 1);
    setenv("SR1_PRISM_COOP_TEST_SILENT", "50", 1);
    StartJoiner2();
    const uint32_t digest = StateDigest();
    for (uint32_t s = 0; s < 55; ++s) {
        if (s >= 3) Deliver(0, SharedSteps(s, 1));
        // The joiner flies on while it is silent, because what it waits for is the host's shared
        // steps and those keep coming.
        ASSERT_EQ(Step(), 1) << s;
    }
    const auto steps = net_.SentOfKind(COOP_PILOT_STEPS, 0);
    ASSERT_EQ(steps.size(), 50u) << "nothing from step 50 on";
    CoopPilotSteps at21{}, at41{};
    ASSERT_TRUE(DecodeCoopPilotSteps(steps[21].bytes.data(), 46, &at21));
    ASSERT_TRUE(DecodeCoopPilotSteps(steps[41].bytes.data(), 46, &at41));
    EXPECT_EQ(at21.digest, digest);
    EXPECT_EQ(at41.digest_step, 40u);
    EXPECT_EQ(at41.digest, digest ^ 1);
}

// ---- The sums check ----

TEST_F(CoopLockstep, ADigestForAStepNotYetReachedIsComparedLater) {
    StartHost(3);
    const uint32_t digest = StateDigest();
    // Flies up to and including step `last`, feeding both joiners' commands, and returns false at
    // the first step that fails. That step has still been counted, as `Step` ends it either way.
    auto run_to = [&](uint32_t last) {
        while (replay_step_number() <= last) {
            const uint32_t s = replay_step_number();
            Deliver(1, PilotSteps(s, {Yaw(0), Yaw(0), Yaw(0), Yaw(0)}));
            Deliver(2, PilotSteps(s, {Yaw(0), Yaw(0), Yaw(0), Yaw(0)}));
            if (Step() != 1) return false;
        }
        return true;
    };
    ASSERT_TRUE(run_to(30));
    // Pilot 1 reports step 40 rightly, pilot 2 wrongly; the host is at step 31.
    Deliver(1, PilotSteps(31, {Yaw(0), Yaw(0), Yaw(0), Yaw(0)}, 40, digest));
    // Both sums are for step 40 while the host is at 31, so they have to be kept until it has its
    // own. Flipping one bit is enough to make pilot 2's wrong.
    Deliver(2, PilotSteps(31, {Yaw(0), Yaw(0), Yaw(0), Yaw(0)}, 40, digest ^ 1));
    coop_poll_messages();
    EXPECT_EQ(coop_stopped(), 0);
    testing::internal::CaptureStderr();
    // The result is left unread: this run is meant to be cut short by the stop.
    run_to(41);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(coop_stopped(), 1);
    EXPECT_EQ(replay_step_number(), 42u) << "compared at step 41, when step 40's digest came";
    EXPECT_NE(log.find("co-op: pilot 2's mission differs from the host's at step 40: stopping "
                       "the flight\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("pilot 1's mission differs"), std::string::npos);
    EXPECT_EQ(CountLines(log, "recent: the host: a player's mission differs"), 1);
    // Both joiners are told, also the one whose sum was right, since the flight ends for the whole
    // wing.
    for (int seat : {1, 2}) {
        const auto differ = net_.SentOfKind(COOP_MISSIONS_DIFFER, seat);
        ASSERT_EQ(differ.size(), 1u) << seat;
        EXPECT_EQ(differ[0].bytes, Word(COOP_MISSIONS_DIFFER, 40));
    }
    ASSERT_NE(coop_result_text(), nullptr);
    EXPECT_STREQ(coop_result_text(), "The PCs' missions drifted apart, so the flight stopped.");
}

TEST_F(CoopLockstep, SeveralMissionsDifferMessagesDumpOnceAndTheFirstReasonStays) {
    StartJoiner2();
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(Step(), 1);
    // While the joiner waits for step 3, the host says the missions differ, three times.
    net_.At(net_.now + 500, [this] {
        for (int i = 0; i < 3; ++i)
            Deliver(0, Word(COOP_MISSIONS_DIFFER, 20));
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(coop_exchange(), 0);
    Deliver(0, Word(COOP_MISSIONS_DIFFER, 20));
    coop_poll_messages();
    const std::string log = testing::internal::GetCapturedStderr();
    // Each of the four messages gets its own log line, but the dump of recent steps comes with the
    // first alone.
    EXPECT_EQ(CountLines(log, "recent: a player: the host says the missions differ"), 1) << log;
    EXPECT_EQ(CountLines(log, "co-op: the host says our missions differ: stopping the flight\n"),
              4);
    // The wait ended for the stop, which also lost the host: the first reason is kept.
    EXPECT_NE(log.find("co-op: no word from the host"), std::string::npos);
    EXPECT_STREQ(coop_result_text(), "The PCs' missions drifted apart, so the flight stopped.");
    coop_clear_result_text();
    EXPECT_EQ(coop_result_text(), nullptr);
}

TEST_F(CoopLockstep, AFrameExchangesBetweenItsPassesAndEndsTheFlightOnceStopped) {
    StartJoiner2();
    EXPECT_EQ(coop_lockstep_frame(), 0);
    EXPECT_EQ(coop_input_pass(), 0);
    EXPECT_EQ(net_.SentOfKind(COOP_PILOT_STEPS, 0).size(), 1u);
    // Ends the step by hand, as `Step` would do a second exchange.
    replay_end_step();
    Deliver(0, Word(COOP_MISSIONS_DIFFER, 20));
    testing::internal::CaptureStderr();
    coop_poll_messages();
    // -1 tells the flight loop to end the flight; 0, as above, lets it go on. The input pass must
    // be back at 0 in both cases, or the key filter would go on holding keys back.
    EXPECT_EQ(coop_lockstep_frame(), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(coop_input_pass(), 0);
    EXPECT_EQ(net_.SentOfKind(COOP_PILOT_STEPS, 0).size(), 1u) << "a stopped flight sends nothing";
}

// ---- The key filter ----

TEST_F(CoopLockstep, EachPassLetsItsOwnKeysThrough) {
    struct Case {
        int key;
        int ctrl;
        bool local;
    };
    const Case keys[] = {
        {XT_ESCAPE, 0, true}, {XT_P, 0, true},          {XT_V, 0, true},
        {XT_F1, 0, true},     {XT_F10, 0, true},        {XT_F10 + 1, 0, false},
        {XT_MINUS, 1, true},  {XT_MINUS, 0, false},     {XT_EQUALS, 1, true},
        {XT_S, 1, true},      {XT_S, 0, false},         {XT_J, 1, true},
        {XT_M, 1, true},      {XT_KEYPAD_MINUS, 1, true}, {XT_KEYPAD_PLUS, 1, true},
        {XT_KEYPAD_PLUS, 0, false}, {XT_SPACE, 1, false}, {XT_T, 0, false},
    };
    // Pass 0 lets any key through, pass 1 the local ones and pass 2 the others, so no key acts in
    // both; 255 stands for a key held back. With Ctrl, XT_S comes through in pass 1 and is 255 in
    // pass 2; without Ctrl it is the other way round. A code with 0x80 added, a key's release,
    // comes through in each pass.
    for (const Case& c : keys) {
        coop_set_input_pass(0);
        EXPECT_EQ(coop_filter_key(c.key, c.ctrl), c.key);
        coop_set_input_pass(1);
        EXPECT_EQ(coop_filter_key(c.key, c.ctrl), c.local ? c.key : 255) << c.key << " " << c.ctrl;
        EXPECT_EQ(coop_filter_key(c.key | 0x80, c.ctrl), c.key | 0x80);
        coop_set_input_pass(2);
        EXPECT_EQ(coop_filter_key(c.key, c.ctrl), c.local ? 255 : c.key) << c.key << " " << c.ctrl;
        EXPECT_EQ(coop_filter_key(c.key | 0x80, c.ctrl), c.key | 0x80);
    }
    // The pass is shared state, and one left at 2 would swallow local keys afterwards.
    coop_set_input_pass(0);
}

// ---- Each flight of a game agreed ----

TEST_F(CoopLockstep, TheHostAgreesEachLaterFlightsSeedFromEmptyRings) {
    StartHost(2, 0x1111);
    for (uint32_t s = 0; s < 10; ++s) {
        Deliver(1, PilotSteps(s, {Yaw(2), Yaw(2), Yaw(2), Yaw(2)}));
        ASSERT_EQ(Step(), 1);
    }
    // From here on `sent` holds flight 2's messages alone, so the launches can be counted.
    net_.sent.clear();
    // The joiner is ready for flight 2 a second later. Flight 1's last commands still come.
    net_.At(net_.now + 1000, [this] {
        // These commands for steps 10 to 13 arrive while flight 2 is being agreed, and their step
        // numbers would be valid in it. They must be thrown away, which is why the check below
        // goes up to step 13.
        Deliver(1, PilotSteps(10, {Yaw(6), Yaw(6), Yaw(6), Yaw(6)}));
        Deliver(1, Word(COOP_READY, 2));
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(coop_start(0x2222), 0x2222u);
    const std::string log = testing::internal::GetCapturedStderr();
    replay_reset_state(); // the flight's steps count from 0 again
    EXPECT_NE(log.find("co-op: started: 2 pilots, this PC flies pilot 0, seed 00002222"),
              std::string::npos)
        << log;
    const auto launches = net_.SentOfKind(COOP_LAUNCH, 1);
    ASSERT_GE(launches.size(), 1u);
    CoopLaunch launch{};
    ASSERT_TRUE(DecodeCoopLaunch(launches[0].bytes.data(), 382, &launch));
    EXPECT_EQ(launch.sortie, 2u);
    EXPECT_EQ(launch.seed, 0x2222u);
    EXPECT_EQ(launch.mask, 3);
    for (uint32_t s = 0; s < 14; ++s) {
        EXPECT_FALSE(coop_shared_step_held(s)) << s;
        EXPECT_FALSE(coop_pilot_command_held(1, s)) << s;
    }
    // The step the joiner's late ready asks for again.
    Deliver(1, Word(COOP_READY, 2));
    coop_poll_messages();
    // A ready that comes after the launch means the joiner may not have got it, so it is answered
    // with one more copy.
    EXPECT_EQ(net_.SentOfKind(COOP_LAUNCH, 1).size(), launches.size() + 1);
    // Flight 2 waits for the joiner's commands of its own steps, not flight 1's.
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(Step(), 1);
    // Yaw 5 is used nowhere in flight 1, whose commands turn by 2 and 6, so finding it shows that
    // the step was flown with flight 2's own command.
    net_.At(net_.now + 200, [this] { Deliver(1, PilotSteps(3, {Yaw(5)})); });
    const uint32_t before = net_.now;
    ASSERT_EQ(Step(), 1);
    EXPECT_GE(net_.now - before, 200u);
    EXPECT_EQ(coop_pilot_command(1).yaw, 5);
}

TEST_F(CoopLockstep, AJoinerTakesEachLaterFlightsSeedFromTheHost) {
    StartJoiner2(0x1111);
    for (uint32_t s = 0; s < 8; ++s) {
        if (s >= 3) Deliver(0, SharedSteps(s - 3, 4, Yaw(1)));
        ASSERT_EQ(Step(), 1);
    }
    net_.sent.clear();
    // Flight 1's last shared steps still arrive, before and during the start of flight 2.
    Deliver(0, SharedSteps(3, 4, Yaw(7)));
    net_.At(net_.now + 100, [this] { Deliver(0, SharedSteps(4, 4, Yaw(7))); });
    net_.At(net_.now + 600, [this] { Deliver(0, Launch(2, 0x2222, 3)); });
    testing::internal::CaptureStderr();
    EXPECT_EQ(coop_start(0x9999), 0x2222u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("seed 00002222"), std::string::npos) << log;
    replay_reset_state();
    const auto readies = net_.SentOfKind(COOP_READY, 0);
    ASSERT_GE(readies.size(), 3u); // at 0, 200 and 400 ms at least
    EXPECT_LE(readies.size(), 4u);
    EXPECT_EQ(readies[0].bytes, Word(COOP_READY, 2));
    for (uint32_t s = 0; s < 8; ++s)
        EXPECT_FALSE(coop_shared_step_held(s)) << "flight 1's step " << s << " is held";
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(Step(), 1);
    // Brings steps 0 to 3 of flight 2; the yaw of 3 at step 3 shows that it is this message that
    // is flown, not one of flight 1's with 7.
    Deliver(0, SharedSteps(0, 4, Yaw(3)));
    ASSERT_EQ(Step(), 1);
    EXPECT_EQ(coop_pilot_command(1).yaw, 3);
}

TEST_F(CoopLockstep, AJoinerLeftOutOfALaterFlightFliesAlone) {
    StartJoiner2(0x1111);
    // Mask 1 names the host alone. The launch is for the right flight, but seat 1 isn't in it, so
    // the joiner keeps its own seed and leaves the lobby.
    net_.At(net_.now + 300, [this] { Deliver(0, Launch(2, 0x2222, 1)); });
    testing::internal::CaptureStderr();
    EXPECT_EQ(coop_start(0x9999), 0x9999u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("co-op: the wing launched without this PC: flying alone"),
              std::string::npos)
        << log;
    EXPECT_EQ(coop_net_role(), 0);
    EXPECT_EQ(net_.stopped, 1);
}

// ---- Sorties ----

// A launch with this PC's own campaign state, as a host in the same place would pack it.
std::vector<uint8_t> HostsLaunch(uint32_t number, uint32_t seed, uint8_t mask) {
    std::vector<uint8_t> out = Launch(number, seed, mask);
    // The state starts after the ten bytes of kind, number, seed and mask. It is packed from the
    // game's globals as they are at the call, so these must be set beforehand.
    coop_pack_campaign_state(out.data() + 10);
    return out;
}

// Three pilots are entered, seats 0 to 2. Two fly in the launches with mask 0b011, where seat 2 is
// the one who didn't come.
CoopSortie TwoPilotSortie() {
    CoopSortie sortie{};
    sortie.number = 4001;
    sortie.pilot_count = 3;
    sortie.present = 0b111;
    sortie.series = 2;
    sortie.mission = 1;
    std::snprintf(sortie.series_name, sizeof sortie.series_name, "Duviro System");
    return sortie;
}

TEST_F(CoopLockstep, TheSortieHostLaunchesThoseReadyAndWithoutThoseWhoDidntCome) {
    coop_set_on(1);
    coop_set_net_role(1);
    coop_set_lobby_seat(0, 3);
    net_.lobby = COOPNET_LAUNCHED;
    const CoopSortie sortie = TwoPilotSortie();
    coop_set_sortie(&sortie);
    // The ready for 4000 must not count. The one for 4001 puts seat 1 in, while seat 2 never
    // answers, so the host waits out its two minutes.
    net_.At(net_.now + 500, [this] {
        Deliver(1, Word(COOP_READY, 4000)); // another sortie's
        Deliver(1, Word(COOP_READY, 4001));
    });
    standin_log_begin();
    testing::internal::CaptureStderr();
    const uint32_t start = net_.now;
    EXPECT_EQ(coop_start(0x5151), 0x5151u);
    const std::string log = testing::internal::GetCapturedStderr();
    standin_log_end();
    EXPECT_GT(net_.now - start, 119999u);
    EXPECT_LT(net_.now - start, 120010u);
    EXPECT_NE(log.find("co-op: launching without the pilots who didn't come (3 of 7)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("co-op: sortie 4001: go, pilots 3, this PC flies pilot 0, seed 00005151"),
              std::string::npos);
    const auto launches = net_.SentOfKind(COOP_LAUNCH);
    // One launch, to seat 1: none goes to seat 2, which never said ready. The numbers in the log
    // are masks: 3 is 0b011, of the 7 that the sortie expected.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].seat, 1);
    const auto want = Launch(4001, 0x5151, 3);
    // Just the ten-byte head is compared, as `Launch` leaves the campaign state zero while the
    // host sends its own.
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + 10, launches[0].bytes.begin()));
    EXPECT_EQ(coop_present_mask(), 3u);
    const auto calls = standin_log_calls();
    const auto panels = std::count(calls.begin(), calls.end(), "lobby_draw_wait_panel");
    // Two minutes at 50 ms are 2400 draws; the bounds allow for a few more or less. The last call
    // recorded must be the one that hides the panel, so that it doesn't stay up once the wait is
    // over.
    EXPECT_GE(panels, 2390); // every 50 ms of the two minutes
    EXPECT_LE(panels, 2401);
    EXPECT_EQ(calls.back(), "lobby_hide_wait_panel");
    // The sortie is a local of this test, so it is unset before it goes.
    coop_set_sortie(nullptr);
}

TEST_F(CoopLockstep, TheSortieJoinerSaysReadyUntilTheLaunchAndKnowsWhenItIsLeftOut) {
    struct Case {
        const char* what;
        std::vector<uint8_t> launch; // empty: none comes
        int lobby_after;             // a lobby state at 1 s, or -1
        uint32_t seed;
        const char* result;
    };
    // This PC has seat 1: mask 0b011 includes it and 0b101 doesn't. A launch for sortie 4000
    // counts for nothing, so that case must end exactly as the one with no launch.
    const Case cases[] = {
        {"launched", HostsLaunch(4001, 0x7777, 0b011), -1, 0x7777, nullptr},
        {"left out", Launch(4001, 0x7777, 0b101), -1, 0x3333, "The wing launched without you."},
        {"another sortie's launch", Launch(4000, 0x7777, 0b011), -1, 0x3333,
         "The host never reached the mission."},
        {"no launch", {}, -1, 0x3333, "The host never reached the mission."},
        {"the lobby closes", {}, COOPNET_CLOSED, 0x3333, "The host never reached the mission."},
    };
    for (const Case& c : cases) {
        ResetCoopState();
        net_ = FakeNet{};
        coop_set_net_port(&kFakePort);
        coop_set_on(1);
        coop_set_net_role(2);
        coop_set_lobby_seat(1, 3);
        net_.lobby = COOPNET_LAUNCHED;
        const CoopSortie sortie = TwoPilotSortie();
        coop_set_sortie(&sortie);
        // The event refers to `c`, which lives as long as the table; `net_` is made anew for each
        // case, so none is left over from the one before.
        if (!c.launch.empty())
            net_.At(net_.now + 1000, [this, &c] { Deliver(0, c.launch); });
        if (c.lobby_after >= 0)
            net_.At(net_.now + 1000, [this, &c] { net_.lobby = c.lobby_after; });
        testing::internal::CaptureStderr();
        const uint32_t start = net_.now;
        EXPECT_EQ(coop_start(0x3333), c.seed) << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        const uint32_t waited = net_.now - start;
        if (c.result) {
            ASSERT_NE(coop_result_text(), nullptr) << c.what;
            EXPECT_STREQ(coop_result_text(), c.result) << c.what;
            EXPECT_EQ(coop_stopped(), 1) << c.what;
            EXPECT_EQ(coop_exchange(), 0) << "the flight ends at its first frame";
        } else {
            EXPECT_EQ(coop_result_text(), nullptr) << c.what;
            EXPECT_EQ(coop_stopped(), 0);
        }
        // These two cases have nothing to end the wait and must last the full 150 s; the others
        // end with the event at 1 s. The labels are compared as text, so renaming a case in the
        // table means renaming it here.
        if (std::string(c.what) == "another sortie's launch" || std::string(c.what) == "no launch")
            EXPECT_GT(waited, 149999u) << c.what;
        else
            EXPECT_LT(waited, 1100u) << c.what;
        // Ready every 200 ms to seat 0 with the sortie's number.
        const auto readies = net_.SentOfKind(COOP_READY, 0);
        ASSERT_FALSE(readies.empty());
        EXPECT_EQ(readies[0].bytes, Word(COOP_READY, 4001));
        // The first ready goes out at once and then one every 200 ms: about 750 in 150 s, about 5
        // in the one second of the other cases, give or take 2.
        EXPECT_NEAR(double(readies.size()), waited / 200.0, 2.0) << c.what;
        coop_set_sortie(nullptr);
    }
}

} // namespace
