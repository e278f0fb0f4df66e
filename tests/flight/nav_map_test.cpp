// The nav maps: map units and the fit, label placement and its tables, the drawing of fields,
// markers and labels, the briefing's map and the in-flight nav scan driven by queued events.
#include "tests/flight/vdu_fixture.h"

#include "engine/colors.h"
#include "engine/pointer.h"
#include "flight/ai_ship_state.h"
#include "flight/comms.h"
#include "flight/nav_computer.h"
#include "flight/nav_map.h"
#include "platform/clock_state.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "tests/platform/frame_test_support.h"
#include "tools/writers/sample_nav_map_art.h"

#include <cstring>
#include <string>

namespace {

constexpr int32_t U = 256; // 8.8
// Where the scan's canvas lies on the screen.
constexpr int kScanX = 30, kScanY = 22;

class NavMapTest : public VduTest {
  protected:
    void SetUp() override {
        VduTest::SetUp();
        FakeClock::Reset(1000);
        dib_set_clock(FakeClock::Now, FakeClock::Sleep);
        clock_reset_for_test(1, 1000);
        aeObjectClass[0] = CLASS_FIGHTER;
        aeObjectType[0] = 0;
        aShipPosition[0] = {0, 0, 0};
        asMissionHeader[HEADER_PLAYER_SHIP] = 0;
        aMissionShip[0].goal = 0;
        bEventManagerRunning = 1;
        s_escape_when_moved = false;
        s_opened_at = -1;
    }
    void TearDown() override {
        pfnIdleCallback = nullptr;
        dib_set_clock(nullptr, nullptr);
        VduTest::TearDown();
    }

    // Plain points 0..n-1 at the given (x, z) whole units, flown in list order.
    static void PlainPoints(std::initializer_list<std::pair<int32_t, int32_t>> at) {
        int i = 0;
        for (auto [x, z] : at) {
            NavPoint& p = aNavPoint[i];
            p = NavPoint{};
            p.kind = 0;
            p.reference = int8_t(i);
            p.name = kNames[i];
            p.text = "Patrol";
            p.position = {x * U, 0, z * U};
            p.map_x = int16_t((x * U / 100) >> 8);
            p.map_y = int16_t((z * U / 100) >> 8);
            acNavOrder[i] = uint8_t(i);
            ++i;
        }
        cNavPointCount = int8_t(i);
        aNavPoint[i].kind = -1;
        acNavOrder[i] = NAV_ORDER_END;
        cNavOrderPos = 0;
        cCurrentNavPoint = 0;
    }

    // The canvas for drawing a map outside the scan and the briefing.
    struct Canvas {
        Canvas() {
            SetViewportClip(&sceneViewport, 0, 0, 259, 155);
            EXPECT_EQ(alloc_viewport(&sceneViewport, 0, 0), 1);
        }
        ~Canvas() { free_viewport(&sceneViewport); }
        int At(int x, int y) const { return ReadPixel(&sceneViewport, x, y); }
    };

    // Where the fit puts point i on the canvas.
    static std::pair<int, int> Scaled(int i) {
        int16_t x, y;
        ScaleMapPoint(&x, &y, aNavPoint[i].map_x, aNavPoint[i].map_y);
        return {x, y};
    }
    static int ScreenPixel(int x, int y) { return DIBgetBits()[y * FRAME_WIDTH + x]; }

    // Sets Escape as the pump runs once the scan has moved off the point it opened on.
    static void EscapeOnceMoved() {
        if (s_escape_when_moved && s_opened_at >= 0 && cNavOrderPos != s_opened_at) {
            s_moved = true;
            cEscapePressed = 1;
        }
    }
    static inline bool s_escape_when_moved = false;
    static inline bool s_moved = false;
    static inline int s_opened_at = -1;

