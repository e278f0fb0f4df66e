// The renderer's arithmetic that needs no GPU: target sizes, the frame rectangle and its
// mapping, picture placement, the presenter's settings, the HUD queue, explosion slots, the
// camera motion estimate and the cockpit bob, all under an injected clock.
#include "render/d3d_renderer.h"
#include "render/render_services.h"

#include "render/gpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Milliseconds as the renderer sees them. A test moves time by adding to this, so nothing here
// waits for or depends on real time.
double g_now = 0;
double test_now() {
    return g_now;
}

// The renderer keeps its state in the global g_d3d, so each test is bracketed by d3d_stop to keep
// one test's slots, springs and queue out of the next. Tests write to g_d3d fields directly where
// a real run would need a device or a scene.
class D3dTables : public ::testing::Test {
protected:
    void SetUp() override {
        d3d_stop();
        g_now = 1000;
        d3d_set_clock(test_now);
    }
    void TearDown() override {
        d3d_set_clock(nullptr);
        d3d_stop();
    }
};

TEST_F(D3dTables, TargetSizesFollowTheWindow) {
    // Bloom is a quarter of the window rounded down but at least 1; the nebula is half rounded up.
    // For 1921x1081 that gives 1921 / 4 = 480 and (1921 + 1) / 2 = 961. At 3x3 the quarter would
    // be 0, which is why the minimum matters.
    struct Case {
        uint32_t w, h, bloom_w, bloom_h, nebula_w, nebula_h;
    } cases[] = {
        {1, 1, 1, 1, 1, 1},
        {3, 3, 1, 1, 2, 2},
        {4, 4, 1, 1, 2, 2},
        {1921, 1081, 480, 270, 961, 541},
    };
    for (const Case& c : cases) {
        const D3dTargetSizes s = d3d_target_sizes(c.w, c.h);
        EXPECT_EQ(s.scene_w, c.w);
        EXPECT_EQ(s.scene_h, c.h);
        EXPECT_EQ(s.bloom_w, c.bloom_w) << c.w;
        EXPECT_EQ(s.bloom_h, c.bloom_h) << c.h;
        EXPECT_EQ(s.nebula_w, c.nebula_w) << c.w;
        EXPECT_EQ(s.nebula_h, c.nebula_h) << c.h;
    }
}

TEST_F(D3dTables, ModelImageLimitAndScaleFromTheirSettings) {
    EXPECT_EQ(d3d_model_image_limit(nullptr, 2048), 2048u);
    EXPECT_EQ(d3d_model_image_limit("256", 2048), 256u);
    // 256 is accepted and 255 is not: a value that is too small gives the fallback, not the
    // nearest limit.
    EXPECT_EQ(d3d_model_image_limit("255", 2048), 2048u);
    // Trailing characters after the number are ignored. The result also shows that the second
    // argument is a fallback and not a ceiling, since 4096 is above it.
    EXPECT_EQ(d3d_model_image_limit("4096x", 2048), 4096u);
    EXPECT_EQ(d3d_model_image_limit("big", 2048), 2048u);
    EXPECT_EQ(d3d_model_scale(nullptr), 1.0f);
    // Zero, negative and unreadable scales all fall back to 1, so a bad setting cannot make a
    // model vanish or turn it inside out.
    EXPECT_EQ(d3d_model_scale("0"), 1.0f);
    EXPECT_EQ(d3d_model_scale("-1"), 1.0f);
    EXPECT_EQ(d3d_model_scale("abc"), 1.0f);
    EXPECT_EQ(d3d_model_scale("2.5"), 2.5f);
}

TEST_F(D3dTables, TitleLogoHasASlotOfItsOwn) {
    // Backdrops are numbered from 1, models from 0. The slot order is backdrops, then the logo,
    // then models up to the last slot, so a change to either count has to keep the logo between
    // the two ranges.
    for (int n = 1; n <= D3D_BACKDROP_COUNT; ++n) {
        EXPECT_NE(d3d_backdrop_slot(n), D3D_SLOT_TITLE_LOGO) << n;
        EXPECT_LT(d3d_backdrop_slot(n), D3D_SLOT_TITLE_LOGO) << n;
    }
    EXPECT_GT(d3d_model_slot(0), D3D_SLOT_TITLE_LOGO);
    EXPECT_EQ(d3d_model_slot(D3D_MODEL_TEXTURE_COUNT - 1), D3D_SLOT_COUNT - 1);
}

