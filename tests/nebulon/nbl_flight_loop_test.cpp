// The demo's flight loop in process, over a fake of the first game: the key table, the pointer
// and wheel, and the pacing through pause and focus (no burst of steps after either).
#include "nebulon/nbl_demo.h"
#include "platform/demo_window.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/standin_log.h"
#include "programs/nebulon_game_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first game as the demo sees it.
struct FakeGame {
    int arcade = 0, killed = 0, seat_damage = 0, random = 0;
    int comms_open = 0, stage = 0, items = 0, code = 0, recipient = 0, landing = 0, radio = 0;
    int32_t set_speed = 0, max_speed = 0;
    int autopilot_moves = 0;
    int32_t position[3] = {};
    std::vector<std::string> calls;
};
FakeGame g;

void Note(const std::string& call) {
    g.calls.push_back(call);
}

NblGameHooks FakeHooks() {
    NblGameHooks h;
    h.arcade_state = [] { return g.arcade; };
    h.set_arcade_state = [](int s) {
        g.arcade = s;
        Note("set_arcade_state " + std::to_string(s));
    };
    h.player_killed = [] { return g.killed; };
    h.component_damage = [](int c) { return c == 7 ? g.seat_damage : 0; };
    h.random_up_to = [](int n) {
        Note("random_up_to " + std::to_string(n));
        return g.random;
    };
    h.player_set_speed = [] { return g.set_speed; };
    h.set_player_set_speed = [](int32_t s) { Note("set_player_set_speed " + std::to_string(s)); };
    h.player_max_speed = [] { return g.max_speed; };
    h.change_ship_speed = [](int slot, int32_t d) {
        Note("change_ship_speed " + std::to_string(slot) + " " + std::to_string(d));
    };
    h.throttle_player = [](int d) { Note("throttle_player " + std::to_string(d)); };
    h.player_position = [](int32_t out[3]) {
        for (int a = 0; a < 3; ++a)
            out[a] = g.position[a];
    };
    h.engage_autopilot = [] {
        Note("engage_autopilot");
        g.position[2] += g.autopilot_moves;
    };
    h.cycle_target = [] { Note("cycle_target"); };
    h.select_next_nav_point = [] { Note("select_next_nav_point"); };
    h.select_next_gun = [] { Note("select_next_gun"); };
    h.select_next_missile = [](int p) { Note("select_next_missile " + std::to_string(p)); };
    h.toggle_target_lock = [] { Note("toggle_target_lock"); };
    h.comms_menu_open = [] { return g.comms_open; };
    h.toggle_comms_menu = [] { Note("toggle_comms_menu"); };
    h.close_comms_menu = [] { Note("close_comms_menu"); };
    h.comms_menu_stage = [] { return g.stage; };
    h.comms_menu_items = [] { return g.items; };
    h.comms_item_code = [](int) { return g.code; };
    h.comms_recipient = [] { return g.recipient; };
    h.pick_comms_item = [](int i) { Note("pick_comms_item " + std::to_string(i)); };
    h.landing_granted = [] { return g.landing; };
    h.radio_request = [](int) { return g.radio; };
    h.set_pointer_steering = [](int on) { Note("pointer_steering " + std::to_string(on)); };
    return h;
}

// The stand-ins a key's action reaches that the table checks.
std::vector<std::string> StandIns() {
    std::vector<std::string> kept;
    for (const std::string& c : standin_log_calls())
        for (const char* name :
             {"nbl_set_view", "nbl_play_sound", "nbl_post_message", "nbl_play_player_comm_line",
              "nbl_computer_run", "nbl_reset_missile_lock"})
            if (c.rfind(name, 0) == 0) kept.push_back(c);
    return kept;
}

