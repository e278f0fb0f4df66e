// The demo's flight loop in process over the first game's flight, started on the sample demo
// mission: the key table read off the game's state it changes, the pointer and wheel, and the
// pacing through pause and focus (no burst of steps after either).
#include "flight/ai_ship_state.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/demo_flight.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/views.h"
#include "nebulon/nbl_computer.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_flight.h"
#include "nebulon/nbl_mission.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nebulon_services.h"
#include "platform/autoscript.h"
#include "platform/clock_state.h"
#include "platform/demo_window.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/standin_log.h"
#include "platform/win32.h"
#include "tests/nebulon/nbl_flight_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tools/writers/sample_nebulon.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <memory>
#include <string>
#include <vector>

namespace {

// The game's state the keys act on.
struct Snapshot {
    int32_t speed;
    int lock, gun, missile, nav, target, arcade, comms_open, stage, recipient, view;
    FixedVector position, dust;
};
Snapshot Take() {
    return {anShipSpeed[0],      bTargetLocked,   int(nSelectedGunClass), int(nSelectedMissile),
            cCurrentNavPoint,    acShipTarget[0], int(nArcadeState),      IsCommsMenuOpen(),
            GetCommsMenuStage(), cCommsRecipient, int(eViewMode),     aShipPosition[0],
            aShipPosition[34]};
}
// What changed between two snapshots, one line a field.
std::vector<std::string> Changes(const Snapshot& a, const Snapshot& b) {
    std::vector<std::string> out;
    auto note = [&](const char* name, long before, long after) {
        if (before != after) out.push_back(std::string(name) + " " + std::to_string(after));
    };
    note("speed", a.speed, b.speed);
    note("lock", a.lock, b.lock);
    note("gun", a.gun, b.gun);
    note("missile", a.missile, b.missile);
    note("nav", a.nav, b.nav);
    note("target", a.target, b.target);
    note("arcade", a.arcade, b.arcade);
    note("comms open", a.comms_open, b.comms_open);
    note("stage", a.stage, b.stage);
    note("recipient", a.recipient, b.recipient);
    note("view", a.view, b.view);
    if (a.position.x != b.position.x || a.position.y != b.position.y ||
        a.position.z != b.position.z)
        out.push_back("moved");
    // A view set afresh places the dust round the camera again.
    if (a.dust.x != b.dust.x || a.dust.y != b.dust.y || a.dust.z != b.dust.z)
        out.push_back("dust placed");
    return out;
}

// The stand-ins a key's action reaches that the table checks.
std::vector<std::string> StandIns() {
    std::vector<std::string> kept;
    for (const std::string& c : standin_log_calls())
        for (const char* name :
             {"nbl_play_sound", "nbl_post_message", "nbl_play_player_comm_line",
              "nbl_computer_run", "nbl_reset_missile_lock"})
            if (c.rfind(name, 0) == 0) kept.push_back(c);
    return kept;
}

// The comms menu open in `stage` with `items` entries, entry `item` saying `code`.
void OpenMenu(int stage, int items, int item = 0, int code = 0, int recipient = 0) {
    OpenCommsMenu();
    SetCommsMenuStage(stage);
    nCommsMenuItems = int16_t(items);
    for (int i = 0; i < COMMS_MENU_ITEMS; ++i)
        aCommsMenuItem[i].value = int16_t(i == item ? code : 0);
    cCommsRecipient = int8_t(recipient);
}

// The entry formation's other ships on screen and in range, so that there is something to target.
void InView() {
    for (int slot = 1; slot < 4; ++slot) {
        asObjectScreenX[slot] = int16_t(100 + slot);
        anObjectDistance[slot] = 1000 * slot;
    }
}

// The demo running, its computer allowing the jump; the fly-by a fake that runs its course at once,
// and its flight step moves the player 400 units a step, or not at all.
void AllowJump(bool moves) {
    events_set_demo_hook([] { return 1; });
    DemoFlightHooks hooks;
    hooks.check_autopilot = [](int) { return 1; };
    hooks.run_autopilot_camera = [](int, int, int) { return 0; };
    if (moves)
        hooks.sim_step = [] { aShipPosition[0].z += 400; };
    else
        hooks.sim_step = [] {};
    demo_flight_register_hooks(hooks);
}

// The player some 280 units short of the current nav point, within the jump's arrival.
void ShortOfTheNavPoint() {
    aShipPosition[0] = aNavPoint[int(cCurrentNavPoint)].position;
    aShipPosition[0].x -= 40000;
    aShipPosition[0].y -= 5000;
    aShipPosition[0].z -= 60000;
}

// No gun chosen yet: the gun key takes the loadout's first.
void NoGun() {
    nSelectedGunClass = -1;
}

class NblFlightLoop : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WriteSampleNebulonFolder(dir_ / "demo", &error)) << error;
        in_ = std::make_unique<ScopedChdir>(dir_ / "demo");
        pointer_shown_ = demo_window_show_pointer(-1);
        Begin();
    }
    // The sample mission started afresh and its flight begun, as a sortie's flight loop does.
    void Begin() {
        nebulon_register_hooks();
        // The computer's own loop is tested apart; here it only notes that it was opened.
        nbl_computer_set_run_for_test([] {
            standin_note("nbl_computer_run");
            return 0;
        });
        if (!saved_) nbl_save_game_state();
        saved_ = true;
        context_ = NblDemoContext{};
        nbl_cockpit_reset(); // as each sortie's cockpit load does
        nbl_reset_pilots();
        nbl_swap_ship_classes();
        ASSERT_EQ(nbl_convert_mission("CMFs/Data.CMF", 1, 0), 0) << sdl_error_text();
        context_.ships_placed = nbl_start_mission();
        ASSERT_EQ(context_.ships_placed, 4) << sdl_error_text();
        StartSimRandom(7);
        nbl_demo_set_context_for_test(&context_);
        nbl_set_view(0);
        flight_ = NblFlight{};
        nbl_flight_begin(&flight_, 1000, 1);
        standin_log_begin();
    }
    void TearDown() override {
        nbl_flight_record_end(); // the flight begun is over for the recorder too
        nbl_computer_set_run_for_test(nullptr);
        nebulon_register_hooks();
        standin_log_end();
        nbl_demo_set_context_for_test(nullptr);
        nbl_test_restore_game_state();
        // The flight hid and grabbed the pointer; the next test finds it as this one did.
        demo_window_set_grab(0);
        demo_window_show_pointer(pointer_shown_);
        in_.reset();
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
    TempDir dir_;
    std::unique_ptr<ScopedChdir> in_;
    NblDemoContext context_;
    NblFlight flight_;
    int has_focus_ = 1;
    int pointer_shown_ = 1;
    bool saved_ = false;
};

