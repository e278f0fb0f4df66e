/*
 * Runs the flight simulation in small pieces: a test writes the global object arrays directly,
 * calls a step or query function, and compares the arrays, and often the number of random draws,
 * with values worked out by hand. LoopState supplies empty slots and a generator with a known
 * seed; the animation, engine and jump fixtures build on it with a class table or a prepared ship.
 * LoopScreen starts from ScreenTest instead and owns a drawing buffer, and LoopFlight adds a
 * mission so that FlySpace can run from start to end. Because the state is global, several tests
 * put values such as the view mode or the flash colour back themselves.
 */
#include "flight/flight_loop.h"

#include "coop/coop_services.h"
#include "coop/recorder.h"
#include "engine/colors.h"
#include "engine/viewport.h"
#include "flight/ai_maneuver.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/flight_keys.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/projection.h"
#include "flight/ship_upkeep.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "flight/views.h"
#include "flight/weapons.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/standin_log.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "tests/engine/raster_fixture.h"
#include "tests/flight/draw_count.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sdl_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Positions, velocities and set speeds are multiplied by this, so 20 units are 5120. Nav point
// radii, class top speeds and the results of DistanceToMissionNavPoint are in whole units and are
// not.
constexpr int32_t U = 256; // one unit, 8.8
constexpr int VUZEDA = 0;  // top speed 42, acceleration 819, hull 5
constexpr int CARRIER = 8;
constexpr int ASTEROID = 34;
constexpr int JUMP_FLASH = 57;

// The slots cleared, the recorded generator seeded and counting its draws.
class LoopState : public GameStateTest {
  protected:
    // The order matters: the slots are emptied and the generator reset before it is seeded, and
    // the draw count is taken last, so that draws made during the setup do not show up in a test's
    // own count.
    void SetUp() override {
        GameStateTest::SetUp();
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
        StartSimRandom(7);
        TakeDrawCount();
        nSpaceFrame = 0;
        nDrawnFrames = 0;
        nArcadeState = 0;
        nWingmanSlot = -1;
        nPlayerMissileSlot = -1;
        bLandingCleared = 0;
        bSimulatorMode = 0;
        nAutopilotState = 0;
        std::memset(aMissionShip, 0, sizeof aMissionShip);
    }
    void TearDown() override {
        ClearAllObjectSlots();
        unsetenv("SR1_PRISM_FLIGHT_TRACE");
        ResetSimRandomForTest();
        // LoopAnimation points aShipClass at a table inside the fixture object, which is gone
        // after the test, so the pointer has to return to the constant table here.
        aShipClass = kShipClassTable;
        GameStateTest::TearDown();
    }
    // Puts an object in a slot with no life counter running, off the screen and, for a ship slot,
    // without a maneuver. A test that needs a counter or a visible object must write it after this
    // call, which would overwrite it.
    static void Place(int slot, int type, FixedVector position = {0, 0, 0}) {
        PlaceObject(slot, {.row = type, .position = position});
        asObjectCounter[slot] = -1;
        asObjectScreenX[slot] = OFF_SCREEN;
        // The maneuver is written for slots 0 to 11 alone; the later slots used here hold debris,
        // shots, mines and flashes.
        if (slot < 12) aeShipManeuver[slot] = -1;
    }
    // Occupies the whole range in which effects look for a free slot, so that a test can see what
    // happens when the search fails. The asteroids stand 100000 units off, far from the ships the
    // tests place near the origin.
    static void FillOtherSlots() {
        for (int slot = FIRST_OTHER_SLOT; slot <= LAST_OBJECT_SLOT; ++slot)
            Place(slot, ASTEROID, {0, 0, 100000 * U});
    }
};

// ---- The frame sequence ----

// A class table of our own whose row 48 plays the script under test.
class LoopAnimation : public LoopState {
  protected:
    // The rows are copied so that a test can rewrite row 48 without touching the constant table
    // that the other tests read.
    void SetUp() override {
        LoopState::SetUp();
        std::copy(kShipClassTable, kShipClassTable + SHIP_CLASS_ROWS, rows_);
        aShipClass = rows_;
    }
    // Gives the row its script and its delay, which for an animated object is kept in max_pitch,
    // and makes SLOT an object of that row. Step, timer, frame and size are left for the test to
    // set.
    void Play(const int32_t* script, int16_t delay) {
        rows_[48].sequence = script;
        rows_[48].max_pitch = delay;
        aeObjectClass[SLOT] = 5;
        aeObjectType[SLOT] = 48;
    }
    static constexpr int SLOT = 20;
    ShipClass rows_[SHIP_CLASS_ROWS];
};