    static constexpr const char* kNames[8] = {"Alpha", "Bravo",   "Charlie", "Delta",
                                              "Echo",  "Foxtrot", "Golf",    "Hotel"};
};

// ---- Map units and the fit ----

TEST_F(NavMapTest, WorldPositionsBecomeMapUnitsTruncatedThenShiftedDown) {
    const struct {
        int32_t world;
        int16_t map;
    } cases[] = {
        {0, 0},     {25599, 0},   {25600, 1},   {51200, 2},   {-99, 0},
        {-100, -1}, {-25600, -1}, {-25700, -2}, {-51200, -2}, {-51300, -3},
    };
    SetMapScaled(0);
    for (const auto& c : cases) {
        int16_t x = 99, y = 99;
        WorldToMap(&x, &y, c.world, 0);
        EXPECT_EQ(x, c.map) << c.world;
        WorldToMap(&x, &y, 0, c.world);
        EXPECT_EQ(y, c.map) << c.world;
    }
}

TEST_F(NavMapTest, TheFitCentresThePointsAndThePlayerAndScalesThemToTwoThirds) {
    // Map units: points at (0, 0), (300, 0) and (0, 270); the player at (-300, -270).
    PlainPoints({{0, 0}, {30000, 0}, {0, 27000}});
    aShipPosition[0] = {-30000 * U, 0, -27000 * U};
    FitNavMap();
    EXPECT_EQ(bMapScaled, 1);
    EXPECT_EQ(sMapMinX, -300);
    EXPECT_EQ(sMapMaxX, 300);
    EXPECT_EQ(sMapMinY, -270);
    EXPECT_EQ(sMapMaxY, 270);
    EXPECT_EQ(sMapCentreX, 0);
    EXPECT_EQ(sMapCentreY, 0);
    // max((600 + 300) / 150, (540 + 270) / 135) = max(6, 6).
    EXPECT_EQ(nMapScale, 6);
    EXPECT_EQ(Scaled(1), std::make_pair(75 + 50, 67));
    EXPECT_EQ(Scaled(2), std::make_pair(75, 67 - 45)); // north is up
    EXPECT_EQ(ScaleMapLength(6000), 10);
}

TEST_F(NavMapTest, PointsCloserThanAHundredMapUnitsTakeScaleAHundred) {
    // 99 map units across and 89 down: both spans and a half stay below 150 and 135.
    PlainPoints({{0, 0}, {9900, 0}});
    aShipPosition[0] = {0, 0, 8900 * U};
    FitNavMap();
    EXPECT_EQ(nMapScale, 100);
    EXPECT_EQ(Scaled(0), std::make_pair(75, 67));
}

TEST_F(NavMapTest, AFlyingGroupMovesItsPointEachTimeTheMapIsFitted) {
    PlainPoints({{0, 0}, {0, 20000}});
    NavPoint& group = aNavPoint[1];
    group.kind = 1;
    group.reference = 5;
    aeObjectClass[3] = CLASS_FIGHTER;
    aeSpecialManeuver[3] = -1;
    asShipMissionShip[3] = 5;
    aShipPosition[3] = {0, 0, 40000 * U};
    FitNavMap();
    EXPECT_EQ(group.map_y, 400);
    EXPECT_EQ(group.position.z, 40000 * U);
    aShipPosition[3] = {20000 * U, 0, 40000 * U};
    FitNavMap();
    EXPECT_EQ(group.map_x, 200);
}

// ---- Labels ----

TEST_F(NavMapTest, ALabelTakesTheFirstFreePlaceAroundItsPoint) {
    // "Alpha": 22 x 6 pixels, at a point (70, 60).
    const struct {
        const char* name;
        std::vector<MapRect> taken;
        int x, y;
    } cases[] = {
        {"right", {}, 74, 60},
        {"below", {{74, 60, 74, 60}}, 59, 65},
        {"left", {{74, 60, 74, 60}, {70, 65, 70, 65}}, 45, 60},
        {"below right", {{74, 60, 74, 60}, {60, 65, 60, 65}, {60, 60, 60, 60}}, 70, 65},
        // Every first-pass place taken: the second pass tries one pixel farther out.
        {"right, farther",
         {{74, 62, 74, 62}, {59, 70, 59, 70}, {45, 60, 45, 60}, {70, 66, 70, 66}, {59, 51, 59, 51}},
         75,
         60},
    };
    for (const auto& c : cases) {
        nMapLabelCount = 0;
        nMapReservedCount = 0;
        for (const MapRect& r : c.taken)
            ReserveMapRect(r.left, r.top, r.right, r.bottom);
        const int label = AddMapLabel(70, 60, 7, "Alpha");
        ASSERT_EQ(label, 0) << c.name;
        EXPECT_EQ(aMapLabel[0].x, c.x) << c.name;
        EXPECT_EQ(aMapLabel[0].y, c.y) << c.name;
        // The label's own rectangle is taken now.
        const MapRect& own = aMapReserved[nMapReservedCount - 1];
        EXPECT_EQ(own.left, c.x) << c.name;
        EXPECT_EQ(own.right, c.x + 21) << c.name;
        EXPECT_EQ(own.bottom, c.y + 5) << c.name;
    }
}

TEST_F(NavMapTest, TheLastPassCoversWhatItMustAndALabelWithNoPlaceIsLeftOut) {
    // The whole map taken: only the last pass's later tries place it, over the others.
    ReserveMapRect(0, 0, 160, 140);
    EXPECT_EQ(AddMapLabel(70, 60, 7, "Alpha"), 0);
    EXPECT_EQ(aMapLabel[0].x, 70 - 11);
    EXPECT_EQ(aMapLabel[0].y, 60 + 5 + 12);
    // Wider than the map: nowhere, not drawn and nothing taken.
    const int16_t reserved = nMapReservedCount;
    EXPECT_EQ(AddMapLabel(70, 60, 7, "A name far too long for the map to hold it"), -1);
    EXPECT_EQ(nMapLabelCount, 1);
    EXPECT_EQ(nMapReservedCount, reserved);
}

TEST_F(NavMapTest, LabelsAndRectanglesStopAtTheirTables) {
    for (int i = 0; i < MAP_RESERVED_RECTS + 5; ++i)
        ReserveMapRect(i, 140, i, 140);
    EXPECT_EQ(nMapReservedCount, MAP_RESERVED_RECTS);
    EXPECT_EQ(aMapReserved[MAP_RESERVED_RECTS - 1].left, MAP_RESERVED_RECTS - 1);
    // A full rectangle table still lets a label be placed; it takes no rectangle then.
    EXPECT_EQ(AddMapLabel(70, 60, 7, "Ab"), 0);
    EXPECT_EQ(nMapReservedCount, MAP_RESERVED_RECTS);

    nMapLabelCount = 0;
    nMapReservedCount = 0;
    for (int i = 0; i < MAP_LABELS; ++i)
        EXPECT_EQ(AddMapLabel(10 + (i % 4) * 30, 10 + (i / 4) * 20, 7, "Ab"), i) << i;
    EXPECT_EQ(AddMapLabel(70, 120, 7, "Ab"), -1);
    EXPECT_EQ(nMapLabelCount, MAP_LABELS);
    EXPECT_EQ(nMapReservedCount, MAP_LABELS);
}

// ---- Texts ----

TEST_F(NavMapTest, MissionTypesByGoalCodeAndErrOutsideTheTable) {
    const struct {
        int32_t goal;
        const char* name;
    } cases[] = {{0, "Patrol"}, {1, "Escort"},    {2, "Strike"}, {3, "Defend"}, {4, "Wingman"},
                 {5, "Flee"},   {6, "Goto Warp"}, {7, "err"},    {8, "err"},    {9, "err"},
                 {10, "err"},   {-1, "err"},      {1000, "err"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetMissionTypeName(c.goal), c.name) << c.goal;
}

TEST_F(NavMapTest, TheNoteDropsTheUnknownMark) {
    PlainPoints({{0, 0}, {0, 1000}});
    aNavPoint[1].text = "?Find the beacon";
    EXPECT_STREQ(GetNavPointNote(0), "Patrol");
    EXPECT_STREQ(GetNavPointNote(1), "Find the beacon");
    EXPECT_STREQ(GetNavPointNote(2), "");
    EXPECT_STREQ(GetNavPointNote(-1), "");
}

// ---- The map ----

TEST_F(NavMapTest, MarkersByKindAVisitedPointWithoutItsDotAndOneLabelPerGroup) {
    // Three points far apart; 1 and 2 are the same ship group, 2 visited.
    PlainPoints({{-40000, 0}, {0, 20000}, {40000, -20000}});
    for (int i : {1, 2}) {
        aNavPoint[i].kind = 3;
        aNavPoint[i].reference = 6;
        aNavPoint[i].name = "Vodiraz";
    }
    aNavPoint[2].flags = NAV_FLAG_VISITED;
    Canvas canvas;
    DrawNavMap(0);
    const auto [x0, y0] = Scaled(0);
    const auto [x1, y1] = Scaled(1);
    const auto [x2, y2] = Scaled(2);
    // Kind 0: a box of size 2 in entry 11 around a dot in entry 5.
    EXPECT_EQ(canvas.At(x0 - 2, y0 - 2), acColorIndex[11]);
    EXPECT_EQ(canvas.At(x0, y0), acColorIndex[5]);
    // Kind 3: a circle of radius 3 in entry 11; the dot only while not visited.
    EXPECT_EQ(canvas.At(x1, y1 - 3), acColorIndex[11]);
    EXPECT_EQ(canvas.At(x1, y1), acColorIndex[10]);
    EXPECT_EQ(canvas.At(x2, y2 - 3), acColorIndex[11]);
    EXPECT_NE(canvas.At(x2, y2), acColorIndex[10]);
    // Two labels: point 0's in entry 2 (current), and the group's once.
    EXPECT_EQ(nMapLabelCount, 2);
    EXPECT_EQ(aMapLabel[anMapLabelOf[0]].colour, acColorIndex[2]);
    EXPECT_EQ(aMapLabel[anMapLabelOf[1]].colour, acColorIndex[11]);
    EXPECT_EQ(anMapLabelOf[2], anMapLabelOf[1]);
    EXPECT_EQ(sceneViewport.right, 259) << "the whole canvas again";
}

TEST_F(NavMapTest, GoneGroupsDoneGroupsAndSkippedPointsAreLeftOff) {
    PlainPoints({{-40000, 0}, {0, 20000}, {40000, -20000}, {0, -20000}});
    aNavPoint[1].kind = 2;
    aNavPoint[1].reference = 6;
    aMissionShip[6].state = 3;
    aNavPoint[2].kind = 4;
    aNavPoint[2].reference = 7;
    aNavPoint[2].flags = NAV_FLAG_DONE;
    aNavPoint[3].name = ".Hidden";
    Canvas canvas;
    DrawNavMap(0);
    EXPECT_EQ(nMapLabelCount, 1);
    for (int i : {1, 2, 3})
        EXPECT_EQ(anMapLabelOf[i], -1) << i;
    const auto [x2, y2] = Scaled(2);
    EXPECT_NE(canvas.At(x2, y2 - 3), acColorIndex[3]);
}

TEST_F(NavMapTest, FieldsAreCirclesWithTheirNames) {
    PlainPoints({{0, -30000}, {0, 30000}});
    // Mission nav point 1, at the map's centre, holds an asteroid field there and a mine field
    // 15000 units west; nav point 2 ends the search.
    for (MissionNavPoint& nav : aMissionNavPoint)
        std::fill(std::begin(nav.ships), std::end(nav.ships), int16_t(-1));
    aMissionNavPoint[0].type = 1;
    aMissionNavPoint[1].type = 1;
    aMissionNavPoint[1].position = {0, 0, 0};
    aMissionNavPoint[1].ships[0] = 4;
    aMissionNavPoint[1].ships[1] = 5;
    aMissionNavPoint[3].type = 1;
    aMissionNavPoint[3].ships[0] = 6; // never reached
    aMissionShip[4].type = 22;
    aMissionShip[4].speed = 9000 - 3000;
    aMissionShip[5].type = 23;
    aMissionShip[5].offset = {-15000 * U, 0, 0};
    aMissionShip[5].speed = 0;
    aMissionShip[6].type = 23;
    Canvas canvas;
    DrawNavMap(0);
    // (600 + 300) / 135: 6 map units a pixel, so 9000 units are 15 pixels and 3000 are 5.
    ASSERT_EQ(nMapScale, 6);
    EXPECT_EQ(canvas.At(75, 67 - 15), acColorIndex[13]);
    EXPECT_EQ(canvas.At(75, 67 + 15), acColorIndex[13]);
    EXPECT_EQ(canvas.At(75 - 25, 67 - 5), acColorIndex[3]);
    std::vector<std::string> names;
    for (int i = 0; i < nMapLabelCount; ++i)
        names.push_back(aMapLabel[i].text);
    EXPECT_EQ(names, (std::vector<std::string>{"Asteroids", "Mines", "Alpha", "Bravo"}));
}

TEST_F(NavMapTest, TheMapPictureLiesOnTheMapArea) {
    PlainPoints({{0, 0}, {0, 30000}});
    Canvas canvas;
    pNavMapArt = static_cast<const Shape*>(GetPacket(NAV_ART_FILE, NAV_MAP_ART_ENTRY, 0));
    ASSERT_NE(pNavMapArt, nullptr);
    DrawNavMap(0);
    EXPECT_EQ(canvas.At(1, 1), SAMPLE_NAV_MAP_MARKER_TOP_LEFT);
    EXPECT_EQ(canvas.At(153, 138), SAMPLE_NAV_MAP_MARKER_BOTTOM_RIGHT);
    EXPECT_EQ(canvas.At(0, 0), 0);
    EXPECT_EQ(canvas.At(154, 139), 0);
    FreeMem(const_cast<Shape*>(pNavMapArt));
    pNavMapArt = nullptr;
}

// ---- The briefing's map ----

TEST_F(NavMapTest, TheBriefingMapShowsOnTheScreenAndGivesTheSceneBufferBack) {
    PlainPoints({{0, 0}, {0, 30000}});
    SetViewportClip(&dibViewport, 0, 24, 319, 151);
    SetViewportClip(&sceneViewport, 0, 0, 319, 127);
    ASSERT_EQ(alloc_viewport(&sceneViewport, 0, 0), 1);
    TextWindow* window = pCurrentTextWindow;
    EXPECT_EQ(ShowBriefingNavMap(), 1);
    // The canvas at the screen's new clip top, row 4.
    EXPECT_EQ(ScreenPixel(1, 4 + 1), SAMPLE_NAV_MAP_MARKER_TOP_LEFT);
    EXPECT_EQ(dibViewport.top, 4);
    EXPECT_NE(sceneViewport.pixels, nullptr);
    EXPECT_EQ(sceneViewport.right, 319);
    EXPECT_EQ(sceneViewport.bottom, 127);
    EXPECT_EQ(pNavMapArt, nullptr);
    EXPECT_EQ(pCurrentTextWindow, window);
    free_viewport(&sceneViewport);
    SetViewportClip(&dibViewport, 0, 0, 319, 199);
}

// ---- The nav scan ----

TEST_F(NavMapTest, TheScanShowsItsFrameAndMapAndLeavesTheFlightAsItWas) {
    PlainPoints({{0, 0}, {0, 30000}});
    Viewport* pointer_viewport = mouseCursor.viewport;
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 28, 0, 0); // Enter
    RunNavScan();
    // Taken down and the front view built again; the canvas and the picture freed.
    EXPECT_EQ(bNavMapOpen, 0);
    EXPECT_EQ(sceneViewport.pixels, nullptr);
    EXPECT_EQ(pNavMapArt, nullptr);
    EXPECT_EQ(cViewWindowIndex, 0);
    EXPECT_NE(frameViewport.pixels, nullptr);
    EXPECT_EQ(mouseCursor.viewport, pointer_viewport);
    EXPECT_EQ(cNavOrderPos, 0);
}

TEST_F(NavMapTest, TheScansFrameAndCanvasLandWhereTheyBelong) {
    PlainPoints({{0, 0}, {0, 30000}});
    // Looked at from the pump, while the scan shows.
    static int frame_corner, frame_far_corner, map_corner;
    frame_corner = frame_far_corner = map_corner = -1;
    pfnIdleCallback = [] {
        if (!bNavMapOpen || !pNavMapArt) return;
        frame_corner = DIBgetBits()[(kScanY - 1) * FRAME_WIDTH + kScanX - 1];
        frame_far_corner = DIBgetBits()[178 * FRAME_WIDTH + 290];
        map_corner = DIBgetBits()[(kScanY + 1) * FRAME_WIDTH + kScanX + 1];
    };
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 57, 0, 0); // Space
    RunNavScan();
    pfnIdleCallback = nullptr;
    EXPECT_EQ(frame_corner, SAMPLE_NAV_FRAME_MARKER_TOP_LEFT);
    EXPECT_EQ(frame_far_corner, SAMPLE_NAV_FRAME_MARKER_BOTTOM_RIGHT);
    EXPECT_EQ(map_corner, SAMPLE_NAV_MAP_MARKER_TOP_LEFT);
}

