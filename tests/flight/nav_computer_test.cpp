// The nav computer: names and skipping, selection, identification and arrival with their
// texts, the page on the right VDU and the marker in the space view.
#include "tests/flight/vdu_fixture.h"

#include "flight/ai_ship_state.h"
#include "flight/comms.h"
#include "flight/nav_computer.h"

#include <cstring>
#include <string>

namespace {

constexpr int32_t U = 256; // 8.8

class NavTest : public VduTest {
  protected:
    void SetUp() override {
        VduTest::SetUp();
        aeObjectClass[0] = CLASS_FIGHTER;
        aeObjectType[0] = 0;
        aeShipSide[0] = 0;
        aShipPosition[0] = {0, 0, 0};
        ResetShipOrientation(0);
        asShipGoalShip[0] = -1;
        aeShipGoal[0] = 0;
        ForgetVduMessages();
    }

    // Plain points 0..n-1 along z at the given whole-unit distances, all taking part in
    // arrivals, flown in list order.
    static void PlainPoints(std::initializer_list<int32_t> z) {
        int i = 0;
        for (int32_t d : z) {
            NavPoint& p = aNavPoint[i];
            p = NavPoint{};
            p.kind = 0;
            p.reference = int8_t(i);
            p.name = kNames[i];
            p.text = "Patrol";
            p.position = {0, 0, d * U};
            aMissionNavPoint[i].type = NAV_TYPE_AREA;
            aMissionNavPoint[i].position = p.position;
            acNavOrder[i] = uint8_t(i);
            ++i;
        }
        cNavPointCount = int8_t(i);
        aNavPoint[i].kind = -1;
        acNavOrder[i] = NAV_ORDER_END;
        cNavOrderPos = 0;
        cCurrentNavPoint = 0;
    }

    // A flying ship of the player's side in slot 3 for mission ship 5, whose group is point
    // `index` (kind `kind`).
    static void GroupPoint(int index, int32_t kind, int32_t z) {
        NavPoint& p = aNavPoint[index];
        p.kind = kind;
        p.reference = 5;
        p.name = "Vodiraz";
        aeObjectClass[3] = CLASS_FIGHTER;
        aeObjectType[3] = 5;
        aeShipSide[3] = 0;
        aeSpecialManeuver[3] = -1;
        asShipMissionShip[3] = 5;
        aShipPosition[3] = {0, 0, z * U};
    }

    static std::string RightLine() { return aVduMessage[1].text ? aVduMessage[1].text : ""; }

    static constexpr const char* kNames[8] = {"Alpha", "Bravo",   "Charlie", "Delta",
                                              "Echo",  "Foxtrot", "Golf",    "Hotel"};
};

TEST_F(NavTest, NamesAndSkippedPoints) {
    PlainPoints({10000, 20000, 30000});
    aNavPoint[1].text = "?Find the beacon";
    aNavPoint[2].text = ".Hidden";
    struct Case {
        int index;
        const char* name;
        int skipped;
    };
    const Case cases[] = {
        {0, "Alpha", 0}, {1, "UNKNOWN", 0}, {2, "Charlie", 1},
        {3, "NONE", 1},  {-1, "NONE", 1},   {255, "NONE", 1}, // outside the list
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GetNavPointName(c.index), c.name) << c.index;
        EXPECT_EQ(IsNavPointSkipped(c.index), c.skipped) << c.index;
    }
    SetNavPointFlags(1, NAV_FLAG_IDENTIFIED);
    EXPECT_STREQ(GetNavPointName(1), "Bravo");
    aNavPoint[0].name = ".Alpha";
    EXPECT_EQ(IsNavPointSkipped(0), 1) << "a '.' name";

    // A ship group is skipped once its mission ship has any status; a reference past the
    // mission ships names none.
    GroupPoint(1, 2, 40000);
    EXPECT_EQ(IsNavPointSkipped(1), 0);
    aMissionShip[5].state = 1;
    EXPECT_EQ(IsNavPointSkipped(1), 1);
    EXPECT_EQ(IsNavPointGroupGone(1), 1);
    aNavPoint[1].kind = 4;
    EXPECT_EQ(IsNavPointGroupGone(1), 0) << "kind 4 is gone only when destroyed";
    aMissionShip[5].state = MISSION_SHIP_GONE;
    EXPECT_EQ(IsNavPointGroupGone(1), 1);
    aNavPoint[1].reference = 100;
    EXPECT_EQ(IsNavPointSkipped(1), 0);
    EXPECT_EQ(IsNavPointGroupGone(1), 0);
    EXPECT_EQ(RefreshNavPointPosition(1), 0);
}