class NblFlightLoop : public testing::Test {
  protected:
    void SetUp() override {
        g = FakeGame{};
        if (!saved_) nbl_save_game_state();
        saved_ = true;
        nbl_register_game_hooks(FakeHooks());
        nbl_demo_set_context_for_test(&context_);
        nbl_set_view(0);
        nbl_flight_begin(&flight_, 1000, 1);
        g.calls.clear();
        standin_log_begin();
    }
    void TearDown() override {
        standin_log_end();
        nbl_demo_set_context_for_test(nullptr);
        nbl_restore_game_state();
        SetDefaultFramePeriod();
        RegisterNebulonGameHooks();
    }
    int Send(int kind, int key = 0, int ctrl = 0, int repeat = 0, uint32_t now = 1000) {
        DemoEvent e;
        e.kind = kind;
        e.key = key;
        e.ctrl = ctrl;
        e.repeat = repeat;
        return nbl_flight_event(&flight_, e, now, has_focus_);
    }
    int Key(int key, int ctrl = 0, uint32_t now = 1000) {
        return Send(DEMO_EVENT_KEY_DOWN, key, ctrl, 0, now);
    }
    NblDemoContext context_;
    NblFlight flight_;
    int has_focus_ = 1;
    bool saved_ = false;
};

enum State { kFree, kPaused, kNoFocus, kEnding, kKilled };

struct KeyCase {
    const char* what;
    int key;
    int ctrl;
    State state;
    void (*arrange)();
    std::vector<std::string> expected; // the game's calls, then the stand-ins', then requests
};

