#include "flight/ai_maneuver.h"

#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr int SHIP = 1;
constexpr int TARGET = 2;
constexpr int VUZEDA = 0; // radius 100, top speed 42, cruise 30, acceleration 819

// Draws of the recorded sequence, counted per call site by the generator's trace.
struct DrawLog {
    int total = 0;
    int maneuver = 0; // made from the manoeuvre code itself
    std::set<uint32_t> lines;
};

DrawLog TakeDraws() {
    RandomCaller callers[RANDOM_CALLER_TABLE_SIZE];
    uint32_t counts[RANDOM_CALLER_TABLE_SIZE];
    int n = DrainRandomCallerCounts(callers, counts, RANDOM_CALLER_TABLE_SIZE);
    DrawLog log;
    for (int i = 0; i < n; ++i) {
        log.total += int(counts[i]);
        if (std::strstr(callers[i].file, "flight/ai_maneuver.cpp")) {
            log.maneuver += int(counts[i]);
            log.lines.insert(callers[i].line);
        }
    }
    return log;
}

void PlaceShip(int slot, int type, int32_t z_units) {
    PlaceObject(
        slot,
        {.setup = Placement::ROW, .row = type, .position = Units(0, 0, z_units), .speed = 2560});
    asShipYawToTurn[slot] = asShipPitchToTurn[slot] = asShipRollToTurn[slot] = 0;
    aeShipManeuver[slot] = -1;
    acShipManeuverStep[slot] = 0;
    asShipManeuverTimer[slot] = 0;
    aeSpecialManeuver[slot] = -1;
    anShipAiFlags[slot] = 0;
    acShipAvoidSlot[slot] = -1;
    asShipAvoidTimer[slot] = 0;
    asShipThreat[slot] = -1;
    asShipThreatTime[slot] = 0;
    acShipTarget[slot] = -1;
    aeShipSide[slot] = slot == SHIP ? 0 : 1;
}

class Maneuvers : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        StartSimRandom(1);
        TakeDraws();
        nWingmanSlot = -1;
        nThreatSlot = -1;
        bSimulatorMode = 0;
        for (int s = 0; s < 12; ++s)
            aeSpecialManeuver[s] = -1;
        PlaceShip(SHIP, VUZEDA, 0);
        PlaceShip(TARGET, VUZEDA, 3000);
        acShipTarget[SHIP] = TARGET;
    }
    void TearDown() override {
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        unsetenv("SR1_PRISM_FLIGHT_TRACE");
        GameStateTest::TearDown();
    }
    void Start(int32_t state, int step = 0, int16_t timer = 0) {
        aeShipManeuver[SHIP] = state;
        acShipManeuverStep[SHIP] = int8_t(step);
        asShipManeuverTimer[SHIP] = timer;
    }
    uint8_t StepByte() const { return uint8_t(acShipManeuverStep[SHIP]); }
};