TEST_F(NavMapTest, EnterKeepsThePointNPicksAndEscapePutsTheFirstOneBack) {
    PlainPoints({{0, 0}, {0, 30000}, {20000, 30000}});
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 49, 0, 0); // N
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 28, 0, 0); // Enter
    RunNavScan();
    EXPECT_EQ(cNavOrderPos, 1);
    EXPECT_EQ(cCurrentNavPoint, 1);

    // From point 1: N moves on to 2, then Escape.
    s_opened_at = cNavOrderPos;
    s_escape_when_moved = true;
    s_moved = false;
    pfnIdleCallback = EscapeOnceMoved;
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 49, 0, 0);
    RunNavScan();
    pfnIdleCallback = nullptr;
    EXPECT_TRUE(s_moved);
    EXPECT_EQ(cNavOrderPos, 1);
    EXPECT_EQ(cCurrentNavPoint, 1);
    EXPECT_EQ(cEscapePressed, 0);
}

TEST_F(NavMapTest, AClickPicksThePointUnderThePointer) {
    PlainPoints({{0, 0}, {0, 30000}, {20000, 30000}});
    FitNavMap(); // the scan's own fit of the same points
    const auto [x, y] = Scaled(2);
    PostEvent(GAME_EVENT_BUTTON_DOWN, x + kScanX + 3, y + kScanY + 2, 0, 1, 0);
    RunNavScan();
    EXPECT_EQ(cNavOrderPos, 2);
    EXPECT_EQ(cCurrentNavPoint, 2);
}

