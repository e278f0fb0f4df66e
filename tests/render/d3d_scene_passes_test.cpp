// The sky, backdrop, ship mesh and explosion passes: their geometry on the CPU (backdrop squares,
// explosion scissors, placeholder colours), and on the renderer in a small hidden OpenGL window
// the sky and the explosions against CPU references of their maths at chosen pixels, backdrops
// in place of far sprites, ships as models or placeholder shapes where the game's projection
// puts them, and a whole scene frame that never samples the depth it has bound.
#include "render/d3d_scene_passes.h"

#include "platform/clock_state.h"
#include "platform/presenter.h"
#include "platform/win32.h"
#include "render/d3d_noise.h"
#include "render/d3d_pipelines.h"
#include "render/d3d_renderer.h"
#include "render/gpu.h"
#include "render/model_set.h"
#include "render/render_services.h"
#include "render/sky.h"
#include "tests/render/renderer_window.h"
#include "tests/support/test_support.h"
#include "tools/writers/model_writer.h"
#include "tools/writers/sky_writer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Geometry on the CPU

TEST(ScenePassGeometry, ABackdropIsASquareOfTheSpritesLargerEdgeTurnedLikeIt) {
    const struct {
        const char* name;
        float corners[4][2];
        float k1, k2;
        bool drawn;
        float top[4], bottom[4];
    } cases[] = {
        // 20 wide, 10 high about (110, 55): a square of 20 x 2 x 1.5 = 60 on a side.
        {"upright",
         {{100, 50}, {100, 60}, {120, 50}, {120, 60}},
         2,
         1.5f,
         true,
         {80, 25, 140, 25},
         {80, 85, 140, 85}},
        // The same sprite turned a quarter: its "right" edge runs down the screen.
        {"turned",
         {{115, 45}, {105, 45}, {115, 65}, {105, 65}},
         1,
         1,
         true,
         {120, 45, 120, 65},
         {100, 45, 100, 65}},
        {"no width", {{10, 10}, {10, 20}, {10, 10}, {10, 20}}, 1, 1, false, {}, {}},
        {"no height", {{10, 10}, {10, 10}, {20, 10}, {20, 10}}, 1, 1, false, {}, {}},
    };
    for (const auto& c : cases) {
        D3dBackdropQuad q = {};
        ASSERT_EQ(d3d_backdrop_quad(c.corners, c.k1, c.k2, &q), c.drawn) << c.name;
        if (!c.drawn) continue;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(q.top[i], c.top[i], 1e-4) << c.name << " top " << i;
            EXPECT_NEAR(q.bottom[i], c.bottom[i], 1e-4) << c.name << " bottom " << i;
        }
    }
}

TEST(ScenePassGeometry, PlaceholderShapesAreColouredByTypeGroup) {
    const struct {
        int group;
        float rgb[3];
    } cases[] = {{0, {0.55f, 0.63f, 0.75f}},
                 {1, {0.78f, 0.38f, 0.22f}},
                 {2, {0.6f, 0.6f, 0.6f}},
                 {7, {0.6f, 0.6f, 0.6f}},
                 {-1, {0.6f, 0.6f, 0.6f}}};
    for (const auto& c : cases) {
        float rgb[3] = {-1, -1, -1};
        d3d_placeholder_colour(c.group, rgb);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(rgb[i], c.rgb[i]) << c.group;
    }
}

D3dExplosionView straight_view(float near = 1) {
    return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 160, 100, near};
}