// One driver step per row: initial state and geometry in; state, step, timer, turns, speed
// and draws out. The ship sits at the origin looking along +z, the target ahead on +z, both
// with radius 100, so the too-close gap is 250 (target looking away) or 350. The measured gap
// is the distance less 300 (the ship's radius is taken off twice by the measure).
TEST_F(Maneuvers, OneDriverStepPerState) {
    struct Row {
        const char* what;
        int32_t state;
        int step;
        int16_t timer;
        int32_t special;
        int32_t distance;
        bool target_faces_ship;
        int16_t yaw0;
        // out
        int32_t state_out;
        int step_out;
        int16_t timer_out;
        int16_t yaw, pitch, roll;
        int speed; // -1 slower, 0 unchanged, +1 faster
        int32_t special_out;
        int draws;
    } rows[] = {
        {"none stays none, one roll", -1, 0, 0, -1, 3000, false, 0, -1, 0, 0, 0, 0, 0, 0, -1, 1},
        {"idle state stays", 0, 0, 0, -1, 3000, false, 0, 0, 0, 0, 0, 0, 0, 0, -1, 1},
        {"state 3 ends, no roll", 3, 0, 0, -1, 3000, false, 0, -1, 0, 0, 0, 0, 0, 0, -1, 0},
        {"state 46 ends", 46, 0, 0, -1, 3000, false, 0, -1, 0, 0, 0, 0, 0, 0, -1, 0},
        {"state 4 unpreset ends", 4, 0, 0, -1, 3000, false, 0, -1, 0, 0, 0, 0, 0, 1, -1, 0},
        {"state 4 preset runs", 4, 0, 2, -1, 3000, false, 0, 4, 0, 1, 0, 0, 0, 1, -1, 1},
        {"state 5 first step ends", 5, 0, 0, -1, 3000, false, 0, -1, 0, 0, 0, 0, 0, 1, -1, 0},
        {"state 5 counts down", 5, 0, 3, -1, 3000, false, 0, 5, 0, 2, 0, 0, 0, 1, -1, 1},
        {"loop pulls up", 8, 0, 0, -1, 3000, false, 0, 8, 1, 0, 0, 180, 0, 1, -1, 1},
        {"loop waits for the turn", 8, 1, 0, -1, 3000, false, 30, 8, 1, 0, 30, 0, 0, 1, -1, 1},
        {"loop done ends", 8, 3, 0, -1, 3000, false, 0, -1, 0, 0, 0, 0, 0, 1, -1, 0},
        {"slide starts", 9, 0, 0, -1, 3000, false, 0, 9, 1, 0, 0, 0, 0, 0, 5, 1},
        {"slide brakes", 9, 2, 0, 5, 3000, false, 0, 9, 3, 0, 0, 0, 0, 0, 3, 1},
        {"state 12 turns back", 12, 1, 0, -1, 3000, false, 0, 12, 2, 0, 180, 0, 0, 0, -1, 1},
        {"state 12 waits for burner", 12, 1, 0, 1, 3000, false, 0, 12, 1, 0, 0, 0, 0, 0, 1, 1},
        {"state 17 yaws right", 17, 0, 0, -1, 3000, false, 0, 17, 1, 0, 90, 0, 0, 0, -1, 1},
        {"state 23 yaws left", 23, 0, 0, -1, 3000, false, 0, 23, 1, 0, -90, 0, 0, 0, -1, 1},
        {"state 19 burns", 19, 0, 0, -1, 3000, false, 0, 19, 1, 0, 0, 0, 0, 0, 1, 1},
        {"state 19 ends after burn", 19, 1, 0, -1, 3000, false, 0, -1, 0, 0, 0, 0, 0, 0, -1, 0},
        {"break and burn waits", 7, 1, 0, -1, 3000, false, 20, 7, 1, 0, 20, 0, 0, 1, -1, 1},
        {"break and burn lights", 20, 1, 0, -1, 3000, false, 0, 20, 2, 0, 0, 0, 0, 0, 1, 1},
        {"state 33 chases", 33, 0, 0, -1, 3000, false, 5, 33, 0, 0, 5, 0, 0, 1, -1, 1},
        {"state 37 far ends", 37, 0, 0, -1, 3000, false, 0, -1, 0, 0, 0, 0, 0, 0, -1, 0},
        {"state 44 ends", 44, 0, 0, -1, 3000, false, 0, -1, 0, 0, 0, 0, 0, 0, -1, 0},
        {"state 42 keeps circling", 42, 0, 0, -1, 3000, false, 7, 42, 0, 0, 7, 0, 0, 0, -1, 1},
        {"unknown state ends", 47, 0, 0, -1, 3000, false, 0, -1, 0, 0, 0, 0, 0, 0, -1, 0},
        {"too close: state 2, turns cleared, no roll", 0, 0, 0, -1, 400, false, 30, 2, 0, 0, 0, 0,
         0, 0, -1, 0},
        {"facing ship: too close at gap 349", 0, 0, 0, -1, 649, true, 30, 2, 0, 0, 0, 0, 0, 0, -1,
         0},
        {"facing away: not too close at 349", 0, 0, 0, -1, 649, false, 30, 0, 0, 0, 30, 0, 0, 0, -1,
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        aShipPosition[TARGET].z = r.distance * 256;
        if (r.target_faces_ship) YawShip(180, TARGET);
        Start(r.state, r.step, r.timer);
        aeSpecialManeuver[SHIP] = r.special;
        asShipYawToTurn[SHIP] = r.yaw0;
        int32_t speed0 = anShipSpeed[SHIP];
        ManeuverDriver(SHIP);
        DrawLog log = TakeDraws();
        EXPECT_EQ(aeShipManeuver[SHIP], r.state_out);
        EXPECT_EQ(StepByte(), r.step_out);
        EXPECT_EQ(asShipManeuverTimer[SHIP], r.timer_out);
        EXPECT_EQ(asShipYawToTurn[SHIP], r.yaw);
        EXPECT_EQ(asShipPitchToTurn[SHIP], r.pitch);
        EXPECT_EQ(asShipRollToTurn[SHIP], r.roll);
        int32_t speed = anShipSpeed[SHIP];
        EXPECT_EQ(speed > speed0 ? 1 : speed < speed0 ? -1 : 0, r.speed);
        EXPECT_EQ(aeSpecialManeuver[SHIP], r.special_out);
        EXPECT_EQ(log.total, r.draws);
    }
}

// More states, with their draws counted at the manoeuvre code's own call sites (the guns and
// missiles draw for themselves). Turns of kAny are random and not compared.
TEST_F(Maneuvers, StatesWithDrawsAndTimers) {
    constexpr int16_t kAny = 9999;
    struct Row {
        const char* what;
        int32_t state;
        int step;
        int16_t timer;
        int32_t special;
        int32_t x, z; // target position, whole units
        bool target_faces_ship;
        int16_t yaw0;
        // out
        int32_t state_out;
        int step_out;
        int16_t timer_out;
        int16_t yaw, pitch;
        int32_t special_out;
        int draws;
    } rows[] = {
        {"close pass opens wide", 2, 0, 0, -1, 0, 3000, false, 0, 2, 1, 0, 0, 40, -1, 1},
        {"close pass off the nose", 2, 0, 0, -1, 3000, 1000, false, 0, 2, 1, 0, 0, 10, -1, 1},
        {"close pass over: jink, end", 2, 1, 0, -1, 0, 3000, false, 0, -1, 0, 0, kAny, kAny, -1, 1},
        {"close pass goes on", 2, 1, 0, -1, 0, 580, false, 0, 2, 1, 0, 0, 40, kAny, 2},
        {"close pass mid-turn", 2, 1, 0, -1, 0, 580, false, 5, 2, 1, 0, 5, 0, kAny, 2},
        {"weave turns", 13, 0, 0, -1, 0, 3000, false, 0, 13, 0, 1, kAny, kAny, -1, 3},
        {"weave waits", 13, 0, 0, -1, 0, 3000, false, 5, 13, 0, 1, 5, 0, -1, 1},
        {"weave ends at 21", 13, 0, 20, -1, 0, 3000, false, 0, -1, 0, 0, 0, 0, -1, 0},
        {"pitch weave up", 25, 1, 0, 5, 0, 3000, false, 0, 25, kAny, 0, 0, 15, 5, 2},
        {"state 35 waits far", 35, 0, 0, -1, 0, 3000, false, 0, 35, 0, 1, 0, 0, -1, 1},
        {"state 35 waited long", 35, 0, 10, -1, 0, 3000, false, 0, 35, 1, 0, 0, 0, -1, 1},
        {"state 35 near at once", 35, 0, 0, -1, 0, 1000, false, 0, 35, 1, 0, 0, 0, -1, 1},
        {"jinking run turns", 38, 0, 0, -1, 0, 3000, false, 0, 38, 1, 4, -20, 0, -1, 1},
        {"jinking run ends at 9", 38, 8, 1, -1, 0, 3000, false, 0, -1, 0, 0, -20, 0, -1, 0},
        {"jinking run mid-turn", 38, 2, 0, -1, 0, 3000, false, 5, 38, 2, 0, 5, 0, -1, 1},
        {"tail chase", 40, 0, 0, -1, 0, 3000, false, 0, 40, 0, 0, 0, 0, -1, 1},
        {"tail reached: close in", 40, 0, 0, -1, 0, 1500, false, 0, 40, 0, 0, 0, 0, -1, 1},
        {"missile shot fires and ends", 6, 0, 0, -1, 0, 3000, false, 0, -1, 0, 0, 0, 0, -1, 0},
        {"missile shot out of range", 6, 0, 0, -1, 0, 7000, false, 0, 6, 0, 0, 0, 0, -1, 1},
        {"mine drop ends", 22, 0, 0, -1, 0, 3000, false, 0, -1, 0, 0, 0, 0, -1, 0},
        {"evasive burn slows", 16, 3, 0, 3, 0, 3000, false, 0, 16, 4, 0, 0, 0, 3, 1},
        {"slide counts", 9, 1, 3, 5, 0, 3000, false, 0, 9, 2, 0, 0, 0, 5, 1},
        {"pursuit steers", 10, 0, 0, -1, 0, 3000, false, 0, 10, 0, 1, 0, 0, -1, 1},
        {"pursuit settles", 10, 0, 3, -1, 0, 3000, false, 0, 10, 1, 0, 0, 0, -1, 1},
        {"pursuit matches speed", 10, 3, 0, -1, 0, 3000, false, 0, 10, 3, 0, 0, 0, -1, 1},
        {"state 11 slides in", 11, 2, 0, -1, 0, 3000, false, 0, 11, 3, 0, 0, 0, 5, 1},
        {"state 11 seen: ends", 11, 2, 0, -1, 0, 3000, true, 0, -1, 0, 0, 0, 0, -1, 0},
        {"loop past its end", 8, 4, 0, -1, 0, 3000, false, 0, -1, 0, 0, 0, 0, -1, 0},
        {"state 12 turned: ends", 12, 2, 0, -1, 0, 3000, false, 0, -1, 0, 0, 0, 0, -1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        aShipPosition[TARGET] = {r.x * 256, 0, r.z * 256};
        if (r.target_faces_ship) YawShip(180, TARGET);
        Start(r.state, r.step, r.timer);
        aeSpecialManeuver[SHIP] = r.special;
        asShipYawToTurn[SHIP] = r.yaw0;
        ManeuverDriver(SHIP);
        DrawLog log = TakeDraws();
        EXPECT_EQ(aeShipManeuver[SHIP], r.state_out);
        if (r.step_out != kAny) {
            EXPECT_EQ(StepByte(), r.step_out);
        }
        EXPECT_EQ(asShipManeuverTimer[SHIP], r.timer_out);
        if (r.yaw != kAny) {
            EXPECT_EQ(asShipYawToTurn[SHIP], r.yaw);
        }
        if (r.pitch != kAny) {
            EXPECT_EQ(asShipPitchToTurn[SHIP], r.pitch);
        }
        if (r.special_out != kAny) {
            EXPECT_EQ(aeSpecialManeuver[SHIP], r.special_out);
        }
        EXPECT_EQ(log.maneuver, r.draws);
    }
}

TEST_F(Maneuvers, HeadHomeMissileRunAndCounterRoll) {
    // Head home: a live capital ship of the ship's side is a haven, so only the fear goes.
    PlaceShip(5, 18, 20000);
    aeShipSide[5] = aeShipSide[SHIP];
    acShipFear[SHIP] = 40;
    Start(21);
    ManeuverDriver(SHIP);
    EXPECT_EQ(acShipFear[SHIP], 0);
    EXPECT_EQ(aeShipManeuver[SHIP], -1);
    // Without one the ship leaves the area (goal 5), which drops the target and the state.
    SetUp();
    Start(21);
    ManeuverDriver(SHIP);
    EXPECT_EQ(aeShipGoal[SHIP], 5);
    EXPECT_EQ(acShipTarget[SHIP], -1);
    EXPECT_EQ(aeShipManeuver[SHIP], -1);

    // Missile run: its own missile already flying turns it into a gun attack.
    SetUp();
    PlaceShip(4, 31, 1000);
    acObjectOwner[4] = SHIP;
    Start(28);
    ManeuverDriver(SHIP);
    EXPECT_EQ(aeShipManeuver[SHIP], 29);

    // State 31 rolls while the ship's counter runs.
    SetUp();
    asObjectCounter[SHIP] = 5;
    Start(31);
    ManeuverDriver(SHIP);
    EXPECT_EQ(aeShipManeuver[SHIP], 31);
    EXPECT_EQ(asShipRollToTurn[SHIP], 45);
}

TEST_F(Maneuvers, NoTargetEndsEverythingButStickySpecials) {
    for (int32_t special : {-1, 1, 5, 8, 9}) {
        SetUp();
        acShipTarget[SHIP] = -1;
        Start(29, 3);
        aeSpecialManeuver[SHIP] = special;
        ManeuverDriver(SHIP);
        EXPECT_EQ(aeShipManeuver[SHIP], -1);
        EXPECT_EQ(aeSpecialManeuver[SHIP], special >= 7 ? special : -1);
        EXPECT_EQ(TakeDraws().total, 0);
    }
}

// Only states 2, 25 and 42 keep running against a target that is being destroyed.
TEST_F(Maneuvers, TargetOutOfAction) {
    for (int32_t state = 0; state < MANEUVER_STATES; ++state) {
        SetUp();
        aShipPosition[TARGET].z = 580 * 256; // gap 280: the close pass goes on
        aeSpecialManeuver[TARGET] = SPECIAL_DYING;
        Start(state, 1);
        ManeuverDriver(SHIP);
        bool runs = state == 2 || state == 25 || state == 42;
        EXPECT_EQ(aeShipManeuver[SHIP] != -1, runs) << "state " << state;
    }
}

TEST_F(Maneuvers, OutOfActionMeansBeingDestroyed) {
    EXPECT_EQ(IsShipOutOfAction(-1), 1);
    EXPECT_EQ(IsShipOutOfAction(TARGET), 0);
    aeShipManeuver[TARGET] = 9; // slide and brake: a live ship evading
    EXPECT_EQ(IsShipOutOfAction(TARGET), 0);
    aeSpecialManeuver[TARGET] = SPECIAL_DYING;
    EXPECT_EQ(IsShipOutOfAction(TARGET), 1);
    aeObjectClass[20] = CLASS_MINE;
    EXPECT_EQ(IsShipOutOfAction(20), 1);
    EXPECT_EQ(IsShipOutOfAction(64), 1);
}

TEST_F(Maneuvers, SpecialManeuverStickiness) {
    struct Row {
        int32_t current, kind, flags, result;
    } rows[] = {
        {-1, 1, 0, 1}, {1, -1, 0, -1}, {5, 3, 0, 3},  {8, 5, 0, 8},   {8, 8, 0, 8},
        {8, 9, 0, 9},  {9, -1, 0, 9},  {-1, 8, 0, 8}, {-1, 8, 1, -1}, {7, 8, 1, -1},
    };
    for (const Row& r : rows) {
        aeSpecialManeuver[SHIP] = r.current;
        anShipAiFlags[SHIP] = r.flags;
        SetSpecialManeuver(SHIP, r.kind);
        EXPECT_EQ(aeSpecialManeuver[SHIP], r.result) << r.current << " <- " << r.kind;
    }
}

// The break-off roll: every step that reaches it draws exactly once from one call site, and
// a roll below the state's chance ends it. States 18 and 36 end on 0..2, state 41 on 0..4.
TEST_F(Maneuvers, BreakOffRollIsOneDrawAtTheEnd) {
    EXPECT_EQ(ManeuverBreakOffTable[18], 3);
    EXPECT_EQ(ManeuverBreakOffTable[36], 3);
    EXPECT_EQ(ManeuverBreakOffTable[41], 5);
    int sum = 0;
    for (uint8_t chance : ManeuverBreakOffTable)
        sum += chance;
    EXPECT_EQ(sum, 11);

    // The roll's own call site, taken from a step of the idle state.
    Start(0);
    ManeuverDriver(SHIP);
    DrawLog idle = TakeDraws();
    ASSERT_EQ(idle.total, 1);
    ASSERT_EQ(idle.lines.size(), 1u);
    uint32_t roll_line = *idle.lines.begin();

    // State 41 at step 2, burning, with the target off its nose: the handler draws nothing.
    int ended = 0, kept = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SetUp();
        StartSimRandom(seed);
        uint32_t copy = seed;
        int r = StepRandomLcg(&copy) % 101;
        Start(41, 2);
        aeSpecialManeuver[SHIP] = SPECIAL_AFTERBURNER;
        aShipPosition[TARGET] = {3000 * 256, 0, 3000 * 256}; // facing 70
        ManeuverDriver(SHIP);
        DrawLog log = TakeDraws();
        ASSERT_EQ(log.total, 1);
        ASSERT_EQ(*log.lines.begin(), roll_line);
        EXPECT_EQ(aeShipManeuver[SHIP] == -1, r < 5) << "seed " << seed;
        (r < 5 ? ended : kept)++;
    }
    EXPECT_GT(ended, 0);
    EXPECT_GT(kept, 0);
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The committed table is what the generator makes of the table text.
using ManeuverTables = GameStateTest;

TEST_F(ManeuverTables, GeneratedFromTheTableText) {
    const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0) GTEST_SKIP() << "no " << python;
    TempDir dir;
    std::string source = PRISM_SOURCE_DIR;
    ProgramRun run =
        RunProgram({python, source + "/tools/generators/ai_maneuver_tables.py",
                    source + "/tools/generators/maneuver_break_off.txt", dir / "tables.cpp"},
                   dir.path(), {}, 30);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadWhole(dir / "tables.cpp"), ReadWhole(source + "/flight/ai_maneuver_tables.cpp"));
}

