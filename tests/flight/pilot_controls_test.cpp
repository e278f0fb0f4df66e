// The pilot's stick from keys, pointer and joystick, the turn rates it gives, the guns the
// buttons fire, and the gun, missile and mine selection.
#include "flight/pilot_controls.h"

#include "audio/audio_services.h"
#include "campaign/game_main.h"
#include "campaign/pilot_roster.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/flight_loop.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/joystick_calibration.h"
#include "platform/standin_log.h"
#include "platform/win32.h"
#include "tests/support/game_state_fixture.h"

#include "tests/support/sdl_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The stick, keys, mouse flags and loadouts under test are globals, so the fixture brings them to
// known values before each test and releases what it installed afterwards. Tests feed input
// through keys_, lastPointerState, posted events or the joystick globals.
class PilotControls : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        std::fill(std::begin(keys_), std::end(keys_), uint8_t(0));
        // The key state reader is pointed at the fixture's own array, so a test presses a key by
        // writing a byte. The array lives inside the fixture object, which is why TearDown has to
        // take the pointer back before the object goes away.
        win32_set_key_state_array(keys_);
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        StartSimRandom(7);
        FlushEvents();
        pfnIdleCallback = nullptr;
        lastPointerState = {};
        mouseCursor = {};
        saved_clip_ = frameViewport;
        // The pointer tests depend on these exact bounds: the steering centre column 160 and the
        // edge positions 4, 195 and 315 in their tables all follow from a 320 by 200 clip.
        SetClip(0, 0, 319, 199);
        nCockpitArtOff = 0;
        cCockpitType = 0;
        sViewCentreY = 80;
        ePlayerShipType = 0;
        sActiveJoystick = -1;
        nDoublePressTicks = DOUBLE_PRESS_TICKS;
        ResetPilot();
    }
    void TearDown() override {
        win32_set_key_state_array(nullptr);
        FlushEvents();
        frameViewport = saved_clip_;
        // The idle handler test leaves stick 0 active with a loaded calibration. Clearing the
        // index and the states keeps later tests free of a joystick.
        sActiveJoystick = -1;
        for (JoystickState& s : aJoystickState)
            s = {};
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        GameStateTest::TearDown();
    }

    // Puts the pilot's input back to neutral. Tables call it between rows as well, because roll
    // mode, the previous key and the armed right click carry over from one call to the next. In
    // the two slot 0 fields -1 means no special manoeuvre and no timed state.
    static void ResetPilot() {
        for (int i = 0; i < 3; ++i)
            asPilotInput[i] = asPilotInputExtra[i] = 0;
        cFlightKey = cLastFlightKey = 0;
        nFlightEventModifiers = 0;
        bMouseFlight = nMouseRollMode = 0;
        for (int32_t& v : anJoyFlightInput)
            v = 0;
        for (int32_t& v : anJoyFlightPrevious)
            v = 0;
        bRightClickArmed = 0;
        nRightClickTick = 0;
        aeSpecialManeuver[0] = -1;
        asObjectCounter[0] = -1;
        asShipWeaponEnergy[0] = 100;
    }
    static void SetClip(int left, int top, int right, int bottom) {
        frameViewport.left = int16_t(left);
        frameViewport.top = int16_t(top);
        frameViewport.right = int16_t(right);
        frameViewport.bottom = int16_t(bottom);
    }
    static void SetStick(int pitch, int yaw, int roll) {
        asPilotInput[PILOT_PITCH] = int16_t(pitch);
        asPilotInput[PILOT_YAW] = int16_t(yaw);
        asPilotInput[PILOT_ROLL] = int16_t(roll);
    }
    static void ExpectStick(int pitch, int yaw, int roll, const std::string& where) {
        EXPECT_EQ(asPilotInput[PILOT_PITCH], pitch) << where << " pitch";
        EXPECT_EQ(asPilotInput[PILOT_YAW], yaw) << where << " yaw";
        EXPECT_EQ(asPilotInput[PILOT_ROLL], roll) << where << " roll";
    }
    // The key stays down until it is released with false or the next SetUp clears the array, so a
    // test that holds Ctrl holds it for all its rows.
    void Hold(const char* key, bool down = true) { keys_[TestScancode(key)] = down ? 1 : 0; }

    // A loadout for a ship slot from its class rows, each ready byte as given.
    static void SetLoadout(int slot, std::initializer_list<std::pair<int32_t, uint8_t>> mounts) {
        WeaponLoadout& loadout = aShipWeapons[slot];
        // Clearing first removes mounts left by a longer earlier loadout. The loop below does not
        // check the list's length, so it must fit in the mounts array.
        loadout = {};
        int i = 0;
        for (const auto& [type, ready] : mounts) {
            loadout.mounts[i].type = type;
            loadout.mounts[i].mount_point = int16_t(i);
            loadout.mounts[i].ready = ready;
            ++i;
        }
        loadout.count = int8_t(i);
    }
    // Reads as many mounts as the loadout's count says, with no clamping, so it suits loadouts
    // built by SetLoadout and not the ones with a deliberately wrong count.
    static std::vector<int> ReadyBytes(int slot) {
        std::vector<int> ready;
        for (int i = 0; i < aShipWeapons[slot].count; ++i)
            ready.push_back(aShipWeapons[slot].mounts[i].ready);
        return ready;
    }
    static int CountObjectsOfClass(int32_t object_class) {
        int n = 0;
        for (int slot = 0; slot < OBJECT_SLOTS; ++slot)
            if (aeObjectClass[slot] == object_class) ++n;
        return n;
    }
    // The player's fighter, able to shoot.
    static void PlacePlayer() {
        // The object is created first and the three fields set afterwards, so that they hold
        // whatever creation wrote: no manoeuvre, no timer and energy to fire with.
        CreateObjectInSlot(0, 0, -1);
        aeSpecialManeuver[0] = -1;
        asObjectCounter[0] = -1;
        asShipWeaponEnergy[0] = 100;
    }

    uint8_t keys_[TEST_SCANCODE_COUNT] = {};
    Viewport saved_clip_ = {};
};

