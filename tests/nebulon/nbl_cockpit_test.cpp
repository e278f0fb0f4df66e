// The demo's cockpit over the first game's flight state: the message queue and line, the radio
// and its replies, the lock tones counted in steps, component failures, the flash, hand and
// sparks; then, drawn on SDL's software renderer from the sample demo's art, the radar, markers,
// VDUs and texts where the flight puts them, and what bad art or state does to a pass.
#include "campaign/pilot_roster.h"
#include "engine/colors.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/simulator.h"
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
#include "nebulon/nbl_flight.h"
#include "nebulon/nbl_mission.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nbl_space.h"
#include "nebulon/nebulon_services.h"
#include "platform/demo_window.h"
#include "platform/dib.h"
#include "platform/events.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"
#include "tests/support/sample_nebulon_folder.h"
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

// One unit in the flight's fixed-point numbers. Positions are written as units times U, so 1000
// units are stored as 256000, and a direction vector of length 1 has length U.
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

    // The order of the checks sets the answer: a missing sound fails even when the voices are
    // full, and a sound already playing answers 1 without a new entry in `started`. Starts()
    // therefore counts real starts and not requests.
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
    // The request is logged even when the sound is on no voice, so a test can see which tone the
    // cockpit chose to stop.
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
    // A sound started with length 5 leaves its voice on the fifth tick after it. The tests tick
    // after the cockpit's step, so the step that starts a sound already uses up one tick.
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
// The output table's callbacks capture nothing, so they find the running test's sound through this
// pointer. SetUp sets it before installing the table, and TearDown removes the table before
// clearing it.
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
        // Set after nebulon_register_hooks, so this answer is the one in force during the test.
        // TearDown registers the hooks again when the test is over.
        events_set_demo_hook([] { return 1; });
        ResetObjectsState();
        ResetMissionState();
        ResetCockpitState();
        ResetCommsState();
        nbl_cockpit_reset();
        sound_ = FakeSound{};
        g_sound = &sound_;
        nbl_cockpit_set_sound(&kFakeOutput);
        // A fixed seed keeps whatever the game draws at random the same from run to run.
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
        // The player and the camera share the world's axes, so a ship's offset from the player
        // reads directly as right or left in x, up or down in y and ahead or behind in z.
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
    // Puts a nameless, silent object in a slot, using type 8 for a capital ship and type 0 for the
    // rest. The tests on the slot guard per-ship arrays of 12 and 16 entries that are shorter than
    // the object arrays. Axes, velocity and armour are left as they were, so a test that depends
    // on them sets them itself.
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
    // Key -1 means a message without speech, which is compared by its text. When both messages
    // have a key, the key decides, so two texts with one key collapse and one text with two keys
    // stays twice. In the last case the stored text itself is cut to the 34 characters that were
    // compared.
    const Case cases[] = {
        {"a text without speech is kept once",
         {{"Hello", 132, -1}, {"Hello", 212, -1}},
         {"Hello/132/-1"}},
        {"the same key with another text is dropped",
         {{"Enemy Near", 132, 2}, {"Other", 132, 2}},
         {"Enemy Near/132/2"}},
        {"the same text with two keys is kept twice",
         {{"Again", 132, 1}, {"Again", 132, 4}},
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
    // Posts one line and steps the message line until it goes, returning the number of steps it
    // was on show, at most 400. `toggles` collects the steps at which its visibility changed, and
    // the busy voices are sounds from 400 up with 3 ticks left, apart from the speech played here.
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
    // Step 0 puts the line up and 40 more steps hold it, so steps 0 to 40 show it and the next
    // update takes it down. There is room for one blink in that time, at step 21.
    EXPECT_EQ(steps_shown(-1, 1, 5, {}, 0, &toggles), 41) << "40 steps of hold, then it ends";
    EXPECT_EQ(toggles, (std::vector<int>{21}));
    toggles.clear();
    steps_shown(0, 1, 90, {}, 0, &toggles);
    EXPECT_EQ(toggles, (std::vector<int>{21, 42, 63, 84})) << "a blink every 21 steps";
    toggles.clear();
    steps_shown(-1, 0, 5, {}, 0, &toggles);
    EXPECT_TRUE(toggles.empty()) << "a steady line";
    // The speech starts on step 0 and its ninetieth tick follows step 89, so the update of step 90
    // finds it over and the line ends. The line's own hold of 40 steps does not cut it short.
    EXPECT_EQ(steps_shown(0, 0, 90, {}, 0, nullptr), 90) << "a spoken line stays while it plays";
    // Key 0 speaks sound 79 here and key 3 below speaks 82, which is why 82 is the sound made
    // absent to refuse it.
    EXPECT_EQ(sound_.started.front(), (std::pair<int, int>{79, 255}));
    EXPECT_EQ(steps_shown(3, 0, 90, {82}, 0, nullptr), 41)
        << "a refused speech drops the key and holds 40 more";
    // The four voices end with the tick after step 2, the speech gets its voice on step 3, and its
    // 10 ticks run through step 12. That gives 3 + 10 = 13 steps on show.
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
        // The message line goes before the radio in each step. On the step where the radio ends
        // the reply, the line has therefore already been held back, and the queued text appears
        // with the next update after the loop.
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
    // A sound of 0 is still a reply, with a face and no voice, while -1 means that no exchange
    // began. Named enemies use the row below their code, so code 0 has none, and named wingmen use
    // the row of the code itself. Nameless enemy voices lie ten sounds apart for the same line:
    // voice 0 gives 327 and voice 6 gives 327 + 6 * 10 = 387.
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
        // Each case starts from an ordinary mode on the right VDU and not from the comm video that
        // the case before may have put there.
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
    // The gap is measured from the first sending at tick 50. Request 4 goes out again at tick
    // 1850, 1800 later, while request 10 at tick 1849 is one tick early. Requests 2 and 7 show
    // that the wait does not hold for all requests.
    const Case cases[] = {{4, 100, 1},   {10, 1799, 1}, {4, 1800, 2},
                          {10, 5000, 2}, {2, 0, 2},     {7, 100, 2}};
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
            // Without this the slot would still read 3 from the first sending, and the second pass
            // would count a request that had not gone out.
            nbl_cockpit().reply_slot = -1; // the exchange over at once
        }
        EXPECT_EQ(sent, c.sent) << "request " << c.request << " after " << c.gap;
    }
}

