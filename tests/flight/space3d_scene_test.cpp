// The flight's 3D space scene as the HD renderer receives it: which objects go in, the limits of
// the record, billboards and their depth, the explosions' times, and the demo drivers' refusals.
#include "flight/space3d_scene.h"

#include "engine/shape.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/objects.h"
#include "flight/projection.h"
#include "flight/views.h"
#include "coop/recorder.h"
#include "platform/clock_state.h"
#include "platform/presenter.h"
#include "platform/win32.h"
#include "render/d3d_renderer.h"
#include "render/space3d.h"
#include "render/space_scene.h"
#include "tests/engine/raster_fixture.h"
#include "tests/flight/ship_placement.h"
#include "tests/flight/space_view_frame.h"
#include "tests/support/game_state_fixture.h"
#include "tools/writers/shape_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Object types with an HD model, and the nozzles every model has.
uint64_t s3d_model_types = 0;
// Returned for every type that has a model, and it is also the bound of the copy loop in
// S3dModelInfo, so a test must keep it at or below SPACE3D_MAX_NOZZLES.
int s3d_nozzle_count = 0;
float s3d_nozzles[SPACE3D_MAX_NOZZLES][3] = {};
constexpr float S3D_MODEL_SPAN = 10.0f, S3D_MODEL_SCALE = 1.0f;

// One bit of s3d_model_types stands for one type, so only 0 to 63 can have a model. The range
// check comes before the shift because shifting a 64-bit value by a negative count, or by 64 or
// more, is undefined. Type 40 has a model when bit 40 is set.
int S3dHasModel(int type) {
    return type >= 0 && type < 64 && (s3d_model_types >> type & 1) ? 1 : 0;
}
// Leaves all three outputs untouched for a type without a model. A result of 0 therefore has two
// meanings, no model or a model without nozzles, and only S3dHasModel tells them apart.
int S3dModelInfo(int type, float* span, float* scale, float nozzles[SPACE3D_MAX_NOZZLES][3]) {
    if (!S3dHasModel(type)) return 0;
    *span = S3D_MODEL_SPAN;
    *scale = S3D_MODEL_SCALE;
    // Only the first s3d_nozzle_count rows are written; the rest of the caller's array keeps what
    // it held.
    for (int n = 0; n < s3d_nozzle_count; ++n)
        for (int i = 0; i < 3; ++i)
            nozzles[n][i] = s3d_nozzles[n][i];
    return s3d_nozzle_count;
}
const Space3dModelLookup kS3dModels = {S3dHasModel, S3dModelInfo};

// SetUp and TearDown both unset each of these, so neither the shell's environment nor an earlier
// test decides what the next one sees. A variable that a new test sets belongs in this list.
const char* const kS3dVariables[] = {
    "SR1_PRISM_3D",         "SR1_PRISM_3D_COMPARE",    "SR1_PRISM_VOLUME_EXPLOSIONS",
    "SR1_PRISM_3D_TRACE",   "SR1_PRISM_3D_POSE",       "SR1_PRISM_DEMO_ARENA",
    "SR1_PRISM_DEMO_KILLS", "SR1_PRISM_FLIGHT_RECORD", "SR1_PRISM_FLIGHT_REPLAY"};

// The object slots hold plain mutable pointers, hence the casts. They do not own the art: a test
// that stores the result in a slot puts nullptr back before its ShapeBlock is destroyed.
uint8_t* S3dArt(const ShapeBlock& block) {
    return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(block.get()));
}

// Sets up a flight in which a scene is allowed and only the camera has a place, then gives the
// tests helpers to add objects and run one frame. The camera stands at (100, 200, 300) looking
// along +z, so view space differs from world space by that offset alone. Both the renderer mode
// and the draws-scene switch must be on, or no scene comes out.
class Space3dScene : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        for (const char* name : kS3dVariables)
            unsetenv(name);
        // The test clock starts at 5000 ms and moves on only through win32_sleep, so exact start
        // times and the times in the trace lines can be expected.
        clock_reset_for_test(1, 5000);
        ClearAllObjectSlots();
        for (int s = 0; s < OBJECT_SLOTS; ++s)
            aeObjectType[s] = 0;
        nNavMarkerSlot = -1;
        ResetShipOrientation(CAMERA_SLOT);
        aShipPosition[CAMERA_SLOT] = Units(100, 200, 300);
        // Gives the camera a radius of 4 units, on which the refusal of ships too close to it also
        // depends.
        asObjectRadius[CAMERA_SLOT] = 4; // near plane 2
        sViewCentreX = 160;
        sViewCentreY = 64;
        s3d_model_types = 0;
        s3d_nozzle_count = 0;
        space3d_set_flight(FlightSpace3dHooks());
        space3d_set_model_lookup(&kS3dModels);
        space3d_set_renderer_draws_scene(1);
        display_set_renderer_mode(RENDERER_D3D12);
    }
    void TearDown() override {
        // The replay state and the switches are global, so they are put back before the base
        // fixture takes down its own part.
        replay_reset_state();
        display_set_renderer_mode(0);
        space3d_set_model_lookup(nullptr);
        for (const char* name : kS3dVariables)
            unsetenv(name);
        ClearAllObjectSlots();
        GameStateTest::TearDown();
    }

    // An object of a class `z` units ahead of the camera (and `x` to its right).
    static void Put(int slot, int32_t object_class, int type, int32_t x, int32_t z) {
        // World position is the camera's plus the offset. The view position is stored by hand
        // below, because Frame runs no projection and billboard depths come from it. Put(5, ...,
        // -40, 900) gives world (60, 200, 1200) and view (-40, 0, 900).
        PlaceObject(slot, {.setup = Placement::CLASS,
                           .object_class = object_class,
                           .position = Units(100 + x, 200, 300 + z)});
        aeObjectType[slot] = type;
        aObjectViewPosition[slot] = Units(x, 0, z);
    }
    // One whole begin, end and take with the view window 24 rows down, which is why screen rows
    // come out 24 higher than sViewCentreY alone would give. The result is nullptr when no scene
    // is allowed.
    static SpaceScene* Frame() {
        space3d_begin_scene(0, 24);
        space3d_end_scene();
        return space3d_take_scene();
    }
    // Ships are packed in the record without gaps, so an index there is not a slot number and the
    // slot has to be searched for.
    static const SceneShip* Ship(const SpaceScene& scene, int slot) {
        for (int i = 0; i < scene.ship_count; ++i)
            if (scene.ships[i].slot == slot) return &scene.ships[i];
        return nullptr;
    }
    // The hot spot is the middle, rounded down: a 3x3 picture has it at (1, 1). Its left edge then
    // lies 1.5 pixels left of the sprite's position, which is the 1.5 in the flame test.
    static ShapePicture S3dPicture(int width, int height) {
        return MakeShapePicture(width, height, width / 2, height / 2, 60);
    }
};