TEST_F(D3dTables, FrameRectangleAndItsMapping) {
    // The rectangle is the largest 4:3 area in the window, with sizes rounded down. 1280x800 gives
    // 800 * 4 / 3 = 1066 wide and (1280 - 1066) / 2 = 107 at the left. 1000x801 leaves 801 - 750 =
    // 51 rows, of which 26 go on top.
    struct Case {
        int W, H, x, top, w, h;
    } cases[] = {
        {1920, 1080, 240, 0, 1440, 1080},
        {640, 480, 0, 0, 640, 480},
        {1280, 800, 107, 0, 1066, 800},
        {1000, 801, 0, 26, 1000, 750}, // the odd spare row goes on top
        {1000, 751, 0, 1, 1000, 750},
    };
    for (const Case& c : cases) {
        const D3dFrameRect f = d3d_frame_rect(c.W, c.H);
        EXPECT_EQ(f.x, c.x) << c.W << "x" << c.H;
        EXPECT_EQ(f.top, c.top) << c.W << "x" << c.H;
        EXPECT_EQ(f.w, c.w) << c.W << "x" << c.H;
        EXPECT_EQ(f.h, c.h) << c.W << "x" << c.H;
    }
    // Frame coordinates are 320x200 with y running down. One frame pixel is 1440 / 320 = 4.5
    // window pixels wide, and the left edge at 240 maps to 240 * 2 / 1920 - 1 = -0.75. The y scale
    // is negative because normalised device coordinates run up.
    const FrameToNdc m = d3d_frame_to_ndc(240, 0, 1440, 1080, 1920, 1080);
    EXPECT_FLOAT_EQ(m.scale_x, 4.5f * 2 / 1920);
    EXPECT_FLOAT_EQ(m.offset_x, -0.75f);
    EXPECT_FLOAT_EQ(m.scale_y, -0.01f);
    EXPECT_FLOAT_EQ(m.offset_y, 1.0f);
    // The frame's corners land on the frame rectangle's edges.
    EXPECT_FLOAT_EQ(320 * m.scale_x + m.offset_x, 0.75f);
    EXPECT_FLOAT_EQ(200 * m.scale_y + m.offset_y, -1.0f);
    // With spare rows above the frame, the top edge drops by 26 * 2 / 801 from 1.
    const FrameToNdc low = d3d_frame_to_ndc(0, 26, 1000, 750, 1000, 801);
    EXPECT_FLOAT_EQ(low.offset_y, 1.0f - 52.0f / 801);
}

TEST_F(D3dTables, PicturePlacement) {
    const D3dFrameRect f = d3d_frame_rect(1920, 1080);
    // With rows above 0 the height is rows / 200 of the frame and the width keeps the picture's
    // own shape: 100 rows give 540 high and 720 wide. With rows 0 the field of view sets the width
    // in game pixels, each 4.5 by 5.4 window pixels here. The centre (100, 60) then lies at x 240
    // + 450 = 690, so the left edge is 690 - 720 = -30: the rectangle may leave the frame and is
    // not clipped.
    struct Case {
        const char* what;
        int pw, ph, rows;
        double fov;
        int cx, cy;
        float left, top, right, bottom;
    } cases[] = {
        {"rows 200 fill the height", 640, 480, 200, 90, 0, 0, 240, 0, 1680, 1080},
        {"rows 100 fill the top half, centred", 640, 480, 100, 90, 0, 0, 600, 0, 1320, 540},
        {"fov 90 is 320 game pixels wide", 640, 400, 0, 90, 160, 100, 240, 0, 1680, 1080},
        {"off-centre view", 640, 400, 0, 90, 100, 60, -30, -216, 1410, 864},
    };
    for (const Case& c : cases) {
        float r[4];
        d3d_picture_rect(f, c.pw, c.ph, c.rows, c.fov, c.cx, c.cy, r);
        EXPECT_NEAR(r[0], c.left, 1e-3) << c.what;
        EXPECT_NEAR(r[1], c.top, 1e-3) << c.what;
        EXPECT_NEAR(r[2], c.right, 1e-3) << c.what;
        EXPECT_NEAR(r[3], c.bottom, 1e-3) << c.what;
    }
    // A narrower view is narrower by the tangent of half its angle.
    float r[4];
    // The width scales with tan(fov / 2), which is 1 at 90 degrees. At 60 degrees it is 1440 *
    // 0.577, about 831 pixels.
    d3d_picture_rect(f, 640, 400, 0, 60, 160, 100, r);
    EXPECT_NEAR(r[2] - r[0], 1440 * std::tan(M_PI / 6), 1e-2);
}

