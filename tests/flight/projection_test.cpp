/*
 * Follows space objects from world position to screen pixel. ProjectSpaceObjects writes screen
 * place, scale and distance into per-slot arrays, ChooseShipView and OrientFlatSprite pick
 * picture, flip and roll, SortObjectsByDepth lists the visible slots in anDrawOrder, and
 * DrawSpaceObjects walks that list. The stages meet in global arrays, so a test can fill them by
 * hand and run one stage alone, while a full picture needs project, sort and draw in that order.
 */
#include "flight/projection.h"

#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "flight/cockpit.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "tests/engine/raster_fixture.h"
#include "tests/flight/ship_placement.h"
#include "tests/flight/space_view_frame.h"
#include "tests/support/game_state_fixture.h"
#include "tools/writers/shape_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr int32_t U = 256; // one unit, 8.8

// The camera sits at the origin, upright and looking along +z, so a position in a test row is also
// the offset from the camera unless the test moves or turns it.
class Projection : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        ClearAllObjectSlots();
        saved_width_ = nViewWidth;
        // Half the view width is the projection factor, 160 here.
        nViewWidth = 320;
        nNavMarkerSlot = -1;
        nSpaceFrame = 0;
        ResetShipOrientation(CAMERA_SLOT);
        aShipPosition[CAMERA_SLOT] = {0, 0, 0};
        aShipUpVector[CAMERA_SLOT] = {0, 256, 0};
        // The camera's radius serves as the near plane, in whole units.
        asObjectRadius[CAMERA_SLOT] = 1;
        for (int s = 0; s < OBJECT_SLOTS; ++s)
            aeObjectType[s] = 0;
        BuildSpriteViewTable();
    }
    void TearDown() override {
        ClearAllObjectSlots();
        nViewWidth = saved_width_;
        GameStateTest::TearDown();
    }
    // An object of a class at a position, no radius, drawing size 1.0.
    static void Place(int slot, int32_t object_class, FixedVector position) {
        // Radius and drawing size are set here, so a test that wants other values has to write
        // them after this call.
        PlaceObject(
            slot, {.setup = Placement::CLASS, .object_class = object_class, .position = position});
    }

    int16_t saved_width_ = 320;
};

// ---- Projection against the formula ----