// The projected box of the sphere, padded by 4 pixels and clamped to the window; the whole
// window once the sphere reaches the camera; nothing when it lies behind the near plane or off
// the window.
TEST(ScenePassGeometry, AnExplosionIsScissoredToItsProjectedSphere) {
    const D3dFrameRect frame{0, 0, 640, 480}; // 2 x 2.4 window pixels a game pixel
    // Centred at z = 100 with r = 1.15 x 20 = 23: the tangent bounds at
    // 160 x r sqrt(z^2 - r^2) / (z^2 - r^2) = 160 x 23 / sqrt(9471) = 37.8134 game pixels.
    const float half = float(160.0 * 23.0 / std::sqrt(100.0 * 100.0 - 23.0 * 23.0));
    const int x0 = int(std::floor((160 - half) * 2 - 4)),
              x1 = int(std::floor((160 + half) * 2 + 4));
    const int y0 = int(std::floor((100 - half) * 2.4f - 4)),
              y1 = int(std::floor((100 + half) * 2.4f + 4));
    const struct {
        const char* name;
        float p[3];
        float radius, near;
        D3dExplosionCover cover;
        int box[4];
    } cases[] = {
        {"ahead", {0, 0, 100}, 20, 1, D3dExplosionCover::box, {x0, y0, x1 - x0, y1 - y0}},
        {"around the camera", {0, 0, 10}, 20, 1, D3dExplosionCover::whole, {0, 0, 640, 480}},
        {"within 2 near", {0, 0, 24.9f}, 20, 1, D3dExplosionCover::whole, {0, 0, 640, 480}},
        {"just past 2 near", {0, 0, 25.1f}, 20, 1, D3dExplosionCover::box, {0, 0, -1, -1}},
        {"behind", {0, 0, -40}, 20, 1, D3dExplosionCover::skip, {}},
        {"behind a far near plane", {0, 0, 50}, 20, 80, D3dExplosionCover::skip, {}},
        {"off to the right", {4000, 0, 100}, 20, 1, D3dExplosionCover::skip, {}},
        // Past the top-left corner (and, above, larger than the window): clamped to its edges.
        {"at the corner", {-110, -70, 100}, 20, 1, D3dExplosionCover::box, {0, 0, -1, -1}},
    };
    for (const auto& c : cases) {
        int box[4] = {-9, -9, -9, -9};
        const D3dExplosionCover got =
            d3d_explosion_scissor(straight_view(c.near), c.p, c.radius, frame, 640, 480, box);
        ASSERT_EQ(int(got), int(c.cover)) << c.name;
        if (got == D3dExplosionCover::skip) continue;
        if (c.box[2] < 0) {
            EXPECT_EQ(box[0], 0) << c.name;
            EXPECT_EQ(box[1], 0) << c.name;
            EXPECT_GT(box[2], 0) << c.name;
            EXPECT_LE(box[2], 640) << c.name;
            EXPECT_LE(box[3], 480) << c.name;
            continue;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(box[i], c.box[i]) << c.name << " " << i;
    }
}

TEST(ScenePassGeometry, ACameraWithoutAForwardAxisProjectsNothing) {
    SpaceScene scene = {};
    EXPECT_FALSE(d3d_scene_has_camera(scene));
    scene.camera_forward[2] = NAN;
    EXPECT_FALSE(d3d_scene_has_camera(scene));
    scene.camera_forward[2] = 1;
    EXPECT_TRUE(d3d_scene_has_camera(scene));
}

// ---------------------------------------------------------------------------------------------
// CPU references of the sky and explosion programs

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(float k, V3 a) {
    return {k * a.x, k * a.y, k * a.z};
}
V3 operator+(V3 a, float k) {
    return {a.x + k, a.y + k, a.z + k};
}
float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 normalize(V3 a) {
    return (1.0f / std::sqrt(dot(a, a))) * a;
}
V3 floor3(V3 a) {
    return {std::floor(a.x), std::floor(a.y), std::floor(a.z)};
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 to_linear(V3 c) {
    auto l = [](float v) { return std::pow(std::max(v, 0.0f), 2.2f); };
    return {l(c.x), l(c.y), l(c.z)};
}
float hash(V3 p) {
    return d3d_hash13({p.x, p.y, p.z});
}
float noise(V3 p) {
    return d3d_value_noise({p.x, p.y, p.z});
}
float sky_fbm(V3 p, int octaves) {
    return d3d_sky_fbm({p.x, p.y, p.z}, octaves);
}
float smoothstep(float a, float b, float x) {
    return d3d_smoothstep(a, b, x);
}
float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

struct Camera {
    V3 right, up, forward;
    float centre_x, centre_y;
};

// The view ray through a 320x200 position, as the game projects.
V3 view_ray(float gx, float gy, const Camera& c) {
    return normalize(c.forward + ((gx - c.centre_x) / 160.0f) * c.right +
                     ((gy - c.centre_y) / 160.0f) * c.up);
}

V3 star_layer(V3 d, float K, float o, float threshold, V3 oxyz, float ob, float oc,
              float pixel_angle) {
    const V3 c = floor3(K * d);
    if (hash(c + o) > threshold) return {0, 0, 0};
    const V3 jitter = {hash(c + oxyz.x), hash(c + oxyz.y), hash(c + oxyz.z)};
    const V3 s = normalize((1.0f / K) * (c + 0.25f + 0.5f * jitter));
    const V3 delta = d - s;
    const float spread = 0.9f * pixel_angle;
    const float light = std::exp(-dot(delta, delta) / (spread * spread));
    const float b = hash(c + ob), h = hash(c + oc);
    return (light * (0.25f + 0.75f * b * b * b)) *
           V3{0.7f + 0.3f * h, 0.82f + 0.03f * h, 1.0f - 0.35f * h};
}

// The sky's linear colour in direction d, and the stars' part of it alone.
V3 sky_colour(V3 d, V3 space, float pixel_angle, V3* stars) {
    V3 c = to_linear(space);
    const float a = dot(d, {0.32011f, 0.88031f, -0.35012f});
    const float band = std::exp(-a * a / 0.018f);
    const float glow =
        std::pow(clamp01(0.5f * dot(d, {0.80076f, -0.10010f, 0.59056f}) + 0.5f), 6.0f);
    const float u = sky_fbm(6.0f * d, 5);
    const float v = sky_fbm(9.0f * d + 3.3f, 4);
    const float lane = smoothstep(0.45f, 0.75f, v) * std::exp(-a * a / 0.004f);
    const float B = band * (0.35f + 0.9f * glow) * (0.4f + 0.8f * u) * (1.0f - 0.85f * lane);
    const float G = band * glow * (1.0f - lane);
    c = c + B * V3{0.19214f, 0.17877f, 0.26699f} + G * V3{0.31265f, 0.16990f, 0.07617f};

    const V3 w = {noise(1.7f * d + 1.3f), noise(1.7f * d + 8.1f), noise(1.7f * d + 4.6f)};
    const float amount = smoothstep(0.48f, 0.78f, sky_fbm(2.4f * d + 1.6f * w, 5));
    const float ridge =
        std::pow(clamp01(1.0f - 4.0f * std::fabs(sky_fbm(7.0f * d + 3.0f * w, 4) - 0.5f)), 3.0f);
    const float m = noise(0.9f * d + 11.0f);
    V3 tint = {0.42f, 0.22f, 0.85f};
    tint = tint + smoothstep(0.3f, 0.5f, m) * (V3{0.15f, 0.40f, 0.95f} - tint);
    tint = tint + smoothstep(0.6f, 0.75f, m) * (V3{0.85f, 0.30f, 0.45f} - tint);
    c = c + (amount * (0.22f + 0.35f * ridge)) * to_linear(tint);

    V3 s = 2.2f * star_layer(d, 90, 0, 0.015f, {7, 26.19f, 54.47f}, 3, 11, pixel_angle);
    s = s + 0.8f * star_layer(d, 180, 113, 0.012f, {120, 139.19f, 167.47f}, 116, 124, pixel_angle);
    s = s + 0.3f * star_layer(d, 320, 271, 0.012f + 0.05f * band, {278, 297.19f, 325.47f}, 274, 282,
                              pixel_angle);
    if (stars) *stars = s;
    return c + s;
}

// The fireball's light and transmittance along the view ray of one window pixel, the scene
// behind it empty (depth 0).
struct Fireball {
    V3 centre;
    float radius, phase, seed, time, intensity, near;
};
void fireball(V3 D, float frag_x, float frag_y, const Fireball& f, V3* light, float* T_out) {
    const float r0 = f.radius;
    const float grow = 1.0f - std::pow(1.0f - clamp01(f.phase), 3.0f);
    const float R = r0 * (0.2f + 0.9f * grow);
    const float b = dot(D, f.centre);
    const float disc = b * b - (dot(f.centre, f.centre) - R * R);
    *light = {0, 0, 0};
    *T_out = 1;
    if (!(disc > 0)) return;
    const float S = 3.4e38f;
    const float root = std::sqrt(disc);
    const float t0 = std::max(b - root, f.near), t1 = std::min(b + root, S);
    if (!(t1 > t0)) return;
    const float step = (t1 - t0) / 40.0f;
    const float j = hash({frag_x, frag_y, f.time});
    const float fadeA = 1.0f - smoothstep(0.2f, 0.85f, f.phase);
    const float fadeB = 1.0f - smoothstep(0.5f, 1.0f, f.phase);
    V3 L = {0, 0, 0};
    float T = 1;
    for (int k = 0; k < 40; ++k) {
        const V3 X = (t0 + step * (float(k) + j)) * D;
        const V3 q = (1.0f / R) * (X - f.centre);
        const float rho = std::sqrt(dot(q, q));
        if (!(rho < 1.0f)) continue;
        const V3 A = 3.0f * q + 7.31f * f.seed - 2.0f * f.phase * normalize(q + 0.0001f);
        const V3 w = {noise(1.3f * A + 3.1f), noise(1.3f * A + 7.7f), noise(1.3f * A + 12.9f)};
        V3 Bi = A + 0.15f * f.time + 1.1f * w;
        float F = 0, amplitude = 0.5f;
        for (int i = 0; i < 5; ++i) {
            F += amplitude * noise(Bi);
            amplitude *= 0.5f;
            Bi = 2.03f * Bi + 17.17f;
        }
        const float density = clamp01(5.0f * (0.95f * (1.0f - rho) - 0.8f + F)) * fadeB;
        if (!(density > 0.001f)) continue;
        const float heat = clamp01(1.3f * (1.0f - rho) + 0.1f + 1.6f * (F - 0.5f) +
                                   0.8f * (noise(1.4f * q + 3.7f * f.seed + 21.0f) - 0.5f)) *
                           fadeA;
        const float fire = smoothstep(0.15f, 0.5f, heat);
        const float u = clamp01(2.0f * heat);
        const V3 base = {1.95f, 0.71f, 0.11f};
        const V3 fire_colour = V3{0.45f, 0.04f, 0.01f} + u * base +
                               clamp01(2.0f * heat - 1.0f) * (V3{4.55f, 3.26f, 1.39f} - u * base);
        const V3 smoke =
            (F + 0.6f) * V3{0.025f, 0.023f, 0.021f} + fadeA * V3{0.0648f, 0.01864f, 0.00304f};
        const V3 E = (fire * f.intensity) * fire_colour + (1.0f - fire) * smoke;
        const float sigma = (4.0f - 1.5f * fire) * density / R;
        const float tau = std::exp(-sigma * step);
        L = L + ((1.0f - tau) * T) * E;
        T *= tau;
        if (T < 0.01f) break;
    }
    if (f.near < b && b < S) {
        const V3 m = cross(f.centre, D);
        L = L + (f.intensity * (1.0f - smoothstep(0.0f, 0.12f, f.phase)) *
                 std::exp(-dot(m, m) / (0.08f * r0 * r0)) * T) *
                    V3{6.0f, 5.0f, 3.5f};
    }
    *light = L;
    *T_out = T;
}

// ---------------------------------------------------------------------------------------------
// On the renderer

constexpr int kW = 320,
              kH = 240; // the frame rectangle fills it: 1 x 1.2 window pixels a game pixel

class ScenePasses : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SR1_PRISM_PIXEL_FILTER", "0", 1);
        setenv("SR1_PRISM_COCKPIT_BOB", "0", 1);
        // The nebula's light on the hulls would tint the colours the tests look for.
        setenv("SR1_PRISM_NEBULA_STRENGTH", "0", 1);
        window_ = OpenRendererWindow("scene pass test", kW, kH);
        ASSERT_NE(window_, nullptr);
        clock_reset_for_test(1, 123456);
        scene_ = std::make_unique<SpaceScene>();
        scene_->near_plane = 1;
        const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0}, forward[3] = {0, 0, 1};
        std::memcpy(scene_->camera_right, right, sizeof right);
        std::memcpy(scene_->camera_up, up, sizeof up);
        std::memcpy(scene_->camera_forward, forward, sizeof forward);
        scene_->view_centre_x = 160;
        scene_->view_centre_y = 100;
    }
    void TearDown() override {
        d3d_stop();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        clock_reset_for_test(0, 0);
        for (const char* name :
             {"SR1_PRISM_PIXEL_FILTER", "SR1_PRISM_COCKPIT_BOB", "SR1_PRISM_NEBULA_STRENGTH",
              "SR1_PRISM_MODELS", "SR1_PRISM_3D_COMPARE", "SR1_PRISM_MODEL_GALLERY"})
            unsetenv(name);
        space3d_reset_state();
    }
    // Starts the renderer; skips where no OpenGL 3.3 context can be made, except in CI.
    void Start() {
        testing::internal::CaptureStderr();
        const int started = d3d_start(window_);
        log_ = testing::internal::GetCapturedStderr();
        if (!started && log_.find("unsupported") != std::string::npos) {
            if (std::getenv("CI")) FAIL() << log_;
            GTEST_SKIP() << log_;
        }
        ASSERT_EQ(started, 1) << log_;
    }
    int Present(uint32_t key = 0x102040) {
        d3d_submit_space_scene(scene_.get(), key, nullptr);
        return d3d_present_frame(reinterpret_cast<const uint8_t*>(frame_.data()), 160, 100);
    }
    // The scene target's linear colour at a window pixel.
    V3 Scene(int x, int y) {
        if (scene_pixels_.empty()) {
            scene_pixels_.assign(size_t(kW) * kH * 4, -1);
            EXPECT_EQ(
                gpu_read_pixels(g_d3d.scene_target, 0, 0, kW, kH, scene_pixels_.data(), kW * 16),
                GpuStatus::ok);
        }
        const float* p = &scene_pixels_[(size_t(y) * kW + x) * 4];
        return {p[0], p[1], p[2]};
    }
    float Depth(int x, int y) {
        float d = -1;
        EXPECT_EQ(gpu_read_pixels(g_d3d.depth, uint32_t(x), uint32_t(y), 1, 1, &d, 4),
                  GpuStatus::ok);
        return d;
    }
    void AddShip(float x, float y, float z, int type, int capital, int group, float radius) {
        SceneShip& s = scene_->ships[scene_->ship_count++];
        s = {};
        s.position[0] = x, s.position[1] = y, s.position[2] = z;
        s.right[0] = 1, s.up[1] = 1, s.forward[2] = 1;
        s.radius = radius;
        s.type = type;
        s.capital = capital;
        s.type_group = group;
    }
    // The window pixel where the game's projection puts a camera-relative point.
    static void Project(float x, float y, float z, int* px, int* py) {
        *px = int(160 + 160 * x / z);
        *py = int((100 + 160 * y / z) * 1.2f);
    }
    SDL_Window* window_ = nullptr;
    std::string log_;
    std::unique_ptr<SpaceScene> scene_;
    std::vector<uint32_t> frame_ = std::vector<uint32_t>(64000, 0); // see-through
    std::vector<float> scene_pixels_;
};