TEST_F(D3dTables, FieldOfViewLimitsAndPictureRows) {
    // Both limits are exclusive, and a value outside them becomes 90 instead of the nearest limit.
    // NaN must end up there too: it compares false with everything, so a check written as "below
    // 10 or above 170" would let it through.
    const struct {
        double in, out;
    } cases[] = {{10, 90},     {170, 90}, {10.5, 10.5}, {169.9, 169.9}, {-45, 90},
                 {60, 60},     {std::numeric_limits<double>::quiet_NaN(), 90}};
    for (const auto& c : cases) {
        d3d_set_fov(c.in);
        EXPECT_DOUBLE_EQ(g_d3d.fov, c.out) << c.in;
    }
    // Negative rows become 0, the value with which d3d_picture_rect goes by the field of view
    // instead.
    d3d_set_picture_rows(-5);
    EXPECT_EQ(g_d3d.picture_rows, 0);
    d3d_set_picture_rows(128);
    EXPECT_EQ(g_d3d.picture_rows, 128);
}

TEST_F(D3dTables, HudQueueFilters) {
    d3d_hud_clear();
    // Each of these six calls breaks just one rule, so a count above 0 points to a single missing
    // filter.
    d3d_hud_add_glyph(32, 10, 10, 5, 0xFFFFFF);  // a space
    d3d_hud_add_glyph(127, 10, 10, 5, 0xFFFFFF); // past the printable range
    d3d_hud_add_glyph(65, 10, 10, 0, 0xFFFFFF);  // no height
    d3d_hud_add_line(0, 0, 5, 5, 0, 0xFF00);     // no width
    d3d_hud_add_ring(5, 5, 0, 1, 0xFF);          // no size
    d3d_hud_add_ring(5, 5, 3, 0, 0xFF);          // no stroke
    EXPECT_EQ(g_d3d.hud_count, 0);

    // Tracking is a mode that later adds copy into their entries; it does not change entries
    // already queued.
    d3d_hud_set_tracking(1);
    // 33 and 126 are the two ends of the accepted character range. The top byte of the colour is
    // dropped, so 0xFF123456 is stored as 0x123456.
    d3d_hud_add_glyph(33, 10, 20, 5, 0xFF123456);
    d3d_hud_add_glyph(126, 11, 21, 6, 0x123456);
    d3d_hud_add_line(1, 2, 3, 4, 0.5f, 0x00FF00);
    d3d_hud_add_ring(7, 8, 9, 1.5f, 0x0000FF);
    ASSERT_EQ(g_d3d.hud_count, 4);
    const HudTextEntry& glyph = g_d3d.hud[0];
    EXPECT_EQ(glyph.kind, HUD_GLYPH);
    EXPECT_EQ(glyph.code, 33u);
    EXPECT_EQ(glyph.colour, 0x123456u);
    EXPECT_EQ(glyph.tracking, 0); // glyphs never follow the view
    EXPECT_EQ(g_d3d.hud[2].kind, HUD_LINE);
    EXPECT_EQ(g_d3d.hud[2].tracking, 1);
    EXPECT_EQ(g_d3d.hud[2].x1, 3.0f);
    EXPECT_EQ(g_d3d.hud[2].size, 0.0f); // unused fields stay 0
    EXPECT_EQ(g_d3d.hud[3].kind, HUD_RING);
    EXPECT_EQ(g_d3d.hud[3].tracking, 1);
    // A ring keeps its radius in the same field that holds a glyph's height.
    EXPECT_EQ(g_d3d.hud[3].size, 9.0f);

    // Cleared: the count and the tracking go; the queue never grows past its size.
    d3d_hud_clear();
    EXPECT_EQ(g_d3d.hud_count, 0);
    d3d_hud_add_line(1, 2, 3, 4, 1, 0);
    EXPECT_EQ(g_d3d.hud[0].tracking, 0);
    // The line above already holds entry 0, so glyph i lands in entry i + 1 and the last entry
    // holds x = size - 2. That value also proves that a full queue drops new entries and does not
    // overwrite old ones.
    for (int i = 0; i < D3D_HUD_QUEUE_SIZE + 10; ++i)
        d3d_hud_add_glyph(65, float(i), 0, 4, 0);
    EXPECT_EQ(g_d3d.hud_count, D3D_HUD_QUEUE_SIZE);
    EXPECT_EQ(g_d3d.hud[D3D_HUD_QUEUE_SIZE - 1].x, float(D3D_HUD_QUEUE_SIZE - 2));
}