// ---- Which objects go in ----

TEST_F(Space3dScene, ShipsByClassModelAndDistance) {
    // The table pairs classes that go in without a model with classes that need one, and with
    // classes that stay out even with one. The last two rows sit on either side of the camera's
    // radius: 3 units is inside it and refused, 4 is equal to it and accepted.
    struct Case {
        const char* what;
        int32_t object_class;
        int type;
        bool model;
        int32_t z; // units ahead; the camera's radius is 4
        bool in;
    } cases[] = {
        {"fighter without a model", CLASS_FIGHTER, 3, false, 500, true},
        {"capital ship without a model", CLASS_CAPITAL, 30, false, 500, true},
        {"asteroid without a model", CLASS_ASTEROID, 40, false, 500, false},
        {"asteroid with a model", CLASS_ASTEROID, 40, true, 500, true},
        {"mine with a model", CLASS_MINE, 41, true, 500, true},
        {"missile without a model", CLASS_MISSILE, 42, false, 500, false},
        {"missile with a model", CLASS_MISSILE, 42, true, 500, true},
        {"class 6 with a model", 6, 43, true, 500, true},
        {"gun shot with a model", CLASS_GUN_SHOT, 44, true, 500, false},
        {"far star with a model", CLASS_FAR_STAR, 45, true, 500, false},
        {"fighter of a negative type", CLASS_FIGHTER, -1, false, 500, false},
        {"fighter inside the camera's radius", CLASS_FIGHTER, 3, false, 3, false},
        {"fighter on the camera's radius", CLASS_FIGHTER, 3, false, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearAllObjectSlots();
        // A negative type must not reach the shift, so that row leaves the mask empty.
        s3d_model_types = c.model && c.type >= 0 ? uint64_t(1) << c.type : 0;
        Put(20, c.object_class, c.type, 0, c.z);
        EXPECT_EQ(Space3dShipInScene(20), c.in);
        SpaceScene* scene = Frame();
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->ship_count, c.in ? 1 : 0);
        // Frame has already ended and handed over its scene, and whether the game should skip an
        // object is asked while one is being collected. This scene stays open; the next begin
        // starts over with an empty record.
        space3d_begin_scene(0, 24);
        EXPECT_EQ(space3d_object_has_model(20), c.in ? 1 : 0);
    }
    // The camera itself never goes in, whatever it is.
    Put(CAMERA_SLOT, CLASS_FIGHTER, 3, 0, 500);
    EXPECT_FALSE(Space3dShipInScene(CAMERA_SLOT));
}

// Positions at opposite ends of the world differ by 33 bits; their squared distance is no
// smaller for it.
TEST_F(Space3dScene, ShipAcrossTheWholeWorldIsStillOutsideTheCamera) {
    // Put supplies class, type and a view position; the two world positions are then overwritten
    // with the ends of the range.
    Put(3, CLASS_FIGHTER, 3, 0, 500);
    // The x difference is 4294966784, or 16777214 units. In 32 bits it would wrap to -512, which
    // is 2 units, and the ship would be refused as lying inside the camera's radius of 4.
    aShipPosition[CAMERA_SLOT] = {INT32_MIN + 256, 0, 0};
    aShipPosition[3] = {INT32_MAX - 255, 0, 0};
    EXPECT_TRUE(Space3dShipInScene(3));
    SpaceScene* scene = Frame();
    ASSERT_EQ(scene->ship_count, 1);
    EXPECT_FLOAT_EQ(scene->ships[0].position[0],
                    float((double(INT32_MAX) - 255 - INT32_MIN - 256) / 256));
}

// Checks the conversion from the game's fixed-point numbers, where 256 is 1.0, to floats relative
// to the camera. The ship's world position never appears in the record, only its offset of (-40,
// 0, 900).
TEST_F(Space3dScene, ShipRecordAndCamera) {
    // The widest frame is neither the first nor the last, so a span taken from either end would
    // give 24 or 40 instead of 60.
    ShapeBlock art({S3dPicture(12, 6), S3dPicture(30, 8), S3dPicture(20, 4)});
    Put(5, CLASS_CAPITAL, 12, -40, 900);
    apObjectArt[5] = S3dArt(art);
    asObjectRadius[5] = 70;
    asObjectDrawSize[5] = 512; // 2.0
    // The axes are set to something other than the camera's, so a record that copied the wrong
    // slot's vectors would show.
    aShipRightVector[5] = {0, 0, 256};
    aShipForwardVector[5] = {-256, 0, 0};
    aShipForwardVector[CAMERA_SLOT] = {0, 0, 256};

    SpaceScene* scene = Frame();
    ASSERT_NE(scene, nullptr);
    EXPECT_FLOAT_EQ(scene->camera_position[0], 100);
    EXPECT_FLOAT_EQ(scene->camera_position[2], 300);
    EXPECT_FLOAT_EQ(scene->camera_forward[2], 1);
    EXPECT_FLOAT_EQ(scene->view_centre_x, 160);
    EXPECT_FLOAT_EQ(scene->view_centre_y, 64 + 24);
    EXPECT_FLOAT_EQ(scene->near_plane, 2);
    ASSERT_EQ(scene->ship_count, 1);
    const SceneShip& ship = scene->ships[0];
    EXPECT_FLOAT_EQ(ship.position[0], -40);
    EXPECT_FLOAT_EQ(ship.position[2], 900);
    EXPECT_FLOAT_EQ(ship.right[2], 1);
    EXPECT_FLOAT_EQ(ship.forward[0], -1);
    EXPECT_FLOAT_EQ(ship.radius, 70);
    EXPECT_FLOAT_EQ(ship.sprite_span, 60); // 2.0 x the widest frame, 30
    EXPECT_EQ(ship.type, 12);
    EXPECT_EQ(ship.capital, 1);
    EXPECT_EQ(ship.type_group, 1);

    // A camera radius below 1 gives the near plane 0.5.
    asObjectRadius[CAMERA_SLOT] = 0;
    EXPECT_FLOAT_EQ(Frame()->near_plane, 0.5f);
    apObjectArt[5] = nullptr;
}

TEST_F(Space3dScene, TypeGroups) {
    // Each group is tested at both of its ends: 0 to 8 is group 0, 9 to 21 group 1, and from 22 on
    // group 2.
    const std::pair<int, int> groups[] = {{0, 0}, {8, 0}, {9, 1}, {21, 1}, {22, 2}, {63, 2}};
    for (auto [type, group] : groups)
        EXPECT_EQ(Space3dTypeGroup(type), group) << type;
}