bool Near(V3 got, V3 want, float tolerance) {
    auto close = [&](float g, float w) {
        return std::fabs(g - w) <= tolerance + 0.02f * std::fabs(w);
    };
    return close(got.x, want.x) && close(got.y, want.y) && close(got.z, want.z);
}

std::string Show(V3 v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}

// The sky at chosen pixels, and at the brightest star the CPU finds in a patch, is what its
// maths gives for that pixel's view ray under a turned camera.
TEST_F(ScenePasses, TheSkyMatchesItsCpuReferenceAtChosenPixels) {
    Start();
    const V3 R = normalize({0.8f, 0.0f, -0.6f}), U = normalize({0.1f, 0.98f, 0.13f});
    const V3 F = normalize(cross(R, U));
    const V3 Uo = cross(F, R);
    const float* axes[3] = {&R.x, &Uo.x, &F.x};
    float* into[3] = {scene_->camera_right, scene_->camera_up, scene_->camera_forward};
    for (int a = 0; a < 3; ++a)
        std::memcpy(into[a], axes[a], 3 * sizeof(float));
    scene_->view_centre_x = 150;
    ASSERT_EQ(Present(0x203040), 1);
    const Camera camera{R, Uo, F, 150, 100};
    const V3 space = {0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f};
    const float pixel_angle = 2.0f / kW;
    auto reference = [&](int x, int y, V3* stars) {
        const float gx = (float(x) + 0.5f) * 320.0f / kW, gy = (float(y) + 0.5f) * 200.0f / kH;
        return sky_colour(view_ray(gx, gy, camera), space, pixel_angle, stars);
    };
    const int points[][2] = {{0, 0}, {160, 120}, {319, 239}, {40, 200}, {280, 30}, {100, 90}};
    for (const auto& p : points) {
        const V3 want = reference(p[0], p[1], nullptr), got = Scene(p[0], p[1]);
        EXPECT_TRUE(Near(got, want, 0.004f))
            << p[0] << "," << p[1] << " got " << Show(got) << " want " << Show(want);
    }
    // The brightest star in the middle of the window.
    int best_x = 0, best_y = 0;
    float best = 0;
    for (int y = 60; y < 180; ++y)
        for (int x = 80; x < 240; ++x) {
            V3 stars;
            reference(x, y, &stars);
            if (stars.x > best) best = stars.x, best_x = x, best_y = y;
        }
    ASSERT_GT(best, 0.3f) << "no star in the patch";
    const V3 want = reference(best_x, best_y, nullptr), got = Scene(best_x, best_y);
    EXPECT_TRUE(Near(got, want, 0.01f))
        << best_x << "," << best_y << " got " << Show(got) << " want " << Show(want);
    EXPECT_GT(got.x, to_linear(space).x + 0.2f);
}