// Property: over every state and several step bytes, a driver step that ends with the state
// unchanged makes exactly one draw at the roll's site; any other step makes none there.
TEST_F(Maneuvers, ExactlyOneRollPerUnchangedStep) {
    Start(0);
    ManeuverDriver(SHIP);
    uint32_t roll_line = *TakeDraws().lines.begin();
    RandomCaller callers[RANDOM_CALLER_TABLE_SIZE];
    uint32_t counts[RANDOM_CALLER_TABLE_SIZE];
    for (int32_t state = -1; state < MANEUVER_STATES; ++state) {
        for (int step : {0, 1, 2, 3, 5, 7, 12}) {
            for (FixedVector at : {FixedVector{0, 0, 400}, FixedVector{700, 300, 1200},
                                   FixedVector{700, 300, 3000}, FixedVector{0, 0, 7000}}) {
                SetUp();
                aShipPosition[TARGET] = {at.x * 256, at.y * 256, at.z * 256};
                Start(state, step);
                ManeuverDriver(SHIP);
                int32_t distance = at.z;
                bool reached = aeShipManeuver[SHIP] == state && distance > 400;
                // The roll may have ended the state; then it was reached too.
                int n = DrainRandomCallerCounts(callers, counts, RANDOM_CALLER_TABLE_SIZE);
                uint32_t at_roll = 0;
                for (int i = 0; i < n; ++i) {
                    if (callers[i].line == roll_line &&
                        std::strstr(callers[i].file, "flight/ai_maneuver.cpp"))
                        at_roll += counts[i];
                }
                if (reached) {
                    EXPECT_EQ(at_roll, 1u) << state << "/" << step << "/" << distance;
                }
                bool changed = aeShipManeuver[SHIP] != state && aeShipManeuver[SHIP] != -1;
                if (distance == 400) {
                    EXPECT_EQ(at_roll, 0u) << "too close, state " << state;
                } else if (changed) {
                    EXPECT_EQ(at_roll, 0u) << "handler changed state " << state << "/" << step;
                }
            }
        }
    }
}