TEST_F(D3dTables, TitleLogoMovesFromWhereItWasLastFrame) {
    const uint32_t frame[64000] = {};
    g_d3d.ready = 1; // no device: the frames are not drawn, the bookkeeping runs
    g_d3d.logo_loaded = 1;
    g_d3d.logo_aspect = 2;
    EXPECT_EQ(d3d_title_logo_aspect(), 2.0f);
    const auto present = [&] {
        // The buffer is 320 * 200 = 64000 pixels of four bytes each, passed as bytes. 160 and 100
        // are the view centre, checked further down through view_centre_x.
        d3d_present_frame(reinterpret_cast<const uint8_t*>(frame), 160, 100);
    };
    // A placement lasts for one present only, so the logo has to be placed again before each frame
    // that shows it.
    d3d_place_title_logo(10, 20, 30, 40);
    present();
    EXPECT_EQ(g_d3d.logo_drawn, 1);
    EXPECT_EQ(g_d3d.logo_previous[0], 10.0f); // the first placed frame starts where it is
    EXPECT_EQ(g_d3d.logo_current[0], 10.0f);
    d3d_place_title_logo(14, 20, 34, 40);
    present();
    EXPECT_EQ(g_d3d.logo_previous[0], 10.0f);
    EXPECT_EQ(g_d3d.logo_current[0], 14.0f);
    present(); // not placed: not drawn
    EXPECT_EQ(g_d3d.logo_drawn, 0);
    // The frame without a logo broke the chain. The previous position is therefore 50 and not 14,
    // otherwise the logo would seem to have jumped 36 units in one frame.
    d3d_place_title_logo(50, 20, 70, 40);
    present();
    EXPECT_EQ(g_d3d.logo_previous[0], 50.0f);
    EXPECT_EQ(g_d3d.view_centre_x, 160);
    // Without a loaded logo the aspect reads 0, whatever logo_aspect still holds.
    g_d3d.logo_loaded = 0;
    EXPECT_EQ(d3d_title_logo_aspect(), 0.0f);
}

// Builds one reported explosion. The x given here is relative to the camera; d3d_match_explosions
// adds the camera position when it stores it. `slot` ends up as the stored entry's `object`, and
// is not an index into g_d3d.explosions.
SceneExplosion explosion(int slot, uint32_t start, int duration, float x) {
    SceneExplosion e = {};
    e.position[0] = x;
    e.size = 12;
    e.start = start;
    e.duration_ms = duration;
    e.seed = 1.25f;
    e.slot = slot;
    return e;
}

int active_slots() {
    int n = 0;
    // `active` is 0 or 1, so the sum is the number of slots in use.
    for (const ExplosionSlot& s : g_d3d.explosions)
        n += s.active;
    return n;
}

TEST_F(D3dTables, ExplosionSlotsKeepEachExplosionForItsLife) {
    SpaceScene scene = {};
    scene.camera_position[0] = 100;
    scene.explosion_count = 1;
    scene.explosions[0] = explosion(5, 1000, 800, 3);
    d3d_match_explosions(scene, 1000);
    ASSERT_EQ(active_slots(), 1);
    EXPECT_EQ(g_d3d.explosions[0].object, 5);
    EXPECT_EQ(g_d3d.explosions[0].position[0], 103.0f); // world position
    EXPECT_EQ(g_d3d.explosions[0].radius, 12.0f);

    // Reported again: the same slot, moved.
    scene.explosions[0].position[0] = 4;
    d3d_match_explosions(scene, 1100);
    EXPECT_EQ(active_slots(), 1);
    EXPECT_EQ(g_d3d.explosions[0].position[0], 104.0f);

    // The same object with a new start takes a second slot; the first lives out its time.
    scene.explosions[0] = explosion(5, 1200, 800, 0);
    d3d_match_explosions(scene, 1200);
    EXPECT_EQ(active_slots(), 2);
    EXPECT_EQ(g_d3d.explosions[0].start, 1000u);
    EXPECT_EQ(g_d3d.explosions[1].start, 1200u);

    // Run out: its slot is the first one taken again.
    scene.explosions[0] = explosion(9, 1800, 800, 0);
    d3d_match_explosions(scene, 1800);
    EXPECT_EQ(g_d3d.explosions[0].object, 9);
}

