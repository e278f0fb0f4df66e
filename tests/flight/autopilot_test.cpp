#include "flight/autopilot.h"

#include "engine/viewport.h"
#include "flight/ai_maneuver.h"
#include "flight/ai_orders.h"
#include "flight/cockpit.h"
#include "flight/fields.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/projection.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/startup.h"
#include "tests/engine/raster_fixture.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/sample_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int VUZEDA = 0;   // radius 100, top speed 42, cruise 30
constexpr int VIVEDA = 1;   // radius 120, cruise 25
constexpr int ZAZEZURI = 2; // radius 165, cruise 15
constexpr int16_t PLAYER_RADIUS = 100;
constexpr int PLAYER_MISSION_SHIP = 0;

// The jump's target, 30000 units ahead of the player.
const FixedVector kTarget = Units(0, 0, 30000);

// A player of the mission's flight at the origin, nose along +z, with one nav point ahead; the
// space view set up as a flight has it.
class Autopilot : public SharedSampleData<ScreenTest> {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(UseSampleData());
        FreeCockpit();
        ASSERT_EQ(LoadCockpit(0), 0); // the view after the jump is the cockpit's
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        StartSimRandom(5);
        eViewMode = VIEW_FRONT;
        nSpaceBufferWanted = 1;
        SetViewportClip(&frameViewport, 0, 0, 319, 199);
        ASSERT_EQ(AllocSpaceBuffer(), 1);
        ResetShipOrientation(CAMERA_SLOT);
        asObjectRadius[CAMERA_SLOT] = 1;
        BuildSpriteViewTable();
        nWingmanSlot = -1;
        nPlayerMissileSlot = -1;
        for (int16_t& word : asMissionHeader)
            word = -1;
        asMissionHeader[HEADER_PLAYER_SHIP] = PLAYER_MISSION_SHIP;
        PlacePlayer();
        // The current mission nav point at the origin, its area small: ships of other flights
        // are left behind.
        sCurrentMissionNav = 0;
        aMissionNavPoint[0].position = Units(0, 0, 0);
        aMissionNavPoint[0].radius = 5000;
        SetNavPoints(kTarget, kTarget);
        nPlayerVulnerable = 1;
        nPlayerCollisions = 1;
    }
    void TearDown() override {
        FreeSpaceBuffer();
        FreeCockpit();
        nSpaceBufferWanted = 0;
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        ScreenTest::TearDown();
    }

    // Nav point 0 is the jump's target (first in the order), nav point 1 the current one.
    static void SetNavPoints(const FixedVector& target, const FixedVector& current) {
        cNavPointCount = 2;
        aNavPoint[0].position = target;
        aNavPoint[1].position = current;
        aNavPoint[2].kind = -1;
        acNavOrder[0] = 0;
        acNavOrder[1] = 1;
        acNavOrder[2] = NAV_ORDER_END;
        cNavOrderPos = 0;
        cCurrentNavPoint = 1;
    }

    static void PlaceShip(int slot, int row, int32_t side, const FixedVector& position) {
        PlaceObject(slot, {.row = row, .position = position});
        aeShipSide[slot] = side;
        asObjectCounter[slot] = -1;
        asObjectScreenX[slot] = OFF_SCREEN;
        aeShipManeuver[slot] = -1;
        aeSpecialManeuver[slot] = SPECIAL_NONE;
        acShipThinkCountdown[slot] = 100; // no AI decision in the steps the tests look at
        asShipLeader[slot] = -1;
        asShipMissionShip[slot] = int16_t(20 + slot); // of no flight
        aShipDestination[slot] = position;
    }
    // The player's fighter at the origin, of its own flight.
    static void PlacePlayer() {
        PlaceShip(0, VUZEDA, SIDE_FRIENDLY, Units(0, 0, 0));
        asShipMissionShip[0] = PLAYER_MISSION_SHIP;
    }
    // A ship of the player's flight (mission ship = slot).
    static void PlaceWingShip(int slot, int row, const FixedVector& position) {
        PlaceShip(slot, row, SIDE_FRIENDLY, position);
        asShipMissionShip[slot] = int16_t(slot);
        asMissionHeader[HEADER_FIRST_WING + slot - 1] = int16_t(slot);
    }

    // The player's point at (right, up, forward) along its own axes.
    static FixedVector PlayerPoint(int16_t right, int16_t up, int16_t forward) {
        FixedVector p;
        ShipPointToWorld(p, 0, right, up, forward);
        return p;
    }
    // Where a ship was before the step that closes the jump moved it (its velocity is not
    // changed after it moves).
    static FixedVector Before(int slot) {
        FixedVector p;
        VecSub(aShipPosition[slot], aShipVelocity[slot], p);
        return p;
    }
    // The player's point before that step.
    static FixedVector PlayerPointBefore(int16_t right, int16_t up, int16_t forward) {
        FixedVector p = PlayerPoint(right, up, forward);
        VecSub(p, aShipVelocity[0], p);
        return p;
    }
    // The player's distance less its radius from the point, as the jump left it.
    static int16_t GapBefore(const FixedVector& point) {
        return int16_t(PointDistance(Before(0), point) - asObjectRadius[0]);
    }
};

