// The demo's flight under the flight recorder, in process on the sample demo mission and the test
// clock: a sortie flown with scripted keys, pointer and requests is recorded with its seed and
// every step's input, and replayed from the recording alone (no live input) with every step
// matched; the frames drawn between the steps leave the flight's recorded generator alone.
#include "coop/coop_services.h"
#include "coop/flight_recording.h"
#include "coop/recorder.h"
#include "engine/viewport.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/weapons.h"
#include "flight/demo_flight.h"
#include "nebulon/nbl_computer.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_flight.h"
#include "nebulon/nbl_mission.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nebulon_services.h"
#include "platform/byte_order.h"
#include "platform/clock_state.h"
#include "platform/demo_window.h"
#include "platform/dib.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/win32.h"
#include "nebulon/nbl_flight_events.h"
#include "tests/nebulon/nbl_flight_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_nebulon.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSteps = 60;
constexpr const char* kVariables[] = {"SR1_PRISM_FLIGHT_REPLAY", "SR1_PRISM_FLIGHT_RECORD",
                                      "SR1_PRISM_FLIGHT_SEED", "SR1_PRISM_FLIGHT_TRACE"};

// One step's scripted input: the keys held, the pointer buttons held, and the events before it.
struct ScriptedStep {
    std::vector<int> keys;
    uint32_t buttons = 0;
    std::vector<DemoEvent> events;
    int stick_x = 0, stick_y = 0, stick_buttons = 0; // with a test stick attached
};
SDL_Joystick* s_stick = nullptr;

DemoEvent KeyDown(int key, int ctrl = 0) {
    DemoEvent e;
    e.kind = DEMO_EVENT_KEY_DOWN;
    e.key = key;
    e.ctrl = ctrl;
    return e;
}
DemoEvent KeyUp(int key) {
    DemoEvent e = KeyDown(key);
    e.kind = DEMO_EVENT_KEY_UP;
    return e;
}
DemoEvent Wheel(int y) {
    DemoEvent e;
    e.kind = DEMO_EVENT_WHEEL;
    e.wheel_y = y;
    return e;
}
DemoEvent PointerTo(int x, int y) {
    DemoEvent e;
    e.kind = DEMO_EVENT_POINTER_MOTION;
    e.x = x;
    e.y = y;
    return e;
}

// Turns on the keypad, then guns and throttle on Space and "=", a missile on Return, the pointer
// steering off the centre with the left button firing, and the afterburner on Tab.
std::vector<ScriptedStep> Script() {
    std::vector<ScriptedStep> steps(kSteps);
    for (int s = 0; s < 15; ++s)
        steps[size_t(s)].keys = {SDL_SCANCODE_KP_4};
    for (int s = 15; s < 25; ++s)
        steps[size_t(s)].keys = {SDL_SCANCODE_SPACE, SDL_SCANCODE_EQUALS};
    steps[25].events = {KeyDown(DEMO_KEY_RETURN)};
    steps[30].events = {PointerTo(250, 60)};
    for (int s = 35; s < 40; ++s)
        steps[size_t(s)].buttons = NBL_POINTER_LEFT;
    for (int s = 40; s < 46; ++s)
        steps[size_t(s)].keys = {SDL_SCANCODE_TAB};
    return steps;
}

// What a flight left: its log, the last step's digest, the replay's counts, and what the frames
// drawn on the way did to the flight's generator.
struct Flown {
    std::string log;
    uint32_t digest = 0;
    uint32_t matched = 0, differed = 0;
    int draws_that_moved_it = 0;    // frames after which the recorded generator had moved
    int draws_with_counted_callers = 0;
};

