// The in-flight keys: which key does what in a campaign flight and in the simulator, the keys
// that act once per press against those that repeat, and the flight messages they show.
#include "flight/flight_keys.h"

#include "audio/audio_services.h"
#include "audio/sound_system.h"
#include "engine/popup.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/ai_orders.h"
#include "flight/comms.h"
#include "flight/flight_loop.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/standin_log.h"
#include "platform/win32.h"
#include "tests/engine/raster_fixture.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/sdl_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Rows for the first field of a weapon mount. A launched ROW_VIRA occupies nPlayerMissileSlot and
// blocks the next one, while ROW_MINE neither waits for that slot nor changes it.
constexpr int ROW_VIRA = 28;
constexpr int ROW_MINE = 33;
// Speeds are in 1/256 units and a throttle key moves them by 256, so one press takes 5120 to 5376
// or 4864.
constexpr int32_t START_SPEED = 20 * 256;

using Vec = std::array<int32_t, 3>;
// std::array brings its own comparison and gtest can print its elements, so a failed EXPECT_EQ
// shows the three numbers.
Vec Xyz(const FixedVector& v) {
    return {v.x, v.y, v.z};
}

// The frames presented while a log runs.
using Frame = std::vector<uint8_t>;
// Global because the present hook is a plain function pointer and carries no object with it.
std::vector<Frame> g_presents;
void LogPresent() {
    // Copies the pixels out, so that later drawing into the same bitmap cannot change a frame
    // already logged.
    g_presents.emplace_back(DIBgetBits(), DIBgetBits() + FRAME_SIZE_BYTES);
}
// Takes the place of the audio's hooks until TakePresents registers them again, so the two calls
// belong in pairs.
void StartPresentLog() {
    g_presents.clear();
    dib_set_audio_hooks(LogPresent, nullptr);
}
std::vector<Frame> TakePresents() {
    // The audio's hooks go back before the frames are handed over. The moved-from vector is
    // cleared by the next StartPresentLog before it is used again.
    audio_register_hooks();
    return std::move(g_presents);
}

// A ship of a class row at a place, facing +z, on a side.
void PutShip(int slot, int row, int side, const FixedVector& position) {
    PlaceObject(slot, {.row = row, .position = position});
    aeShipSide[slot] = side;
    // These fields use -1 for none. Zero would not do, because 0 is a real slot: a target of 0
    // would aim the ship at the player.
    acShipPilot[slot] = -1;
    asObjectCounter[slot] = -1;
    aeSpecialManeuver[slot] = -1;
    asShipMissionShip[slot] = -1;
    acShipTarget[slot] = -1;
}

// A wingman in slot 1 with an objective, and a hostile 5000 units ahead of the player.
void PutWingmanAndHostile(int32_t objective) {
    // The wingman shares side 0 with the player; the hostile is on side 1. At 5000 units it counts
    // as near for the attack order, while a table case below moves it to 20000, where it does not.
    PutShip(1, 0, 0, Units(100, 0, 0));
    nWingmanSlot = 1;
    aeShipObjective[1] = objective;
    PutShip(2, 10, 1, Units(0, 0, 5000));
}

void OpenCommsMenuOverNav() {
    // The menu, mode 4, is pushed over the nav computer, mode 5, so closing it must bring mode 5
    // back. A plain SetVduMode for both would leave nothing to return to.
    SetVduMode(1, 5);
    PushVduMode(1, 4);
}