// A scene without a camera leaves the key colour alone: no sky is worked out from a zero ray.
TEST_F(ScenePasses, ASceneWithoutACameraShowsTheKeyColourAlone) {
    Start();
    std::memset(scene_->camera_forward, 0, sizeof scene_->camera_forward);
    AddShip(0, 0, 100, 2, 0, 1, 10);
    ASSERT_EQ(Present(0x336699), 1);
    const V3 key = to_linear({0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f});
    for (const auto& p : {std::pair{0, 0}, {160, 120}, {319, 239}})
        EXPECT_TRUE(Near(Scene(p.first, p.second), key, 0.002f)) << Show(Scene(p.first, p.second));
}

SceneBillboard FarBillboard(float left, float top, float right, float bottom, int far, int art) {
    SceneBillboard b = {};
    const float corners[4][2] = {{left, top}, {left, bottom}, {right, top}, {right, bottom}};
    std::memcpy(b.corners, corners, sizeof corners);
    b.far = far;
    b.art_number = art;
    return b;
}

// A far object whose art has an HD backdrop is drawn as the backdrop's square, scaled by its
// factors, and gets no billboard; far objects of art 0 or 16, one whose art has no picture and
// a near object of the same art are no backdrops.
TEST_F(ScenePasses, AFarObjectWithAnHdBackdropIsDrawnAsItsSquareAndNotAsABillboard) {
    TempDir dir;
    SkyPicture green;
    green.width = green.height = 4;
    for (int i = 0; i < 16; ++i)
        green.rgba.insert(green.rgba.end(), {0, 255, 0, 255});
    std::string error;
    ASSERT_TRUE(sky_write_set(dir / "sky", {{3, 0, 2, 1.5f}, {4, 0, 1, 1}}, {green, SkyPicture{}},
                              SkyPicture{}, &error))
        << error;
    setenv("SR1_PRISM_MODELS", dir.path().c_str(), 1);
    Start();
    const struct {
        int far, art;
        bool backdrop;
    } cases[] = {{1, 3, true}, {0, 3, false}, {1, 0, false}, {1, 16, false}, {1, 4, false}};
    for (const auto& c : cases)
        EXPECT_EQ(d3d_is_backdrop(c.far, c.art), c.backdrop) << c.far << " " << c.art;

    // Sprite 20 x 10 game pixels about (100, 100): the square is 60 on a side, 70..130 x 70..130.
    scene_->billboards[0] = FarBillboard(90, 95, 110, 105, 1, 3);
    scene_->billboard_count = 1;
    ASSERT_EQ(Present(), 1);
    const V3 inside = Scene(75, int(75 * 1.2f)); // in the square, well outside the sprite
    EXPECT_GT(inside.y, 0.9f) << Show(inside);
    EXPECT_LT(inside.x, 0.1f) << Show(inside);
    const V3 outside = Scene(65, int(100 * 1.2f));
    EXPECT_LT(outside.y, 0.5f) << Show(outside);
    EXPECT_EQ(g_d3d.sprites.vertex_count, 0) << "the backdrop's object is no billboard";
}