// The axes depend only on the slot, its type and class, and the time passed in. That is what lets
// the second half compute them separately and compare them with the scene's.
TEST_F(Space3dScene, TumblingAxesStayOrthonormalAndTurn) {
    for (int slot : {1, 17, 40, 60})
        for (uint32_t t : {0u, 1234u, 99999u}) {
            // Slot 17 takes class 6 so that this other tumbling class is covered along with the
            // asteroids.
            aeObjectClass[slot] = slot == 17 ? 6 : CLASS_ASTEROID;
            aeObjectType[slot] = 40 + slot % 5;
            float r[3], u[3], f[3];
            Space3dTumblingAxes(slot, t, r, u, f);
            auto dot = [](const float* a, const float* b) {
                return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
            };
            EXPECT_NEAR(dot(r, r), 1, 1e-5);
            EXPECT_NEAR(dot(u, u), 1, 1e-5);
            EXPECT_NEAR(dot(f, f), 1, 1e-5);
            EXPECT_NEAR(dot(r, u), 0, 1e-5);
            EXPECT_NEAR(dot(r, f), 0, 1e-5);
            // Right-handed: right x up = forward.
            EXPECT_NEAR(r[1] * u[2] - r[2] * u[1], f[0], 1e-5);
        }
    // A tumbling asteroid in the scene carries its turning axes, not its slot's.
    s3d_model_types = uint64_t(1) << 40;
    Put(30, CLASS_ASTEROID, 40, 0, 300);
    float r[3], u[3], f[3];
    // The clock stands still between this call and Frame, so both work from the same tick and the
    // values can be compared without a tolerance.
    Space3dTumblingAxes(30, win32_get_tick_count(), r, u, f);
    const SceneShip* rock = Ship(*Frame(), 30);
    ASSERT_NE(rock, nullptr);
    EXPECT_FLOAT_EQ(rock->right[0], r[0]);
    EXPECT_FLOAT_EQ(rock->forward[2], f[2]);
    // The slot's own right axis would give exactly 1 here, so this tells turning axes from an
    // unturned ship's.
    EXPECT_NE(rock->right[0], 1.0f);
    // Later it has turned.
    const float before = rock->right[0];
    win32_sleep(500);
    EXPECT_NE(Ship(*Frame(), 30)->right[0], before);
}

// ---- The record's limits ----

TEST_F(Space3dScene, EveryShipSlotFitsAndTheRecordHoldsThem) {
    // The x offset differs per slot, but at 500 units ahead each object is far outside the
    // camera's radius, so distance refuses none of them.
    for (int s = 0; s < OBJECT_SLOTS; ++s)
        if (s != CAMERA_SLOT) Put(s, CLASS_FIGHTER, 3, s, 500);
    SpaceScene* scene = Frame();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->ship_count, OBJECT_SLOTS - 1);
    EXPECT_LE(scene->ship_count, SCENE_MAX_SHIPS);
    space3d_begin_scene(0, 0);
    for (int s = 0; s < OBJECT_SLOTS; ++s)
        EXPECT_EQ(space3d_object_has_model(s), s == CAMERA_SLOT ? 0 : 1) << s;
    // Slot numbers outside the table answer 0, so the game keeps drawing whatever it asked about.
    EXPECT_EQ(space3d_object_has_model(64), 0);
    EXPECT_EQ(space3d_object_has_model(-1), 0);
}

TEST_F(Space3dScene, TwentyFifthExplosionIsSkippedAndNotDrawn) {
    ShapeBlock burst({S3dPicture(4, 4), S3dPicture(8, 8), S3dPicture(6, 6)});
    // Fills slots 10 to 34, one more than the record holds, with the three explosion types 48, 49
    // and 50 in turn.
    for (int s = 10; s < 10 + SCENE_MAX_EXPLOSIONS + 1; ++s) {
        Put(s, 5, 48 + s % 3, 0, 200 + s);
        apObjectArt[s] = S3dArt(burst);
    }
    space3d_begin_scene(0, 0);
    // None of these types has a model. A 1 here means that the game must not draw the object, and
    // that holds for slot 34 too, although the record has no room for it.
    for (int s = 10; s < 10 + SCENE_MAX_EXPLOSIONS + 1; ++s)
        EXPECT_EQ(space3d_object_has_model(s), 1) << s; // the game skips all 25
    space3d_end_scene();
    SpaceScene* scene = space3d_take_scene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->explosion_count, SCENE_MAX_EXPLOSIONS);
    // Places go in slot order, so the last one belongs to slot 33 and the highest slot is the one
    // left out.
    EXPECT_EQ(scene->explosions[SCENE_MAX_EXPLOSIONS - 1].slot, 10 + SCENE_MAX_EXPLOSIONS - 1);
    EXPECT_EQ(scene->ship_count, 0);
    for (int s = 10; s < 10 + SCENE_MAX_EXPLOSIONS + 1; ++s)
        apObjectArt[s] = nullptr;
}

// The result of space3d_draw_sprite tells the game what to do: 1 means the scene has dealt with
// the sprite, 0 means the game must draw it. A full list answers 0, so a surplus sprite still
// appears, unlike a surplus explosion.
TEST_F(Space3dScene, SpriteBeyondTheHundredAndSixtiethIsTheGamesOwn) {
    ShapeBlock rock({S3dPicture(3, 3)});
    Put(12, CLASS_ASTEROID, 40, 0, 50);
    space3d_begin_scene(0, 0);
    // The same slot is used throughout, since the limit counts sprites and not objects. The ASSERT
    // stops at the first refusal instead of reporting each one after it.
    for (int i = 0; i < SCENE_MAX_BILLBOARDS; ++i)
        ASSERT_EQ(space3d_draw_sprite(12, &frameViewport, 10, 10, rock.get(), 0, 0, 256, 0), 1)
            << i;
    EXPECT_EQ(space3d_draw_sprite(12, &frameViewport, 10, 10, rock.get(), 0, 0, 256, 0), 0);
    space3d_end_scene();
    EXPECT_EQ(space3d_take_scene()->billboard_count, SCENE_MAX_BILLBOARDS);
}

// ---- Explosions ----