enum State { kFree, kPaused, kNoFocus, kEnding, kKilled };

struct KeyCase {
    const char* what;
    int key;
    int ctrl;
    State state;
    void (*arrange)();
    std::vector<std::string> expected; // the game's changes, then the stand-ins, then requests
};

TEST_F(NblFlightLoop, EachKeyActsOnTheGameOnlyUnderItsCondition) {
    auto none = [] {};
    const KeyCase cases[] = {
        {"Backspace stops",
         DEMO_KEY_BACKSPACE,
         0,
         kFree,
         [] { anShipSpeed[0] = 1000; },
         {"speed 0"}},
        {"Backspace paused", DEMO_KEY_BACKSPACE, 0, kPaused, [] { anShipSpeed[0] = 1000; }, {}},
        {"Backspace while ending",
         DEMO_KEY_BACKSPACE,
         0,
         kEnding,
         [] { anShipSpeed[0] = 1000; },
         {"speed 0"}},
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
             asShipMaxSpeed[0] = 30;
             anShipSpeed[0] = 1000;
         },
         {"speed 7680"}},
        {"G", 'g', 0, kFree, NoGun, {"gun GUN"}},
        {"G paused", 'g', 0, kPaused, NoGun, {}},
        {"L", 'l', 0, kEnding, none, {"lock 1"}},
        {"L again", 'l', 0, kFree, [] { bTargetLocked = 1; }, {"lock 0"}},
        {"N", 'n', 0, kFree, none, {"nav NAV"}},
        {"T", 't', 0, kFree, InView, {"target TARGET"}},
        {"T with nothing in view", 't', 0, kFree, none, {}},
        {"W", 'w', 0, kFree, none, {"missile MISSILE", "nbl_reset_missile_lock"}},
        {"A refused: the computer allows no jump at the nav point",
         'a',
         0,
         kFree,
         [] { aShipPosition[0] = aNavPoint[int(cCurrentNavPoint)].position; },
         {}},
        {"A engages and re-applies the view after a jump",
         'a',
         0,
         kFree,
         [] { AllowJump(true); },
         {"speed 6400", "moved", "dust placed"}},
        {"A engages, no step moves the player: the view stays",
         'a',
         0,
         kFree,
         [] {
             AllowJump(false);
             ShortOfTheNavPoint();
         },
         {"speed 6400"}},
        {"A while ending", 'a', 0, kEnding, none, {}},
        {"A player killed", 'a', 0, kKilled, none, {}},
        {"C opens on the only recipient, the wingman",
         'c',
         0,
         kFree,
         none,
         {"comms open 1", "stage 2", "recipient 1"}},
        {"C closes", 'c', 0, kFree, [] { OpenMenu(1, 3); }, {"comms open 0"}},
        {"C while ending", 'c', 0, kEnding, none, {}},
        {"F chase view", 'f', 0, kFree, none, {"view 4", "dust placed"}},
        {"F again: view 0", 'f', 0, kFree, [] { nbl_set_view(4); }, {"view 0", "dust placed"}},
        {"D group view", 'd', 0, kFree, none, {"view 14", "dust placed"}},
        {"Y in view 0", 'y', 0, kFree, none, {}},
        {"plain E", 'e', 0, kFree, none, {}},
        {"Ctrl+E sound seat", 'e', 1, kFree, none, {"arcade 2"}},
        {"Ctrl+E seat 1", 'e', 1, kFree, [] { acPlayerComponentDamage[7] = 1; }, {"arcade 2"}},
        {"Ctrl+E seat 4", 'e', 1, kFree, [] { acPlayerComponentDamage[7] = 4; }, {}},
        {"Ctrl+E seat 9", 'e', 1, kFree, [] { acPlayerComponentDamage[7] = 9; }, {}},
        {"Ctrl+E paused", 'e', 1, kPaused, none, {}},
        {"M", 'm', 0, kFree, none, {"nbl_computer_run"}},
        {"M closes the comms menu",
         'm',
         0,
         kFree,
         [] { OpenMenu(1, 3); },
         {"comms open 0", "nbl_computer_run"}},
        {"1 in stage 1 picks the wingman",
         '1',
         0,
         kFree,
         [] { OpenMenu(1, 3, 0, 1); },
         {"stage 2", "recipient 1"}},
        {"landing granted: the game clears it",
         '3',
         0,
         kFree,
         [] {
             OpenMenu(2, 3, 2, MSG_REQUEST_LANDING, 3);
             anShipFuel[0] = 0; // low fuel: the carrier takes the player in
         },
         {"comms open 0", "nbl_play_player_comm_line",
          "nbl_post_message Landing clearance granted"}},
        {"landing denied by the game",
         '1',
         0,
         kEnding,
         [] { OpenMenu(2, 1, 0, MSG_REQUEST_LANDING, 3); },
         {"comms open 0", "nbl_play_player_comm_line",
          "nbl_post_message Landing clearance denied"}},
        {"an order the wingman refuses",
         '2',
         0,
         kFree,
         [] { OpenMenu(2, 2, 1, MSG_BREAK_AND_ATTACK, 1); },
         {"comms open 0", "nbl_play_player_comm_line", "nbl_post_message Unable to comply"}},
        {"an order the wingman takes",
         '1',
         0,
         kFree,
         [] { OpenMenu(2, 2, 0, MSG_BROADCAST, 1); },
         {"comms open 0", "nbl_play_player_comm_line", "nbl_post_message Message sent"}},
        {"to slot 10: no line",
         '1',
         0,
         kFree,
         [] { OpenMenu(2, 2, 0, MSG_BROADCAST, 10); },
         {"comms open 0", "nbl_play_player_comm_line"}},
        {"code 0 sends nothing to say",
         '1',
         0,
         kFree,
         [] { OpenMenu(2, 2, 0, 0, 1); },
         {"comms open 0"}},
        {"past the items", '4', 0, kFree, [] { OpenMenu(1, 3, 3, 1); }, {}},
        {"menu closed", '1', 0, kFree, [] { nCommsMenuItems = 3; }, {}},
        {"player killed", '1', 0, kKilled, [] { OpenMenu(1, 3, 0, 1); }, {}},
        {"8 is no item key", '8', 0, kFree, [] { OpenMenu(1, 7, 7, 1); }, {}},
        {"F1 alone", DEMO_KEY_F1, 0, kFree, none, {}},
        {"Ctrl+F1 paused", DEMO_KEY_F1, 1, kPaused, none, {"cockpit hidden"}},
        {"another key", 'x', 0, kFree, none, {}},
    };
    // The values the game's own selections take on the sample mission, from the game itself.
    Begin();
    NoGun();
    SelectNextGun();
    const std::string gun = std::to_string(nSelectedGunClass);
    SelectNextMissile(-1);
    const std::string missile = std::to_string(nSelectedMissile);
    SelectNextNavPoint();
    const std::string nav = std::to_string(cCurrentNavPoint);
    InView();
    CycleTarget();
    const std::string target = std::to_string(acShipTarget[0]);
    ASSERT_NE(target, "-1") << "the sample mission has ships to target";

    for (const KeyCase& c : cases) {
        Begin();
        has_focus_ = c.state != kNoFocus;
        flight_.input_active = has_focus_;
        flight_.paused = c.state == kPaused;
        nArcadeState = c.state == kEnding ? 1 : 0;
        bPlayerDied = c.state == kKilled;
        c.arrange();
        const Snapshot before = Take();
        standin_log_begin();
        EXPECT_EQ(Key(c.key, c.ctrl), 0) << c.what;
        const Snapshot after = Take();
        std::vector<std::string> seen = Changes(before, after);
        for (const std::string& s : StandIns())
            seen.push_back(s);
        if (context_.input.missile) seen.push_back("missile request");
        if (context_.input.gun) seen.push_back("gun request");
        if (context_.cockpit_hidden) seen.push_back("cockpit hidden");
        std::vector<std::string> expected;
        for (std::string e : c.expected) {
            for (const auto& [mark, value] : {std::pair<std::string, std::string>{"GUN", gun},
                                              {"MISSILE", missile},
                                              {"NAV", nav},
                                              {"TARGET", target}})
                if (e.size() > mark.size() &&
                    e.compare(e.size() - mark.size(), mark.size(), mark) == 0)
                    e = e.substr(0, e.size() - mark.size()) + value;
            expected.push_back(e);
        }
        EXPECT_EQ(seen, expected) << c.what;
        const size_t noted = StandIns().size();
        EXPECT_EQ(Send(DEMO_EVENT_KEY_DOWN, c.key, c.ctrl, 1), 0);
        EXPECT_TRUE(Changes(after, Take()).empty())
            << c.what << ": a held key's repeats do nothing";
        EXPECT_EQ(StandIns().size(), noted) << c.what;
    }
}

