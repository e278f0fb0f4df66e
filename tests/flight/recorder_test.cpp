// The recorder and replayer in process: flights of a small deterministic step (the player's
// input and the recorded generator move the player ship) recorded to a file and replayed from
// it, with the files damaged in the ways that matter.
#include "coop/coop_services.h"
#include "coop/recorder.h"
#include "flight/coop.h"
#include "flight/flight_keys.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "platform/event_queue.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

int s_live_step = 0;
int s_extra_actions = 0; // guns fired on top of the script in each live step
uint8_t s_view_key = 0; // a key every live step presses; 0: the script's own

// The live input of step s_live_step: a turn, a key now and then, throttle steps and guns.
void ScriptedLiveInput() {
    const int i = s_live_step;
    cLastFlightKey = cFlightKey;
    for (int a = 0; a < 3; ++a)
        asPilotInputExtra[a] = asPilotInput[a];
    asPilotInput[PILOT_YAW] = int16_t(i % 5 - 2);
    asPilotInput[PILOT_PITCH] = int16_t(i % 3 - 1);
    cFlightKey = s_view_key ? s_view_key : (i % 7 == 0 ? 57 : 0x80);
    if (i % 4 == 1) ThrottlePlayer(i % 3 - 1);
    if (i % 6 == 0) FirePlayerGuns();
    for (int k = 0; k < s_extra_actions; ++k)
        FirePlayerGuns();
}

// The step's input as the flight takes it, with the script in place of the live controls.
void StepInput() {
    if (replay_step_input()) return;
    ScriptedLiveInput();
    StepRecord live;
    ClearStepRecord(&live);
    FillStepInput(&live);
    replay_live_step(live);
}

// The step's input as a flight with its own input block takes it: the block's first byte is the
// yaw, live from the script (shifted by s_own_input_shift steps) or the recorded one.
int s_own_input_shift = 0;
void OwnStepInput() {
    uint8_t block[STEP_INPUT_BLOCK_PAYLOAD_BYTES] = {};
    block[0] = uint8_t(int8_t((s_live_step + s_own_input_shift) % 5 - 2));
    replay_step_input_block(block);
    asPilotInput[PILOT_YAW] = int8_t(block[0]);
    StepRecord live;
    ClearStepRecord(&live);
    FillStepInput(&live);
    replay_live_step(live);
}

// The step: the player's ship moves with the stick and the key, the generator stirs it.
void StubStep() {
    aShipPosition[0].x += asPilotInput[PILOT_YAW] * 256;
    aShipPosition[0].y += (cFlightKey & 0x7F) + asPilotInput[PILOT_PITCH];
    aShipVelocity[0].z += RandomBetween(0, 9);
    nSpaceFrame = int16_t(nSpaceFrame + 1);
}

class Recorder : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        saved_ = *replay_flight();
        ReplayFlight flight = saved_;
        flight.simulate_step = StubStep;
        replay_set_flight(flight);
        for (const char* name : kVariables)
            unsetenv(name);
        replay_reset_state();
        s_extra_actions = 0;
        s_view_key = 0;
    }
    void TearDown() override {
        replay_reset_state();
        for (const char* name : kVariables)
            unsetenv(name);
        replay_set_flight(saved_);
        ResetSimRandomForTest();
        GameStateTest::TearDown();
    }
    // A new run of the program: the recorder reads its environment again.
    static void NewRun(const char* replay, const char* record) {
        replay_reset_state();
        if (replay)
            setenv("SR1_PRISM_FLIGHT_REPLAY", replay, 1);
        else
            unsetenv("SR1_PRISM_FLIGHT_REPLAY");
        if (record)
            setenv("SR1_PRISM_FLIGHT_RECORD", record, 1);
        else
            unsetenv("SR1_PRISM_FLIGHT_RECORD");
    }
    // One flight of `steps` steps from the same start; its log. `after_input` runs in each step
    // once its input is in place. With `own_input` the flight hands the recorder its own input
    // block each step (the yaw it turns by) instead of the step record's.
    static std::string Fly(int steps, const std::function<void()>& after_input = {},
                           bool own_input = false) {
        testing::internal::CaptureStderr();
        ClearAllObjectSlots();
        aeObjectClass[0] = CLASS_FIGHTER;
        aShipPosition[0] = {};
        aShipVelocity[0] = {};
        asObjectCounter[0] = 0; // no guns: a fired volley only counts as the action
        asShipMaxSpeed[0] = 100;
        anShipSpeed[0] = 0;
        nSpaceFrame = 0;
        cFlightKey = cLastFlightKey = 0x80;
        replay_set_step_input_flight(own_input ? 1 : 0);
        replay_choose_flight_seed();
        replay_begin_flight();
        for (s_live_step = 0; s_live_step < steps; ++s_live_step) {
            if (own_input)
                OwnStepInput();
            else
                StepInput();
            if (after_input) after_input();
            StubStep();
            replay_end_step();
        }
        replay_end_flight();
        replay_set_step_input_flight(0);
        return testing::internal::GetCapturedStderr();
    }
    static bool Has(const std::string& log, const std::string& text) {
        return log.find(text) != std::string::npos;
    }
    static size_t StepAt(int step) { return 156 + 220 * size_t(step); }

    TempDir dir_;
    std::string file_ = dir_ / "flight.rec";

  private:
    static constexpr const char* kVariables[] = {
        "SR1_PRISM_FLIGHT_REPLAY", "SR1_PRISM_FLIGHT_RECORD", "SR1_PRISM_FLIGHT_REPLAY_VIEWS",
        "SR1_PRISM_FLIGHT_SUMS", "SR1_PRISM_FLIGHT_TRACE_STEPS"};
    ReplayFlight saved_{};
};