TEST_F(NavMapTest, APointerOverALabelPicksItsPoint) {
    PlainPoints({{0, 0}, {0, 30000}});
    Canvas canvas;
    DrawNavMap(0);
    const MapLabel label = aMapLabel[anMapLabelOf[1]];
    // The label's far corner; the marker is more than 5 pixels away.
    const int x = label.x + 4 * int(std::strlen(label.text)) + 1, y = label.y + 5;
    const auto [px, py] = Scaled(1);
    ASSERT_GE(std::abs(x - px) + std::abs(y - py), 6);
    EXPECT_EQ(PickNavPointAt(x + kScanX, y + kScanY), 1);
    EXPECT_EQ(cNavOrderPos, 1);
    EXPECT_EQ(PickNavPointAt(x + kScanX + 1, y + kScanY + 1), 0) << "just outside";
}

TEST_F(NavMapTest, TheCurrentPointKeepsThePointerFromAnEarlierPointCloseBy) {
    // A group beside its nav point: one pixel apart on the map.
    PlainPoints({{0, 0}, {0, 600}, {0, 30000}});
    Canvas canvas;
    DrawNavMap(0);
    ASSERT_EQ(nMapScale, 3);
    SelectNavPoint(1);
    const auto [x, y] = Scaled(1);
    EXPECT_EQ(PickNavPointAt(x + kScanX, y + kScanY), 0);
    EXPECT_EQ(cNavOrderPos, 1);
    // Away from the current point the first one under the pointer in order is taken.
    SelectNavPoint(2);
    EXPECT_EQ(PickNavPointAt(x + kScanX, y + kScanY), 1);
    EXPECT_EQ(cNavOrderPos, 0);
}

