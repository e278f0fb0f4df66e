// The demo over the first game itself: the converted mission's entry formation in the game's
// slots, the demo's ship classes and their restore, the state kept around a run and put back
// on every way out of it, and what follows each way a flight ends.
#include "campaign/campaign.h"
#include "campaign/pilot_roster.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/campaign_record.h"
#include "flight/collisions.h"
#include "flight/flight_loop.h"
#include "flight/demo_flight.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_end_scenes.h"
#include "nebulon/nbl_lmov.h"
#include "nebulon/nbl_scene.h"
#include "nebulon/nbl_mission.h"
#include "nebulon/nebulon_services.h"
#include "platform/demo_window.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/standin_log.h"
#include "platform/win32.h"
#include "tests/nebulon/nbl_software_target.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_writers.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tools/writers/sample_nebulon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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
        // The carrier visits wait for a pilot at the window; their own tests run them
        // (nbl_carrier_test.cpp), these see only that each was asked for.
        setenv("SR1_PRISM_NBL_NO_VISITS", "1", 1);
        std::string error;
        ASSERT_TRUE(WriteSampleNebulonFolder(dir_ / "demo", &error)) << error;
        // The scenes flown in space are tested apart; here they run their course at once.
        nbl_end_scene_set_run_for_test([](int) { return 0; });
    }
    void TearDown() override {
        nbl_end_scene_set_run_for_test(nullptr);
        unsetenv("SR1_PRISM_NBL_NO_VISITS");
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
    // The rest is free but for the dust (34..41) and the far objects (42..48) round the camera.
    for (int slot = 4; slot < 61; ++slot)
        EXPECT_EQ(aeObjectClass[slot], slot < 34 || slot > 48 ? 0 : slot < 42 ? 4 : 2) << slot;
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
    EXPECT_EQ(t[28].sequence, game[28].sequence);
    EXPECT_NE(t[40].sequence, game[40].sequence) << "the demo's own, to fit its frame sets";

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

constexpr int16_t kMarkFrame = 777;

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
    // The splash and the dialogue pass at once (their own tests are nbl_intro_test.cpp's).
    nbl_films_set_intro_scenes_for_test(
        [] {
            standin_note("nbl_play_splash");
            return 0;
        },
        [](int part) {
            standin_note(("nbl_play_intro_dialogue " + std::to_string(part)).c_str());
            return 0;
        });
    for (const Path& p : paths) {
        std::string error;
        ASSERT_TRUE(WriteSampleNebulonFolder(demo, &error)) << error;
        p.arrange(demo);
        const Marks marks = SetMarks();
        nSpaceFrame = kMarkFrame;
        demo_window_set_focus_for_test(1);
        const int pointer_before = demo_window_show_pointer(-1);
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
            EXPECT_EQ(demo_window_show_pointer(-1), pointer_before)
                << p.what << ": the pointer as it was again";
        }
        const std::vector<std::string> calls = standin_log_calls();
        // The flight's start counts its frames from 0.
        const bool flew = nSpaceFrame != kMarkFrame;
        EXPECT_EQ(flew, p.result == 0) << p.what;
        if (flew) {
            // The start-up, then one sortie of the cycle up to its flight.
            std::vector<std::string> scenes;
            for (const std::string& c : calls)
                if (c.rfind("nbl_run_", 0) == 0 || c.rfind("nbl_play_", 0) == 0 ||
                    c == "nbl_audio_open" || c == "nbl_audio_close")
                    scenes.push_back(c);
            EXPECT_EQ(scenes, (std::vector<std::string>{
                                  "nbl_audio_open", "nbl_run_intro 0",
                                  "nbl_play_splash", "nbl_play_intro_dialogue 0",
                                  "nbl_play_intro_dialogue 1", "nbl_run_end_scene 0",
                                  "nbl_play_opening_films",
                                  "nbl_run_carrier_visit 0", "nbl_play_launch_films",
                                  "nbl_audio_close"}));
        }
        SetIdleCallback(nullptr);
        mouseCursor.viewport = &frameViewport;
        nAutopilotView = 0;
    }
    nbl_films_set_intro_scenes_for_test(nullptr, nullptr);
}

// Escape pressed and let go at each poll: the stranded ending leaves at its first.
int EscapeAtOnce(DemoEvent* e) {
    static int next = 0;
    const int k = next++ % 3;
    if (k == 2) return 0; // the poll's end
    *e = DemoEvent{};
    e->kind = k == 0 ? DEMO_EVENT_KEY_DOWN : DEMO_EVENT_KEY_UP;
    e->key = DEMO_KEY_ESCAPE;
    return 1;
}