TEST_F(Recorder, RecordedFlightReplaysEveryStep) {
    NewRun(nullptr, file_.c_str());
    const std::string recorded = Fly(40);
    EXPECT_TRUE(Has(recorded, "replay: recording to " + file_)) << recorded;
    const FixedVector end = aShipPosition[0];
    const int32_t speed = anShipSpeed[0];
    const std::string bytes = ReadFile(file_);
    ASSERT_EQ(bytes.size(), StepAt(40));
    EXPECT_EQ(bytes.compare(0, 4, "SRRP"), 0);
    // A throttle step is one action of kind 1, not a second for the speed change it makes.
    StepRecord step1{};
    ASSERT_TRUE(DecodeStepRecord(reinterpret_cast<const uint8_t*>(&bytes[StepAt(1)]), &step1));
    ASSERT_EQ(step1.action_count, 1);
    EXPECT_EQ(step1.actions[0].kind, uint32_t(ACTION_THROTTLE));
    EXPECT_EQ(step1.actions[0].value, 0);

    NewRun(file_.c_str(), nullptr);
    const std::string replayed = Fly(40);
    EXPECT_TRUE(Has(replayed, "replay: playing " + file_)) << replayed;
    EXPECT_TRUE(Has(replayed, "replay: all 40 steps matched")) << replayed;
    EXPECT_FALSE(Has(replayed, "differs")) << replayed;
    EXPECT_EQ(aShipPosition[0].x, end.x);
    EXPECT_EQ(aShipPosition[0].y, end.y);
    EXPECT_EQ(anShipSpeed[0], speed);
}

// One recorded input changed at step 5: steps 5 on differ, three are described, and the summary
// names the first.
TEST_F(Recorder, ChangedInputNamesTheFirstDifferingStep) {
    NewRun(nullptr, file_.c_str());
    Fly(12);
    std::string bytes = ReadFile(file_);
    bytes[StepAt(5) + 8] = 2; // step 5's yaw, 2 for -2
    bytes[StepAt(5) + 9] = 0;
    ASSERT_TRUE(WriteFile(file_, bytes));
    NewRun(file_.c_str(), nullptr);
    const std::string log = Fly(12);
    EXPECT_TRUE(Has(log, "replay: step 5 (frame 6) differs: the player's place aShipPosition\n"))
        << log;
    EXPECT_TRUE(Has(log, "replay: step 7 (frame 8) differs:")) << log;
    EXPECT_FALSE(Has(log, "replay: step 8 (frame 9) differs")) << log;
    EXPECT_TRUE(Has(log, "replay: 5 steps matched, 7 differed, the first at step 5")) << log;
}

TEST_F(Recorder, TwoFlightsInOneFile) {
    NewRun(nullptr, file_.c_str());
    Fly(10);
    Fly(15);
    ASSERT_EQ(ReadFile(file_).size(), StepAt(10) + StepAt(15));
    NewRun(file_.c_str(), nullptr);
    EXPECT_TRUE(Has(Fly(10), "replay: all 10 steps matched"));
    EXPECT_TRUE(Has(Fly(15), "replay: all 15 steps matched"));
    const std::string third = Fly(3);
    EXPECT_TRUE(Has(third, "replay: no flight left in the recording; flying live")) << third;
    EXPECT_FALSE(Has(third, "matched")) << third;
}

// A recording of more steps than are flown: the next flight finds a step where its header
// should be.
TEST_F(Recorder, RecordingLongerThanTheFlight) {
    NewRun(nullptr, file_.c_str());
    Fly(20);
    NewRun(file_.c_str(), nullptr);
    EXPECT_TRUE(Has(Fly(12), "replay: all 12 steps matched"));
    EXPECT_TRUE(Has(Fly(5), "replay: no flight left in the recording; flying live"));
}

// A recording that ends first: the flight goes on live from there, with no summary, and the next
// flight's header is found where the steps ended.
TEST_F(Recorder, RecordingShorterThanTheFlightThenTheNextFlight) {
    NewRun(nullptr, file_.c_str());
    Fly(8);
    Fly(6);
    NewRun(file_.c_str(), nullptr);
    const std::string first = Fly(11);
    EXPECT_TRUE(Has(first, "replay: the recording's flight ended at step 8 (8 steps matched, 0 "
                           "differed); flying live"))
        << first;
    EXPECT_FALSE(Has(first, "replay: all")) << first;
    // Live from step 8 on: the scripted input acts again.
    EXPECT_EQ(replay_current_step().yaw, int16_t(10 % 5 - 2));
    EXPECT_TRUE(Has(Fly(6), "replay: all 6 steps matched"));
}