TEST_F(D3dTables, ExplosionSlotsAcrossTheTickWrapAndWhenAllAreBusy) {
    SpaceScene scene = {};
    scene.explosion_count = 1;
    // The age must be an unsigned 32-bit difference: 0x50 - 0xFFFFFF00 wraps to 0x150 = 336.
    // Comparing the current time with start + duration directly would go wrong near the wrap.
    scene.explosions[0] = explosion(1, 0xFFFFFF00u, 1000, 0);
    d3d_match_explosions(scene, 0xFFFFFF00u);
    // 336 ms later, after the tick counter wrapped: still alive.
    scene.explosions[0] = explosion(2, 0x50, 1000, 0);
    d3d_match_explosions(scene, 0x50);
    EXPECT_EQ(g_d3d.explosions[0].object, 1);
    EXPECT_EQ(g_d3d.explosions[1].object, 2);
    // 1000 ms after its start it has run out and gives up its slot.
    scene.explosions[0] = explosion(3, 0x2E8, 1000, 0);
    d3d_match_explosions(scene, 0x2E8);
    EXPECT_EQ(g_d3d.explosions[0].object, 3);

    // 32 living explosions: a 33rd is left out, the 32 stay as they were.
    d3d_stop();
    // Each call reports a single explosion, and the earlier ones stay because their 5000 ms have
    // not passed. That fills all slots one by one.
    for (int i = 0; i < D3D_EXPLOSION_SLOTS; ++i) {
        scene.explosions[0] = explosion(i, 500, 5000, 0);
        d3d_match_explosions(scene, 500);
    }
    scene.explosions[0] = explosion(40, 600, 5000, 0);
    d3d_match_explosions(scene, 600);
    EXPECT_EQ(active_slots(), D3D_EXPLOSION_SLOTS);
    for (const ExplosionSlot& s : g_d3d.explosions)
        EXPECT_NE(s.object, 40);
}

// A camera at `position` turned by `yaw` radians about its up axis.
SpaceScene camera(float yaw, float x) {
    SpaceScene s = {};
    // The three axes stay at right angles and of unit length for any yaw. A positive yaw swings
    // forward from +z towards +x.
    s.camera_right[0] = std::cos(yaw);
    s.camera_right[2] = -std::sin(yaw);
    s.camera_up[1] = 1;
    s.camera_forward[0] = std::sin(yaw);
    s.camera_forward[2] = std::cos(yaw);
    s.camera_position[0] = x;
    return s;
}

TEST_F(D3dTables, CameraMotionUsesOnlyPlausibleSamples) {
    d3d_update_camera_motion(camera(0, 0)); // the first: nothing to compare with
    EXPECT_EQ(g_d3d.yaw_rate, 0.0f);
    g_now += 50;
    d3d_update_camera_motion(camera(0.05f, 10));
    // Half way to 0.05 rad in 50 ms = 1 rad/s; 10 units in 50 ms = 200 units/s.
    EXPECT_NEAR(g_d3d.yaw_rate, 0.5f, 1e-4);
    EXPECT_NEAR(g_d3d.velocity[0], 100.0f, 1e-3);
    EXPECT_NEAR(g_d3d.pitch_rate, 0.0f, 1e-6);
    EXPECT_EQ(g_d3d.have_last_speed, 1);

    // The gap of 300 ms would give a harmless 0.17 rad/s, so only its length can rule it out. The
    // last case steps the clock by 1 ms, not 0; taken at face value, 0.05 rad in 1 ms would be 50
    // rad/s.
    struct Case {
        const char* what;
        double dt;
        float yaw, dx;
    } cases[] = {
        {"a 300 ms gap", 300, 0.05f, 0},
        {"a turn of 0.5 rad in one sample", 50, 0.5f, 0},
        {"5000 units/s", 50, 0, 250},
        {"no time passed", 1, 0.05f, 0},
    };
    for (const Case& c : cases) {
        // Each case starts afresh with one good pair of samples, so there is a rate of 0.5 and a
        // velocity of 100 to lose.
        d3d_stop();
        d3d_update_camera_motion(camera(0, 0));
        g_now += 50;
        d3d_update_camera_motion(camera(0.05f, 10));
        const float rate = g_d3d.yaw_rate;
        g_now += c.dt;
        d3d_update_camera_motion(camera(0.05f + c.yaw, 10 + c.dx));
        // A rejected sample pulls the turn rate half way to 0, here from 0.5 to 0.25, while the
        // velocity drops to 0 at once and the last speed is forgotten.
        EXPECT_NEAR(g_d3d.yaw_rate, rate / 2, 1e-5) << c.what;
        EXPECT_EQ(g_d3d.velocity[0], 0.0f) << c.what;
        EXPECT_EQ(g_d3d.have_last_speed, 0) << c.what;
    }
}