// Ships without a model: a dart for a fighter, a box for a capital ship, each in its type
// group's colour where the game's projection puts it, depth-tested so the nearer one shows.
TEST_F(ScenePasses, ShipsWithoutAModelArePlaceholderShapesWhereTheGameProjectsThem) {
    Start();
    AddShip(-30, 0, 100, 2, 0, 1, 8);  // dart, rust
    AddShip(30, 10, 100, 40, 1, 0, 8); // box, steel blue
    // A larger box behind the dart, over it on the screen: hidden where the dart is, showing
    // below it (the dart reaches 1.6 game pixels down, the box 7).
    AddShip(-60, 0, 200, 41, 1, 2, 40);
    ASSERT_EQ(Present(0x000000), 1);
    int x, y;
    Project(-30, 0, 100, &x, &y);
    const V3 dart = Scene(x, y);
    EXPECT_GT(dart.x, dart.y) << Show(dart);
    EXPECT_GT(dart.y, dart.z) << Show(dart);
    EXPECT_NEAR(Depth(x, y), 1.0f / 95, 0.001f);
    const V3 grey = Scene(x, y + 6);
    EXPECT_NEAR(grey.x, grey.z, 0.02f) << Show(grey);
    EXPECT_GT(grey.x, 0.01f) << Show(grey);
    EXPECT_NEAR(Depth(x, y + 6), 1.0f / 160, 0.0005f);
    Project(30, 10, 100, &x, &y);
    const V3 box = Scene(x, y);
    EXPECT_GT(box.z, box.y) << Show(box);
    EXPECT_GT(box.y, box.x) << Show(box);
}