// A seat damaged to 2 or 3 holds on the game's draw of 0 only; when it fails it sounds.
TEST_F(NblFlightLoop, ADamagedSeatEjectsOnTheGamesDraw) {
    for (int damage : {2, 3}) {
        int held = 0, failed = 0;
        for (uint32_t seed = 1; seed <= 24; ++seed) {
            Begin();
            acPlayerComponentDamage[7] = int8_t(damage);
            StartSimRandom(seed);
            const int16_t draw = RandomUpTo(int16_t(damage - 1));
            StartSimRandom(seed);
            standin_log_begin();
            ASSERT_EQ(Key('e', 1), 0);
            if (draw == 0) {
                EXPECT_EQ(nArcadeState, ARCADE_EJECTED) << damage << " seed " << seed;
                EXPECT_TRUE(StandIns().empty());
                ++held;
            } else {
                EXPECT_EQ(nArcadeState, 0) << damage << " seed " << seed;
                EXPECT_EQ(StandIns(), std::vector<std::string>{"nbl_play_sound 25"});
                ++failed;
            }
        }
        EXPECT_GT(held, 0) << damage;
        EXPECT_GT(failed, 0) << damage;
    }
}

TEST_F(NblFlightLoop, AutopilotAndComputerPassOnTheirEnds) {
    AllowJump(false);
    ShortOfTheNavPoint();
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
    flight_.accumulator_ms = 0;
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 1200), 4);
    nArcadeState = ARCADE_EJECTED;
    EXPECT_EQ(nbl_flight_run_steps(&flight_, 1400), 0);
    EXPECT_TRUE(nbl_flight_over());
    nArcadeState = 0;
    bPlayerDied = 1;
    EXPECT_TRUE(nbl_flight_over());
    bPlayerDied = 0;
    nArcadeState = 5;
    EXPECT_FALSE(nbl_flight_over()) << "only states 1..4 end it";
}