TEST_F(Maneuvers, RollAndReversalDrawThreeTurns) {
    for (int32_t state : {14, 15}) {
        std::set<int16_t> seen;
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SetUp();
            StartSimRandom(seed);
            Start(state, 0);
            ManeuverDriver(SHIP);
            int16_t turn = state == 14 ? asShipRollToTurn[SHIP] : asShipYawToTurn[SHIP];
            seen.insert(turn);
            EXPECT_EQ(StepByte(), 1);
            EXPECT_EQ(TakeDraws().maneuver, 2);
        }
        EXPECT_EQ(seen, (std::set<int16_t>{-180, 180, 540})) << "state " << state;
    }
}

TEST_F(Maneuvers, RandomJinkAxes) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SetUp();
        StartSimRandom(seed);
        uint32_t copy = seed;
        int r = StepRandomLcg(&copy) % 4;
        asShipRollToTurn[SHIP] = 7;
        RandomJink(SHIP, 16);
        int16_t yaw = r == 0 ? 16 : r == 1 ? -16 : 0;
        int16_t pitch = r == 2 ? 16 : r == 3 ? -16 : 0;
        EXPECT_EQ(asShipYawToTurn[SHIP], yaw);
        EXPECT_EQ(asShipPitchToTurn[SHIP], pitch);
        EXPECT_EQ(asShipRollToTurn[SHIP], 7);
        EXPECT_EQ(TakeDraws().total, 1);
    }
}