// ---- Keyboard stick ----

TEST_F(PilotControls, HeldKeysStepTheStickAsTheKeyTableSays) {
    struct Case {
        const char* name;
        uint8_t key;
        uint8_t last_key; // cLastFlightKey at every step
        bool shift;
        int start;               // the input the key moves, before the first step
        int input;               // PILOT_PITCH, _YAW or _ROLL
        std::vector<int> values; // after each step
    } cases[] = {
        {"up from centre", 72, 72, false, 0, PILOT_PITCH, {1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 9, 8, 9}},
        {"up with shift", 72, 72, true, 0, PILOT_PITCH, {8, 8, 8}},
        {"down while pitched up", 80, 80, false, 5, PILOT_PITCH, {0, -1, -2}},
        {"down from centre", 80, 80, false, -7, PILOT_PITCH, {-8, -9, -8, -9}},
        {"left", 75, 75, false, 0, PILOT_YAW, {-1, -2}},
        {"right past full, key already seen", 77, 77 | 0x80, false, 8, PILOT_YAW, {9, 10, 10}},
        {"shift, key already seen", 72, 72 | 0x80, true, 3, PILOT_PITCH, {10, 10}},
        {"comma", 51, 51, false, 0, PILOT_ROLL, {-1}},
        {"keypad 0", 82, 82, false, 2, PILOT_ROLL, {0, -1}},
        {"full stop", 52, 52, false, 0, PILOT_ROLL, {1, 2}},
        {"keypad point", 83, 83, false, -3, PILOT_ROLL, {0, 1}},
    };
    for (const Case& c : cases) {
        SetStick(0, 0, 0);
        asPilotInput[c.input] = int16_t(c.start);
        Hold("Left Shift", c.shift);
        for (size_t step = 0; step < c.values.size(); ++step) {
            bMouseFlight = 1;
            // Both key globals are set again before every step, so the whole row runs under the
            // same fresh or already seen condition. bMouseFlight is raised too, so that the check
            // below proves the call cleared it.
            cLastFlightKey = c.last_key;
            cFlightKey = c.key;
            EXPECT_EQ(ReadKeyboardStick(), 1) << c.name;
            EXPECT_EQ(asPilotInput[c.input], c.values[step]) << c.name << " step " << step;
            EXPECT_EQ(bMouseFlight, 0) << c.name; // a stick key takes steering back
        }
    }
}

// A diagonal key applies the one-step rule to both axes separately. Key 81 with yaw -2 shows this:
// down takes pitch from 0 to -1, while right only brings yaw back to 0. A result of 0 means the
// key was not a stick key and the stick is untouched.
TEST_F(PilotControls, DiagonalsCentreAndOtherKeys) {
    struct Case {
        uint8_t key;
        int pitch, yaw, roll; // before
        int16_t result;
        int e_pitch, e_yaw, e_roll;
    } cases[] = {
        {71, 0, 0, 0, 1, 1, -1, 0},  // up and left
        {73, 0, 0, 0, 1, 1, 1, 0},   // up and right
        {79, 3, 0, 0, 1, 0, -1, 0},  // down and left: the down first centres
        {81, 0, -2, 0, 1, -1, 0, 0}, // down and right
        {76, 5, -6, 7, 1, 0, 0, 0},  // keypad 5 centres everything
        {57, 4, 4, 4, 0, 4, 4, 4},   // the gun key is not a stick key
    };
    for (const Case& c : cases) {
        SetStick(c.pitch, c.yaw, c.roll);
        cLastFlightKey = c.key;
        cFlightKey = c.key;
        EXPECT_EQ(ReadKeyboardStick(), c.result) << int(c.key);
        ExpectStick(c.e_pitch, c.e_yaw, c.e_roll, "key " + std::to_string(c.key));
    }
}