// The first game's state at the end of a flight, on the sample mission started afresh.
class NblAfterFlight : public NblDemoGame {
  protected:
    void SetUp() override {
        NblDemoGame::SetUp();
        in_ = std::make_unique<ScopedChdir>(dir_ / "demo");
        // No window here: the films are skipped, as a folder without them skips them. The
        // ending draws on a target of the test's own, and Escape ends it at once.
        std::filesystem::remove_all("Movies");
        target_.Open();
        context_.renderer = target_.renderer;
        context_.fork_path = "NebulonDemo.rsrc";
        nbl_demo_set_context_for_test(&context_);
        demo_window_set_focus_for_test(1);
        nbl_scene_set_event_source_for_test(EscapeAtOnce);
        ResetCampaignState();
        nbl_reset_pilots();
        nbl_swap_ship_classes();
        Start();
    }
    void TearDown() override {
        nbl_scene_set_event_source_for_test(nullptr);
        demo_window_set_focus_for_test(-1);
        nbl_demo_set_context_for_test(nullptr);
        target_.Close();
        in_.reset();
        ResetCampaignState();
        NblDemoGame::TearDown();
    }
    void Start() {
        ASSERT_EQ(nbl_convert_mission("CMFs/Data.CMF", 1, 0), 0) << Error();
        ASSERT_EQ(nbl_start_mission(), 4) << Error();
    }
    // The scenes that followed, in order.
    std::vector<std::string> AfterFlight(int* result) {
        standin_log_begin();
        *result = nbl_after_flight();
        standin_log_end();
        std::vector<std::string> scenes;
        for (const std::string& c : standin_log_calls())
            if (c.rfind("nbl_run_", 0) == 0 || c.rfind("nbl_play_", 0) == 0) scenes.push_back(c);
        return scenes;
    }
    std::unique_ptr<ScopedChdir> in_;
    NblSoftwareTarget target_;
    NblDemoContext context_;
};

TEST_F(NblAfterFlight, EachWayAFlightEndsLeadsToItsScenes) {
    struct Case {
        const char* what;
        int arcade, killed;
        bool carrier_lost, wingman_lost;
        std::vector<std::string> scenes;
        int arcade_after;
        bool ejected;
    };
    const Case cases[] = {
        {"ejected", 2, 0, false, false, {"nbl_run_end_scene 2"}, 0, true},
        {"ejected, the wingman lost",
         2,
         0,
         false,
         true,
         {"nbl_run_end_scene 2", "nbl_run_carrier_visit 3"},
         0,
         true},
        {"ejected with the carrier gone",
         2,
         0,
         true,
         false,
         {"nbl_run_end_scene 2", "nbl_run_stranded_ending"},
         3,
         false},
        {"killed", 4, 0, false, true, {"nbl_run_end_scene 1", "nbl_run_carrier_visit 2"}, 4, false},
        {"shot down",
         1,
         1,
         false,
         false,
         {"nbl_run_end_scene 1", "nbl_run_carrier_visit 2"},
         1,
         false},
        {"the carrier lost", 3, 0, false, false, {"nbl_run_stranded_ending"}, 3, false},
        {"landed",
         1,
         0,
         false,
         false,
         {"nbl_play_landing_film", "nbl_run_carrier_visit 1"},
         1,
         false},
        {"landed, the wingman lost",
         1,
         0,
         false,
         true,
         {"nbl_play_landing_film", "nbl_run_carrier_visit 1", "nbl_run_carrier_visit 3"},
         1,
         false},
    };
    for (const Case& c : cases) {
        ResetCampaignState();
        nbl_reset_pilots();
        Start();
        nArcadeState = c.arcade;
        bPlayerDied = c.killed;
        bWingmanKilled = c.wingman_lost;
        // The home carrier destroyed, and no hostile near: the pilot is stranded.
        if (c.carrier_lost) aMissionShip[nHomeBaseShip].state = 3;
        int result = -1;
        EXPECT_EQ(AfterFlight(&result), c.scenes) << c.what;
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(nArcadeState, c.arcade_after) << c.what;
        EXPECT_EQ(bEjectedThisSortie, c.ejected ? 1 : 0) << c.what;
        EXPECT_EQ(nEjectionCount, c.ejected ? 1 : 0) << c.what;
    }
}

// An ejection leaves what the campaign's own step leaves on the record, and the next mission
// start clears the sortie's part of it, so a later sortie's scenes see no ejection of their own.
TEST_F(NblAfterFlight, AnEjectionIsRecordedAsTheCampaignDoesAndTheNextStartClearsTheSortie) {
    nPromotionPoints = 1;
    nArcadeState = ARCADE_EJECTED;
    int result = -1;
    AfterFlight(&result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(bEjectedThisSortie, 1);
    EXPECT_EQ(nEjectionCount, 1);
    EXPECT_EQ(nPromotionPoints, 0) << "a point lost";
    EXPECT_EQ(nPendingMedal, MEDAL_GOLDEN_COMET) << "the first ejection's medal";
    EXPECT_EQ(bOfficeCall, 1);

    bPromoted = 1;
    bShipChanged = 1;
    nPendingInterlude = 5;
    Start();
    EXPECT_EQ(bEjectedThisSortie, 0) << "a new sortie has not ejected yet";
    EXPECT_EQ(nPendingMedal, -1);
    EXPECT_EQ(nPendingInterlude, -1);
    EXPECT_EQ(bOfficeCall, 0);
    EXPECT_EQ(bPromoted, 0);
    EXPECT_EQ(bShipChanged, 0);
    EXPECT_EQ(nEjectionCount, 1) << "the count is the pilot's, not the sortie's";

    // A landing after it: the debriefing runs, as for a sortie without an ejection.
    nArcadeState = ARCADE_LANDED;
    EXPECT_EQ(AfterFlight(&result),
              (std::vector<std::string>{"nbl_play_landing_film", "nbl_run_carrier_visit 1"}));
    EXPECT_EQ(bEjectedThisSortie, 0);

    // The second ejection: no medal again, and the points stay at 0.
    Start();
    nArcadeState = ARCADE_EJECTED;
    AfterFlight(&result);
    EXPECT_EQ(bEjectedThisSortie, 1);
    EXPECT_EQ(nEjectionCount, 2);
    EXPECT_EQ(nPromotionPoints, 0) << "not below 0";
    EXPECT_EQ(nPendingMedal, -1);
    EXPECT_EQ(bOfficeCall, 1);
}

} // namespace