// A campaign flight in the front view, the player's fighter alone, on the screen (the views and
// the message box draw).
class FlightKeys : public SharedSampleData<ScreenTest> {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sound_system_set_master_volume(65535); // the volume keys must be seen to lower it
        // The cockpit is loaded from the sample data, so this has to succeed before LoadCockpit;
        // the ASSERT ends the set-up here otherwise.
        ASSERT_TRUE(UseSampleData());
        FreeCockpit();
        ASSERT_EQ(LoadCockpit(0), 0); // the VDUs draw into its viewports
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        // A fixed seed makes the random outcomes, such as those of the ejection tests, the same in
        // every run.
        StartSimRandom(1);
        for (int slot = 0; slot < OBJECT_SLOTS; ++slot)
            acObjectOwner[slot] = -1;
        for (int8_t& level : acPlayerComponentDamage)
            level = 0;
        nArcadeState = 0;
        nWingmanSlot = -1;
        nPlayerMissileSlot = -1;
        nLockTimer = -1;
        bSimulatorMode = 0;
        std::fill(std::begin(keys_), std::end(keys_), uint8_t(0));
        // The platform layer reads the key state straight from this member from now on, which is
        // how Step can hold Ctrl down. TearDown withdraws the pointer before the fixture is
        // destroyed.
        win32_set_key_state_array(keys_);
        // An event left in the queue would be taken for a key press in the first step.
        FlushEvents();
        pfnIdleCallback = nullptr;
        PutShip(0, 0, 0, Units(0, 0, 0));
        asShipWeaponEnergy[0] = 100;
        anShipFuel[0] = 1000;
        anShipSpeed[0] = START_SPEED;
        eViewMode = VIEW_FRONT;
        // Three steps per draw means two frames skipped, and leaves room to move either way within
        // the range of 1 to 5.
        sFramesPerDraw = 3;
        // The volumes and the effects switch are saved before they are changed, because they are
        // globals that outlive this test; TearDown puts them back.
        saved_sfx_ = nSFXVolume;
        saved_music_ = nMusicVolume;
        saved_effects_on_ = bSoundEffectsOn;
        nSFXVolume = 10;
        nMusicVolume = 10;
        // The log starts last, so that calls made by the set-up are not counted as effects of a
        // key.
        standin_log_begin();
    }
    // Undoes the set-up for the next test. One test below also calls TearDown and SetUp itself
    // between its rows, so the pair must work repeatedly on the same object.
    void TearDown() override {
        standin_log_end();
        nSFXVolume = saved_sfx_;
        nMusicVolume = saved_music_;
        bSoundEffectsOn = saved_effects_on_;
        win32_set_key_state_array(nullptr);
        FlushEvents();
        FreeSpaceBuffer();
        FreeCockpit();
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        ScreenTest::TearDown();
    }

    // One simulation step with the key pressed in it (0: none), Ctrl held or not.
    int32_t Step(int key, bool ctrl = false) {
        // Ctrl is set before the event is posted, since the event can carry the Ctrl state of that
        // moment. It is cleared again after the step so that it does not leak into the next one.
        keys_[TestScancode("Left Ctrl")] = ctrl ? 1 : 0;
        // No release event is ever posted. A step without any key is what ends a press, so tests
        // call Step(0) before pressing a once-only key again.
        if (key != 0) PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, key, 0, 0);
        const int32_t result = HandleFlightKeys();
        keys_[TestScancode("Left Ctrl")] = 0;
        return result;
    }

    // The stand-ins asked for something to happen, in order; the queries, the step's own input
    // plumbing and what the message line and a view's set-up ask of the VDUs left out.
    static std::vector<std::string> Calls() {
        // The filter matches the whole logged string, so a call logged with anything after its
        // name would be left out.
        static const std::set<std::string> kEffects = {
            "SelectVduMode", "CloseCommsMenu", "PickCommsMenuItem", "SendCommsMessage",
            "CalibrateJoystick", "PlayPannedWave"};
        std::vector<std::string> out;
        for (const std::string& call : standin_log_calls())
            if (kEffects.count(call)) out.push_back(call);
        return out;
    }

    // Counts the ship slots whose class is CLASS_FIGHTER or above.
    static int CountShips() {
        int n = 0;
        for (int slot = 0; slot < SHIP_SLOTS; ++slot)
            if (aeObjectClass[slot] >= CLASS_FIGHTER) ++n;
        return n;
    }

    // The key state lent to the platform layer, indexed by scancode and not by the key numbers
    // that Step posts.
    uint8_t keys_[TEST_SCANCODE_COUNT] = {};
    int32_t saved_sfx_ = 0, saved_music_ = 0, saved_effects_on_ = 0;
};


using Effects = std::vector<std::string>;
const Effects kNone = {};
const Effects kVdu = {"PlayPannedWave"}; // the VDU key's click

// ---- The key table ----

struct KeyCase {
    // Also becomes part of the gtest case name through CaseName, so it must stay unique once its
    // punctuation and spaces have turned into underscores.
    const char* name;
    // The number posted with the key event: 12 is minus and 74 the keypad's minus, so the two are
    // separate rows.
    int key;
    bool ctrl;
    bool simulator;
    std::function<void()> arrange; // may be null
    // What Calls() must return, in order and with nothing extra; kNone therefore also proves that
    // no listed call was made.
    Effects effects;
    const char* message;         // the flight message on the message line, or "" none
    std::function<void()> check; // may be null
    const char* box = "";        // the text of the box shown until a key, or "" none
};

