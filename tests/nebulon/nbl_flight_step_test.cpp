// The demo's flight step over the first game's flight, started on the sample demo mission: the
// projection's table of places, the cameras, what the keys and pointer buttons do to the
// player's ship in a step, and steps that repeat exactly from the same seed and input.
#include "coop/flight_recording.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/demo_flight.h"
#include "flight/fixed_math.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_flight.h"
#include "nebulon/nbl_mission.h"
#include "nebulon/nbl_music.h"
#include "nebulon/nbl_music_player.h"
#include "nebulon/nebulon_services.h"
#include "platform/demo_window.h"
#include "platform/dib.h"
#include "platform/events.h"
#include "platform/standin_log.h"
#include "platform/win32.h"
#include "tests/nebulon/nbl_flight_fixture.h"
#include "tests/nebulon/recording_synth.h"
#include "tests/support/test_support.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tools/writers/sample_nebulon.h"

#include "platform/clock_state.h"
#include "platform/joystick.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t U = 256; // one unit in 8.8

class NblFlightStep : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WriteSampleNebulonFolder(dir_ / "demo", &error)) << error;
        in_ = std::make_unique<ScopedChdir>(dir_ / "demo");
        pointer_shown_ = demo_window_show_pointer(-1);
        nebulon_register_hooks();
        // The game's code sees the demo running, as it does in the demo's flight.
        events_set_demo_hook([] { return 1; });
        nbl_save_game_state();
        Begin(7);
    }
    // The sample mission started afresh on `seed`, its flight begun in the front view.
    void Begin(uint32_t seed) {
        context_ = NblDemoContext{};
        nbl_reset_flight_module();
        nbl_cockpit_reset(); // as each sortie's cockpit load does
        nbl_reset_pilots();
        nbl_swap_ship_classes();
        ASSERT_EQ(nbl_convert_mission("CMFs/Data.CMF", 1, 0), 0) << sdl_error_text();
        context_.ships_placed = nbl_start_mission();
        ASSERT_EQ(context_.ships_placed, 4) << sdl_error_text();
        StartSimRandom(seed);
        nbl_demo_set_context_for_test(&context_);
        nbl_set_view(0);
        NblFlight flight;
        nbl_flight_begin(&flight, 1000, 1);
        bMouseFlight = 0; // the keyboard steers unless a test says otherwise
    }
    void TearDown() override {
        nbl_music_unload();
        nebulon_register_hooks();
        nbl_demo_set_context_for_test(nullptr);
        nbl_test_restore_game_state();
        nbl_reset_flight_module();
        demo_window_set_grab(0);
        demo_window_show_pointer(pointer_shown_);
        in_.reset();
    }
    // One step with the keys (scancodes) held and the pointer buttons down.
    void Step(std::vector<int> held = {}, uint32_t buttons = 0) {
        std::vector<uint8_t> keys(512, 0);
        for (int k : held)
            keys[size_t(k)] = 1;
        nbl_flight_input_step(keys.data(), int(keys.size()), buttons);
    }
    TempDir dir_;
    std::unique_ptr<ScopedChdir> in_;
    NblDemoContext context_;
    int pointer_shown_ = 1;
};

// ---- Projection ----

// The camera at the origin looking along +z with the world's axes, near plane 10 units.
void StraightCamera() {
    aShipPosition[CAMERA_SLOT] = {0, 0, 0};
    aShipRightVector[CAMERA_SLOT] = {U, 0, 0};
    aShipUpVector[CAMERA_SLOT] = {0, U, 0};
    aShipForwardVector[CAMERA_SLOT] = {0, 0, U};
    asObjectRadius[CAMERA_SLOT] = 10;
}