TEST_F(Projection, ProjectsKnownPointsThroughTheCamera) {
    // Screen x is 160 * x / z, y likewise, and the scale is 160 * 256 / distance, cut to a whole
    // number. {1000, 0, 730} gives x 219, distance 1238 and scale 40960 / 1238 = 33. That x lies
    // past the half width of 160 and still counts as drawn, because the limit is a cone and not
    // the screen edge.
    struct Case {
        const char* what;
        int yaw; // camera yaw, degrees
        int16_t near_plane;
        FixedVector position;
        bool drawn;
        int16_t x, y;
        uint16_t distance, scale;
    } cases[] = {
        {"ahead on the axis", 0, 1, {0, 0, 1000 * U}, true, 0, 0, 1000, 40},
        {"45 degrees right", 0, 1, {500 * U, 0, 500 * U}, true, 160, 0, 707, 57},
        {"45 degrees left", 0, 1, {-500 * U, 0, 500 * U}, true, -160, 0, 707, 57},
        {"45 degrees in y", 0, 1, {0, 500 * U, 500 * U}, true, 0, 160, 707, 57},
        {"54 degrees off: inside the cone", 0, 1, {1000 * U, 0, 730 * U}, true, 219, 0, 1238, 33},
        {"56 degrees off: outside the cone", 0, 1, {1000 * U, 0, 600 * U}, false, 0, 0, 0, 0},
        {"behind", 0, 1, {0, 0, -1000 * U}, false, 0, 0, 0, 0},
        {"beside", 0, 1, {1000 * U, 0, 0}, false, 0, 0, 0, 0},
        {"on the near plane", 0, 50, {0, 0, 50 * U}, true, 0, 0, 50, 819},
        {"just inside the near plane", 0, 50, {0, 0, 50 * U - 1}, false, 0, 0, 0, 0},
        {"camera yawed: now ahead", 90, 1, {-1000 * U, 0, 0}, true, 0, 0, 1000, 40},
        {"camera yawed: off to the right", 90, 1, {-1000 * U, 0, 500 * U}, true, 80, 0, 1118, 36},
        {"camera yawed: old axis is beside", 90, 1, {0, 0, 1000 * U}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset keeps yaws from adding up across rows. At 90 degrees the camera looks along -x
        // with world +z on its right, so {-1000, 0, 500} lands at 160 * 500 / 1000 = 80.
        ResetShipOrientation(CAMERA_SLOT);
        YawShip(int16_t(c.yaw), CAMERA_SLOT);
        asObjectRadius[CAMERA_SLOT] = c.near_plane;
        Place(12, CLASS_ASTEROID, c.position);
        // The projection has to move this old distance to anObjectLastDistance before it writes
        // the new one, for hidden objects too.
        anObjectDistance[12] = 77;
        ProjectSpaceObjects();
        EXPECT_EQ(anObjectLastDistance[12], 77);
        if (!c.drawn) {
            EXPECT_EQ(asObjectScreenX[12], OFF_SCREEN);
            EXPECT_EQ(anObjectDistance[12], 0);
            continue;
        }
        EXPECT_EQ(asObjectScreenX[12], c.x);
        EXPECT_EQ(asObjectScreenY[12], c.y);
        EXPECT_EQ(anObjectDistance[12], c.distance);
        EXPECT_EQ(asObjectScreenScale[12], c.scale);
    }
}

TEST_F(Projection, ScaleClampsAtBits13To15AndWrapsBeyond) {
    // The scale divides by the distance to the object's surface, while the reported distance runs
    // to its centre: radius 100 at 101 units gives 160 * 1000 / 1 = 160000 before the clamp, yet
    // distance 101.
    struct Case {
        int16_t radius;
        uint16_t draw_size;
        FixedVector position;
        uint16_t scale, distance;
        bool drawn;
    } cases[] = {
        // One unit from the surface: 160000 has bits 13-15 set as 16 bits.
        {100, 1000, {0, 0, 101 * U}, 8192, 101, true},
        // Camera inside the radius: distance radius + 1/256; the factor overflows the 32-bit
        // range (integer indefinite), leaving a scale of 0: not drawn.
        {100, 1000, {0, 0, 50 * U}, 0, 0, false},
        // 67106 taken as 16 bits is 1570: wrapped, bits 13-15 clear.
        {0, 65535, {0, 0, 40000}, 1570, 156, true},
        // 4 or less is too small to draw.
        {0, 25, {0, 0, 1000 * U}, 3, 0, false},
    };
    for (const Case& c : cases) {
        Place(20, CLASS_ASTEROID, c.position);
        asObjectRadius[20] = c.radius;
        asObjectDrawSize[20] = c.draw_size;
        ProjectSpaceObjects();
        EXPECT_EQ(asObjectScreenScale[20], c.scale) << c.draw_size;
        EXPECT_EQ(anObjectDistance[20], c.distance) << c.draw_size;
        EXPECT_EQ(asObjectScreenX[20] != OFF_SCREEN, c.drawn) << c.draw_size;
    }
}

TEST_F(Projection, SkipsFreeFlareAndMarkerSlotsAndHidesDormantShips) {
    Place(11, 7, {0, 0, 100 * U});
    Place(12, CLASS_ASTEROID, {0, 0, 100 * U});
    Place(13, CLASS_DORMANT, {0, 0, 100 * U});
    // Slot 12 is an asteroid straight ahead, which a plain projection would put at x 0. As the
    // marker it gets 160 * 10 / 100 = 16 from the nav point.
    nNavMarkerSlot = 12;
    // The marker is placed by the nav computer (while its page shows), not projected.
    SetVduMode(1, VDU_MODE_NAV_COMPUTER);
    eViewMode = VIEW_FRONT;
    cNavPointCount = 1;
    cCurrentNavPoint = 0;
    aNavPoint[0].position = {10 * U, 0, 100 * U};
    // Stale values show which slots the projection writes: slot 11 must keep both.
    for (int s : {11, 12, 13}) {
        asObjectScreenX[s] = 5;
        anObjectDistance[s] = 9;
    }
    ProjectSpaceObjects();
    EXPECT_EQ(asObjectScreenX[11], 5); // left to its own code
    EXPECT_EQ(anObjectDistance[11], 9);
    EXPECT_EQ(nNavMarkerSlot, 12);
    EXPECT_EQ(asObjectScreenX[12], 16); // the nav point's place, not the slot's own
    EXPECT_EQ(anObjectDistance[12], 19000);
    EXPECT_EQ(asObjectScreenX[13], OFF_SCREEN);
    EXPECT_EQ(anObjectDistance[13], 0);
    EXPECT_EQ(anObjectLastDistance[13], 9);
}

TEST_F(Projection, FarStarsStayPutWhateverTheCameraPosition) {
    Place(42, CLASS_FAR_STAR, {300 * U, 0, 1000 * U});
    // A far star's position acts as a direction from the camera: 160 * 300 / 1000 = 48. Were the
    // camera's position taken off, the offset would be {-4700, 0, 4000} and x would be -188.
    aShipPosition[CAMERA_SLOT] = {5000 * U, 0, -3000 * U};
    ProjectSpaceObjects();
    EXPECT_EQ(asObjectScreenX[42], 48);
    EXPECT_EQ(asObjectScreenY[42], 0);
}

TEST_F(Projection, DustRangeSizesAndTwinkle) {
    // The frame has three parts: a size base of 12, 8, 4 or 0 as the dust comes nearer (here at
    // 1400, 6, 4 and 2 units), 16 for the other variant, and two low bits that twinkle with the
    // slot's counter and nSpaceFrame. Counter 3 with frame 2 gives low bits 1, which fits their
    // sum modulo 4.
    struct Case {
        int32_t z;
        int16_t variant_bit, counter, frame_no;
        bool drawn;
        int16_t frame;
    } cases[] = {
        {358400, 0, 0, 0, true, 12}, // 1400 units: drawn, the smallest dust
        {358401, 0, 0, 0, false, 0}, // 1400 units and 1/256: not
        {1536, 0, 1, 0, true, 8 | 1},  {1024, 16, 2, 1, true, (4 + 16) | 3},
        {512, 16, 3, 2, true, 16 | 1},
    };
    for (const Case& c : cases) {
        Place(34, CLASS_DUST, {0, 0, c.z});
        // For dust this field holds the variant bit instead of an angle.
        asObjectScreenRoll[34] = c.variant_bit;
        asObjectCounter[34] = c.counter;
        nSpaceFrame = c.frame_no;
        ProjectSpaceObjects();
        EXPECT_EQ(asObjectScreenX[34] != OFF_SCREEN, c.drawn) << c.z;
        if (c.drawn) {
            EXPECT_EQ(asObjectSpriteFrame[34], c.frame) << c.z;
        }
    }
}

// ---- Viewing directions ----

// The frame and flip the sprites of each direction index were drawn for.
void ExpectedView(int f, int variant, int* frame, int* flip) {
    // Direction 0 is straight above, 61 straight below, and the 60 between form five rings of
    // twelve columns. kP serves variant 2, which has three pictures per ring, so columns half a
    // turn apart share one.
    static const int kP[12] = {1, 2, 3, 1, 3, 2, 1, 2, 3, 1, 3, 2};
    if (f == 0) {
        *frame = 0, *flip = 0;
        return;
    }
    if (f == 61) {
        *frame = variant == 0 ? 36 : variant == 1 ? 0 : 16;
        *flip = variant == 1 ? 2 : 0;
        return;
    }
    // Columns 7 to 11 mirror columns 5 to 1. Direction 20 is ring 2, column 7, so m is 5, mirror
    // is 1, and variant 0 takes frame 14 - 5 = 9.
    int ring = (f - 1) / 12 + 1, n = (f - 1) % 12;
    int m = n <= 6 ? n : 12 - n, mirror = n >= 7;
    *flip = mirror;
    if (variant == 0) {
        // Picture numbers run up in odd rings and down in even ones: 1 to 7, then 14 to 8, then 15
        // to 21, and so on.
        const int frames[5] = {1 + m, 14 - m, 15 + m, 28 - m, 29 + m};
        *frame = frames[ring - 1];
    } else if (variant == 1) {
        // Ring 4 borrows the pictures of ring 2, and ring 5 those of ring 1. The flip value 2 sets
        // them apart, so a mirrored column there ends up with flip 3.
        const int frames[5] = {1 + m, 14 - m, 15 + m, 14 - m, 1 + m};
        *frame = frames[ring - 1];
        if (ring >= 4) *flip = 2 + mirror;
    } else {
        *frame = 3 * (ring - 1) + kP[n];
    }
}

TEST_F(Projection, ViewTablesFollowTheRule) {
    for (int variant = 0; variant < 3; ++variant)
        for (int f = 0; f < SHIP_VIEW_DIRECTIONS; ++f) {
            int frame, flip;
            ExpectedView(f, variant, &frame, &flip);
            // Each variant owns a block of 62 entries, so variant 1, direction 25 is entry 87. The
            // three blocks end at entry 185.
            EXPECT_EQ(ShipViewFrameTable[62 * variant + f], frame) << variant << "/" << f;
            EXPECT_EQ(ShipViewFlipTable[62 * variant + f], flip) << variant << "/" << f;
        }
    for (int i = 186; i < SHIP_VIEW_TABLE_BYTES; ++i) {
        EXPECT_EQ(ShipViewFrameTable[i], 0);
        EXPECT_EQ(ShipViewFlipTable[i], 0);
    }
    EXPECT_EQ(aViewDirForward[0].y, 256);
    EXPECT_EQ(aViewDirForward[61].y, -256);
    EXPECT_EQ(aViewDirForward[25].z, 256); // ring 3, column 0: level, straight ahead
}

// Seen from each of the 62 directions (and up to 10 degrees off them in heading or pitch), a
// ship shows that direction's picture, whichever way the ship itself is turned.
const std::pair<int, int> kNudges[] = {{0, 0}, {10, 0}, {-10, 0}, {0, 10}, {0, -10}, {-10, 10}};

// Works backwards: builds the vector to the camera for a direction index and expects
// ChooseShipView to find that index's picture. Rings and columns are 30 degrees apart, so a nudge
// of 10 stays inside the halfway mark of 15.
TEST_F(Projection, ChooseShipViewFindsEveryDirection) {
    // Class and type choose the table together: type 3 uses table 0 as a fighter but table 1 as a
    // missile.
    struct Variant {
        int32_t object_class;
        int32_t type;
        int table;
    } variants[] = {{CLASS_FIGHTER, 3, 0},
                    {CLASS_MISSILE, 3, 1},
                    {CLASS_FIGHTER, 27, 1},
                    {CLASS_FIGHTER, 21, 2}};
    for (int ship_yaw : {0, 60}) {
        for (const Variant& v : variants) {
            for (int f = 0; f < SHIP_VIEW_DIRECTIONS; ++f) {
                for (auto [nudge, tilt] : kNudges) {
                    Place(3, v.object_class, {0, 0, 0});
                    aeObjectType[3] = v.type;
                    YawShip(int16_t(ship_yaw), 3);
                    // The direction toward the camera in the ship's axes, nudged in heading.
                    FixedVector right = {256, 0, 0}, up = {0, 256, 0}, dir = {0, 0, 256};
                    // The poles count as rings 0 and 6, so the pitch of 90 - 30 * ring runs from
                    // 90 down to -90. Direction 20 gives ring 2, column 7: heading 210, pitch 30.
                    int ring = f == 0 ? 0 : f == 61 ? 6 : (f - 1) / 12 + 1;
                    int column = f == 0 || f == 61 ? 0 : (f - 1) % 12;
                    // The heading is turned first, while the direction is still level, and the
                    // pitch then tips it toward or away from the vertical up axis.
                    YawAxes(int16_t(30 * column + nudge), right, dir);
                    PitchAxes(int16_t(90 - 30 * ring + tilt), up, dir);
                    FixedVector world = {0, 0, 0};
                    // Summing the ship's axes, weighted by the direction's components, carries the
                    // direction from ship axes into world axes. This is why the ship's own yaw
                    // must not change the expected picture.
                    for (const FixedVector* axis :
                         {&aShipRightVector[3], &aShipUpVector[3], &aShipForwardVector[3]}) {
                        int32_t k = axis == &aShipRightVector[3] ? dir.x
                                    : axis == &aShipUpVector[3]  ? dir.y
                                                                 : dir.z;
                        FixedVector part;
                        VecScale(*axis, k * 4, part);
                        VecAdd(world, part, world);
                    }
                    FixedVector d = world; // camera at the ship plus `world`: d = -world
                    VecNegate(d);
                    ChooseShipView(3, d);
                    int frame, flip;
                    ExpectedView(f, v.table, &frame, &flip);
                    SCOPED_TRACE(testing::Message()
                                 << "yaw " << ship_yaw << " class " << v.object_class << " type "
                                 << v.type << " f " << f << " nudge " << nudge << "/" << tilt);
                    EXPECT_EQ(asObjectSpriteFrame[3], frame);
                    // The flip is stored times 16, so flip 3 becomes 48.
                    EXPECT_EQ(asObjectSpriteFlip[3], flip * 16);
                    EXPECT_GE(asObjectScreenRoll[3], 0);
                    EXPECT_LT(asObjectScreenRoll[3], 360);
                    EXPECT_TRUE(VecEqual(d, world)); // negated in place
                }
            }
        }
    }
}

TEST_F(Projection, ChooseShipViewRoll) {
    // The ship is unturned, so the roll shows how the camera's up vector leans against +y. Frame
    // 15 is ring 3, column 0. Results are brought back into 0 to 359: in the last row 0 - 90
    // becomes 270.
    struct Case {
        const char* what;
        FixedVector toward_camera; // from the ship, in world axes (ship unturned)
        FixedVector camera_up;
        int frame;
        int16_t roll;
    } cases[] = {
        {"level, camera upright", {0, 0, 1000 * U}, {0, 256, 0}, 15, 0},
        {"level, camera rolled right", {0, 0, 1000 * U}, {256, 0, 0}, 15, 270},
        {"level, camera rolled left", {0, 0, 1000 * U}, {-256, 0, 0}, 15, 90},
        {"level, camera upside down", {0, 0, 1000 * U}, {0, -256, 0}, 15, 180},
        {"from straight above: 90 added", {0, 1000 * U, 0}, {0, 0, 256}, 0, 270},
        {"from straight below: 90 taken off", {0, -1000 * U, 0}, {0, 0, 256}, 36, 270},
    };
    for (const Case& c : cases) {
        Place(4, CLASS_FIGHTER, {0, 0, 0});
        aShipUpVector[CAMERA_SLOT] = c.camera_up;
        FixedVector d = c.toward_camera;
        VecNegate(d);
        ChooseShipView(4, d);
        EXPECT_EQ(asObjectSpriteFrame[4], c.frame) << c.what;
        EXPECT_EQ(asObjectScreenRoll[4], c.roll) << c.what;
    }
}

TEST_F(Projection, OrientFlatSpriteRollsAgainstTheCamera) {
    // The camera's roll sets the angle and the sprite's place does not: the row 500 units to the
    // side still gives 0. A roll of -90 is stored as 270.
    struct Case {
        int camera_roll;
        FixedVector position;
        int16_t roll;
    } cases[] = {
        {0, {0, 0, 1000 * U}, 0},     {90, {0, 0, 1000 * U}, 90},     {-90, {0, 0, 1000 * U}, 270},
        {180, {0, 0, 1000 * U}, 180}, {0, {500 * U, 0, 1000 * U}, 0},
    };
    for (const Case& c : cases) {
        ResetShipOrientation(CAMERA_SLOT);
        RollShip(int16_t(c.camera_roll), CAMERA_SLOT);
        Place(50, CLASS_BACKDROP, c.position);
        asObjectScreenScale[50] = 0;
        FixedVector d = c.position;
        OrientFlatSprite(50, d);
        EXPECT_EQ(asObjectScreenRoll[50], c.roll) << c.camera_roll;
        EXPECT_EQ(asObjectScreenScale[50], 255);
        EXPECT_EQ(d.z, -c.position.z);
    }
    // The projection orients only the backdrops marked flat.
    ResetShipOrientation(CAMERA_SLOT);
    RollShip(90, CAMERA_SLOT);
    Place(50, CLASS_BACKDROP, {0, 0, 1000 * U});
    // A scale of 255, the value OrientFlatSprite itself leaves behind, is the mark for flat. The
    // stale roll of 7 shows whether a slot was touched.
    asObjectScreenScale[50] = 255;
    asObjectScreenRoll[50] = 7;
    Place(51, CLASS_BACKDROP, {0, 0, 1000 * U});
    asObjectScreenScale[51] = 300;
    asObjectScreenRoll[51] = 7;
    ProjectSpaceObjects();
    EXPECT_EQ(asObjectScreenRoll[50], 90);
    EXPECT_EQ(asObjectScreenRoll[51], 7);
}

TEST_F(Projection, CapitalShipKeepsItsPictureUntilTheViewChanges) {
    constexpr int kType = 8;
    int8_t saved_type = aShipArtSlot[1].type;
    // Art slot 1 now claims the ship's type, so the pictures cached in row 1 serve object slot 5.
    // The view's frame number is the index into that row: 15 from the front, 0 from above.
    aShipArtSlot[1].type = kType;
    uint8_t* ahead = static_cast<uint8_t*>(AllocMem(16, 0));
    uint8_t* above = static_cast<uint8_t*>(AllocMem(16, 0));
    aapShipArtCache[1][15] = ahead;
    aapShipArtCache[1][0] = above;

    Place(5, CLASS_CAPITAL, {0, 0, 0});
    aeObjectType[5] = kType;
    // No view matches -1, so the first call counts as a change.
    asShipArtIndex[5] = -1;
    // A picture loaded earlier belongs to the slot and goes when the view changes.
    apShipViewArt[5] = static_cast<uint8_t*>(AllocMem(16, 0));
    FixedVector d = {0, 0, -1000 * U};
    ChooseShipView(5, d);
    EXPECT_EQ(apObjectArt[5], ahead);
    EXPECT_EQ(asShipArtIndex[5], 15);
    EXPECT_EQ(asObjectSpriteFrame[5], 0);
    EXPECT_EQ(apShipViewArt[5], nullptr);

    asObjectSpriteFrame[5] = 3; // unchanged view: nothing is touched
    // Art and frame that do not fit the view: a call that did its work again would put back ahead
    // and 0.
    apObjectArt[5] = above;
    d = {0, 0, -1000 * U};
    ChooseShipView(5, d);
    EXPECT_EQ(apObjectArt[5], above);
    EXPECT_EQ(asObjectSpriteFrame[5], 3);

    d = {0, -1000 * U, 0}; // camera above
    ChooseShipView(5, d);
    EXPECT_EQ(apObjectArt[5], above);
    EXPECT_EQ(asShipArtIndex[5], 0);
    EXPECT_EQ(asObjectSpriteFrame[5], 0);

    // Both blocks belong to this test, so the cache and the object have to drop them, or their
    // pointers would lead into freed memory.
    aapShipArtCache[1][15] = aapShipArtCache[1][0] = nullptr;
    FreeMem(ahead);
    FreeMem(above);
    apObjectArt[5] = nullptr;
    aShipArtSlot[1].type = saved_type;
}

// ---- Depth order ----

TEST_F(Projection, SortsFarToNearTiesInSlotOrderOffScreenLeftOut) {
    // Slot 2 is filled late but comes first among the three at distance 500. Distance 65535 has to
    // sort as the farthest, which needs an unsigned comparison, and slot 21 stays listed at
    // distance 0 because asObjectScreenX decides what is off screen.
    struct Entry {
        int slot;
        uint16_t distance;
        bool on_screen;
    } entries[] = {{3, 500, true},    {7, 900, true}, {8, 500, true}, {9, 2000, false},
                   {20, 65535, true}, {21, 0, true},  {2, 500, true}, {63, 100, true}};
    for (const Entry& e : entries) {
        asObjectScreenX[e.slot] = e.on_screen ? 0 : OFF_SCREEN;
        anObjectDistance[e.slot] = e.distance;
    }
    SortObjectsByDepth();
    const int32_t expect[] = {20, 7, 2, 3, 8, 63, 21, -1};
    for (size_t i = 0; i < std::size(expect); ++i)
        EXPECT_EQ(anDrawOrder[i], expect[i]) << i;

    // All 64 on screen: a full list, no end mark written past it.
    for (int s = 0; s < OBJECT_SLOTS; ++s) {
        // The 16 slots at distance 3 (3, 7, up to 63) come first, and slot 60, the last at
        // distance 0, takes the final entry.
        asObjectScreenX[s] = 0;
        anObjectDistance[s] = uint16_t(s % 4);
    }
    SortObjectsByDepth();
    EXPECT_EQ(anDrawOrder[0], 3);
    EXPECT_EQ(anDrawOrder[1], 7);
    EXPECT_EQ(anDrawOrder[63], 60);
}

// ---- Drawing ----

class ProjectionDrawing : public Projection {
  protected:
    // The globals are saved before the view opens, because a failed ASSERT_TRUE ends SetUp early
    // and TearDown still runs. The view opens after Projection::SetUp has set the width to 320;
    // the drawing tests then count on a factor of 32, half of kWidth.
    void SetUp() override {
        Projection::SetUp();
        saved_mode_ = display_mode;
        display_mode = DISPLAY_MODE_MCGA;
        saved_sprites_ = pSpaceSpriteArt;
        ASSERT_TRUE(view_.Open(kWidth, kHeight, kSpace));
    }
    void TearDown() override {
        view_.Close();
        pSpaceSpriteArt = saved_sprites_;
        display_mode = saved_mode_;
        Projection::TearDown();
    }
    static int Pixel(int x, int y) { return ReadPixel(&frameViewport, x, y); }
    // A 3 x 3 block of one colour, hot spot in its middle.
    static ShapePicture Block(uint8_t colour) { return MakeShapePicture(3, 3, 1, 1, colour); }

    static constexpr int kWidth = 64, kHeight = 48;
    static constexpr uint8_t kSpace = 191;
    int16_t saved_mode_ = -1;
    SpaceViewFrame view_;
    uint8_t* saved_sprites_ = nullptr;
};

TEST_F(ProjectionDrawing, ObjectsLandAtTheirProjectedPlaceNearestOnTop) {
    ShapeBlock stars({Block(40), Block(41)});
    ShapeBlock rock({Block(60)});
    pSpaceSpriteArt = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(stars.get()));

    // A far star 8 right and 4 down of the centre (32 x 10 / 40 and 32 x 5 / 40), frame 1.
    Place(42, CLASS_FAR_STAR, {10 * U, 5 * U, 40 * U});
    asObjectSpriteFrame[42] = 1;
    // A rock in front of it at the same place, and a farther one on the left.
    Place(12, CLASS_ASTEROID, {2 * U, 1 * U, 8 * U});
    // The sizes bring the scale close to 256: 32 * 67 / 8.3 = 258 here, and 32 * 179 / 22.36 = 256
    // for the farther rock.
    asObjectDrawSize[12] = 67; // scale 258
    apObjectArt[12] = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(rock.get()));
    Place(13, CLASS_ASTEROID, {-10 * U, 0, 20 * U});
    asObjectDrawSize[13] = 179; // scale 256
    apObjectArt[13] = apObjectArt[12];
    // A free slot with a stale screen position draws nothing.
    asObjectScreenX[30] = 0;

    ProjectSpaceObjects();
    ASSERT_EQ(asObjectScreenX[42], 8);
    ASSERT_EQ(asObjectScreenY[42], 4);
    ASSERT_EQ(asObjectScreenX[12], 8);
    ASSERT_EQ(asObjectScreenX[13], -16);
    // The sort reads what the projection wrote, and the drawing reads the sorted list. The star,
    // about 41 units away, comes first, so the nearer rock covers it.
    SortObjectsByDepth();
    EXPECT_EQ(anDrawOrder[0], 42);
    DrawSpaceObjects();

    EXPECT_EQ(asObjectDrawnX[42], 40);
    EXPECT_EQ(asObjectDrawnY[42], 28);
    EXPECT_EQ(Pixel(40, 28), 60); // the rock drawn over the star
    EXPECT_EQ(Pixel(16, 24), 60);
    EXPECT_EQ(Pixel(32, 24), kSpace); // nothing drawn at the centre
    EXPECT_EQ(Pixel(0, 0), kSpace);

    // Without the rock in front the star shows, frame 1.
    aeObjectClass[12] = CLASS_FREE;
    FillViewport(&frameViewport, kSpace);
    // anDrawOrder still lists slot 12, as nothing was sorted again; its free class is what keeps
    // the rock from being drawn.
    DrawSpaceObjects();
    for (int y = 27; y <= 29; ++y)
        for (int x = 39; x <= 41; ++x)
            EXPECT_EQ(Pixel(x, y), 41) << x << "," << y;
    EXPECT_EQ(Pixel(38, 28), kSpace);
    EXPECT_EQ(Pixel(42, 28), kSpace);

    // The eraser paints what was drawn in the space colour.
    DrawSpaceObjectsUnsorted();
    // The check covers the whole view, so the background filled with kSpace has to match the clear
    // colour as well.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(Pixel(x, y), acColorIndex[COLOR_SPACE_CLEAR]) << x << "," << y;
    apObjectArt[13] = nullptr;
}