void ExpectSame(const FixedVector& got, const FixedVector& want, const std::string& what) {
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.z, want.z) << what;
}

// ---- The refusals ----

TEST_F(Autopilot, RefusesForTheFirstReasonThatHolds) {
    struct Case {
        const char* name;
        int32_t gap_to_current; // player's distance less its radius to the current nav point
        int enemy_slot;         // -1 none
        int32_t enemy_class;
        int32_t enemy_at; // centre to centre, straight to the side
        bool field;
        int answer;
        const char* reason; // null: no text
    };
    const Case cases[] = {
        {"7999 from the nav point", 7999, -1, 0, 0, false, 0, kAutopilotAlreadyNear},
        {"8000 from the nav point", 8000, -1, 0, 0, false, 1, nullptr},
        {"an enemy exactly 16000 away", 20000, 3, CLASS_FIGHTER, 16000, false, 0,
         kAutopilotEnemyNear},
        {"an enemy capital ship 16000 away", 20000, 9, CLASS_CAPITAL, 16000, false, 0,
         kAutopilotEnemyNear},
        {"an enemy 16001 away", 20000, 3, CLASS_FIGHTER, 16001, false, 1, nullptr},
        {"an enemy beyond the ship slots", 20000, 10, CLASS_FIGHTER, 500, false, 1, nullptr},
        {"an enemy missile", 20000, 3, CLASS_MISSILE, 500, false, 1, nullptr},
        {"inside a field", 20000, -1, 0, 0, true, 0, kAutopilotHazardNear},
        {"an enemy near inside a field", 20000, 3, CLASS_FIGHTER, 500, true, 0,
         kAutopilotEnemyNear},
        {"near the nav point with an enemy near", 100, 3, CLASS_FIGHTER, 500, false, 0,
         kAutopilotAlreadyNear},
    };
    AddMissionField(22, Units(0, 0, 0), 3000, 10);
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        PlacePlayer();
        SetNavPoints(kTarget, Units(0, 0, c.gap_to_current + PLAYER_RADIUS));
        if (c.enemy_slot != -1) {
            PlaceObject(c.enemy_slot, {.setup = Placement::CLASS,
                                       .object_class = c.enemy_class,
                                       .radius = 100,
                                       .position = Units(c.enemy_at, 0, 0)});
            aeShipSide[c.enemy_slot] = SIDE_ENEMY;
        }
        pCurrentField = c.field ? &aMissionField[0] : nullptr;
        aVduMessage[1].text = nullptr;
        EXPECT_EQ(CanEngageAutopilot(1), c.answer) << c.name;
        EXPECT_EQ(aVduMessage[1].text, c.reason) << c.name;
        // The cockpit light asks the same, silently.
        aVduMessage[1].text = nullptr;
        EXPECT_EQ(CanEngageAutopilot(0), c.answer) << c.name;
        EXPECT_EQ(aVduMessage[1].text, nullptr) << c.name;
    }
    pCurrentField = nullptr;
}