// The scissors run twice through their six steps and, at step 12, set the first turn once
// more and end. Turns are taken as done after each step.
TEST_F(Maneuvers, ScissorsEndAtStepTwelve) {
    for (int32_t state : {24, 34}) {
        SetUp();
        Start(state, 0);
        int ticks = 0;
        int16_t pitch = state == 34 ? 35 : 0;
        while (aeShipManeuver[SHIP] == state && ticks < 100) {
            uint8_t before = StepByte();
            ClearTurns(SHIP);
            ManeuverDriver(SHIP);
            ++ticks;
            if (before == 12) {
                EXPECT_EQ(aeShipManeuver[SHIP], -1);
                EXPECT_EQ(asShipYawToTurn[SHIP], -35);
                EXPECT_EQ(asShipPitchToTurn[SHIP], pitch);
            } else if (before % 6 == 3) {
                EXPECT_EQ(asShipYawToTurn[SHIP], 35);
                EXPECT_EQ(asShipPitchToTurn[SHIP], -pitch);
            }
        }
        // Two rounds of 1 + 1 + 4 + 1 + 1 + 4 ticks, then the ending tick.
        EXPECT_EQ(ticks, 25) << "state " << state;
    }
}

TEST_F(Maneuvers, PursuitHandsOverToCatchUpAndBack) {
    Start(10, 1);
    ManeuverDriver(SHIP);
    EXPECT_EQ(aeShipManeuver[SHIP], 43);
    EXPECT_EQ(StepByte(), 10);

    // Close behind the target (tiny hulls, so not too close): back to state 10 at step 0.
    asObjectRadius[SHIP] = asObjectRadius[TARGET] = 5;
    aShipPosition[SHIP] = {0, 0, 2950 * 256};
    ManeuverDriver(SHIP);
    EXPECT_EQ(aeShipManeuver[SHIP], 10);
    EXPECT_EQ(StepByte(), 0);
}