// A ship whose type has a model is drawn from it with its texture; the scene's other ship,
// whose type has none, stays a dart.
TEST_F(ScenePasses, AShipWithAModelIsDrawnFromItsTexturedParts) {
    TempDir dir;
    SrmModel m;
    m.version = 1;
    SrmTexture red;
    red.width = red.height = 2;
    red.rgba = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    m.textures.push_back(red);
    const float centre[3] = {0, 0, 0};
    srm_add_box(&m.vertices, centre, 1, 1, 1);
    SrmPart part;
    part.texture = 0;
    part.vertex_count = uint32_t(m.vertices.size());
    m.parts.push_back(part);
    ASSERT_TRUE(WriteBytesToFile(dir / "type05.srm", srm_encode(m)));
    setenv("SR1_PRISM_MODELS", dir.path().c_str(), 1);
    Start();
    AddShip(0, 0, 100, 5, 0, 0, 10); // the model: a cube of 20 across, span 2
    scene_->ships[0].sprite_span = 20;
    AddShip(40, 0, 100, 6, 0, 0, 5); // no model: a dart in steel blue
    ASSERT_EQ(Present(0x000000), 1);
    int x, y;
    Project(0, 0, 100, &x, &y);
    const V3 model = Scene(x, y);
    EXPECT_GT(model.x, 0.15f) << Show(model);
    EXPECT_LT(model.y, 0.02f) << Show(model);
    EXPECT_LT(model.z, 0.02f) << Show(model);
    // The cube's half side is the sprite's span over the model's; its near face's edge is
    // where the game's projection puts it, within a pixel or two.
    ASSERT_NE(model_set_model(5), nullptr);
    const float half = 20 / model_set_model(5)->span;
    const int edge = int(160 + 160 * half / (100 - half));
    EXPECT_GT(Scene(edge - 2, y).x, 0.1f) << Show(Scene(edge - 2, y));
    EXPECT_LT(Scene(edge + 2, y).x, 0.05f) << Show(Scene(edge + 2, y));
    Project(40, 0, 100, &x, &y);
    const V3 dart = Scene(x, y);
    EXPECT_GT(dart.z, dart.x) << Show(dart);
}

// A live explosion matches the fireball's maths at chosen pixels; run-out slots are freed; one
// behind the camera draws nothing; and the frame never samples the depth it has bound.
TEST_F(ScenePasses, ExplosionsMatchTheirCpuReferenceAndNeverSampleTheBoundDepth) {
    Start();
    const uint32_t now = win32_get_tick_count();
    SceneExplosion& e = scene_->explosions[0];
    e = {};
    e.position[2] = 60;
    e.size = 20;
    e.start = now - 400;
    e.duration_ms = 1000;
    e.seed = 3.25f;
    e.slot = 7;
    SceneExplosion& behind = scene_->explosions[1];
    behind = e;
    behind.position[2] = -200;
    behind.slot = 8;
    SceneExplosion& over = scene_->explosions[2];
    over = e;
    over.start = now - 2000;
    over.slot = 9;
    scene_->explosion_count = 3;
    AddShip(50, 40, 150, 2, 0, 1, 8); // with a ship and a billboard-free sky: a whole scene
    const uint64_t unbound = gpu_counters().feedback_unbound;
    ASSERT_EQ(Present(0x000000), 1);
    ASSERT_EQ(win32_get_tick_count(), now) << "the test clock stands";
    EXPECT_EQ(gpu_counters().feedback_unbound, unbound) << "a pass sampled the depth it bound";
    int live = 0;
    for (const ExplosionSlot& s : g_d3d.explosions)
        live += s.active;
    EXPECT_EQ(live, 2) << "the run-out slot is freed";

    // The sky behind each pixel is its reference; the fireball is composited as sky x T + L.
    const Camera camera{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 160, 100};
    const Fireball f{{0, 0, 60}, 20, 0.4f, 3.25f, float(now % 100000u) * 0.001f, 1, 1};
    const V3 space = {0x00, 0x00, 0x00};
    int bright = 0;
    for (const auto& p : {std::pair{160, 120}, {150, 110}, {172, 131}, {160, 90}, {185, 120}}) {
        const float gx = (float(p.first) + 0.5f) * 320.0f / kW,
                    gy = (float(p.second) + 0.5f) * 200.0f / kH;
        const V3 D = view_ray(gx, gy, camera);
        V3 L;
        float T;
        fireball(D, float(p.first) + 0.5f, float(p.second) + 0.5f, f, &L, &T);
        const V3 want = T * sky_colour(D, space, 2.0f / kW, nullptr) + L;
        const V3 got = Scene(p.first, p.second);
        EXPECT_TRUE(Near(got, want, 0.02f))
            << p.first << "," << p.second << " got " << Show(got) << " want " << Show(want);
        bright += want.x > 0.5f;
    }
    EXPECT_GE(bright, 2) << "the chosen pixels see the fire";
}