TEST_F(Space3dScene, ExplosionStartsBackdatedAndAgainWhenItsSlotIsReused) {
    ShapeBlock burst({S3dPicture(4, 4), S3dPicture(10, 10), S3dPicture(6, 6), S3dPicture(2, 2)});
    Put(22, 5, 49, 3, 200);
    apObjectArt[22] = S3dArt(burst);
    asObjectDrawSize[22] = 512;
    // An explosion first seen at frame 2 is taken to have begun two frames earlier. At 67 ms a
    // frame and a clock of 5000 ms, its start is 4866.
    asObjectSpriteFrame[22] = 2;
    const uint32_t t0 = win32_get_tick_count();

    SceneExplosion first = Frame()->explosions[0];
    EXPECT_EQ(first.start, t0 - 2 * 67);
    // Four frames at 100 ms each plus 700 ms gives 1100 ms.
    EXPECT_EQ(first.duration_ms, 4 * 100 + 700);
    EXPECT_FLOAT_EQ(first.size, 10); // 2.0 x half the widest frame
    EXPECT_FLOAT_EQ(first.position[0], 3);
    EXPECT_FLOAT_EQ(first.position[2], 200);
    // Slot and start time are mixed in 32-bit unsigned arithmetic, where wrapping is intended. The
    // remainder divided by 100 gives a seed from 0 to 9.99, and a new explosion in the slot gets
    // its own because the start time is part of it.
    const uint32_t h = 22u * 40503u + first.start * 2654435761u;
    EXPECT_FLOAT_EQ(first.seed, float(h % 1000u) / 100.0f);

    // The animation goes on: the same explosion.
    win32_sleep(100);
    // A start worked out afresh here would be t0 + 100 - 3 * 67, or t0 - 101. Getting t0 - 134
    // again shows that the remembered start was used.
    asObjectSpriteFrame[22] = 3;
    EXPECT_EQ(Frame()->explosions[0].start, first.start);
    // Its frame goes back: a new explosion in the same slot.
    win32_sleep(100);
    // From frame 3 back to 0 cannot be the same animation. Frame 0 needs no backdating, so the
    // start is the present tick.
    asObjectSpriteFrame[22] = 0;
    EXPECT_EQ(Frame()->explosions[0].start, t0 + 200);
    // A frame without it forgets it; its return is new again.
    aeObjectClass[22] = CLASS_FREE;
    EXPECT_EQ(Frame()->explosion_count, 0);
    aeObjectClass[22] = 5;
    // Frame 1 is later than the last frame seen, 0, so the rule about going back does not apply.
    // Only the frame spent without the explosion makes this a new one, backdated by one step from
    // t0 + 210.
    asObjectSpriteFrame[22] = 1;
    win32_sleep(10);
    EXPECT_EQ(Frame()->explosions[0].start, t0 + 210 - 67);
    apObjectArt[22] = nullptr;
}

// With volumes off the answer must be 0 as well as the list empty; a 1 with no record would leave
// the explosion drawn by nobody.
TEST_F(Space3dScene, ExplosionsLeftToTheGameWhenVolumesAreOff) {
    ShapeBlock burst({S3dPicture(4, 4)});
    setenv("SR1_PRISM_VOLUME_EXPLOSIONS", "0", 1);
    Put(22, 5, 48, 0, 200);
    apObjectArt[22] = S3dArt(burst);
    space3d_begin_scene(0, 0);
    EXPECT_EQ(space3d_object_has_model(22), 0);
    space3d_end_scene();
    EXPECT_EQ(space3d_take_scene()->explosion_count, 0);
    apObjectArt[22] = nullptr;
}

// ---- Billboards ----