// Each row runs in its own fresh flight. A row with no check still has to return 0, show the given
// message and make exactly the listed calls, which is how the keys that do nothing are tested.
const KeyCase kKeyCases[] = {
    {"minus throttles down", 12, false, false, nullptr, kNone, "",
     [] { EXPECT_EQ(anShipSpeed[0], START_SPEED - 256); }},
    {"keypad minus throttles down", 74, false, false, nullptr, kNone, "",
     [] { EXPECT_EQ(anShipSpeed[0], START_SPEED - 256); }},
    {"Ctrl minus draws more steps", 12, true, false, nullptr, kNone, "1 FRAMES SKIPPED.",
     [] {
         // The count goes from 3 to 2 and the message shows one less, hence 1. The speed must not
         // move: Ctrl turns the throttle key into the frame-skip key.
         EXPECT_EQ(sFramesPerDraw, 2);
         EXPECT_EQ(anShipSpeed[0], START_SPEED);
     }},
    {"equals throttles up", 13, false, false, nullptr, kNone, "",
     [] { EXPECT_EQ(anShipSpeed[0], START_SPEED + 256); }},
    {"Ctrl keypad plus skips more", 78, true, false, nullptr, kNone, "3 FRAMES SKIPPED.",
     [] { EXPECT_EQ(sFramesPerDraw, 4); }},
    {"Ctrl plus in the simulator", 13, true, true, nullptr, kNone, "3 FRAMES SKIPPED.", nullptr},
    {"backspace stops", 14, false, false, nullptr, kNone, "", [] { EXPECT_EQ(anShipSpeed[0], 0); }},
    {"backslash goes to the top speed", 43, false, false, nullptr, kNone, "",
     [] { EXPECT_EQ(anShipSpeed[0], int32_t(asShipMaxSpeed[0]) * 256); }},
    {"Tab burns", 15, false, false, nullptr, kNone, "",
     [] { EXPECT_EQ(aeSpecialManeuver[0], SPECIAL_AFTERBURNER); }},
    {"keypad star burns", 55, false, false, nullptr, kNone, "",
     [] { EXPECT_EQ(aeSpecialManeuver[0], SPECIAL_AFTERBURNER); }},
    {"W weapons page", 17, false, false, nullptr, kVdu, "", [] { EXPECT_EQ(GetVduMode(0), 1); }},
    {"G weapons page", 34, false, false, nullptr, kVdu, "", [] { EXPECT_EQ(GetVduMode(0), 1); }},
    {"T target page", 20, false, false, nullptr, kVdu, "", [] { EXPECT_EQ(GetVduMode(1), 3); }},
    {"D damage page", 32, false, false, nullptr, kVdu, "", [] { EXPECT_EQ(GetVduMode(0), 2); }},
    {"T in the simulator", 20, false, true, nullptr, kVdu, "", [] { EXPECT_EQ(GetVduMode(1), 3); }},
    {"P pauses with its message", 25, false, false, nullptr, kNone, "", nullptr, "GAME PAUSED"},
    {"Ctrl P pauses silently", 25, true, false, nullptr, kNone, "", nullptr},
    {"Escape pauses a campaign flight", 1, false, false, [] { cEscapePressed = 1; }, kNone, "",
     [] { EXPECT_EQ(cEscapePressed, 0); }, "GAME PAUSED"},
    {"Ctrl S switches the sound effects and the volume", 31, true, false, nullptr,
     kNone, "SFX VOLUME: 0.",
     [] {
         // From volume 10 the key goes to silence, and the master volume follows from the 65535 of
         // the set-up. The effects switch flips along with it.
         EXPECT_EQ(nSFXVolume, 0);
         EXPECT_EQ(bSoundEffectsOn, 0);
         EXPECT_EQ(sound_system_get_master_volume(), 0);
     }},
    {"Ctrl S with the effects off switches them on", 31, true, false, [] { bSoundEffectsOn = 0; },
     kNone, "SFX VOLUME: 0.",
     [] {
         // The switch and the volume toggle independently: with the effects off at volume 10, one
         // press turns the switch on and the volume to 0.
         EXPECT_EQ(bSoundEffectsOn, 1);
         EXPECT_EQ(sound_system_get_master_volume(), 0);
     }},
    {"Ctrl S in the simulator changes only the volume", 31, true, true, nullptr,
     kNone, "SFX VOLUME: 0.",
     [] {
         // In the simulator the effects switch keeps its value and only the volume reacts.
         EXPECT_EQ(nSFXVolume, 0);
         EXPECT_EQ(bSoundEffectsOn, 1);
         EXPECT_EQ(sound_system_get_master_volume(), 0);
     }},
    {"S alone", 31, false, false, nullptr, kNone, "", [] { EXPECT_EQ(nSFXVolume, 10); }},
    {"Ctrl M music volume", 50, true, false, nullptr, kNone, "MUSIC VOLUME: 0.",
     [] { EXPECT_EQ(nMusicVolume, 0); }},
    {"Ctrl M music volume in the simulator", 50, true, true, [] { nMusicVolume = 0; },
     kNone, "MUSIC VOLUME: 10.", [] { EXPECT_EQ(nMusicVolume, 20); }},
    {"M message speed", 50, false, false, nullptr, kNone, "MESSAGES SPEED IS NOW 4.",
     [] { EXPECT_EQ(cMessageSpeed, 3); }},
    // The dialogue starts on the active stick and, finding it gone, gives it up.
    {"Ctrl J calibrates", 36, true, false, [] { sActiveJoystick = 0; }, kNone, "",
     [] { EXPECT_EQ(sActiveJoystick, -1); }},
    {"J alone leaves the stick", 36, false, false, [] { sActiveJoystick = 0; }, kNone, "",
     [] { EXPECT_EQ(sActiveJoystick, 0); }},
    {"J alone", 36, false, false, nullptr, kNone, "", nullptr},
    {"L locks", 38, false, false, nullptr, Effects{"PlayPannedWave"}, "",
     [] { EXPECT_EQ(bTargetLocked, 1); }},
    {"L unlocks in the simulator", 38, false, true, [] { bTargetLocked = 1; },
     Effects{"PlayPannedWave"}, "", [] { EXPECT_EQ(bTargetLocked, 0); }},
    {"Ctrl V version box", 47, true, false, nullptr, kNone, "", nullptr, "SKYREACH VER. 1.03F-95"},
    {"Ctrl V version box in the simulator", 47, true, true, nullptr, kNone, "", nullptr,
     "SKYREACH VER. 1.03F-95"},
    {"V switches the comm videos off", 47, false, false, nullptr, kNone, "",
     [] {
         // This text reaches the message line without passing through szFlightMessage, which is
         // why the row expects an empty flight message and looks at pMessageText instead.
         EXPECT_EQ(bCommVideoOff, 1);
         EXPECT_STREQ(pMessageText, "VIDEO IMAGES SUPRESSED");
     }},
    {"V switches them on again", 47, false, false, [] { bCommVideoOff = 1; }, kNone, "",
     [] {
         EXPECT_EQ(bCommVideoOff, 0);
         EXPECT_STREQ(pMessageText, "VIDEO IMAGES ENABLED");
     }},
    // Without nav points the autopilot refuses silently; the nav computer comes up all the same.
    {"A engages the autopilot", 30, false, false,
     [] {
         // Starting on another page makes the change to the nav computer visible, and pointer
         // steering is switched on so that the key can be seen to end it.
         bMouseFlight = 1;
         SetVduMode(1, 3);
     },
     kVdu, "",
     [] {
         EXPECT_EQ(nAutopilotState, 0);
         EXPECT_EQ(bMouseFlight, 0);
         EXPECT_EQ(bSkipNextPointerMotion, 1);
         EXPECT_EQ(GetVduMode(1), 5);
     }},
    {"C closes an open comms menu", 46, false, false, OpenCommsMenuOverNav, kNone, "",
     [] { EXPECT_EQ(GetVduMode(1), 5); }},
    {"Escape closes an open comms menu", 1, false, false, OpenCommsMenuOverNav, kNone, "",
     [] { EXPECT_EQ(GetVduMode(1), 5); }},
    {"C opens the comms menu", 46, false, false, [] { PutWingmanAndHostile(2); }, kVdu, "",
     [] { EXPECT_EQ(GetVduMode(1), 4); }},
    {"C with nobody to talk to", 46, false, false, nullptr, kVdu, "",
     [] { EXPECT_EQ(GetVduMode(1), 5); }},
    {"N nav computer", 49, false, false, [] { SetVduMode(1, 3); }, kVdu, "",
     [] { EXPECT_EQ(GetVduMode(1), 5); }},
    {"H forms the wingman on the wing", 35, false, false, [] { PutWingmanAndHostile(2); }, kNone,
     "",
     [] {
         // Objective 8 is the wingman on the wing and 9 the attack. H leads to 8, and B leads to 9
         // only from 8 with a hostile near.
         EXPECT_EQ(aeShipObjective[1], 8);
         EXPECT_EQ(nWingmanAskTimer, -150);
     }},
    {"H with the wingman on the wing already", 35, false, false, [] { PutWingmanAndHostile(8); },
     kNone, "", nullptr},
    {"H without a wingman", 35, false, false, nullptr, kNone, "", nullptr},
    {"B sends the wingman to attack", 48, false, false, [] { PutWingmanAndHostile(8); }, kNone,
     "", [] { EXPECT_EQ(aeShipObjective[1], 9); }},
    {"B with the wingman not on the wing", 48, false, false, [] { PutWingmanAndHostile(2); }, kNone,
     "", nullptr},
    {"B with no hostile near", 48, false, false,
     [] {
         // Moves the hostile from 5000 to 20000 units away, after which the order must pass
         // without a message or a call.
         PutWingmanAndHostile(8);
         aShipPosition[2] = Units(0, 0, 20000);
     },
     kNone, "", nullptr},
    {"F1 held in the front window switches the cockpit art off", 59, false, false,
     [] {
         // The key event alone does not switch the art: bF1Down has to be set as well, as the row
         // with F1 not held shows.
         bF1Down = 1;
         cViewWindowIndex = 0;
     },
     kNone, "",
     [] {
         EXPECT_EQ(nCockpitArtOff, 1);
         EXPECT_EQ(bSkipNextPointerMotion, 1);
         // The edges are inclusive, so 319 and 199 describe a full frame of 320 by 200 once the
         // cockpit art is gone.
         EXPECT_EQ(frameViewport.right, 319);
         EXPECT_EQ(frameViewport.bottom, 199);
     }},
    {"F1 held in another window goes to the front view", 59, false, false,
     [] {
         // With a window index other than 0 the same key returns to the front view and leaves the
         // cockpit art alone.
         bF1Down = 1;
         cViewWindowIndex = 2;
         eViewMode = VIEW_LEFT;
     },
     kNone, "",
     [] {
         EXPECT_EQ(eViewMode, VIEW_FRONT);
         EXPECT_EQ(nCockpitArtOff, 0);
     }},
    {"F1 not held", 59, false, false, [] { cViewWindowIndex = 0; }, kNone, "",
     [] { EXPECT_EQ(nCockpitArtOff, 0); }},
    {"F2 left view", 60, false, false, [] { bMouseFlight = 1; }, kNone, "",
     [] {
         // Changing the view also ends pointer steering, which the row switched on beforehand.
         EXPECT_EQ(eViewMode, VIEW_LEFT);
         EXPECT_EQ(bMouseFlight, 0);
     }},
    {"F3 right view", 61, false, false, nullptr, kNone, "",
     [] { EXPECT_EQ(eViewMode, VIEW_RIGHT); }},
    {"F4 rear view", 62, false, false, nullptr, kNone, "", [] { EXPECT_EQ(eViewMode, VIEW_REAR); }},
    {"F5 the ship from outside", 63, false, false, nullptr, kNone, "",
     [] { EXPECT_EQ(eViewMode, VIEW_CHASE); }},
    {"F6 overview", 64, false, false, nullptr, kNone, "",
     [] { EXPECT_EQ(eViewMode, VIEW_OVERVIEW); }},
    {"F7 target view", 65, false, false,
     [] {
         PutShip(2, 10, 1, Units(0, 0, 5000));
         acShipTarget[0] = 2;
     },
     kNone, "", [] { EXPECT_EQ(eViewMode, VIEW_TARGET); }},
    {"F7 without a target", 65, false, false, nullptr, kNone, "",
     [] { EXPECT_EQ(eViewMode, VIEW_FRONT); }},
    {"F8 missile camera", 66, false, false, nullptr, kNone, "",
     [] {
         EXPECT_EQ(bMissileCamera, 1);
         EXPECT_STREQ(pMessageText, "MISSILE CAMERA ON");
     }},
    {"F9 the next ship from outside", 67, false, false, [] { PutShip(4, 0, 0, Units(0, 0, 900)); },
     kNone, "",
     [] {
         // Slots 1 to 3 are empty and are passed over, so the view goes from the player straight
         // to slot 4.
         EXPECT_EQ(cViewObject, 4);
         EXPECT_EQ(eViewMode, VIEW_CHASE);
     }},
    {"Ctrl E in the simulator", 18, true, true, nullptr, kNone, "",
     [] { EXPECT_EQ(nArcadeState, 0); }},
};