// A flight with its own step input is recorded as version 6, each step record followed by its
// block, and replays from the blocks; a recording of the other kind of flight, or a block that
// is not its step's, only costs the replay.
TEST_F(Recorder, AFlightsOwnStepInputIsRecordedAfterEachStepAndReplayed) {
    const size_t per_step = STEP_RECORD_SIZE_BYTES + STEP_INPUT_BLOCK_SIZE_BYTES;
    NewRun(nullptr, file_.c_str());
    Fly(10, {}, true);
    const FixedVector end = aShipPosition[0];
    const std::string own = ReadFile(file_);
    ASSERT_EQ(own.size(), RECORDING_HEADER_SIZE_BYTES + 10 * per_step);
    EXPECT_EQ(own[4], char(RECORDING_VERSION_STEP_INPUT));
    EXPECT_EQ(own.compare(RECORDING_HEADER_SIZE_BYTES + STEP_RECORD_SIZE_BYTES, 4, "SINP"), 0);

    NewRun(file_.c_str(), nullptr);
    s_own_input_shift = 1; // live input that would steer otherwise
    const std::string replayed = Fly(10, {}, true);
    s_own_input_shift = 0;
    EXPECT_TRUE(Has(replayed, "replay: all 10 steps matched")) << replayed;
    EXPECT_EQ(aShipPosition[0].x, end.x) << "the recorded blocks steered, not the live ones";

    NewRun(file_.c_str(), nullptr);
    const std::string by_the_game = Fly(10);
    EXPECT_TRUE(Has(by_the_game, "the recorded flight had its own step input, this one has not; "
                                 "flying live"))
        << by_the_game;
    EXPECT_FALSE(Has(by_the_game, "matched")) << by_the_game;

    std::string damaged = own;
    damaged[RECORDING_HEADER_SIZE_BYTES + 3 * per_step + STEP_RECORD_SIZE_BYTES + 4] = 9;
    ASSERT_TRUE(WriteFile(file_, damaged));
    NewRun(file_.c_str(), nullptr);
    const std::string cut = Fly(10, {}, true);
    EXPECT_TRUE(Has(cut, "step 3 has no usable step input after it; flying live")) << cut;

    NewRun(nullptr, file_.c_str());
    Fly(4);
    NewRun(file_.c_str(), nullptr);
    const std::string by_own = Fly(4, {}, true);
    EXPECT_TRUE(Has(by_own, "the recorded flight had not its own step input, this one has; "
                            "flying live"))
        << by_own;
}

// A flight that notes its events between steps: event 1 nudges the player by its value;
// event 2 runs a scene of s_scene_length steps of its own (a replay ends it where the recording
// does). The flight's input is its own block, as with OwnStepInput.
int s_scene_length = 3;
int s_scene_steps = 0;
bool s_events_replaying = false;
void ApplyEvent(const StepEvent& e) {
    if (e.code == 1) aShipPosition[0].z += e.value;
    if (e.code != 2) return;
    for (int i = 0; i < (s_events_replaying ? 1000 : s_scene_length); ++i) {
        uint8_t block[STEP_INPUT_BLOCK_PAYLOAD_BYTES] = {};
        if (replay_begin_step(STEP_KIND_SCENE, block) < 0) break;
        StubStep();
        ++s_scene_steps;
        replay_end_step();
    }
}
// Live events act and are noted; a replay applies only the recorded ones.
void Act(const StepEvent& e) {
    if (replay_events_replayed()) return;
    replay_note_step_event(e);
    ApplyEvent(e);
}
const StepEventFlight kEventsFlight{[](const StepEvent* events, int count, char* why, size_t size) {
                                        for (int i = 0; i < count; ++i)
                                            if (events[i].code < 1 || events[i].code > 2) {
                                                std::snprintf(why, size, "event %d code %u", i,
                                                              unsigned(events[i].code));
                                                return 1;
                                            }
                                        return 0;
                                    },
                                    [](const StepEvent* events, int count) {
                                        s_events_replaying = true;
                                        for (int i = 0; i < count; ++i)
                                            ApplyEvent(events[i]);
                                        s_events_replaying = false;
                                    }};