TEST_F(Maneuvers, PursuitLastStepBecomesRoll) {
    Start(10, 10);
    aeSpecialManeuver[SHIP] = SPECIAL_SLIDING;
    ManeuverDriver(SHIP);
    EXPECT_EQ(aeShipManeuver[SHIP], 14);
    EXPECT_EQ(StepByte(), 1);
    EXPECT_EQ(aeSpecialManeuver[SHIP], -1);
}

TEST_F(Maneuvers, StepByteWrapsInStateEleven) {
    Start(11, 255);
    ManeuverDriver(SHIP);
    EXPECT_EQ(aeShipManeuver[SHIP], 11);
    EXPECT_EQ(StepByte(), 0);
}

// Missile evasion with no threat slot left by the search: the state ends, nothing is measured.
TEST_F(Maneuvers, MissileEvasionWithoutThreatEnds) {
    PlaceShip(3, 31, 5000); // a missile chasing the ship
    acShipTarget[3] = SHIP;
    Start(32);
    nThreatSlot = -1;
    ManeuverDriver(SHIP);
    EXPECT_EQ(aeShipManeuver[SHIP], -1);

    // With the missile as the threat, astern: the evasive burn starts at once.
    SetUp();
    PlaceShip(3, 31, -3000);
    acShipTarget[3] = SHIP;
    Start(32);
    nThreatSlot = 3;
    ManeuverDriver(SHIP);
    EXPECT_EQ(aeShipManeuver[SHIP], 16);
    EXPECT_EQ(StepByte(), 1);
    EXPECT_EQ(aeSpecialManeuver[SHIP], SPECIAL_AFTERBURNER);
}