// gtest finds this by argument-dependent lookup and prints the row's name when a case fails,
// instead of the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class FlightKeyTable : public FlightKeys, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(FlightKeyTable, TheKeyDoesWhatItsTableSays) {
    const KeyCase& c = GetParam();
    bSimulatorMode = c.simulator ? 1 : 0;
    if (c.arrange) c.arrange();
    // Starts after arrange, so that the first logged frame can only come from the key itself.
    StartPresentLog();
    EXPECT_EQ(Step(c.key, c.ctrl), 0);
    const std::vector<Frame> shown = TakePresents();
    EXPECT_STREQ(szFlightMessage, c.message);
    if (*c.message) {
        // This compares addresses, not text: the message line must point at the szFlightMessage
        // buffer, whose text outlives the call that formatted it.
        EXPECT_EQ(pMessageText, szFlightMessage) << "the message line shows the kept text";
    }
    EXPECT_EQ(Calls(), c.effects);
    if (c.check) c.check();
    if (*c.box) {
        // The first frame presented is the box, as the message box shows the text.
        ASSERT_FALSE(shown.empty());
        // Draws the expected text with the same message box routine over the screen the step left,
        // then compares the first frames pixel by pixel. The "%s" keeps a percent sign in the text
        // from being read as a format.
        StartPresentLog();
        ASSERT_EQ(ShowMessageBox(1, "%s", c.box), 1);
        CloseMessageBox();
        const std::vector<Frame> expected = TakePresents();
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(shown.front() == expected.front()) << "the box shows " << c.box;
        EXPECT_EQ(pMessageBox, nullptr) << "the box is closed after the key";
    }
}