TEST_F(Recorder, EventsBetweenStepsLeadTheirStepsAndReplayAtTheirPlace) {
    // Before step 2 a scene, before step 4 a nudge; after the last step the nudge that ends it.
    auto fly = [&](bool with_events) {
        testing::internal::CaptureStderr();
        ClearAllObjectSlots();
        aeObjectClass[0] = CLASS_FIGHTER;
        aShipPosition[0] = {};
        aShipVelocity[0] = {};
        nSpaceFrame = 0;
        s_scene_steps = 0;
        replay_set_step_input_flight(1);
        replay_set_step_event_flight(with_events ? &kEventsFlight : nullptr);
        replay_choose_flight_seed();
        replay_begin_flight();
        // Live the flight ends after 6 steps; a replay asks for steps while the recording holds
        // them (and so meets the events that ended it).
        const int steps = replay_events_replayed() ? 100 : 6;
        for (s_live_step = 0; s_live_step < steps; ++s_live_step) {
            if (s_live_step == 2) Act({2, 0, 0});
            if (s_live_step == 4) Act({1, 0, 77});
            uint8_t block[STEP_INPUT_BLOCK_PAYLOAD_BYTES] = {};
            block[0] = uint8_t(int8_t(s_live_step % 5 - 2));
            if (replay_begin_step(STEP_KIND_FLIGHT, block) < 0) break;
            asPilotInput[PILOT_YAW] = int8_t(block[0]);
            StubStep();
            replay_end_step();
        }
        Act({1, 0, 5});
        replay_end_flight();
        replay_set_step_event_flight(nullptr);
        replay_set_step_input_flight(0);
        return testing::internal::GetCapturedStderr();
    };
    NewRun(nullptr, file_.c_str());
    s_scene_length = 3;
    fly(true);
    const FixedVector end = aShipPosition[0];
    const std::string recorded = ReadFile(file_);
    EXPECT_EQ(recorded[4], char(RECORDING_VERSION_STEP_EVENTS));
    // Header; steps 0 and 1; the scene's 3 steps led by the scene's event; steps 2..5 (the nudge
    // before step 4); the closing nudge.
    const size_t unit =
        STEP_EVENTS_HEADER_BYTES + STEP_RECORD_SIZE_BYTES + STEP_INPUT_BLOCK_SIZE_BYTES;
    ASSERT_EQ(recorded.size(), RECORDING_HEADER_SIZE_BYTES + 9 * unit + 2 * STEP_EVENT_BYTES +
                                   STEP_EVENTS_HEADER_BYTES + STEP_EVENT_BYTES);
    StepEventsHeader head{};
    ASSERT_TRUE(DecodeStepEventsHeader(reinterpret_cast<const uint8_t*>(recorded.data()) +
                                           RECORDING_HEADER_SIZE_BYTES + 2 * unit,
                                       &head));
    EXPECT_EQ(head.step, 2u);
    EXPECT_EQ(head.kind, STEP_KIND_SCENE);
    EXPECT_EQ(head.count, 1u);
    ASSERT_TRUE(DecodeStepEventsHeader(reinterpret_cast<const uint8_t*>(recorded.data()) +
                                           recorded.size() - STEP_EVENTS_HEADER_BYTES -
                                           STEP_EVENT_BYTES,
                                       &head));
    EXPECT_EQ(head.step, 9u);
    EXPECT_EQ(head.kind, STEP_KIND_END);

    struct Case {
        const char* what;
        int scene_length; // what the live scene would fly
        bool with_events;
        const char* line;
        int scene_steps;
    };
    const Case cases[] = {
        {"the recorded scene's length, not the live one", 5, true, "replay: all 9 steps matched",
         3},
        {"a flight that notes no events", 3, false,
         "the recorded flight noted its events between steps, this one does not; flying live", 3},
    };
    for (const Case& c : cases) {
        NewRun(file_.c_str(), nullptr);
        s_scene_length = c.scene_length;
        const std::string log = fly(c.with_events);
        EXPECT_TRUE(Has(log, c.line)) << c.what << "\n" << log;
        EXPECT_EQ(s_scene_steps, c.scene_steps) << c.what;
        if (c.with_events) {
            EXPECT_EQ(aShipPosition[0].x, end.x) << c.what;
            EXPECT_EQ(aShipPosition[0].z, end.z) << c.what << ": the nudges, the closing one too";
        }
    }

    // A step of another kind where the recording holds a scene's: the scene takes none, and the
    // flight's step is no replay of it.
    std::string other = recorded;
    other[RECORDING_HEADER_SIZE_BYTES + 2 * unit + 8] = char(STEP_KIND_AUTOPILOT);
    ASSERT_TRUE(WriteFile(file_, other));
    NewRun(file_.c_str(), nullptr);
    const std::string log = fly(true);
    EXPECT_TRUE(Has(log, "step 2 is the autopilot's closing step in the recording, here the "
                         "flight's step; flying live"))
        << log;
    EXPECT_EQ(s_scene_steps, 0);
}

TEST_F(Recorder, BothVariablesOpenOnlyTheReplay) {
    NewRun(nullptr, file_.c_str());
    Fly(4);
    const std::string other = dir_ / "other.rec";
    NewRun(file_.c_str(), other.c_str());
    const std::string log = Fly(4);
    EXPECT_TRUE(Has(log, "replay: all 4 steps matched")) << log;
    EXPECT_FALSE(Has(log, "recording to")) << log;
    EXPECT_EQ(std::fopen(other.c_str(), "rb"), nullptr);
}

TEST_F(Recorder, AFailedWriteStopsTheRecordingWithAMessage) {
    NewRun(nullptr, "/dev/full");
    const std::string log = Fly(5);
    EXPECT_TRUE(Has(log, "replay: recording to /dev/full")) << log;
    EXPECT_TRUE(Has(log, "replay: can't write /dev/full")) << log;
    EXPECT_EQ(log.find("can't write"), log.rfind("can't write")) << "said once, then stopped";
    EXPECT_TRUE(Has(log, "flight: 5 steps")) << "the flight itself goes on";
    NewRun(nullptr, (dir_ / "no/such/folder/x.rec").c_str());
    EXPECT_TRUE(Has(Fly(2), "replay: can't write " + dir_ / "no/such/folder/x.rec"));
}