TEST_F(Space3dScene, BillboardCornersTurnAboutTheSpritePosition) {
    // Frame 1 is 8x4 with its hot spot off centre at (2, 1), so that turning or mirroring about
    // the wrong point moves the corners.
    ShapeBlock art({S3dPicture(3, 3), MakeShapePicture(8, 4, 2, 1, 60)});
    Put(12, CLASS_ASTEROID, 40, 0, 50);
    struct Case {
        int angle, scale, flags;
    } cases[] = {{0, 256, 0}, {90, 256, 0}, {0, 512, 0x10}, {30, 128, 0x20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.scale << " " << c.flags);
        space3d_begin_scene(5, 24);
        // The position goes in with its fraction: 100.5 plus the window's 5 gives 105.5, and 40
        // plus 24 gives 64.
        ASSERT_EQ(space3d_draw_sprite(12, &frameViewport, 100.5f, 40, art.get(), 1, c.angle,
                                      c.scale, c.flags),
                  1);
        space3d_end_scene();
        const SceneBillboard& b = space3d_take_scene()->billboards[0];
        // Flag 0x10 mirrors left to right and 0x20 top to bottom, both about the hot spot. At
        // scale 512 with 0x10 the edges -2.5 and 5.5 become 5 and -11.
        const float sx = c.scale / 256.0f * (c.flags & 0x10 ? -1 : 1);
        const float sy = c.scale / 256.0f * (c.flags & 0x20 ? -1 : 1);
        // Whole coordinates are pixel centres, so the edges lie half a pixel outside the first and
        // last columns: -2.5 and 5.5 for a width of 8 and a hot spot at 2.
        const float u[2] = {sx * (-0.5f - 2), sx * (8 - 0.5f - 2)};
        const float v[2] = {sy * (-0.5f - 1), sy * (4 - 0.5f - 1)};
        const double a = c.angle * 3.14159265358979 / 180;
        const int order[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        // The corners come in the order left top, left bottom, right top, right bottom of the
        // picture, before any mirroring or turning.
        for (int i = 0; i < 4; ++i) {
            const float cu = u[order[i][0]], cv = v[order[i][1]];
            EXPECT_NEAR(b.corners[i][0], 105.5 + cu * std::cos(a) - cv * std::sin(a), 1e-3) << i;
            EXPECT_NEAR(b.corners[i][1], 64 + cu * std::sin(a) + cv * std::cos(a), 1e-3) << i;
        }
        EXPECT_EQ(b.width, 8);
        EXPECT_EQ(b.height, 4);
        EXPECT_EQ(b.hot_x, 2);
        EXPECT_EQ(b.frame, 1);
        EXPECT_EQ(b.shape, art.get());
        EXPECT_EQ(b.slot, 12);
    }
    // At 90 degrees the (left, top) corner sits at (x + left - v, y + top + u).
    space3d_begin_scene(5, 24);
    space3d_draw_sprite(12, &frameViewport, 100, 40, art.get(), 1, 90, 256, 0);
    space3d_end_scene();
    const SceneBillboard& b = space3d_take_scene()->billboards[0];
    // Written out as numbers, so the turn's direction does not rest on the same formula as the
    // loop: the corner (-2.5, -1.5) from the hot spot lands at (106.5, 61.5).
    EXPECT_NEAR(b.corners[0][0], 100 + 5 - (-1.5f), 1e-3);
    EXPECT_NEAR(b.corners[0][1], 40 + 24 + (-2.5f), 1e-3);
}

// Each row is one sprite in a scene of its own. Far objects carry depth 0 with the far flag set,
// the others their distance ahead, and a flare takes its owner's distance instead of its own.
TEST_F(Space3dScene, BillboardDepthFarFlagAndWhatTheGameKeeps) {
    ShapeBlock art({S3dPicture(3, 3), S3dPicture(5, 5)});
    ShapeBlock big({S3dPicture(300, 214)}); // 64200 pixels
    ShapeBlock empty({MakeShapePicture(0, 0, 0, 0, 60)});
    Put(12, CLASS_ASTEROID, 40, 0, 50);
    Put(13, CLASS_FAR_STAR, 0, 0, 9000);
    Put(14, CLASS_BACKDROP, 0, 0, 9000);
    // The flare itself is 1 unit ahead, nearer than the near plane at 2, so using its own depth
    // would refuse it. With its owner's it is accepted at 50.
    Put(15, 7, 56, 0, 1); // a flare placed by its owner, slot 12
    acObjectOwner[15] = 12;
    Put(16, 7, 56, 0, 1);
    acObjectOwner[16] = -1;            // no owner: depth -1, the game's own
    Put(17, CLASS_ASTEROID, 40, 0, 2); // on the near plane
    Put(18, CLASS_GUN_SHOT, 0, 0, 80);
    // A gun shot 80 units ahead would not be a far object by its class; being the marker's slot is
    // what makes it one.
    nNavMarkerSlot = 18;
    // The number 7 belongs to this slot and this shape together. The row that draws another shape
    // from slot 14 therefore gets art number 0.
    space3d_register_object_art(14, 7, art.get());
    struct Case {
        const char* what;
        int slot;
        const Shape* shape;
        int frame, scale, angle;
        int result; // 1 taken or dropped, 0 the game draws it
        bool listed;
        float depth;
        int far;
        int art;
    } cases[] = {
        {"asteroid", 12, art.get(), 1, 256, 0, 1, true, 50, 0, 0},
        {"far star", 13, art.get(), 0, 256, 0, 1, true, 0, 1, 0},
        {"backdrop with its art", 14, art.get(), 0, 256, 0, 1, true, 0, 1, 7},
        {"backdrop with other art", 14, big.get(), 0, 256, 0, 1, true, 0, 1, 0},
        {"nav marker", 18, art.get(), 0, 256, 0, 1, true, 0, 1, 0},
        {"flare at its owner's depth", 15, art.get(), 0, 256, 0, 1, true, 50, 0, 0},
        {"flare without an owner", 16, art.get(), 0, 256, 0, 0, false, 0, 0, 0},
        {"on the near plane", 17, art.get(), 0, 256, 0, 0, false, 0, 0, 0},
        {"scale 0", 12, art.get(), 0, 0, 0, 0, false, 0, 0, 0},
        {"negative frame", 12, art.get(), -1, 256, 0, 0, false, 0, 0, 0},
        {"frame past the shape's", 12, art.get(), 2, 256, 0, 0, false, 0, 0, 0},
        {"no shape", 12, nullptr, 0, 256, 0, 0, false, 0, 0, 0},
        {"slot 64", 64, art.get(), 0, 256, 0, 0, false, 0, 0, 0},
        {"empty frame", 12, empty.get(), 0, 256, 0, 1, false, 0, 0, 0},
        {"huge frame turned", 12, big.get(), 0, 256, 10, 1, false, 0, 0, 0},
        {"huge frame as it is", 12, big.get(), 0, 256, 0, 1, true, 50, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        space3d_begin_scene(0, 0);
        // The call takes the angle before the scale, the reverse of their order in the table.
        EXPECT_EQ(space3d_draw_sprite(c.slot, &frameViewport, 30, 30, c.shape, c.frame, c.angle,
                                      c.scale, 0),
                  c.result);
        space3d_end_scene();
        const SpaceScene* scene = space3d_take_scene();
        ASSERT_EQ(scene->billboard_count, c.listed ? 1 : 0);
        // With nothing listed, the first billboard holds no result to compare.
        if (!c.listed) continue;
        EXPECT_FLOAT_EQ(scene->billboards[0].depth, c.depth);
        EXPECT_EQ(scene->billboards[0].far, c.far);
        EXPECT_EQ(scene->billboards[0].art_number, c.art);
    }
}

// The game draws its objects farthest first; their billboards come in that order, and the ship
// the renderer draws is left out of the 8-bit frame.
TEST_F(Space3dScene, BillboardsFollowTheGamesDepthOrderAndShipsLeaveTheFrame) {
    const int16_t saved_mode = display_mode;
    display_mode = DISPLAY_MODE_MCGA;
    SpaceViewFrame view;
    // The view is filled with colour 191, so any pixel the game draws itself can be found at the
    // end.
    ASSERT_TRUE(view.Open(64, 48, 191));
    ShapeBlock stars({S3dPicture(3, 3)});
    ShapeBlock rock({S3dPicture(3, 3)});
    uint8_t* saved_sprites = pSpaceSpriteArt;
    pSpaceSpriteArt = S3dArt(stars);
    aShipPosition[CAMERA_SLOT] = {0, 0, 0};
    for (int s : {20, 21, 22}) {
        // The z positions are 20, 30 and 40 for slots 20, 21 and 22. Depth order is thus the
        // reverse of slot order, and drawing by slot number would fail the test.
        PlaceObject(s, {.setup = Placement::CLASS,
                        .object_class = CLASS_ASTEROID,
                        .position = Units(s - 21, 0, 10 * (s - 18))});
        aeObjectType[s] = 40;
        apObjectArt[s] = S3dArt(rock);
        asObjectDrawSize[s] = 179;
    }
    PlaceObject(
        23,
        {.setup = Placement::CLASS, .object_class = CLASS_FAR_STAR, .position = Units(1, 1, 60)});
    // A fighter right ahead: in the scene, so not drawn by the game.
    PlaceObject(
        2,
        {.setup = Placement::CLASS, .object_class = CLASS_ASTEROID, .position = Units(0, 0, 25)});
    aeObjectType[2] = 40;
    apObjectArt[2] = S3dArt(rock);
    asObjectDrawSize[2] = 179;
    // These objects were placed without Put, so nothing has set their view positions. The
    // projection has to run before the sort and the billboards, which need the depths.
    ProjectSpaceObjects();
    // Changed after the projection and before space3d_begin_scene, so the object has a projected
    // sprite that the game could draw while the scene takes it as a ship.
    aeObjectClass[2] = CLASS_FIGHTER; // drawn as a rock's sprite, but a fighter of the scene
    SortObjectsByDepth();
    space3d_begin_scene(0, 0);
    EXPECT_EQ(space3d_object_has_model(2), 1);
    DrawSpaceObjects();
    space3d_end_scene();
    const SpaceScene* scene = space3d_take_scene();
    ASSERT_NE(scene, nullptr);
    // The far star and three rocks. The fighter is missing, because the game asked about it and
    // skipped it.
    ASSERT_EQ(scene->billboard_count, 4);
    EXPECT_EQ(scene->billboards[0].slot, 23);
    EXPECT_EQ(scene->billboards[0].far, 1);
    const int nearer[3] = {22, 21, 20};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scene->billboards[1 + i].slot, nearer[i]);
        // The first rock has only the star before it, and the star's depth of 0 is not a distance.
        if (i) {
            EXPECT_LT(scene->billboards[1 + i].depth, scene->billboards[i].depth);
        }
    }
    ASSERT_EQ(scene->ship_count, 1);
    EXPECT_EQ(scene->ships[0].slot, 2);
    // The rocks and the star went to the scene as billboards and the fighter as a ship, so the
    // 8-bit frame must still be untouched.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(ReadPixel(&frameViewport, x, y), 191) << x << "," << y;
    pSpaceSpriteArt = saved_sprites;
    view.Close();
    display_mode = saved_mode;
    for (int s : {2, 20, 21, 22})
        apObjectArt[s] = nullptr;
}