TEST_F(ProjectionDrawing, DrawingStopsAtTheEndMarkAndAtANegativeType) {
    ShapeBlock rock({Block(60)});
    uint8_t* art = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(rock.get()));
    // No projection or sort runs here, so place, scale, flip, roll and the draw order are written
    // by hand.
    for (int s : {12, 13}) {
        Place(s, CLASS_ASTEROID, {0, 0, 0});
        apObjectArt[s] = art;
        asObjectScreenScale[s] = 256;
        asObjectSpriteFlip[s] = 0;
        asObjectScreenRoll[s] = 0;
    }
    asObjectScreenX[12] = -10, asObjectScreenY[12] = 0;
    asObjectScreenX[13] = 10, asObjectScreenY[13] = 0;
    aeObjectType[13] = -1;
    anDrawOrder[0] = 12;
    anDrawOrder[1] = 13;
    anDrawOrder[2] = 12;
    anDrawOrder[3] = -1;
    aObjectViewPosition[12] = {0, 0, 0};
    DrawSpaceObjects();
    EXPECT_EQ(Pixel(22, 24), 60);
    EXPECT_EQ(Pixel(42, 24), kSpace); // the negative type ended the list
    // The rock's art ends with this test body, before TearDown runs, so the slots must not keep
    // pointing at it.
    apObjectArt[12] = apObjectArt[13] = nullptr;
}

} // namespace