TEST_F(Maneuvers, SpeedsAndTurnHelpers) {
    anShipSpeed[SHIP] = 0;
    asShipMaxSpeed[SHIP] = 1;
    FlyAtMaxSpeed(SHIP);
    EXPECT_EQ(anShipSpeed[SHIP], 256);
    asShipMaxSpeed[SHIP] = 42;
    anShipSpeed[SHIP] = 3000;
    FlyAtHalfCruise(SHIP); // 30 x 128 = 3840, within one acceleration step
    EXPECT_EQ(anShipSpeed[SHIP], 3819);
    FlyAtHalfCruise(SHIP);
    EXPECT_EQ(anShipSpeed[SHIP], 3840);
    CrawlShip(SHIP);
    EXPECT_EQ(anShipSpeed[SHIP], 3840 - 819);

    asShipYawToTurn[SHIP] = 50;
    asShipPitchToTurn[SHIP] = -50;
    asShipRollToTurn[SHIP] = 50;
    ClampTurn(SHIP, 10);
    EXPECT_EQ(asShipYawToTurn[SHIP], 10);
    EXPECT_EQ(asShipPitchToTurn[SHIP], -10);
    EXPECT_EQ(asShipRollToTurn[SHIP], 50);
    EXPECT_EQ(IsTurnDone(SHIP), 0);

    // Braking lasts ten steps; the afterburner does not light at five times top speed.
    StartBraking(SHIP);
    EXPECT_EQ(aeSpecialManeuver[SHIP], SPECIAL_BRAKING);
    EXPECT_EQ(asShipAfterburnerTimer[SHIP], 10);
    aShipVelocity[SHIP] = {0, 0, 1280 * 42};
    EngageAfterburner(SHIP, 10);
    EXPECT_EQ(aeSpecialManeuver[SHIP], SPECIAL_BRAKING);
    aShipVelocity[SHIP] = {0, 0, 1280 * 42 - 1};
    EngageAfterburner(SHIP, 10);
    EXPECT_EQ(aeSpecialManeuver[SHIP], SPECIAL_AFTERBURNER);
    EXPECT_EQ(asShipAfterburnerTimer[SHIP], 10);
    aeSpecialManeuver[SHIP] = SPECIAL_TUMBLE;
    EngageAfterburner(SHIP, 10);
    EXPECT_EQ(asShipAfterburnerTimer[SHIP], 0);
}

TEST_F(Maneuvers, TurnPastSenses) {
    struct Row {
        FixedVector other; // whole units, other not moving
        int16_t yaw_ship, pitch_ship, yaw_point, pitch_point;
    } rows[] = {
        {{100, 500, 1000}, -10, 0, 10, 0}, // mostly above: a yaw
        {{-100, 500, 1000}, 10, 0, -10, 0},
        {{500, 100, 1000}, 0, -10, 0, -10}, // mostly to the right: a pitch
        {{500, -100, 1000}, 0, 10, 0, 10},
    };
    for (const Row& r : rows) {
        aShipPosition[TARGET] = {r.other.x * 256, r.other.y * 256, r.other.z * 256};
        asShipYawToTurn[SHIP] = asShipPitchToTurn[SHIP] = 0;
        asShipRollToTurn[SHIP] = 30;
        TurnPastShip(SHIP, TARGET, 10);
        EXPECT_EQ(asShipRollToTurn[SHIP], 0);
        EXPECT_EQ(asShipYawToTurn[SHIP], r.yaw_ship);
        EXPECT_EQ(asShipPitchToTurn[SHIP], r.pitch_ship);
        asShipYawToTurn[SHIP] = asShipPitchToTurn[SHIP] = 0;
        TurnPastPoint(SHIP, TARGET, 10, 10);
        EXPECT_EQ(asShipYawToTurn[SHIP], r.yaw_point);
        EXPECT_EQ(asShipPitchToTurn[SHIP], r.pitch_point);
    }
}

// ---- Collision prediction and avoidance ----