TEST_F(NblCockpitState, AReplyEndsAfterFortyRefusalsNotForBusyVoicesAndWhenItsShipLeaves) {
    // Counts the radio steps until the exchange ends, with 200 as the limit for one that does not.
    // The sound is not ticked here, so a voice once taken stays taken for the whole run.
    auto steps_until_over = [&](int side_change_at, int busy, bool refused) {
        nbl_cockpit_reset();
        sound_ = FakeSound{};
        sound_.length = 1000;
        Ship(2, CLASS_FIGHTER, SIDE_FRIENDLY, {0, 0, 500 * U});
        nbl_demo_send_comm_message(2, 0);
        // The reply's sound is known once the message has been sent, so it is made absent between
        // the sending and the first radio step. Every attempt to play it is then refused.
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
    // The ship changes side just before the update of step 12, and that same update ends the
    // exchange, so 13 steps have run. The sound stopped is the first line of row 12, the nameless
    // wingman's.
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
        int locked_at;   // the step the locked tone starts, -1 never
        int seek_volume; // of the seeking tone's first start, -1 none
    };
    // Steps count from 0, so a lock in 32 steps sounds its tone at step 31 and one in 18 steps at
    // step 17. The tail test compares the target's forward z with 164 of 256, about 0.64, so the
    // target has to head within roughly 50 degrees of the player's own direction. A z of 163 is
    // just too little.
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
        // Runs the fixture's setup again for each case, which clears the lock timer, the sounds
        // and the damage that the case before left behind.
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
        // The timer stands at 0 only once the lock is complete. The cases that do not lock run all
        // 60 steps and must end with some other value.
        EXPECT_EQ(nLockTimer == 0, c.locked_at >= 0) << c.what;
        const auto seek = std::find_if(sound_.started.begin(), sound_.started.end(),
                                       [](const auto& s) { return s.first == 21; });
        EXPECT_EQ(seek == sound_.started.end() ? -1 : seek->second, c.seek_volume) << c.what;
    }
}

// The reset picks the tone to stop from the state it finds. A running count means the seeking
// tone, 21. The first reset leaves the timer at -1, so a second one asks for the locked tone, 22,
// and the sound logs that request although 22 was not playing.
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
    // Damage 0 does not fail, damage 4 fails at each check, and the levels between start failures
    // at random. The bounds on the runs are wide, and the fixed seed makes the counts repeatable.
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
        // The last run is left out because the end of the 600 checks may cut it short. Only a
        // least length is asserted, since two failures that follow each other without a gap are
        // counted here as one longer run.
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
    // Yaw decides the frame when it is at least 2 either way, and pitch is looked at only below
    // that. Each direction has four frames: positive yaw 0 to 3, negative yaw 4 to 7, positive
    // pitch 8 to 11 and negative pitch 12 to 15. The size is capped at 8, halved and lowered by
    // one, so a pitch of 5 gives 8 + 5 / 2 - 1 = 9. Within 1 of the centre on both axes there is
    // no frame, -1.
    const Case cases[] = {{2, 0, 0},    {8, 0, 3},   {9, -9, 3}, {-2, 0, 4},  {-9, 0, 7},
                          {1, -2, 12},  {0, -8, 15}, {-1, 2, 8}, {0, 9, 11},  {1, 1, -1},
                          {-1, -1, -1}, {3, 0, 0},   {-3, 5, 4}, {0, -3, 12}, {0, 5, 9}};
    for (const Case& c : cases) {
        asPilotInput[0] = c.pitch;
        asPilotInput[1] = c.yaw;
        nbl_cockpit_update();
        EXPECT_EQ(nbl_cockpit().hand_frame, c.frame) << c.yaw << ", " << c.pitch;
    }
}

TEST_F(NblCockpitState, FlashesRunDownTheirTablesInTheCockpitViews) {
    // Runs ten updates, more than the longest flash here, and keeps the colours other than 0,
    // which stands for no flash. The list therefore shows both the order of the colours and where
    // the flash ended.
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
    // The short table has four colours, taken by the number of steps left. With 6 steps the first
    // colour stays for 6, 5 and 4 steps left, and the remaining three follow as before.
    EXPECT_EQ(colours(6, 0, 0), (std::vector<int>{191, 191, 191, 212, 236, 253}));
    EXPECT_TRUE(colours(4, 0, 4).empty()) << "no flash outside the cockpit";
}