TEST_F(NblFlightLoop, PointerAndWheel) {
    anShipSpeed[0] = 10 * 256;
    DemoEvent e;
    e.kind = DEMO_EVENT_WHEEL;
    e.wheel_y = -2;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 1000, 1), 0);
    EXPECT_EQ(anShipSpeed[0], 9 * 256) << "one step down";
    e.wheel_y = 3;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 1000, 1), 0);
    EXPECT_EQ(anShipSpeed[0], 10 * 256) << "one step up";
    for (int ending : {1, 2, 3, 4}) {
        nArcadeState = ending;
        ASSERT_EQ(nbl_flight_event(&flight_, e, 1000, 1), 0);
        EXPECT_EQ(anShipSpeed[0], 10 * 256)
            << "the wheel is ignored while the flight ends, state " << ending;
    }
    nArcadeState = 0;
    bPlayerDied = 1;
    ASSERT_EQ(nbl_flight_event(&flight_, e, 1000, 1), 0);
    EXPECT_EQ(anShipSpeed[0], 10 * 256);
    bPlayerDied = 0;

    // Right presses: a second within 334 ms is a double click; a release clears it.
    bMouseFlight = 0;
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
    EXPECT_EQ(bMouseFlight, 1) << "the pointer steers";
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

// The whole loop in its window on the test clock. Each pass asks whether input can come before
// anything else, so the check records what the window did by then and, after `passes` passes,
// ends the flight as an unattended run ends.
struct Pass {
    uint32_t at_ms;
    long presented, unchanged;
};
std::vector<Pass> s_passes;
int s_passes_left = 0;
void (*s_at_pass)(size_t pass) = nullptr;

