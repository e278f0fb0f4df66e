// The demo's cockpit over the first game's flight state: the message queue and line, the radio
// and its replies, the lock tones counted in steps, component failures, the flash, hand and
// sparks; then, drawn on SDL's software renderer from the sample demo's art, the radar, markers,
// VDUs and texts where the flight puts them, and what bad art or state does to a pass.
#include "campaign/pilot_roster.h"
#include "engine/colors.h"
#include "flight/ai_ship_state.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/demo_flight.h"
#include "flight/fixed_math.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/views.h"
#include "nebulon/nbl_cockpit.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nebulon_services.h"
#include "platform/events.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_cockpit.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t U = 256;

// The demo's sound output as the cockpit relies on it: four voices, a sound already on a voice
// is not restarted, a fifth waits (0), an id outside 1..500 or without a sound fails (-1). Each
// sound plays for `length` ticks of the test.
struct FakeSound {
    struct Voice {
        int sound, left;
    };
    std::vector<Voice> voices;
    std::vector<int> absent;
    int length = 5;
    std::vector<std::pair<int, int>> started; // sound, volume
    std::vector<int> stopped;

    int Play(int sound, int volume) {
        if (sound < 1 || sound > 500 ||
            std::find(absent.begin(), absent.end(), sound) != absent.end())
            return -1;
        for (const Voice& v : voices)
            if (v.sound == sound) return 1;
        if (voices.size() >= 4) return 0;
        voices.push_back({sound, length});
        started.push_back({sound, std::clamp(volume, 0, 255)});
        return 1;
    }
    void Stop(int sound) {
        stopped.push_back(sound);
        voices.erase(std::remove_if(voices.begin(), voices.end(),
                                    [sound](const Voice& v) { return v.sound == sound; }),
                     voices.end());
    }
    int Playing(int sound) const {
        for (const Voice& v : voices)
            if (v.sound == sound) return 1;
        return 0;
    }
    void Tick() {
        for (Voice& v : voices)
            --v.left;
        voices.erase(std::remove_if(voices.begin(), voices.end(),
                                    [](const Voice& v) { return v.left <= 0; }),
                     voices.end());
    }
    int Starts(int sound) const {
        return int(std::count_if(started.begin(), started.end(),
                                 [sound](const auto& s) { return s.first == sound; }));
    }
};
FakeSound* g_sound = nullptr;

const NblCockpitSound kFakeOutput = {
    [](int sound, int volume) { return g_sound->Play(sound, volume); },
    [](int sound) { g_sound->Stop(sound); },
    [](int sound) { return g_sound->Playing(sound); },
};

