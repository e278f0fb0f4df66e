// The radar: where a contact's blip goes, its colour, range, the blinking target and the erase.
#include "tests/flight/cockpit_fixture.h"

#include "engine/colors.h"
#include "flight/fixed_math.h"

namespace {

using Radar = CockpitTest;

// Type 0's box: centre 159,126, left 145, top 113, right 173, bottom 139.
TEST_F(Radar, MarkPlacementByAngle) {
    // Offsets are cut toward zero to whole pixels. Heading counts a quarter pixel per degree below
    // 45 and a sixth from there on, so the mark steps inward at the change: 44 / 4 = 11, but 45 /
    // 6 = 7. Elevation counts a third, and up means a smaller y: 126 - 30 / 3 = 116. Larger
    // offsets stop at the box: 179 / 6 = 29 is held to 14.
    struct Case {
        int16_t heading, elevation;
        int x, y;
    };
    const Case cases[] = {
        {0, 0, 159, 126},    {44, 0, 170, 126},  // 44 degrees: 11 pixels at a quarter
        {45, 0, 166, 126},   {-44, 0, 148, 126}, // 45 degrees: 7 pixels at a sixth
        {-45, 0, 152, 126},  {179, 0, 173, 126}, // behind: held at the box's edge
        {-180, 0, 145, 126}, {0, 30, 159, 116},  {0, -31, 159, 136},
        {0, -89, 159, 139},  {0, 89, 159, 113},
    };
    for (const Case& c : cases) {
        VectorAngles a{};
        a.length = 256;
        a.heading = c.heading;
        a.elevation = c.elevation;
        PlaceRadarMark(3, a);
        EXPECT_EQ(asRadarMarkX[3], c.x) << c.heading << "," << c.elevation;
        EXPECT_EQ(asRadarMarkY[3], c.y) << c.heading << "," << c.elevation;
    }
}

TEST_F(Radar, BlipColourByClassAndSide) {
    // The row value goes into aeObjectType. Capital ships are coloured by type and side: on side
    // 0, type 8 has entry 0 and type 9 entry 8. A missile shows when its target is slot 0, the
    // player.
    struct Case {
        int32_t object_class;
        int row, side, target;
        int shows, colour_entry;
    };
    const Case cases[] = {
        {CLASS_FIGHTER, 0, 0, -1, 1, 1}, {CLASS_FIGHTER, 0, 1, -1, 1, 3},
        {CLASS_FIGHTER, 0, 2, -1, 1, 5}, {CLASS_CAPITAL, 8, 0, -1, 1, 0}, // the home carrier type
        {CLASS_CAPITAL, 9, 0, -1, 1, 8}, {CLASS_CAPITAL, 8, 1, -1, 1, 6},
        {CLASS_MISSILE, 29, 1, 0, 1, 2}, // homing on the player
        {CLASS_MISSILE, 29, 1, 4, 0, 0}, {CLASS_MINE, 33, 1, -1, 0, 0},
        {CLASS_FREE, 0, 1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        aeObjectClass[4] = c.object_class;
        aeObjectType[4] = c.row;
        aeShipSide[4] = c.side;
        acShipTarget[4] = int8_t(c.target);
        int colour = -1;
        EXPECT_EQ(GetRadarBlipColour(4, &colour), c.shows) << c.object_class << " side " << c.side;
        // For contacts that do not show, the return value is all that counts.
        if (c.shows) {
            EXPECT_EQ(colour, acColorIndex[c.colour_entry]);
        }
    }
}

// A contact straight ahead shows at the centre while within range.
TEST_F(Radar, BlipsWithinRangeOnly) {
    // The limit is 60000 * 256 = 15360000 in 8.8 and is itself out of range; 1/256 of a unit less
    // still shows.
    struct Case {
        int32_t distance_8_8;
        bool shows;
    };
    const Case cases[] = {{59999 * UNITS, true},
                          {15359999, true},
                          {15360000, false},
                          {60000 * UNITS, false},
                          {200000 * UNITS, false}};
    for (const Case& c : cases) {
        // Without this wipe, a blip from the row before would still be on the pixel that is read.
        ClearRadarMarks();
        FillScreen(0);
        PutOnScreen(2, 10, 1, 0, 0, 100);
        aObjectViewPosition[2] = {0, 0, c.distance_8_8};
        DrawRadar();
        EXPECT_EQ(Pixel(159, 126), c.shows ? acColorIndex[3] : 0) << c.distance_8_8;
        EXPECT_EQ(asRadarMarkX[2] != 0, c.shows);
    }
}

TEST_F(Radar, TargetBlinksAndEraseRestoresTheScreen) {
    // 77 plays the picture beneath the marks, which the erase has to bring back.
    FillScreen(77);
    PutOnScreen(2, 10, 1, 0, 0, 100);
    aObjectViewPosition[2] = Units(0, 0, 1000);
    PutOnScreen(3, 10, 0, 0, 0, 100);
    aObjectViewPosition[3] = Units(1000, 0, 0); // straight right: the box's edge
    acShipTarget[0] = 2;
    nSpaceFrame = 1;
    DrawRadar();
    EXPECT_EQ(cRadarTarget, 2);
    EXPECT_EQ(Pixel(159, 126), acColorIndex[3]) << "odd steps show the target";
    EXPECT_EQ(Pixel(173, 126), acColorIndex[1]);
    nSpaceFrame = 2;
    // Drawn again with no erase between, so the background kept for the erase must still be 77 and
    // not the first call's blip.
    DrawRadar();
    EXPECT_EQ(Pixel(159, 126), 0) << "even steps blank it";
    EXPECT_EQ(Pixel(173, 126), acColorIndex[1]);
    EraseRadarMarks();
    EXPECT_EQ(Pixel(159, 126), 77);
    EXPECT_EQ(Pixel(173, 126), 77);
    EXPECT_EQ(cRadarTarget, -1);
    // An x of 0 means that the slot has no mark.
    EXPECT_EQ(asRadarMarkX[2], 0);
    EXPECT_EQ(asRadarMarkX[3], 0);
}

TEST_F(Radar, ScopeDrawnOnlyWithoutCockpitArt) {
    FillScreen(0);
    DrawRadar();
    // This pixel belongs to the scope and stays empty while the cockpit art is on.
    EXPECT_EQ(Pixel(159, 126 + 13), 0);
    nCockpitArtOff = 1;
    DrawRadar();
    // Column 0 plots 5, 13 and 16 above and below; the last column, 18, plots 0-3.
    for (int dy : {5, -5, 13, -13, 16, -16})
        EXPECT_EQ(Pixel(159, 126 + dy), 170) << dy;
    for (int dy : {0, 3, -3})
        for (int dx : {18, -18})
            EXPECT_EQ(Pixel(159 + dx, 126 + dy), 170) << dx << "," << dy;
    EXPECT_EQ(Pixel(159, 126), 0);
    nCockpitArtOff = 0;
}

} // namespace