std::string CaseName(const ::testing::TestParamInfo<KeyCase>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Keys, FlightKeyTable, ::testing::ValuesIn(kKeyCases), CaseName);

TEST_F(FlightKeys, TheSimulatorIgnoresTheFlightTable) {
    const int keys[] = {2,  3,  10, 18, 30, 35, 46, 47, 48, 49,
                        50, 59, 60, 61, 62, 63, 64, 65, 66, 67};
    // The wingman, the hostile and the target give the keys for orders, comms and the target view
    // something to act on, so that doing nothing means the key was ignored.
    PutWingmanAndHostile(2);
    acShipTarget[0] = 2;
    bSimulatorMode = 1;
    for (int key : keys) {
        SCOPED_TRACE(key);
        bF1Down = key == 59;
        // Ends the previous key's press, then the log is restarted, so each key counts as new and
        // answers only for its own calls.
        Step(0);
        standin_log_begin();
        EXPECT_EQ(Step(key), 0);
        EXPECT_EQ(Calls(), kNone);
        EXPECT_STREQ(szFlightMessage, "");
        EXPECT_EQ(eViewMode, VIEW_FRONT);
        EXPECT_EQ(cMessageSpeed, 2);
        EXPECT_EQ(bCommVideoOff, 0);
        EXPECT_EQ(bMissileCamera, 0);
        EXPECT_EQ(nCockpitArtOff, 0);
        EXPECT_EQ(cViewObject, 0);
    }
    bF1Down = 0;
}

// Only here does the step return -1. In a campaign flight the same key pauses or closes the comms
// menu, and the result stays 0.
TEST_F(FlightKeys, EscapeLeavesOnlyTheSimulator) {
    bSimulatorMode = 1;
    EXPECT_EQ(Step(1), -1);
    EXPECT_EQ(Calls(), kNone);
    EXPECT_STREQ(szFlightMessage, "");
}

// ---- New presses and repeats ----

TEST_F(FlightKeys, LHeldOverTwoStepsTogglesTheLockOnce) {
    Step(38);
    // Switched back on between the two steps, because the first press has already cleared it; only
    // then does the second step show what a held key still does.
    bMouseFlight = 1;
    Step(38);
    EXPECT_EQ(bTargetLocked, 1);
    EXPECT_EQ(bMouseFlight, 0) << "the held key recentres the pointer steering";
    EXPECT_EQ(Calls(), (Effects{"PlayPannedWave"}));
    Step(0);
    Step(38);
    EXPECT_EQ(bTargetLocked, 0);
}

