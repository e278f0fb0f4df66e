// The flights the demo only shows, over the sample demo mission started afresh: the scenes'
// keys and their gate at the player's explosion, their pacing, the title's records put back on
// every way out, the ejected pilot's slot, and the autopilot's fly-by. The loops run in the demo
// window on the test clock, fed by the scripted input driver.
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/demo_flight.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_end_scenes.h"
#include "nebulon/nbl_flight.h"
#include "nebulon/nbl_mission.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nebulon_services.h"
#include "platform/autoscript.h"
#include "platform/clock_state.h"
#include "platform/demo_window.h"
#include "platform/event_queue.h"
#include "platform/dib.h"
#include "platform/events.h"
#include "platform/standin_log.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "tests/nebulon/nbl_flight_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_title.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace nbl_end_scenes_test {

constexpr int kDying = 9;

// The title's records, one line each, every field.
std::string TitleRecords() {
    std::string out;
    char line[320];
    for (int i = NBL_TITLE_FIRST_SHIP; i < NBL_TITLE_FIRST_SHIP + NBL_TITLE_SHIPS; ++i) {
        const MissionShip& s = aMissionShip[i];
        std::snprintf(line, sizeof line,
                      "ship %d type=%d side=%d bytes=%d,%d goal=%d nav=%d offset=%d,%d,%d "
                      "turn=%d,%d,%d spot=%d speed=%d w30=%d pilot=%d w34=%d w36=%d state=%d "
                      "leader=%d formation=%d goal_ship=%d\n",
                      i, s.type, s.side, s.file_byte4, s.file_byte5, s.goal, s.nav, s.offset.x,
                      s.offset.y, s.offset.z, s.yaw, s.pitch, s.roll, s.spot, s.speed,
                      s.file_word30, s.pilot, s.file_word34, s.file_word36, s.state, s.leader,
                      s.formation, s.goal_ship);
        out += line;
    }
    const MissionNavPoint& n = aMissionNavPoint[NBL_TITLE_NAV];
    std::snprintf(line, sizeof line, "nav name=%s type=%d pos=%d,%d,%d radius=%d art=%d,%d", n.name,
                  n.type, n.position.x, n.position.y, n.position.z, n.radius, n.art_type[0],
                  n.art_type[1]);
    out += line;
    for (const auto& t : n.trigger)
        out += " " + std::to_string(t[0]) + ":" + std::to_string(t[1]);
    for (int16_t s : n.ships)
        out += " " + std::to_string(s);
    return out;
}

// Records of the mission's own in the title's places, so that a restore shows.
void MarkTitleRecords() {
    for (int i = 0; i < NBL_TITLE_SHIPS; ++i)
        aMissionShip[NBL_TITLE_FIRST_SHIP + i] = aMissionShip[i];
    aMissionShip[NBL_TITLE_FIRST_SHIP].state = 3;
    aMissionNavPoint[NBL_TITLE_NAV] = aMissionNavPoint[0];
    std::snprintf(aMissionNavPoint[NBL_TITLE_NAV].name, sizeof aMissionNavPoint[0].name, "MARK");
}

DemoEvent Key(int kind, int key) {
    DemoEvent e;
    e.kind = kind;
    e.key = key;
    return e;
}
DemoEvent Down(int key) {
    return Key(DEMO_EVENT_KEY_DOWN, key);
}
DemoEvent Up(int key) {
    return Key(DEMO_EVENT_KEY_UP, key);
}
DemoEvent Button(int kind, int x, int y) {
    DemoEvent e;
    e.kind = kind;
    e.button = 1;
    e.x = x;
    e.y = y;
    return e;
}
DemoEvent Quit() {
    DemoEvent e;
    e.kind = DEMO_EVENT_QUIT;
    return e;
}

// A left click at a point of the 320 x 240 picture, as the window gets it (the picture fills
// the 4:3 window).
void PushClick(int x, int y) {
    SDL_Window* window_of = SDL_RenderGetWindow(demo_window_renderer());
    int w = 0, h = 0;
    SDL_GetWindowSize(window_of, &w, &h);
    const int wx = (2 * x + 1) * w / (2 * DEMO_WINDOW_WIDTH);
    const int wy = (2 * y + 1) * h / (2 * DEMO_WINDOW_HEIGHT);
    const Uint32 window = SDL_GetWindowID(window_of);
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event e{};
        e.button.type = type;
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = wx;
        e.button.y = wy;
        SDL_PushEvent(&e);
    }
}

