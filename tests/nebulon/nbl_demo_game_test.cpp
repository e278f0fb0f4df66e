// The demo over the first game itself: the converted mission's entry formation in the game's
// slots, the demo's ship classes and their restore, the state kept around a run and put back
// on every way out of it, and what follows each way a flight ends.
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/campaign_record.h"
#include "flight/demo_flight.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_mission.h"
#include "nebulon/nebulon_services.h"
#include "platform/demo_window.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/standin_log.h"
#include "platform/win32.h"
#include "programs/nebulon_game_hooks.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_writers.h"
#include "tools/writers/sample_nebulon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Error() {
    return sdl_error_text();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The sample folder with its demo mission replaced.
void WriteMission(const std::string& demo, const NblMission& mission) {
    WriteFile(demo + "/CMFs/Data.CMF", cmf_archive_bytes(mod_chunks("MOD0", {{1, 0, &mission}})));
}

class NblDemoGame : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sample_nebulon_write(dir_ / "demo", &error)) << error;
    }
    void TearDown() override {
        RestoreKeptShipClasses();
        ResetObjectsState();
        ResetMissionState();
    }
    TempDir dir_;
};

TEST_F(NblDemoGame, TheEntryFormationTakesTheFirstSlotsPlayerFirst) {
    ScopedChdir in(dir_ / "demo");
    aeObjectClass[20] = 12; // a ship of an earlier flight
    acPlayerComponentDamage[7] = 3;
    nbl_swap_ship_classes();
    ASSERT_EQ(nbl_convert_mission("CMFs/Data.CMF", 1, 0), 0) << Error();
    ASSERT_EQ(nbl_start_mission(), 4) << Error();
    // The player, the two wingmen of the header and the carrier of the entry nav point.
    const int mission_ship[] = {0, 1, 2, 5}, type[] = {0, 0, 1, 8};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(asShipMissionShip[slot], mission_ship[slot]) << slot;
        EXPECT_EQ(aeObjectType[slot], type[slot]) << slot;
        EXPECT_EQ(asObjectScreenX[slot], int16_t(0x8001)) << slot;
    }
    for (int slot = 4; slot < 61; ++slot)
        EXPECT_EQ(aeObjectClass[slot], 0) << slot;
    EXPECT_EQ(acPlayerComponentDamage[7], 0);
    EXPECT_EQ(nWingmanSlot, 1) << "the first wing ship with a squadron pilot";
    EXPECT_EQ(nHomeBaseShip, 5);
    EXPECT_EQ(sCurrentMissionNav, 0);
    EXPECT_EQ(ePlayerShipType, 0);
    EXPECT_EQ(bSpawningFlight, 0);
    EXPECT_EQ(nArcadeState, 0);
    // The wing flies in formation on the player, not on top of it.
    EXPECT_NE(std::memcmp(&aShipPosition[1], &aShipPosition[0], sizeof aShipPosition[0]), 0);
    EXPECT_NE(std::memcmp(&aShipPosition[2], &aShipPosition[1], sizeof aShipPosition[0]), 0);
    EXPECT_EQ(std::memcmp(&aShipPosition[CAMERA_SLOT], &aShipPosition[0], sizeof aShipPosition[0]),
              0);
    EXPECT_EQ(std::memcmp(&aShipForwardVector[CAMERA_SLOT], &aShipForwardVector[0],
                          sizeof aShipForwardVector[0]),
              0);
    // The converted tables are the game's now.
    EXPECT_EQ(aMissionShip[10].type, 9);
    EXPECT_STREQ(szSectorName, "Ombra Gate");
    EXPECT_STREQ(aMissionNavPoint[2].name, "Ambush Point");
}