TEST_F(NblFlightLoop, EachKeyActsOnlyUnderItsCondition) {
    auto none = [] {};
    const KeyCase cases[] = {
        {"Backspace stops", DEMO_KEY_BACKSPACE, 0, kFree, none, {"set_player_set_speed 0"}},
        {"Backspace paused", DEMO_KEY_BACKSPACE, 0, kPaused, none, {}},
        {"Backspace while ending",
         DEMO_KEY_BACKSPACE,
         0,
         kEnding,
         none,
         {"set_player_set_speed 0"}},
        {"Return", DEMO_KEY_RETURN, 0, kFree, none, {"missile request"}},
        {"keypad Enter", DEMO_KEY_KP_ENTER, 0, kFree, none, {"missile request"}},
        {"Return without focus", DEMO_KEY_RETURN, 0, kNoFocus, none, {}},
        {"Space", DEMO_KEY_SPACE, 0, kFree, none, {"gun request"}},
        {"Space paused", DEMO_KEY_SPACE, 0, kPaused, none, {}},
        {"backslash: full speed in 8.8",
         DEMO_KEY_BACKSLASH,
         0,
         kFree,
         [] {
             g.max_speed = 30;
             g.set_speed = 1000;
         },
         {"change_ship_speed 0 6680"}},
        {"G", 'g', 0, kFree, none, {"select_next_gun"}},
        {"G paused", 'g', 0, kPaused, none, {}},
        {"L", 'l', 0, kEnding, none, {"toggle_target_lock"}},
        {"N", 'n', 0, kFree, none, {"select_next_nav_point"}},
        {"T", 't', 0, kFree, none, {"cycle_target"}},
        {"W", 'w', 0, kFree, none, {"select_next_missile -1", "nbl_reset_missile_lock"}},
        {"A engages and re-applies the view after a jump",
         'a',
         0,
         kFree,
         [] { g.autopilot_moves = 400; },
         {"engage_autopilot", "nbl_set_view 0"}},
        {"A without a jump", 'a', 0, kFree, none, {"engage_autopilot"}},
        {"A while ending", 'a', 0, kEnding, none, {}},
        {"A player killed", 'a', 0, kKilled, none, {}},
        {"C opens", 'c', 0, kFree, none, {"toggle_comms_menu"}},
        {"C closes", 'c', 0, kFree, [] { g.comms_open = 1; }, {"close_comms_menu"}},
        {"C while ending", 'c', 0, kEnding, none, {}},
        {"F chase view", 'f', 0, kFree, none, {"nbl_set_view 4"}},
        {"F again: view 0", 'f', 0, kFree, [] { nbl_set_view(4); }, {"nbl_set_view 0"}},
        {"D group view", 'd', 0, kFree, none, {"nbl_set_view 14"}},
        {"Y in view 0", 'y', 0, kFree, none, {}},
        {"plain E", 'e', 0, kFree, none, {}},
        {"Ctrl+E sound seat", 'e', 1, kFree, none, {"set_arcade_state 2"}},
        {"Ctrl+E seat 1", 'e', 1, kFree, [] { g.seat_damage = 1; }, {"set_arcade_state 2"}},
        {"Ctrl+E seat 2 fails",
         'e',
         1,
         kFree,
         [] {
             g.seat_damage = 2;
             g.random = 1;
         },
         {"random_up_to 1", "nbl_play_sound 25"}},
        {"Ctrl+E seat 3 holds",
         'e',
         1,
         kFree,
         [] { g.seat_damage = 3; },
         {"random_up_to 2", "set_arcade_state 2"}},
        {"Ctrl+E seat 4", 'e', 1, kFree, [] { g.seat_damage = 4; }, {}},
        {"Ctrl+E seat 9", 'e', 1, kFree, [] { g.seat_damage = 9; }, {}},
        {"Ctrl+E paused", 'e', 1, kPaused, none, {}},
        {"M", 'm', 0, kFree, none, {"nbl_computer_run"}},
        {"M closes the comms menu",
         'm',
         0,
         kFree,
         [] { g.comms_open = 1; },
         {"close_comms_menu", "nbl_computer_run"}},
        {"1 in stage 1",
         '1',
         0,
         kFree,
         [] {
             g.comms_open = 1;
             g.stage = 1;
             g.items = 3;
         },
         {"pick_comms_item 0"}},
        {"3 asks for landing",
         '3',
         0,
         kFree,
         [] {
             g.comms_open = 1;
             g.stage = 2;
             g.items = 3;
             g.code = 12;
             g.landing = 1;
         },
         {"pick_comms_item 2", "nbl_play_player_comm_line",
          "nbl_post_message Landing clearance granted"}},
        {"landing denied",
         '1',
         0,
         kEnding,
         [] {
             g.comms_open = 1;
             g.stage = 2;
             g.items = 1;
             g.code = 12;
         },
         {"pick_comms_item 0", "nbl_play_player_comm_line",
          "nbl_post_message Landing clearance denied"}},
        {"an order refused",
         '2',
         0,
         kFree,
         [] {
             g.comms_open = 1;
             g.stage = 2;
             g.items = 2;
             g.code = 7;
             g.recipient = 3;
             g.radio = 1;
         },
         {"pick_comms_item 1", "nbl_play_player_comm_line", "nbl_post_message Unable to comply"}},
        {"an order sent",
         '1',
         0,
         kFree,
         [] {
             g.comms_open = 1;
             g.stage = 2;
             g.items = 2;
             g.code = 7;
             g.recipient = 9;
         },
         {"pick_comms_item 0", "nbl_play_player_comm_line", "nbl_post_message Message sent"}},
        {"to the carrier: no line",
         '1',
         0,
         kFree,
         [] {
             g.comms_open = 1;
             g.stage = 2;
             g.items = 2;
             g.code = 7;
             g.recipient = 10;
         },
         {"pick_comms_item 0", "nbl_play_player_comm_line"}},
        {"code 0 sends nothing to say",
         '1',
         0,
         kFree,
         [] {
             g.comms_open = 1;
             g.stage = 2;
             g.items = 2;
         },
         {"pick_comms_item 0"}},
        {"past the items",
         '4',
         0,
         kFree,
         [] {
             g.comms_open = 1;
             g.stage = 1;
             g.items = 3;
         },
         {}},
        {"menu closed", '1', 0, kFree, [] { g.items = 3; }, {}},
        {"player killed",
         '1',
         0,
         kKilled,
         [] {
             g.comms_open = 1;
             g.stage = 1;
             g.items = 3;
         },
         {}},
        {"8 is no item key",
         '8',
         0,
         kFree,
         [] {
             g.comms_open = 1;
             g.stage = 1;
             g.items = 7;
         },
         {}},
        {"F1 alone", DEMO_KEY_F1, 0, kFree, none, {}},
        {"Ctrl+F1 paused", DEMO_KEY_F1, 1, kPaused, none, {"cockpit hidden"}},
        {"another key", 'x', 0, kFree, none, {}},
    };
    for (const KeyCase& c : cases) {
        SetUp();
        has_focus_ = c.state != kNoFocus;
        flight_.input_active = has_focus_;
        flight_.paused = c.state == kPaused;
        g.arcade = c.state == kEnding ? 1 : 0;
        g.killed = c.state == kKilled;
        c.arrange();
        standin_log_begin();
        g.calls.clear();
        EXPECT_EQ(Key(c.key, c.ctrl), 0) << c.what;
        std::vector<std::string> seen = g.calls;
        for (const std::string& s : StandIns())
            seen.push_back(s);
        if (context_.input.missile) seen.push_back("missile request");
        if (context_.input.gun) seen.push_back("gun request");
        if (context_.cockpit_hidden) seen.push_back("cockpit hidden");
        EXPECT_EQ(seen, c.expected) << c.what;
        EXPECT_EQ(Send(DEMO_EVENT_KEY_DOWN, c.key, c.ctrl, 1), 0);
        EXPECT_EQ(g.calls.size() + StandIns().size(), seen.size() - context_.input.missile -
                                                          context_.input.gun -
                                                          context_.cockpit_hidden)
            << c.what << ": a held key's repeats do nothing";
        context_ = NblDemoContext{};
    }
}