TEST_F(NblFlightStep, TheProjectionPlacesWhatTheViewShows) {
    struct Case {
        const char* what;
        int object_class;
        int32_t x, y, z; // units
        int16_t radius;
        uint16_t draw_size;
        bool shown;
        int16_t screen_x, screen_y;
        int32_t depth;
        int scale; // -1: not checked
    };
    const Case cases[] = {
        {"a fighter ahead", 12, 0, 0, 1000, 0, 256, true, 0, 0, 1000, 40},
        // 300 units in 8.8 times 40960 is past 32 bits.
        {"a fighter right of centre", 12, 300, 0, 1000, 0, 256, true, 48, 0, 1044, -1},
        {"a fighter up and left", 12, -250, -400, 1000, 0, 256, true, -40, -64, 1105, -1},
        {"at the edge of the cone", 12, 1400, 0, 1000, 0, 256, true, 224, 0, 1720, -1},
        {"outside the cone", 12, 1500, 0, 1000, 0, 256, false, 0, 0, 0, -1},
        {"behind the camera", 12, 0, 0, -1000, 0, 256, false, 0, 0, 0, -1},
        {"inside the near plane", 12, 0, 0, 5, 0, 256, false, 0, 0, 0, -1},
        {"the camera inside it: scale at its limit", 13, 0, 0, 100, 200, 256, true, 0, 0, 200,
         8192},
        {"too small to draw", 12, 0, 0, 1000, 0, 1, false, 0, 0, 0, -1},
        {"dust within 5000 units", 4, 0, 0, 4999, 0, 256, true, 0, 0, 4999, -1},
        {"dust beyond 5000 units", 4, 0, 0, 5001, 0, 256, false, 0, 0, 0, -1},
        {"a far star at its own depth", 2, 0, 0, 15000, 0, 256, true, 0, 0, 32766, -1},
        {"a backdrop at its own depth", 3, 0, 0, 30000, 0, 256, true, 0, 0, 32765, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int s = 0; s <= LAST_OBJECT_SLOT; ++s)
            aeObjectClass[s] = CLASS_FREE;
        nNavMarkerSlot = -1;
        StraightCamera();
        const int s = 20;
        aeObjectClass[s] = c.object_class;
        aShipPosition[s] = {c.x * U, c.y * U, c.z * U};
        asObjectRadius[s] = c.radius;
        asObjectDrawSize[s] = c.draw_size;
        asObjectScreenScale[s] = 0;
        if (c.object_class == CLASS_FAR_STAR || c.object_class == CLASS_BACKDROP)
            aShipPosition[CAMERA_SLOT] = {900000 * U / 256, 0, 0}; // the sky goes with the camera
        nbl_project_objects();
        if (!c.shown) {
            EXPECT_EQ(asObjectScreenX[s], OFF_SCREEN);
            EXPECT_EQ(anObjectDrawDepth[s], 0);
            EXPECT_EQ(anObjectDistance[s], 0);
            continue;
        }
        EXPECT_EQ(asObjectScreenX[s], c.screen_x);
        EXPECT_EQ(asObjectScreenY[s], c.screen_y);
        EXPECT_EQ(anObjectDrawDepth[s], c.depth);
        EXPECT_EQ(anObjectDistance[s], c.depth);
        if (c.scale >= 0) {
            EXPECT_EQ(asObjectScreenScale[s], c.scale);
        }
    }
}

TEST_F(NblFlightStep, ShrinkingHalvesAtLeastOnceAndEndsWithinItsBound) {
    const FixedVector cases[] = {{10, -3, 1},       {7678, 0, 0},        {-7679, 5, 5},
                                 {1 << 30, -1, 77}, {-(1 << 30), 3, -3}, {0, 0, 0}};
    for (FixedVector v : cases) {
        const FixedVector before = v;
        nbl_shrink_vector(v);
        int k = 1;
        while (k < 31 && (before.x >> k) != v.x)
            ++k;
        EXPECT_EQ(before.y >> k, v.y) << before.x;
        EXPECT_EQ(before.z >> k, v.z) << before.x;
        for (int32_t c : {v.x, v.y, v.z})
            EXPECT_LE(std::abs(c), 3839) << before.x;
        // One halving fewer would have been too big (unless once was all).
        if (k > 1) {
            EXPECT_TRUE(std::abs(before.x >> (k - 1)) > 3839 ||
                        std::abs(before.y >> (k - 1)) > 3839 ||
                        std::abs(before.z >> (k - 1)) > 3839)
                << before.x;
        }
    }
    EXPECT_EQ(FixedVector({-3, 0, 0}).x >> 1, -2) << "an arithmetic shift, not a division";
    FixedVector odd = {-3, -1, 1};
    nbl_shrink_vector(odd);
    EXPECT_EQ(odd.x, -2);
    EXPECT_EQ(odd.y, -1);
    EXPECT_EQ(odd.z, 0);
}