TEST_F(FlightKeys, OncePerPressKeysWaitForTheNextPressAndRepeatingKeysDoNot) {
    Step(50);
    Step(50);
    EXPECT_EQ(cMessageSpeed, 3);
    // The camera would be off again if the held key acted twice, so a value of 1 proves a single
    // toggle.
    Step(66);
    Step(66);
    EXPECT_EQ(bMissileCamera, 1);
    // The throttle acts in every step it is held: three steps take the speed from 5120 to 5888.
    Step(13);
    Step(13);
    Step(13);
    EXPECT_EQ(anShipSpeed[0], START_SPEED + 3 * 256);
}

TEST_F(FlightKeys, NHeldRecentresThePointerEveryStep) {
    // Starts from another page so that the first step really changes it and clicks; the restarted
    // log then holds the key's calls alone.
    SetVduMode(1, 3);
    standin_log_begin();
    Step(49);
    bMouseFlight = 1;
    Step(49);
    EXPECT_EQ(bMouseFlight, 0);
    EXPECT_EQ(Calls(), kVdu) << "the nav computer is asked for once";
}

TEST_F(FlightKeys, DigitsPickTheItemsOfAnOpenCommsMenu) {
    SetVduMode(1, 4);
    nCommsMenuItems = 3;
    cCommsMenuStage = 3; // a stage where a pick only sounds: the menu stays open
    // Key numbers 2 to 10 are the digits 1 to 9. With three items only the keys 2, 3 and 4 pick
    // something, which accounts for the three sounds.
    for (int key = 2; key <= 10; ++key) {
        Step(key);
        Step(0);
    }
    // Each pick sounds the VDU key.
    EXPECT_EQ(Calls(), (Effects{"PlayPannedWave", "PlayPannedWave", "PlayPannedWave"}));
    standin_log_begin();
    nCommsMenuItems = 0;
    Step(2);
    EXPECT_EQ(Calls(), kNone) << "an empty menu";
}

TEST_F(FlightKeys, DigitsPickNothingWithoutTheCommsMenu) {
    // The item count is set although VDU 1 does not show the menu, so it is the open menu, not the
    // count, that lets a digit pick.
    nCommsMenuItems = 3;
    for (int key = 2; key <= 10; ++key)
        Step(key);
    EXPECT_EQ(Calls(), kNone);
}

// ---- Messages of the settings ----

TEST_F(FlightKeys, FiveMessageSpeedPressesComeBackWhereTheyStarted) {
    // The stored speed runs from 0 to 4 and is shown one higher. From 2 it goes 3, 4, 0, 1 and
    // back to 2, wrapping after the message for 5.
    const char* shown[] = {"MESSAGES SPEED IS NOW 4.", "MESSAGES SPEED IS NOW 5.",
                           "MESSAGES SPEED IS NOW 1.", "MESSAGES SPEED IS NOW 2.",
                           "MESSAGES SPEED IS NOW 3."};
    for (const char* text : shown) {
        Step(50);
        EXPECT_STREQ(szFlightMessage, text);
        Step(0);
    }
    EXPECT_EQ(cMessageSpeed, 2);
}

TEST_F(FlightKeys, FrameSkipStopsAtItsEndsAndSaysSo) {
    // The value stays within 1 to 5 and the message shows it less one. At either end the key
    // changes nothing but still shows its message, as with 5 and "4 FRAMES SKIPPED.".
    struct Case {
        int16_t from;
        int key;
        int16_t to;
        const char* shown;
    } cases[] = {
        {1, 12, 1, "0 FRAMES SKIPPED."},
        {5, 13, 5, "4 FRAMES SKIPPED."},
        {2, 74, 1, "0 FRAMES SKIPPED."},
        {4, 78, 5, "4 FRAMES SKIPPED."},
    };
    for (const Case& c : cases) {
        sFramesPerDraw = c.from;
        Step(c.key, true);
        EXPECT_EQ(sFramesPerDraw, c.to) << c.shown;
        EXPECT_STREQ(szFlightMessage, c.shown);
    }
}

TEST_F(FlightKeys, CtrlSTogglesTheVolumeBetweenSilenceAndFull) {
    // In the simulator the key leaves the effects switch alone, so only the volume is in play.
    // Full volume is 20 and is shown halved, as 10.
    bSimulatorMode = 1;
    nSFXVolume = 20;
    Step(31, true);
    EXPECT_EQ(nSFXVolume, 0);
    EXPECT_STREQ(szFlightMessage, "SFX VOLUME: 0.");
    Step(0);
    Step(31, true);
    EXPECT_EQ(nSFXVolume, 20);
    EXPECT_STREQ(szFlightMessage, "SFX VOLUME: 10.");
}