TEST_F(NblDemoGame, AMissionStartThatFailsNamesWhy) {
    struct Case {
        const char* what;
        void (*change)(NblMission&);
        const char* error;
    };
    const Case cases[] = {
        {"eleven ships at the entry nav point",
         [](NblMission& m) {
             for (int s = 20; s < 30; ++s) {
                 m.ship[s] = m.ship[5];
                 m.nav[0].ships[s - 20] = int16_t(s);
             }
         },
         "NBL entry nav exceeds SR1's ten active ships"},
        {"an asteroid in the entry formation", [](NblMission& m) { m.ship[5].ship_class = 41; },
         "Unsupported NBL entry-nav object"},
        {"a wingman listed before its leader",
         [](NblMission& m) {
             m.header[3] = 2;
             m.header[4] = 1;
             m.ship[2].leader = 1;
             m.ship[1].formation = 1;
         },
         "NBL entry formation needs its leader initialized first"},
    };
    ScopedChdir in(dir_ / "demo");
    for (const Case& c : cases) {
        NblMission m = sample_nbl_mission(0);
        c.change(m);
        WriteMission(".", m);
        ASSERT_EQ(nbl_convert_mission("CMFs/Data.CMF", 1, 0), 0) << c.what << ": " << Error();
        EXPECT_EQ(nbl_start_mission(), -1) << c.what;
        EXPECT_EQ(Error(), c.error) << c.what;
    }
}

TEST_F(NblDemoGame, TheDemoTableIsTheGamesWithTheDemosDifferences) {
    const ShipClass* game = aShipClass;
    ASSERT_EQ(game, kShipClassTable);
    nbl_swap_ship_classes();
    nbl_swap_ship_classes(); // a second swap keeps the game's table for the restore
    const ShipClass* t = aShipClass;
    ASSERT_NE(t, kShipClassTable);
    EXPECT_STREQ(t[14].name, "Rodivo");
    EXPECT_EQ(t[14].object_class, 12) << "row 14 is a fighter in the demo";
    EXPECT_EQ(t[14].radius, 160);
    EXPECT_EQ(t[14].mass, 180);
    EXPECT_EQ(t[14].draw_size, 1024);
    EXPECT_EQ(t[14].blast, 8000);
    EXPECT_EQ(t[14].acceleration, 844);
    EXPECT_EQ(t[14].shield_rear, 180);
    EXPECT_EQ(t[14].armor[3], 170);
    EXPECT_EQ(t[14].loadout.count, 8);
    EXPECT_EQ(t[14].loadout.mounts[4].type, 31);
    EXPECT_EQ(t[14].loadout.mounts[4].ready, 1);
    EXPECT_EQ(t[14].loadout.mounts[6].type, 0) << "two all-zero mounts end it";
    EXPECT_EQ(t[0].draw_size, 768);
    EXPECT_EQ(t[0].loadout.count, 5);
    EXPECT_EQ(t[0].loadout.mounts[3].mount_point, 3);
    EXPECT_EQ(t[3].loadout.count, 10);
    EXPECT_EQ(t[3].loadout.mounts[9].type, 33);
    EXPECT_EQ(t[3].loadout.mounts[9].mount_point, 0);
    EXPECT_EQ(t[3].fuel, 300000);
    EXPECT_EQ(t[10].armor[0], 75);
    EXPECT_EQ(t[12].loadout.count, 1);
    EXPECT_EQ(t[19].shield_front, 370);
    EXPECT_EQ(t[27].blast, 4000);
    EXPECT_EQ(t[33].strength, 30);
    EXPECT_EQ(t[36].strength, 255);
    EXPECT_EQ(t[41].strength, game[41].strength) << "asteroids keep the game's";
    EXPECT_STREQ(t[22].name, "");
    EXPECT_EQ(t[57].draw_size, 2048);
    // A row the demo does not list is the game's but for its loadout and fuel.
    EXPECT_EQ(t[5].radius, game[5].radius);
    EXPECT_EQ(t[5].top_speed, game[5].top_speed);
    EXPECT_EQ(t[5].max_yaw, game[5].max_yaw);
    EXPECT_EQ(t[5].loadout.count, 1);
    EXPECT_EQ(t[40].draw_size, game[40].draw_size);
    EXPECT_EQ(t[40].sequence, game[40].sequence);

    nbl_restore_ship_classes();
    EXPECT_EQ(aShipClass, kShipClassTable);
    nbl_restore_ship_classes();
    EXPECT_EQ(aShipClass, kShipClassTable) << "a restore without a swap changes nothing";
}