TEST_F(Autopilot, WithoutNavPointsItRefusesWithoutAText) {
    cNavPointCount = 0;
    std::fill(std::begin(acNavOrder), std::end(acNavOrder), NAV_ORDER_END);
    cCurrentNavPoint = 0;
    EXPECT_EQ(CanEngageAutopilot(1), 0);
    EXPECT_EQ(aVduMessage[1].text, nullptr);
}

// A refused jump touches nothing but the message line; with an empty nav order it must not
// read a nav point through the order's end mark.
TEST_F(Autopilot, ARefusedJumpChangesNothing) {
    struct Case {
        const char* name;
        int8_t count;
        uint8_t first_in_order;
        FixedVector current;
        const char* reason;
    };
    const Case cases[] = {
        {"no nav points", 0, NAV_ORDER_END, kTarget, nullptr},
        {"already near", 2, 0, Units(0, 0, 2000), kAutopilotAlreadyNear},
        {"the order names no listed point", 2, 7, kTarget, nullptr},
    };
    for (const Case& c : cases) {
        SetNavPoints(kTarget, c.current);
        cNavPointCount = c.count;
        acNavOrder[0] = c.first_in_order;
        PlaceWingShip(1, VIVEDA, Units(600, 0, -900));
        SetShipSpeed(0, 20);
        SetShipSpeed(1, 20);
        const FixedVector player = aShipPosition[0];
        const int16_t frame = nSpaceFrame;
        aVduMessage[1].text = nullptr;
        EngageAutopilot();
        EXPECT_EQ(aVduMessage[1].text, c.reason) << c.name;
        EXPECT_EQ(nSpaceFrame, frame) << c.name << ": no fly-by";
        EXPECT_EQ(nAutopilotState, 0) << c.name;
        EXPECT_EQ(anShipSpeed[0], 20 * 256) << c.name;
        EXPECT_EQ(anShipSpeed[1], 20 * 256) << c.name;
        ExpectSame(aShipPosition[0], player, c.name);
    }
}

// ---- The fly-by and the jump ----

TEST_F(Autopilot, FlyByRuns120DrawnStepsWithThePlayerSafeAndPutsTheSwitchesBack) {
    nCheatMode = 0;
    // An asteroid in the player's way: the fly-by flies through it unharmed.
    PlaceObject(20, {.row = 34, .position = Units(0, 0, 1500)});
    PlaceObject(21, {.row = 34, .position = Units(0, 0, 3000)});
    SetShipSpeed(0, 60);
    const int16_t hits = acShipHullHits[0];
    const int16_t front_shield = aasShipShield[0][0];
    const uint16_t drawn = nDrawnFrames;
    const int16_t frame = nSpaceFrame;
    EXPECT_EQ(RunAutopilotCamera(VIEW_FLY_BY, 0, 120), 0);
    EXPECT_EQ(uint16_t(nDrawnFrames - drawn), 120);
    EXPECT_EQ(int16_t(nSpaceFrame - frame), 120);
    EXPECT_EQ(eViewMode, VIEW_FLY_BY);
    EXPECT_EQ(acShipHullHits[0], hits);
    EXPECT_EQ(aasShipShield[0][0], front_shield);
    EXPECT_GT(aShipPosition[0].z, Units(0, 0, 7000).z) << "flown through";
    EXPECT_EQ(nCheatMode, 0);
    EXPECT_EQ(nPlayerVulnerable, 1);
    EXPECT_EQ(nPlayerCollisions, 1);
}