constexpr int kButtonX = SAMPLE_NBL_START_X + SAMPLE_NBL_START_WIDTH / 2;
constexpr int kButtonY = SAMPLE_NBL_START_Y + SAMPLE_NBL_START_HEIGHT / 2;

class NblEndScenes : public testing::Test {
  public: // the ways out of the title table reach the fixture's runs
    void SetUp() override {
        clock_reset_for_test(1, 1000);
        std::string error;
        ASSERT_TRUE(sample_nebulon_write(dir_ / "demo", &error)) << error;
        in_ = std::make_unique<ScopedChdir>(dir_ / "demo");
        pointer_shown_ = demo_window_show_pointer(-1);
        nebulon_register_hooks();
        // The game's code takes the demo's ways (its classes' art, its step) while it runs.
        events_set_demo_hook([] { return 1; });
        nbl_save_game_state();
        nbl_swap_ship_classes();
        SetFlightFramePeriod();
        StartMission();
        ASSERT_EQ(demo_window_open("end scene test"), 0) << sdl_error_text();
        demo_window_set_focus_for_test(1);
        context_.renderer = nbl_window_renderer();
        context_.sprite_layer = nbl_create_sprite_layer(context_.renderer);
        ASSERT_NE(context_.sprite_layer, nullptr) << sdl_error_text();
        ASSERT_EQ(nbl_font_load(context_.renderer, &context_.font, 10, "."), 0) << sdl_error_text();
        ASSERT_EQ(nbl_read_clut("NebulonDemo.rsrc", 251, &context_.palette), 0) << sdl_error_text();
        for (auto [name, archive] : {std::pair{"CMFs/PCShipV00.CMF", &context_.ship},
                                     std::pair{"CMFs/Spaceflight.CMF", &context_.space}})
            ASSERT_EQ(cmf_open(nbl_demo_path(".", name).c_str(), archive), 0) << sdl_error_text();
        nbl_demo_set_context_for_test(&context_);
    }
    void TearDown() override {
        autoscript_stop();
        demo_window_set_focus_for_test(-1);
        nbl_free_object_sprites();
        if (context_.sprite_layer) nbl_texture_destroy(context_.sprite_layer);
        if (context_.font.texture) nbl_texture_destroy(context_.font.texture);
        cmf_close(&context_.ship);
        cmf_close(&context_.space);
        cmf_close(&spare_);
        demo_window_close();
        nbl_demo_set_context_for_test(nullptr);
        nbl_test_restore_game_state();
        demo_window_set_grab(0);
        demo_window_show_pointer(pointer_shown_);
        nebulon_register_hooks();
        in_.reset();
        ResetClockState();
    }
    // The sample mission started afresh, as each sortie's start does, the player flying.
    void StartMission() {
        nbl_reset_pilots();
        ASSERT_EQ(nbl_convert_mission("CMFs/Data.CMF", 1, 0), 0) << sdl_error_text();
        ASSERT_EQ(nbl_start_mission(), 4) << sdl_error_text();
        StartSimRandom(7);
        nbl_set_view(0);
    }
    // A scene over the window with the script's input: its result, its steps and the clock's
    // move while it ran.
    int Run(int mode, const char* script) {
        if (script) {
            EXPECT_EQ(autoscript_load(script), 1) << script;
        }
        const uint32_t start = demo_window_ticks_ms();
        const int result = nbl_run_end_scene(mode);
        ran_ms_ = demo_window_ticks_ms() - start;
        steps_ = nDrawnFrames;
        autoscript_stop();
        return result;
    }
    TempDir dir_;
    std::unique_ptr<ScopedChdir> in_;
    NblDemoContext context_;
    CmfArchive spare_;
    int pointer_shown_ = 1;
    uint32_t ran_ms_ = 0;
    uint32_t steps_ = 0;
};