// The game's state a run of the demo changes, set to marks of the test's own.
Viewport gMarkViewport{};
void MarkIdle() {}
struct Marks {
    Viewport frame;
    Viewport* target;
    void (*idle)();
    int32_t autopilot;
};
Marks SetMarks() {
    SetViewportClip(&frameViewport, 5, 6, 100, 90);
    mouseCursor.viewport = &gMarkViewport;
    SetIdleCallback(MarkIdle);
    nAutopilotView = 7;
    return {frameViewport, mouseCursor.viewport, pfnIdleCallback, nAutopilotView};
}

int NoInput() {
    return 0;
}

TEST_F(NblDemoGame, EveryWayOutPutsTheGamesStateBack) {
    struct Path {
        const char* what;
        void (*arrange)(const std::string& demo);
        int result;
        const char* error; // the start of the kept text; null for a clean end
        bool swapped;      // the run got as far as the class swap
    };
    const Path paths[] = {
        {"no fork: before the window",
         [](const std::string& demo) { std::filesystem::remove(demo + "/NebulonDemo.rsrc"); }, -1,
         "Cannot read the NBL palette.", false},
        {"the mission start fails after the swap",
         [](const std::string&) {
             NblMission m = sample_nbl_mission(0);
             m.ship[5].ship_class = 41;
             WriteMission(".", m);
         },
         -1, "Unsupported NBL entry-nav object", true},
        {"no input can come in the flight",
         [](const std::string&) { SetInputCheckDefaultForTest(NoInput); }, 0, nullptr, true},
    };
    const std::string demo = dir_ / "demo";
    ScopedChdir in(demo);
    for (const Path& p : paths) {
        std::string error;
        ASSERT_TRUE(sample_nebulon_write(demo, &error)) << error;
        p.arrange(demo);
        const Marks marks = SetMarks();
        demo_window_set_focus_for_test(1);
        standin_log_begin();
        const int result = nbl_demo_main("CMFs/Data.CMF", 0);
        standin_log_end();
        demo_window_set_focus_for_test(-1);
        SetInputCheckDefaultForTest([] { return 1; });
        EXPECT_EQ(result, p.result) << p.what << ": " << Error();
        if (p.error) {
            EXPECT_EQ(Error().rfind(p.error, 0), 0u) << p.what << ": " << Error();
        }
        EXPECT_EQ(nbl_demo_is_running(), 0) << p.what;
        EXPECT_EQ(nbl_demo_context(), nullptr) << p.what;
        EXPECT_EQ(aShipClass, kShipClassTable) << p.what;
        EXPECT_EQ(std::memcmp(&frameViewport, &marks.frame, sizeof frameViewport), 0) << p.what;
        EXPECT_EQ(mouseCursor.viewport, marks.target) << p.what;
        EXPECT_EQ(pfnIdleCallback, marks.idle) << p.what;
        EXPECT_EQ(nAutopilotView, marks.autopilot) << p.what;
        if (p.swapped) {
            EXPECT_EQ(demo_window_show_pointer(-1), 1) << p.what << ": the pointer shown again";
        }
        const std::vector<std::string> calls = standin_log_calls();
        const bool flew =
            std::find(calls.begin(), calls.end(), "nbl_choose_flight_song") != calls.end();
        EXPECT_EQ(flew, p.result == 0) << p.what;
        if (flew) {
            // The start-up, then one sortie of the cycle up to its flight.
            std::vector<std::string> scenes;
            for (const std::string& c : calls)
                if (c.rfind("nbl_run_", 0) == 0 || c.rfind("nbl_play_", 0) == 0 ||
                    c == "nbl_audio_open" || c == "nbl_music_open" || c == "nbl_audio_close" ||
                    c == "nbl_choose_flight_song")
                    scenes.push_back(c);
            EXPECT_EQ(scenes, (std::vector<std::string>{
                                  "nbl_audio_open", "nbl_music_open", "nbl_run_intro 0",
                                  "nbl_run_end_scene 0", "nbl_play_opening_films",
                                  "nbl_run_carrier_visit 0", "nbl_play_launch_films",
                                  "nbl_choose_flight_song", "nbl_audio_close"}));
        }
        SetIdleCallback(nullptr);
        mouseCursor.viewport = &frameViewport;
        nAutopilotView = 0;
    }
}

