// Smooth flight: its settings, the quaternion turns, the interpolated scene (camera, ships,
// billboards, the HUD markers' shift) and what it refuses, the timing of the extra frames and
// their bookkeeping, all on an injected clock; and an extra frame presented by the renderer in a
// small hidden window.
#include "render/d3d_interpolate.h"

#include "render/d3d_renderer.h"
#include "render/render_services.h"
#include "tests/render/renderer_window.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double g_now = 0;
double test_now() {
    return g_now;
}

// Smooth flight on (the tests' default is off), the clock injected, the record fresh.
class SmoothFlight : public ::testing::Test {
  protected:
    void SetUp() override {
        d3d_stop();
        setenv("SR1_PRISM_SMOOTH", "1", 1);
        unsetenv("SR1_PRISM_SMOOTH_LEAD");
        unsetenv("SR1_PRISM_SMOOTH_STATS");
        g_now = 1000;
        d3d_set_clock(test_now);
    }
    void TearDown() override {
        d3d_set_clock(nullptr);
        d3d_stop();
        setenv("SR1_PRISM_SMOOTH", "0", 1);
        unsetenv("SR1_PRISM_SMOOTH_LEAD");
        unsetenv("SR1_PRISM_SMOOTH_STATS");
    }
};

// A camera at (x, 0, z) turned by `yaw` about its up axis, the view centre at (160, 100).
SpaceScene Camera(float yaw, float x = 0, float z = 0) {
    SpaceScene s = {};
    s.camera_right[0] = std::cos(yaw);
    s.camera_right[2] = -std::sin(yaw);
    s.camera_up[1] = 1;
    s.camera_forward[0] = std::sin(yaw);
    s.camera_forward[2] = std::cos(yaw);
    s.camera_position[0] = x;
    s.camera_position[2] = z;
    s.view_centre_x = 160;
    s.view_centre_y = 100;
    s.near_plane = 1;
    return s;
}

float Yaw(const float forward[3]) {
    return std::atan2(forward[0], forward[2]);
}