// Plays one script word per case and checks the fields it changes. In 0x45 the low six bits give
// frame 5, and the flip goes to 0 although bit 6 is set. In 0x482 the low six bits give 2, so a
// size of 1024 grows by 1024 x 2 / 64 = 32, and bits 6-7 hold 2, stored as flip 32. In 0x804 they
// give 4, so the size shrinks by 64.
TEST_F(LoopAnimation, ScriptCommands) {
    static const int32_t frame[] = {0x45, 0xA000};
    static const int32_t grow[] = {0x482, 0xA000};
    static const int32_t shrink[] = {0x804, 0xA000};
    // Starting at step 1 the script meets 0x9000, whose low bits name entry 0. That entry is
    // played in the same step, so the frame becomes 3 and the next step is 1 again, with no delay
    // spent on the jump itself.
    static const int32_t jump[] = {0x03, 0x9000, 0xA000};
    static const int32_t end[] = {0xA000};
    struct Case {
        const char* name;
        const int32_t* script;
        int16_t step;
        int16_t frame, flip, step_after;
        uint16_t size_after;
        bool removed;
    };
    const Case cases[] = {
        {"frame: low 6 bits, flip cleared", frame, 0, 5, 0, 1, 1024, false},
        {"grow by 2/64, bits 6-7 the flip", grow, 0, 0, 32, 1, 1024 + 2 * 16, false},
        {"shrink by 4/64", shrink, 0, 0, 0, 1, 1024 - 4 * 16, false},
        {"jump plays its target at once", jump, 1, 3, 0, 1, 1024, false},
        {"end removes the object", end, 0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        Play(c.script, 2);
        asObjectAnimStep[SLOT] = c.step;
        // A timer of 1 runs out in this step, so the entry is played now and the reload to the
        // row's delay of 2 can be checked.
        asObjectFrameTimer[SLOT] = 1;
        asObjectSpriteFrame[SLOT] = 0;
        // The flip starts at a value that no case expects, so a command that left it alone would
        // be noticed. The frame starts at 0, and the grow and shrink cases expect it to stay
        // there.
        asObjectSpriteFlip[SLOT] = 48;
        asObjectDrawSize[SLOT] = 1024;
        StepAnimation(SLOT);
        // The end command frees the slot, so its other fields have no meaning afterwards and are
        // not compared.
        if (c.removed) {
            EXPECT_EQ(aeObjectClass[SLOT], CLASS_FREE) << c.name;
            continue;
        }
        EXPECT_EQ(asObjectSpriteFrame[SLOT], c.frame) << c.name;
        EXPECT_EQ(asObjectSpriteFlip[SLOT], c.flip) << c.name;
        EXPECT_EQ(asObjectAnimStep[SLOT], c.step_after) << c.name;
        EXPECT_EQ(asObjectDrawSize[SLOT], c.size_after) << c.name;
        EXPECT_EQ(asObjectFrameTimer[SLOT], 2) << c.name << ": the delay reloads";
    }
}

// With a timer of 3 the first two steps bring it to 2 and 1 and leave frame 1 standing; the third
// brings it to 0 and plays frame 7. A row without a script returns before the countdown, so its
// timer stays at 1 and the object is kept.
TEST_F(LoopAnimation, DelayHoldsTheEntryAndNoScriptDoesNothing) {
    static const int32_t frame[] = {0x07, 0xA000};
    Play(frame, 3);
    asObjectAnimStep[SLOT] = 0;
    asObjectFrameTimer[SLOT] = 3;
    asObjectSpriteFrame[SLOT] = 1;
    StepAnimation(SLOT);
    StepAnimation(SLOT);
    EXPECT_EQ(asObjectSpriteFrame[SLOT], 1);
    StepAnimation(SLOT);
    EXPECT_EQ(asObjectSpriteFrame[SLOT], 7);

    Play(nullptr, 3);
    asObjectFrameTimer[SLOT] = 1;
    StepAnimation(SLOT);
    EXPECT_EQ(aeObjectClass[SLOT], 5);
    EXPECT_EQ(asObjectFrameTimer[SLOT], 1);
}

// ---- The engine ----

class LoopEngine : public LoopState {
  protected:
    // A full tank makes the fuel used readable as a difference from 100000, and the acceleration
    // is read from the placed ship so that the expected changes follow the class table.
    void SetUp() override {
        LoopState::SetUp();
        Place(SHIP, VUZEDA);
        aeSpecialManeuver[SHIP] = -1;
        anShipFuel[SHIP] = 100000;
        accel_ = GetShipAcceleration(SHIP);
    }
    static constexpr int SHIP = 1;
    int32_t accel_ = 0;
};

// The velocity moves toward the wanted one by at most m per step: 1.5 a straight ahead, 0.5 a
// straight back (a doubled on afterburner and braking), less the 1/256 steps of the fraction.
TEST_F(LoopEngine, ManeuverCases) {
    // The last field gives the largest change of velocity in halves of the acceleration, to stay
    // in whole numbers: 3 for plain flight (1.5 a), 6 for the afterburner (1.5 x 2a) and 2 for
    // braking (0.5 x 2a). With an acceleration of 819 these are 1228, 2457 and 819. A maneuver
    // with timer 1 ends before the engine acts, so its row expects the fuel, heat and pull of
    // plain flight.
    struct Case {
        const char* name;
        int32_t sm;
        int16_t timer;
        int32_t speed_units;
        int32_t start_vz;
        // expected
        int32_t sm_after;
        int16_t timer_after;
        int32_t fuel_used;
        int8_t heat;
        int32_t wanted_vz;
        int32_t m_in_half_accels;
    };
    // Twice the top speed in 8.8 plus 40 units: 42 x 512 + 10240 = 31744, which is 124 units.
    const int32_t burn = aShipClass[VUZEDA].top_speed * 512 + 10240;
    const Case cases[] = {
        {"plain", -1, 0, 20, 0, -1, 0, 0, 2, 20 * U, 3},
        {"afterburner", SPECIAL_AFTERBURNER, 5, 20, 0, SPECIAL_AFTERBURNER, 4, 200, 3, burn, 6},
        {"afterburner runs out", SPECIAL_AFTERBURNER, 1, 20, 0, -1, 0, 0, 2, 20 * U, 3},
        {"braking", SPECIAL_BRAKING, 5, 20, 40 * U, SPECIAL_BRAKING, 4, 140, 2, 0, 2},
        {"braking runs out", SPECIAL_BRAKING, 1, 40, 0, -1, 0, 0, 2, 40 * U, 3},
    };
    for (const Case& c : cases) {
        // Runs the whole setup again, so that each case starts from an unmoved ship, a full tank
        // and a draw count of zero.
        SetUp();
        aeSpecialManeuver[SHIP] = c.sm;
        asShipAfterburnerTimer[SHIP] = c.timer;
        anShipSpeed[SHIP] = c.speed_units * U;
        aShipVelocity[SHIP] = {0, 0, c.start_vz};
        acShipEngineHeat[SHIP] = 0;
        MoveObject(SHIP);
        EXPECT_EQ(aeSpecialManeuver[SHIP], c.sm_after) << c.name;
        // Once the maneuver has ended its timer is no longer read as a countdown, so it is
        // compared just while the maneuver lasts.
        if (c.sm_after != -1) {
            EXPECT_EQ(asShipAfterburnerTimer[SHIP], c.timer_after) << c.name;
        }
        EXPECT_EQ(100000 - anShipFuel[SHIP], c.fuel_used) << c.name;
        EXPECT_EQ(acShipEngineHeat[SHIP], c.heat) << c.name;
        // The change must point along the gap and lie just below m. For the plain case the gap is
        // 5120 and m is 1228 with an acceleration of 819; a fraction rounded down to 61/256 gives
        // 1220. The rounding can lose up to gap / 256 = 20, hence the lower bound of 1228 - 20 - 2
        // = 1206.
        const int32_t gap = c.wanted_vz - c.start_vz;
        const int32_t change = aShipVelocity[SHIP].z - c.start_vz;
        const int32_t m = c.m_in_half_accels * accel_ / 2;
        EXPECT_EQ(change > 0, gap > 0) << c.name << ": toward the wanted velocity";
        EXPECT_LE(std::abs(change), m) << c.name;
        EXPECT_GT(std::abs(change), m - std::abs(gap) / 256 - 2) << c.name;
        EXPECT_EQ(aShipVelocity[SHIP].x, 0) << c.name;
        // The ship started at the origin, so this also fixes the order: the velocity is changed
        // first and the ship then moves by the new one.
        EXPECT_EQ(aShipPosition[SHIP].z, aShipVelocity[SHIP].z) << c.name << ": moved by it";
        EXPECT_EQ(TakeDrawCount(), 0) << c.name;
    }
}

TEST_F(LoopEngine, AvoidingShipsAccelerateAtLeast1280) {
    // The test proves something only while the class accelerates more slowly than the floor; with
    // a faster class the floor would not come into play.
    ASSERT_LT(accel_, 1280);
    anShipAiFlags[SHIP] = AI_FLAG_AVOIDING;
    anShipSpeed[SHIP] = 40 * U;
    MoveObject(SHIP);
    // The floor of 1280 with the straight-ahead factor 1.5 gives 1920. The gap is 40 units, so the
    // rounding of the fraction may take off up to 40, and the change has to be above 1878.
    const int32_t change = aShipVelocity[SHIP].z;
    EXPECT_LE(change, 1920);
    EXPECT_GT(change, 1920 - 40 * U / 256 - 2);
    anShipAiFlags[SHIP] = 0;
}

// On afterburner the engine pulls toward twice the class top speed plus 40 units: a ship a
// little short of it reaches it exactly, one a little past it drops back to it.
TEST_F(LoopEngine, AfterburnerPullsTowardTwiceTheTopSpeedPlusForty) {
    // The wanted speeds are written out from the top speeds 42, 48 and 28 instead of being read
    // from the class table, so a changed table row shows up here as well as a changed formula.
    struct Case {
        int type;
        int32_t wanted_units; // 2 x top speed + 40
        int32_t start_offset; // 8.8, well inside one step's change
    };
    const Case cases[] = {
        {VUZEDA, 2 * 42 + 40, -100},
        {VUZEDA, 2 * 42 + 40, 100},
        {9, 2 * 48 + 40, -100},
        {13, 2 * 28 + 40, 60},
    };
    for (const Case& c : cases) {
        SetUp();
        // The setup has placed a VUZEDA, so the ship is placed again with the row under test, and
        // the fuel and maneuver are set after that.
        Place(SHIP, c.type);
        anShipFuel[SHIP] = 100000;
        aeSpecialManeuver[SHIP] = SPECIAL_AFTERBURNER;
        asShipAfterburnerTimer[SHIP] = 5;
        anShipSpeed[SHIP] = 10 * U; // the set speed plays no part while burning
        aShipVelocity[SHIP] = {0, 0, c.wanted_units * U + c.start_offset};
        MoveObject(SHIP);
        // The start lies 60 or 100 from the goal, less than one step's limit. The engine then
        // covers the whole gap instead of a rounded fraction of it, which is why the result has to
        // be exact.
        EXPECT_EQ(aShipVelocity[SHIP].z, c.wanted_units * U)
            << "type " << c.type << " from " << c.start_offset;
        EXPECT_EQ(aShipVelocity[SHIP].x, 0);
    }
}

// One draw per step decides whether the slide goes on, so both outcomes are accepted and the test
// does not depend on what the seed yields. The velocity lies across the nose: an engine at work
// would shrink x and build up z. The heat tells the two apart, falling to 0 while sliding and
// standing at 2 once the engine runs.
TEST_F(LoopEngine, SlidingKeepsItsVelocityAndDrawsOnce) {
    aeSpecialManeuver[SHIP] = SPECIAL_SLIDING;
    anShipSpeed[SHIP] = 20 * U;
    aShipVelocity[SHIP] = {5 * U, 0, 0};
    acShipEngineHeat[SHIP] = 2;
    MoveObject(SHIP);
    EXPECT_EQ(TakeDrawCount(), 1);
    if (aeSpecialManeuver[SHIP] == SPECIAL_SLIDING) {
        EXPECT_EQ(aShipVelocity[SHIP].x, 5 * U);
        EXPECT_EQ(aShipVelocity[SHIP].z, 0);
        EXPECT_EQ(acShipEngineHeat[SHIP], 0);
    } else {
        EXPECT_EQ(acShipEngineHeat[SHIP], 2) << "the slide ended, so the engine ran";
    }
    // Holds in both outcomes, since the ship moves by whatever velocity the step left it with.
    EXPECT_EQ(aShipPosition[SHIP].x, aShipVelocity[SHIP].x);
}

TEST_F(LoopEngine, StoppingHoldsTheVelocityAtTheSetSpeedAndEndsAtZero) {
    aeSpecialManeuver[SHIP] = 6;
    anShipSpeed[SHIP] = 30 * U;
    aShipVelocity[SHIP] = {0, 0, 30 * U};
    // The bound of 200 steps turns a maneuver that does not end into a failed check below instead
    // of an endless loop. During the stop the length of the velocity follows the falling set speed
    // within 4/256 of a unit.
    for (int step = 0; step < 200 && aeSpecialManeuver[SHIP] == 6; ++step) {
        MoveObject(SHIP);
        EXPECT_NEAR(VecLength(aShipVelocity[SHIP]), anShipSpeed[SHIP], 4);
    }
    EXPECT_EQ(anShipSpeed[SHIP], 0);
    EXPECT_EQ(aeSpecialManeuver[SHIP], -1);
    EXPECT_EQ(TakeDrawCount(), 0);
}

// In tactic 1 the missile still drifts with the velocity it was given. Its set speed of 100 units
// would pull it along z if the engine ran, so an unchanged y and a z of 0 show that the engine was
// skipped while the movement was not.
TEST_F(LoopEngine, MissileLeavingItsLauncherHasNoEngine) {
    Place(2, 28);
    aeShipTactic[2] = 1;
    aeSpecialManeuver[2] = -1;
    anShipSpeed[2] = 100 * U;
    aShipVelocity[2] = {0, 3 * U, 0};
    MoveObject(2);
    EXPECT_EQ(aShipVelocity[2].y, 3 * U);
    EXPECT_EQ(aShipVelocity[2].z, 0);
    EXPECT_EQ(aShipPosition[2].y, 3 * U);
}

// ---- Life counters ----

TEST_F(LoopState, LifecyclesByClass) {
    // Each case is one object and one lifecycle step. The end differs by class: a gun shot at 1
    // reaches 0 and goes within the step, debris goes when the step finds it at 0 or -1, and an
    // engine flare goes whatever its counter holds. An asteroid ignores the counter.
    struct Case {
        const char* name;
        int type;
        int16_t counter;
        bool removed;
    };
    const Case cases[] = {
        {"debris counts down", 41, 2, false},
        {"debris at 0 goes next step", 41, 0, true},
        {"endless debris goes at once", 41, -1, true},
        {"engine flare goes at once", TYPE_ENGINE_FLARE, 5, true},
        {"gun shot counts down", 24, 3, false},
        {"gun shot at its range", 24, 1, true},
        {"asteroid stays", ASTEROID, 1, false},
    };
    for (const Case& c : cases) {
        Place(20, c.type);
        asObjectCounter[20] = c.counter;
        UpdateObjectLifecycles();
        EXPECT_EQ(aeObjectClass[20] == CLASS_FREE, c.removed) << c.name;
        RemoveObject(20);
    }
}

TEST_F(LoopState, MinesArmAndGoOffAtTheEndOfTheirLife) {
    Place(20, 33);
    // Arming delay and life run down side by side, both from 2. The first step leaves a live mine
    // with delay 1; the second brings the life to 0. The check asks just that the slot is no
    // longer a mine, since an explosion may take its place.
    acObjectArmDelay[20] = 2;
    asObjectCounter[20] = 2;
    UpdateObjectLifecycles();
    EXPECT_EQ(acObjectArmDelay[20], 1);
    EXPECT_EQ(aeObjectClass[20], CLASS_MINE);
    UpdateObjectLifecycles();
    EXPECT_NE(aeObjectClass[20], CLASS_MINE) << "at 0 the mine goes off";
}

TEST_F(LoopState, DestroyedShipsEndAtCounterZero) {
    // A fighter breaks up into debris; a capital ship bursts at 7 and is freed at 0.
    Place(2, VUZEDA);
    // With the counter at 1 a single step takes the fighter to 0, which frees its slot and puts
    // debris in the first slot for other objects.
    aeSpecialManeuver[2] = SPECIAL_DYING;
    asObjectCounter[2] = 1;
    UpdateObjectLifecycles();
    EXPECT_EQ(aeObjectClass[2], CLASS_FREE);
    EXPECT_NE(aeObjectClass[FIRST_OTHER_SLOT], CLASS_FREE) << "its debris";

    ClearAllObjectSlots();
    Place(3, 4); // Zarova
    aeSpecialManeuver[3] = SPECIAL_DYING;
    // The first step takes the counter from 8 to 7, where the burst fills an effect slot while the
    // ship itself remains. Seven more steps take it from 7 to 0, and the last one frees the ship.
    asObjectCounter[3] = 8;
    UpdateObjectLifecycles();
    EXPECT_NE(aeObjectClass[FIRST_OTHER_SLOT], CLASS_FREE) << "the burst at counter 7";
    EXPECT_EQ(aeObjectClass[3], CLASS_CAPITAL);
    for (int step = 0; step < 7; ++step)
        UpdateObjectLifecycles();
    EXPECT_EQ(aeObjectClass[3], CLASS_FREE);
}

// A burning capital ship keeps drawing for secondary puffs until a draw of 50 or more, also
// when no slot is free for a puff: only the puff is skipped.
TEST_F(LoopState, SecondaryPuffDrawsGoOnWithoutFreeSlots) {
    // A seed whose first two draws fall below 50: three draws in all.
    uint32_t seed = 1;
    // Replays the puff loop on a copy of the state and returns how many draws it takes, the ending
    // one included. A draw gives 0 to 100 after the remainder; for 12, 40, 77 the loop counts two
    // draws below 50 and the third that ends it, so 3.
    auto loop_draws = [](uint32_t state) {
        int n = 1;
        while (StepRandomLcg(&state) % 101 < 50)
            ++n;
        return n;
    };
    // Looks for the first seed that goes round the loop at least twice. A loop that stopped at the
    // first failed slot search would draw less often and be caught.
    while (loop_draws(seed) < 3)
        ++seed;
    // Starts the generator over with the chosen seed in the same order as the fixture does, so
    // that the count below covers the lifecycle step alone.
    ResetSimRandomForTest();
    setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
    StartSimRandom(seed);
    TakeDrawCount();
    Place(3, 4); // Zarova
    aeSpecialManeuver[3] = SPECIAL_DYING;
    asObjectCounter[3] = 12; // not the break-up at 7
    FillOtherSlots();
    UpdateObjectLifecycles();
    EXPECT_EQ(TakeDrawCount(), loop_draws(seed)) << "seed " << seed;
    // The asteroids must all still be there: a puff may not push out an object to make room for
    // itself.
    for (int slot = FIRST_OTHER_SLOT; slot <= LAST_OBJECT_SLOT; ++slot)
        EXPECT_EQ(aeObjectType[slot], ASTEROID) << slot;
}

TEST_F(LoopState, MissileLaunchTurnsIntoFlightThenRunsOut) {
    Place(2, 29); // Zodarev HS
    aeShipTactic[2] = 1;
    // The launch phase ends as its counter goes from 1 to 0. The same counter is then loaded with
    // the class's fuel and measures the flight, so it has two meanings depending on the tactic.
    // The arming delay already runs during the launch, from 3 to 2.
    asObjectCounter[2] = 1;
    acObjectArmDelay[2] = 3;
    UpdateObjectLifecycles();
    EXPECT_EQ(aeShipTactic[2], 4);
    EXPECT_EQ(asObjectCounter[2], aShipClass[29].fuel);
    EXPECT_EQ(acObjectArmDelay[2], 2);
    asObjectCounter[2] = 1;
    UpdateObjectLifecycles();
    EXPECT_NE(aeObjectClass[2], CLASS_MISSILE) << "under way, its time ran out";
}

TEST_F(LoopState, ViraDfKeepsOnlyItsForwardVelocityOnceUnderWay) {
    Place(2, 28);
    aeShipTactic[2] = 1;
    asObjectCounter[2] = 0;
    // The nose points along z, so the 7 units sideways are dropped and the 9 units forward are
    // kept. The small tolerances, in 1/256 of a unit, cover the rounding of the fixed-point
    // projection.
    aShipVelocity[2] = {7 * U, 0, 9 * U};
    UpdateObjectLifecycles();
    EXPECT_NEAR(aShipVelocity[2].x, 0, 2);
    EXPECT_NEAR(aShipVelocity[2].z, 9 * U, 4);
}

// ---- Landing ----

TEST_F(LoopState, LandingGapAndFacing) {
    // Each limit is tested on both sides. A gap of 699 lands and 700 does not. For the facing, 195
    // x 100 >> 8 = 76 lands and 194 x 100 >> 8 = 75 does not, so the facing has to be above 75. A
    // special maneuver rules out a landing even when both fit.
    struct Case {
        int16_t gap;
        int32_t forward_z; // the player's nose: facing = forward_z x 100 >> 8
        int32_t special;
        bool lands;
    };
    const Case cases[] = {
        {699, 256, -1, true},
        {700, 256, -1, false},
        {699, 195, -1, true},
        {699, 194, -1, false},
        {699, 256, SPECIAL_AFTERBURNER, false},
    };
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        nArcadeState = 0;
        // Reset for each case, so that the slot check below cannot pass on the carrier found by
        // the case before.
        nCarrierSlot = -1;
        Place(0, VUZEDA);
        Place(3, CARRIER, {0, 0, c.gap * U});
        // With both radii at 0 the gap between the hulls equals the distance between the centres,
        // so c.gap can be used as the position directly.
        asObjectRadius[0] = 0;
        asObjectRadius[3] = 0;
        aShipForwardVector[0] = {0, 0, c.forward_z};
        aeSpecialManeuver[0] = c.special;
        bLandingCleared = 1;
        UpdateObjectLifecycles();
        EXPECT_EQ(nArcadeState == ARCADE_LANDED, c.lands) << c.gap << " " << c.forward_z;
        EXPECT_EQ(nCarrierSlot, c.lands ? 3 : -1);
    }
    // Without clearance nothing lands.
    ClearAllObjectSlots();
    nArcadeState = 0;
    Place(0, VUZEDA);
    Place(3, CARRIER, {0, 0, 100 * U});
    bLandingCleared = 0;
    UpdateObjectLifecycles();
    EXPECT_EQ(nArcadeState, 0);
}