TEST_F(NblCockpitState, AHeavyHitBreaksItsDisplayAndSparksUntilTheDrawEndsThem) {
    nSpaceFrame = 100;
    nbl_demo_cockpit_damage_effect(1);
    EXPECT_EQ(nbl_cockpit().display_broken[1], 1);
    EXPECT_EQ(sound_.Starts(24), 1);
    // The sparks from the first hit are still running, so this hit on display 2 must leave it
    // whole. One display breaks at a time.
    nbl_demo_cockpit_damage_effect(2);
    EXPECT_EQ(nbl_cockpit().display_broken[2], 0) << "not while sparks run";
    nbl_cockpit_update();
    EXPECT_EQ(nbl_cockpit().spark_frame, 0) << "the hit's own step";
    int steps = 0;
    // The sparks have no fixed length; a random draw ends them, so 400 steps is just a limit for
    // the loop. On every step before that the spark must stay near the left VDU, within x 24 to 52
    // and y 128 to 148.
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

// ---- Drawing ----

uint32_t Argb(int index) {
    const auto palette = sample_nbl_palette();
    const auto& c = palette[size_t(index)];
    return 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

// The colour Clear() fills with, as At() returns it. A pixel that still has it was not drawn on.
constexpr uint32_t kBackground = 0xFF102030;

// The cockpit loaded from the sample demo's archives, drawing with SDL's software renderer into
// a 320 x 240 surface the test reads back.
class NblCockpitDraw : public NblCockpitState {
  protected:
    // Builds the demo's drawing context by hand: the sample folder first, then the surface, the
    // renderer on it and the sprite layer, then the palette and the archives, and the cockpit's
    // art last because it needs all of them. A failed assertion stops here with the later members
    // still null, which is why TearDown tests each pointer.
    void SetUp() override {
        NblCockpitState::SetUp();
        pointer_shown_ = demo_window_show_pointer(-1);
        std::string error;
        ASSERT_TRUE(WriteSampleNebulonFolder(dir_.path() + "/demo", &error)) << error;
        // The archive paths below are relative, so the test works from inside the demo folder.
        in_ = std::make_unique<ScopedChdir>(dir_.path() + "/demo");
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, NBL_SCREEN_WIDTH, NBL_SCREEN_HEIGHT, 32,
                                                  SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        sdl_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(sdl_, nullptr) << SDL_GetError();
        // The demo's renderer handle is SDL's renderer under another type, so the test can clear
        // and read the same target that the cockpit draws on.
        context_.renderer = reinterpret_cast<NblRenderer*>(sdl_);
        context_.sprite_layer = nbl_create_sprite_layer(context_.renderer);
        ASSERT_NE(context_.sprite_layer, nullptr) << sdl_error_text();
        const auto palette = sample_nbl_palette();
        for (int k = 0; k < 256; ++k) {
            for (int c = 0; c < 3; ++c)
                context_.palette.rgba[4 * k + c] = palette[size_t(k)][size_t(c)];
            context_.palette.rgba[4 * k + 3] = 255;
        }
        ASSERT_EQ(cmf_open("CMFs/PCShipV00.CMF", &context_.ship), 0) << sdl_error_text();
        ASSERT_EQ(cmf_open("CMFs/SpaceFlight.cmf", &context_.space), 0) << sdl_error_text();
        ASSERT_EQ(nbl_cockpit_load(&context_), 0) << sdl_error_text();
        acShipTarget[0] = -1;
        Clear();
    }
    void TearDown() override {
        NblCockpitState::TearDown(); // the cockpit's textures go before their renderer
        // A flight begun loads the ships' sprite sets from this fixture's archives; the next
        // test loads its own.
        nbl_free_object_sprites();
        if (context_.sprite_layer) nbl_texture_destroy(context_.sprite_layer);
        // The software renderer draws into the surface, so it has to go before the surface does.
        if (sdl_) SDL_DestroyRenderer(sdl_);
        if (surface_) SDL_FreeSurface(surface_);
        cmf_close(&context_.ship);
        cmf_close(&context_.space);
        // A flight begun hides and grabs the pointer; the next test finds it as this one did.
        demo_window_set_grab(0);
        demo_window_show_pointer(pointer_shown_);
        // Leaves the demo folder before the temporary directory that holds it is destroyed.
        in_.reset();
    }
    void Clear() {
        SDL_SetRenderDrawColor(sdl_, 0x10, 0x20, 0x30, 255);
        SDL_RenderClear(sdl_);
    }
    // Reads one pixel straight from the render target. A failed read is reported and gives 0,
    // which equals none of the opaque colours the tests compare with.
    uint32_t At(int x, int y) {
        uint32_t pixel = 0;
        const SDL_Rect r{x, y, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(sdl_, &r, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0)
            << SDL_GetError();
        return pixel;
    }
    // Whether any pixel of the rectangle has the colour.
    bool AnyIn(int x, int y, int w, int h, uint32_t argb) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (At(i, j) == argb) return true;
        return false;
    }
    TempDir dir_;
    std::unique_ptr<ScopedChdir> in_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    NblDemoContext context_;
    int pointer_shown_ = 1;
};

// An enemy fighter placed round the player: its blip on the scope where it lies, and the
// arrow by the crosshair pointing to it.
TEST_F(NblCockpitDraw, TheRadarShowsEachShipWhereItLiesAndTheArrowPointsToIt) {
    struct Case {
        const char* what;
        FixedVector at;     // units, in the player's (and camera's) axes
        int mark_x, mark_y; // -1: no blip
        int arrow;
    };
    // The scope's centre is (160, 172) and a bearing moves the mark across it. An offset of 577 at
    // 1000 ahead is 30 degrees, 7 pixels sideways or 9 up or down. The ship 150 degrees off the
    // nose is held at 160 - 15 = 145. Arrows count clockwise in eighths from 0 for up, so 2 is
    // right and 5 is down and left.
    const Case cases[] = {
        {"dead ahead: the scope's centre, no arrow", {0, 0, 1000}, 160, 172, -1},
        {"30 degrees right", {577, 0, 1000}, 167, 172, 2},
        {"30 degrees up (the flight's y grows downward)", {0, -577, 1000}, 160, 163, 0},
        {"down and to the left", {-577, 577, 1000}, 153, 181, 5},
        {"behind on the left: held at the scope's edge", {-500, 0, -866}, 145, 172, 6},
        {"just inside the radar's reach", {0, 0, 29999}, 160, 172, -1},
        {"past the radar's reach: no blip", {0, 0, 30001}, -1, -1, -1},
    };
    const uint32_t enemy_blip = Argb(SAMPLE_NBL_BLIP_COLOUR + 11);
    for (const Case& c : cases) {
        Clear();
        aShipPosition[1] = {c.at.x * U, c.at.y * U, c.at.z * U};
        nbl_cockpit().radar_highlight = -1;
        // The update works out the marks and blip frames, and the draw calls below put them on the
        // screen. Without it the draw would show the places of the case before.
        nbl_update_radar();
        ASSERT_EQ(nbl_draw_instruments(), 0) << sdl_error_text();
        ASSERT_EQ(nbl_draw_target_markers(nullptr), 0) << sdl_error_text();
        EXPECT_EQ(nbl_cockpit().arrow, c.arrow) << c.what;
        if (c.mark_x >= 0) {
            EXPECT_EQ(asRadarMarkX[1], c.mark_x) << c.what;
            EXPECT_EQ(asRadarMarkY[1], c.mark_y) << c.what;
            EXPECT_EQ(At(c.mark_x, c.mark_y), enemy_blip) << c.what;
        } else {
            EXPECT_EQ(nbl_cockpit().blip_frame[1], -1) << c.what;
            EXPECT_FALSE(AnyIn(145, 159, 29, 27, enemy_blip)) << c.what;
        }
        // Looks 20 pixels from the crosshair's centre in all eight directions, so an arrow drawn
        // in a wrong place fails the case as well as one that is missing.
        for (int a = 0; a < 8; ++a) {
            static const int kDir[8][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                           {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
            const bool drawn = At(160 + 20 * kDir[a][0], 100 + 20 * kDir[a][1]) ==
                               Argb(SAMPLE_NBL_MARKER_COLOUR + 6 + a);
            EXPECT_EQ(drawn, a == c.arrow) << c.what << ", arrow " << a;
        }
    }
}

TEST_F(NblCockpitDraw, TheTargetsBlipBlinksOneFrameUpAndABrokenScopeShowsNothing) {
    aShipPosition[1] = {0, 0, 1000 * U};
    acShipTarget[0] = 1;
    for (int16_t step : {3, 4}) {
        Clear();
        nSpaceFrame = step;
        nbl_update_radar();
        ASSERT_EQ(nbl_draw_instruments(), 0) << sdl_error_text();
        // The target shows blip frame 12, one above the plain enemy's 11, on odd steps. Step 3
        // must have it and step 4 must not.
        EXPECT_EQ(At(160, 172) == Argb(SAMPLE_NBL_BLIP_COLOUR + 12), step % 2 == 1)
            << "step " << step;
    }
    nbl_cockpit().display_broken[0] = 1;
    // The ship moves 30 degrees to the right, which would put its mark at 167 on a working scope.
    // The mark stays at 160 from the earlier update, and step 5 is odd, so a blip that was still
    // drawn would have the target's colour.
    aShipPosition[1] = {577 * U, 0, 1000 * U};
    nSpaceFrame = 5;
    Clear();
    nbl_update_radar();
    EXPECT_EQ(asRadarMarkX[1], 160) << "the broken scope is not worked out again";
    ASSERT_EQ(nbl_draw_instruments(), 0) << sdl_error_text();
    ASSERT_EQ(nbl_draw_target_markers(nullptr), 0) << sdl_error_text();
    EXPECT_FALSE(AnyIn(145, 159, 29, 27, Argb(SAMPLE_NBL_BLIP_COLOUR + 12)));
    EXPECT_FALSE(AnyIn(120, 60, 80, 80, Argb(SAMPLE_NBL_MARKER_COLOUR + 6 + 2)))
        << "no arrow either";
}

// The target's corner brackets round the rectangle the sprite took, the lock box round its
// place, and the replying wingman's brackets.
TEST_F(NblCockpitDraw, BracketsAndTheLockBoxFrameTheTargetWhereverItIs) {
    // One rectangle for each slot, as x, y, width and height. The brackets follow these
    // rectangles, while the lock box follows the object's screen place, counted from the centre at
    // (160, 100): (-40, 5) is the pixel (120, 105).
    NblRect rects[NBL_HIT_RECTS] = {};
    rects[1] = {100, 80, 20, 10};
    rects[2] = {200, 40, 10, 10};
    asObjectScreenX[1] = -40; // left of the centre
    asObjectScreenY[1] = 5;
    asObjectScreenX[2] = 45;
    asObjectScreenY[2] = -55;
    Ship(2, CLASS_FIGHTER, SIDE_FRIENDLY, {0, 0, 900 * U});
    acShipTarget[0] = 1;
    // The steps still to count are also the distance of the box's frames from the target, so at 10
    // they stand 10 pixels out and they close in as the lock nears.
    nLockTimer = 10;
    nbl_cockpit().reply_slot = 2;
    ASSERT_EQ(nbl_draw_target_markers(rects), 0) << sdl_error_text();
    const uint32_t enemy = Argb(212), wingman = Argb(129);
    EXPECT_EQ(At(97, 77), enemy) << "top left corner, 3 out";
    EXPECT_EQ(At(120, 77), enemy) << "top right";
    EXPECT_EQ(At(120, 90), enemy) << "bottom right";
    EXPECT_EQ(At(97, 90), enemy) << "bottom left";
    // The box's four frames 10 pixels from the target's place (120, 105).
    EXPECT_EQ(At(120, 95), Argb(120));
    EXPECT_EQ(At(130, 105), Argb(121));
    EXPECT_EQ(At(120, 115), Argb(122));
    EXPECT_EQ(At(110, 105), Argb(123));
    EXPECT_EQ(At(195, 35), wingman) << "the speaker's corners sit 5 out";
    EXPECT_EQ(At(212, 52), wingman) << "and 1 in at the far corner";

    // Locked, the box shows on odd steps; a friendly target is bracketed in its own colour.
    nbl_cockpit().missile_locked = 1;
    // A finished lock has a timer of 0, which brings all four frames onto one pixel. Step 6 must
    // show the background there and step 7 the last frame drawn.
    nLockTimer = 0;
    aeShipSide[1] = SIDE_FRIENDLY;
    for (int16_t step : {6, 7}) {
        Clear();
        nSpaceFrame = step;
        ASSERT_EQ(nbl_draw_target_markers(rects), 0) << sdl_error_text();
        EXPECT_EQ(At(97, 77), Argb(239));
        // At a countdown of 0 the four frames meet on the target's place, the last on top.
        EXPECT_EQ(At(120, 105), step % 2 ? Argb(123) : kBackground) << "step " << step;
    }
}

TEST_F(NblCockpitDraw, TheLeadPipLeadsALockedEnemyFighterInGunRange) {
    aShipWeapons[0] = WeaponLoadout{};
    aShipWeapons[0].count = 1;
    aShipWeapons[0].mounts[0] = {24, 0, 0};
    // The gun's reach is its class row's speed times its fuel. The last case places the target 10
    // units beyond that.
    const int64_t range = int64_t(aShipClass[24].top_speed) * aShipClass[24].fuel;
    ASSERT_GT(range, 600) << "the laser reaches past the cases' ships";
    struct Case {
        const char* what;
        FixedVector at;   // units
        int object_class; // of the target
        int locked, damage;
        int x, y; // -1: no pip
    };
    // A target's sideways offset over its distance is scaled by 160 and added to the pip's
    // straight-ahead corner (145, 85). For {100, 50, 400} that gives 145 + 100 * 160 / 400 = 185
    // and 85 + 50 * 160 / 400 = 105. An x of 480 gives 145 + 192 = 337, past the 320-pixel screen,
    // so the pip is off.
    const Case cases[] = {
        {"dead ahead", {0, 0, 500}, CLASS_FIGHTER, 1, 0, 145, 85},
        {"off to the right and up", {100, 50, 400}, CLASS_FIGHTER, 1, 0, 185, 105},
        {"wide: the products need 64 bits", {250, 0, 400}, CLASS_FIGHTER, 1, 0, 245, 85},
        {"too wide for the screen", {480, 0, 400}, CLASS_FIGHTER, 1, 0, -1, -1},
        {"behind", {0, 0, -500}, CLASS_FIGHTER, 1, 0, -1, -1},
        {"a capital ship", {0, 0, 500}, CLASS_CAPITAL, 1, 0, -1, -1},
        {"without the lock flag", {0, 0, 500}, CLASS_FIGHTER, 0, 0, -1, -1},
        {"targeting destroyed", {0, 0, 500}, CLASS_FIGHTER, 1, 4, -1, -1},
        {"out of gun range", {0, 0, int32_t(range + 10)}, CLASS_FIGHTER, 1, 0, -1, -1},
    };
    for (const Case& c : cases) {
        Ship(1, c.object_class, SIDE_ENEMY, {c.at.x * U, c.at.y * U, c.at.z * U});
        // The target stands still, so the expected places come from its position alone and no lead
        // for its own motion enters them.
        aShipVelocity[1] = {0, 0, 0};
        acShipTarget[0] = 1;
        bTargetLocked = int16_t(c.locked);
        acPlayerComponentDamage[COMPONENT_TARGET_TRACKING] = int8_t(c.damage);
        nbl_update_lead_pip();
        EXPECT_EQ(nbl_cockpit().pip_active, c.x >= 0) << c.what;
        if (c.x >= 0) {
            EXPECT_EQ(nbl_cockpit().pip_x, c.x) << c.what;
            EXPECT_EQ(nbl_cockpit().pip_y, c.y) << c.what;
        }
    }
    // The crosshair lights while the pip lies in its box (144 +-9, 96 +-9); the pip is drawn
    // round its place.
    acPlayerComponentDamage[COMPONENT_TARGET_TRACKING] = 0;
    bTargetLocked = 1;
    struct Lit {
        int32_t y; // units below the nose
        int pip_y;
        bool lit;
    };
    // Ten units down at a distance of 500 moves the pip by 10 * 160 / 500 = 3 pixels to y 88,
    // inside the box's 87 to 105. Dead ahead it stays at 85, just above the box, and the crosshair
    // keeps its plain frame.
    for (const Lit& l : {Lit{10, 88, true}, Lit{0, 85, false}}) {
        Clear();
        Ship(1, CLASS_FIGHTER, SIDE_ENEMY, {0, l.y * U, 500 * U});
        nbl_update_lead_pip();
        ASSERT_EQ(nbl_cockpit().pip_y, l.pip_y);
        ASSERT_EQ(nbl_draw_target_markers(nullptr), 0) << sdl_error_text();
        EXPECT_EQ(At(160, 94), Argb(SAMPLE_NBL_MARKER_COLOUR + (l.lit ? 4 : 0))) << l.y;
        EXPECT_EQ(At(162, l.pip_y + 13), Argb(SAMPLE_NBL_MARKER_COLOUR + 5)) << "the pip's ring";
    }
}

// The damage display marks each armour facing below half its maximum, halved toward zero.
TEST_F(NblCockpitDraw, TheDamageDisplayMarksFacingsBelowHalfTheirMaximum) {
    // The class table is reached through a pointer to const rows, so the test points it at a copy
    // whose maxima it can change for each case.
    std::vector<ShipClass> table(aShipClass, aShipClass + SHIP_CLASS_ROWS);
    const ShipClass* kept = aShipClass;
    aShipClass = table.data();
    SetVduMode(VDU_LEFT, 1);
    struct Case {
        int16_t maximum, armour;
        int16_t step;
        bool marked;
    };
    // Halving goes toward zero: a maximum of 7 gives 3, so armour 2 is marked and 3 is not, and -5
    // gives -2, so -3 is marked and -2 is not. Rounding down would give -3 and lose the mark at
    // -3. The last case repeats the armour of the first on step 7 and expects no mark, because the
    // mark blinks with the step.
    const Case cases[] = {{7, 2, 3, true},    {7, 3, 3, false}, {-5, -3, 3, true},
                          {-5, -2, 3, false}, {0, -1, 0, true}, {7, 2, 7, false}};
    for (const Case& c : cases) {
        Clear();
        table[size_t(aeObjectType[0])].armor[0] = c.maximum;
        aasShipArmor[0][0] = c.armour;
        nSpaceFrame = c.step;
        ASSERT_EQ(nbl_draw_instruments(), 0) << sdl_error_text();
        EXPECT_EQ(At(60, 143) == Argb(103), c.marked)
            << c.armour << " of " << c.maximum << " on step " << c.step;
    }
    struct Shield {
        int16_t maximum, value;
        bool shown;
    };
    // With a maximum of 22 the front shield appears from a value of 2 up. A maximum of 0 shows no
    // shield even with a value of 5, so such a ship draws without trouble.
    for (const Shield& s : {Shield{22, 1, false}, Shield{22, 2, true}, Shield{0, 5, false}}) {
        Clear();
        table[size_t(aeObjectType[0])].shield_front = s.maximum;
        aasShipShield[0][0] = s.value;
        ASSERT_EQ(nbl_draw_instruments(), 0) << sdl_error_text();
        EXPECT_EQ(At(50, 138) == Argb(100), s.shown) << s.value << " of " << s.maximum;
    }
    // The copied table ends with this test, so the pointer has to go back to the real rows before
    // the next one reads them.
    aShipClass = kept;
}

TEST_F(NblCockpitDraw, TheCommsMenuListsAtMostSevenItems) {
    static const char* const kItems[7] = {"One", "Two", "Three", "Four", "Five", "Six", "Seven"};
    for (int items : {3, 9}) {
        Clear();
        OpenCommsMenu();
        nCommsMenuItems = int16_t(items);
        // Every item is filled in for both counts, so the count alone decides how many lines the
        // menu shows.
        for (int i = 0; i < COMMS_MENU_ITEMS; ++i)
            aCommsMenuItem[i] = {kItems[i], int8_t(i)};
        bCommsMenuDrawn = 0;
        ASSERT_EQ(nbl_draw_cockpit_texts(), 0) << sdl_error_text();
        // The box starts at y 12 and grows 11 pixels an item. Three items give 3 * 11 + 34 = 67,
        // so row 78 is its last and row 79 is background. Nine items are drawn as seven and give
        // 111.
        const int height = std::min(items, 7) * 11 + 34;
        EXPECT_EQ(At(12, 12 + height - 1), 0xFF000000u) << items;
        EXPECT_EQ(At(12, 12 + height), kBackground) << items;
        EXPECT_EQ(bCommsMenuDrawn, 1);
        CloseCommsMenu();
    }
}

TEST_F(NblCockpitDraw, TheTargetIsNamedByItsPilotsCallSignOrItsClass) {
    struct Case {
        int object_class, pilot;
        int series, mission;
        std::string name;
    };
    const std::string fighter = aShipClass[0].name ? aShipClass[0].name : "";
    const std::string capital = aShipClass[8].name ? aShipClass[8].name : "";
    // A pilot's call sign is used only for a fighter, so the capital ship with pilot 3 keeps its
    // class name. Pilot 0 has a fixed name in series 6, mission 0, but his call sign in mission 1.
    // Pilot 8 and a ship without a pilot both fall back on the class.
    const Case cases[] = {
        {CLASS_FIGHTER, 2, 1, 0, apPilotRecord[2]->szCallSign},
        {CLASS_FIGHTER, 0, 6, 0, "Valkyrie"},
        {CLASS_FIGHTER, 0, 6, 1, apPilotRecord[0]->szCallSign},
        {CLASS_FIGHTER, 10, 1, 0, "Vuzaror"},
        {CLASS_FIGHTER, 8, 1, 0, fighter},
        {CLASS_FIGHTER, -1, 1, 0, fighter},
        {CLASS_CAPITAL, 3, 1, 0, capital},
    };
    nCampaignModule = 0;
    for (const Case& c : cases) {
        Ship(1, c.object_class, SIDE_ENEMY, {0, 0, 500 * U});
        acShipPilot[1] = int8_t(c.pilot);
        cSeriesNumber = int8_t(c.series);
        cMissionNumber = uint8_t(c.mission);
        EXPECT_EQ(nbl_target_name(1), c.name) << c.pilot;
    }
}

// The game's hand-overs reach the cockpit while the demo runs.
TEST_F(NblCockpitDraw, EveryHandOverOfTheGameReachesTheCockpit) {
    // A route of one nav point 9000 units ahead, closed by the end mark. Slot 1 becomes friendly
    // so that it can answer on the radio further down.
    cNavPointCount = 1;
    cCurrentNavPoint = 0;
    cNavOrderPos = 0;
    acNavOrder[0] = 0;
    acNavOrder[1] = NAV_ORDER_END;
    aNavPoint[0] = NavPoint{};
    aNavPoint[0].kind = 0;
    aNavPoint[0].position = {0, 0, 9000 * U};
    aNavPoint[1].kind = -1;
    aeShipSide[1] = SIDE_FRIENDLY;
    // The calls use the game's own entry points, without demo in their names, and reach the
    // cockpit because SetUp makes the game see the demo running. They build on each other and must
    // stay in this order: the refused jump puts the first message in the queue, and the arrival is
    // expected as the second.
    const std::vector<std::pair<std::function<bool()>, const char*>> hand_overs = {
        {[] { return nbl_check_autopilot(1) == 1; }, "a far nav point allows the jump"},
        {[] {
             // Moves the player to 5000 units from the nav point. That is near enough to refuse
             // the jump that was allowed from 9000.
             aShipPosition[0] = {0, 0, 4000 * U};
             return nbl_check_autopilot(1) == 0 && nbl_queued_message(0) &&
                    std::string(nbl_queued_message(0)->text) == "Already Near" &&
                    nbl_queued_message(0)->key == 1;
         },
         "near it the jump is refused, and why"},
        {[] {
             nbl_reach_nav_point(0, 0);
             return nbl_queued_message(1) &&
                    std::string(nbl_queued_message(1)->text) == "Objective Reached" &&
                    IsNavPointVisited(0);
         },
         "arrival is the cockpit's"},
        {[] {
             acPlayerComponentDamage[3] = 4;
             return nbl_component_fails(3) == 1;
         },
         "failures are the cockpit's draws"},
        {[] {
             nbl_cockpit_damage_effect(1);
             return nbl_cockpit().display_broken[1] == 1;
         },
         "a heavy hit breaks the left VDU"},
        {[] {
             nbl_send_comm_message(1, 2);
             return nbl_cockpit().reply_slot == 1 && nbl_comm_in_progress() == 1;
         },
         "a wingman's line becomes the reply"},
    };
    for (const auto& [call, what] : hand_overs)
        EXPECT_TRUE(call()) << what;
    // The speed readouts print through the cockpit, only while its instruments draw.
    anShipSpeed[0] = 42 * U;
    // Called outside a drawing pass, so it must leave the screen as it was. The same readout has
    // to appear once the instruments are drawn below.
    nbl_print_speed(2, "420");
    EXPECT_FALSE(AnyIn(200, 20, 40, 16, Argb(132)));
    ASSERT_EQ(nbl_draw_instruments(), 0) << sdl_error_text();
    EXPECT_TRUE(AnyIn(200, 20, 40, 16, Argb(132)));
}

// The sample mission flown for some steps by the flight itself: every ship on the scope sits on
// the side of its centre where the flight has it, in its blip's colour.
TEST_F(NblCockpitDraw, InTheSampleFlightEachBlipSitsWhereItsShipIs) {
    // The flight replaces the mission, the pilots and the ship class table, so the game's state is
    // saved first. The classes are swapped before the mission is converted and started, and the
    // end of the test puts both back.
    nbl_save_game_state();
    nbl_reset_flight_module();
    nbl_reset_pilots();
    nbl_swap_ship_classes();
    ASSERT_EQ(nbl_convert_mission("CMFs/Data.CMF", 1, 0), 0) << sdl_error_text();
    context_.ships_placed = nbl_start_mission();
    ASSERT_GE(context_.ships_placed, 2) << sdl_error_text();
    StartSimRandom(3);
    nbl_demo_set_context_for_test(&context_);
    nbl_set_view(0);
    NblFlight flight;
    nbl_flight_begin(&flight, 1000, 1);
    // Stands for the keyboard state, indexed by scancode. The one key set stays down for all 40
    // steps.
    std::vector<uint8_t> keys(512, 0);
    keys[NBL_SCANCODE_EQUALS] = 1; // faster
    int shown = 0;
    for (int step = 0; step < 40; ++step) {
        nbl_flight_input_step(keys.data(), int(keys.size()), 0);
        // Draws and checks on steps 9, 19, 29 and 39, so the ships have time to move between the
        // looks.
        if (step % 10 != 9) continue;
        Clear();
        ASSERT_EQ(nbl_draw_instruments(), 0) << sdl_error_text();
        const NblCockpit& c = nbl_cockpit();
        for (int slot = 1; slot < SHIP_SLOTS; ++slot) {
            if (c.blip_frame[slot] < 0) continue;
            ++shown;
            FixedVector d, v;
            // Works out the ship's place in the camera's axes again from the flight's positions,
            // without the cockpit's own results. A mark on the wrong side cannot agree with itself
            // this way.
            VecDelta(aShipPosition[0], aShipPosition[slot], d);
            VecToShipFrame(d, v, CAMERA_SLOT);
            const int x = asRadarMarkX[slot], y = asRadarMarkY[slot];
            const int32_t len = VecLength(v);
            // Off the nose by more than an eighth of the way: on that side of the centre.
            const int side_x = v.x > len / 8 ? 1 : v.x < -len / 8 ? -1 : 0;
            const int side_y = v.y > len / 8 ? 1 : v.y < -len / 8 ? -1 : 0;
            // Only ships ahead are compared, and only when they are clearly off the nose. With a
            // length of 800, an x of 90 counts as centred and 110 as right, because a small offset
            // may round to the centre pixel.
            if (v.z > 0 && side_x != 0) {
                EXPECT_EQ(x > 160 ? 1 : x < 160 ? -1 : 0, side_x) << "slot " << slot;
            }
            if (v.z > 0 && side_y != 0) {
                EXPECT_EQ(y > 172 ? 1 : y < 172 ? -1 : 0, side_y) << "slot " << slot;
            }
            bool alone = true; // a later slot's blip on the same place covers it
            for (int other = slot + 1; other < SHIP_SLOTS; ++other)
                if (c.blip_frame[other] >= 0 && std::abs(asRadarMarkX[other] - x) < 3 &&
                    std::abs(asRadarMarkY[other] - y) < 3)
                    alone = false;
            if (alone) {
                // The marks are kept without the cockpit's sway, while the drawn instruments move
                // with it, so it is added here to find the pixel.
                EXPECT_EQ(At(x + c.sway_x, y + c.sway_y),
                          Argb(SAMPLE_NBL_BLIP_COLOUR + c.blip_frame[slot]))
                    << "slot " << slot << " at step " << step;
            }
        }
    }
    // Without this a flight that put no ship on the scope would skip every check in the loop and
    // pass.
    EXPECT_GE(shown, 4) << "the formation's ships were on the scope";
    nbl_demo_set_context_for_test(nullptr);
    nbl_restore_ship_classes();
    nbl_restore_game_state();
    nbl_reset_flight_module();
    SetDefaultFramePeriod();
}

// ---- Bad art and state ----

TEST_F(NblCockpitDraw, BadArtFailsTheLoadOrThePassWithItsMessageAndKeepsNoHalfSet) {
    std::vector<CmfChunk> ship, space;
    sample_nebulon_cockpit(&ship, &space);
    auto archive = [](std::vector<CmfChunk> chunks, CmfArchive* out) {
        const Bytes bytes = cmf_archive_bytes(chunks);
        return cmf_open_bytes(bytes.data(), bytes.size(), "test.CMF", out);
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<CmfChunk>&, std::vector<CmfChunk>&)> spoil;
        const char* message;
        int unloaded_set;
    };
    // The first case replaces the gauge's chunk with a valid set of 10 frames, so it is the count
    // that fails and not the decoding. The second removes the blips' chunk, and the lookup's
    // message must name it.
    const Case cases[] = {
        {"a gauge one frame short",
         [](auto& s, auto&) {
             for (CmfChunk& c : s)
                 if (c.type == "PC00" && c.id == 15) {
                     std::vector<NblFrameSpec> frames;
                     for (int k = 0; k < 10; ++k)
                         frames.push_back({0, 0, 2, 2, 1, Bytes(4, 7)});
                     c.bytes = frame_set_bytes(frames);
                 }
         },
         "Unexpected NBL cockpit frame count in PC00/15", NBL_SET_GUN_BAR},
        {"the blips missing",
         [](auto&, auto& p) {
             p.erase(
                 std::remove_if(p.begin(), p.end(),
                                [](const CmfChunk& c) { return c.type == "CKPT" && c.id == 31; }),
                 p.end());
         },
         "CKPT/31", NBL_SET_BLIPS},
    };
    for (const Case& c : cases) {
        std::vector<CmfChunk> s = ship, p = space;
        c.spoil(s, p);
        // This context borrows the fixture's renderer, sprite layer and palette and owns just its
        // two archives, so those are all that is closed at the end of the case.
        NblDemoContext bad;
        bad.renderer = context_.renderer;
        bad.sprite_layer = context_.sprite_layer;
        bad.palette = context_.palette;
        ASSERT_EQ(archive(s, &bad.ship), 0) << sdl_error_text();
        ASSERT_EQ(archive(p, &bad.space), 0) << sdl_error_text();
        EXPECT_EQ(nbl_cockpit_load(&bad), -1) << c.what;
        EXPECT_NE(std::string(sdl_error_text()).find(c.message), std::string::npos)
            << c.what << ": " << sdl_error_text();
        EXPECT_EQ(nbl_cockpit().sets[c.unloaded_set].frames, nullptr) << c.what;
        // The cockpit keeps a pointer to the ship's archive for art it loads later. It is reset
        // before the archives of this case are closed and go out of scope.
        nbl_cockpit_reset();
        cmf_close(&bad.ship);
        cmf_close(&bad.space);
    }
}

TEST_F(NblCockpitDraw, AFramePastItsSetEndsThePassAndAMissingSilhouetteIsRetried) {
    // The radar's set has only frame 0. Asking for frame 1 fails and sets a flag for the rest of
    // the pass, so even the good frame 0 is refused after it and its pixel stays background. The
    // next nbl_draw_instruments begins a new pass and succeeds.
    EXPECT_EQ(nbl_draw_instrument(NBL_SET_RADAR, 1, 0, 0), -1);
    EXPECT_STREQ(sdl_error_text(), "Invalid NBL instrument frame 1");
    EXPECT_EQ(nbl_draw_instrument(NBL_SET_RADAR, 0, 0, 0), -1) << "nothing more this pass";
    EXPECT_EQ(At(139 + 21, 151), kBackground);

    // A set that is not there is skipped; so is an object type past the silhouettes.
    nbl_free_frame_set(NBL_SET_RADAR);
    EXPECT_EQ(nbl_draw_instruments(), 0) << sdl_error_text();
    SetVduMode(VDU_RIGHT, 3);
    acShipTarget[0] = 1;
    aeObjectType[1] = 60;
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(nbl_draw_instruments(), 0) << sdl_error_text();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << "one line at most:\n" << said;
    // Silence is allowed, but if the passes wrote anything it has to be the line about object type
    // 60.
    EXPECT_EQ(said.find("object type 60") == std::string::npos, said.empty()) << said;

    // The silhouettes are loaded when first shown; a chunk that is not in the archive fails
    // each pass that asks for it.
    aeObjectType[1] = 0;
    ASSERT_EQ(nbl_draw_instruments(), 0) << sdl_error_text();
    EXPECT_NE(nbl_cockpit().sets[NBL_SET_SILHOUETTES].frames, nullptr);
    std::vector<CmfChunk> ship, space;
    sample_nebulon_cockpit(&ship, &space);
    ship.erase(std::remove_if(ship.begin(), ship.end(),
                              [](const CmfChunk& c) { return c.type == "ST05"; }),
               ship.end());
    const Bytes bytes = cmf_archive_bytes(ship);
    CmfArchive without;
    ASSERT_EQ(cmf_open_bytes(bytes.data(), bytes.size(), "test.CMF", &without), 0);
    // Swaps in an archive without the ST05 chunk. Type 5 has not been shown yet, so its silhouette
    // has to be loaded now, and the second pass proves that the failed load is tried again and not
    // remembered as an empty set.
    nbl_cockpit().ship = &without;
    aeObjectType[1] = 5;
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(nbl_draw_instruments(), -1) << "pass " << pass;
        EXPECT_NE(std::string(sdl_error_text()).find("ST05"), std::string::npos)
            << sdl_error_text();
        EXPECT_EQ(nbl_cockpit().sets[NBL_SET_SILHOUETTES + 5].frames, nullptr);
    }
    // The cockpit has to point at the fixture's archive again before the spoiled one is closed, as
    // TearDown still works with the cockpit.
    nbl_cockpit().ship = &context_.ship;
    cmf_close(&without);
}

} // namespace