// With Ctrl held, up and down change the effects volume and left and right the music volume, one
// step within 0 to 20. A value already above the range is pulled back to 20, as 31 and 40 show. If
// the stick is deflected the other way, the press is spent on centring and the volume stays.
TEST_F(PilotControls, CtrlArrowsChangeTheVolumesWithinRange) {
    struct Case {
        const char* name;
        uint8_t key;
        int pitch; // before
        int32_t sfx, music;
        int32_t e_sfx, e_music;
    } cases[] = {
        {"sfx up", 72, 0, 10, 10, 11, 10},
        {"sfx up at the top", 72, 0, 20, 10, 20, 10},
        {"sfx up out of range", 72, 0, 31, 10, 20, 10},
        {"sfx up while pitched down only centres", 72, -2, 10, 10, 10, 10},
        {"sfx down", 80, 0, 1, 10, 0, 10},
        {"sfx down at the bottom", 80, 0, 0, 10, 0, 10},
        {"sfx down while pitched up only centres", 80, 3, 10, 10, 10, 10},
        {"music down", 75, 0, 10, 1, 10, 0},
        {"music down at the bottom", 75, 0, 10, 0, 10, 0},
        {"music up", 77, 0, 10, 19, 10, 20},
        {"music up out of range", 77, 0, 10, 40, 10, 20},
        {"up and left", 71, 0, 10, 10, 11, 9},
    };
    // The volumes are globals that the fixture's own SetUp does not set, so they are saved here
    // and put back at the end. EXPECT failures do not leave the function, so the restore is still
    // reached.
    const int32_t sfx = nSFXVolume, music = nMusicVolume;
    Hold("Left Ctrl");
    for (const Case& c : cases) {
        SetStick(c.pitch, 0, 0);
        nSFXVolume = c.sfx;
        nMusicVolume = c.music;
        cLastFlightKey = cFlightKey = c.key;
        ReadKeyboardStick();
        EXPECT_EQ(nSFXVolume, c.e_sfx) << c.name;
        EXPECT_EQ(nMusicVolume, c.e_music) << c.name;
    }
    nSFXVolume = sfx;
    nMusicVolume = music;
}

// ---- Pointer steering ----

TEST_F(PilotControls, PointerOffsetsGiveStepsAroundTheViewCentre) {
    // Clip 0..319 x 0..199: steering centre column 160; with the cockpit art row 99, without
    // it sViewCentreY (80) after the cockpit's shift.
    struct Case {
        const char* name;
        int x, y;
        int32_t art_off;
        int8_t cockpit;
        int e_pitch, e_yaw;
    } cases[] = {
        {"centre", 160, 99, 0, 0, 0, 0},
        {"9 right", 169, 99, 0, 0, 0, 0},
        {"10 right", 170, 99, 0, 0, 0, 1},
        {"40 right", 200, 99, 0, 0, 0, 2},
        {"40 left", 120, 99, 0, 0, 0, -2},
        {"62 right", 222, 99, 0, 0, 0, 5},
        {"near the right edge", 314, 99, 0, 0, 0, 5},
        {"at the right edge", 315, 99, 0, 0, 0, 8},
        {"at the left edge", 4, 99, 0, 0, 0, -8},
        {"5 down", 160, 104, 0, 0, 1, 0},
        {"18 up", 160, 81, 0, 0, -2, 0},
        {"38 down", 160, 137, 0, 0, 5, 0},
        {"at the bottom edge", 160, 195, 0, 0, 8, 0},
        {"at the top edge", 160, 4, 0, 0, -8, 0},
        {"art off, cockpit 0", 160, 95, 1, 0, 1, 0},
        {"art off, cockpit 1", 160, 100, 1, 1, -1, 0},
        {"art off, cockpit 2", 160, 100, 1, 2, 2, 0},
    };
    for (const Case& c : cases) {
        ResetPilot();
        nCockpitArtOff = c.art_off;
        cCockpitType = c.cockpit;
        SteerWithPointer(c.x, c.y, 0);
        ExpectStick(c.e_pitch, c.e_yaw, 0, c.name);
        EXPECT_EQ(bMouseFlight, 1) << c.name;
        EXPECT_EQ(mouseCursor.frame, 2) << c.name; // the steering cross
    }
}