TEST_F(FlightKeys, FlightMessagesStayUpByLengthAndSpeed) {
    // These rows fit a base multiplied by the speed plus one. The base is 5 for an empty or
    // one-letter text, 7 for four letters, 9 for nine and 10 for ten or more: "ABCD" gives 7 * 3 =
    // 21 at speed 2 and 7 * 5 = 35 at speed 4.
    struct Case {
        int8_t speed;
        const char* text;
        int16_t frames;
    } cases[] = {
        {2, "", 15},           {2, "A", 15},          {2, "ABCD", 21},
        {2, "ABCDEFGHI", 27},  {2, "ABCDEFGHIJ", 30}, {2, "SFX VOLUME: 10. AND MORE", 30},
        {0, "ABCDEFGHIJ", 10}, {4, "ABCD", 35},
    };
    for (const Case& c : cases) {
        cMessageSpeed = c.speed;
        EXPECT_EQ(MessageFrames(c.text), c.frames) << c.text << " at " << int(c.speed);
        // A second argument of 0 takes the time from MessageFrames; any other value, such as the 7
        // below, is used as it is.
        EXPECT_EQ(ShowFlightMessage(0, 0, "%s", c.text), c.frames) << c.text;
        EXPECT_STREQ(szFlightMessage, c.text);
    }
    EXPECT_EQ(ShowFlightMessage(0, 7, "HELD %d", 3), 7);
    EXPECT_STREQ(szFlightMessage, "HELD 3");
}

TEST_F(FlightKeys, ALongFlightMessageIsCutToItsBuffer) {
    const std::string text(200, 'X');
    // The text is cut so that the terminating zero still fits, which loses the exclamation mark.
    // The time is that of any text of ten letters or more at speed 2.
    EXPECT_EQ(ShowFlightMessage(0, 0, "%s!", text.c_str()), 30);
    EXPECT_EQ(std::string(szFlightMessage), std::string(FLIGHT_MESSAGE_BYTES - 1, 'X'));
}

// ---- Missiles and mines ----