class NblFlightReplay : public testing::Test {
  protected:
    void SetUp() override {
        clock_reset_for_test(1, 1000);
        for (const char* name : kVariables)
            unsetenv(name);
        replay_reset_state();
        std::string error;
        ASSERT_TRUE(sample_nebulon_write(dir_ / "demo", &error)) << error;
        in_ = std::make_unique<ScopedChdir>(dir_ / "demo");
        pointer_shown_ = demo_window_show_pointer(-1);
        nebulon_register_hooks();
        events_set_demo_hook([] { return 1; }); // the game's code flies the demo's way
        nbl_save_game_state();
        nbl_test_open_window_context(&context_, "replay test");
        if (HasFatalFailure()) return;
        nbl_swap_ship_classes();
        nbl_demo_set_context_for_test(&context_);
    }
    void TearDown() override {
        nbl_flight_record_end();
        nbl_computer_set_run_for_test(nullptr);
        nebulon_register_hooks();
        replay_reset_state();
        for (const char* name : kVariables)
            unsetenv(name);
        nbl_demo_set_context_for_test(nullptr);
        demo_window_set_grab(0);
        demo_window_show_pointer(pointer_shown_);
        nbl_test_close_window_context(&context_);
        nbl_test_restore_game_state();
        ResetSimRandomForTest();
        in_.reset();
        ResetClockState();
    }

    // A new run of the program: the recorder reads its environment again, and the flight's
    // state is as a fresh run finds it.
    static void NewRun(const std::string& replay, const std::string& record) {
        nbl_restore_ship_classes();
        for (void (*reset)() :
             {ResetRandomState, ResetObjectsState, ResetShipClassState, ResetAiManeuverState,
              ResetAiOrdersState, ResetAiShipState, ResetCollisionsState, ResetMissionState,
              ResetAutopilotState, ResetCockpitState, ResetGaugesState, ResetCommsState,
              ResetNavComputerState, ResetTargetDisplayState, ResetFieldsState,
              ResetFlightKeysState, ResetNavMapState, ResetSimulatorState,
              ResetExplosionBurstsState, ResetPilotControlsState, ResetProjectionState,
              ResetShipUpkeepState, ResetSpaceSceneState, ResetSpace3dSceneState, ResetViewsState,
              ResetFlightLoopState, ResetFlightAudioState, ResetFlightPadState, ResetCoopState,
              ResetCampaignRecordState, nbl_reset_flight_module, nbl_cockpit_reset})
            reset();
        nbl_swap_ship_classes();
        replay_reset_state();
        for (auto [name, value] : {std::pair{"SR1_PRISM_FLIGHT_REPLAY", &replay},
                                   std::pair{"SR1_PRISM_FLIGHT_RECORD", &record}})
            if (value->empty())
                unsetenv(name);
            else
                setenv(name, value->c_str(), 1);
    }

    // One sortie's flight as the demo flies it: the mission converted and started (which takes
    // the flight's seed), the front view, the flight begun with the window's focus, then a step
    // a pass on the script's input (none without one), each followed by a drawn frame.
    Flown Fly(const std::vector<ScriptedStep>* script, int steps = kSteps) {
        Flown out;
        testing::internal::CaptureStderr();
        nbl_reset_pilots();
        EXPECT_EQ(nbl_convert_mission("CMFs/Data.CMF", 1, 0), 0) << sdl_error_text();
        context_.ships_placed = nbl_start_mission();
        EXPECT_EQ(context_.ships_placed, 4) << sdl_error_text();
        // The missile mount the player launched with: the second kind, which needs no lock.
        SelectNextMissile(-1);
        SelectNextMissile(-1);
        nbl_set_view(0);
        NblFlight flight;
        nbl_flight_begin(&flight, demo_window_ticks_ms(), 1);
        for (int s = 0; s < steps && !nbl_flight_over(); ++s) {
            uint8_t keys[NBL_STEP_KEY_COUNT] = {};
            uint32_t buttons = 0;
            if (script && size_t(s) < script->size()) {
                const ScriptedStep& step = (*script)[size_t(s)];
                for (const DemoEvent& e : step.events)
                    EXPECT_EQ(nbl_flight_event(&flight, e, demo_window_ticks_ms(), 1), 0);
                for (int k : step.keys)
                    keys[k] = 1;
                buttons = step.buttons;
            }
            if (s_stick) {
                const ScriptedStep rest;
                const ScriptedStep& step =
                    script && size_t(s) < script->size() ? (*script)[size_t(s)] : rest;
                nbl_test_hold_stick(s_stick, step.stick_x, step.stick_y, step.stick_buttons);
            }
            nbl_flight_input_step(keys, NBL_STEP_KEY_COUNT, buttons);
            // The next pass comes a step later on the test clock.
            demo_window_wait_event(demo_window_ticks_ms() + 50);

            const uint32_t state = GetSimRandomState();
            DrainRandomCallerCounts(nullptr, nullptr, 0);
            EXPECT_EQ(nbl_flight_draw(context_, 0, 0), 0) << sdl_error_text();
            if (GetSimRandomState() != state) ++out.draws_that_moved_it;
            if (DrainRandomCallerCounts(nullptr, nullptr, 0) != 0) ++out.draws_with_counted_callers;
        }
        out.digest = replay_last_step_digest(nullptr);
        replay_match_counts(&out.matched, &out.differed);
        nbl_flight_record_end();
        out.log = testing::internal::GetCapturedStderr();
        return out;
    }