// The step that comes below 1000 is taken back: from any start far out the jump ends between
// 1000 and 1400 units (less the radius) from the nav point, at the common speed, in the front
// view, with the state as it was.
TEST_F(Autopilot, ArrivalEndsOneStepShortOfTheNavPoint) {
    struct Case {
        FixedVector target;
    };
    const Case cases[] = {
        {Units(0, 0, 30000)},        {Units(0, 0, 30100)},           {Units(0, 0, 30333)},
        {Units(12000, 5000, 21000)}, {Units(-3000, -20000, -14000)},
    };
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        PlacePlayer();
        SetNavPoints(c.target, c.target);
        EngageAutopilot();
        const int16_t gap = GapBefore(c.target);
        EXPECT_GE(gap, 1000) << c.target.z;
        EXPECT_LT(gap, 1400) << c.target.z;
        EXPECT_EQ(nAutopilotState, 0);
        EXPECT_EQ(eViewMode, VIEW_FRONT);
        EXPECT_EQ(anShipSpeed[0], 30 * 256) << "the cruise speed";
    }
}

TEST_F(Autopilot, At8000FromTheNavPointTheJumpStarts) {
    SetNavPoints(Units(0, 0, 8000 + PLAYER_RADIUS), Units(0, 0, 8000 + PLAYER_RADIUS));
    const int16_t frame = nSpaceFrame;
    EngageAutopilot();
    EXPECT_EQ(int16_t(nSpaceFrame - frame), 121) << "the fly-by and the closing step";
    EXPECT_EQ(aVduMessage[1].text, nullptr);
    EXPECT_LT(GapBefore(aNavPoint[0].position), 1000) << "the fly-by went most of the way";
}

// The jump stops where a ship that did not come along or an enemy gets near, one step short of
// where that was noticed.
TEST_F(Autopilot, AJumpStopsOneStepShortOfWhatNeedsThePilot) {
    struct Case {
        const char* name;
        int32_t side;
        bool of_flight;
        int16_t stop_gap; // the gap to the ship that stops the jump
    };
    const Case cases[] = {
        {"a ship of another flight", SIDE_FRIENDLY, false, 4000},
        {"a wing ship with a leaving enemy near it", SIDE_FRIENDLY, true, 4000},
        {"an enemy", SIDE_ENEMY, false, 16000},
    };
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        PlacePlayer();
        SetNavPoints(kTarget, kTarget);
        aMissionNavPoint[0].radius = 32000; // nobody is left behind
        const FixedVector in_the_way = Units(0, 0, 28000);
        if (c.of_flight)
            PlaceWingShip(2, VIVEDA, in_the_way);
        else
            PlaceShip(2, VIVEDA, c.side, in_the_way);
        if (c.of_flight) {
            // An enemy on its way out keeps the wing ship back but needs no pilot.
            PlaceShip(3, VIVEDA, SIDE_ENEMY, Units(9000, 0, 28000));
            aeShipGoal[3] = GOAL_LEAVE;
        }
        EngageAutopilot();
        const int16_t gap = DistanceBetween(0, 2);
        EXPECT_GE(gap, c.stop_gap) << c.name;
        EXPECT_LT(gap, c.stop_gap + 400) << c.name;
        EXPECT_EQ(nAutopilotState, 0) << c.name;
        ExpectSame(aShipPosition[2], in_the_way, c.name);
        EXPECT_EQ(anShipSpeed[2], 0) << c.name << ": stopped";
    }
}

// A selection that stopped on a skipped point leaves the jump's target elsewhere than the
// current point: here right where the fly-by ends. The jump then neither moves nor divides by
// the zero distance.
TEST_F(Autopilot, ATargetAtThePlayerStopsTheJumpWhereItIs) {
    // The fly-by flies 60 units a step along +z for 120 steps.
    const FixedVector fly_by_end = Units(0, 0, 7200);
    SetNavPoints(fly_by_end, Units(0, 0, 25000));
    EngageAutopilot();
    EXPECT_EQ(nAutopilotState, 0);
    ExpectSame(Before(0), fly_by_end, "no jump step flown");
}