// A ship at world position (x, y, z), facing `yaw`.
void AddShip(SpaceScene* s, int slot, int type, float radius, float x, float y, float z,
             float yaw = 0) {
    SceneShip& ship = s->ships[s->ship_count++];
    ship = {};
    const float world[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        ship.position[i] = world[i] - s->camera_position[i];
    ship.right[0] = std::cos(yaw);
    ship.right[2] = -std::sin(yaw);
    ship.up[1] = 1;
    ship.forward[0] = std::sin(yaw);
    ship.forward[2] = std::cos(yaw);
    ship.radius = radius;
    ship.slot = slot;
    ship.type = type;
}

// World position of a ship of a scene.
void ShipWorld(const SpaceScene& s, int n, float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = s.camera_position[i] + s.ships[n].position[i];
}

const Shape* ShapeA() {
    return reinterpret_cast<const Shape*>(0x1000);
}
const Shape* ShapeB() {
    return reinterpret_cast<const Shape*>(0x2000);
}

// A 4-pixel billboard centred where the world point (x, y, z) shows from the scene's camera.
void AddBillboard(SpaceScene* s, int slot, const Shape* shape, float x, float y, float z,
                  int far = 0) {
    SceneBillboard& b = s->billboards[s->billboard_count++];
    b = {};
    const float p[3] = {x - s->camera_position[0], y - s->camera_position[1],
                        z - s->camera_position[2]};
    float cx = 0, cy = 0, depth = 0;
    ASSERT_TRUE(d3d_project(*s, p, &cx, &cy, &depth));
    const float corners[4][2] = {{cx - 2, cy - 2}, {cx - 2, cy + 2}, {cx + 2, cy - 2},
                                 {cx + 2, cy + 2}};
    std::memcpy(b.corners, corners, sizeof corners);
    b.depth = depth;
    b.far = far;
    b.shape = shape;
    b.slot = slot;
}

void Centre(const SceneBillboard& b, float* x, float* y) {
    *x = (b.corners[0][0] + b.corners[1][0] + b.corners[2][0] + b.corners[3][0]) / 4;
    *y = (b.corners[0][1] + b.corners[1][1] + b.corners[2][1] + b.corners[3][1]) / 4;
}

HudTextEntry Ring(float x, float y) {
    HudTextEntry e;
    e.kind = HUD_RING;
    e.x = x;
    e.y = y;
    e.size = 4;
    e.width = 1;
    e.tracking = 1;
    return e;
}

HudTextEntry Line(float x0, float y0, float x1, float y1) {
    HudTextEntry e;
    e.kind = HUD_LINE;
    e.x0 = x0;
    e.y0 = y0;
    e.x1 = x1;
    e.y1 = y1;
    e.width = 1;
    e.tracking = 1;
    return e;
}

bool SameScene(const SpaceScene& a, const SpaceScene& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SmoothFlightSettings, FromTheirEnvironmentValues) {
    EXPECT_EQ(d3d_smooth_setting(nullptr), 1);
    EXPECT_EQ(d3d_smooth_setting(""), 1);
    EXPECT_EQ(d3d_smooth_setting("1"), 1);
    EXPECT_EQ(d3d_smooth_setting("off"), 1) << "off only when it starts with 0";
    EXPECT_EQ(d3d_smooth_setting("0"), 0);
    EXPECT_EQ(d3d_smooth_setting("00"), 0);

    const struct {
        const char* value;
        float lead;
    } leads[] = {{nullptr, 0}, {"0.25", 0.25f}, {"2", 1}, {"-1", 0}, {"ahead", 0}, {"nan", 0}};
    for (const auto& c : leads)
        EXPECT_EQ(d3d_smooth_lead(c.value), c.lead) << (c.value ? c.value : "unset");

    const struct {
        int read, rate_hz;
        double period_ms;
    } rates[] = {{1, 60, 1000.0 / 60}, {1, 144, 1000.0 / 144}, {1, 30, 1000.0 / 30},
                 {1, 24, 1000.0 / 60}, {1, 0, 1000.0 / 60},    {0, 144, 1000.0 / 60}};
    for (const auto& c : rates)
        EXPECT_DOUBLE_EQ(d3d_refresh_period_ms(c.read, c.rate_hz), c.period_ms)
            << c.read << " " << c.rate_hz << " Hz";
}

TEST_F(SmoothFlight, IsDecidedOnceARendererLifeAndSaysSo) {
    const struct {
        const char* smooth;
        const char* lead;
        bool on;
        const char* said;
    } cases[] = {
        {nullptr, nullptr, true, "smooth flight: on, display 60.0 Hz\n"},
        {"1", "0.5", true, "smooth flight: on, display 60.0 Hz, running ahead\n"},
        {"0", "0.5", false, ""},
        {"0x", nullptr, false, ""},
    };
    for (const auto& c : cases) {
        d3d_stop();
        if (c.smooth)
            setenv("SR1_PRISM_SMOOTH", c.smooth, 1);
        else
            unsetenv("SR1_PRISM_SMOOTH");
        if (c.lead) setenv("SR1_PRISM_SMOOTH_LEAD", c.lead, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(d3d_smooth_enabled(), c.on) << c.said;
        // Decided: a changed setting waits for the next renderer.
        setenv("SR1_PRISM_SMOOTH", c.on ? "0" : "1", 1);
        EXPECT_EQ(d3d_smooth_enabled(), c.on) << c.said;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_DOUBLE_EQ(g_d3d.refresh_ms, 1000.0 / 60) << "no display to ask";
        unsetenv("SR1_PRISM_SMOOTH_LEAD");
    }
}

D3dQuat Turn(float angle, float ax, float ay, float az) {
    const float n = std::sqrt(ax * ax + ay * ay + az * az), s = std::sin(angle / 2) / n;
    return {std::cos(angle / 2), ax * s, ay * s, az * s};
}

TEST(SmoothFlightTurns, SlerpTakesTheShortWayAndStaysLinearWhenTiny) {
    const D3dQuat a = Turn(0.2f, 0, 1, 0), b = Turn(1.0f, 0, 1, 0);
    const D3dQuat minus_b = {-b.w, -b.x, -b.y, -b.z};
    const struct {
        const char* what;
        D3dQuat from, to;
        float t, angle_from_a; // the result's angle from `from`
    } cases[] = {
        {"t 0", a, b, 0, 0},
        {"t 1", a, b, 1, 0.8f},
        {"half way", a, b, 0.5f, 0.4f},
        {"the other sign of the same turn", a, minus_b, 0.5f, 0.4f},
        {"beyond the newest", a, b, 1.5f, 1.2f},
        {"a tiny angle", a, Turn(0.2f + 1e-5f, 0, 1, 0), 0.5f, 5e-6f},
    };
    for (const auto& c : cases) {
        const D3dQuat q = d3d_slerp(c.from, c.to, c.t);
        const float n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
        ASSERT_TRUE(std::isfinite(n)) << c.what;
        EXPECT_NEAR(n, 1.0f, 1e-5f) << c.what;
        EXPECT_NEAR(d3d_quat_angle(c.from, q), c.angle_from_a, 2e-3f) << c.what;
        // About the same axis all along.
        EXPECT_NEAR(q.x, 0, 1e-6f) << c.what;
        EXPECT_NEAR(q.z, 0, 1e-6f) << c.what;
    }
    EXPECT_NEAR(d3d_quat_angle(a, b), 0.8f, 1e-5f);
    EXPECT_NEAR(d3d_quat_angle(a, minus_b), 0.8f, 1e-5f);
}

void ExpectOrthonormal(const float r[3], const float u[3], const float f[3], const char* what) {
    const float* axes[3] = {r, u, f};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const float d = axes[i][0] * axes[j][0] + axes[i][1] * axes[j][1] +
                            axes[i][2] * axes[j][2];
            EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-5f) << what << " " << i << j;
        }
}