TEST_F(PilotControls, RightButtonTurnsThePointerIntoRollAndThrottle) {
    PlacePlayer();
    // Speed is held at 256 per throttle unit. Starting at 20 of 40 leaves room both ways, so the
    // changes below are not cut off by a limit.
    asShipMaxSpeed[0] = 40;
    anShipSpeed[0] = 20 * 256;
    SetStick(3, 4, 0);
    // 40 right, 27 below: roll 2; the vertical step 3 takes (3 / 2) = 1 off the throttle.
    SteerWithPointer(200, 126, GAME_MOD_RIGHT);
    ExpectStick(3, 4, 2, "roll mode");
    EXPECT_EQ(nMouseRollMode, 1);
    EXPECT_EQ(anShipSpeed[0], 19 * 256);
    // 38 above gives step -5: (-5 / 2) = -2, so the throttle rises by 2.
    SteerWithPointer(160, 61, GAME_MOD_RIGHT);
    EXPECT_EQ(anShipSpeed[0], 21 * 256);

    // Letting the button go centres the stick once, then steers again.
    SteerWithPointer(200, 126, 0);
    // This call has the same pointer position as the next one but gives a centred stick. The roll
    // left by roll mode is dropped in that one step, and steering resumes only on the following
    // call.
    ExpectStick(0, 0, 0, "button let go");
    EXPECT_EQ(nMouseRollMode, 0);
    SteerWithPointer(200, 126, 0);
    ExpectStick(3, 2, 0, "steering again");

    // With the afterburner burning the right button does not roll.
    aeSpecialManeuver[0] = 1;
    SteerWithPointer(200, 126, GAME_MOD_RIGHT);
    ExpectStick(3, 2, 0, "afterburner");
    EXPECT_EQ(nMouseRollMode, 0);
}

// ---- Joystick ----

TEST_F(PilotControls, JoystickEventsSteerWithinFullDeflection) {
    struct Case {
        const char* name;
        int32_t x, y, buttons;
        int32_t prev_x, prev_y;
        int roll_before;
        int roll_key;
        int e_pitch, e_yaw, e_roll;
        int32_t e_prev_x;
    } cases[] = {
        {"off centre", 3, 2, 0, 0, 0, 0, 0, -2, 3, 0, 0},
        {"beyond full deflection", 9, -9, 0, 0, 0, 0, 0, 8, 8, 0, 0},
        {"resting stays off the stick", 0, 0, 0, 0, 0, 0, 0, 5, 6, 0, 0},
        {"back to centre", 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 2},
        {"roll released", 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, -1},
        {"roll key keeps the roll", 0, 0, 0, 0, 0, 4, 1, 5, 6, 4, 0},
        {"button 1 rolls", -9, 4, 2, 0, 0, 0, 0, 5, 6, -8, 0},
    };
    PlacePlayer();
    for (const Case& c : cases) {
        SetStick(5, 6, c.roll_before);
        anJoyFlightInput[0] = c.x;
        anJoyFlightInput[1] = c.y;
        anJoyFlightInput[2] = c.buttons;
        anJoyFlightPrevious[0] = c.prev_x;
        anJoyFlightPrevious[1] = c.prev_y;
        bMouseFlight = 1;
        HandleJoystickFlightEvent(c.roll_key);
        ExpectStick(c.e_pitch, c.e_yaw, c.e_roll, c.name);
        EXPECT_EQ(anJoyFlightPrevious[0], c.e_prev_x) << c.name;
        EXPECT_EQ(bMouseFlight, 0) << c.name;
    }
}

// The button value is a bit mask: 2 is button 1 alone and 3 is both buttons. With button 1 held
// the vertical axis drives the throttle at half its deflection, so -6 takes the speed from 20 to
// 23.
TEST_F(PilotControls, JoystickButtonsGiveKeysAndThrottle) {
    PlacePlayer();
    asShipMaxSpeed[0] = 40;
    anShipSpeed[0] = 20 * 256;
    // Button 1 with the stick pulled back 6: throttle up by 3.
    anJoyFlightInput[0] = 0;
    anJoyFlightInput[1] = -6;
    anJoyFlightInput[2] = 2;
    HandleJoystickFlightEvent(0);
    EXPECT_EQ(anShipSpeed[0], 23 * 256);
    EXPECT_EQ(cFlightKey, 0);
    // The afterburner key stays while button 1 is held.
    cLastFlightKey = FLIGHT_KEY_AFTERBURNER;
    HandleJoystickFlightEvent(0);
    EXPECT_EQ(cFlightKey, FLIGHT_KEY_AFTERBURNER);
    // Both buttons: the missile key.
    cLastFlightKey = cFlightKey = 0;
    anJoyFlightInput[2] = 3;
    HandleJoystickFlightEvent(0);
    EXPECT_EQ(cFlightKey, FLIGHT_KEY_MISSILE);
}