// A jump that makes no headway (here a player whose bogus radius keeps every distance above
// the arrival range) ends after as many steps as the distance allows, plus two.
TEST_F(Autopilot, AJumpThatNeverArrivesIsBounded) {
    asObjectRadius[0] = -2000;
    EngageAutopilot();
    EXPECT_EQ(nAutopilotState, 0);
    // The fly-by leaves 22800 units; 59 steps would end 200 units past the point.
    EXPECT_LT(PointDistance(Before(0), kTarget), 800);
}

// After the jump the flight goes on in the front view; from the full-screen view (the key sets
// -2 for the call) the space buffer is the whole screen again and the cockpit art stays off.
TEST_F(Autopilot, TheFlightViewIsSetUpAgainAfterTheJump) {
    struct Case {
        int32_t art_off, art_off_after;
    };
    for (Case c : {Case{0, 0}, Case{-2, 1}}) {
        ClearAllObjectSlots();
        PlacePlayer();
        nCockpitArtOff = c.art_off;
        EngageAutopilot();
        EXPECT_EQ(nCockpitArtOff, c.art_off_after);
        EXPECT_EQ(eViewMode, VIEW_FRONT);
        EXPECT_LT(GapBefore(kTarget), 1400);
        if (c.art_off != 0) {
            EXPECT_NE(frameViewport.pixels, nullptr);
            EXPECT_EQ(frameViewport.right, 319);
            EXPECT_EQ(frameViewport.bottom, 199);
        }
    }
    nCockpitArtOff = 0;
}

// ---- Who comes along ----

TEST_F(Autopilot, WingShipsComeAlongByGapLeaderAndDestination) {
    // Slot 1: led by the player, far: placed at its own formation place.
    PlaceWingShip(1, VIVEDA, Units(-25000, 0, 0));
    asShipLeader[1] = 0;
    asShipFormationOffset[1][0] = 600;
    asShipFormationOffset[1][1] = 0;
    asShipFormationOffset[1][2] = -900;
    // Slot 2: not led, far, flying to the same point: joins at the end (the first row place).
    PlaceWingShip(2, VIVEDA, Units(25000, 0, 0));
    aShipDestination[2] = kTarget;
    // Slot 3: not led, near, flying elsewhere: put on its own destination, nearer than t0.
    PlaceWingShip(3, VIVEDA, Units(15000, 0, 2000));
    aShipDestination[3] = Units(15000, 0, 6000);
    // Slot 4: not led, flying elsewhere, but farther from its destination than t0: stays.
    PlaceWingShip(4, VIVEDA, Units(-15000, 0, 2000));
    aShipDestination[4] = Units(-15000, 0, 40000);
    // Slot 5: of the flight, an enemy (slot 6) within 10000: stays, stopped. Its low cruise
    // speed does not count.
    PlaceWingShip(5, ZAZEZURI, Units(-30000, 0, -20000));
    PlaceShip(6, VIVEDA, SIDE_ENEMY, Units(-30000, 0, -29000));
    SetShipSpeed(5, 20);
    // Slot 7: of another flight, outside the mission nav point's area: removed.
    PlaceShip(7, VIVEDA, SIDE_FRIENDLY, Units(20000, 0, -20000));
    // Slot 8: of the flight but dying: left alone.
    PlaceWingShip(8, VIVEDA, Units(28000, 0, -28000));
    aeSpecialManeuver[8] = SPECIAL_DYING;

    EngageAutopilot();

    EXPECT_EQ(sAutopilotShipCount, 4) << "slots 1-4: not 5 with its enemy near, nor dying 8";
    EXPECT_GE(GapBefore(kTarget), 1000);
    EXPECT_LT(GapBefore(kTarget), 1400);
    ExpectSame(Before(1), PlayerPointBefore(600, 0, -900), "led: its formation place");
    ExpectSame(Before(2), PlayerPointBefore(650, 0, -1800), "same point: the first row place");
    ExpectSame(Before(3), Units(15000, 0, 6000), "own course: on its destination");
    ExpectSame(Before(4), Units(-15000, 0, 2000), "own course, far: where it was");
    ExpectSame(Before(5), Units(-30000, 0, -20000), "enemy near: where it was");
    EXPECT_EQ(aeObjectClass[7], CLASS_FREE) << "another flight's ship is left behind";
    EXPECT_EQ(aeObjectClass[8], CLASS_FIGHTER);
    for (int slot : {0, 1, 2, 3, 4})
        EXPECT_EQ(anShipSpeed[slot], 25 * 256) << "slot " << slot << ": the slowest cruise";
    for (int slot : {5, 6})
        EXPECT_EQ(anShipSpeed[slot], 0) << "slot " << slot;
    EXPECT_EQ(aShipVelocity[5].x | aShipVelocity[5].y | aShipVelocity[5].z, 0);
}