// ---- Damage grade ----

TEST_F(LoopState, RatePlayerDamageGrades) {
    // The comments in the case names give the sum s behind the grade: lost armour adds up to 32
    // (half of it 16), each damage point 5, and five hull hits 30. Sums of 0, 16, 50 and 72 must
    // give grades 0 to 3; the exact limits between the grades are not pinned down here.
    struct Case {
        const char* name;
        int armour_percent;
        int8_t hull_hits;
        int16_t damage;
        int16_t grade;
    };
    const Case cases[] = {
        {"undamaged", 100, 0, 0, 0},
        {"half armour: s = 16", 50, 0, 0, 1},
        {"one damage point: s = 5", 100, 0, 1, 1},
        {"four points: s = 20, +30 hull", 100, 5, 4, 2},
        {"no armour, hull gone: s = 32 + 30 + 10", 0, 5, 2, 3},
    };
    for (const Case& c : cases) {
        Place(0, VUZEDA);
        for (int f = 0; f < 4; ++f)
            aasShipArmor[0][f] = int16_t(aShipClass[VUZEDA].armor[f] * c.armour_percent / 100);
        acShipHullHits[0] = c.hull_hits;
        asObjectDamage[0] = c.damage;
        EXPECT_EQ(RatePlayerDamage(), c.grade) << c.name;
    }
}