// A stick 0 whose raw position and buttons the test sets; on the calibration's default centre
// 32767 a step is 3639 raw units and the first step still reads 0.
struct RawStick {
    static inline int32_t x = 32767, y = 32767, buttons = 0;
    static int Read(int32_t* out_x, int32_t* out_y, int32_t* out_buttons, int stick, int32_t) {
        if (stick != 0) return 1;
        *out_x = x, *out_y = y, *out_buttons = buttons;
        return 0;
    }
    static int Range(int, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y) {
        *min_x = *min_y = 0;
        *max_x = *max_y = 65535;
        return 0;
    }
    // Places the stick a whole number of steps from the centre, plus one raw unit outwards so that
    // the reading lies just past the step boundary. Two steps right give 32767 + 7278 + 1 = 40046,
    // which reads as 2.
    static void Steps(int sx, int sy, int b) {
        x = 32767 + sx * 3639 + (sx > 0 ? 1 : sx < 0 ? -1 : 0);
        y = 32767 + sy * 3639 + (sy > 0 ? 1 : sy < 0 ? -1 : 0);
        buttons = b;
    }
};

TEST_F(PilotControls, TheIdleHandlerPostsWhileTheStickIsOffCentre) {
    FlightJoystickHandler(); // no joystick
    EXPECT_EQ(QueuedEventCount(), 0);

    const JoystickStickSource source = {RawStick::Read, RawStick::Range};
    // The source has to be in place, with the stick centred, before the calibration loads, because
    // that load is what makes stick 0 active. The ASSERT stops the test there if it did not, as
    // the later checks depend on it.
    joycal_set_stick_source_for_test(&source);
    RawStick::Steps(0, 0, 0);
    LoadJoystickCalibration(9, 9, 1, 1);
    ASSERT_EQ(sActiveJoystick, 0);
    RawStick::Steps(2, -3, 1);
    FlightJoystickHandler();
    EXPECT_EQ(QueuedEventCount(), 1);
    EXPECT_TRUE(IsEventQueued(GAME_EVENT_JOYSTICK));
    EXPECT_EQ(anJoyFlightInput[0], 2);
    EXPECT_EQ(anJoyFlightInput[1], -3);
    EXPECT_EQ(anJoyFlightInput[2], 1);

    RawStick::Steps(0, 0, 0);
    // The return to centre must itself be posted, or the flight code would keep the last
    // deflection. After that a resting stick posts nothing, so the queue count stays at 2.
    FlightJoystickHandler(); // one more as it returns
    EXPECT_EQ(QueuedEventCount(), 2);
    EXPECT_EQ(anJoyFlightInput[0], 0);
    FlightJoystickHandler();
    EXPECT_EQ(QueuedEventCount(), 2);

    sActiveJoystick = 5; // no such slot
    // The stick is moved off centre so that a handler which accepted index 5 would have something
    // to post; the unchanged count shows that it did not.
    RawStick::Steps(4, 4, 0);
    FlightJoystickHandler();
    EXPECT_EQ(QueuedEventCount(), 2);
}

// ---- A whole frame ----

TEST_F(PilotControls, AFrameKeepsItsKeyPressAndCentresAnIdleStick) {
    SetStick(4, -3, 2);
    cFlightKey = 20;
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 34, 0, 0); // G, the oldest event of the frame
    ReadPilotControls();
    EXPECT_EQ(cLastFlightKey, 20);
    EXPECT_EQ(asPilotInputExtra[PILOT_PITCH], 4);
    EXPECT_EQ(asPilotInputExtra[PILOT_YAW], -3);
    EXPECT_EQ(asPilotInputExtra[PILOT_ROLL], 2);
    ExpectStick(0, 0, 0, "no stick key held");
    EXPECT_EQ(cFlightKey, 34);
    EXPECT_EQ(QueuedEventCount(), 0);

    ReadPilotControls(); // nothing happens
    EXPECT_EQ(cLastFlightKey, 34);
    EXPECT_EQ(cFlightKey, 0);
}

TEST_F(PilotControls, AFrameReadsTheKeypadUnlessThePointerSteers) {
    // Up is held in the key array and no event is posted, so the frame has to find it by reading
    // the key state.
    Hold("Up");
    ReadPilotControls();
    EXPECT_EQ(cFlightKey, 72);
    ExpectStick(1, 0, 0, "up held");

    // The pointer takes over; the keypad is then not read as a stick.
    lastPointerState.x = 200;
    lastPointerState.y = 99;
    PostEvent(GAME_EVENT_POINTER_MOTION, 200, 99, 0, 0, 0);
    ReadPilotControls();
    EXPECT_EQ(bMouseFlight, 1);
    ExpectStick(0, 2, 0, "pointer");
    ReadPilotControls();
    ExpectStick(0, 2, 0, "pointer, keypad ignored");
    // Up is still held in this frame. It shows up with the stale bit set and the stick does not
    // move, so the pointer's yaw survives.
    EXPECT_EQ(cFlightKey & FLIGHT_KEY_STALE, FLIGHT_KEY_STALE);
}