TEST_F(NblFlightLoop, AutopilotAndComputerPassOnTheirEnds) {
    context_.end_request = 1;
    EXPECT_EQ(Key('a'), 2) << "the fly-by asked to quit";
    context_.end_request = -1;
    EXPECT_EQ(Key('a'), -1) << "the fly-by failed";
}

TEST_F(NblFlightLoop, PacingCapsAPassAndNoBurstFollowsAPauseOrAFocusLoss) {
    EXPECT_EQ(flight_.step_ms, 50u);
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 1120), 2);
    EXPECT_EQ(flight_.accumulator_ms, 20u);
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 9000), 5) << "a stall counts as 250 ms";

    EXPECT_EQ(Key(DEMO_KEY_ESCAPE, 0, 9010), 0);
    EXPECT_TRUE(flight_.paused);
    EXPECT_FALSE(flight_.grabbed);
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 9200), 0);
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 60000), 0);
    EXPECT_EQ(Key('p', 0, 60010), 0);
    EXPECT_FALSE(flight_.paused);
    EXPECT_TRUE(flight_.grabbed) << "resuming takes the pointer again";
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 60040), 0) << "the pause's time is gone";
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 60060), 1);

    EXPECT_EQ(Send(DEMO_EVENT_FOCUS_LOST, 0, 0, 0, 60100), 0);
    EXPECT_FALSE(flight_.input_active);
    EXPECT_TRUE(nbl_flight_blocked(flight_));
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 70000), 0);
    EXPECT_EQ(Key(DEMO_KEY_SPACE, 0, 70000), 0);
    EXPECT_EQ(context_.input.gun, 0) << "keys are ignored without focus";
    EXPECT_EQ(Send(DEMO_EVENT_FOCUS_GAINED, 0, 0, 0, 80000), 0);
    EXPECT_TRUE(flight_.input_active);
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 80030), 0) << "regaining focus resumes without a jump";
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 80050), 1);

    // Paused and resumed with no pass between: neither the time nor the steps left carry over.
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 80090), 0);
    EXPECT_EQ(flight_.accumulator_ms, 40u);
    EXPECT_EQ(Key(DEMO_KEY_ESCAPE, 0, 80095), 0);
    EXPECT_EQ(Key(DEMO_KEY_ESCAPE, 0, 90000), 0);
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 90030), 0);
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 90050), 1);

    // Paused while the window lost focus: regaining it keeps the pause and the pointer free.
    EXPECT_EQ(Key(DEMO_KEY_ESCAPE, 0, 90060), 0);
    EXPECT_EQ(Send(DEMO_EVENT_FOCUS_LOST), 0);
    EXPECT_EQ(Send(DEMO_EVENT_FOCUS_GAINED), 0);
    EXPECT_TRUE(flight_.paused);
    EXPECT_FALSE(flight_.grabbed);
}