// Armour and hull strength are what the losses are measured against. With both at 0 there is
// nothing to take a share of, and the grade has to be 0 even though hull hits are recorded.
TEST_F(LoopState, RatePlayerDamageOfATableWithoutArmourOrHull) {
    ShipClass rows[SHIP_CLASS_ROWS];
    std::copy(kShipClassTable, kShipClassTable + SHIP_CLASS_ROWS, rows);
    for (int16_t& a : rows[VUZEDA].armor)
        a = 0;
    rows[VUZEDA].strength = 0;
    aShipClass = rows;
    Place(0, VUZEDA);
    acShipHullHits[0] = 3;
    EXPECT_EQ(RatePlayerDamage(), 0);
    // The table is a local array. TearDown resets the pointer too, but after clearing the slots
    // and after this array has gone, so it is done here.
    aShipClass = kShipClassTable;
}

// ---- Smoke ----

TEST_F(LoopState, SmokeStartsAtHalfTheHullLessOne) {
    // For a hull of 5 this is (5 >> 1) - 1 = 1, so the loop tries a damage of 0, which must not
    // smoke, and of 1, which must.
    const int16_t threshold = int16_t((aShipClass[VUZEDA].strength >> 1) - 1);
    for (int16_t damage : {int16_t(threshold - 1), threshold}) {
        ClearAllObjectSlots();
        Place(1, VUZEDA, {10 * U, 0, 0});
        // Place marks the object as off the screen; a screen position is written so that the ship
        // counts as seen.
        asObjectScreenX[1] = 0;
        asObjectDamage[1] = damage;
        // Smoke comes on drawn frames divisible by 4, so this number has to be a multiple of 4 for
        // the damage to decide the outcome.
        nDrawnFrames = 4;
        StepObjectEffects(1);
        const bool puff = aeObjectClass[FIRST_OTHER_SLOT] != CLASS_FREE;
        EXPECT_EQ(puff, damage >= threshold) << damage;
        if (puff) {
            EXPECT_GE(aeObjectType[FIRST_OTHER_SLOT], 52);
            EXPECT_LE(aeObjectType[FIRST_OTHER_SLOT], 54);
            EXPECT_EQ(acObjectOwner[FIRST_OTHER_SLOT], 1);
            // At the tail: radius 100 behind the nose, within 20 of it.
            EXPECT_NEAR(aShipPosition[FIRST_OTHER_SLOT].z, -100 * U, 20 * U);
            // The count is not taken after the pass without a puff, so the total of 8 also shows
            // that a ship below the limit draws nothing.
            EXPECT_EQ(TakeDrawCount(),
                      6 + 1 + 1); // the jitter (two a component), the row, the sound
        }
    }
}

