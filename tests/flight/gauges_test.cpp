// The bar gauges, the lights, the carrier check and the pilot's hand.
#include "tests/flight/cockpit_fixture.h"

#include "flight/mission.h"
#include "flight/pilot_controls.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"

namespace {

constexpr int FIRST_COLOUR = 100; // art frame f is colour 100 + f

class Gauges : public CockpitTest {
  protected:
    void SetUp() override {
        CockpitTest::SetUp();
        // Frames larger than any gauge, so a clip that leaves its gauge shows.
        apCockpitArt = SolidFramesShape(22, 64, FIRST_COLOUR);
    }
    // How many pixels of the rectangle have colour c.
    static int CountIn(int l, int t, int r, int b, int c) {
        int n = 0;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                n += Pixel(x, y) == c;
        return n;
    }
    static int CountOutside(int l, int t, int r, int b) {
        int n = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if ((x < l || x > r || y < t || y > b) && Pixel(x, y) != 0) ++n;
        return n;
    }
};

TEST_F(Gauges, PercentOfAMaximum) {
    struct Case {
        int32_t value, maximum;
        int percent;
    };
    const Case cases[] = {
        {50, 100, 50},
        {1, 3, 33},
        {100, 100, 100},
        {0, 100, 0},
        {7, 0, 0},
        {0, 0, 0}, // rows without maxima read as empty, not a division by 0
        {150, 100, 100},
        {-20, 100, 0}, // outside 0..100 held at the ends
        {2000000000, 40, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GaugePercent(c.value, c.maximum), c.percent) << c.value << "/" << c.maximum;
}

// Each direction puts the value part at its own end: gauge rows of cockpit type 0.
TEST_F(Gauges, ValuePartGrowsFromItsEnd) {
    struct Case {
        int gauge, percent;
        int vl, vt, vr, vb; // where the value frame must cover; vl > vr: nowhere
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0, 0},           // direction 0, all rest
        {0, 100, 215, 122, 219, 152}, // all value
        {0, 50, 215, 138, 219, 152},  // 15 bottom rows of 31
        {3, 50, 114, 143, 123, 144},  // direction 1: the top 2 rows
        {1, 50, 160, 97, 175, 99},    // direction 2: the right 16 columns of 33
        {5, 50, 125, 132, 126, 141},  // direction 3: the left 2 columns
        {5, 100, 125, 132, 128, 141},
    };
    for (const Case& c : cases) {
        FillScreen(0);
        DrawGauge(c.gauge, c.percent);
        const int16_t* g = kCockpitGauge[0][c.gauge];
        const int value = FIRST_COLOUR + g[7], rest = FIRST_COLOUR + g[6];
        const int area = (g[3] - g[1] + 1) * (g[4] - g[2] + 1);
        const int value_area = c.vl > c.vr ? 0 : (c.vr - c.vl + 1) * (c.vb - c.vt + 1);
        SCOPED_TRACE(testing::Message() << "gauge " << c.gauge << " at " << c.percent);
        if (value_area) {
            EXPECT_EQ(CountIn(c.vl, c.vt, c.vr, c.vb, value), value_area);
        }
        EXPECT_EQ(CountIn(g[1], g[2], g[3], g[4], value), value_area);
        EXPECT_EQ(CountIn(g[1], g[2], g[3], g[4], rest), area - value_area);
        EXPECT_EQ(CountOutside(g[1], g[2], g[3], g[4]), 0);
    }
}

// A value beyond the scale must not move the split outside the gauge.
TEST_F(Gauges, PercentBeyondTheScaleStaysInsideTheGauge) {
    for (int gauge : {0, 1, 3, 5})
        for (int percent : {250, -80}) {
            FillScreen(0);
            DrawGauge(gauge, percent);
            const int16_t* g = kCockpitGauge[0][gauge];
            EXPECT_EQ(CountOutside(g[1], g[2], g[3], g[4]), 0) << gauge << " at " << percent;
            const int full = (g[3] - g[1] + 1) * (g[4] - g[2] + 1);
            EXPECT_EQ(CountIn(g[1], g[2], g[3], g[4], FIRST_COLOUR + g[percent > 0 ? 7 : 6]), full);
        }
}

TEST_F(Gauges, AbsentGaugeAndMissingFramesDrawNothing) {
    cCockpitType = 4;
    DrawGauge(2, 50); // the simulator has no armour gauges
    EXPECT_EQ(CountOutside(0, 0, -1, -1), 0);
    cCockpitType = 0;
    FreeAndClear(&apCockpitArt);
    apCockpitArt = SolidFramesShape(6, 64, FIRST_COLOUR); // frames 0-5 only
    DrawGauge(0, 0);                                      // rest frame 16 is missing
    DrawGauge(0, 0);
    EXPECT_EQ(CountOutside(0, 0, -1, -1), 0);
    DrawGauge(0, 100); // value frame 5 is there
    EXPECT_EQ(CountIn(215, 122, 219, 152, FIRST_COLOUR + 5), 5 * 31);
}

// Ship rows 22 and 23 (the fields) carry no fuel, shield or armour maxima.
TEST_F(Gauges, PlayerOnARowWithoutMaximaReadsEmpty) {
    for (int row : {22, 23}) {
        ASSERT_EQ(aShipClass[row].fuel, 0);
        ASSERT_EQ(aShipClass[row].shield_front, 0);
        FillScreen(0);
        aeObjectType[0] = row;
        anShipFuel[0] = 500;
        aasShipShield[0][0] = aasShipShield[0][1] = 40;
        for (int f = 0; f < 4; ++f)
            aasShipArmor[0][f] = 30;
        bSimulatorMode = 1; // no alarm rating
        UpdateFuelAndEnergy();
        UpdateArmorAndShields();
        for (int gauge : {0, 2, 3, 4, 5, 6, 7}) {
            const int16_t* g = kCockpitGauge[0][gauge];
            EXPECT_EQ(CountIn(g[1], g[2], g[3], g[4], FIRST_COLOUR + g[7]), 0)
                << "row " << row << " gauge " << gauge;
        }
    }
}

TEST_F(Gauges, LightBlinkCadence) {
    struct Case {
        int level;
        int toggles_in_20_steps;
    };
    const Case cases[] = {{20, 0}, {55, 0}, {0, 20}, {1, 20}, {5, 4}, {19, 1}};
    for (const Case& c : cases) {
        ResetCockpitLights();
        int toggles = 0;
        for (int step = 1; step <= 20; ++step) {
            nSpaceFrame = int16_t(step);
            const int before = acCockpitLight[0];
            SetLightBlink(0, c.level);
            toggles += acCockpitLight[0] != before;
        }
        EXPECT_EQ(toggles, c.toggles_in_20_steps) << "level " << c.level;
        if (c.level >= 20) {
            EXPECT_EQ(acCockpitLight[0], 0);
        }
    }
}

TEST_F(Gauges, LightsRedrawOnlyWhenChanged) {
    nDrawnFrames = 1;
    acCockpitLight[0] = 1;
    DrawCockpitLights();
    const int16_t* l = kCockpitLight[0][0];
    EXPECT_EQ(Pixel(l[0], l[1]), FIRST_COLOUR + l[3]);
    FillScreen(0);
    DrawCockpitLights();
    EXPECT_EQ(Pixel(l[0], l[1]), 0) << "an unchanged light is left alone";
    nCockpitArtOff = 1;
    DrawCockpitLights();
    EXPECT_EQ(Pixel(l[0], l[1]), FIRST_COLOUR + l[3]) << "without the cockpit art every frame";
    nCockpitArtOff = 0;
}

TEST_F(Gauges, CarrierLost) {
    struct Case {
        int simulator;
        int home_ship;
        uint8_t state;
        bool hostile_near;
        int32_t arcade_state;
    };
    const Case cases[] = {
        {0, 4, 3, false, 3}, {0, 4, 3, true, 0},   {0, 4, 1, false, 0},
        {1, 4, 3, false, 0}, {0, 48, 3, false, 0}, // no home carrier in the mission
    };
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        PlaceObject(0, {.setup = Placement::ROW, .row = 0});
        aeShipSide[0] = 0;
        if (c.hostile_near) {
            PlaceObject(3, {.setup = Placement::ROW, .row = 10, .position = Units(0, 0, 5000)});
            aeShipSide[3] = 1;
            aeSpecialManeuver[3] = -1;
        }
        bSimulatorMode = c.simulator;
        nHomeBaseShip = int16_t(c.home_ship);
        for (MissionShip& ship : aMissionShip)
            ship.state = 0;
        if (c.home_ship < MISSION_SHIPS) aMissionShip[c.home_ship].state = c.state;
        nArcadeState = 0;
        CheckCarrierLost();
        EXPECT_EQ(nArcadeState, c.arcade_state)
            << c.simulator << " " << c.home_ship << " " << int(c.state) << " " << c.hostile_near;
    }
}

TEST_F(Gauges, StickFrameFromThePilotsInput) {
    struct Case {
        int16_t pitch, yaw;
        int frame;
    };
    const Case cases[] = {
        {0, 0, 0},  {1, -1, 0}, {0, 2, 9},  {0, 8, 12}, {0, -2, 5}, {0, -9, 8},
        {3, 0, 13}, {8, 0, 16}, {-2, 0, 1}, {-8, 0, 4}, {-3, 0, 1}, {8, 2, 9}, // yaw first
    };
    for (const Case& c : cases) {
        asPilotInput[0] = c.pitch;
        asPilotInput[1] = c.yaw;
        EXPECT_EQ(UpdateStickFrame(), c.frame) << c.pitch << "," << c.yaw;
    }
}

} // namespace