TEST(SmoothFlightTurns, AxesSurviveTheRoundTripAndTurnsStayOrthonormal) {
    // Right-handed and left-handed sets (the latter with forward reversed), several turns.
    struct Axes {
        float r[3], u[3], f[3];
    };
    std::vector<Axes> sets;
    for (const D3dQuat& q : {Turn(0, 1, 0, 0), Turn(2.5f, 1, 2, 3), Turn(3.1f, 0, 0, 1),
                             Turn(1.7f, -1, 0.5f, 0), Turn(3.14159f, 1, 0, 0)})
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            Axes a;
            d3d_axes_from_quat(q, mirrored, a.r, a.u, a.f);
            sets.push_back(a);
        }
    for (size_t n = 0; n < sets.size(); ++n) {
        const Axes& a = sets[n];
        const std::string what = "set " + std::to_string(n);
        D3dQuat q;
        int mirrored = -1;
        ASSERT_TRUE(d3d_quat_from_axes(a.r, a.u, a.f, &q, &mirrored)) << what;
        EXPECT_EQ(mirrored, int(n % 2)) << what;
        Axes back;
        d3d_axes_from_quat(q, mirrored, back.r, back.u, back.f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back.r[i], a.r[i], 1e-5f) << what;
            EXPECT_NEAR(back.u[i], a.u[i], 1e-5f) << what;
            EXPECT_NEAR(back.f[i], a.f[i], 1e-5f) << what;
        }
        const Axes& other = sets[(n + 2) % sets.size()];
        D3dQuat q2;
        int mirrored2 = 0;
        ASSERT_TRUE(d3d_quat_from_axes(other.r, other.u, other.f, &q2, &mirrored2));
        for (float t : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f, 1.6f}) {
            Axes turned;
            d3d_axes_from_quat(d3d_slerp(q, q2, t), mirrored, turned.r, turned.u, turned.f);
            ExpectOrthonormal(turned.r, turned.u, turned.f, (what + " t " + std::to_string(t)).c_str());
        }
    }
    const float zero[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const float nan[3] = {NAN, 0, 0};
    D3dQuat q;
    int mirrored = 0;
    EXPECT_FALSE(d3d_quat_from_axes(x, y, zero, &q, &mirrored)) << "no forward";
    EXPECT_FALSE(d3d_quat_from_axes(nan, y, x, &q, &mirrored)) << "not finite";
}