TEST_F(NavMapTest, WithNoUsablePointTheScanWaitsForAKey) {
    PlainPoints({{0, 0}, {0, 30000}});
    aNavPoint[0].name = ".One";
    aNavPoint[1].name = ".Two";
    cNavOrderPos = 1;
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 30, 0, 0); // A: any key
    RunNavScan();
    EXPECT_EQ(QueuedEventCount(), 0);
    EXPECT_EQ(cNavOrderPos, 1);
    EXPECT_EQ(bNavMapOpen, 0);
}

TEST_F(NavMapTest, TheNavComputersKeyOnItsPageOpensTheScan) {
    PlainPoints({{0, 0}, {0, 30000}});
    static int open_seen;
    open_seen = 0;
    pfnIdleCallback = [] { open_seen |= bNavMapOpen; };
    SetVduMode(1, VDU_MODE_NAV_COMPUTER);
    aeVduDrawnMode[1] = VDU_MODE_NAV_COMPUTER;
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 28, 0, 0);
    SelectVduMode(1, VDU_MODE_NAV_COMPUTER);
    pfnIdleCallback = nullptr;
    EXPECT_EQ(open_seen, 1);
    EXPECT_EQ(GetVduMode(1), VDU_MODE_NAV_COMPUTER);
}

} // namespace