struct BobCase {
    const char* what;
    int scene, plate, picture;
    float strength;
};

TEST_F(D3dTables, BobRestsWithoutAScenePlateOrStrengthAndUnderAPicture) {
    // Each row takes away one condition and leaves the others in favour of the bob, so a failure
    // names the condition that was missed.
    const BobCase cases[] = {
        {"no scene", 0, 1, 0, 1},
        {"no plate", 1, 0, 0, 1},
        {"a picture shown", 1, 1, 1, 1},
        {"strength 0", 1, 1, 0, 0},
    };
    const D3dFrameRect f = d3d_frame_rect(640, 480);
    for (const BobCase& c : cases) {
        d3d_stop();
        g_d3d.width = 640;
        g_d3d.height = 480;
        g_d3d.bob_strength = c.strength;
        g_d3d.scene_present = uint8_t(c.scene);
        g_d3d.plate_enabled = uint8_t(c.plate);
        g_d3d.picture_shown = uint8_t(c.picture);
        // A fresh camera time and a strong turn rate make sure the bob is not at rest merely
        // because the estimate is stale or zero.
        g_d3d.last_camera_ms = g_now;
        g_d3d.yaw_rate = 2;
        for (int i = 0; i < 5; ++i) {
            d3d_update_cockpit_bob(f);
            g_now += 20;
            g_d3d.last_camera_ms = g_now;
        }
        EXPECT_EQ(g_d3d.bob_active, 0) << c.what;
        // At rest the zoom is 0, not 1. d3d_bob_point must therefore pass points through unchanged
        // instead of scaling by it.
        EXPECT_EQ(g_d3d.shake.zoom, 0.0f) << c.what;
        EXPECT_EQ(g_d3d.spring_x, 0.0f) << c.what;
        float x = 0.3f, y = -0.2f;
        d3d_bob_point(&x, &y);
        EXPECT_EQ(x, 0.3f) << c.what;
        EXPECT_EQ(y, -0.2f) << c.what;
    }
}

TEST_F(D3dTables, BobFollowsATurnAndSettles) {
    g_d3d.width = 640;
    g_d3d.height = 480;
    g_d3d.scene_present = 1;
    g_d3d.plate_enabled = 1;
    const D3dFrameRect f = d3d_frame_rect(640, 480);
    // The turn rate is squeezed through tanh, so the deflection cannot exceed 0.004 however fast
    // the turn. For 2 rad/s it is 0.7616 * 0.004, about 0.00305.
    const float target = std::tanh(0.5f * 2.0f) * 0.004f;
    float previous = 0;
    for (int frame = 0; frame < 100; ++frame) {
        g_d3d.yaw_rate = 2; // the estimate is fed each frame
        g_d3d.last_camera_ms = g_now;
        d3d_update_cockpit_bob(f);
        ASSERT_EQ(g_d3d.bob_active, 1);
        if (frame == 1) {
            EXPECT_GT(g_d3d.spring_x, 0.0f); // moving towards the turn
            previous = g_d3d.spring_x;
        }
        g_now += 16;
    }
    EXPECT_GT(g_d3d.spring_x, previous);
    // 100 frames of 16 ms are 1.6 s, long enough for the spring to come within 1 % of its target.
    EXPECT_NEAR(g_d3d.spring_x, target, target * 0.01f);
    EXPECT_NEAR(g_d3d.spring_y, 0.0f, 1e-6);
    // The spring is measured in window heights, while device coordinates span 2 across the width;
    // hence the factor 2 * 480 / 640, giving about 0.0046.
    EXPECT_NEAR(g_d3d.shake.offset_x, 2.0f * 480 * target / 640, 1e-4);
    EXPECT_FLOAT_EQ(g_d3d.shake.aspect, 640.0f / 480);
    // For 640x480 this is (0.00467 + 0.0104) * 1.2 + 1, about 1.018.
    EXPECT_FLOAT_EQ(g_d3d.shake.zoom, (0.0035f * 640 / 480 + 0.0104f) * 1.2f + 1);
    // The frame's centre moves by the offset alone.
    float x = g_d3d.shake.centre_x, y = g_d3d.shake.centre_y;
    d3d_bob_point(&x, &y);
    EXPECT_NEAR(x, g_d3d.shake.centre_x + g_d3d.shake.offset_x, 1e-6);
    EXPECT_NEAR(y, g_d3d.shake.centre_y + g_d3d.shake.offset_y, 1e-6);

    // The estimate goes stale after 250 ms without a camera: the bob returns to rest.
    for (int frame = 0; frame < 100; ++frame) {
        g_now += 16;
        d3d_update_cockpit_bob(f);
    }
    EXPECT_EQ(g_d3d.yaw_rate, 0.0f);
    EXPECT_NEAR(g_d3d.spring_x, 0.0f, 5e-5);
}