// The old key 9 normally moves to cLastFlightKey, as the second and fourth rows show. With the
// left button alone that field ends at 0 instead, so the gun key looks new in the next frame and
// the guns keep firing while the button is held.
TEST_F(PilotControls, AFrameTurnsHeldButtonsIntoKeys) {
    struct Case {
        const char* name;
        int left, right;
        uint8_t key_before;
        uint8_t e_key, e_last;
    } cases[] = {
        {"left: guns, again next frame", 1, 0, 9, FLIGHT_KEY_GUNS, 0},
        {"both: missile", 1, 1, 9, FLIGHT_KEY_MISSILE, 9},
        {"right keeps the afterburner", 0, 1, FLIGHT_KEY_AFTERBURNER, FLIGHT_KEY_AFTERBURNER,
         FLIGHT_KEY_AFTERBURNER},
        {"right alone", 0, 1, 9, 0, 9},
    };
    for (const Case& c : cases) {
        ResetPilot();
        lastPointerState.left = c.left;
        lastPointerState.right = c.right;
        cFlightKey = c.key_before;
        ReadPilotControls();
        EXPECT_EQ(cFlightKey, c.e_key) << c.name;
        EXPECT_EQ(cLastFlightKey, c.e_last) << c.name;
    }
}

TEST_F(PilotControls, ARightDoubleClickIsTheAfterburner) {
    PumpEvents();
    lastPointerState.right = 1;
    // Recording the last right click as happening now makes the posted press the second of a pair,
    // well inside nDoublePressTicks. Further down the recorded click is set 1000 ticks back, and
    // the same press then counts as a single click.
    nRightClickTick = nTimerTicks;
    PostEvent(GAME_EVENT_BUTTON_DOWN, 160, 100, 0, 0, 1);
    ReadPilotControls();
    EXPECT_EQ(cFlightKey, FLIGHT_KEY_AFTERBURNER);
    EXPECT_EQ(bRightClickArmed, 1);
    // Held on: the key stays.
    ReadPilotControls();
    EXPECT_EQ(cFlightKey, FLIGHT_KEY_AFTERBURNER);
    // Let go, then a press long after the last one is no double click.
    lastPointerState.right = 0;
    ReadPilotControls();
    EXPECT_EQ(bRightClickArmed, 0);
    lastPointerState.right = 1;
    nRightClickTick = nTimerTicks - 1000;
    PostEvent(GAME_EVENT_BUTTON_DOWN, 160, 100, 0, 0, 1);
    ReadPilotControls();
    EXPECT_NE(cFlightKey, FLIGHT_KEY_AFTERBURNER);
    EXPECT_EQ(bRightClickArmed, 0);
}

// ---- Turn rates ----

TEST_F(PilotControls, TurnRatesFollowTheStick) {
    // The Vuzeda (row 0) turns at yaw 8, pitch 9, roll 8.
    struct Case {
        int pitch, yaw, roll;
        int e_pitch_rate, e_yaw_rate, e_roll_rate;
    } cases[] = {
        {8, 8, 8, 9, -8, -8},       {-8, -8, -8, -9, 8, 8},
        {0, 0, 0, 0, 0, 0},         {-3, 5, -7, -3, -5, 7}, // truncated toward zero: -27 / 8 = -3
        {10, -10, 10, 11, 10, -10}, // the keyboard's extra steps give more than full rate
    };
    for (const Case& c : cases) {
        SetStick(c.pitch, c.yaw, c.roll);
        ApplyPlayerTurnInput();
        EXPECT_EQ(anObjectPitchRotation[0], c.e_pitch_rate) << c.pitch;
        EXPECT_EQ(anObjectYawRotation[0], c.e_yaw_rate) << c.yaw;
        EXPECT_EQ(anObjectRollRotation[0], c.e_roll_rate) << c.roll;
    }
}