// Damaged recordings: each only costs the replay, with its message, and the flight flies live.
TEST_F(Recorder, DamagedRecordingsFlyLive) {
    NewRun(nullptr, file_.c_str());
    Fly(6);
    const std::string good = ReadFile(file_);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    auto with = [&](size_t at, char value) {
        std::string b = good;
        b[at] = value;
        return b;
    };
    std::string too_many_before = good;
    too_many_before[24] = char(0x00);
    too_many_before[25] = char(0x80); // 32768 steps before the flight
    std::string random(1000, 0);
    uint32_t state = 7;
    for (char& c : random)
        c = char(StepRandomLcg(&state));
    const Case cases[] = {
        {"empty", "", "replay: no flight left in the recording; flying live"},
        {"wrong magic", with(0, 'X'), "replay: no flight left in the recording; flying live"},
        {"version 3", with(4, 3), "replay: no flight left in the recording; flying live"},
        {"steps before out of range", too_many_before,
         "replay: no flight left in the recording; flying live"},
        {"cut inside the header", good.substr(0, 100), "a flight header cut short at 100"},
        {"random bytes", random, "replay: no flight left in the recording; flying live"},
        {"cut inside step 3", good.substr(0, StepAt(3) + 50), "step 3 cut short at 50 of 220"},
        {"axis out of range", with(StepAt(2) + 10, 40), "step 2 holds input out of range"},
        {"action kind 9", with(StepAt(5) + 28, 9), "step 5 holds input out of range"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(file_, c.bytes));
        NewRun(file_.c_str(), nullptr);
        const std::string log = Fly(6);
        EXPECT_TRUE(Has(log, c.message)) << c.what << "\n" << log;
        EXPECT_FALSE(Has(log, "replay: all")) << c.what << "\n" << log;
        EXPECT_TRUE(Has(log, "flight: 6 steps")) << c.what;
    }
    // The steps before a bad one were replayed; the rest came live.
    ASSERT_TRUE(WriteFile(file_, with(StepAt(2) + 10, 40)));
    NewRun(file_.c_str(), nullptr);
    Fly(6);
    EXPECT_EQ(replay_current_step().yaw, int16_t(5 % 5 - 2));
}

// A flight of three co-op pilots: its recording is a co-op flight (version 5) whose block
// names the seats and whose steps each carry the commands that steered the other fighters; its
// replay takes the seats at mission start and hands each replayed step's commands back. A
// damaged block or commands record costs the replay, never the flight.
class CoopRecorder : public Recorder {
  protected:
    void SetUp() override {
        Recorder::SetUp();
        s_seats = {};
        s_seated = 0;
        ReplayFlight flight = *replay_flight();
        flight.coop_flight_block = [](CoopFlightBlock* out) {
            *out = {3, 1, 0x7, 0};
            return 1;
        };
        flight.coop_replay_seats = [](const CoopFlightBlock& block) {
            s_seats = block;
            ++s_seated;
        };
        replay_set_flight(flight);
    }
    // The commands of step s: pilot 1 steered every step, pilot 2 every other one.
    static StepCommands CommandsOf(uint32_t s) {
        StepCommands c{};
        c.mask = uint8_t(2 | (s % 2 == 0 ? 4 : 0));
        c.command[1][0] = uint8_t(s % 9);
        c.command[1][4] = 1;
        if (s % 2 == 0) c.command[2][3] = uint8_t(-int(s));
        return c;
    }
    // Flies `steps` steps noting each step's commands (live) or collecting the replayed ones.
    static std::string FlyCoop(int steps, std::vector<StepCommands>* replayed) {
        return Fly(steps, [replayed] {
            if (const StepCommands* c = replay_recorded_commands()) {
                if (replayed) replayed->push_back(*c);
            } else {
                replay_note_step_commands(CommandsOf(uint32_t(s_live_step)));
            }
        });
    }
    static size_t CoopStepAt(int step) { return 156 + 16 + 264 * size_t(step); }

    static inline CoopFlightBlock s_seats{};
    static inline int s_seated = 0;
};

TEST_F(CoopRecorder, EveryStepCarriesThePilotsCommandsAndTheReplayHandsThemBack) {
    NewRun(nullptr, file_.c_str());
    FlyCoop(5, nullptr);
    const std::string bytes = ReadFile(file_);
    ASSERT_EQ(bytes.size(), CoopStepAt(5));
    EXPECT_EQ(bytes[4], 5) << "the co-op version";
    EXPECT_EQ(bytes.compare(156, 8, std::string("COOP\x03\x01\x07\x00", 8)), 0);
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(bytes.compare(CoopStepAt(s), 4, "STEP"), 0) << s;
        StepCommands back{};
        ASSERT_TRUE(DecodeStepCommands(
            reinterpret_cast<const uint8_t*>(&bytes[CoopStepAt(s) + 220]), &back))
            << s;
        EXPECT_EQ(back.step, uint32_t(s));
        EXPECT_EQ(back.mask, CommandsOf(uint32_t(s)).mask);
        EXPECT_EQ(std::memcmp(back.command, CommandsOf(uint32_t(s)).command, sizeof back.command),
                  0);
    }

    NewRun(file_.c_str(), nullptr);
    std::vector<StepCommands> replayed;
    const std::string log = FlyCoop(5, &replayed);
    EXPECT_TRUE(Has(log, "replay: a co-op flight of 3 pilots, recorded by pilot 1\n")) << log;
    EXPECT_TRUE(Has(log, "replay: all 5 steps matched")) << log;
    EXPECT_EQ(s_seated, 1);
    EXPECT_EQ(s_seats.pilots, 3);
    EXPECT_EQ(s_seats.pilot, 1);
    ASSERT_EQ(replayed.size(), 5u);
    for (uint32_t s = 0; s < 5; ++s) {
        EXPECT_EQ(replayed[s].mask, CommandsOf(s).mask) << s;
        EXPECT_EQ(std::memcmp(replayed[s].command, CommandsOf(s).command, 32), 0) << s;
    }
}