TEST_F(FlightKeys, EnterFiresTheSelectedMissileOrDropsTheSelectedMine) {
    struct Case {
        const char* name;
        int row;
        // Only this variable is set, with no object placed in slot 5; a value other than -1 is
        // enough to hold back a second missile.
        int16_t missile_in_flight; // -1 none
        int32_t camera;
        int16_t lock;
        bool launches;
        int32_t view; // the view afterwards
    } cases[] = {
        {"missile", ROW_VIRA, -1, 0, -1, true, VIEW_FRONT},
        {"missile with the camera on", ROW_VIRA, -1, 1, -1, true, VIEW_MISSILE},
        {"missile while one flies", ROW_VIRA, 5, 0, -1, false, VIEW_FRONT},
        {"mine while a missile flies", ROW_MINE, 5, 0, -1, true, VIEW_FRONT},
        {"lock missile without a lock, camera on", 29, -1, 1, -1, false, VIEW_FRONT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row a fresh flight by hand. The order leaves the fixture set up, so that
        // gtest's own TearDown after the test finds what it expects.
        TearDown();
        SetUp();
        PutShip(2, 10, 1, Units(0, 0, 3000));
        acShipTarget[0] = 2;
        aShipWeapons[0] = {};
        aShipWeapons[0].mounts[0] = {c.row, 2, 0};
        aShipWeapons[0].count = 1;
        nSelectedMissile = 0;
        nPlayerMissileSlot = c.missile_in_flight;
        bMissileCamera = c.camera;
        nLockTimer = c.lock;
        Step(28);
        EXPECT_EQ(aShipWeapons[0].count, c.launches ? 0 : 1);
        // A launched missile must be recorded in nPlayerMissileSlot, while a mine or a refused
        // launch leaves the old value. The view switches to the missile only when one was launched
        // with the camera on.
        if (c.row == ROW_VIRA && c.launches) {
            ASSERT_NE(nPlayerMissileSlot, -1);
            EXPECT_EQ(aeObjectClass[nPlayerMissileSlot], CLASS_MISSILE);
        } else {
            EXPECT_EQ(nPlayerMissileSlot, c.missile_in_flight);
        }
        EXPECT_EQ(eViewMode, c.view);
    }
}

TEST_F(FlightKeys, EnterWithoutASelectedMountFiresNothing) {
    aShipWeapons[0].mounts[0] = {ROW_VIRA, 2, 0};
    aShipWeapons[0].count = 1;
    // With a single mount only index 0 is valid: -1 means no selection, 1 is just past the end and
    // 10 far beyond it.
    for (int32_t selected : {-1, 1, 10}) {
        nSelectedMissile = selected;
        Step(28);
        Step(0);
        EXPECT_EQ(aShipWeapons[0].count, 1) << selected;
    }
}

TEST_F(FlightKeys, EnterInTheCapitalShipViewFiresNothing) {
    PutShip(3, 0, 0, Units(0, 0, 900));
    aShipWeapons[0].mounts[0] = {ROW_VIRA, 2, 0};
    aShipWeapons[0].count = 1;
    nSelectedMissile = 0;
    eViewMode = VIEW_CAPITAL;
    cViewObject = 3;
    Step(28);
    // In this view Enter steps the viewed slot down, from 3 to 2, and the missile stays on its
    // mount.
    EXPECT_EQ(cViewObject, 2);
    EXPECT_EQ(aShipWeapons[0].count, 1);
    EXPECT_EQ(nPlayerMissileSlot, -1);
}

TEST_F(FlightKeys, CameraKeysMoveTheCapitalShipViewOnlyInIt) {
    eViewMode = VIEW_CAPITAL;
    const int32_t distance = nCapitalViewDistance;
    Step(71);
    Step(71); // held: every step
    // Each step moves the camera by 12800, which is 50 units: two steps in, then one step out with
    // the other key, leave it 12800 nearer than at the start.
    EXPECT_EQ(nCapitalViewDistance, distance - 2 * 12800);
    Step(79);
    EXPECT_EQ(nCapitalViewDistance, distance - 12800);
    // Known axes make the result exact. The key turns the camera to look along +y, with its up
    // vector along -z, and the step also fills in the right vector, which is not set here.
    aShipForwardVector[CAMERA_SLOT] = {0, 0, 256};
    aShipUpVector[CAMERA_SLOT] = {0, 256, 0};
    Step(82);
    EXPECT_EQ(Xyz(aShipRightVector[CAMERA_SLOT]), (Vec{256, 0, 0}));
    EXPECT_EQ(Xyz(aShipUpVector[CAMERA_SLOT]), (Vec{0, 0, -256}));
    EXPECT_EQ(Xyz(aShipForwardVector[CAMERA_SLOT]), (Vec{0, 256, 0}));
    Step(72);
    EXPECT_NE(Xyz(aShipForwardVector[CAMERA_SLOT]), (Vec{0, 256, 0})) << "up pitches";

    // Outside the capital ship view the same key must leave the distance where the last step put
    // it.
    eViewMode = VIEW_CHASE;
    Step(71);
    EXPECT_EQ(nCapitalViewDistance, distance - 12800);
}

// ---- Ejection ----

TEST_F(FlightKeys, EjectionWorksByTheEjectorsDamage) {
    // The chance is one in damage plus one, but never better than one half: damage 0 and 1 give
    // 1/2, 2 gives 1/3 and 3 gives 1/4.
    struct Case {
        int8_t damage;
        double rate;
    } cases[] = {{0, 0.5}, {1, 0.5}, {2, 1.0 / 3}, {3, 0.25}};
    // With 3000 tries the standard deviation of the rate is at most about 0.009, so the tolerance
    // of 0.04 is more than four times as wide.
    constexpr int TRIES = 3000;
    for (const Case& c : cases) {
        acPlayerComponentDamage[7] = c.damage;
        int ejected = 0;
        for (int i = 0; i < TRIES; ++i) {
            nArcadeState = 0;
            Step(18, true);
            // Without this empty step the next try would be the same press held down, not a new
            // one.
            Step(0);
            ejected += nArcadeState == ARCADE_EJECTED;
        }
        EXPECT_NEAR(double(ejected) / TRIES, c.rate, 0.04) << int(c.damage);
    }
}

TEST_F(FlightKeys, AFailedEjectionSoundsAndADestroyedEjectorDoesNothing) {
    acPlayerComponentDamage[7] = 3;
    int sounds = 0, ejected = 0;
    for (int i = 0; i < 40; ++i) {
        // Restarted for each try, so that Calls() returns only this try's sound and the sum is not
        // counted twice.
        standin_log_begin();
        nArcadeState = 0;
        Step(18, true);
        Step(0);
        ejected += nArcadeState == ARCADE_EJECTED;
        sounds += int(Calls().size());
    }
    EXPECT_EQ(sounds + ejected, 40) << "each try either ejects or sounds";
    EXPECT_GT(sounds, 0);

    // At damage 4 the key neither ejects nor sounds, unlike the failed tries at damage 3.
    acPlayerComponentDamage[7] = 4;
    standin_log_begin();
    for (int i = 0; i < 10; ++i) {
        Step(18, true);
        Step(0);
    }
    EXPECT_EQ(nArcadeState, 0);
    EXPECT_EQ(Calls(), kNone);

    // The ejector is whole again here, so it is the absence of Ctrl that stops the ejection.
    acPlayerComponentDamage[7] = 0;
    Step(18);
    EXPECT_EQ(nArcadeState, 0) << "without Ctrl";
}

TEST_F(FlightKeys, EjectionTakesCtrlFromTheKeysEvent) {
    // Ctrl is down when the key comes, and up again when the step reads it.
    int ejected = 0;
    // An intact ejector works half the time, so the key is tried up to 20 times; all of them
    // failing has a chance of about one in a million.
    for (int i = 0; i < 20 && !ejected; ++i) {
        keys_[TestScancode("Left Ctrl")] = 1;
        PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 18, 0, 0);
        keys_[TestScancode("Left Ctrl")] = 0;
        HandleFlightKeys();
        ejected = nArcadeState == ARCADE_EJECTED;
        Step(0);
    }
    EXPECT_TRUE(ejected);
}

// ---- Views ----

TEST_F(FlightKeys, F9VisitsEveryShipAndComesBackToThePlayer) {
    // The two ships are on different sides with empty slots between them. The view must visit both
    // by slot number, 3 then 6, and wrap round to the player in slot 0.
    PutShip(3, 0, 0, Units(0, 0, 900));
    PutShip(6, 10, 1, Units(0, 0, 1900));
    std::vector<int> visited;
    for (int i = 0; i < 3; ++i) {
        Step(67);
        Step(0);
        visited.push_back(cViewObject);
    }
    EXPECT_EQ(visited, (std::vector<int>{3, 6, 0}));
    // Cycling the view must neither add nor remove a ship: the player and the two placed here.
    EXPECT_EQ(CountShips(), 3);
}

} // namespace