// In manoeuvre 8 the stick works against the spin instead of setting the rates: yaw 20 with stick
// 2 becomes 18. The tumble ends once yaw and pitch are both under the class rates, as 7 under 8
// and 8 under 9; a roll of -30 does not prolong it. While the slot's counter runs, nothing
// changes.
TEST_F(PilotControls, ThePilotFightsATumble) {
    struct Case {
        const char* name;
        int16_t counter;
        int16_t yaw_rate, pitch_rate, roll_rate; // before
        int32_t e_special;
        int16_t e_yaw_rate, e_pitch_rate, e_roll_rate;
    } cases[] = {
        {"spinning", -1, 20, 3, 3, 8, 20 - 2, 3 - 1, 3},
        {"below the class rates: over", -1, 7, 8, -30, -1, 7, 8, -30},
        {"timed state: nothing", 5, 20, 3, 3, 8, 20, 3, 3},
    };
    ePlayerShipType = 0;
    for (const Case& c : cases) {
        aeSpecialManeuver[0] = 8;
        asObjectCounter[0] = c.counter;
        anObjectYawRotation[0] = c.yaw_rate;
        anObjectPitchRotation[0] = c.pitch_rate;
        anObjectRollRotation[0] = c.roll_rate;
        SetStick(1, 2, 3);
        ApplyPlayerTurnInput();
        EXPECT_EQ(aeSpecialManeuver[0], c.e_special) << c.name;
        EXPECT_EQ(anObjectYawRotation[0], c.e_yaw_rate) << c.name;
        EXPECT_EQ(anObjectPitchRotation[0], c.e_pitch_rate) << c.name;
        EXPECT_EQ(anObjectRollRotation[0], c.e_roll_rate) << c.name;
    }
    ePlayerShipType = 99; // no such row: the rates are left alone
    aeSpecialManeuver[0] = -1;
    anObjectPitchRotation[0] = 4;
    SetStick(8, 8, 8);
    ApplyPlayerTurnInput();
    EXPECT_EQ(anObjectPitchRotation[0], 4);
}

// ---- Guns ----

TEST_F(PilotControls, PlayerGunsFireOnlyWhenTheShipMay) {
    struct Case {
        const char* name;
        int16_t counter, energy;
        int e_shots;
    } cases[] = {
        {"ready", -1, 100, 2},
        {"timed state", 3, 100, 0},
        {"no energy", -1, 0, 0},
    };
    for (const Case& c : cases) {
        // Shots are objects too, so those of the previous row must go before counting. The
        // clearing also removes the player, so it has to come before PlacePlayer.
        ClearAllObjectSlots();
        PlacePlayer();
        // Two guns and one missile, all with ready byte 0, so an expected count of 2 also shows
        // that the missile mount takes no part in gun fire.
        SetLoadout(0, {{24, 0}, {24, 0}, {28, 0}});
        asObjectCounter[0] = c.counter;
        asShipWeaponEnergy[0] = c.energy;
        FirePlayerGuns();
        EXPECT_EQ(CountObjectsOfClass(CLASS_GUN_SHOT), c.e_shots) << c.name;
    }
}

// ---- Gun selection ----

TEST_F(PilotControls, NextGunClassCyclesThroughTheGunClasses) {
    struct Case {
        const char* name;
        std::vector<int32_t> mounts;
        std::vector<int32_t> current_to_next; // pairs
    } cases[] = {
        {"two classes", {24, 28, 24, 25}, {24, 25, 25, 128, 128, 24, -1, 24}},
        {"a class again after the other", {24, 25, 24}, {25, 24, 24, 25}},
        {"one class", {24, 24, 29}, {24, 24, -1, 24, 128, 24}},
        {"no guns", {28, 33}, {-1, -1, 24, -1}},
        {"empty", {}, {-1, -1, 24, -1}},
        {"a row outside the table is skipped", {200, 25, -5}, {-1, 25, 25, 25}},
    };
    for (const Case& c : cases) {
        WeaponLoadout& loadout = aShipWeapons[0];
        loadout = {};
        for (size_t i = 0; i < c.mounts.size(); ++i)
            loadout.mounts[i].type = c.mounts[i];
        loadout.count = int8_t(c.mounts.size());
        for (size_t i = 0; i + 1 < c.current_to_next.size(); i += 2)
            EXPECT_EQ(NextGunClass(0, c.current_to_next[i]), c.current_to_next[i + 1])
                << c.name << " from " << c.current_to_next[i];
    }
    EXPECT_EQ(NextGunClass(-1, 24), -1);
    EXPECT_EQ(NextGunClass(SHIP_SLOTS, 24), -1);
}

// For guns a ready byte of 0 means enabled and 1 means stood down. Choosing class 25 therefore
// gives 1, 1, 0, and 128 sets all three to 0. The missile in the last mount keeps its 0
// throughout, since gun selection leaves other weapons alone.
TEST_F(PilotControls, SelectNextGunEnablesOneClassThenAll) {
    SetLoadout(0, {{24, 0}, {24, 0}, {25, 0}, {28, 0}});
    nSelectedGunClass = 24;
    struct Step {
        int32_t e_class;
        std::vector<int> e_ready;
    } steps[] = {
        {25, {1, 1, 0, 0}},
        {128, {0, 0, 0, 0}},
        {24, {0, 0, 1, 0}},
    };
    for (const Step& s : steps) {
        SelectNextGun();
        EXPECT_EQ(nSelectedGunClass, s.e_class);
        EXPECT_EQ(ReadyBytes(0), s.e_ready) << s.e_class;
    }
    // A class that is not aboard returns -1 but still has an effect: every gun is stood down, not
    // left as it was.
    EXPECT_EQ(EnableGunClass(0, 26), -1); // no such gun: every gun stands down
    EXPECT_EQ(ReadyBytes(0), (std::vector<int>{1, 1, 1, 0}));

    SetLoadout(0, {{28, 0}});
    nSelectedGunClass = 24;
    SelectNextGun();
    EXPECT_EQ(nSelectedGunClass, -1);
    EXPECT_EQ(EnableGunClass(0, 128), -1);
}