TEST_F(CoopRecorder, DamagedCoopBlocksFlyLive) {
    NewRun(nullptr, file_.c_str());
    FlyCoop(4, nullptr);
    const std::string good = ReadFile(file_);
    auto with = [&](size_t at, char value) {
        std::string b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
        int seated; // the replay took the seats
    };
    const Case cases[] = {
        {"no co-op block", good.substr(0, 156), "has no usable co-op block", 0},
        {"one pilot", with(160, 1), "has no usable co-op block", 0},
        {"a seat past the pilots", with(161, 3), "has no usable co-op block", 0},
        {"commands cut short", good.substr(0, CoopStepAt(2) + 230),
         "step 2 has no usable pilots' commands", 1},
        {"commands of another step", with(CoopStepAt(1) + 224, 7),
         "step 1 has no usable pilots' commands", 1},
        {"a command in a slot the mask leaves out", with(CoopStepAt(3) + 220 + 12 + 24, 5),
         "step 3 has no usable pilots' commands", 1},
        {"host's slot in the mask", with(CoopStepAt(0) + 228, 3),
         "step 0 has no usable pilots' commands", 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(file_, c.bytes));
        NewRun(file_.c_str(), nullptr);
        s_seated = 0;
        const std::string log = FlyCoop(4, nullptr);
        EXPECT_TRUE(Has(log, c.message)) << c.what << "\n" << log;
        EXPECT_FALSE(Has(log, "replay: all")) << c.what << "\n" << log;
        EXPECT_TRUE(Has(log, "flight: 4 steps")) << c.what;
        EXPECT_EQ(s_seated, c.seated) << c.what;
    }
}

TEST_F(Recorder, NinthActionIsDroppedWithAMessage) {
    s_extra_actions = 9; // with the script's own, more than eight in step 0
    NewRun(nullptr, file_.c_str());
    const std::string log = Fly(2);
    EXPECT_TRUE(Has(log, "replay: more than 8 pilot actions in step 0; the rest aren't recorded"))
        << log;
    const std::string bytes = ReadFile(file_);
    StepRecord step0{};
    ASSERT_TRUE(DecodeStepRecord(reinterpret_cast<const uint8_t*>(&bytes[StepAt(0)]), &step0));
    EXPECT_EQ(step0.action_count, 8);
    for (const PilotAction& action : step0.actions)
        EXPECT_EQ(action.kind, uint32_t(ACTION_GUNS));
    // A count byte of 12 in a file is damage; from the host it is taken as 8.
    StepRecord host{};
    uint8_t inputs[STEP_INPUT_SIZE_BYTES];
    step0.action_count = 12;
    step0.yaw = 100;
    EncodeStepInputs(step0, inputs);
    replay_load_step_inputs(inputs);
    host = replay_current_step();
    EXPECT_EQ(host.action_count, 8);
    EXPECT_EQ(host.yaw, 32);
}

TEST_F(Recorder, ViewKeysOfReplayedStepsCanBeMarkedHandled) {
    struct Case {
        const char* views;
        uint8_t recorded, replayed;
    };
    // The view keys are F1 (59) to F10 (68); their neighbours are not.
    const Case cases[] = {
        {nullptr, 61, 61}, {"1", 61, 61},  {"0", 61, 61 | 0x80}, {"0", 58, 58},
        {"0", 59, 59 | 0x80}, {"0", 68, 68 | 0x80}, {"0", 69, 69}, {"0", 68 | 0x80, 68 | 0x80},
    };
    for (const Case& c : cases) {
        s_view_key = c.recorded;
        NewRun(nullptr, file_.c_str());
        Fly(3);
        NewRun(file_.c_str(), nullptr);
        if (c.views)
            setenv("SR1_PRISM_FLIGHT_REPLAY_VIEWS", c.views, 1);
        else
            unsetenv("SR1_PRISM_FLIGHT_REPLAY_VIEWS");
        s_view_key = 0; // live input would press no view key
        Fly(3);
        EXPECT_EQ(cFlightKey, c.replayed) << (c.views ? c.views : "unset") << " " << int(c.recorded);
    }
}

// A replayed step takes its input from the recording alone: events that came in meanwhile are
// dropped. A live step leaves them to the flight's read.
TEST_F(Recorder, LiveEventsAreDroppedOnReplayedStepsOnly) {
    NewRun(nullptr, file_.c_str());
    Fly(2);
    NewRun(file_.c_str(), nullptr);
    testing::internal::CaptureStderr();
    ClearAllObjectSlots();
    aeObjectClass[0] = CLASS_FIGHTER;
    nSpaceFrame = 0;
    replay_choose_flight_seed();
    replay_begin_flight();
    for (int step = 0; step < 3; ++step) {
        FlushEvents();
        PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 34, 0, 0);
        const bool replayed = step < 2;
        EXPECT_EQ(replay_step_input(), replayed ? 1 : 0) << step;
        EXPECT_EQ(QueuedEventCount(), replayed ? 0 : 1) << step;
        if (!replayed) {
            StepRecord live;
            ClearStepRecord(&live);
            replay_live_step(live);
        }
        StubStep();
        replay_end_step();
    }
    replay_end_flight();
    FlushEvents();
    testing::internal::GetCapturedStderr();
}