    TempDir dir_;
    std::unique_ptr<ScopedChdir> in_;
    NblDemoContext context_;
    int pointer_shown_ = 1;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The missiles the player launched, as the game logs them.
int Launches(const std::string& log) {
    int n = 0;
    for (size_t at = log.find(" launched into slot "); at != std::string::npos;
         at = log.find(" launched into slot ", at + 1))
        ++n;
    return n;
}

// The "flight: series ... seed ..." line of a log.
std::string SeedLine(const std::string& log) {
    const size_t at = log.find("flight: series ");
    return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

TEST_F(NblFlightReplay, ARecordedSortieReplaysFromItsRecordingAloneWithEveryStepMatched) {
    const std::string file = dir_ / "demo-flight.rec";
    const std::vector<ScriptedStep> script = Script();
    setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1); // the draws' callers are counted
    ResetSimRandomForTest();

    NewRun("", file);
    const Flown recorded = Fly(&script);
    EXPECT_EQ(Launches(recorded.log), 1) << "Return fired the selected missile\n" << recorded.log;
    EXPECT_EQ(recorded.draws_that_moved_it, 0) << "drawing drew from the flight's generator";
    EXPECT_EQ(recorded.draws_with_counted_callers, 0);

    // The recording: a flight header of the version whose steps carry their own input and the
    // events before them, then each step's events, record and input block, and nothing else.
    const std::vector<uint8_t> bytes = ReadFile(file);
    const RecordedFlight read = nbl_test_read_recording(bytes);
    ASSERT_EQ(read.fault, "");
    const RecordingHeader& header = read.header;
    EXPECT_EQ(header.version, RECORDING_VERSION_STEP_EVENTS);
    EXPECT_EQ(header.steps_before, 0);
    ASSERT_EQ(read.steps.size(), size_t(kSteps));
    EXPECT_FALSE(read.closed) << "nothing happened after the last step";
    int steered = 0, gun_actions = 0;
    for (int s = 0; s < kSteps; ++s) {
        const RecordedUnit& unit = read.steps[size_t(s)];
        EXPECT_EQ(unit.head.step, uint32_t(s));
        EXPECT_EQ(unit.head.kind, STEP_KIND_FLIGHT);
        EXPECT_EQ(unit.record.step, uint32_t(s));
        EXPECT_EQ(unit.input_step, uint32_t(s));
        if (unit.record.yaw != 0) ++steered;
        for (int a = 0; a < unit.record.action_count; ++a)
            if (unit.record.actions[a].kind == ACTION_GUNS) ++gun_actions;
    }
    // The only change between steps: the pointer centred (the input cleared) as the flight began.
    EXPECT_EQ(nbl_test_event_codes(read), std::vector<int>{NBL_ACT_RESET_INPUT});
    EXPECT_GT(steered, 0) << "the keypad's steering is in the step records";
    EXPECT_GT(gun_actions, 0) << "so are the guns fired";

    // Played back with no input at all, from the recording's seed: every step as recorded.
    NewRun(file, "");
    const Flown replayed = Fly(nullptr);
    EXPECT_EQ(SeedLine(replayed.log), SeedLine(recorded.log)) << replayed.log;
    EXPECT_EQ(replayed.matched, uint32_t(kSteps)) << replayed.log;
    EXPECT_EQ(replayed.differed, 0u) << replayed.log << "\nRECORDED\n" << recorded.log;
    EXPECT_NE(replayed.log.find("replay: all 60 steps matched\n"), std::string::npos)
        << replayed.log;
    EXPECT_EQ(replayed.digest, recorded.digest);
    EXPECT_EQ(Launches(replayed.log), 1);

    // The same seed flown live without the input goes elsewhere: the input is what replayed.
    char seed[16];
    std::snprintf(seed, sizeof seed, "%u", header.seed);
    setenv("SR1_PRISM_FLIGHT_SEED", seed, 1);
    NewRun("", "");
    const Flown idle = Fly(nullptr);
    EXPECT_EQ(SeedLine(idle.log), SeedLine(recorded.log));
    EXPECT_NE(idle.digest, recorded.digest);
}

// A step's input read back from a damaged recording stays within what live input can give.
TEST_F(NblFlightReplay, AStepInputReadBackIsKeptWithinLiveInput) {
    SetViewportClip(&frameViewport, 0, 0, 319, 199);
    NblStepInput live;
    live.held[SDL_SCANCODE_SPACE / 8] = uint8_t(1u << (SDL_SCANCODE_SPACE % 8));
    live.buttons = NBL_POINTER_LEFT | NBL_POINTER_RIGHT;
    live.stick_present = 1;
    live.stick_x = -9;
    live.stick_y = 4;
    live.stick_buttons = 3;
    live.pointer_steering = 1;
    live.pointer_x = 250;
    live.pointer_y = 60;
    live.last_pointer_x = 319;
    live.last_pointer_y = 199;
    live.missile = 1;
    live.now_ms = 0xFFFFFF00u;
    live.timer_ticks = -5;
    uint8_t block[STEP_INPUT_BLOCK_PAYLOAD_BYTES];
    nbl_encode_step_input(live, block);
    NblStepInput back;
    nbl_decode_step_input(block, &back);
    uint8_t again[STEP_INPUT_BLOCK_PAYLOAD_BYTES];
    nbl_encode_step_input(back, again);
    EXPECT_EQ(std::memcmp(block, again, sizeof block), 0) << "live input comes back as it was";

    struct Case {
        const char* what;
        int offset;
        std::vector<uint8_t> bytes;
        int (*field)(const NblStepInput&);
        int expected;
    };
    const Case cases[] = {
        {"another pointer button", 64, {0xFF, 0xFF, 0, 0},
         [](const NblStepInput& s) { return int(s.buttons); }, 5},
        {"a stick past 9", 70, {100}, [](const NblStepInput& s) { return int(s.stick_x); }, 9},
        {"a stick past -9", 71, {0x80}, [](const NblStepInput& s) { return int(s.stick_y); }, -9},
        {"a stick button past 8", 72, {0xFF},
         [](const NblStepInput& s) { return int(s.stick_buttons); }, 15},
        {"a steering flag of 7", 73, {7},
         [](const NblStepInput& s) { return int(s.pointer_steering); }, 1},
        {"a pointer right of the frame", 74, {0x00, 0x10},
         [](const NblStepInput& s) { return int(s.pointer_x); }, 319},
        {"a pointer above it", 76, {0xFF, 0xFF},
         [](const NblStepInput& s) { return int(s.pointer_y); }, 0},
        {"the platform's pointer below the screen", 80, {0x00, 0x04},
         [](const NblStepInput& s) { return int(s.last_pointer_y); }, 199},
        {"a gun request of 2", 84, {2}, [](const NblStepInput& s) { return int(s.gun); }, 1},
    };
    for (const Case& c : cases) {
        uint8_t damaged[STEP_INPUT_BLOCK_PAYLOAD_BYTES];
        std::memcpy(damaged, block, sizeof damaged);
        std::memcpy(damaged + c.offset, c.bytes.data(), c.bytes.size());
        NblStepInput read;
        nbl_decode_step_input(damaged, &read);
        EXPECT_EQ(c.field(read), c.expected) << c.what;
    }
}

// ---- Between the steps ----

// The autopilot's fly-by as a scene flies it, each step through the flight's seam: live the
// pilot skips it after three steps; a replay ends it where the recording does.
int s_fly_by_steps = 0;
void FlyByStep(void*) {
    nbl_sim_step();
    ++s_fly_by_steps;
}
int TestFlyBy(int, int, int frames) {
    for (int i = 0; i < frames; ++i) {
        if (!nbl_flight_replaying() && i == 3) break;
        if (!nbl_flight_scene_step(FlyByStep, nullptr)) break;
    }
    return 0;
}
// The demo's hand-overs, the computer allowing the jump and the fly-by the test's.
void JumpWithTestFlyBy() {
    DemoFlightHooks hooks = nebulon_flight_hooks();
    hooks.check_autopilot = [](int) { return 1; };
    hooks.run_autopilot_camera = TestFlyBy;
    demo_flight_register_hooks(hooks);
}

// The computer's modal loop without its window: the pilot's keys through its own rules, the
// nav map's next point, then on the VID-COM the first recipient and its first order.
const NblFont* s_computer_font = nullptr;
int TestComputer() {
    static NblComputer c;
    nbl_computer_set_last_page(NBL_PAGE_NAV);
    nbl_computer_begin(&c, 0, 1, s_computer_font);
    int r = NBL_COMPUTER_OPEN;
    for (const DemoEvent& e : {KeyDown(DEMO_KEY_RIGHT), KeyDown(DEMO_KEY_DOWN), KeyDown('1'),
                               KeyUp('1'), KeyDown('1'), KeyUp('1')})
        if (r == NBL_COMPUTER_OPEN) r = nbl_computer_event(&c, e);
    nbl_computer_end(&c);
    return r == NBL_COMPUTER_OPEN ? 0 : r;
}

struct BetweenSteps {
    int step;
    DemoEvent event;
    std::vector<int> codes; // the actions it is recorded as
    const char* what;
};
constexpr int kActionSteps = 34;
const BetweenSteps kBetweenSteps[] = {
    {2, KeyDown('g'), {NBL_ACT_NEXT_GUN}, "G: the next gun"},
    {3, Wheel(1), {NBL_ACT_THROTTLE}, "the wheel up"},
    {4, Wheel(-2), {NBL_ACT_THROTTLE}, "the wheel down"},
    {5, KeyDown(DEMO_KEY_BACKSLASH), {NBL_ACT_FULL_SPEED}, "backslash: full speed"},
    {7, KeyDown(DEMO_KEY_BACKSPACE), {NBL_ACT_STOP}, "Backspace: stop"},
    {8, KeyDown('w'), {NBL_ACT_NEXT_MISSILE}, "W: the next missile"},
    {9, KeyDown('t'), {NBL_ACT_CYCLE_TARGET}, "T: the next target"},
    {9, KeyDown('l'), {NBL_ACT_TARGET_LOCK}, "L: the lock"},
    {10, KeyDown('n'), {NBL_ACT_NEXT_NAV}, "N: the next nav point"},
    {11, KeyDown('f'), {NBL_ACT_VIEW}, "F: the chase view"},
    {13, KeyDown('d'), {NBL_ACT_VIEW}, "D: the group view"},
    {15, KeyDown('y'), {NBL_ACT_VIEW}, "Y: the front view"},
    {16, KeyDown('c'), {NBL_ACT_COMMS_MENU}, "C: the comms menu"},
    {18, KeyDown('1'), {NBL_ACT_COMMS_PICK}, "1: the menu's first message"},
    {20, KeyDown('a'), {NBL_ACT_AUTOPILOT}, "A: the jump and its fly-by"},
    {24,
     KeyDown('m'),
     {NBL_ACT_RESET_INPUT, NBL_ACT_NAV_FOLLOW, NBL_ACT_SELECT_NAV, NBL_ACT_COMM_ORDER,
      NBL_ACT_RESET_INPUT},
     "M: the computer's map, nav point and order"},
    {26, KeyDown(DEMO_KEY_F1, 1), {NBL_ACT_RESET_INPUT}, "Ctrl+F1: the pointer centred"},
    {30, KeyDown('e', 1), {NBL_ACT_EJECT}, "Ctrl+E: the ejection, which ends the flight"},
};

std::vector<ScriptedStep> ActionScript() {
    std::vector<ScriptedStep> steps(kActionSteps);
    for (int s = 0; s < 6; ++s)
        steps[size_t(s)].keys = {SDL_SCANCODE_KP_6};
    for (const BetweenSteps& b : kBetweenSteps)
        steps[size_t(b.step)].events.push_back(b.event);
    return steps;
}

// A sortie flown with a key, the wheel or the computer changing the flight between most of its
// steps replays from the recording with every step matched, the fly-by's and the autopilot's own
// steps among them, although the same keys come again live while it replays.
TEST_F(NblFlightReplay, ActionsBetweenStepsReplayAtTheirPlaceWithEveryStepMatched) {
    const std::string file = dir_ / "actions.rec";
    const std::vector<ScriptedStep> script = ActionScript();
    JumpWithTestFlyBy();
    nbl_computer_set_run_for_test(TestComputer);
    s_computer_font = &context_.font;
    ResetSimRandomForTest();

    NewRun("", file);
    s_fly_by_steps = 0;
    const Flown recorded = Fly(&script, kActionSteps);
    EXPECT_EQ(nArcadeState, ARCADE_EJECTED) << recorded.log;
    EXPECT_EQ(s_fly_by_steps, 3);
    EXPECT_EQ(recorded.draws_that_moved_it, 0);

    const RecordedFlight read = nbl_test_read_recording(ReadFile(file));
    ASSERT_EQ(read.fault, "");
    EXPECT_EQ(read.header.version, RECORDING_VERSION_STEP_EVENTS);
    // Each action of the table, in the table's order, among the recorded ones.
    const std::vector<int> codes = nbl_test_event_codes(read);
    size_t at = 0;
    for (const BetweenSteps& b : kBetweenSteps)
        for (int code : b.codes) {
            while (at < codes.size() && codes[at] != code)
                ++at;
            EXPECT_LT(at, codes.size()) << b.what << ": " << code << " is not recorded after the "
                                        << "rows above";
            ++at;
        }
    std::vector<int> kinds;
    for (const RecordedUnit& unit : read.steps)
        if (unit.head.kind != STEP_KIND_FLIGHT) kinds.push_back(unit.head.kind);
    EXPECT_EQ(kinds, (std::vector<int>{STEP_KIND_SCENE, STEP_KIND_SCENE, STEP_KIND_SCENE,
                                       STEP_KIND_AUTOPILOT}));
    EXPECT_TRUE(read.closed) << "the ejection follows the last step";
    EXPECT_EQ(read.closing.size() > 0 ? int(read.closing.back().code) : 0, NBL_ACT_EJECT);
    for (size_t i = 0; i < read.steps.size(); ++i)
        EXPECT_EQ(read.steps[i].record.step, uint32_t(i));

    NewRun(file, "");
    s_fly_by_steps = 0;
    const Flown replayed = Fly(&script, kActionSteps);
    EXPECT_EQ(replayed.differed, 0u) << replayed.log;
    EXPECT_EQ(replayed.matched, uint32_t(read.steps.size())) << replayed.log;
    EXPECT_NE(
        replayed.log.find("replay: all " + std::to_string(read.steps.size()) + " steps matched\n"),
        std::string::npos)
        << replayed.log;
    EXPECT_EQ(replayed.digest, recorded.digest);
    EXPECT_EQ(s_fly_by_steps, 3) << "the replayed fly-by ran the recorded steps";
    EXPECT_EQ(nArcadeState, ARCADE_EJECTED) << "the recorded ejection ended the replay";
}

// A recording of version 6, before the events were recorded, replays as it did.
TEST_F(NblFlightReplay, AVersion6RecordingStillReplays) {
    const std::string file = dir_ / "v7.rec", old = dir_ / "v6.rec";
    const std::vector<ScriptedStep> script = Script();
    ResetSimRandomForTest();
    NewRun("", file);
    const Flown recorded = Fly(&script, 30);
    const std::vector<uint8_t> v6 = nbl_test_as_version_6(ReadFile(file));
    ASSERT_EQ(v6.size(), RECORDING_HEADER_SIZE_BYTES +
                             30 * (STEP_RECORD_SIZE_BYTES + STEP_INPUT_BLOCK_SIZE_BYTES));
    std::ofstream(old, std::ios::binary)
        .write(reinterpret_cast<const char*>(v6.data()), std::streamsize(v6.size()));
    NewRun(old, "");
    const Flown replayed = Fly(nullptr, 30);
    EXPECT_NE(replayed.log.find("replay: all 30 steps matched\n"), std::string::npos)
        << replayed.log;
    EXPECT_EQ(replayed.digest, recorded.digest);
}

// A damaged events block ends the replay before anything of it is applied, with a line naming
// the step; the flight goes on live.
TEST_F(NblFlightReplay, ADamagedEventsBlockIsRefusedWithALine) {
    const std::string file = dir_ / "good.rec", bad = dir_ / "bad.rec";
    ResetSimRandomForTest();
    NewRun("", file);
    Fly(nullptr, 4);
    const std::vector<uint8_t> good = ReadFile(file);
    const RecordedFlight read = nbl_test_read_recording(good);
    ASSERT_EQ(read.steps.size(), 4u);
    ASSERT_EQ(read.steps[0].events.size(), 1u) << "the input cleared as the flight began";
    struct Case {
        const char* what;
        int step;   // whose events block
        int offset; // into it
        std::vector<uint8_t> bytes;
        const char* line;
    };
    const Case cases[] = {
        {"a count past the limit",
         2,
         10,
         {0x2C, 0x01},
         "the events before step 2 count 300 events, more than 256; flying live"},
        {"a count past the file's end",
         3,
         10,
         {0x40, 0x00},
         "the events before step 3 are cut short; flying live"},
        {"an action code out of range",
         0,
         12,
         {99, 0},
         "the events before step 0 hold what the flight can't apply (event 0 code 99: no "
         "action); flying live"},
        {"a view no key gives",
         0,
         12,
         {NBL_ACT_VIEW, 0, 0, 0, 7, 0, 0, 0},
         "the events before step 0 hold what the flight can't apply (event 0 code 13: no view "
         "key's view); flying live"},
        {"another step's number",
         2,
         4,
         {7, 0, 0, 0},
         "the events before step 2 are numbered 7; flying live"},
        {"a step of no kind",
         1,
         8,
         {9},
         "the events before step 1 name a step of kind 9; flying live"},
        {"the mark", 1, 0, {'S', 'E', 'V', 'X'}, "step 1 at byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = good;
        std::copy(c.bytes.begin(), c.bytes.end(),
                  damaged.begin() + long(read.steps[size_t(c.step)].at + uint32_t(c.offset)));
        std::ofstream(bad, std::ios::binary)
            .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
        NewRun(bad, "");
        const Flown replayed = Fly(nullptr, 4);
        EXPECT_NE(replayed.log.find(c.line), std::string::npos) << replayed.log;
        EXPECT_EQ(replayed.matched, uint32_t(c.step)) << replayed.log;
        EXPECT_EQ(replayed.log.find("replay: all "), std::string::npos) << replayed.log;
    }
}

// The bound devices' work inside a step (a stick in the two-axis mode: button 3 rolls and
// throttles, button 2 burns) is recorded with the step; a replay does what the recording says,
// whatever the stick does now.
TEST_F(NblFlightReplay, TheDevicesWorkInAStepIsRecordedWithItAndReplayed) {
    s_stick = nbl_test_attach_stick("replay test stick");
    ASSERT_NE(s_stick, nullptr);
    struct Detach {
        ~Detach() {
            nbl_test_detach_stick(s_stick);
            s_stick = nullptr;
            nJoystickMode = JOYSTICK_MODE_ORIGINAL;
        }
    } detach;
    std::vector<ScriptedStep> script(12);
    for (int s = 2; s < 6; ++s)
        script[size_t(s)] = {{}, 0, {}, 30000, -30000, 8};
    for (int s = 7; s < 9; ++s)
        script[size_t(s)].stick_buttons = 4;
    const std::string file = dir_ / "stick.rec";
    ResetSimRandomForTest();
    NewRun("", file);
    joy_refresh_slots();
    joy_select_active_slot();
    nJoystickMode = JOYSTICK_MODE_2AXIS;
    const Flown recorded = Fly(&script, 12);
    const std::vector<int> codes = nbl_test_event_codes(nbl_test_read_recording(ReadFile(file)));
    EXPECT_NE(std::find(codes.begin(), codes.end(), NBL_ACT_DEVICE_AXES), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), NBL_ACT_DEVICE_ACTION), codes.end());

    NewRun(file, "");
    joy_refresh_slots();
    joy_select_active_slot();
    nJoystickMode = JOYSTICK_MODE_2AXIS;
    const Flown replayed = Fly(nullptr, 12); // the stick at rest
    EXPECT_NE(replayed.log.find("replay: all 12 steps matched\n"), std::string::npos)
        << replayed.log;
    EXPECT_EQ(replayed.digest, recorded.digest);
}

} // namespace