// Flames find their nozzle by screen distance, and a nozzle used in the scene is passed over while
// another is free. The sprite is drawn at x 171; the nozzles appear at about 170.7 and 149.3, so
// the order of the three calls decides the result.
TEST_F(Space3dScene, EngineFlamesSitOnTheNearestFreeNozzle) {
    ShapeBlock flame({S3dPicture(3, 3)});
    ShapeBlock ship({S3dPicture(20, 10)});
    s3d_model_types = uint64_t(1) << 3;
    s3d_nozzle_count = 2;
    // Model units: the ship's sprite span 20 over the model span 10 doubles them.
    s3d_nozzles[0][0] = -5, s3d_nozzles[0][1] = 0, s3d_nozzles[0][2] = -5;
    // Doubled and added to the ship at z 160, the nozzles lie at x -10 and 10, both at depth 150.
    s3d_nozzles[1][0] = 5, s3d_nozzles[1][1] = 0, s3d_nozzles[1][2] = -5;
    Put(4, CLASS_FIGHTER, 3, 0, 160);
    apObjectArt[4] = S3dArt(ship);
    for (int s : {30, 31, 32}) {
        Put(s, 7, 55, 0, 150);
        acObjectOwner[s] = 4;
    }
    space3d_begin_scene(0, 0);
    // Nozzle 1 lies at (10, 0, 150) from the camera: 160 + 10 x 160 / 150 on screen.
    const float right_x = 160 + 10 * 160.0f / 150, left_x = 160 - 10 * 160.0f / 150;
    // All three flames belong to one scene, because the used nozzles are counted from its
    // beginning.
    for (int s : {30, 31, 32})
        ASSERT_EQ(space3d_draw_sprite(s, &frameViewport, 171, 64, flame.get(), 0, 0, 256, 0), 1);
    space3d_end_scene();
    const SpaceScene* scene = space3d_take_scene();
    ASSERT_EQ(scene->billboard_count, 3);
    EXPECT_NEAR(scene->billboards[0].corners[0][0], right_x - 1.5f, 1e-3); // the nearest
    EXPECT_NEAR(scene->billboards[1].corners[0][0], left_x - 1.5f, 1e-3);  // the free one
    EXPECT_NEAR(scene->billboards[2].corners[0][0], right_x - 1.5f, 1e-3); // all used: nearest
    EXPECT_NEAR(scene->billboards[0].corners[0][1], 64 - 1.5f, 1e-3);
    // The depth is 149.9, just in front of the nozzle's own 150.
    EXPECT_FLOAT_EQ(scene->billboards[0].depth, 150 - 0.05f * 2);
    // A flame of a ship without nozzles keeps its owner's depth and place.
    s3d_nozzle_count = 0;
    space3d_begin_scene(0, 0);
    space3d_draw_sprite(30, &frameViewport, 171, 64, flame.get(), 0, 0, 256, 0);
    space3d_end_scene();
    scene = space3d_take_scene();
    EXPECT_NEAR(scene->billboards[0].corners[0][0], 171 - 1.5f, 1e-3);
    // The flame stands at 150 and its ship at 160, so 160 can only be the owner's depth.
    EXPECT_FLOAT_EQ(scene->billboards[0].depth, 160);
    apObjectArt[4] = nullptr;
}

// ---- The scene's life ----

TEST_F(Space3dScene, SceneIsTakenOnceAndOnlyWhenAllowed) {
    // A plain fighter that would be in any allowed scene, so each nullptr below comes from the
    // scene's state and not from a lack of objects.
    Put(3, CLASS_FIGHTER, 3, 0, 100);
    space3d_begin_scene(0, 0);
    EXPECT_EQ(space3d_take_scene(), nullptr); // still collecting
    space3d_end_scene();
    EXPECT_NE(space3d_take_scene(), nullptr);
    EXPECT_EQ(space3d_take_scene(), nullptr);
    // An end without a begin must not bring back the scene already taken.
    space3d_end_scene(); // nothing to finish
    EXPECT_EQ(space3d_take_scene(), nullptr);
    space3d_begin_scene(0, 0);
    space3d_end_scene();
    space3d_drop_scene();
    EXPECT_EQ(space3d_take_scene(), nullptr);

    // A camera script keeps the scene off unless the title menu asked for it.
    bCameraScriptRunning = 1;
    EXPECT_EQ(Frame(), nullptr);
    space3d_begin_scene(0, 0);
    EXPECT_EQ(space3d_object_has_model(3), 0);
    space3d_set_menu_scene(1);
    EXPECT_EQ(space3d_menu_scene_active(), 1);
    EXPECT_NE(Frame(), nullptr);
    space3d_set_menu_scene(0);
    bCameraScriptRunning = 0;

    // Without the HD renderer, or before its passes draw scenes, the game draws everything.
    display_set_renderer_mode(0);
    EXPECT_EQ(Frame(), nullptr);
    display_set_renderer_mode(RENDERER_D3D12);
    space3d_set_renderer_draws_scene(0);
    EXPECT_EQ(Frame(), nullptr);
    space3d_begin_scene(0, 0);
    EXPECT_EQ(space3d_object_has_model(3), 0);
    // The title menu's request overrides a camera script only. It does not count as active while
    // the renderer draws no scenes.
    space3d_set_menu_scene(1);
    EXPECT_EQ(space3d_menu_scene_active(), 0);
}

TEST_F(Space3dScene, SwitchedOffOrComparing) {
    ShapeBlock rock({S3dPicture(3, 3)});
    Put(3, CLASS_FIGHTER, 3, 0, 100);
    Put(12, CLASS_ASTEROID, 40, 0, 50);

    setenv("SR1_PRISM_3D", "0", 1);
    // After each change of a variable the module is reset, so that a setting read earlier cannot
    // decide the result.
    space3d_reset_state();
    EXPECT_EQ(Frame(), nullptr);
    space3d_begin_scene(0, 0);
    for (int s = 0; s < OBJECT_SLOTS; ++s)
        EXPECT_EQ(space3d_object_has_model(s), 0);
    EXPECT_EQ(space3d_draw_sprite(12, &frameViewport, 3, 3, rock.get(), 0, 0, 256, 0), 0);

    // Compare mode: the ships are in the scene, and the game still draws every sprite.
    unsetenv("SR1_PRISM_3D");
    setenv("SR1_PRISM_3D_COMPARE", "1", 1);
    space3d_reset_state();
    // Turned on again after the reset, because without it there would be no scene at all and
    // comparing could not be told from being off.
    space3d_set_renderer_draws_scene(1);
    EXPECT_EQ(space3d_compare_mode(), 1);
    space3d_begin_scene(0, 0);
    EXPECT_EQ(space3d_object_has_model(3), 0);
    // A refused sprite is not listed either, which is why the billboard count below is 0 while the
    // ship is still recorded.
    EXPECT_EQ(space3d_draw_sprite(12, &frameViewport, 3, 3, rock.get(), 0, 0, 256, 0), 0);
    space3d_end_scene();
    const SpaceScene* scene = space3d_take_scene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->ship_count, 1);
    EXPECT_EQ(scene->billboard_count, 0);

    // A value of 0 must mean off; it is not enough that the variable exists.
    setenv("SR1_PRISM_3D_COMPARE", "0", 1);
    space3d_reset_state();
    EXPECT_EQ(space3d_compare_mode(), 0);
}