// The command keys act after the step's input is read: a throttle key is recorded as its key
// and replayed through it, so it adds no pilot action that a replay would carry out twice.
TEST_F(Recorder, KeyboardThrottleIsReplayedThroughItsKeyAlone) {
    auto fly = [](bool press) {
        ClearAllObjectSlots();
        aeObjectClass[0] = CLASS_FIGHTER;
        aShipPosition[0] = {};
        aShipVelocity[0] = {};
        asShipMaxSpeed[0] = 100;
        anShipSpeed[0] = 0;
        nSpaceFrame = 0;
        cFlightKey = cLastFlightKey = 0x80;
        replay_choose_flight_seed();
        replay_begin_flight();
        for (int step = 0; step < 3; ++step) {
            FlushEvents();
            if (press) PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 13, 0, 0); // '=': throttle up
            HandleFlightKeys();
            StubStep();
            replay_end_step();
        }
        replay_end_flight();
        FlushEvents();
    };
    testing::internal::CaptureStderr();
    NewRun(nullptr, file_.c_str());
    fly(true);
    const int32_t recorded_speed = anShipSpeed[0];
    EXPECT_EQ(recorded_speed, 3 * 256);
    const std::string bytes = ReadFile(file_);
    ASSERT_EQ(bytes.size(), StepAt(3));
    for (int step = 0; step < 3; ++step) {
        StepRecord record{};
        ASSERT_TRUE(
            DecodeStepRecord(reinterpret_cast<const uint8_t*>(&bytes[StepAt(step)]), &record));
        EXPECT_EQ(record.key, 13) << step;
        EXPECT_EQ(record.action_count, 0) << step;
    }
    NewRun(file_.c_str(), nullptr);
    fly(false);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(anShipSpeed[0], recorded_speed);
    EXPECT_TRUE(Has(log, "replay: all 3 steps matched")) << log;
}

// The replayed step's Control key answers IsCtrlDown; a live step leaves it to the keyboard.
TEST_F(Recorder, ControlKeyComesFromTheReplayedStep) {
    EXPECT_EQ(replay_control_key_state(), -1) << "no flight";
    NewRun(nullptr, file_.c_str());
    Fly(2);
    std::string bytes = ReadFile(file_);
    bytes[StepAt(0) + 22] = 1;
    ASSERT_TRUE(WriteFile(file_, bytes));
    NewRun(file_.c_str(), nullptr);
    testing::internal::CaptureStderr();
    replay_choose_flight_seed();
    replay_begin_flight();
    StepInput();
    EXPECT_EQ(replay_control_key_state(), 0x8000);
    replay_end_step();
    StepInput();
    EXPECT_EQ(replay_control_key_state(), 0);
    replay_end_step();
    StepInput(); // past the recording: live
    EXPECT_EQ(replay_control_key_state(), -1);
    replay_end_step();
    replay_end_flight();
    testing::internal::GetCapturedStderr();
}

// What the flight's lock-step answers, for the tests that stand in for it.
int s_net_role = 0;
int s_input_pass = 0;
constexpr uint32_t kAgreedSeed = 0x00C0FFEEu;

void AskTheTestLockStep() {
    ReplayFlight flight = *replay_flight();
    flight.coop_net_role = [] { return s_net_role; };
    flight.coop_start = [](uint32_t) { return kAgreedSeed; };
    flight.coop_input_pass = [] { return s_input_pass; };
    replay_set_flight(flight);
}

TEST_F(Recorder, ANetworkRoleFliesTheLockStepsSeed) {
    AskTheTestLockStep();
    StartSimRandom(kAgreedSeed);
    const uint32_t agreed_state = GetSimRandomState();
    for (int role : {0, 1, 2}) {
        s_net_role = role;
        NewRun(nullptr, nullptr);
        testing::internal::CaptureStderr();
        replay_choose_flight_seed();
        const uint32_t state = GetSimRandomState();
        replay_begin_flight();
        replay_end_flight();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(state == agreed_state, role != 0) << "role " << role;
        EXPECT_EQ(Has(log, "seed 00c0ffee,"), role != 0) << "role " << role << log;
    }
    s_net_role = 0;
}

// The pass decides whether a step is the shared one, whether the flight may act on a noted
// action and where the Control key is read.
TEST_F(Recorder, TheInputPassComesFromTheLockStep) {
    struct Row {
        int pass;
        int step_input; // 1: the shared step was put in place
        int must_not_act;
        int ctrl_state;
    };
    const Row rows[] = {
        {0, 0, 0, -1},
        {1, 0, 1, -1},
        {2, 1, 0, 0},
    };
    AskTheTestLockStep();
    for (const Row& row : rows) {
        NewRun(nullptr, nullptr);
        testing::internal::CaptureStderr();
        replay_choose_flight_seed();
        replay_begin_flight();
        replay_clear_step();
        s_input_pass = row.pass;
        EXPECT_EQ(replay_step_input(), row.step_input) << "pass " << row.pass;
        EXPECT_EQ(replay_note_pilot_action(ACTION_GUNS, 0), row.must_not_act)
            << "pass " << row.pass;
        EXPECT_EQ(replay_control_key_state(), row.ctrl_state) << "pass " << row.pass;
        s_input_pass = 0;
        replay_end_flight();
        testing::internal::GetCapturedStderr();
    }
}