TEST_F(D3dTables, ABigStepIsCutToATenthOfASecond) {
    // One frame after a 5 s stall integrates only 0.1 s, so the spring does not fly off.
    g_d3d.width = 640;
    g_d3d.height = 480;
    g_d3d.scene_present = 1;
    g_d3d.plate_enabled = 1;
    const D3dFrameRect f = d3d_frame_rect(640, 480);
    // This first update, with no turn, sets the time from which the next step is measured.
    g_d3d.last_camera_ms = g_now;
    d3d_update_cockpit_bob(f);
    g_now += 5000;
    // The camera time has to be moved along with the clock, or the 5 s would also make the
    // estimate stale and the turn would be ignored.
    g_d3d.last_camera_ms = g_now;
    g_d3d.yaw_rate = 2;
    d3d_update_cockpit_bob(f);
    const float target = std::tanh(1.0f) * 0.004f;
    EXPECT_GT(g_d3d.spring_x, 0.0f);
    // The spring may overshoot a little, but stays within 1.2 times its resting deflection.
    EXPECT_LT(g_d3d.spring_x, target * 1.2f);
}

// The test-only GPU fault: each name arms its fault on the test clock; off it, or with a name it
// does not know, nothing is armed and a line says why.
TEST(D3dTestGpuFault, ArmsANamedFaultOnTheTestClockOnly) {
    // The result depends on the two arguments alone, so no fixture is needed. Names match case for
    // case, which is why "Lost" is refused, and an unset value prints nothing even without the
    // test clock.
    const struct {
        const char* value;
        int test_clock;
        GpuFault fault;
        const char* line;
    } cases[] = {
        {"create", 1, GpuFault::create,
         "Direct3D 12: SR1_PRISM_TEST_GPU_FAULT=create: the device's creation fails\n"},
        {"pipeline", 1, GpuFault::pipeline,
         "Direct3D 12: SR1_PRISM_TEST_GPU_FAULT=pipeline: the first pipeline's creation fails\n"},
        {"present", 1, GpuFault::present,
         "Direct3D 12: SR1_PRISM_TEST_GPU_FAULT=present: the first present fails\n"},
        {"readback", 1, GpuFault::readback,
         "Direct3D 12: SR1_PRISM_TEST_GPU_FAULT=readback: the first read-back fails\n"},
        {"lost", 1, GpuFault::lost,
         "Direct3D 12: SR1_PRISM_TEST_GPU_FAULT=lost: the device, at the first present fails\n"},
        {"lost", 0, GpuFault::none,
         "Direct3D 12: SR1_PRISM_TEST_GPU_FAULT is ignored without SR1_PRISM_TEST_CLOCK=1\n"},
        {"Lost", 1, GpuFault::none,
         "Direct3D 12: SR1_PRISM_TEST_GPU_FAULT=Lost is none of create, pipeline, present, "
         "readback, lost; ignored\n"},
        {"", 1, GpuFault::none, ""},
        {nullptr, 0, GpuFault::none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // Capturing must start before the call and ends when the text is fetched. The whole output
        // is compared, so an extra line fails as well.
        testing::internal::CaptureStderr();
        EXPECT_EQ(d3d_test_gpu_fault(c.value, c.test_clock), c.fault);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

} // namespace