TEST_F(Maneuvers, PredictCollisionCases) {
    struct Row {
        const char* what;
        int32_t distance;    // along z, whole units
        FixedVector closing; // velocity of b relative to a, whole units per step
        int16_t result;
    } rows[] = {
        {"far beyond contact", 1731, {0, 0, -50}, COLLISION_FAR},
        {"at the far limit", 1730, {0, 0, -1730}, 1},
        {"moving alike", 500, {0, 0, 0}, COLLISION_STILL},
        {"passing clear", 1000, {50, 0, 0}, COLLISION_MISS},
        {"closing head-on: halving search", 1000, {0, 0, -50}, 17},
        {"more than 29 steps away", 1700, {0, 0, -50}, 34},
        {"opening: misses", 1000, {0, 0, 50}, COLLISION_MISS},
        {"touching within the first step", 100, {0, 0, -300}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        aShipPosition[TARGET] = {0, 0, r.distance * 256};
        aShipVelocity[SHIP] = {256, 0, 0};
        aShipVelocity[TARGET] = {256 + r.closing.x * 256, r.closing.y * 256, r.closing.z * 256};
        EXPECT_EQ(PredictCollision(SHIP, TARGET), r.result);
    }
}

TEST_F(Maneuvers, CollisionThreatSearchAndAvoidance) {
    // Two ships closing on the ship; the nearer in time wins, then the cache answers.
    PlaceShip(3, VUZEDA, 800);
    aShipVelocity[3] = {0, 0, -50 * 256};
    aShipVelocity[TARGET] = {0, 0, -10 * 256}; // 3000 away: farther than the look-ahead
    aeObjectClass[4] = CLASS_MISSILE;          // missiles are never threats
    aShipPosition[4] = {0, 0, 300 * 256};
    asObjectRadius[4] = 20;
    EXPECT_EQ(FindCollisionThreat(SHIP), 3);
    EXPECT_EQ(asShipThreat[SHIP], 3);
    int16_t cached = asShipThreatTime[SHIP];
    EXPECT_LT(cached, COLLISION_LOOKAHEAD_STEPS);
    aShipVelocity[3] = {0, 0, 0};
    EXPECT_EQ(TimeToCollision(SHIP, 3), cached);
    EXPECT_EQ(TimeToCollision(3, SHIP), cached); // the other ship's cache answers too

    // An asteroid counts only while both are on screen.
    aeObjectClass[20] = CLASS_ASTEROID;
    asObjectRadius[20] = 100;
    aShipPosition[20] = {0, 0, 500 * 256};
    aShipVelocity[20] = {0, 0, -40 * 256};
    asObjectScreenX[20] = OFF_SCREEN;
    asObjectScreenX[SHIP] = 10;
    EXPECT_EQ(TimeToCollision(SHIP, 20), COLLISION_FAR);
    asObjectScreenX[20] = 10;
    EXPECT_LT(TimeToCollision(SHIP, 20), COLLISION_LOOKAHEAD_STEPS);

    // Avoiding: flag set, turns cleared for a new threat, specials dropped.
    asShipYawToTurn[SHIP] = 40;
    aeSpecialManeuver[SHIP] = SPECIAL_AFTERBURNER;
    asShipAfterburnerTimer[SHIP] = 5;
    StartAvoiding(SHIP, 3);
    EXPECT_EQ(acShipAvoidSlot[SHIP], 3);
    EXPECT_EQ(asShipYawToTurn[SHIP], 0);
    EXPECT_EQ(asShipAvoidTimer[SHIP], 3);
    EXPECT_EQ(anShipAiFlags[SHIP] & AI_FLAG_AVOIDING, AI_FLAG_AVOIDING);
    EXPECT_EQ(aeSpecialManeuver[SHIP], -1);
    EXPECT_EQ(asShipAfterburnerTimer[SHIP], 0);

    // Once the threat is past, three countdowns switch avoidance off.
    asShipThreatTime[SHIP] = COLLISION_LOOKAHEAD_STEPS;
    SteerAroundThreat(SHIP);
    EXPECT_EQ(anShipAiFlags[SHIP], AI_FLAG_AVOIDING | AI_FLAG_AVOID_RUNDOWN);
    SteerAroundThreat(SHIP);
    SteerAroundThreat(SHIP);
    EXPECT_EQ(anShipAiFlags[SHIP], 0);
    EXPECT_EQ(acShipAvoidSlot[SHIP], -1);
    EXPECT_EQ(asShipAvoidTimer[SHIP], 0);
}

TEST_F(Maneuvers, AvoidCollisionsTurnsPastAHeadOnThreat) {
    PlaceShip(3, VUZEDA, 1000);
    aShipPosition[3].x = 40 * 256;
    aShipVelocity[3] = {0, 0, -50 * 256};
    YawShip(180, 3);
    nEngageTargetFacing = 0;
    int32_t speed0 = anShipSpeed[SHIP];
    EXPECT_EQ(AvoidCollisions(SHIP), AI_FLAG_AVOIDING);
    EXPECT_EQ(acShipAvoidSlot[SHIP], 3);
    // Nose on the threat: flat out, and a turn past the point it will be at in half the time
    // to contact, here dead ahead and level, so a pitch of the facing clamped to 25.
    EXPECT_GT(anShipSpeed[SHIP], speed0);
    EXPECT_EQ(asShipYawToTurn[SHIP], 0);
    EXPECT_EQ(asShipPitchToTurn[SHIP], 25);
    EXPECT_EQ(TakeDraws().total, 0);
}

} // namespace