// A ship of the flight flying to the same point comes along within 20000 units, flown on the
// player's heading; beyond 20000 it only joins the row at the jump's end, on its own heading.
TEST_F(Autopilot, AFarShipFlyingToTheSamePointJoinsTheRowOnItsOwnHeading) {
    struct Case {
        const char* name;
        int32_t x;
        bool own_heading;
    };
    const Case cases[] = {{"15000 off: flown along", 15000, false},
                          {"25000 off: joins at the end", 25000, true}};
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        PlacePlayer();
        SetNavPoints(kTarget, kTarget);
        PlaceWingShip(2, VIVEDA, Units(c.x, 0, 0));
        aShipDestination[2] = kTarget;
        YawShip(90, 2); // facing across the jump
        const FixedVector own = aShipForwardVector[2];
        EngageAutopilot();
        ExpectSame(Before(2), PlayerPointBefore(0, 0, -1800), c.name); // alone: the centre line
        ExpectSame(aShipForwardVector[2], c.own_heading ? own : aShipForwardVector[0], c.name);
    }
}

// The wingman is not counted among the ships in the row, so the last of the others flies on
// the centre line.
TEST_F(Autopilot, TheWingmanIsNotCountedForTheCentreLine) {
    PlaceWingShip(1, VUZEDA, Units(600, 0, 900));
    asShipLeader[1] = 0;
    asShipFormationOffset[1][0] = 600;
    asShipFormationOffset[1][1] = 0;
    asShipFormationOffset[1][2] = 900; // ahead: the row is not lifted
    nWingmanSlot = 1;
    PlaceWingShip(2, VIVEDA, Units(3000, 0, 0));
    aShipDestination[2] = kTarget;
    PlaceWingShip(3, VIVEDA, Units(-3000, 0, 0));
    aShipDestination[3] = kTarget;

    EngageAutopilot();

    EXPECT_EQ(sAutopilotShipCount, 2);
    ExpectSame(Before(1), PlayerPointBefore(600, 0, 900), "the wingman: its own place");
    ExpectSame(Before(2), PlayerPointBefore(650, 0, -1800), "first of two: its side");
    ExpectSame(Before(3), PlayerPointBefore(0, 0, -1800), "last of two: the centre line");
}

// Ships of the player's side that are not of the flight are left behind only when the
// destination lies at or beyond the current mission nav point's radius + 25; with no mission
// nav point current none is.
TEST_F(Autopilot, OtherShipsOfThePlayersSideAreLeftBehindOutsideTheArea) {
    struct Case {
        const char* name;
        int16_t mission_nav;
        int16_t radius;
        bool removed;
    };
    // The current nav point lies 30000 from the mission nav point's centre.
    const Case cases[] = {
        {"radius + 25 equals the distance", 0, 29975, true},
        {"radius + 25 beyond the distance", 0, 29976, false},
        {"no mission nav point current", -1, 0, false},
        {"a mission nav point past the list", MISSION_NAV_POINTS, 0, false},
    };
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        PlacePlayer();
        SetNavPoints(kTarget, kTarget);
        sCurrentMissionNav = c.mission_nav;
        aMissionNavPoint[0].radius = c.radius;
        PlaceShip(4, VIVEDA, SIDE_FRIENDLY, Units(20000, 0, -20000));
        SetShipSpeed(4, 20);
        EngageAutopilot();
        EXPECT_EQ(aeObjectClass[4] == CLASS_FREE, c.removed) << c.name;
        if (!c.removed) {
            EXPECT_EQ(anShipSpeed[4], 0) << c.name;
        }
        EXPECT_LT(GapBefore(kTarget), 1400) << c.name;
    }
}