int CountPass() {
    const DemoWindowCounts counts = demo_window_counts();
    s_passes.push_back({demo_window_ticks_ms(), counts.presented, counts.unchanged});
    if (s_at_pass) s_at_pass(s_passes.size() - 1);
    return s_passes_left-- > 0;
}

void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.windowID = 0;
    SDL_PushEvent(&e);
}

class NblFlightLoopWindow : public NblFlightLoop {
  protected:
    void SetUp() override {
        clock_reset_for_test(1, 1000);
        NblFlightLoop::SetUp();
        // The loop draws its frames on the window's renderer, the pause panel in the font.
        nbl_test_open_window_context(&context_, "idle test");
        if (HasFatalFailure()) return;
        s_passes.clear();
        s_at_pass = nullptr;
        SetInputCheckForTest(CountPass);
    }
    void TearDown() override {
        SetInputCheckForTest(nullptr);
        s_at_pass = nullptr;
        demo_window_set_focus_for_test(-1);
        nbl_test_close_window_context(&context_);
        NblFlightLoop::TearDown();
        ResetClockState();
    }
    // Runs the loop for `passes` passes with the window's focus as given; its steps.
    void Fly(int focus, int passes) {
        demo_window_set_focus_for_test(focus);
        s_passes_left = passes;
        ASSERT_EQ(nbl_flight_loop(&context_), 2) << "ends for want of input " << sdl_error_text();
        ASSERT_EQ(s_passes.size(), size_t(passes) + 1);
    }
    // The clock's moves between passes, and the pictures presented and passed over by each.
    static std::vector<uint32_t> Waits() {
        std::vector<uint32_t> out;
        for (size_t i = 1; i < s_passes.size(); ++i)
            out.push_back(s_passes[i].at_ms - s_passes[i - 1].at_ms);
        return out;
    }
    static std::vector<long> Presented() {
        std::vector<long> out;
        for (const Pass& p : s_passes)
            out.push_back(p.presented);
        return out;
    }
};