TEST_F(NavTest, SelectionTakesTheLastGivesUpAndNeverTheEndMarker) {
    PlainPoints({10000, 20000, 30000});
    EXPECT_EQ(SelectNavPoint(-1), 1);
    EXPECT_EQ(cCurrentNavPoint, 2);
    EXPECT_EQ(cNavOrderPos, 2);
    EXPECT_EQ(SelectNextNavPoint(), 1) << "past the last: the first again";
    EXPECT_EQ(cCurrentNavPoint, 0);

    // Every point skipped: three passes of the start, then the first point stays current.
    for (int i = 0; i < 3; ++i)
        aNavPoint[i].text = ".Skipped";
    cNavOrderPos = 1;
    cCurrentNavPoint = 1;
    EXPECT_EQ(SelectNextNavPoint(), 0);
    EXPECT_EQ(cNavOrderPos, 0);
    EXPECT_EQ(cCurrentNavPoint, 0);
    AdvanceNavPoint(); // finds none either
    EXPECT_EQ(cCurrentNavPoint, 0);

    // No nav points: the order holds only its end, which never becomes current.
    cNavPointCount = 0;
    aNavPoint[0].kind = -1;
    acNavOrder[0] = NAV_ORDER_END;
    cCurrentNavPoint = 0;
    EXPECT_EQ(SelectNavPoint(0), 0);
    EXPECT_EQ(SelectNavPoint(-1), 0);
    EXPECT_EQ(SelectNextNavPoint(), 0);
    AdvanceNavPoint();
    EXPECT_EQ(cCurrentNavPoint, 0);
    EXPECT_STREQ(GetNavPointName(cCurrentNavPoint), "NONE");
    UpdateNavComputer(); // reads nothing outside the list
    CheckNavPointArrival(0);
    EXPECT_EQ(aVduMessage[1].text, nullptr);
}

// A '?' point reads "UNKNOWN" until the player has been within 15999 units; a ship group needs
// its ship on screen too.
TEST_F(NavTest, IdentifiedWithin15999Units) {
    struct Case {
        const char* name;
        int32_t distance;
        bool group;
        bool on_screen;
        bool identified;
    };
    const Case cases[] = {
        {"a plain point at 16000", 16000, false, false, false},
        {"a plain point at 15999", 15999, false, false, true},
        {"a group off screen", 15000, true, false, false},
        {"a group on screen", 15000, true, true, true},
        {"a group on screen too far", 16001, true, true, false},
    };
    for (const Case& c : cases) {
        PlainPoints({50000, 30000});
        aNavPoint[1].text = "?Contact";
        aMissionNavPoint[1].type = 0; // no arrival: only the identification counts
        if (c.group) GroupPoint(1, 2, 0);
        aShipPosition[3] = {0, 0, c.distance * U};
        aNavPoint[1].position = {0, 0, c.distance * U};
        asObjectScreenX[3] = c.on_screen ? 10 : OFF_SCREEN;
        CheckNavPointArrival(1);
        EXPECT_EQ(IsNavPointIdentified(1), c.identified ? 1 : 0) << c.name;
        EXPECT_STREQ(GetNavPointName(1), c.identified ? (c.group ? "Vodiraz" : "Bravo") : "UNKNOWN")
            << c.name;
        aeObjectClass[3] = CLASS_FREE;
    }
}