// The flight state the cockpit reads: the player (slot 0) and an enemy fighter in slot 1 ahead
// of it, the camera on the player, the game's code seeing the demo run.
class NblCockpitState : public testing::Test {
  protected:
    void SetUp() override {
        nebulon_register_hooks();
        events_set_demo_hook([] { return 1; });
        ResetObjectsState();
        ResetMissionState();
        ResetCockpitState();
        ResetCommsState();
        nbl_cockpit_reset();
        sound_ = FakeSound{};
        g_sound = &sound_;
        nbl_cockpit_set_sound(&kFakeOutput);
        StartSimRandom(5);
        ResetPilotRoster();
        for (int s = 0; s <= LAST_OBJECT_SLOT; ++s)
            asObjectScreenX[s] = OFF_SCREEN;
        for (int s = 0; s < 16; ++s) {
            acShipPilot[s] = -1;
            acShipRadioState[s] = RADIO_STATE_NONE;
        }
        Ship(0, CLASS_FIGHTER, SIDE_FRIENDLY, {0, 0, 0});
        Ship(1, CLASS_FIGHTER, SIDE_ENEMY, {0, 0, 1000 * U});
        for (int s : {0, CAMERA_SLOT}) {
            aShipRightVector[s] = {U, 0, 0};
            aShipUpVector[s] = {0, U, 0};
            aShipForwardVector[s] = {0, 0, U};
        }
        asObjectRadius[CAMERA_SLOT] = 10;
        eViewMode = VIEW_FRONT;
        nNblHitFlash = 0;
        bNblHitFlashLocked = 0;
        nNblGunPanelTimer = nNblMissilePanelTimer = 0;
        nTimerTicks = 0;
    }
    void TearDown() override {
        nbl_cockpit_set_sound(nullptr);
        nbl_cockpit_reset();
        g_sound = nullptr;
        ResetObjectsState();
        ResetMissionState();
        ResetCockpitState();
        ResetCommsState();
        nebulon_register_hooks();
    }
    static void Ship(int slot, int object_class, int side, FixedVector at) {
        aeObjectClass[slot] = object_class;
        aeObjectType[slot] = object_class == CLASS_CAPITAL ? 8 : 0;
        if (slot < 12) {
            aeShipSide[slot] = side;
            aeSpecialManeuver[slot] = 0;
        }
        aShipPosition[slot] = at;
        if (slot < 16) acShipPilot[slot] = -1;
        if (slot < 16) acShipRadioState[slot] = RADIO_STATE_NONE;
    }
    // The player's one missile mount holds class row `type`, selected.
    static void Missile(int type) {
        aShipWeapons[0] = WeaponLoadout{};
        aShipWeapons[0].count = 1;
        aShipWeapons[0].mounts[0] = {type, 0, 0};
        nSelectedMissile = 0;
    }
    FakeSound sound_;
};

// ---- Messages ----

TEST_F(NblCockpitState, TheQueueDropsRepeatsByTextOrKeyAndPastSixteen) {
    struct Post {
        const char* text;
        int colour, key;
    };
    struct Case {
        const char* what;
        std::vector<Post> posts;
        std::vector<std::string> queued; // text/colour/key
    };
    const Case cases[] = {
        {"a text without speech is kept once", {{"Hello", 132, -1}, {"Hello", 212, -1}},
         {"Hello/132/-1"}},
        {"the same key with another text is dropped", {{"Enemy Near", 132, 2}, {"Other", 132, 2}},
         {"Enemy Near/132/2"}},
        {"the same text with two keys is kept twice", {{"Again", 132, 1}, {"Again", 132, 4}},
         {"Again/132/1", "Again/132/4"}},
        {"colour 0 is stored as not drawn", {{"Quiet", 0, -1}}, {"Quiet/253/-1"}},
        {"texts compare on their first 34 characters",
         {{"0123456789012345678901234567890123-A", 132, -1},
          {"0123456789012345678901234567890123-B", 132, -1}},
         {"0123456789012345678901234567890123/132/-1"}},
    };
    for (const Case& c : cases) {
        nbl_cockpit_reset();
        for (const Post& p : c.posts)
            nbl_post_message(p.text, p.colour, 0, p.key);
        std::vector<std::string> seen;
        for (int i = 0; nbl_queued_message(i); ++i) {
            const NblMessage& m = *nbl_queued_message(i);
            seen.push_back(std::string(m.text) + "/" + std::to_string(m.colour) + "/" +
                           std::to_string(m.key));
        }
        EXPECT_EQ(seen, c.queued) << c.what;
    }
    nbl_cockpit_reset();
    for (int i = 0; i < 17; ++i)
        nbl_post_message(("Line " + std::to_string(i)).c_str(), 132, 0, -1);
    ASSERT_NE(nbl_queued_message(15), nullptr);
    EXPECT_STREQ(nbl_queued_message(15)->text, "Line 15");
    EXPECT_EQ(nbl_queued_message(16), nullptr) << "the seventeenth is dropped";
}