// A frame is drawn and presented only when a step, an event or the blocked state changed it:
// flying, each pass runs a step and presents its frame; paused or without focus only the first
// pass does. The passes wait for an event up to the next step (flying) or for the idle bound
// (paused, or without focus), and no pass spins.
TEST_F(NblFlightLoopWindow, AnUnchangedFrameIsPresentedOnceAndEachPassWaitsItsBound) {
    struct Case {
        const char* what;
        int focus;
        bool pause;
        uint32_t wait_ms;
        long presents; // the last pass ends the flight before it draws
    };
    const Case cases[] = {
        {"flying, nothing touched", 1, false, 50, 6},
        {"paused", 1, true, 100, 1},
        {"without focus", 0, false, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_passes.clear();
        if (c.pause)
            s_at_pass = [](size_t pass) {
                if (pass == 0) PushKey(SDLK_p);
            };
        const DemoWindowCounts before = demo_window_counts();
        Fly(c.focus, 6);
        s_at_pass = nullptr;
        const DemoWindowCounts after = demo_window_counts();
        EXPECT_EQ(Waits(), std::vector<uint32_t>(6, c.wait_ms));
        EXPECT_EQ(after.presented - before.presented, c.presents);
        EXPECT_EQ(Presented().back() - before.presented, after.presented - before.presented);
    }
}

// Without focus the loop sleeps on events: one that comes before the bound ends the wait at
// once, and the picture it changed is presented in that pass; the next wait is the bound again.
TEST_F(NblFlightLoopWindow, AnEventEndsTheIdleWaitAndItsChangedFrameIsPresentedAtOnce) {
    // The scripted pointer move, 30 ms in, comes with a change to the picture.
    static uint8_t* picture;
    picture = context_.cockpit.data;
    const SDL_EventFilter change = [](void*, SDL_Event* e) {
        if (e->type == SDL_MOUSEMOTION) picture[0] = 7;
        return 1;
    };
    SDL_AddEventWatch(change, nullptr);
    ASSERT_EQ(autoscript_load("30 move 5,5"), 1);
    Fly(0, 3);
    SDL_DelEventWatch(change, nullptr);
    EXPECT_EQ(Waits(), (std::vector<uint32_t>{30, 100, 100}));
    EXPECT_EQ(Presented(), (std::vector<long>{0, 1, 2, 2}))
        << "the first frame, then the changed one as its event came";
}

// A window exposed (or resized, or its renderer reset) may have lost what it showed: the same
// picture is presented again, once.
TEST_F(NblFlightLoopWindow, AWindowThatLostItsPictureGetsItAgain) {
    s_at_pass = [](size_t pass) {
        if (pass != 1) return;
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&e);
    };
    Fly(0, 3);
    EXPECT_EQ(Presented(), (std::vector<long>{0, 1, 2, 2}));
}

// On SDL's own clock a pass that emptied the queue sleeps out its wait: reading the queue must
// not itself wake the wait, or the loop would spin at a whole core. (Only a lower bound on the
// time is checked: a loaded machine can only make the wait longer.)
TEST_F(NblFlightLoopWindow, OnTheSystemClockReadingTheQueueDoesNotEndTheWait) {
    clock_reset_for_test(0, 0);
    for (int pass = 0; pass < 3; ++pass) {
        DemoEvent e;
        while (demo_window_next_event(&e, 1)) {
        }
        const uint32_t start = demo_window_ticks_ms();
        demo_window_wait_event(start + 40);
        EXPECT_GE(demo_window_ticks_ms() - start, 35u) << "pass " << pass;
    }
}


// The pilot's stick after a pass, and whether the player's axes had moved since the flight began.
struct Stick {
    int pitch, yaw, roll;
    bool turned;
};
std::vector<Stick> s_sticks;
FixedVector s_forward0;
int s_pointer_x, s_pointer_y;