// Compare mode: the scene target holds no ships; they are drawn over the opaque game frame at
// half alpha, gamma encoded, where the game's projection puts them.
TEST_F(ScenePasses, InCompareModeShipsAreDrawnHalfTransparentOverTheGameFrame) {
    setenv("SR1_PRISM_3D_COMPARE", "1", 1);
    space3d_reset_state();
    Start();
    std::fill(frame_.begin(), frame_.end(), 0xFF000000u); // opaque black
    AddShip(0, 0, 100, 40, 1, 2, 20);                     // a grey box
    ASSERT_EQ(Present(0x000000), 1);
    std::vector<uint32_t> out(size_t(kW) * kH);
    ASSERT_EQ(gpu_read_pixels(nullptr, 0, 0, kW, kH, out.data(), kW * 4), GpuStatus::ok);
    int x, y;
    Project(0, 0, 100, &x, &y);
    const uint32_t over = out[size_t(y) * kW + x];
    const int g = int(over >> 8 & 0xFF);
    // Half of a gamma-encoded grey (lit at least by the ambient term) over black.
    EXPECT_GT(g, 20) << std::hex << over;
    EXPECT_LT(g, 128) << std::hex << over;
    EXPECT_EQ(out[5 * kW + 5] & 0xFFFFFFu, 0u) << "the frame stands elsewhere";
    const V3 sky = sky_colour(view_ray(float(x) + 0.5f, (float(y) + 0.5f) / 1.2f,
                                       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 160, 100}),
                              {0, 0, 0}, 2.0f / kW, nullptr);
    EXPECT_TRUE(Near(Scene(x, y), sky, 0.004f)) << "no ship in the scene target";
}

// Compare mode with a model: its silhouette over the opaque frame lies where the game's
// projection of the model's own vertices (scaled, placed on the slot's axes) puts it, within a
// pixel: a pixel a pixel inside the projected outline is drawn, a pixel a pixel outside is not.
TEST_F(ScenePasses, InCompareModeAModelsSilhouetteIsWhereTheGameProjectsItsVertices) {
    TempDir dir;
    SrmModel m;
    const float centre[3] = {0, 0, 0};
    srm_add_box(&m.vertices, centre, 1, 0.5f, 0.8f);
    SrmPart part;
    part.colour[0] = part.colour[1] = part.colour[2] = 1;
    part.vertex_count = uint32_t(m.vertices.size());
    m.parts.push_back(part);
    ASSERT_TRUE(WriteBytesToFile(dir / "type05.srm", srm_encode(m)));
    setenv("SR1_PRISM_MODELS", dir.path().c_str(), 1);
    setenv("SR1_PRISM_3D_COMPARE", "1", 1);
    space3d_reset_state();
    Start();
    ASSERT_TRUE(model_set_model(5) && model_set_model(5)->loaded) << log_;
    std::fill(frame_.begin(), frame_.end(), 0xFF000000u);
    // Turned a little about the up axis, off the view's centre; span 0: scaled by the radius.
    const float c = std::cos(0.4f), sn = std::sin(0.4f);
    AddShip(-20, 8, 110, 5, 0, 0, 12);
    SceneShip& ship = scene_->ships[0];
    const float right[3] = {c, 0, -sn}, forward[3] = {sn, 0, c};
    std::memcpy(ship.right, right, sizeof right);
    std::memcpy(ship.forward, forward, sizeof forward);
    ASSERT_EQ(Present(0x000000), 1);
    std::vector<uint32_t> out(size_t(kW) * kH);
    ASSERT_EQ(gpu_read_pixels(nullptr, 0, 0, kW, kH, out.data(), kW * 4), GpuStatus::ok);

    // The outline of each row: the projected triangles' spans at the row's centre.
    std::vector<float> left(kH, 1e9f), right_edge(kH, -1e9f);
    for (size_t t = 0; t + 2 < m.vertices.size(); t += 3) {
        float sx[3], sy[3];
        for (int k = 0; k < 3; ++k) {
            const SrmVertex& v = m.vertices[t + k];
            float p[3];
            for (int i = 0; i < 3; ++i)
                p[i] = ship.position[i] + ship.radius * (v[0] * ship.right[i] + v[1] * ship.up[i] +
                                                         v[2] * ship.forward[i]);
            sx[k] = 160 + 160 * p[0] / p[2];
            sy[k] = (100 + 160 * p[1] / p[2]) * 1.2f;
        }
        for (int y = 0; y < kH; ++y) {
            const float yc = float(y) + 0.5f;
            for (int e = 0; e < 3; ++e) {
                const int a = e, b = (e + 1) % 3;
                if ((sy[a] <= yc) == (sy[b] <= yc)) continue;
                const float x = sx[a] + (yc - sy[a]) * (sx[b] - sx[a]) / (sy[b] - sy[a]);
                left[y] = std::min(left[y], x);
                right_edge[y] = std::max(right_edge[y], x);
            }
        }
    }
    int rows = 0;
    for (int y = 0; y < kH; ++y) {
        if (right_edge[y] - left[y] < 4) continue;
        ++rows;
        auto lit = [&](float x) { return (out[size_t(y) * kW + size_t(x)] & 0xFFFFFFu) != 0; };
        EXPECT_TRUE(lit(left[y] + 1)) << "row " << y << " from " << left[y];
        EXPECT_TRUE(lit(right_edge[y] - 1)) << "row " << y << " to " << right_edge[y];
        EXPECT_FALSE(lit(left[y] - 1)) << "row " << y << " from " << left[y];
        EXPECT_FALSE(lit(right_edge[y] + 1)) << "row " << y << " to " << right_edge[y];
    }
    EXPECT_GT(rows, 10);
}