// The smoke cadence keeps working once the drawn-frame counter passes 32767 and wraps.
TEST_F(LoopState, SmokeCadencePastTheSignedRange) {
    // The four values lie on both sides of the signed limit and of the wrap to 0. 32767 and 65535
    // leave 3 in the low two bits and give no smoke; 32768 and 0 leave 0 and do. The damage of 100
    // is far above the limit, so the frame alone decides.
    for (uint16_t frames : {uint16_t(32767), uint16_t(32768), uint16_t(65535), uint16_t(0)}) {
        ClearAllObjectSlots();
        Place(1, VUZEDA);
        asObjectScreenX[1] = 0;
        asObjectDamage[1] = 100;
        nDrawnFrames = frames;
        StepObjectEffects(1);
        EXPECT_EQ(aeObjectClass[FIRST_OTHER_SLOT] != CLASS_FREE, (frames & 3) == 0) << frames;
    }
}

// ---- Periodic checks past 32767 steps ----

TEST_F(LoopState, NavPointCheckKeepsItsCadencePastTheSignedRange) {
    std::memset(aMissionNavPoint, 0, sizeof aMissionNavPoint);
    aMissionNavPoint[2].type = NAV_TYPE_AREA;
    aMissionNavPoint[2].radius = 5000;
    Place(0, VUZEDA);
    int entered = 0;
    // The 70 steps run from 32760 to 32829 and hold two multiples of 32. Stored in 16 signed bits,
    // 32768 becomes -32768, and the check still has to come round there. The player stands at the
    // origin inside nav area 2, so a check that runs finds it.
    for (int32_t frame = 32760; frame < 32760 + 70; ++frame) {
        nSpaceFrame = int16_t(uint16_t(frame));
        // Cleared before each step, so a 2 afterwards means that the check ran in this very step
        // and is not left over from an earlier one.
        sCurrentMissionNav = 0;
        RunPeriodicFlightChecks();
        if (sCurrentMissionNav == 2) {
            ++entered;
            EXPECT_EQ(frame % 32, 0) << frame;
        }
    }
    EXPECT_EQ(entered, 2); // 32768 and 32800
}

TEST_F(LoopState, StepCounterWrapsAndKeepsCounting) {
    // One step past 32767 gives the bit pattern of 32768 when read unsigned; -1 is the pattern of
    // 65535, and one step later the counter is back at 0.
    nSpaceFrame = int16_t(32767);
    nCockpitArtOff = 0;
    SimulateSpaceStep();
    EXPECT_EQ(uint16_t(nSpaceFrame), 32768u);
    nSpaceFrame = int16_t(-1);
    SimulateSpaceStep();
    EXPECT_EQ(nSpaceFrame, 0);
}