// ---- Cameras ----

double Units(const FixedVector& v) {
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z) / U;
}
// The cosine between the camera's forward axis and the way to the point.
double Facing(const FixedVector& point) {
    FixedVector d;
    VecSub(point, aShipPosition[CAMERA_SLOT], d);
    const FixedVector& f = aShipForwardVector[CAMERA_SLOT];
    return (double(d.x) * f.x + double(d.y) * f.y + double(d.z) * f.z) / (Units(d) * U) /
           Units(f) / U;
}

TEST_F(NblFlightStep, TheGroupViewOfThePlayerAloneLooksAheadOfItFrom2050Units) {
    for (int s = 1; s < SHIP_SLOTS; ++s)
        aeObjectClass[s] = CLASS_FREE;
    // Turned off the world's axes: the scratch slot's first up axis (1, 1, 1) is then not the
    // line it looks along.
    YawShip(30, 0);
    PitchShip(20, 0);
    nbl_set_view(14);
    EXPECT_EQ(eViewMode, 14);
    EXPECT_EQ(cCockpitType, 4);
    FixedVector c;
    ShipPointToWorld(c, 0, 400, 400, 400);
    FixedVector d;
    VecSub(c, aShipPosition[CAMERA_SLOT], d);
    // 2050 along the line to the player, a quarter of it to the side and 150 up.
    EXPECT_NEAR(Units(d), std::sqrt(2050.0 * 2050 + 512.5 * 512.5 + 150 * 150), 3);
    EXPECT_GT(Facing(c), 0.999);
}

TEST_F(NblFlightStep, TheGroupViewOfAWingLooksAtItsMiddle) {
    ASSERT_GE(aeObjectClass[1], CLASS_FIGHTER);
    nbl_set_view(14);
    FixedVector c{};
    int n = 0;
    for (int s = 0; s < SHIP_SLOTS; ++s)
        n += aeObjectClass[s] >= CLASS_FIGHTER;
    ASSERT_GE(n, 2);
    for (int s = 0; s < SHIP_SLOTS; ++s)
        if (aeObjectClass[s] >= CLASS_FIGHTER) {
            c.x += aShipPosition[s].x / n;
            c.y += aShipPosition[s].y / n;
            c.z += aShipPosition[s].z / n;
        }
    EXPECT_GT(Facing(c), 0.999);
    FixedVector d;
    VecSub(c, aShipPosition[CAMERA_SLOT], d);
    EXPECT_GT(Units(d), 2000) << "at least 1200 x 9 / 8 + 700 along the line to the player";
}