// The result says who shows the logo: 0 leaves it to the game, 1 keeps the game's shape hidden.
// The second does not promise a placed logo, so logo_placed is checked separately.
TEST_F(Space3dScene, TitleLogoNeedsTheHdLogoAndZoomZeroPlacesNothing) {
    ShapeBlock logo({S3dPicture(20, 10), S3dPicture(40, 10), S3dPicture(20, 10)});
    g_d3d.logo_loaded = 0;
    EXPECT_EQ(space3d_place_title_logo(logo.get(), 160, 50, 256), 0); // no HD logo
    g_d3d.logo_loaded = 1;
    g_d3d.logo_aspect = 4;
    g_d3d.logo_placed = 0;
    EXPECT_EQ(space3d_place_title_logo(nullptr, 160, 50, 256), 0);
    EXPECT_EQ(space3d_place_title_logo(logo.get(), 160, 50, 0), 1);
    EXPECT_EQ(g_d3d.logo_placed, 0);
    display_set_renderer_mode(0);
    EXPECT_EQ(space3d_place_title_logo(logo.get(), 160, 50, 256), 0);
    g_d3d.logo_loaded = 0;
    g_d3d.logo_aspect = 0;
}

TEST_F(Space3dScene, TitleLogoCoversTheThreeFramesScaledAboutItsPlace) {
    const int16_t saved_mode = display_mode;
    display_mode = DISPLAY_MODE_MCGA;
    SpaceViewFrame view;
    ASSERT_TRUE(view.Open(320, 200, 0));
    ShapeBlock logo({S3dPicture(20, 10), S3dPicture(40, 10), S3dPicture(20, 10)});
    g_d3d.logo_loaded = 1;
    g_d3d.logo_aspect = 4;
    // Clears logo_placed first, so a 1 seen afterwards comes from this call. The rectangle is
    // copied in the order left, top, right, bottom for comparison with later calls.
    auto place = [&](float zoom, std::vector<float>* rect) {
        g_d3d.logo_placed = 0;
        const int result = space3d_place_title_logo(logo.get(), 160, 50, zoom);
        *rect = {g_d3d.logo_new[0], g_d3d.logo_new[1], g_d3d.logo_new[2], g_d3d.logo_new[3]};
        return result;
    };
    std::vector<float> one, two;
    ASSERT_EQ(place(256, &one), 1);
    EXPECT_EQ(g_d3d.logo_placed, 1);
    // The three frames overlap by half the outer ones (their hot spots are their middles): about
    // 60 pixels, centred on the middle frame's row.
    EXPECT_NEAR(one[2] - one[0], 60, 2);
    EXPECT_NEAR((one[1] + one[3]) / 2, 50, 1.5);
    // The height follows from the width and not from the art: about 60 across at an aspect of 4 is
    // about 15 rows, although the frames are 10 high.
    EXPECT_FLOAT_EQ((one[2] - one[0]) / (one[3] - one[1]), 4); // the HD logo's aspect
    ASSERT_EQ(place(512, &two), 1);
    // Doubling the zoom doubles the size and also every distance from the point (160, 50), so the
    // logo grows about its place and not about its own corner.
    EXPECT_FLOAT_EQ(two[2] - two[0], 2 * (one[2] - one[0]));
    EXPECT_FLOAT_EQ(two[0] - 160, 2 * (one[0] - 160));
    EXPECT_FLOAT_EQ((two[1] + two[3]) / 2 - 50, 2 * ((one[1] + one[3]) / 2 - 50));
    // The view window's offset moves it.
    present_begin_space_frame(7, 24, 1);
    ASSERT_EQ(place(256, &two), 1);
    EXPECT_FLOAT_EQ(two[0], one[0] + 7);
    EXPECT_FLOAT_EQ(two[3], one[3] + 24);
    // The offset is taken back, so the last case runs with the view window at the origin again.
    present_begin_space_frame(0, 0, 1);
    // The middle frame off the view: the game's shape stays hidden, nothing is placed.
    g_d3d.logo_placed = 0;
    EXPECT_EQ(space3d_place_title_logo(logo.get(), 160, 400, 256), 1);
    EXPECT_EQ(g_d3d.logo_placed, 0);
    g_d3d.logo_loaded = 0;
    g_d3d.logo_aspect = 0;
    view.Close();
    display_mode = saved_mode;
}

// Slots 3 and 4 share type 3 while slot 5 has type 12, so a line for each ship would show up as a
// second type 3 line.
TEST_F(Space3dScene, TracesSayEachShipTypeOnceAndTheSceneAtItsInterval) {
    ShapeBlock art({S3dPicture(12, 6), S3dPicture(30, 8)});
    for (int s : {3, 4, 5}) {
        // Slot 3 lies at (30, 0, 300), slot 4 at (40, 0, 400) and slot 5 at (50, 0, 500). This
        // makes slot 3 the nearest and slot 5 the last, as the log must say.
        Put(s, CLASS_FIGHTER, s == 5 ? 12 : 3, 10 * s, 100 * s);
        apObjectArt[s] = S3dArt(art);
        asObjectRadius[s] = 9;
    }
    setenv("SR1_PRISM_3D_TRACE", "200", 1);
    testing::internal::CaptureStderr();
    // Frames fall at 5000, 5100, 5200, 5300 and 5400 ms, because the sleep follows the frame. With
    // an interval of 200 ms every other one is logged.
    for (int i = 0; i < 5; ++i) {
        Frame();
        win32_sleep(100);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string type3 =
        "ship type 3: radius 9, sprite span 30 (widest frame 30 px, scale 256); frames 12x6 30x8\n";
    EXPECT_NE(log.find(type3), std::string::npos) << log;
    // The first and the last match are at the same place, so the line appears exactly once.
    EXPECT_EQ(log.find(type3), log.rfind(type3)) << log;
    EXPECT_NE(log.find("ship type 12: radius 9"), std::string::npos) << log;
    // At 5000, 5200 and 5400 ms, not between.
    for (const char* at :
         {"space scene at 5000 ms: 3 ships eye R(1.00,0.00,0.00) U(0.00,1.00,0.00) "
          "F(0.00,0.00,1.00) last obj 5 rel(50,0,500)",
          "space scene at 5200 ms: 3 ships", "space scene at 5400 ms: 3 ships"})
        EXPECT_NE(log.find(at), std::string::npos) << at << "\n" << log;
    EXPECT_EQ(log.find("space scene at 5100 ms"), std::string::npos) << log;
    // Its column is 160 + 160 * 30 / 300 = 176, and with no height difference it stays on the
    // centre row 64.
    EXPECT_NE(log.find("; nearest in front: obj 3 type 3 z 300 r 9 span 30 -> frame (176,64)"),
              std::string::npos)
        << log;
    for (int s : {3, 4, 5})
        apObjectArt[s] = nullptr;
}

// ---- The demo drivers ----

class Space3dDemo : public Space3dScene {
  protected:
    // A group-1 fighter far behind the camera: the arena's candidate.
    void SetUp() override {
        Space3dScene::SetUp();
        replay_reset_state();
        Put(7, CLASS_FIGHTER, 12, 0, -5000);
        asObjectRadius[7] = 20;
        // No target to begin with, so a 7 found here later was put there by the arena driver.
        acShipTarget[0] = -1;
    }
    // The clock moves before each frame, so the first frame is already step_ms after the call. The
    // text written to stderr during these frames is the result.
    std::string RunFrames(int frames, uint32_t step_ms) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < frames; ++i) {
            win32_sleep(step_ms);
            Frame();
        }
        return testing::internal::GetCapturedStderr();
    }
};