// One PC flying a pilot other than the host's without a network: the shared-step pass makes that
// pilot's command from the step's live input and runs the host's fighter from a neutral step;
// the host's own PC (or a replayed step) runs the step as it is.
TEST_F(Recorder, TheLocalTestModesOtherPilotFliesItsOwnFighterWithItsInput) {
    struct Row {
        int local_pilot;
        int host_yaw;     // in the step record after the pass
        int command_yaw;  // pilot 1's command
        uint8_t command_guns;
    };
    // A setting naming a seat the flight of two does not have flies the host's fighter.
    const Row rows[] = {{1, 0, 5, 1}, {0, 5, 0, 0}, {3, 5, 0, 0}};
    AskTheTestLockStep();
    setenv("SR1_PRISM_COOP", "1", 1);
    setenv("SR1_PRISM_COOP_PILOTS", "2", 1);
    for (const Row& row : rows) {
        setenv("SR1_PRISM_COOP_PILOT", std::to_string(row.local_pilot).c_str(), 1);
        ResetCoopState();
        NewRun(nullptr, nullptr);
        testing::internal::CaptureStderr();
        replay_choose_flight_seed();
        replay_begin_flight();
        s_input_pass = 1;
        EXPECT_EQ(replay_step_input(), 0);
        StepRecord live;
        ClearStepRecord(&live);
        live.yaw = 5;
        live.key = 57; // Space: guns
        replay_live_step(live);
        s_input_pass = 2;
        EXPECT_EQ(replay_step_input(), 1);
        s_input_pass = 0;
        EXPECT_EQ(replay_current_step().yaw, row.host_yaw) << row.local_pilot;
        EXPECT_EQ(replay_live_input().yaw, 5) << row.local_pilot;
        EXPECT_EQ(coop_pilot_command(1).yaw, row.command_yaw) << row.local_pilot;
        EXPECT_EQ(coop_pilot_command(1).guns, row.command_guns) << row.local_pilot;
        replay_end_flight();
        testing::internal::GetCapturedStderr();
    }
    for (const char* name : {"SR1_PRISM_COOP", "SR1_PRISM_COOP_PILOTS", "SR1_PRISM_COOP_PILOT"})
        unsetenv(name);
    ResetCoopState();
}

TEST_F(Recorder, SumsAndRecentStepsDumps) {
    setenv("SR1_PRISM_FLIGHT_SUMS", "2", 1);
    NewRun(nullptr, nullptr);
    const std::string log = Fly(4);
    EXPECT_TRUE(Has(log, "sums: step 1 the random generator ")) << log;
    EXPECT_FALSE(Has(log, "sums: step 2 ")) << log;
    EXPECT_TRUE(Has(log, "sums: step 0 classes 0c.00.")) << log;
    uint32_t step = 99;
    const uint32_t digest = replay_last_step_digest(&step);
    EXPECT_EQ(step, 3u);
    StepSums now;
    ComputeStepSums(&now);
    EXPECT_EQ(digest, StepDigest(now));

    testing::internal::CaptureStderr();
    replay_dump_recent("test");
    const std::string dump = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Has(dump, "recent: test; the last 4 steps (to step 4)\n")) << dump;
    EXPECT_TRUE(Has(dump, "recent: step 0 sums ")) << dump;
    EXPECT_TRUE(Has(dump, "recent: step 3 objects 0:12/0:")) << dump;
}

// The traces: the steps run before the flight per caller (at most 16 callers), the objects at
// its start, and each step of the traced range.
TEST_F(Recorder, TracesOfTheStepsBeforeAndDuringTheFlight) {
    setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
    setenv("SR1_PRISM_FLIGHT_TRACE_STEPS", "1-2", 1);
    NewRun(nullptr, nullptr);
    static const char* callers[17] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                      "J", "K", "L", "M", "N", "O", "P", "Q"};
    for (const char* caller : callers)
        replay_count_step_before_flight(caller);
    replay_count_step_before_flight("A");
    const std::string log = Fly(4);
    EXPECT_TRUE(Has(log, "flight: 2 sim steps before it from A\n")) << log;
    EXPECT_TRUE(Has(log, "flight: 1 sim steps before it from P\n")) << log;
    EXPECT_FALSE(Has(log, "from Q")) << "a 17th caller is not counted";
    EXPECT_TRUE(Has(log, "flight: object 0 class 12 type 0 at 0 0 0 moving 0 0 0\n")) << log;
    EXPECT_TRUE(Has(log, "step 1: key ")) << log;
    EXPECT_TRUE(Has(log, "step 2: key ")) << log;
    EXPECT_FALSE(Has(log, "step 0: key ")) << log;
    EXPECT_FALSE(Has(log, "step 3: key ")) << log;
    EXPECT_TRUE(Has(log, "  object 0 class 12 type 0 target ")) << log;
    // Counted steps during a flight, and the counts of the last flight, are gone.
    EXPECT_FALSE(Has(Fly(1), "sim steps before it"));
}

} // namespace