// The group camera's axes are whole and square wherever the ships are: with the player alone on
// the world's axes the way to it lies along the diagonal first up axis, and a wing centred on
// the player puts the scratch slot on it. The camera still looks at its point from its distance.
TEST_F(NblFlightStep, TheGroupViewKeepsWholeAxesWhereItsFirstUpAxisLiesAlongItsAim) {
    auto dot = [](const FixedVector& a, const FixedVector& b) {
        return (double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z) / (U * U);
    };
    struct Case {
        const char* what;
        bool alone;
        bool turned;
    };
    const Case cases[] = {
        {"alone, on the world's axes", true, false},
        {"alone, turned", true, true},
        {"a wing centred on the player", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(7);
        ResetShipOrientation(0);
        if (c.turned) {
            YawShip(30, 0);
            PitchShip(20, 0);
        }
        FixedVector look;
        if (c.alone) {
            for (int s = 1; s < SHIP_SLOTS; ++s)
                aeObjectClass[s] = CLASS_FREE;
            ShipPointToWorld(look, 0, 400, 400, 400);
        } else {
            for (int s = 3; s < SHIP_SLOTS; ++s)
                aeObjectClass[s] = CLASS_FREE;
            aeObjectClass[1] = aeObjectClass[2] = CLASS_FIGHTER;
            aShipPosition[1] = aShipPosition[2] = aShipPosition[0];
            aShipPosition[1].x += 3000 * U;
            aShipPosition[2].x -= 3000 * U;
            look = aShipPosition[0];
        }
        nbl_set_view(14);
        const FixedVector& r = aShipRightVector[CAMERA_SLOT];
        const FixedVector& u = aShipUpVector[CAMERA_SLOT];
        const FixedVector& f = aShipForwardVector[CAMERA_SLOT];
        for (const FixedVector* axis : {&r, &u, &f})
            EXPECT_NEAR(Units(*axis), 1, 0.02);
        EXPECT_NEAR(dot(r, u), 0, 0.03);
        EXPECT_NEAR(dot(r, f), 0, 0.03);
        EXPECT_NEAR(dot(u, f), 0, 0.03);
        EXPECT_GT(Facing(look), 0.999);
        FixedVector d;
        VecSub(look, aShipPosition[CAMERA_SLOT], d);
        const double f_units = c.alone ? 2050 : 3000.0 / 8 * 9 + 700;
        // Within the 8.8 axes' shortfall (a diagonal unit axis is 147/147.8 long).
        const double far = std::sqrt(f_units * f_units + f_units * f_units / 16 + 150 * 150);
        EXPECT_NEAR(Units(d), far, far * 0.01);
        // Something ahead of the camera off its line shows off the screen's centre.
        nbl_project_objects();
        if (!c.alone) {
            ASSERT_NE(asObjectScreenX[1], OFF_SCREEN);
            EXPECT_NE(asObjectScreenX[1], asObjectScreenX[2]) << "the wingmen apart on screen";
        }
    }
}

TEST_F(NblFlightStep, TheChaseViewSettlesBehindThePlayerLookingAtIt) {
    for (int close : {0, 1}) {
        SCOPED_TRACE(close ? "close" : "far");
        bChaseClose = close;
        nbl_set_view(4);
        EXPECT_EQ(cCockpitType, 4);
        FixedVector d;
        VecSub(aShipPosition[0], aShipPosition[CAMERA_SLOT], d);
        // 1200 units behind, and its first step's share of the way to its place.
        const double goal = close ? 500 : 700;
        EXPECT_NEAR(Units(d), 1200 - (1200 - goal) / (close ? 7 : 25), 2);
        for (int i = 0; i < 300; ++i)
            nbl_update_camera();
        VecSub(aShipPosition[0], aShipPosition[CAMERA_SLOT], d);
        EXPECT_NEAR(Units(d), goal, 10);
        EXPECT_GT(Facing(aShipPosition[0]), 0.999);
    }
    bChaseClose = 0;
}

TEST_F(NblFlightStep, TheFollowCameraTakesAShipAndKeepsItsSpeedWithinItsCap) {
    cViewObject = 30; // a free slot
    nbl_follow_camera();
    EXPECT_EQ(cViewObject, 1) << "the first ship of slots 1..9";
    aShipPosition[CAMERA_SLOT] = aShipPosition[1];
    aShipPosition[CAMERA_SLOT].z -= 20000 * U;
    VecZero(aShipVelocity[CAMERA_SLOT]);
    aeObjectClass[1] = CLASS_FIGHTER;
    for (int i = 0; i < 40; ++i) {
        nbl_follow_camera();
        EXPECT_LE(Units(aShipVelocity[CAMERA_SLOT]), 80.01);
    }
    EXPECT_NEAR(Units(aShipVelocity[CAMERA_SLOT]), 80, 0.5);
    // Sitting on the object: no way to look, the axes stay whole.
    aShipPosition[CAMERA_SLOT] = aShipPosition[1];
    nbl_follow_camera();
    EXPECT_GT(Units(aShipForwardVector[CAMERA_SLOT]), 0.9);
}

// ---- The input step ----

// The player alone: nothing to run into at the start.
void Alone() {
    for (int s = 1; s <= LAST_OBJECT_SLOT; ++s)
        if (s < FIRST_DUST_SLOT || s > LAST_FAR_STAR_SLOT) aeObjectClass[s] = CLASS_FREE;
}

int Count(int object_class) {
    int n = 0;
    for (int s = 1; s <= LAST_OBJECT_SLOT; ++s)
        n += aeObjectClass[s] == object_class;
    return n;
}

// A missile that needs no lock chosen: with nothing to lock on the seekers stay on their rails.
void DumbFireMissile() {
    nSelectedMissile = -1;
    SelectNextMissile(28);
}

struct Outcome {
    int missiles, guns_steps, afterburner;
};

TEST_F(NblFlightStep, ButtonsAndKeysFireAndBurnByTheirRules) {
    constexpr uint32_t L = NBL_POINTER_LEFT, R = NBL_POINTER_RIGHT;
    struct Case {
        const char* what;
        uint32_t buttons; // held for three steps
        int double_click;
        int gun_request;
        std::vector<int> keys;
        Outcome expected;
    };
    const Case cases[] = {
        {"both buttons: one missile, no guns", L | R, 0, 0, {}, {1, 0, 0}},
        {"right double-clicked and held: afterburner, no missile", R, 1, 0, {}, {0, 0, 1}},
        {"both with the right double-clicked: afterburner and guns, no missile", L | R, 1, 0, {},
         {0, 3, 1}},
        {"left: guns", L, 0, 0, {}, {0, 3, 0}},
        {"Space: guns", 0, 0, 0, {NBL_SCANCODE_SPACE}, {0, 3, 0}},
        {"a gun request fires once", 0, 0, 1, {}, {0, 1, 0}},
        {"a gun request with both buttons held fires nothing", L | R, 0, 1, {}, {1, 0, 0}},
        {"Tab: afterburner", 0, 0, 0, {NBL_SCANCODE_TAB}, {0, 0, 1}},
        {"keypad *: afterburner", 0, 0, 0, {NBL_SCANCODE_KP_MULTIPLY}, {0, 0, 1}},
        {"nothing held", 0, 0, 0, {}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(7);
        Alone();
        nSelectedGunClass = -1;
        SelectNextGun();
        DumbFireMissile();
        ASSERT_GE(nSelectedMissile, 0) << "the sample ship carries missiles";
        context_.input.double_click = c.double_click;
        context_.input.gun = uint8_t(c.gun_request);
        Outcome seen{0, 0, 0};
        for (int step = 0; step < 3; ++step) {
            const int shots = Count(CLASS_GUN_SHOT), mounts = aShipWeapons[0].count;
            Step(c.keys, c.buttons);
            seen.missiles += mounts - aShipWeapons[0].count;
            if (Count(CLASS_GUN_SHOT) > shots) ++seen.guns_steps;
            if (aeSpecialManeuver[0] == 1) seen.afterburner = 1;
        }
        EXPECT_EQ(seen.missiles, c.expected.missiles);
        EXPECT_EQ(seen.guns_steps > 0, c.expected.guns_steps > 0);
        if (c.expected.guns_steps == 1) {
            EXPECT_EQ(seen.guns_steps, 1);
        }
        EXPECT_EQ(seen.afterburner, c.expected.afterburner);
        EXPECT_EQ(context_.input.gun, 0) << "the request is used up";
    }
}

TEST_F(NblFlightStep, TheThrottleKeysStepTheSetSpeedAndBackspaceHoldsItAtNought) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        int32_t change; // per step, 8.8
    };
    const Case cases[] = {
        {"=", {NBL_SCANCODE_EQUALS}, U},
        {"keypad +", {NBL_SCANCODE_KP_PLUS}, U},
        {"-", {NBL_SCANCODE_MINUS}, -U},
        {"keypad -", {NBL_SCANCODE_KP_MINUS}, -U},
        {"= and - together", {NBL_SCANCODE_EQUALS, NBL_SCANCODE_KP_MINUS}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(7);
        Alone();
        asShipMaxSpeed[0] = 100;
        anShipSpeed[0] = 10 * U;
        Step(c.keys);
        Step(c.keys);
        EXPECT_EQ(anShipSpeed[0], 10 * U + 2 * c.change);
        Step({NBL_SCANCODE_BACKSPACE, NBL_SCANCODE_EQUALS});
        EXPECT_EQ(anShipSpeed[0], 0) << "Backspace wins";
    }
}

TEST_F(NblFlightStep, AStepMovesTheFlightOnAndAnEndedFlightOnlyResetsItsInput) {
    Alone();
    const int16_t frame = nSpaceFrame;
    const uint16_t drawn = nDrawnFrames;
    anShipSpeed[0] = 20 * U;
    const FixedVector before = aShipPosition[0];
    Step();
    EXPECT_EQ(nSpaceFrame, frame + 1);
    EXPECT_EQ(nDrawnFrames, drawn + 1);
    EXPECT_NE(std::memcmp(&before, &aShipPosition[0], sizeof before), 0) << "the player flew";

    nArcadeState = ARCADE_EJECTED;
    context_.input.gun = 1;
    asPilotInput[0] = 5;
    const FixedVector stopped = aShipPosition[0];
    Step({NBL_SCANCODE_SPACE});
    EXPECT_EQ(nSpaceFrame, frame + 1);
    EXPECT_EQ(context_.input.gun, 0);
    EXPECT_EQ(asPilotInput[0], 0);
    EXPECT_EQ(std::memcmp(&stopped, &aShipPosition[0], sizeof stopped), 0);
}

TEST_F(NblFlightStep, TheEndOfAnAutopilotJumpRunsTheDemosStepOnce) {
    DemoFlightHooks hooks;
    hooks.check_autopilot = [](int) { return 1; };
    hooks.run_autopilot_camera = [](int, int, int) { return 0; }; // the fly-by, seen through
    hooks.sim_step = nbl_demo_sim_step;
    demo_flight_register_hooks(hooks);
    // With music loaded, each asking for the flight song sets its volume once.
    auto log = std::make_shared<RecordingSynth::Log>();
    ASSERT_EQ(nbl_music_load_with(std::make_unique<RecordingSynth>(log)), 0);
    const int16_t frame = nSpaceFrame;
    EngageAutopilot();
    EXPECT_EQ(nSpaceFrame, frame + 1);
    EXPECT_EQ(log->gain_changes, 1) << "the demo's step asks its song once";
    EXPECT_EQ(nbl_music_flight_nav(), sCurrentMissionNav);
}

// ---- The joystick ----

// A plain stick of two axes and four buttons in the active slot, on the test clock.
class NblFlightJoystick : public NblFlightStep {
  protected:
    void SetUp() override {
        clock_reset_for_test(1, 1000);
        stick_ = nbl_test_attach_stick("demo test stick");
        ASSERT_NE(stick_, nullptr);
        nJoystickMode = JOYSTICK_MODE_ORIGINAL;
        NblFlightStep::SetUp();
        Alone();
        asShipMaxSpeed[0] = 100;
        anShipSpeed[0] = 50 * U;
    }
    void TearDown() override {
        NblFlightStep::TearDown();
        nbl_test_detach_stick(stick_);
        ResetClockState();
    }
    void Hold(int x, int y, int buttons) { nbl_test_hold_stick(stick_, x, y, buttons); }
    void After(uint32_t ms) { demo_window_delay_ms(ms); }
    SDL_Joystick* stick_ = nullptr;
};

TEST_F(NblFlightJoystick, TheStickSteersAndWithButtonTwoRollsAndThrottles) {
    Hold(32767, 32767, 0);
    Step();
    EXPECT_EQ(asPilotInput[PILOT_PITCH], -9);
    EXPECT_EQ(asPilotInput[PILOT_YAW], 9);
    EXPECT_EQ(asPilotInput[PILOT_ROLL], 0);
    EXPECT_EQ(context_.input.joystick_steering, 1);
    EXPECT_EQ(anShipSpeed[0], 50 * U);

    Hold(32767, 32767, 2);
    Step();
    EXPECT_EQ(asPilotInput[PILOT_PITCH], 0);
    EXPECT_EQ(asPilotInput[PILOT_YAW], 0);
    EXPECT_EQ(asPilotInput[PILOT_ROLL], 9);
    EXPECT_EQ(anShipSpeed[0], 46 * U) << "back by half the stick's 9, toward zero";
    Hold(0, -32768, 2);
    Step();
    EXPECT_EQ(anShipSpeed[0], 50 * U) << "forward by 4";

    // The stick at rest still steers once it has: no pointer takes over.
    Hold(0, 0, 0);
    Step();
    EXPECT_EQ(context_.input.joystick_steering, 1);
    EXPECT_EQ(asPilotInput[PILOT_PITCH], 0);
}

TEST_F(NblFlightJoystick, ButtonTwoTwiceWithin334MsBurnsAndFiresWithButtonOne) {
    struct Case {
        const char* what;
        uint32_t gap_ms;
        bool burns;
    };
    const Case cases[] = {{"333 ms apart", 333, true}, {"334 ms apart", 334, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(7);
        Alone();
        anShipSpeed[0] = 50 * U;
        After(1000);
        Hold(0, 0, 2);
        Step();
        Hold(0, 0, 0);
        Step();
        EXPECT_EQ(nbl_joystick_input().double_tap, 0);
        After(c.gap_ms);
        Hold(0, 0, 2);
        Step();
        EXPECT_EQ(nbl_joystick_input().double_tap, c.burns ? 1 : 0);
        EXPECT_EQ(aeSpecialManeuver[0] == 1, c.burns);
        // Buttons 1 and 2 together: guns on the double tap, else one missile.
        nSelectedGunClass = -1;
        SelectNextGun();
        DumbFireMissile();
        const int shots = Count(CLASS_GUN_SHOT), mounts = aShipWeapons[0].count;
        Hold(0, 0, 3);
        Step();
        Step();
        EXPECT_EQ(Count(CLASS_GUN_SHOT) > shots, c.burns);
        EXPECT_EQ(mounts - aShipWeapons[0].count, c.burns ? 0 : 1);
        Hold(0, 0, 0);
        Step();
        EXPECT_EQ(nbl_joystick_input().double_tap, 0) << "releasing button 2 ends it";
    }
}

// ---- Determinism ----

// The simulation's state that a step moves: the live slots' places, motions, speeds and places
// on the view, and the recorded generator.
uint32_t Digest() {
    uint32_t h = FNV_BASIS;
    for (int s = 0; s < OBJECT_SLOTS; ++s) {
        if (aeObjectClass[s] == CLASS_FREE) continue; // a free slot keeps what it last held
        h = fnv1a(&s, sizeof s, h);
        h = fnv1a(&aeObjectClass[s], sizeof aeObjectClass[s], h);
        h = fnv1a(&aShipPosition[s], sizeof aShipPosition[s], h);
        h = fnv1a(&aShipVelocity[s], sizeof aShipVelocity[s], h);
        h = fnv1a(&aShipForwardVector[s], sizeof aShipForwardVector[s], h);
        h = fnv1a(&aShipUpVector[s], sizeof aShipUpVector[s], h);
        h = fnv1a(&anShipSpeed[s], sizeof anShipSpeed[s], h);
        h = fnv1a(&asObjectScreenX[s], sizeof asObjectScreenX[s], h);
    }
    const uint32_t random = GetSimRandomState();
    return fnv1a(&random, sizeof random, h);
}

TEST_F(NblFlightStep, TheSameSeedAndInputGiveTheSameStepsWhateverIsDrawnBetween) {
    struct Input {
        std::vector<int> keys;
        uint32_t buttons;
    };
    std::vector<Input> script;
    for (int i = 0; i < 60; ++i) {
        Input in;
        if (i % 7 < 3) in.keys.push_back(NBL_SCANCODE_EQUALS);
        if (i % 11 == 4) in.keys.push_back(NBL_SCANCODE_SPACE);
        if (i % 13 == 5) in.buttons = NBL_POINTER_LEFT | NBL_POINTER_RIGHT;
        if (i >= 30 && i < 40) in.keys.push_back(NBL_SCANCODE_TAB);
        script.push_back(in);
    }
    auto fly = [&](int draws_between, int view) {
        Begin(11);
        nSelectedGunClass = -1;
        SelectNextGun();
        SelectNextMissile(-1);
        nbl_set_view(view);
        std::vector<uint32_t> digests;
        for (const Input& in : script) {
            Step(in.keys, in.buttons);
            digests.push_back(Digest());
            for (int d = 0; d < draws_between; ++d)
                nbl_project_objects();
        }
        return digests;
    };
    const std::vector<uint32_t> first = fly(0, 4);
    EXPECT_EQ(fly(0, 4), first) << "a second run of the same input";
    EXPECT_EQ(fly(2, 4), first) << "projections between the steps, as the drawing makes them";
    EXPECT_NE(fly(0, 14), first) << "the digest sees the camera";
}

// The music's one say in the flight: at a new mission nav point holding the other side, its song
// is drawn from the simulation's generator, and only while there is music. Elsewhere a flight
// with a SoundFont and one without step alike.
TEST_F(NblFlightStep, MusicChangesTheFlightOnlyByItsSongsDrawAtANavPointOfTheOtherSide) {
    struct Flight {
        std::vector<uint32_t> digests, random;
    };
    auto fly = [&](bool music, bool enemy_nav) {
        Begin(31);
        auto log = std::make_shared<RecordingSynth::Log>();
        if (music) {
            EXPECT_EQ(nbl_music_load_with(std::make_unique<RecordingSynth>(log)), 0);
        }
        Flight f;
        for (int i = 0; i < 24; ++i) {
            if (enemy_nav && i == 10) {
                // The wing flies on to a mission nav point where an enemy waits.
                aMissionShip[31].side = 1;
                aMissionShip[31].state = 0;
                aMissionNavPoint[2].ships[9] = 31;
                aMissionNavPoint[2].position = aShipPosition[0];
                aMissionNavPoint[2].position.z += 10000 * U; // outside the carrier's area
                aShipPosition[0] = aMissionNavPoint[2].position;
                sCurrentMissionNav = 2;
            }
            Step({NBL_SCANCODE_EQUALS});
            f.digests.push_back(Digest());
            f.random.push_back(GetSimRandomState());
        }
        nbl_music_unload();
        return f;
    };
    const Flight silent = fly(false, false);
    EXPECT_EQ(fly(true, false).digests, silent.digests) << "no draw of the music's";

    const Flight without = fly(false, true), with = fly(true, true);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(with.digests[size_t(i)], without.digests[size_t(i)]) << i;
    uint32_t one_more = without.random[10];
    StepRandomLcg(&one_more);
    EXPECT_EQ(with.random[10], one_more) << "the song's draw, the last of the step";
}

} // namespace