// One line on show: how many steps it stays, when it blinks, and its speech.
TEST_F(NblCockpitState, TheMessageLineHoldsBlinksAndWaitsForItsSpeech) {
    auto steps_shown = [&](int key, int blink, int speech_ticks, std::vector<int> absent,
                           int busy_voices, std::vector<int>* toggles) {
        nbl_cockpit_reset();
        sound_ = FakeSound{};
        sound_.length = speech_ticks;
        sound_.absent = absent;
        for (int v = 0; v < busy_voices; ++v)
            sound_.voices.push_back({400 + v, 3});
        nbl_post_message("Line", 132, blink, key);
        int steps = 0;
        int visible = 1;
        for (; steps < 400; ++steps) {
            nbl_update_message_line();
            if (!nbl_cockpit().showing) break;
            if (toggles && nbl_cockpit().visible != visible) toggles->push_back(steps);
            visible = nbl_cockpit().visible;
            sound_.Tick();
        }
        return steps;
    };
    std::vector<int> toggles;
    EXPECT_EQ(steps_shown(-1, 1, 5, {}, 0, &toggles), 41) << "40 steps of hold, then it ends";
    EXPECT_EQ(toggles, (std::vector<int>{21}));
    toggles.clear();
    steps_shown(0, 1, 90, {}, 0, &toggles);
    EXPECT_EQ(toggles, (std::vector<int>{21, 42, 63, 84})) << "a blink every 21 steps";
    toggles.clear();
    steps_shown(-1, 0, 5, {}, 0, &toggles);
    EXPECT_TRUE(toggles.empty()) << "a steady line";
    EXPECT_EQ(steps_shown(0, 0, 90, {}, 0, nullptr), 90) << "a spoken line stays while it plays";
    EXPECT_EQ(sound_.started.front(), (std::pair<int, int>{79, 255}));
    EXPECT_EQ(steps_shown(3, 0, 90, {82}, 0, nullptr), 41)
        << "a refused speech drops the key and holds 40 more";
    EXPECT_EQ(steps_shown(1, 0, 10, {}, 4, nullptr), 13)
        << "with every voice busy it waits for one (3 ticks), then plays 10";
}

TEST_F(NblCockpitState, APendingReplyHoldsTheQueueAndIsTheExchangeInProgress) {
    Ship(2, CLASS_FIGHTER, SIDE_FRIENDLY, {0, 0, 500 * U});
    sound_.length = 6;
    nbl_demo_send_comm_message(2, 0);
    ASSERT_EQ(nbl_demo_comm_in_progress(), 1);
    EXPECT_EQ(GetVduMode(VDU_RIGHT), VDU_MODE_COMM_VIDEO);
    nbl_post_message("Held", 132, 0, -1);
    int steps = 0;
    for (; nbl_demo_comm_in_progress() && steps < 50; ++steps) {
        nbl_update_message_line();
        EXPECT_FALSE(nbl_cockpit().showing) << "step " << steps;
        nbl_update_radio();
        sound_.Tick();
    }
    EXPECT_EQ(steps, 7) << "started on the first step, six ticks of play, ended on the next";
    EXPECT_NE(GetVduMode(VDU_RIGHT), VDU_MODE_COMM_VIDEO) << "the comm video popped";
    nbl_update_message_line();
    EXPECT_TRUE(nbl_cockpit().showing);
    EXPECT_STREQ(nbl_cockpit().shown.text, "Held");
}

// ---- Radio ----