TEST_F(PilotControls, ALoadoutCountOutsideItsMountsIsKeptWithinThem) {
    WeaponLoadout& loadout = aShipWeapons[0];
    loadout = {};
    for (WeaponMount& m : loadout.mounts)
        m.type = 24;
    // A count of 12 lies beyond the mounts array, and the routines must stop at its end. The
    // negative count further down must act like an empty loadout, so even a selection of mount 0
    // falls back to -1.
    loadout.count = 12;
    EXPECT_EQ(NextGunClass(0, -1), 24);
    EXPECT_EQ(EnableGunClass(0, 128), 128);
    loadout.count = -3;
    EXPECT_EQ(NextGunClass(0, -1), -1);
    nSelectedMissile = 0;
    SelectNextMissile(-1);
    EXPECT_EQ(nSelectedMissile, -1);
}

// ---- Missile selection ----

TEST_F(PilotControls, SelectNextMissileMovesToAnotherClass) {
    struct Case {
        const char* name;
        int32_t selected;
        int32_t preferred;
        int32_t e_selected;
        std::vector<int> e_ready;
    } cases[] = {
        // Loadout: gun 24, missiles 28, 28, 29, mine 33; all ready bytes 1 at the start.
        {"none: the first non-gun", -1, -1, 1, {1, 0, 1, 1, 1}},
        {"none: the preferred class", -1, 29, 3, {1, 1, 1, 0, 1}},
        {"none: preferred class absent", -1, 31, 1, {1, 0, 1, 1, 1}},
        {"past the same class", 1, -1, 3, {1, 1, 1, 0, 1}},
        {"on to the mine", 3, -1, 4, {1, 1, 1, 1, 1}},
        {"wrapping past the gun", 4, -1, 1, {1, 0, 1, 1, 1}},
        {"a selection past the mounts", 7, -1, 1, {1, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SetLoadout(0, {{24, 1}, {28, 1}, {28, 1}, {29, 1}, {33, 1}});
        // Marks the old selection as chosen, so that the comparison also proves the call set its
        // byte back to 1. The range check keeps -1 and 7 from indexing the mounts.
        if (c.selected >= 0 && c.selected < 5) aShipWeapons[0].mounts[c.selected].ready = 0;
        nSelectedMissile = c.selected;
        SelectNextMissile(c.preferred);
        EXPECT_EQ(nSelectedMissile, c.e_selected) << c.name;
        std::vector<int> ready = ReadyBytes(0);
        // The mine's ready byte means "loaded"; only the missiles' bytes are compared.
        ready[4] = 1;
        EXPECT_EQ(ready, c.e_ready) << c.name;
    }

    SetLoadout(0, {{28, 0}, {28, 1}});
    nSelectedMissile = 0;
    SelectNextMissile(-1);
    EXPECT_EQ(nSelectedMissile, 0); // only one class: the selection stays
    SetLoadout(0, {{24, 0}});
    nSelectedMissile = -1;
    SelectNextMissile(-1);
    EXPECT_EQ(nSelectedMissile, -1);
}

// ---- Mines ----

TEST_F(PilotControls, DropMineLaunchesTheFirstLoadedMine) {
    CreateObjectInSlot(1, 13, -1); // an enemy fighter
    // For a mine the ready byte means loaded, so 1 is the one that can be dropped and 0 cannot,
    // the opposite sense to a gun's byte.
    SetLoadout(1, {{24, 0}, {33, 1}, {33, 0}, {28, 0}});
    int mine = DropMine(1);
    // The returned slot indexes the object arrays below, so a result of -1 has to end the test
    // here.
    ASSERT_NE(mine, -1);
    EXPECT_EQ(aeObjectClass[mine], CLASS_MINE);
    EXPECT_EQ(aeObjectType[mine], 33);
    EXPECT_EQ(asObjectCounter[mine], 20);
    // Launching removes the mount and closes the gap: four mounts become three, and the 28 moves
    // from index 3 to index 2. An index saved before a drop may therefore point at another weapon
    // afterwards.
    ASSERT_EQ(aShipWeapons[1].count, 3);
    EXPECT_EQ(aShipWeapons[1].mounts[2].type, 28); // the launched mount is gone

    EXPECT_EQ(DropMine(1), -1); // the other mine is not loaded
    EXPECT_EQ(DropMine(-1), -1);
    EXPECT_EQ(DropMine(SHIP_SLOTS), -1);
}

} // namespace