// The steps run before a flight are counted once each, under the function that asked for them:
// the scene step's own steps under RunSpaceFrame, a direct step under its caller.
TEST_F(LoopState, StepsBeforeTheFlightCountOnceUnderTheirCaller) {
    // Drops step counts that earlier work in the same process may have left, which would otherwise
    // appear in the log. The same call at the end keeps this test's steps from the next one.
    replay_reset_state();
    // The three frames count this down from 100 and do not come near a drawn one, so no drawing
    // buffer has to exist.
    sFrameSkipCountdown = 100; // no drawn step: the view is not needed
    for (int i = 0; i < 3; ++i)
        RunSpaceFrame();
    SimulateSpaceStep();
    EXPECT_EQ(nSpaceFrame, 4);
    replay_choose_flight_seed();
    testing::internal::CaptureStderr();
    replay_begin_flight();
    replay_end_flight();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("flight: 3 sim steps before it from RunSpaceFrame\n"), std::string::npos)
        << log;
    // TestBody is the function GoogleTest generates for the body of a test, and so the caller's
    // name for the direct step.
    EXPECT_NE(log.find("flight: 1 sim steps before it from TestBody\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("from SimulateSpaceStep"), std::string::npos) << log;
    size_t lines = 0;
    // Counts the report lines by searching on from just behind the last match. Two lines mean that
    // no further caller is named and that the scene step's inner steps are not listed a second
    // time.
    for (size_t at = log.find("sim steps before it"); at != std::string::npos;
         at = log.find("sim steps before it", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << log;
    replay_reset_state();
}

// ---- Jumps ----

class LoopJumps : public LoopState {
  protected:
    // The values are chosen to be recognisable later: mission ship 5 is where a departure is
    // marked, side 1 is the enemy's, and nav order 3 differs from the ship's row 0, so a test can
    // see when the row is stored over it.
    void SetUp() override {
        LoopState::SetUp();
        Place(SHIP, VUZEDA, {100 * U, 0, 0});
        aShipVelocity[SHIP] = {0, 0, 10 * U};
        asShipMissionShip[SHIP] = 5;
        aeShipSide[SHIP] = 1;
        acShipNavOrder[SHIP] = 3;
    }
    // The parts of a step that act on the flash and the ship.
    static void Step() {
        // Counters run before the effects. MoveObject is not called, so a ship keeps its position
        // through the flash and the tests can compare it exactly.
        UpdateObjectLifecycles();
        for (int slot = 0; slot <= LAST_OBJECT_SLOT; ++slot)
            if (aeObjectClass[slot] >= CLASS_DUST && aeObjectClass[slot] <= 7)
                StepObjectEffects(slot);
    }
    static constexpr int SHIP = 4;
};

// The flash takes the first free effect slot, is owned by the ship and stands at its position,
// while the ship stays a fighter in its own slot. Forty steps are enough for the flash to play
// out, and the ship must outlast it.
TEST_F(LoopJumps, ArrivingShipWithAFreeSlotKeepsItsSlotBesideTheFlash) {
    ShowJumpInFlash(SHIP);
    EXPECT_EQ(aeObjectClass[SHIP], CLASS_FIGHTER);
    EXPECT_EQ(aeObjectType[FIRST_OTHER_SLOT], JUMP_FLASH);
    EXPECT_EQ(acObjectOwner[FIRST_OTHER_SLOT], SHIP);
    EXPECT_EQ(aShipPosition[FIRST_OTHER_SLOT].x, 100 * U);
    EXPECT_EQ(asObjectCounter[SHIP], 6);
    for (int step = 0; step < 40; ++step)
        Step();
    EXPECT_EQ(aeObjectClass[SHIP], CLASS_FIGHTER);
    EXPECT_EQ(aeObjectClass[FIRST_OTHER_SLOT], CLASS_FREE) << "the flash played out";
}

// Without a free slot the ship's own slot has to show the flash. Its row number would be lost by
// that, so it is kept in the nav order, from 3 to 0 here, and read back when the flash ends.
// Position and mission ship come through unchanged.
TEST_F(LoopJumps, ArrivingShipWithEverySlotFullComesBackAsItself) {
    FillOtherSlots();
    ShowJumpInFlash(SHIP);
    EXPECT_EQ(aeObjectType[SHIP], JUMP_FLASH) << "the ship shows the flash itself";
    EXPECT_EQ(acShipNavOrder[SHIP], VUZEDA) << "its row is kept";
    bool back = false;
    for (int step = 0; step < 40 && !back; ++step) {
        Step();
        back = aeObjectClass[SHIP] == CLASS_FIGHTER;
        if (!back) {
            // Until the ship is back its slot must show the flash at every step; a slot freed in
            // between would mean that the ship was lost.
            ASSERT_EQ(aeObjectType[SHIP], JUMP_FLASH) << "it must not vanish, step " << step;
        }
    }
    ASSERT_TRUE(back);
    EXPECT_EQ(aeObjectType[SHIP], VUZEDA);
    EXPECT_EQ(aShipPosition[SHIP].x, 100 * U) << "where it arrived";
    EXPECT_EQ(aeShipManeuver[SHIP], -1);
    EXPECT_EQ(asShipMissionShip[SHIP], 5);
    // Goes on after the return to make sure that no counter or script left over from the flash
    // removes the ship later.
    for (int step = 0; step < 20; ++step)
        Step();
    EXPECT_EQ(aeObjectClass[SHIP], CLASS_FIGHTER) << "and it stays";
}

TEST_F(LoopJumps, JumpShipInGivesTheShipItsTopSpeedAlongItsNose) {
    // Full slots send the ship through the flash in its own slot, the harder of the two ways in,
    // and it still has to end as a fighter.
    FillOtherSlots();
    asShipMaxSpeed[SHIP] = 42;
    JumpShipIn(SHIP);
    EXPECT_EQ(anShipSpeed[SHIP], 42 * U);
    // The velocity of 10 units from the setup is replaced, not added to: 42 x 256 = 10752 along z,
    // where the nose points.
    EXPECT_EQ(aShipVelocity[SHIP].z, 42 * U);
    EXPECT_EQ(aeShipGoal[SHIP], 0) << "an enemy patrols";
    for (int step = 0; step < 40; ++step)
        Step();
    EXPECT_EQ(aeObjectClass[SHIP], CLASS_FIGHTER);
}

TEST_F(LoopJumps, LeavingShipShrinksThenIsMarkedLeft) {
    asObjectDrawSize[SHIP] = 1024;
    ShowJumpOutFlash(SHIP);
    EXPECT_EQ(aeShipManeuver[SHIP], 1);
    std::vector<uint16_t> sizes;
    // Each step halves the size: 512, 256, 128, 64, 32. The sixth step takes the ship out of the
    // fighter class, and its size is recorded as well, hence six entries with 1024 >> 5 = 32 at
    // index 4. The bound of 20 ends the loop if the ship does not leave.
    while (aeObjectClass[SHIP] == CLASS_FIGHTER && sizes.size() < 20) {
        UpdateObjectLifecycles();
        sizes.push_back(asObjectDrawSize[SHIP]);
    }
    EXPECT_EQ(sizes.size(), 6u);
    EXPECT_EQ(sizes[4], 1024 >> 5);
    EXPECT_EQ(aMissionShip[5].state, 2);
}

TEST_F(LoopJumps, LeavingShipWithEverySlotFullIsMarkedLeftAndGoes) {
    FillOtherSlots();
    // An arriving ship that shows its own flash comes back when the flash ends. A departing one
    // uses the same slot in the same way, so its owner field must not be able to pass it off as an
    // arrival.
    acObjectOwner[SHIP] = SHIP; // even a ship that owns itself does not come back
    ShowJumpOutFlash(SHIP);
    // With no room for a separate flash the ship is marked as left at once, since its slot is
    // already given over to the flash and there is no shrinking phase to wait for.
    EXPECT_EQ(aMissionShip[5].state, 2);
    EXPECT_EQ(aeObjectType[SHIP], JUMP_FLASH);
    for (int step = 0; step < 60 && aeObjectClass[SHIP] != CLASS_FREE; ++step) {
        Step();
        ASSERT_NE(aeObjectClass[SHIP], CLASS_FIGHTER);
    }
    EXPECT_EQ(aeObjectClass[SHIP], CLASS_FREE);
}

TEST_F(LoopJumps, NeutralLeavingShipIsNotMarked) {
    // Side 2 goes through the same departure; eight steps are more than the six it takes to
    // vanish, and the mission entry keeps the 0 written by the fixture.
    aeShipSide[SHIP] = 2;
    ShowJumpOutFlash(SHIP);
    for (int step = 0; step < 8; ++step)
        UpdateObjectLifecycles();
    EXPECT_EQ(aeObjectClass[SHIP], CLASS_FREE);
    EXPECT_EQ(aMissionShip[5].state, 0);
}

// ---- Nav points ----

TEST_F(LoopState, NavPointQueries) {
    std::memset(aMissionNavPoint, 0, sizeof aMissionNavPoint);
    aMissionNavPoint[1].type = NAV_TYPE_AREA;
    aMissionNavPoint[1].position = {0, 0, 10000 * U};
    aMissionNavPoint[1].radius = 3000;
    aMissionNavPoint[4].type = NAV_TYPE_AREA;
    aMissionNavPoint[4].radius = 3000;
    // The player is 1000 units from point 1 and 9000 from point 4 at the origin, so only the first
    // holds it within its radius of 3000. At 5000 it is 5000 from both and the answer falls back
    // to the current point, 7.
    Place(0, VUZEDA, {0, 0, 9000 * U});
    sCurrentMissionNav = 7;
    EXPECT_EQ(DistanceToMissionNavPoint(0, 1), 1000);
    EXPECT_EQ(FindMissionNavPointAt(0), 1);
    aShipPosition[0] = {0, 0, 5000 * U};
    EXPECT_EQ(FindMissionNavPointAt(0), 7) << "in none: the current one";

    cNavPointCount = 3;
    aNavPoint[0] = {};
    aNavPoint[0].kind = 1;
    aNavPoint[1] = {};
    aNavPoint[1].kind = 0;
    aNavPoint[1].reference = 2;
    aNavPoint[2] = {};
    aNavPoint[2].kind = 0;
    aNavPoint[2].reference = 4;
    // The second argument narrows the search by reference, and -1 accepts any. The first entry of
    // kind 0 is 1, the one with reference 4 is 2, and a kind that is not there gives -1.
    EXPECT_EQ(FindNavPointByKind(0, -1), 1);
    EXPECT_EQ(FindNavPointByKind(0, 4), 2);
    EXPECT_EQ(FindNavPointByKind(3, -1), -1);
    // The count limits the search, not the contents: entry 0 still has kind 1, yet with a count of
    // 0 it is not found.
    cNavPointCount = 0;
    EXPECT_EQ(FindNavPointByKind(1, -1), -1);
}

// ---- Simulator figures and view keys ----

TEST_F(LoopState, WaveTimeAndBonus) {
    sArcadeWave = 2;
    sArcadeLevel = 1;
    // Has to run before the bonus, which includes the time left: 2 x (1000 + 50 + 6400) + 1000 =
    // 15900.
    ResetWaveTime();
    EXPECT_EQ(sArcadeTime, 3200);
    ComputeWaveBonus();
    EXPECT_EQ(nWaveBonus, 2 * (1000 + 50 + 3200 * 2) + 1000);
}

TEST_F(LoopState, NextViewObjectFindsShipsAndStopsAtSlotZero) {
    Place(0, VUZEDA);
    Place(3, VUZEDA);
    Place(7, CARRIER);
    struct Case {
        int8_t from, to;
    };
    // From 0 the view goes to 3, then to the carrier in 7, then round to 0. Starting values
    // outside the ship slots, such as -1 and 40, must also end at slot 0 instead of being used as
    // an index.
    for (Case c : {Case{0, 3}, Case{3, 7}, Case{7, 0}, Case{9, 0}, Case{-1, 0}, Case{40, 0}}) {
        cViewObject = c.from;
        NextViewObject();
        EXPECT_EQ(cViewObject, c.to) << int(c.from);
    }
    // No ship anywhere, the player's slot included: one lap, then slot 0.
    ClearAllObjectSlots();
    cViewObject = 4;
    NextViewObject();
    EXPECT_EQ(cViewObject, 0);
}

TEST_F(LoopState, CapitalViewEnterStepsBackToSlotZeroAndFiresNothing) {
    eViewMode = VIEW_CAPITAL;
    cViewObject = 1;
    for (int press = 0; press < 3; ++press) {
        // The key is written again for each press because the handler replaces it; leaving 28 in
        // place would hand the same key on to whatever reads it next. The view stays at 0 when
        // there is no slot further back.
        cFlightKey = 28;
        HandleCameraKeys();
        EXPECT_EQ(cFlightKey, 41);
    }
    EXPECT_EQ(cViewObject, 0);
    eViewMode = VIEW_FRONT;
}

TEST_F(LoopState, FrameSkipStaysWithinOneToFive) {
    sFramesPerDraw = 1;
    ChangeFrameSkip(-1);
    EXPECT_EQ(sFramesPerDraw, 1);
    // Six steps up from 1 would give 7, so the last two must be held back at 5; the step down at
    // the start is held at 1 in the same way.
    for (int i = 0; i < 6; ++i)
        ChangeFrameSkip(1);
    EXPECT_EQ(sFramesPerDraw, 5);
    sFramesPerDraw = 1;
}

// ---- With the screen: drawing cadence, simulator band, the flight itself ----

class LoopScreen : public ScreenTest {
  protected:
    // This fixture does not come from LoopState, so it clears the slots and seeds the generator
    // itself. The wanted flag has to be set before AllocSpaceBuffer, which otherwise returns 0 and
    // makes no buffer.
    void SetUp() override {
        ScreenTest::SetUp();
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        StartSimRandom(3);
        eViewMode = VIEW_FRONT;
        nSpaceBufferWanted = 1;
        SetViewportClip(&frameViewport, 0, 0, 319, 199);
        ASSERT_EQ(AllocSpaceBuffer(), 1);
        ResetShipOrientation(CAMERA_SLOT);
        asObjectRadius[CAMERA_SLOT] = 1;
        BuildSpriteViewTable();
    }
    void TearDown() override {
        FreeSpaceBuffer();
        nSpaceBufferWanted = 0;
        sFramesPerDraw = 1;
        bSimulatorMode = 0;
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        ScreenTest::TearDown();
    }
};

// RenderSpaceView tells whether the step was drawn. With one drawing in three the first step is
// drawn at once and two are then skipped, and the drawn-frame counter goes up by 3 over the nine
// steps, not by 9.
TEST_F(LoopScreen, FrameSkipThreeDrawsSteps1_4_7) {
    sFramesPerDraw = 3;
    std::vector<int> drawn;
    for (int step = 1; step <= 9; ++step)
        if (RenderSpaceView()) drawn.push_back(step);
    EXPECT_EQ(drawn, (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(nDrawnFrames, 3);
}

TEST_F(LoopScreen, SpaceBufferIsMadeOnceAndOnlyWhenWanted) {
    EXPECT_EQ(AllocSpaceBuffer(), 0) << "it has one already";
    FreeSpaceBuffer();
    EXPECT_EQ(frameViewport.pixels, nullptr);
    nSpaceBufferWanted = 0;
    EXPECT_EQ(AllocSpaceBuffer(), 0);
    EXPECT_EQ(frameViewport.pixels, nullptr);
    CopySpaceToScreen(); // nothing to copy, nothing breaks
    nSpaceBufferWanted = 1;
    EXPECT_EQ(AllocSpaceBuffer(), 1);
    // A new buffer is already filled with the clear colour, so the first copy to the screen shows
    // no old memory.
    EXPECT_EQ(frameViewport.pixels[0], acColorIndex[COLOR_SPACE_CLEAR]);
}

TEST_F(LoopScreen, SimulatorTimeRunsOutOnTheNextFightingFrame) {
    bSimulatorMode = 1;
    // The last tick is used up within this frame: the time goes to 0, the score still gains its
    // point, 10 to 11, and the state changes to dead without waiting for another frame.
    sArcadeTime = 1;
    nArcadeScore = 10;
    EXPECT_EQ(DrawFlightFrame(), 1);
    EXPECT_EQ(sArcadeTime, 0);
    EXPECT_EQ(nArcadeScore, 11);
    EXPECT_EQ(nArcadeState, ARCADE_DEAD);
}

TEST_F(LoopScreen, WaveEndPutsAFarPlayerBackAtTheOrigin) {
    bSimulatorMode = 1;
    sArcadeTime = 500;
    sWaveSet = 2;
    sArcadeWave = 1;
    nWaveBonus = 700;
    nArcadeScore = 0;
    // Two frames remain in the pause. The first just counts down; the second reaches 0, adds the
    // bonus of 700, moves on to wave 2 and puts the player, 12000 units out and so beyond the
    // 10000 limit, back at the origin.
    sWaveEndTimer = 2;
    InitObjectSlot(0, VUZEDA, -1);
    aShipPosition[0] = {12000 * U, 0, 0};
    DrawFlightFrame();
    EXPECT_EQ(sWaveEndTimer, 1);
    EXPECT_EQ(aShipPosition[0].x, 12000 * U);
    EXPECT_EQ(sArcadeTime, 500) << "the clock stands during the pause";
    DrawFlightFrame();
    EXPECT_EQ(sWaveEndTimer, 0);
    EXPECT_EQ(aShipPosition[0].x, 0);
    EXPECT_EQ(nArcadeScore, 700);
    EXPECT_EQ(sArcadeWave, 2);
    EXPECT_EQ(nArcadeState, 0);

    // Without waves the mission is complete instead.
    sWaveSet = -1;
    // One frame is left, so this single call ends the pause. With no wave set the state becomes
    // landed, and 9000 units are within the limit, so the player is not moved.
    sWaveEndTimer = 1;
    aShipPosition[0] = {9000 * U, 0, 0};
    DrawFlightFrame();
    EXPECT_EQ(aShipPosition[0].x, 9000 * U) << "within 10000 it stays";
    EXPECT_EQ(nArcadeState, ARCADE_LANDED);
}

// What a drawn frame moves on of the flight is AdvanceDrawnFrameState's alone: the frames it
// advances without drawing end where the drawn ones do, in the flight and in the simulator's
// clock, score and wave pause.
TEST_F(LoopScreen, FramesAdvancedWithoutDrawingEndAsDrawnOnes) {
    struct Case {
        const char* what;
        int simulator, frames_per_draw, wave_end_timer, wave_set, arcade_time;
    };
    const Case cases[] = {
        {"a flight", 0, 1, 0, -1, 0},
        {"a flight drawing one step in three", 0, 3, 0, -1, 0},
        {"the simulator's clock running out", 1, 1, 0, -1, 3},
        {"the pause after a wave", 1, 1, 3, 2, 500},
        {"the pause after the last wave", 1, 2, 2, -1, 500},
    };
    // The defaulted comparison covers every field, so a value added here is compared without
    // further code. The fields are those a frame may change: clock, score, wave, message, flash,
    // frame counters and the player's position.
    struct Seen {
        int32_t score, state;
        int16_t time, wave, wave_end_timer, message_timer, countdown, flash_red;
        uint16_t drawn;
        int32_t player_x;
        bool operator==(const Seen&) const = default;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Seen> seen[2];
        // Run 0 only advances the state and run 1 draws as well. All starting values are written
        // again for both, since the second run would otherwise begin where the first ended.
        for (int drawing = 0; drawing < 2; ++drawing) {
            bSimulatorMode = c.simulator;
            sFramesPerDraw = int16_t(c.frames_per_draw);
            sFrameSkipCountdown = 1;
            nDrawnFrames = 0;
            sWaveEndTimer = int16_t(c.wave_end_timer);
            sWaveSet = int16_t(c.wave_set);
            sArcadeTime = int16_t(c.arcade_time);
            sArcadeWave = 1;
            nWaveBonus = 700;
            nArcadeScore = 0;
            nArcadeState = ARCADE_FLYING;
            InitObjectSlot(0, VUZEDA, -1);
            // Beyond the 10000 limit, so the end of a wave pause moves the player and the
            // comparison of player_x has something to see.
            aShipPosition[0] = {12000 * U, 0, 0};
            asSpaceFlashColour.red = 48;
            ShowCockpitMessage("STEADY", acColorIndex[3], 4);
            // Twelve steps outlast the message of 4, the clock of 3 and the longest pause of 3, so
            // the runs are compared past the end of each timer too.
            for (int step = 0; step < 12; ++step) {
                if (drawing)
                    DrawFlightFrame();
                else
                    AdvanceDrawnFrameState();
                seen[drawing].push_back({nArcadeScore, nArcadeState, sArcadeTime, sArcadeWave,
                                         sWaveEndTimer, nMessageTimer, sFrameSkipCountdown,
                                         asSpaceFlashColour.red, nDrawnFrames, aShipPosition[0].x});
            }
        }
        EXPECT_TRUE(seen[0] == seen[1]);
        EXPECT_EQ(seen[0].back().message_timer, 0) << "the message ran out";
    }
    asSpaceFlashColour = {0, 0, 32};
    sWaveSet = -1;
}

// A message is drawn on every frame its timer counts, its last one too: the frame's advance runs
// the timer out before the drawing, which shows the message as the frame began.
TEST_F(LoopScreen, AMessageIsDrawnOnEachOfItsFramesTheLastOneToo) {
    static const char text[] = "STEADY AS SHE GOES";
    ShowCockpitMessage(text, acColorIndex[3], 3);
    std::vector<int> drawn;
    for (int step = 0; step < 5; ++step) {
        ASSERT_EQ(AdvanceDrawnFrameState(), 1);
        // Cleared after the advance and before the drawing, so a pointer left by the frame before
        // cannot count as drawn.
        pShownMessageText = nullptr; // what this frame's drawing puts on the line
        DrawSpaceView();
        // The pointers are compared, not the letters, which works because the message text is
        // static and is passed along by address.
        drawn.push_back(pShownMessageText == text);
        ClearHudOverlay();
    }
    // The timer of 3 reaches 0 in the third advance, and that frame still shows the message. The
    // fourth and fifth show none.
    EXPECT_EQ(drawn, (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(pMessageText, nullptr);
}

TEST_F(LoopScreen, HitFlashFadesEveryStepInTheCockpitViews) {
    // In the chase view a hit leaves the flash colour alone; in a cockpit view it sets red to 48.
    eViewMode = VIEW_CHASE;
    FlashSpaceOnHit();
    EXPECT_EQ(asSpaceFlashColour.red, 0);
    eViewMode = VIEW_LEFT;
    FlashSpaceOnHit();
    EXPECT_EQ(asSpaceFlashColour.red, 48);
    // With one drawing in five, two calls cannot both draw, yet red falls by 4 in each: 48, 44,
    // 40. The palette entry for space follows to 40 as well.
    sFramesPerDraw = 5;
    RenderSpaceView();
    RenderSpaceView();
    EXPECT_EQ(asSpaceFlashColour.red, 40) << "drawn or not";
    int16_t rgb[3];
    GetPaletteColor(acColorIndex[COLOR_SPACE_CLEAR], rgb);
    EXPECT_EQ(rgb[0], 40);
    asSpaceFlashColour = {0, 0, 32};
}

// The flight itself, in the simulator, left with Escape at the first step.
class LoopFlight : public LoopScreen {
  protected:
    void SetUp() override {
        LoopScreen::SetUp();
        // LoopScreen has made a buffer, and AllocSpaceBuffer returns 0 while one exists, so the
        // flight is started without it.
        FreeSpaceBuffer();
        MissionData data = {};
        // Zeroed data is not an empty mission: 0 is a valid ship index, used for the player below,
        // so unused ships and art need -1 and unused triggers their own empty value.
        for (auto& nav : data.nav) {
            nav.type = 0;
            for (auto& pair : nav.trigger)
                pair[0] = NAV_TRIGGER_EMPTY;
            nav.art_type[0] = nav.art_type[1] = -1;
            for (int16_t& ship : nav.ships)
                ship = -1;
        }
        data.header[HEADER_PLAYER_SHIP] = 0;
        // The player's ship belongs to nav point 3, which is where a flight started with -1 has to
        // begin.
        data.ships[0].nav = 3;
        InstallMission(data);
        InitObjectSlot(0, VUZEDA, -1);
        nProgramRunning = 1;
        bSimulatorMode = 1;
        // Keys left in the queue by an earlier test would otherwise be read by the flight's first
        // step.
        FlushEvents();
    }
    void TearDown() override {
        bSimulatorMode = 0;
        LoopScreen::TearDown();
    }
    static void PressEscape() { TestPushKey("Escape", true); }
};

TEST_F(LoopFlight, EscapeAtTheFirstStepLeavesWithoutSimulating) {
    struct Case {
        int16_t start;
        int16_t nav;
    };
    // A start of -1 takes the nav point from the player's mission ship, 3; a start of 6 is used as
    // given.
    for (Case c : {Case{-1, 3}, Case{6, 6}}) {
        nSpaceFrame = 0;
        // The key has to be in the queue before FlySpace, which runs its loop until the flight
        // ends and does not return to the test in between.
        PressEscape();
        EXPECT_EQ(FlySpace(c.start), ARCADE_LEFT);
        EXPECT_EQ(sCurrentMissionNav, c.nav);
        EXPECT_EQ(nSpaceFrame, 0) << "the step was not simulated";
        // The recorder saw one step end and the flight end.
        EXPECT_EQ(replay_step_number(), 1u);
        EXPECT_EQ(replay_flight_active(), 0);
        EXPECT_EQ(nCockpitArtOff, 0);
    }
}

// A landed flight marks the first nav point of kind 1 done as it tears down; a flight left by
// input marks nothing.
TEST_F(LoopFlight, LandingMarksTheFirstKindOneNavPointDone) {
    // Entries 1 and 2 are both of kind 1, so the expected flags show that the marking stops at the
    // first match and passes over kind 0.
    struct Case {
        const char* name;
        bool land; // the simulator's last wave ends at the first drawn frame
        int32_t state;
        uint8_t flags[3];
    };
    const Case cases[] = {
        {"landed", true, ARCADE_LANDED, {0, NAV_FLAG_DONE, 0}},
        {"left", false, ARCADE_LEFT, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        cNavPointCount = 3;
        const int32_t kinds[3] = {0, 1, 1};
        for (int i = 0; i < 3; ++i) {
            aNavPoint[i] = NavPoint{};
            aNavPoint[i].kind = kinds[i];
        }
        // The entry behind the last one is given a kind that matches nothing, so it cannot be
        // taken for another nav point of kind 1.
        aNavPoint[3].kind = -1;
        nSpaceFrame = 0;
        // A pause of one frame ends in the first drawn frame, which sets the landed state without
        // any carrier in the scene. The other case has no pause and leaves by Escape.
        sWaveEndTimer = c.land ? 1 : 0;
        if (!c.land) PressEscape();
        EXPECT_EQ(FlySpace(-1), c.state) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(aNavPoint[i].flags, c.flags[i]) << c.name << " entry " << i;
    }
    cNavPointCount = 0;
}

} // namespace

namespace {

// E pressed again and again from SDL's timer thread, as a player would.
void PressEjectKey(void* counter) {
    // Even counts push the key down and odd ones let it go, so two timer calls make one full press
    // and the next one is seen as a new press.
    int& presses = *static_cast<int*>(counter);
    TestPushKey("E", presses % 2 == 0);
    ++presses;
}

// Ctrl+E in a campaign flight ejects (one try in two with an undamaged ejector); the developer's
// log names the end state and the kills.
TEST_F(LoopFlight, CtrlEEjectsAndTheLogSaysSo) {
    bSimulatorMode = 0;
    const int32_t cheat = nCheatMode;
    nCheatMode = 1;
    nPlayerKills = 2;
    acPlayerComponentDamage[7] = 0;
    // Control is held through the key state array, not through events. The array is static because
    // the platform layer is given a pointer to it, and that pointer is withdrawn after the flight.
    static uint8_t keys[TEST_SCANCODE_COUNT];
    std::memset(keys, 0, sizeof keys);
    keys[TestScancode("Left Ctrl")] = 1;
    win32_set_key_state_array(keys);
    // The timer thread writes to this local variable, so the timer has to be stopped before the
    // test returns.
    int presses = 0;
    ASSERT_EQ(TestStartTimer(30, PressEjectKey, &presses), 1);
    testing::internal::CaptureStderr();
    // Returns once an ejection has succeeded. One press may fail, as an undamaged ejector works
    // one time in two, and the timer keeps pressing until one does.
    const int32_t state = FlySpace(-1);
    const std::string log = testing::internal::GetCapturedStderr();
    TestStopTimer();
    win32_set_key_state_array(nullptr);
    nCheatMode = cheat;
    EXPECT_EQ(state, ARCADE_EJECTED);
    EXPECT_GT(nSpaceFrame, 0) << "the flight ran until the ejection";
    // The kills in the log are the 2 set above, and the state is the number of the ejected end
    // state that FlySpace returned.
    EXPECT_NE(log.find("Flight over: state 2, kills 2"), std::string::npos) << log;
    nPlayerKills = 0;
}

} // namespace