// The sound a ship's radio message plays: its voice row by pilot and side.
TEST_F(NblCockpitState, RepliesSpeakWithTheRowOfTheirPilotAndSide) {
    struct Case {
        const char* what;
        int side, pilot, enemy_voice, index, rank;
        int sound, face; // -1: no reply
    };
    const Case cases[] = {
        {"a nameless wingman", SIDE_FRIENDLY, -1, 0, 1, 0, 234, 12},
        {"a nameless enemy, voice 0", SIDE_ENEMY, -1, 0, 2, 0, 327, 13},
        {"a nameless enemy, voice 6", SIDE_ENEMY, -1, 6, 2, 0, 387, 13},
        {"a nameless enemy, voice 7 speaks row 13", SIDE_ENEMY, -1, 7, 2, 0, 251, 13},
        {"a named enemy: code 3 is row 2", SIDE_ENEMY, 3, 0, 1, 0, 113, 2},
        {"a named wingman: code 3 is row 3", SIDE_FRIENDLY, 3, 0, 1, 0, 139, 3},
        {"row 2 names the rank", SIDE_ENEMY, 3, 0, 3, 2, 118, 2},
        {"row 12 names the rank on line 6", SIDE_FRIENDLY, -1, 0, 6, 4, 244, 12},
        {"a rank past the table's five stays on its own lines", SIDE_FRIENDLY, -1, 0, 6, 9, 244,
         12},
        {"silence in the table", SIDE_FRIENDLY, 8, 0, 10, 0, 0, 8},
        {"a code past the faces is ignored", SIDE_FRIENDLY, 14, 0, 1, 0, -1, -1},
        {"an enemy of code 0 names no row", SIDE_ENEMY, 0, 0, 1, 0, -1, -1},
        {"side 2 is not on the radio", SIDE_NONE, -1, 0, 1, 0, -1, -1},
    };
    for (const Case& c : cases) {
        nbl_cockpit_reset();
        SetVduMode(VDU_RIGHT, 3);
        aeShipSide[4] = c.side;
        aeObjectClass[4] = CLASS_FIGHTER;
        acShipPilot[4] = int8_t(c.pilot);
        nbl_cockpit().enemy_voice = c.enemy_voice;
        pPlayerPilot->sRank = int16_t(c.rank);
        nbl_demo_send_comm_message(4, c.index);
        EXPECT_EQ(nbl_cockpit().reply_sound, c.sound) << c.what;
        EXPECT_EQ(nbl_cockpit().reply_voice, c.face) << c.what;
    }
}

TEST_F(NblCockpitState, RequestsFourAndTenRepeatOnlyAfter1800Ticks) {
    struct Case {
        int request;
        int32_t gap; // ticks between the two
        int sent;    // times sent
    };
    const Case cases[] = {{4, 100, 1}, {10, 1799, 1}, {4, 1800, 2}, {10, 5000, 2},
                          {2, 0, 2},   {7, 100, 2}};
    for (const Case& c : cases) {
        nbl_cockpit_reset();
        aeShipSide[3] = SIDE_FRIENDLY;
        aeObjectClass[3] = CLASS_FIGHTER;
        int sent = 0;
        for (int32_t at : {int32_t(50), 50 + c.gap}) {
            nTimerTicks = at;
            acShipRadioState[3] = int8_t(c.request);
            nbl_update_radio();
            EXPECT_EQ(acShipRadioState[3], RADIO_STATE_NONE) << "the request is taken";
            if (nbl_cockpit().reply_slot == 3) ++sent;
            nbl_cockpit().reply_slot = -1; // the exchange over at once
        }
        EXPECT_EQ(sent, c.sent) << "request " << c.request << " after " << c.gap;
    }
}

TEST_F(NblCockpitState, AReplyEndsAfterFortyRefusalsNotForBusyVoicesAndWhenItsShipLeaves) {
    auto steps_until_over = [&](int side_change_at, int busy, bool refused) {
        nbl_cockpit_reset();
        sound_ = FakeSound{};
        sound_.length = 1000;
        Ship(2, CLASS_FIGHTER, SIDE_FRIENDLY, {0, 0, 500 * U});
        nbl_demo_send_comm_message(2, 0);
        if (refused) sound_.absent = {nbl_cockpit().reply_sound};
        for (int v = 0; v < busy; ++v)
            sound_.voices.push_back({400 + v, 1000});
        int steps = 0;
        for (; nbl_demo_comm_in_progress() && steps < 200; ++steps) {
            if (steps == side_change_at) aeShipSide[2] = SIDE_NONE;
            nbl_update_radio();
        }
        return steps;
    };
    EXPECT_EQ(steps_until_over(-1, 0, true), 40);
    EXPECT_EQ(steps_until_over(-1, 4, false), 200) << "waiting for a voice is no refusal";
    EXPECT_EQ(steps_until_over(12, 0, false), 13);
    EXPECT_EQ(sound_.stopped.back(), kNblReplySound[12][0]);
}