// The first game's end of a flight, and the calls that follow it.
struct Outcome {
    int arcade = 0, killed = 0, carrier_lost = 0, wingman = 0;
};
Outcome gOutcome;

TEST(NblAfterFlight, EachWayAFlightEndsLeadsToItsScenes) {
    struct Case {
        const char* what;
        int arcade, killed, carrier_lost, wingman;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"ejected",
         2,
         0,
         0,
         0,
         {"nbl_run_end_scene 2", "set_arcade_state 2", "check_carrier_lost", "set_arcade_state 0",
          "after_ejection", "tally_nav_objectives", "tally_mission_results"}},
        {"ejected, the wingman lost",
         2,
         0,
         0,
         1,
         {"nbl_run_end_scene 2", "set_arcade_state 2", "check_carrier_lost", "set_arcade_state 0",
          "after_ejection", "tally_nav_objectives", "tally_mission_results",
          "nbl_run_carrier_visit 3"}},
        {"ejected with the carrier gone",
         2,
         0,
         1,
         0,
         {"nbl_run_end_scene 2", "set_arcade_state 2", "check_carrier_lost",
          "nbl_run_stranded_ending"}},
        {"killed", 4, 0, 0, 1, {"nbl_run_end_scene 1", "nbl_run_carrier_visit 2"}},
        {"shot down", 1, 1, 0, 0, {"nbl_run_end_scene 1", "nbl_run_carrier_visit 2"}},
        {"the carrier lost", 3, 0, 0, 0, {"nbl_run_stranded_ending"}},
        {"landed",
         1,
         0,
         0,
         0,
         {"tally_nav_objectives", "ship_condition_percent", "nbl_play_landing_film",
          "tally_mission_results", "nbl_run_carrier_visit 1"}},
        {"landed, the wingman lost",
         1,
         0,
         0,
         1,
         {"tally_nav_objectives", "ship_condition_percent", "nbl_play_landing_film",
          "tally_mission_results", "nbl_run_carrier_visit 1", "nbl_run_carrier_visit 3"}},
    };
    // The hooks note their calls in the stand-ins' log, so both come in call order.
    NblGameHooks h;
    h.arcade_state = [] { return gOutcome.arcade; };
    h.player_killed = [] { return gOutcome.killed; };
    h.wingman_killed = [] { return gOutcome.wingman; };
    h.set_arcade_state = [](int s) {
        gOutcome.arcade = s;
        standin_note(("set_arcade_state " + std::to_string(s)).c_str());
    };
    h.check_carrier_lost = [] {
        standin_note("check_carrier_lost");
        if (gOutcome.carrier_lost) gOutcome.arcade = 3;
    };
    h.after_ejection = [] { standin_note("after_ejection"); };
    h.tally_nav_objectives = [] { standin_note("tally_nav_objectives"); };
    h.tally_mission_results = [] { standin_note("tally_mission_results"); };
    h.ship_condition_percent = [](int) {
        standin_note("ship_condition_percent");
        return 80;
    };
    nbl_register_game_hooks(h);
    for (const Case& c : cases) {
        gOutcome = Outcome{c.arcade, c.killed, c.carrier_lost, c.wingman};
        standin_log_begin();
        EXPECT_EQ(nbl_after_flight(), 0) << c.what;
        standin_log_end();
        EXPECT_EQ(standin_log_calls(), c.expected) << c.what;
    }
    RegisterNebulonGameHooks();
}

} // namespace