int Sign(int64_t v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// The pointer in a headless window, moved as a person moves it in a live one (SDL maps the
// window's place into the picture): left alone where the flight centred it, it steers nothing;
// moved off the centre, the stick takes the steps of its offset and the ship turns toward it
// (yaw) or by the stick's sign (pitch).
TEST_F(NblFlightLoopWindow, ThePointerSteersFromWhereItIsInTheWindow) {
    struct Case {
        const char* what;
        int x, y; // the pointer in the 320 x 240 picture; -1: left alone
        int pitch, yaw;
        int toward_right, toward_up; // the sign of the forward axis's move along each
    };
    const Case cases[] = {
        {"left alone", -1, -1, 0, 0, 0, 0},
        {"40 right of the centre", 200, 99, 0, 2, 1, 0},
        {"20 above it", 159, 79, -2, 0, 0, -1},
        {"at the left edge", 0, 99, 0, -8, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FixedVector right0 = aShipRightVector[0], up0 = aShipUpVector[0];
        s_forward0 = aShipForwardVector[0];
        s_sticks.clear();
        s_pointer_x = c.x;
        s_pointer_y = c.y;
        s_at_pass = [](size_t pass) {
            s_sticks.push_back({asPilotInput[PILOT_PITCH], asPilotInput[PILOT_YAW],
                                asPilotInput[PILOT_ROLL],
                                !VecEqual(aShipForwardVector[0], s_forward0)});
            if (pass != 1 || s_pointer_x < 0) return;
            // The window's place of the middle of that picture point.
            SDL_Renderer* renderer = demo_window_renderer();
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = SDL_GetWindowID(SDL_RenderGetWindow(renderer));
            SDL_RenderLogicalToWindow(renderer, float(s_pointer_x) + 0.5f,
                                      float(s_pointer_y) + 0.5f, &e.motion.x, &e.motion.y);
            SDL_PushEvent(&e);
        };
        s_passes.clear();
        Fly(1, 8);
        s_at_pass = nullptr;
        ASSERT_EQ(s_sticks.size(), 9u);
        // The pointer moves in the second pass, before its steps.
        for (size_t i = 0; i < 2; ++i)
            EXPECT_FALSE(s_sticks[i].turned) << "pass " << i << ", before the pointer moved";
        const Stick& last = s_sticks.back();
        EXPECT_EQ(last.pitch, c.pitch);
        EXPECT_EQ(last.yaw, c.yaw);
        EXPECT_EQ(last.roll, 0);
        const FixedVector& f = aShipForwardVector[0];
        EXPECT_EQ(Sign(int64_t(f.x) * right0.x + int64_t(f.y) * right0.y + int64_t(f.z) * right0.z),
                  c.toward_right);
        EXPECT_EQ(Sign(int64_t(f.x) * up0.x + int64_t(f.y) * up0.y + int64_t(f.z) * up0.z),
                  c.toward_up);
        // The mission afresh for the next case, in the same window.
        nbl_reset_pilots();
        ASSERT_EQ(nbl_convert_mission("CMFs/Data.CMF", 1, 0), 0) << sdl_error_text();
        ASSERT_EQ(nbl_start_mission(), context_.ships_placed) << sdl_error_text();
        nbl_set_view(0);
    }
}

// A key the script holds is held for the flight's step too: the script pushes its keys as
// events, which SDL's own key state never sees.
TEST_F(NblFlightLoopWindow, AKeypadKeyTheScriptHoldsTurnsTheShip) {
    const FixedVector right0 = aShipRightVector[0];
    s_forward0 = aShipForwardVector[0];
    s_sticks.clear();
    s_at_pass = [](size_t) {
        s_sticks.push_back({asPilotInput[PILOT_PITCH], asPilotInput[PILOT_YAW],
                            asPilotInput[PILOT_ROLL],
                            !VecEqual(aShipForwardVector[0], s_forward0)});
    };
    ASSERT_EQ(autoscript_load("60 key Keypad_6"), 1);
    Fly(1, 8);
    autoscript_stop();
    int most_yaw = 0;
    for (const Stick& stick : s_sticks)
        most_yaw = std::max(most_yaw, stick.yaw);
    EXPECT_GE(most_yaw, 2) << "the stick steps right while the key is held";
    EXPECT_EQ(s_sticks.back().yaw, 0) << "and centres once it is let go";
    const FixedVector& f = aShipForwardVector[0];
    EXPECT_GT(int64_t(f.x) * right0.x + int64_t(f.y) * right0.y + int64_t(f.z) * right0.z, 0);
}

} // namespace