// Compare mode: where a model's part lies before another of its parts drawn earlier, the pixel
// shows the nearer part alone at half alpha, as where it lies alone; the farther part does not
// show through it, nor does the frame show less.
TEST_F(ScenePasses, InCompareModeEachPixelShowsOnlyTheNearestSurfaceAtHalfAlpha) {
    TempDir dir;
    SrmModel m;
    const float far_centre[3] = {0.15f, 0, 0.5f}, near_centre[3] = {-0.15f, 0, -0.5f};
    for (const float* centre : {far_centre, near_centre}) {
        SrmPart part;
        part.first_vertex = uint32_t(m.vertices.size());
        srm_add_box(&m.vertices, centre, 0.3f, 0.3f, 0.3f);
        part.vertex_count = uint32_t(m.vertices.size()) - part.first_vertex;
        // The far one red, drawn first; the near one green.
        part.colour[0] = m.parts.empty() ? 1.0f : 0.0f;
        part.colour[1] = 1 - part.colour[0];
        part.colour[2] = 0;
        m.parts.push_back(part);
    }
    ASSERT_TRUE(WriteBytesToFile(dir / "type05.srm", srm_encode(m)));
    setenv("SR1_PRISM_MODELS", dir.path().c_str(), 1);
    setenv("SR1_PRISM_3D_COMPARE", "1", 1);
    space3d_reset_state();
    Start();
    ASSERT_TRUE(model_set_model(5) && model_set_model(5)->loaded) << log_;
    std::fill(frame_.begin(), frame_.end(), 0xFF000000u);
    AddShip(0, 0, 100, 5, 0, 0, 12); // span 0: scaled by the radius
    ASSERT_EQ(Present(0x000000), 1);
    std::vector<uint32_t> out(size_t(kW) * kH);
    ASSERT_EQ(gpu_read_pixels(nullptr, 0, 0, kW, kH, out.data(), kW * 4), GpuStatus::ok);
    // On screen the far box spans x 157..168, the near one 151..163, both about row 120.
    auto at = [&](int x) { return out[size_t(120) * kW + size_t(x)]; };
    const uint32_t far_alone = at(166), near_alone = at(153), both = at(160);
    auto channel = [](uint32_t c, int k) { return int(c >> (16 - 8 * k) & 0xFF); };
    EXPECT_GT(channel(far_alone, 0), channel(far_alone, 1) + 20) << std::hex << far_alone;
    EXPECT_GT(channel(near_alone, 1), channel(near_alone, 0) + 20) << std::hex << near_alone;
    EXPECT_LE(channel(near_alone, 1), 128) << "half over black " << std::hex << near_alone;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(channel(both, k), channel(near_alone, k), 4)
            << "channel " << k << ": the far part shows through the near one " << std::hex << both
            << " against " << near_alone;
}

// The model gallery replaces the scene's ships by the listed types that have a model (a listed
// type without one, and one above 63, are left out), 3 columns at 1300 units; an untextured part
// is drawn in its own colour.
TEST_F(ScenePasses, TheModelGalleryShowsOnlyTheListedTypesThatHaveAModel) {
    TempDir dir;
    SrmModel m;
    const float centre[3] = {0, 0, 0};
    srm_add_box(&m.vertices, centre, 1, 1, 1);
    SrmPart part;
    part.colour[0] = 1, part.colour[1] = 0.1f, part.colour[2] = 0.05f;
    part.vertex_count = uint32_t(m.vertices.size());
    m.parts.push_back(part);
    ASSERT_TRUE(WriteBytesToFile(dir / "type05.srm", srm_encode(m)));
    setenv("SR1_PRISM_MODELS", dir.path().c_str(), 1);
    Start();
    AddShip(0, 0, 100, 2, 0, 1, 8); // the scene's own dart, not drawn in the gallery
    setenv("SR1_PRISM_MODEL_GALLERY", "0:3,5,99", 1);
    const int presented = Present(0x000000);
    unsetenv("SR1_PRISM_MODEL_GALLERY");
    ASSERT_EQ(presented, 1);
    // Type 5 alone, the first of 3 columns: 1300 F - 390 R - 292.5 U, scaled to 165 units.
    int x, y;
    Project(-390, -292.5f, 1300, &x, &y);
    const V3 model = Scene(x, y);
    EXPECT_GT(model.x, 0.1f) << Show(model);
    EXPECT_LT(model.y, model.x / 4) << Show(model);
    EXPECT_NEAR(Depth(x, y), 1.0f / (1300 - 165), 0.0002f);
    Project(0, 0, 100, &x, &y);
    EXPECT_EQ(Depth(x, y), 0.0f) << "the scene's ships give way to the gallery";
    // The second column, where type 3 would stand, stays empty.
    Project(0, -292.5f, 1300, &x, &y);
    EXPECT_EQ(Depth(x, y), 0.0f);
}

} // namespace