// ---- Missile lock ----

TEST_F(NblCockpitState, TheLockCountsItsStepsAndSoundsItsTones) {
    struct Case {
        const char* what;
        int type;
        int16_t screen_x;
        int32_t tail_z; // the target's forward z (its tail toward the player from 164)
        int targeting_damage;
        int locked_at; // the step the locked tone starts, -1 never
        int seek_volume; // of the seeking tone's first start, -1 none
    };
    const Case cases[] = {
        {"a class-31 missile locks in 32 steps", 31, 50, 256, 0, 31, 20},
        {"left of the centre the seeking tone is silent", 31, -40, 256, 0, 31, 0},
        {"a class-29 missile behind the tail, in 18 steps", 29, 0, 164, 0, 17, 0},
        {"a class-29 missile short of the tail never locks", 29, 0, 163, 0, -1, -1},
        {"a missile that needs no lock", 28, 0, 256, 0, -1, -1},
        {"targeting destroyed: no tones", 31, 10, 256, 4, -1, -1},
        {"out of the 60-pixel circle", 31, 61, 256, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SetUp();
        Missile(c.type);
        acShipTarget[0] = 1;
        asObjectScreenX[1] = c.screen_x;
        asObjectScreenY[1] = 0;
        aShipForwardVector[1] = {0, 0, c.tail_z};
        acPlayerComponentDamage[COMPONENT_TARGET_TRACKING] = int8_t(c.targeting_damage);
        int locked_at = -1;
        for (int step = 0; step < 60 && locked_at < 0; ++step) {
            nbl_update_missile_lock();
            if (sound_.Starts(22) > 0) locked_at = step;
            sound_.Tick();
        }
        EXPECT_EQ(locked_at, c.locked_at) << c.what;
        EXPECT_EQ(nLockTimer == 0, c.locked_at >= 0) << c.what;
        const auto seek = std::find_if(sound_.started.begin(), sound_.started.end(),
                                       [](const auto& s) { return s.first == 21; });
        EXPECT_EQ(seek == sound_.started.end() ? -1 : seek->second, c.seek_volume) << c.what;
    }
}

TEST_F(NblCockpitState, LosingTheLockStopsTheToneItMade) {
    Missile(31);
    acShipTarget[0] = 1;
    asObjectScreenX[1] = asObjectScreenY[1] = 0;
    nbl_update_missile_lock();
    EXPECT_GT(nLockTimer, 0);
    nbl_reset_missile_lock();
    EXPECT_EQ(sound_.stopped.back(), 21) << "counting: the seeking tone";
    EXPECT_EQ(nbl_cockpit().lock_tone_stopped, 1);
    EXPECT_EQ(nLockTimer, -1);
    nbl_reset_missile_lock();
    EXPECT_EQ(sound_.stopped.back(), 22) << "idle: the locked tone";
}

// ---- Components, hand, flash ----

TEST_F(NblCockpitState, AFailingComponentKeepsFailingForFiveToNineChecks) {
    struct Case {
        int damage;
        int min_runs, max_runs; // failure runs seen in 600 checks
    };
    const Case cases[] = {{0, 0, 0}, {1, 3, 60}, {3, 10, 100}, {4, 1, 1}};
    for (const Case& c : cases) {
        nbl_cockpit_reset();
        StartSimRandom(11);
        acPlayerComponentDamage[2] = int8_t(c.damage);
        std::vector<int> runs;
        int run = 0;
        for (int i = 0; i < 600; ++i) {
            if (nbl_component_fails(2)) {
                ++run;
            } else if (run) {
                runs.push_back(run);
                run = 0;
            }
        }
        if (run) runs.push_back(run);
        EXPECT_GE(int(runs.size()), c.min_runs) << "damage " << c.damage;
        EXPECT_LE(int(runs.size()), c.max_runs) << "damage " << c.damage;
        if (c.damage == 4) continue; // always failing: one run of all 600
        for (size_t r = 0; r + 1 < runs.size(); ++r)
            EXPECT_GE(runs[r], 6) << "damage " << c.damage << ": the failing check and 5..9 more";
    }
    EXPECT_EQ(nbl_component_fails(9), 0) << "no such component";
}

TEST_F(NblCockpitState, TheHandFollowsTheStickYawFirst) {
    struct Case {
        int16_t yaw, pitch;
        int frame;
    };
    const Case cases[] = {{2, 0, 0},   {8, 0, 3},   {9, -9, 3},  {-2, 0, 4},  {-9, 0, 7},
                          {1, -2, 12}, {0, -8, 15}, {-1, 2, 8},  {0, 9, 11},  {1, 1, -1},
                          {-1, -1, -1}, {3, 0, 0},  {-3, 5, 4}, {0, -3, 12}, {0, 5, 9}};
    for (const Case& c : cases) {
        asPilotInput[0] = c.pitch;
        asPilotInput[1] = c.yaw;
        nbl_cockpit_update();
        EXPECT_EQ(nbl_cockpit().hand_frame, c.frame) << c.yaw << ", " << c.pitch;
    }
}

TEST_F(NblCockpitState, FlashesRunDownTheirTablesInTheCockpitViews) {
    auto colours = [](int steps, int long_flash, int view) {
        nNblHitFlash = steps;
        bNblHitFlashLocked = long_flash;
        eViewMode = view;
        std::vector<int> seen;
        for (int i = 0; i < 10; ++i) {
            nbl_cockpit_update();
            if (nbl_cockpit().flash_colour) seen.push_back(nbl_cockpit().flash_colour);
        }
        return seen;
    };
    EXPECT_EQ(colours(8, 1, 0), (std::vector<int>{129, 131, 140, 144, 161, 176, 192, 237}));
    EXPECT_EQ(bNblHitFlashLocked, 0) << "the long flag ends with it";
    EXPECT_EQ(colours(4, 0, 3), (std::vector<int>{191, 212, 236, 253}));
    EXPECT_EQ(colours(6, 0, 0), (std::vector<int>{191, 191, 191, 212, 236, 253}));
    EXPECT_TRUE(colours(4, 0, 4).empty()) << "no flash outside the cockpit";
}

TEST_F(NblCockpitState, AHeavyHitBreaksItsDisplayAndSparksUntilTheDrawEndsThem) {
    nSpaceFrame = 100;
    nbl_demo_cockpit_damage_effect(1);
    EXPECT_EQ(nbl_cockpit().display_broken[1], 1);
    EXPECT_EQ(sound_.Starts(24), 1);
    nbl_demo_cockpit_damage_effect(2);
    EXPECT_EQ(nbl_cockpit().display_broken[2], 0) << "not while sparks run";
    nbl_cockpit_update();
    EXPECT_EQ(nbl_cockpit().spark_frame, 0) << "the hit's own step";
    int steps = 0;
    for (; nbl_cockpit().spark_frame >= 0 && steps < 400; ++steps) {
        ++nSpaceFrame;
        nbl_cockpit_update();
        const NblCockpit& c = nbl_cockpit();
        if (c.spark_frame < 0) break;
        EXPECT_LE(c.spark_frame, 7);
        EXPECT_GE(c.spark_x, 33 - 9);
        EXPECT_LE(c.spark_x, 33 + 19);
        EXPECT_GE(c.spark_y, 134 - 6);
        EXPECT_LE(c.spark_y, 134 + 14);
    }
    EXPECT_LT(steps, 400) << "sparks end on the draw";
    eViewMode = 4;
    nbl_demo_cockpit_damage_effect(0);
    EXPECT_EQ(nbl_cockpit().display_broken[0], 0) << "outside the front view";
}

} // namespace