TEST_F(NblFlightLoop, StepsStopOnceTheFlightEnds) {
    g.arcade = 0;
    flight_.accumulator_ms = 0;
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 1200), 4);
    g.arcade = 2;
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 1400), 0);
    EXPECT_TRUE(nbl_flight_over());
    g.arcade = 0;
    g.killed = 1;
    EXPECT_TRUE(nbl_flight_over());
    g.killed = 0;
    g.arcade = 5;
    EXPECT_FALSE(nbl_flight_over()) << "only states 1..4 end it";
}

TEST_F(NblFlightLoop, PointerAndWheel) {
    DemoEvent e;
    e.kind = DEMO_EVENT_WHEEL;
    e.wheel_y = -2;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 1000, 1), 0);
    e.wheel_y = 3;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 1000, 1), 0);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"throttle_player -1", "throttle_player 1"}));
    for (int ending : {1, 2, 3, 4}) {
        g.calls.clear();
        g.arcade = ending;
        ASSERT_EQ(nbl_flight_event(&flight_, e, 1000, 1), 0);
        EXPECT_TRUE(g.calls.empty())
            << "the wheel is ignored while the flight ends, state " << ending;
    }
    g.arcade = 0;
    g.killed = 1;
    g.calls.clear();
    ASSERT_EQ(nbl_flight_event(&flight_, e, 1000, 1), 0);
    EXPECT_TRUE(g.calls.empty());
    g.killed = 0;

    // Right presses: a second within 334 ms is a double click; a release clears it.
    e = DemoEvent{};
    e.kind = DEMO_EVENT_BUTTON_DOWN;
    e.button = 3;
    e.x = 400;
    e.y = -5;
    e.time_ms = 5000;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 5000, 1), 0);
    EXPECT_EQ(context_.input.double_click, 0) << "no press was seen before";
    EXPECT_EQ(mouseCursor.x, 319) << "clamped to the frame's clip";
    EXPECT_EQ(mouseCursor.y, 0);
    e.time_ms = 5333;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 5333, 1), 0);
    EXPECT_EQ(context_.input.double_click, 1);
    e.kind = DEMO_EVENT_BUTTON_UP;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 5340, 1), 0);
    EXPECT_EQ(context_.input.double_click, 0);
    e.kind = DEMO_EVENT_BUTTON_DOWN;
    e.time_ms = 5666;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 5666, 1), 0);
    EXPECT_EQ(context_.input.double_click, 1) << "333 ms after the last press";
    e.time_ms = 6000;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 6000, 1), 0);
    EXPECT_EQ(context_.input.double_click, 0) << "334 ms apart is two clicks";

    e.kind = DEMO_EVENT_BUTTON_DOWN;
    e.button = 1;
    flight_.paused = 1;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 6100, 1), 0);
    EXPECT_EQ(context_.input.gun, 0) << "paused";
    flight_.paused = 0;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 6100, 1), 0);
    EXPECT_EQ(context_.input.gun, 1);
}

} // namespace