TEST_F(SmoothFlight, NextPresentFallsOnTheRefreshAfterTheLastPresent) {
    EXPECT_EQ(d3d_next_present_time(1234.5), 1234.5) << "no present yet";
    g_d3d.have_last_present = 1;
    g_d3d.last_present_ms = 1000;
    g_d3d.refresh_ms = 16;
    const struct {
        double time, present;
    } cases[] = {
        {1000, 1016},  // at the last present: the next refresh
        {1005, 1016},  {1016, 1016},
        {1016.7, 1016}, // within 5 % of a period past a refresh: that refresh
        {1017, 1032},  {1040, 1048},
        {990, 990}, // before the last present: itself
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(d3d_next_present_time(c.time), c.present) << c.time;
}

TEST(SmoothFlightScene, CameraTurnsAndMovesBetweenTheScenesOrStaysOnTheNewest) {
    const struct {
        const char* what;
        float yaw1, x1, z1; // S0 is at yaw 0, the origin
        int centre_moved;
        float t;
        bool interpolated;
    } cases[] = {
        {"a turn and a move", 0.4f, 30, 40, 0, 0.5f, true},
        {"a turn of 0.79 rad", 0.79f, 0, 0, 0, 0.25f, true},
        {"a turn of 0.81 rad", 0.81f, 0, 0, 0, 0.25f, false},
        {"a jump of 1499", 0, 0, 1499, 0, 0.5f, true},
        {"a jump of 1501", 0, 0, 1501, 0, 0.5f, false},
        {"a changed view centre", 0.1f, 0, 10, 1, 0.5f, false},
        {"ahead of the newest", 0.4f, 0, 100, 0, 1.5f, true},
    };
    for (const auto& c : cases) {
        const SpaceScene s0 = Camera(0);
        SpaceScene s1 = Camera(c.yaw1, c.x1, c.z1);
        if (c.centre_moved) s1.view_centre_y = 90;
        SpaceScene out;
        const D3dSceneStep step = d3d_interpolate_scene(s0, s1, c.t, nullptr, 0, &out);
        EXPECT_EQ(step.interpolated, c.interpolated) << c.what;
        if (!c.interpolated) {
            EXPECT_TRUE(SameScene(out, s1)) << c.what;
            continue;
        }
        EXPECT_NEAR(Yaw(out.camera_forward), c.t * c.yaw1, 1e-5f) << c.what;
        ExpectOrthonormal(out.camera_right, out.camera_up, out.camera_forward, c.what);
        EXPECT_NEAR(out.camera_position[0], c.t * c.x1, 1e-3f) << c.what;
        EXPECT_NEAR(out.camera_position[2], c.t * c.z1, 1e-3f) << c.what;
        EXPECT_NEAR(step.eye_step, std::hypot(c.x1, c.z1), 1e-2f) << c.what;
    }
    // At t 1 the newest scene stands exactly as it came.
    SpaceScene s1 = Camera(0.3f, 5, 7), out;
    AddShip(&s1, 2, 4, 10, 3, 4, 200, 0.2f);
    EXPECT_EQ(d3d_interpolate_scene(Camera(0), s1, 1.0f, nullptr, 0, &out).interpolated, 0);
    EXPECT_TRUE(SameScene(out, s1));
}

TEST(SmoothFlightScene, ShipsAreMatchedBySlotAndTypeAndNotDraggedAcrossTheSky) {
    const struct {
        const char* what;
        int slot0, type0;
        float z0, z1; // world z of the ship in S0 and S1, radius 10: 800 units at most
        float shown;  // at t 0.5
    } cases[] = {
        {"the same ship", 3, 5, 300, 400, 350},
        {"another type in the slot", 3, 6, 300, 400, 400},
        {"another slot", 4, 5, 300, 400, 400},
        {"a move of 799", 3, 5, 300, 1099, 699.5f},
        {"a move of 801", 3, 5, 300, 1101, 1101},
    };
    for (const auto& c : cases) {
        // The camera moves too: a ship that stays keeps its place in the world.
        SpaceScene s0 = Camera(0, 0, 0), s1 = Camera(0, 0, 100);
        AddShip(&s0, c.slot0, c.type0, 10, 40, 0, c.z0);
        AddShip(&s1, 3, 5, 10, 40, 0, c.z1, 0.6f);
        SpaceScene out;
        const D3dSceneStep step = d3d_interpolate_scene(s0, s1, 0.5f, nullptr, 0, &out);
        ASSERT_EQ(step.interpolated, 1) << c.what;
        float w[3];
        ShipWorld(out, 0, w);
        EXPECT_NEAR(w[0], 40, 1e-3f) << c.what;
        EXPECT_NEAR(w[2], c.shown, 1e-3f) << c.what;
        const bool matched = c.shown != c.z1;
        EXPECT_NEAR(Yaw(out.ships[0].forward), matched ? 0.3f : 0.6f, 1e-5f) << c.what;
        // Its step per game frame still to come.
        EXPECT_NEAR(step.object_step, matched ? (c.z1 - c.z0) : 0, 1e-2f) << c.what;
    }
    // The first of two ships of the slot and type is the one it was.
    SpaceScene s0 = Camera(0), s1 = Camera(0), out;
    AddShip(&s0, 3, 5, 10, 0, 0, 300);
    AddShip(&s0, 3, 5, 10, 0, 0, 700);
    AddShip(&s1, 3, 5, 10, 0, 0, 500);
    d3d_interpolate_scene(s0, s1, 0.5f, nullptr, 0, &out);
    EXPECT_NEAR(out.ships[0].position[2], 400, 1e-3f);
}

TEST(SmoothFlightScene, BillboardsGoWithTheirShipOrFromWhereTheyWere) {
    float x = 0, y = 0;
    {
        // A flame of slot 3 moves with its ship.
        SpaceScene s0 = Camera(0), s1 = Camera(0), out;
        AddShip(&s0, 3, 5, 10, 40, 0, 300);
        AddShip(&s1, 3, 5, 10, 40, 0, 400);
        AddBillboard(&s1, 3, ShapeA(), 40, 0, 400);
        d3d_interpolate_scene(s0, s1, 0.5f, nullptr, 0, &out);
        Centre(out.billboards[0], &x, &y);
        EXPECT_NEAR(x, 160 + 160 * 40 / 350.0f, 1e-3f);
        EXPECT_NEAR(out.billboards[0].depth, 350, 1e-2f);
    }
    const struct {
        const char* what;
        const Shape* shape0;
        float z0;
        float shown_z; // at t 0.5
    } sprites[] = {
        {"the same sprite", ShapeA(), 500, 550},
        {"another shape", ShapeB(), 500, 600},
        {"a jump of 1600", ShapeA(), 2200, 600},
    };
    for (const auto& c : sprites) {
        SpaceScene s0 = Camera(0), s1 = Camera(0), out;
        AddBillboard(&s0, 7, c.shape0, 0, 20, c.z0);
        AddBillboard(&s1, 7, ShapeA(), 0, 20, 600);
        d3d_interpolate_scene(s0, s1, 0.5f, nullptr, 0, &out);
        Centre(out.billboards[0], &x, &y);
        EXPECT_NEAR(y, 100 + 160 * 20 / c.shown_z, 1e-3f) << c.what;
        EXPECT_NEAR(out.billboards[0].depth, c.shown_z, 1e-2f) << c.what;
    }
    {
        // A far one turns with the view and stays where it is when the camera moves.
        SpaceScene s0 = Camera(0), s1 = Camera(0.2f, 0, 300), out;
        AddBillboard(&s1, 9, ShapeA(), 300 * std::sin(0.2f), 0, 300 + 300 * std::cos(0.2f), 1);
        const float depth = s1.billboards[0].depth;
        d3d_interpolate_scene(s0, s1, 0.5f, nullptr, 0, &out);
        Centre(out.billboards[0], &x, &y);
        // (The corners' mean, off the centre's projection by the perspective: 0.003 pixels.)
        EXPECT_NEAR(x, 160 + 160 * std::tan(0.1f), 1e-2f);
        EXPECT_NEAR(y, 100, 1e-4f);
        EXPECT_EQ(out.billboards[0].depth, depth);
    }
    {
        // One that would be behind the camera keeps its corners.
        SpaceScene s0 = Camera(0, 0, 100), s1 = Camera(0), out;
        AddBillboard(&s1, 7, ShapeA(), 0, 0, 40);
        d3d_interpolate_scene(s0, s1, 0.5f, nullptr, 0, &out);
        EXPECT_EQ(std::memcmp(&out.billboards[0], &s1.billboards[0], sizeof(SceneBillboard)), 0);
    }
}

TEST(SmoothFlightScene, TrackingHudMarkersFollowTheirShipOrTheView) {
    float hx = 0, hy = 0, depth = 0;
    SpaceScene s0 = Camera(0), s1 = Camera(0), out;
    AddShip(&s0, 3, 5, 10, 40, 0, 300);
    AddShip(&s1, 3, 5, 10, 40, 0, 400);
    ASSERT_TRUE(d3d_project(s1, s1.ships[0].position, &hx, &hy, &depth)); // (176, 100)
    const float moved = 160 * 40 / 350.0f - 160 * 40 / 400.0f;

    // A ring 20 pixels off the ship is on it; glyphs never track; an untracked ring counts not.
    std::vector<HudTextEntry> hud = {Ring(hx + 20, hy)};
    HudTextEntry glyph;
    glyph.kind = HUD_GLYPH;
    glyph.x = 0;
    glyph.y = 0;
    glyph.tracking = 1;
    HudTextEntry still = Ring(0, 0);
    still.tracking = 0;
    hud.push_back(glyph);
    hud.push_back(still);
    D3dSceneStep step = d3d_interpolate_scene(s0, s1, 0.5f, hud.data(), int(hud.size()), &out);
    EXPECT_NEAR(step.hud_offset[0], moved, 1e-3f);
    EXPECT_NEAR(step.hud_offset[1], 0, 1e-4f);

    // A line counts twice: the ring at 100 and a line about 260 centre on 206.7, within 30 of a
    // ship at 230 (their plain mean, 180, is not).
    SpaceScene t0 = Camera(0), t1 = Camera(0);
    AddShip(&t0, 3, 5, 10, 50 * 300 / 160.0f, 0, 300); // at x 210
    AddShip(&t1, 3, 5, 10, 70 * 400 / 160.0f, 0, 400); // at x 230
    const std::vector<HudTextEntry> weighted = {Ring(100, 100), Line(250, 100, 270, 100)};
    step = d3d_interpolate_scene(t0, t1, 0.5f, weighted.data(), 2, &out);
    float now_x = 0, now_y = 0;
    ASSERT_TRUE(d3d_project(out, out.ships[0].position, &now_x, &now_y, &depth));
    EXPECT_NEAR(step.hud_offset[0], now_x - 230, 1e-3f);
    EXPECT_GT(std::fabs(step.hud_offset[0]), 1);

    // No ship near: the markers turn with the view.
    const std::vector<HudTextEntry> centred = {Ring(160, 100)};
    step = d3d_interpolate_scene(Camera(0), Camera(0.2f), 0.5f, centred.data(), 1, &out);
    EXPECT_NEAR(step.hud_offset[0], 160 * std::tan(0.1f), 1e-3f);
    EXPECT_NEAR(step.hud_offset[1], 0, 1e-4f);
    // Without tracking markers there is nothing to shift.
    step = d3d_interpolate_scene(Camera(0), Camera(0.2f), 0.5f, &glyph, 1, &out);
    EXPECT_EQ(step.hud_offset[0], 0);
}

TEST_F(SmoothFlight, ScenesShownFromThePresentTimeAndTheLead) {
    SpaceScene s0 = Camera(0), s1 = Camera(0.4f);
    ASSERT_TRUE(d3d_smooth_enabled());
    d3d_smooth_note_scene(s0);
    EXPECT_EQ(g_d3d.interpolation_possible, 0) << "one scene";
    g_now += 50;
    d3d_smooth_note_scene(s1);
    ASSERT_EQ(g_d3d.interpolation_possible, 1);
    // 62 moved a fifth of the way to 50.
    const double interval = 62 + 0.2 * (50 - 62);
    EXPECT_DOUBLE_EQ(g_d3d.frame_interval_ms, interval);

    const struct {
        const char* what;
        const char* lead;
        double after_ms; // present time after the newest scene
        float f, shown_yaw;
    } cases[] = {
        {"at the newest scene", nullptr, 0, 0, 0},
        {"half a frame on", nullptr, interval / 2, 0.5f, 0.2f},
        {"a whole frame on: the newest", nullptr, interval, 1, 0.4f},
        {"two frames on: still the newest", nullptr, 2 * interval, 1, 0.4f},
        {"before the newest", nullptr, -10, 0, 0},
        {"half a frame ahead", "0.5", 0, 0, 0.2f},
        {"a lead of 1 two frames on", "1", 2 * interval, 1, 0.8f},
    };
    for (const auto& c : cases) {
        g_d3d.smooth_lead = d3d_smooth_lead(c.lead);
        g_d3d.scene = {};
        d3d_interpolate_for(g_now + c.after_ms);
        EXPECT_FLOAT_EQ(g_d3d.interpolation, c.f) << c.what;
        EXPECT_NEAR(Yaw(g_d3d.scene.camera_forward), c.shown_yaw, 1e-5f) << c.what;
    }
    g_d3d.smooth_lead = 0;
    d3d_interpolate_for(g_now + interval);
    EXPECT_TRUE(SameScene(g_d3d.scene, s1)) << "exactly the newest scene";

    // More than 250 ms between two scenes: the newest alone, the logo where it was placed last.
    g_now += 251;
    d3d_smooth_note_scene(s0);
    EXPECT_EQ(g_d3d.interpolation_possible, 0);
    EXPECT_DOUBLE_EQ(g_d3d.frame_interval_ms, interval) << "a gap says nothing of the pace";
    g_d3d.scene = {};
    d3d_interpolate_for(g_now + 10);
    EXPECT_TRUE(SameScene(g_d3d.scene, s0));
    EXPECT_EQ(g_d3d.interpolation, 1);

    // A frame without a scene forgets them: two new scenes are needed again.
    g_now += 50;
    d3d_smooth_note_scene(s1);
    EXPECT_EQ(g_d3d.interpolation_possible, 1);
    d3d_submit_space_scene(nullptr, 0, nullptr);
    EXPECT_EQ(g_d3d.have_last_scene, 0);
    g_now += 50;
    d3d_submit_space_scene(&s0, 0, nullptr);
    EXPECT_EQ(g_d3d.interpolation_possible, 0);
}

TEST_F(SmoothFlight, PresentsAdaptTheRefreshAndAreCountedInTheStatistics) {
    setenv("SR1_PRISM_SMOOTH_STATS", "1", 1);
    ASSERT_TRUE(d3d_smooth_enabled());
    testing::internal::CaptureStderr();
    d3d_note_present(false); // the first: the statistics start from here
    EXPECT_EQ(g_d3d.refresh_ms, 1000.0 / 60);
    // An extra frame's spacing within 15 % of 16.67 ms (14.17 .. 19.17) moves the estimate a
    // tenth of the way to it; a game frame's never.
    const struct {
        double after_ms;
        bool extra;
        double refresh_ms; // afterwards
    } presents[] = {
        {15, true, 16.5}, {14, true, 16.5}, {20, true, 16.5}, {15, false, 16.5}, {16, true, 16.45},
    };
    for (const auto& p : presents) {
        g_now += p.after_ms;
        d3d_note_present(p.extra);
        EXPECT_NEAR(g_d3d.refresh_ms, p.refresh_ms, 1e-9) << p.after_ms;
    }
    EXPECT_EQ(g_d3d.present_count, 5u);
    EXPECT_EQ(g_d3d.extra_frame_count, 4u);
    g_d3d.largest_eye_step = 12.4f;
    g_d3d.largest_object_step = 80.6f;
    g_now = 1000 + 1999;
    d3d_note_present(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "not 2 s yet";
    testing::internal::CaptureStderr();
    g_now = 1000 + 2000;
    d3d_note_present(true);
    // 7 presents in 2 s, 5 of them extra frames.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "smooth flight: 3.5 fps (5 between game frames), refresh 16.45 ms, game frame "
              "62.0 ms; steps: eye 12, object 81\n");
    EXPECT_EQ(g_d3d.present_count, 0u);
    EXPECT_EQ(g_d3d.extra_frame_count, 0u);
    EXPECT_EQ(g_d3d.largest_eye_step, 0);
}

// The extra frame's offer, up to the present itself (which needs a GPU: below).
TEST_F(SmoothFlight, AnExtraFrameIsOfferedOnlyWhenItFitsBeforeTheNextGameFrame) {
    ASSERT_TRUE(d3d_smooth_enabled());
    const auto open = [] {
        g_d3d.ready = 1;
        g_d3d.lost = 0;
        g_d3d.scene_present = 1;
        g_d3d.interpolation_possible = 1;
        g_d3d.picture_shown = g_d3d.overlay_shown = 0;
        g_d3d.extra_frame_cost_ms = 0;
        g_d3d.have_last_present = 1;
        g_d3d.last_present_ms = 1000;
        g_d3d.refresh_ms = 16;
        g_now = 1001;
    };
    // 1 ms after a present: too soon; half a refresh on, at 1008, the next refresh (1016) fits
    // when 8 ms and the half millisecond to spare are left then.
    const struct {
        const char* what;
        int ms_left;
        double cost_ms;
        int answer;
    } timings[] = {
        {"plenty of time", 40, 0, -7},
        {"just enough at 1008", 16, 0, -7},
        {"the next refresh does not fit", 15, 0, 0},
        {"the cost does not fit", 40, 39.6, 0},
        {"the cost fits now but not then", 40, 32.6, 0},
    };
    for (const auto& c : timings) {
        open();
        g_d3d.extra_frame_cost_ms = c.cost_ms;
        EXPECT_EQ(d3d_present_interpolated(c.ms_left), c.answer) << c.what;
    }
    const struct {
        const char* what;
        void (*close)();
    } gates[] = {
        {"not ready", [] { g_d3d.ready = 0; }},
        {"lost", [] { g_d3d.lost = 1; }},
        {"off", [] { g_d3d.smooth = 0; }},
        {"no scene", [] { g_d3d.scene_present = 0; }},
        {"one scene", [] { g_d3d.interpolation_possible = 0; }},
        {"a picture", [] { g_d3d.picture_shown = 1; }},
        {"the overlay", [] { g_d3d.overlay_shown = 1; }},
    };
    for (const auto& g : gates) {
        open();
        g.close();
        EXPECT_EQ(d3d_present_interpolated(40), 0) << g.what;
        g_d3d.smooth = 1;
    }
    open();
    setenv("SR1_PRISM_3D_COMPARE", "1", 1);
    space3d_reset_state();
    EXPECT_EQ(d3d_present_interpolated(40), 0) << "compare mode";
    unsetenv("SR1_PRISM_3D_COMPARE");
    space3d_reset_state();
    EXPECT_EQ(d3d_present_interpolated(40), -7);
    g_d3d.ready = 0;
}

// The renderer in a small hidden window presents an extra frame between two game frames.
class SmoothFlightRendering : public SmoothFlight {
  protected:
    void SetUp() override {
        SmoothFlight::SetUp();
        setenv("SR1_PRISM_COCKPIT_BOB", "0", 1);
        window_ = OpenRendererWindow("smooth flight test", 160, 120);
        ASSERT_NE(window_, nullptr);
        testing::internal::CaptureStderr();
        const int started = d3d_start(window_);
        const std::string log = testing::internal::GetCapturedStderr();
        if (!started && log.find("unsupported") != std::string::npos) GTEST_SKIP() << log;
        ASSERT_EQ(started, 1) << log;
        EXPECT_NE(log.find("smooth flight: on, display "), std::string::npos) << log;
    }
    void TearDown() override {
        d3d_stop();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SR1_PRISM_COCKPIT_BOB");
        SmoothFlight::TearDown();
    }
    SDL_Window* window_ = nullptr;
};

TEST_F(SmoothFlightRendering, AnExtraFramePresentsTheSceneBetweenTwoGameFrames) {
    const std::vector<uint32_t> frame(64000, 0);
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(frame.data());
    SpaceScene s0 = Camera(0), s1 = Camera(0.3f);
    d3d_submit_space_scene(&s0, 0x102030, nullptr);
    ASSERT_EQ(d3d_present_frame(pixels, 160, 100), 1);
    g_now += 50;
    d3d_submit_space_scene(&s1, 0x102030, nullptr);
    ASSERT_EQ(d3d_present_frame(pixels, 160, 100), 1);
    EXPECT_EQ(g_d3d.present_count, 2u);
    // The game frame shows the scene as it is when its present reaches the display.
    const float at_game_frame = Yaw(g_d3d.scene.camera_forward);
    EXPECT_LT(at_game_frame, 0.3f);

    // Just after a present it is too soon: asked again when it is not, it presents.
    g_now += 1;
    const int again = d3d_present_interpolated(48);
    ASSERT_LT(again, 0);
    g_now += -again;
    EXPECT_EQ(d3d_present_interpolated(48 + again), 1);
    EXPECT_EQ(g_d3d.present_count, 3u);
    EXPECT_EQ(g_d3d.extra_frame_count, 1u);
    // Further on than the game frame, short of the newest scene.
    EXPECT_GT(Yaw(g_d3d.scene.camera_forward), at_game_frame);
    EXPECT_LT(Yaw(g_d3d.scene.camera_forward), 0.3f);

    // Not over a picture or the overlay.
    g_now += 9;
    const std::vector<uint32_t> picture(16, 0xFF808080u);
    ASSERT_EQ(d3d_show_picture(reinterpret_cast<const uint8_t*>(picture.data()), 4, 4), 1);
    EXPECT_EQ(d3d_present_interpolated(30), 0);
    d3d_hide_picture();
    ASSERT_EQ(d3d_show_overlay(reinterpret_cast<const uint8_t*>(picture.data()), 4, 4), 1);
    EXPECT_EQ(d3d_present_interpolated(30), 0);
    d3d_hide_overlay();
    EXPECT_EQ(d3d_present_interpolated(30), 1);
    EXPECT_EQ(g_d3d.extra_frame_count, 2u);
}

} // namespace