// Follows one ship through both drivers: too early to move, moved in, held back from the kill
// while behind the camera, then killed once it is ahead and the wait is over.
TEST_F(Space3dDemo, ArenaBringsAShipInAndTheKillsFollowOnTheClock) {
    setenv("SR1_PRISM_DEMO_ARENA", "4000", 1);
    setenv("SR1_PRISM_DEMO_KILLS", "3000", 1);
    std::string log = RunFrames(1, 100);
    EXPECT_EQ(aShipPosition[7].z, Units(0, 0, 300 - 5000).z); // not due before 1000 ms
    // Ten more frames run from 5200 to 6100 ms, which passes the 1000 ms limit. The new text is
    // added to the first frame's.
    log += RunFrames(10, 100);
    EXPECT_NE(log.find("demo arena: object 7 moved in out of view\n"), std::string::npos) << log;
    EXPECT_EQ(acShipTarget[0], 7);
    // Moved 1100 units away, turned to face the camera.
    const FixedVector& p = aShipPosition[7];
    const double dx = (p.x - aShipPosition[CAMERA_SLOT].x) / 256.0;
    const double dy = (p.y - aShipPosition[CAMERA_SLOT].y) / 256.0;
    const double dz = (p.z - aShipPosition[CAMERA_SLOT].z) / 256.0;
    // The move is 1100 units along one direction and 120 across it, about 1106.5 in a straight
    // line. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), std::sqrt(1100.0 * 1100 + 120 * 120), 1);
    EXPECT_EQ(log.find("demo kill"), std::string::npos); // behind the camera, out of the cone
    // Put it ahead: the kill comes once 2600 ms passed since the move.
    aShipPosition[7] = Units(100, 200, 300 + 800);
    // Forty frames cover 4000 ms, longer than both the 2600 ms wait and the 3000 ms interval, so
    // the kill must fall within them.
    log = RunFrames(40, 100);
    EXPECT_NE(log.find("demo kill: object 7 at 800\n"), std::string::npos) << log;
}

TEST_F(Space3dDemo, DriversAreRefusedWhileTheFlightIsRecordedOrReplayed) {
    for (const char* variable : {"SR1_PRISM_FLIGHT_RECORD", "SR1_PRISM_FLIGHT_REPLAY"}) {
        SCOPED_TRACE(variable);
        // Clears what the drivers remember, including that they have already reported a refusal,
        // so the second variable must produce its own lines.
        ResetSpace3dSceneState();
        // Setting the variable is enough for the refusal; the path does not have to lead to a
        // file.
        setenv(variable, "/nonexistent/flight.rec", 1);
        setenv("SR1_PRISM_DEMO_ARENA", "500", 1);
        setenv("SR1_PRISM_DEMO_KILLS", "500", 1);
        setenv("SR1_PRISM_3D_POSE", "12,300", 1);
        Put(7, CLASS_FIGHTER, 12, 0, -5000);
        acShipTarget[0] = 7;
        // These frames cover 6000 ms, many times the 500 ms intervals, so an accepted driver would
        // have had time to act.
        const std::string log = RunFrames(30, 200);
        // The pose is refused in the same way. Otherwise it would have put the ship 300 units
        // ahead of the camera, and the position check below would fail.
        for (int i = 0; i < 5; ++i)
            space3d_debug_pose_ship();
        EXPECT_EQ(aShipPosition[7].z, Units(0, 0, 300 - 5000).z);
        EXPECT_EQ(aeObjectClass[7], CLASS_FIGHTER);
        // Each driver says so once.
        const std::string arena =
            "demo arena: refused while the flight is recorded, replayed or flown in co-op\n";
        const std::string kill =
            "demo kill: refused while the flight is recorded, replayed or flown in co-op\n";
        // Equal positions would also result if the line were missing altogether, so the next check
        // makes sure it is there.
        EXPECT_EQ(log.find(arena), log.rfind(arena)) << log;
        EXPECT_NE(log.find(arena), std::string::npos) << log;
        EXPECT_NE(log.find(kill), std::string::npos) << log;
        EXPECT_EQ(log.find(kill), log.rfind(kill)) << log;
        unsetenv(variable);
    }
}

// The variable holds a ship type and a distance: type 12 finds slot 7, and 300 puts it that many
// units ahead of the camera at z 300.
TEST_F(Space3dDemo, PosedShipFacesAcrossTheCamera) {
    setenv("SR1_PRISM_3D_POSE", "12,300", 1);
    space3d_debug_pose_ship();
    EXPECT_EQ(aShipPosition[7].z, (300 + 300) * 256);
    EXPECT_EQ(aShipPosition[7].x, 100 * 256);
    // A quarter of the 16 s turn later its forward axis is the camera's right.
    win32_sleep(16000 - win32_get_tick_count() % 16000 + 4000);
    space3d_debug_pose_ship();
    EXPECT_EQ(aShipForwardVector[7].x, 256);
    EXPECT_EQ(aShipForwardVector[7].z, 0);
    EXPECT_EQ(aShipRightVector[7].z, -256);
    // A value that is not two numbers switches it off.
    ResetSpace3dSceneState();
    setenv("SR1_PRISM_3D_POSE", "12", 1);
    // The origin is not where a pose would put the ship, so a z that is still 0 shows that it was
    // left alone.
    aShipPosition[7] = Units(0, 0, 0);
    space3d_debug_pose_ship();
    EXPECT_EQ(aShipPosition[7].z, 0);
}

} // namespace