// ---- The scenes' rules ----

// Continuing waits for the player's explosion in the funeral and the ejection and comes at
// once in the title; a skip or a continue acts at its key's release; P (and in the title
// Escape) pauses, and a paused scene takes no continue.
TEST_F(NblEndScenes, KeysActAtTheirReleaseAndContinuingWaitsForTheExplosion) {
    struct Case {
        const char* what;
        int mode;
        uint32_t steps;
        std::vector<DemoEvent> events; // all but the last leave the scene going
        int result;
        int paused;
    };
    const int B = kButtonX, Y = kButtonY;
    const Case cases[] = {
        {"funeral: Return at 40 waits",
         1,
         40,
         {Down(DEMO_KEY_RETURN), Up(DEMO_KEY_RETURN)},
         NBL_SCENE_ON,
         0},
        {"funeral: Return at 41 continues",
         1,
         41,
         {Down(DEMO_KEY_RETURN), Up(DEMO_KEY_RETURN)},
         0,
         0},
        {"funeral: a click at 40 waits",
         1,
         40,
         {Button(DEMO_EVENT_BUTTON_DOWN, 5, 5), Button(DEMO_EVENT_BUTTON_UP, 5, 5)},
         NBL_SCENE_ON,
         0},
        {"ejection: a click at 41 continues",
         2,
         41,
         {Button(DEMO_EVENT_BUTTON_DOWN, 5, 5), Button(DEMO_EVENT_BUTTON_UP, 5, 5)},
         0,
         0},
        {"ejection: Space at 40 waits",
         2,
         40,
         {Down(DEMO_KEY_SPACE), Up(DEMO_KEY_SPACE)},
         NBL_SCENE_ON,
         0},
        {"ejection: keypad Enter at 41",
         2,
         41,
         {Down(DEMO_KEY_KP_ENTER), Up(DEMO_KEY_KP_ENTER)},
         0,
         0},
        {"funeral: Escape skips at its release",
         1,
         3,
         {Down(DEMO_KEY_ESCAPE), Up(DEMO_KEY_ESCAPE)},
         1,
         0},
        {"ejection: Backspace skips",
         2,
         0,
         {Down(DEMO_KEY_BACKSPACE), Up(DEMO_KEY_BACKSPACE)},
         1,
         0},
        {"funeral: a release of another key",
         1,
         41,
         {Down(DEMO_KEY_ESCAPE), Up(DEMO_KEY_RETURN)},
         NBL_SCENE_ON,
         0},
        {"funeral: paused, Return waits",
         1,
         41,
         {Down('p'), Down(DEMO_KEY_RETURN), Up(DEMO_KEY_RETURN)},
         NBL_SCENE_ON,
         1},
        {"funeral: paused, Escape still skips",
         1,
         10,
         {Down('p'), Down(DEMO_KEY_ESCAPE), Up(DEMO_KEY_ESCAPE)},
         1,
         1},
        {"title: Return at once", 0, 0, {Down(DEMO_KEY_RETURN), Up(DEMO_KEY_RETURN)}, 0, 0},
        {"title: a click beside the start button",
         0,
         0,
         {Button(DEMO_EVENT_BUTTON_DOWN, 20, 20), Button(DEMO_EVENT_BUTTON_UP, 20, 20)},
         NBL_SCENE_ON,
         0},
        {"title: pressed on the button, released beside it",
         0,
         0,
         {Button(DEMO_EVENT_BUTTON_DOWN, B, Y), Button(DEMO_EVENT_BUTTON_UP, 20, 20)},
         NBL_SCENE_ON,
         0},
        {"title: a click on the start button",
         0,
         0,
         {Button(DEMO_EVENT_BUTTON_DOWN, B, Y), Button(DEMO_EVENT_BUTTON_UP, B, Y)},
         0,
         0},
        {"title: Escape pauses",
         0,
         0,
         {Down(DEMO_KEY_ESCAPE), Up(DEMO_KEY_ESCAPE)},
         NBL_SCENE_ON,
         1},
        {"title: Escape again resumes",
         0,
         0,
         {Down(DEMO_KEY_ESCAPE), Up(DEMO_KEY_ESCAPE), Down(DEMO_KEY_ESCAPE)},
         NBL_SCENE_ON,
         0},
        {"the window closed", 1, 0, {Quit()}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartMission();
        static NblEndScene scene;
        ASSERT_EQ(nbl_end_scene_begin(&scene, c.mode, 2000, 1), 0) << sdl_error_text();
        scene.button = NblRect{SAMPLE_NBL_START_X, SAMPLE_NBL_START_Y, SAMPLE_NBL_START_WIDTH,
                               SAMPLE_NBL_START_HEIGHT};
        scene.steps = c.steps;
        int result = NBL_SCENE_ON;
        for (size_t i = 0; i < c.events.size(); ++i) {
            result = nbl_end_scene_event(&scene, c.events[i], 2000, 1);
            if (i + 1 < c.events.size()) {
                EXPECT_EQ(result, NBL_SCENE_ON) << "event " << i;
            }
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(scene.paused, c.paused);
        nbl_end_scene_end(&scene, result == NBL_SCENE_ON ? 2 : result);
    }
}

// One step a pass however long the pass was, none while paused or without focus, and no
// catching up after either.
TEST_F(NblEndScenes, AStallOrAPauseBringsNoBurstOfSteps) {
    static NblEndScene scene;
    ASSERT_EQ(nbl_end_scene_begin(&scene, NBL_SCENE_FUNERAL, 1000, 1), 0);
    EXPECT_EQ(nbl_end_scene_run_steps(&scene, 1049), 0);
    EXPECT_EQ(nbl_end_scene_run_steps(&scene, 1050), 1);
    EXPECT_EQ(nbl_end_scene_run_steps(&scene, 9000), 1) << "a stall counts once";
    EXPECT_EQ(scene.accumulator_ms, 0u) << "250 ms counted, the rest beyond a step dropped";
    EXPECT_EQ(nbl_end_scene_run_steps(&scene, 9030), 0);
    EXPECT_EQ(nbl_end_scene_event(&scene, Down('p'), 9040, 1), NBL_SCENE_ON);
    EXPECT_EQ(nbl_end_scene_run_steps(&scene, 20000), 0);
    EXPECT_EQ(nbl_end_scene_event(&scene, Down('p'), 20000, 1), NBL_SCENE_ON);
    EXPECT_EQ(nbl_end_scene_run_steps(&scene, 20010), 0) << "the pause's time is gone";
    EXPECT_EQ(nbl_end_scene_event(&scene, Key(DEMO_EVENT_FOCUS_LOST, 0), 20015, 0), NBL_SCENE_ON);
    EXPECT_EQ(nbl_end_scene_run_steps(&scene, 30000), 0);
    EXPECT_EQ(nbl_end_scene_event(&scene, Key(DEMO_EVENT_FOCUS_GAINED, 0), 30000, 1), NBL_SCENE_ON);
    // 40 ms of free time were counted before the pause, none of the blocked time since.
    EXPECT_EQ(nbl_end_scene_run_steps(&scene, 30009), 0) << "nor the time without focus";
    EXPECT_EQ(nbl_end_scene_run_steps(&scene, 30010), 1);
    EXPECT_EQ(scene.steps, 3u);
    EXPECT_EQ(nDrawnFrames, 3) << "the scene counts its steps as drawn frames from 0";
    nbl_end_scene_end(&scene, 2);
}

// The title's dogfight: the template's four ships in two pairs, a fighter that strays too far
// explodes, and a side wiped out comes back.
TEST_F(NblEndScenes, TheTitlesDogfightKeepsGoing) {
    nPlayerVulnerable = 1;
    static NblEndScene scene;
    ASSERT_EQ(nbl_end_scene_begin(&scene, NBL_SCENE_TITLE, 1000, 1), 0);
    for (int slot = 1; slot <= 4; ++slot) {
        EXPECT_EQ(asShipMissionShip[slot], NBL_TITLE_FIRST_SHIP + slot - 1) << slot;
        EXPECT_EQ(aeShipSide[slot], slot <= 2 ? 1 : 0) << slot;
        EXPECT_GE(aeObjectClass[slot], CLASS_FIGHTER) << slot;
    }
    EXPECT_EQ(aeObjectClass[0], CLASS_FREE) << "no player in the title";
    EXPECT_EQ(asShipLeader[2], 1);
    EXPECT_EQ(asShipLeader[4], 3);
    EXPECT_EQ(asShipLeader[1], -1);
    EXPECT_EQ(cViewObject, 1);
    EXPECT_EQ(eViewMode, NBL_VIEW_SCENE);
    EXPECT_EQ(cNavPointCount, 0);
    EXPECT_EQ(nWingmanSlot, -1);
    EXPECT_EQ(nPlayerVulnerable, 0);

    aShipPosition[3] = {100001 * 256, 0, 0};
    RemoveObject(1);
    RemoveObject(2);
    ASSERT_EQ(nbl_end_scene_run_steps(&scene, 1050), 1);
    EXPECT_EQ(aeSpecialManeuver[3], kDying) << "100001 units out";
    EXPECT_NE(FindSlotOfMissionShip(NBL_TITLE_FIRST_SHIP), -1) << "the other side again";
    EXPECT_NE(FindSlotOfMissionShip(NBL_TITLE_FIRST_SHIP + 1), -1);
    nbl_end_scene_end(&scene, 0);
    EXPECT_EQ(nPlayerVulnerable, 1);
}

// The title puts the mission's records 32..35 and nav point 16 back whichever way it ends: a
// start by key or click, the window closed, a frame that cannot be drawn, or left alone until it
// times out after 10001 steps (run on the scene's own clock, without drawing each step). The
// next mission start flies free of the title's sequence.
TEST_F(NblEndScenes, TheTitlePutsItsRecordsBackOnEveryWayOut) {
    struct Way {
        const char* what;
        int result;
        int (*run)(NblEndScenes* t);
    };
    const Way ways[] = {
        {"Return", 0, [](NblEndScenes* t) { return t->Run(0, "100 key Return"); }},
        {"a click on the start button", 0,
         [](NblEndScenes* t) {
             PushClick(20, 20);
             PushClick(kButtonX, kButtonY);
             return t->Run(0, nullptr);
         }},
        {"the window closed", 2,
         [](NblEndScenes* t) {
             SDL_Event quit{};
             quit.type = SDL_QUIT;
             SDL_PushEvent(&quit);
             return t->Run(0, nullptr);
         }},
        {"a ship without its art", -1,
         [](NblEndScenes* t) {
             std::swap(t->context_.ship, t->spare_);
             const int r = t->Run(0, nullptr);
             std::swap(t->context_.ship, t->spare_);
             EXPECT_NE(std::string(sdl_error_text()).find("not found"), std::string::npos)
                 << sdl_error_text();
             return r;
         }},
        {"left alone", 1,
         [](NblEndScenes* t) {
             static NblEndScene scene;
             uint32_t now = 1000;
             EXPECT_EQ(nbl_end_scene_begin(&scene, NBL_SCENE_TITLE, now, 1), 0);
             while (scene.result == NBL_SCENE_ON && scene.steps < 20000)
                 nbl_end_scene_run_steps(&scene, now += NBL_SCENE_STEP_MS);
             t->steps_ = scene.steps;
             const int r = scene.result;
             nbl_end_scene_end(&scene, r);
             return r;
         }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        StartMission();
        nbl_free_object_sprites();
        MarkTitleRecords();
        nPlayerVulnerable = 1;
        const std::string before = TitleRecords();
        standin_log_begin();
        EXPECT_EQ(w.run(this), w.result) << sdl_error_text();
        standin_log_end();
        EXPECT_EQ(TitleRecords(), before);
        EXPECT_EQ(nPlayerVulnerable, 1);
        EXPECT_EQ(demo_window_show_pointer(-1), pointer_shown_);
        const std::vector<std::string> calls = standin_log_calls();
        const bool start_sound =
            std::find(calls.begin(), calls.end(), "nbl_play_sound 31") != calls.end();
        EXPECT_EQ(start_sound, w.result == 0) << "the start's sound, only when the game starts";
        if (w.result == 1) {
            EXPECT_EQ(steps_, NBL_TITLE_STEPS);
        }
        StartMission();
        EXPECT_EQ(nAutopilotState, 0);
    }
}

// ---- The funeral and the ejection in the window ----

TEST_F(NblEndScenes, TheFuneralAndTheEjectionEndByTheirKeysAndTheShipExplodesEitherWay) {
    struct Case {
        const char* what;
        int mode;
        const char* script;
        int result;
        uint32_t min_steps, max_steps;
        bool exploded;
        bool no_input = false;
    };
    const Case cases[] = {
        // The press at 100 ms; ended there, two steps would have run.
        {"funeral: Escape ends it at its release", 1, "100 key Escape", 1, 4, 5, false},
        {"ejection: Return and a click do nothing before the explosion, then Return continues", 2,
         "100 key Return;100 click 160,120;2000 key Return", 0, 41, 60, true},
        {"ejection: skipped before the explosion", 2, "100 key Escape", 1, 4, 5, true},
        // Unattended, a scene that waits for a key for ever quits instead.
        {"funeral: no input can come", 1, nullptr, 2, 41, 41, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartMission();
        if (c.mode == NBL_SCENE_EJECTION) nArcadeState = ARCADE_EJECTED;
        ASSERT_GE(aeObjectClass[0], CLASS_FIGHTER);
        if (c.no_input) SetInputCheckForTest([] { return 0; });
        EXPECT_EQ(Run(c.mode, c.script), c.result) << sdl_error_text();
        SetInputCheckForTest(nullptr);
        EXPECT_GE(steps_, c.min_steps);
        EXPECT_LE(steps_, c.max_steps);
        EXPECT_GE(ran_ms_, 50 * steps_);
        EXPECT_EQ(aeSpecialManeuver[0] == kDying, c.exploded) << "the player's ship destroyed";
        EXPECT_EQ(demo_window_show_pointer(-1), pointer_shown_);
    }
}

// The ejected pilot's slot: the first free one, but never one of the dust and backdrop slots
// the flight recycles; a gun shot gives up its slot when nothing else is free.
TEST_F(NblEndScenes, TheEjectedPilotTakesAFreeSlotOrAGunShotsButNoDustSlot) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int32_t>> free_or_shot; // slot, class; the rest busy
        int slot;
    };
    const Case cases[] = {
        {"a free slot among the objects", {{20, CLASS_FREE}, {50, CLASS_FREE}}, 20},
        {"a dust slot given: the first free of 49..60", {{36, CLASS_FREE}, {55, CLASS_FREE}}, 55},
        {"a dust slot given, none above: the first gun shot",
         {{36, CLASS_FREE}, {40, CLASS_GUN_SHOT}, {12, 6}, {25, CLASS_GUN_SHOT}},
         12},
        {"none free: a gun shot past the dust", {{45, 5}, {58, 5}}, 58},
        {"none free, no gun shot", {{30, CLASS_MISSILE}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int s = FIRST_OTHER_SLOT; s <= LAST_OBJECT_SLOT; ++s)
            aeObjectClass[s] = s >= 34 && s <= 48 ? CLASS_DUST : CLASS_ASTEROID;
        for (const auto& [slot, object_class] : c.free_or_shot)
            aeObjectClass[slot] = object_class;
        sdl_set_error_text("");
        EXPECT_EQ(nbl_ejection_slot(), c.slot);
        if (c.slot < 0) {
            EXPECT_STREQ(sdl_error_text(), "No free NBL object slot for the ejected pilot");
        } else {
            EXPECT_EQ(aeObjectClass[c.slot], CLASS_FREE) << "a shot removed for the pilot";
        }
    }
    // The ejection's set-up refuses to start without a slot, and keeps the player's state.
    nPlayerVulnerable = 1;
    static NblEndScene scene;
    EXPECT_EQ(nbl_end_scene_begin(&scene, NBL_SCENE_EJECTION, 1000, 1), -1);
    EXPECT_EQ(nPlayerVulnerable, 1);
}

// The pilot leaves the ship on the player's axes, drifting down its up axis, with the view on
// it; the ship stays vulnerable-free only for the scene's time.
TEST_F(NblEndScenes, TheEjectedPilotDriftsDownFromTheShip) {
    nArcadeState = ARCADE_EJECTED;
    nPlayerVulnerable = 1;
    aShipVelocity[0] = {300, -200, 1000};
    static NblEndScene scene;
    ASSERT_EQ(nbl_end_scene_begin(&scene, NBL_SCENE_EJECTION, 1000, 1), 0) << sdl_error_text();
    const int p = scene.pilot_slot;
    ASSERT_GE(p, FIRST_OTHER_SLOT);
    EXPECT_EQ(aeObjectType[p], NBL_EJECTED_PILOT_TYPE);
    EXPECT_EQ(asObjectCounter[p], 32000);
    EXPECT_EQ(cViewObject, p);
    EXPECT_EQ(nPlayerVulnerable, 0);
    const FixedVector& up = aShipUpVector[0];
    EXPECT_EQ(aShipVelocity[p].x, 300 - 5 * up.x);
    EXPECT_EQ(aShipVelocity[p].y, -200 - 5 * up.y);
    EXPECT_EQ(aShipVelocity[p].z, 1000 - 5 * up.z);
    EXPECT_EQ(aShipPosition[p].x, aShipPosition[0].x);
    EXPECT_EQ(aShipForwardVector[p].z, aShipForwardVector[0].z);
    nbl_end_scene_end(&scene, 0);
    EXPECT_EQ(nPlayerVulnerable, 1);
}

// ---- The fly-by ----

// Only the fly-by's own view (12, flags 0) runs, at once refused otherwise with nothing
// changed; it runs its frames, or ends at Escape's release, or on a quit, and gives the view
// back whichever way it ends. Its result is the demo's end request.
TEST_F(NblEndScenes, TheFlyByRunsItsFramesOrEndsByItsKeysAndGivesTheViewBack) {
    struct Case {
        const char* what;
        int view, flags;
        const char* script;
        bool quit;
        int result;
        uint32_t min_steps, max_steps;
    };
    const Case cases[] = {
        {"view 13", 13, 0, nullptr, false, -1, 0, 0},
        {"flags 1", 12, 1, nullptr, false, -1, 0, 0},
        {"its 120 frames", 12, 0, nullptr, false, 0, 120, 120},
        {"Escape, at its release", 12, 0, "100 key Escape", false, 0, 4, 5},
        {"the window closed", 12, 0, nullptr, true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartMission();
        nbl_set_view(NBL_VIEW_CHASE);
        const int32_t view = eViewMode;
        const int8_t object = cViewObject, cockpit = cCockpitType;
        const FixedVector camera = aShipPosition[CAMERA_SLOT], dust = aShipPosition[34];
        if (c.quit) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        if (c.script) {
            EXPECT_EQ(autoscript_load(c.script), 1);
        }
        nDrawnFrames = 0;
        standin_log_begin();
        EXPECT_EQ(nbl_demo_run_autopilot_camera(c.view, c.flags, 120), c.result);
        standin_log_end();
        autoscript_stop();
        EXPECT_EQ(context_.end_request, c.result);
        EXPECT_GE(nDrawnFrames, c.min_steps);
        EXPECT_LE(nDrawnFrames, c.max_steps);
        EXPECT_EQ(eViewMode, view);
        EXPECT_EQ(cViewObject, object);
        EXPECT_EQ(cCockpitType, cockpit);
        if (c.result == -1) {
            EXPECT_STREQ(sdl_error_text(), "NBL autopilot camera is unavailable");
            EXPECT_TRUE(standin_log_calls().empty()) << "no sound";
            EXPECT_EQ(aShipPosition[CAMERA_SLOT].z, camera.z);
            EXPECT_EQ(aShipPosition[34].z, dust.z) << "nor the dust placed afresh";
        } else {
            const std::vector<std::string> calls = standin_log_calls();
            EXPECT_NE(std::find(calls.begin(), calls.end(), "nbl_play_sound 17"), calls.end());
        }
    }
}

} // namespace nbl_end_scenes_test