TEST_F(NavTest, ArrivalTextsAndWhatIsVisited) {
    struct Case {
        const char* name;
        int32_t distance;   // whole units to point 0
        int current;        // the current point
        bool visited;       // point 0 visited before
        int8_t nav_type;    // its mission nav point's type
        const char* text;   // the right VDU's line, "" none
        bool visited_after; // point 0
        int current_after;
    };
    const Case cases[] = {
        {"reached", 1499, 0, false, 1, "Objective Reached", true, 1},
        {"not yet", 1500, 0, false, 1, "", false, 0},
        {"again", 1000, 0, true, 1, "Already Visited", true, 1},
        {"not the current one: silently", 1000, 1, false, 1, "", true, 1},
        {"a nav point that takes no part", 0, 0, false, 0, "", false, 0},
        {"a negative type takes no part", 0, 0, false, int8_t(-3), "", false, 0},
    };
    for (const Case& c : cases) {
        PlainPoints({c.distance, 20000});
        aMissionNavPoint[0].type = uint8_t(c.nav_type);
        if (c.visited) SetNavPointFlags(0, NAV_FLAG_VISITED | NAV_FLAG_IDENTIFIED);
        SelectNavPoint(c.current);
        ForgetVduMessages();
        testing::internal::CaptureStderr();
        CheckNavPointArrival(0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(RightLine(), c.text) << c.name;
        EXPECT_EQ(IsNavPointVisited(0), c.visited_after ? 1 : 0) << c.name;
        EXPECT_EQ(cCurrentNavPoint, c.current_after) << c.name;
        if (*c.text) {
            EXPECT_NE(log.find(std::string("Nav point 0: \"") + c.text), std::string::npos) << log;
        }
    }
}

// With the goal ship still flying elsewhere, the player waits: the point stays unvisited. The
// text is cut to its buffer; a class without a name prints nothing.
TEST_F(NavTest, WaitForTheGoalShipLeavesThePointUnvisited) {
    struct Case {
        const char* name;
        int32_t type; // the goal ship's class row
        const char* text;
    };
    const Case cases[] = {
        {"named", 5, "Wait for Vodiraz"}, {"no name", 59, "Wait for "}, // no class row: no name
    };
    for (const Case& c : cases) {
        PlainPoints({1000, 20000});
        GroupPoint(1, 1, 30000);
        aeObjectType[3] = c.type;
        asShipGoalShip[0] = 5;
        aeShipGoal[0] = 1; // escort: wait for it
        CheckNavPointArrival(0);
        EXPECT_EQ(RightLine(), c.text) << c.name;
        EXPECT_EQ(IsNavPointVisited(0), 0) << c.name;
        EXPECT_EQ(cCurrentNavPoint, 0) << c.name;
    }
    // A long class name is cut to the buffer.
    static ShipClass rows[SHIP_CLASS_ROWS];
    std::memcpy(rows, aShipClass, sizeof rows);
    rows[5].name = "Vodiraz heavy armoured transport";
    const ShipClass* saved = aShipClass;
    aShipClass = rows;
    aeObjectType[3] = 5;
    CheckNavPointArrival(0);
    aShipClass = saved;
    EXPECT_EQ(RightLine(), "Wait for Vodiraz heavy armo");
    EXPECT_EQ(std::strlen(szNavWaitText), NAV_WAIT_TEXT_BYTES - 1);

    // An escort's goal ship waiting hidden (kind 1, status 1): nothing at all.
    ForgetVduMessages();
    aNavPoint[0].kind = 1;
    aNavPoint[0].reference = 7;
    aMissionShip[5].state = 1;
    aShipPosition[3] = {0, 0, 30000 * U};
    aNavPoint[0].position = {0, 0, 0};
    ReachNavPoint(0, 0);
    EXPECT_EQ(aVduMessage[1].text, nullptr);

    // A goal-ship index past the mission ships names none: no wait.
    aMissionShip[5].state = 0;
    aNavPoint[0].kind = 0;
    asShipGoalShip[0] = 77;
    ReachNavPoint(0, 0);
    EXPECT_EQ(RightLine(), "Objective Reached");
}

// A goal ship reaching its own group's point radios it in once (not the home carrier).
TEST_F(NavTest, TheGoalShipRadiosItsOwnPoint) {
    for (int32_t type : {5, int32_t(TYPE_HOME_CARRIER)}) {
        PlainPoints({20000, 30000});
        GroupPoint(0, 2, 0);
        aeObjectType[3] = type;
        acShipPilot[3] = 2;
        acShipRadioState[3] = RADIO_STATE_NONE;
        asShipGoalShip[0] = 5;
        ReachNavPoint(0, 1);
        EXPECT_EQ(IsNavPointVisited(0), 1);
        EXPECT_EQ(acShipRadioState[3], type == 5 ? 6 : RADIO_STATE_NONE) << type;
        acShipRadioState[3] = RADIO_STATE_NONE;
        ReachNavPoint(0, 1); // visited before: no second call
        EXPECT_EQ(acShipRadioState[3], RADIO_STATE_NONE);
    }
}

// A plain point whose mission nav point index lies outside the table takes no part.
TEST_F(NavTest, MissionNavIndicesOutsideTheTableNameNothing) {
    PlainPoints({0, 20000});
    aNavPoint[0].reference = 40;
    CheckNavPointArrival(0);
    EXPECT_EQ(IsNavPointVisited(0), 0);
    aNavPoint[0].reference = int8_t(-2);
    CheckNavPointArrival(0);
    EXPECT_EQ(IsNavPointVisited(0), 0);
    EXPECT_EQ(IsNavPointIdentified(0), 1) << "identified all the same";
}

TEST_F(NavTest, ThePageShowsTheDestinationAndRange) {
    PlainPoints({0, 20000});
    SetVduMode(1, VDU_MODE_NAV_COMPUTER);
    aMissionNavPoint[0].type = 0;
    {
        GlyphLines glyphs;
        DrawNavComputer();
        EXPECT_EQ(glyphs.Lines(),
                  (std::vector<std::string>{"COMPNAVIGATION", "DESTINATION", "Alpha", "RANGE",
                                            "CALCULATING", "(N)ewObjective"}));
    }
    aNavPoint[0].position = {0, 0, 12345 * U};
    UpdateNavBearing(1);
    EXPECT_EQ(nNavRange, 12345);
    EXPECT_NE(asRadarMarkX[RADAR_NAV_MARK], 0);
    GlyphLines glyphs;
    UpdateNavComputer();
    EXPECT_EQ(nShownNavRange, 12345);
    EXPECT_EQ(glyphs.Lines(), (std::vector<std::string>{"12345km"}));
}

// The marker shows only while the page does, in the front view, and within about 55 degrees
// of the view axis.
TEST_F(NavTest, TheSpaceMarkerFollowsThePointWithinTheCone) {
    PlainPoints({10000});
    aShipPosition[CAMERA_SLOT] = {0, 0, 0};
    ResetShipOrientation(CAMERA_SLOT);
    asObjectRadius[CAMERA_SLOT] = 1;
    nViewWidth = 320;
    SetVduMode(1, VDU_MODE_NAV_COMPUTER);
    struct Case {
        const char* name;
        int32_t x, z; // whole units
        bool on_screen;
        int16_t screen_x;
    };
    const Case cases[] = {
        {"ahead", 0, 10000, true, 0},
        {"right", 5000, 10000, true, 80},
        {"54 degrees off", 13764, 10000, true, 220},
        {"56 degrees off", 14826, 10000, false, 0},
        {"behind", 0, -10000, false, 0},
    };
    for (const Case& c : cases) {
        aNavPoint[0].position = {c.x * U, 0, c.z * U};
        UpdateNavMarker();
        ASSERT_NE(nNavMarkerSlot, -1) << c.name;
        EXPECT_EQ(aeObjectClass[nNavMarkerSlot], CLASS_BACKDROP);
        EXPECT_EQ(asObjectSpriteFrame[nNavMarkerSlot], 3);
        EXPECT_EQ(asObjectScreenX[nNavMarkerSlot] != OFF_SCREEN, c.on_screen) << c.name;
        if (c.on_screen) {
            EXPECT_NEAR(asObjectScreenX[nNavMarkerSlot], c.screen_x, 1) << c.name;
            EXPECT_EQ(anObjectDistance[nNavMarkerSlot], 19000) << c.name;
        }
    }
    const int slot = nNavMarkerSlot;
    SetVduMode(1, VDU_MODE_TARGET);
    UpdateNavMarker();
    EXPECT_EQ(nNavMarkerSlot, -1);
    EXPECT_EQ(aeObjectClass[slot], CLASS_FREE);
}

} // namespace