// ---- The formation ----

TEST_F(Autopilot, RowPlacesBehindThePlayer) {
    struct Place {
        int16_t right, forward;
    };
    const Place places[9] = {{650, -1800},  {-650, -1800}, {650, -1800},
                             {-650, -3600}, {650, -3600},  {-650, -5400},
                             {650, -5400},  {-650, -7200}, {650, -7200}};
    // A player turned and moved off the origin: the places follow its axes.
    aShipPosition[0] = Units(1000, -2000, 3000);
    YawShip(30, 0);
    PitchShip(10, 0);
    sAutopilotShipCount = 20;
    int16_t row = 0;
    for (int n = 0; n < 9; ++n) {
        PlaceShip(1, VIVEDA, SIDE_FRIENDLY, Units(0, 0, 0));
        PlaceInAutopilotFormation(1, row);
        EXPECT_EQ(row, n + 1);
        ExpectSame(aShipPosition[1], PlayerPoint(places[n].right, 0, places[n].forward),
                   "place " + std::to_string(n));
    }
}

TEST_F(Autopilot, TheLastOfTheCountGoesOnTheCentreLineAndTheWingmanLiftsTheRow) {
    struct Case {
        const char* name;
        int16_t count;
        int n;
        int16_t wingman_forward; // -32768: no wingman
        int16_t right, up, forward;
    };
    const Case cases[] = {
        {"third of three: centre line", 3, 2, -32768, 0, 0, -1800},
        {"third of four: its side", 4, 2, -32768, 650, 0, -1800},
        {"the wingman in the row: lifted", 4, 0, -1800, 650, 500, -1800},
        {"the wingman just clear (radii 220)", 4, 0, -1580, 650, 0, -1800},
        {"the wingman just touching", 4, 0, -1581, 650, 500, -1800},
        {"the wingman a row ahead", 10, 3, -1800, -650, 0, -3600},
    };
    for (const Case& c : cases) {
        nWingmanSlot = -1;
        if (c.wingman_forward != -32768) {
            PlaceShip(2, VUZEDA, SIDE_FRIENDLY, Units(0, 0, 0)); // radius 100
            asShipFormationOffset[2][2] = c.wingman_forward;
            nWingmanSlot = 2;
        }
        PlaceShip(1, VIVEDA, SIDE_FRIENDLY, Units(0, 0, 0)); // radius 120
        sAutopilotShipCount = c.count;
        int16_t row = int16_t(c.n);
        PlaceInAutopilotFormation(1, row);
        ExpectSame(aShipPosition[1], PlayerPoint(c.right, c.up, c.forward), c.name);
    }
}

TEST_F(Autopilot, AShipLedByThePlayerTakesItsOwnPlaceAndNoRow) {
    PlaceShip(1, VIVEDA, SIDE_FRIENDLY, Units(5000, 0, 0));
    asShipLeader[1] = 0;
    asShipFormationOffset[1][0] = -400;
    asShipFormationOffset[1][1] = 120;
    asShipFormationOffset[1][2] = -700;
    int16_t row = 2;
    PlaceInAutopilotFormation(1, row);
    EXPECT_EQ(row, 2);
    ExpectSame(aShipPosition[1], PlayerPoint(-400, 120, -700), "its formation place");
    EXPECT_EQ(IsLedByPlayer(-1), 0);
}

} // namespace
