// The nebula, dust, bloom, composite and HUD passes: the tuning table, the composite's grade, the
// nebula's size rule, the dust's width and cell, and the HUD's vertices on the CPU; and on the
// renderer in a small hidden OpenGL window, the nebula against a CPU reference of its march at
// chosen pixels (half size and full size, up to the first surface), the dust against the motes
// its hash places, the bright pass against its reference, the bloom's halo, the HUD's line glow
// and glyph placement, the trace line, and whole scene frames that never sample the depth they
// have bound.
#include "render/d3d_effects.h"

#include "platform/clock_state.h"
#include "platform/win32.h"
#include "render/d3d_noise.h"
#include "render/d3d_pipelines.h"
#include "render/d3d_renderer.h"
#include "render/gpu.h"
#include "render/hud_atlas.h"
#include "render/render_services.h"
#include "tests/render/renderer_window.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// On the CPU

// Every tuning variable: unset, at and past its limits, and text that is not a number.
TEST(EffectsTuning, EachVariableTakesItsDefaultItsLimitsAndItsBadValues) {
    using Get = std::function<float(const D3dTuning&)>;
    const Get bloom = [](const D3dTuning& t) { return t.bloom; };
    const Get exposure = [](const D3dTuning& t) { return t.exposure; };
    const Get glow = [](const D3dTuning& t) { return t.explosion_glow; };
    const Get scale = [](const D3dTuning& t) { return t.nebula_scale; };
    const Get seed = [](const D3dTuning& t) { return t.nebula_seed; };
    const Get strength = [](const D3dTuning& t) { return t.nebula_strength; };
    const Get half = [](const D3dTuning& t) { return t.nebula_half ? 1.0f : 0.0f; };
    const Get dust = [](const D3dTuning& t) { return t.dust; };
    const Get bob = [](const D3dTuning& t) { return t.cockpit_bob; };
    const struct {
        const char* name;
        const char* value;
        Get get;
        float expected;
    } cases[] = {
        {"SR1_PRISM_BLOOM", nullptr, bloom, 0.6f},
        {"SR1_PRISM_BLOOM", "0", bloom, 0.0f},
        {"SR1_PRISM_BLOOM", "1.5", bloom, 1.5f},
        {"SR1_PRISM_BLOOM", "strong", bloom, 0.0f},
        {"SR1_PRISM_BLOOM", "nan", bloom, 0.0f}, // not a number either
        {"SR1_PRISM_BLOOM", "1e999", bloom, 0.0f},
        {"SR1_PRISM_EXPOSURE", nullptr, exposure, 1.25f},
        {"SR1_PRISM_EXPOSURE", "-1", exposure, 1.25f},
        {"SR1_PRISM_EXPOSURE", "0", exposure, 1.25f},
        {"SR1_PRISM_EXPOSURE", "bright", exposure, 1.25f},
        {"SR1_PRISM_EXPOSURE", "0.01", exposure, 0.01f},
        {"SR1_PRISM_EXPLOSION_GLOW", nullptr, glow, 1.0f},
        {"SR1_PRISM_EXPLOSION_GLOW", "2.5", glow, 2.5f},
        {"SR1_PRISM_EXPLOSION_GLOW", "x", glow, 0.0f},
        {"SR1_PRISM_NEBULA_SCALE", nullptr, scale, 3000.0f},
        {"SR1_PRISM_NEBULA_SCALE", "-5", scale, 3000.0f},
        {"SR1_PRISM_NEBULA_SCALE", "inf", scale, 3000.0f},
        {"SR1_PRISM_NEBULA_SCALE", "500", scale, 500.0f},
        {"SR1_PRISM_NEBULA_SEED", nullptr, seed, 98.05f},
        {"SR1_PRISM_NEBULA_SEED", "-3.5", seed, -3.5f},
        {"SR1_PRISM_NEBULA_SEED", "abc", seed, 0.0f},
        {"SR1_PRISM_NEBULA_STRENGTH", nullptr, strength, 1.0f},
        {"SR1_PRISM_NEBULA_STRENGTH", "0", strength, 0.0f},
        {"SR1_PRISM_NEBULA_STRENGTH", "2.25", strength, 2.25f},
        {"SR1_PRISM_NEBULA_HALF", nullptr, half, 1.0f},
        {"SR1_PRISM_NEBULA_HALF", "", half, 1.0f},
        {"SR1_PRISM_NEBULA_HALF", "0", half, 0.0f},
        {"SR1_PRISM_NEBULA_HALF", "0.5", half, 0.0f}, // any value starting with '0'
        {"SR1_PRISM_NEBULA_HALF", "off", half, 1.0f},
        {"SR1_PRISM_DUST", nullptr, dust, 1.0f},
        {"SR1_PRISM_DUST", "-1", dust, -1.0f}, // the pass is off at 0 or less
        {"SR1_PRISM_DUST", "2", dust, 2.0f},
        {"SR1_PRISM_COCKPIT_BOB", nullptr, bob, 1.0f},
        {"SR1_PRISM_COCKPIT_BOB", "none", bob, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "=" << (c.value ? c.value : "(unset)"));
        ScopedEnv env(c.name, c.value);
        D3dTuning t;
        t.bloom = t.exposure = t.explosion_glow = t.nebula_scale = t.nebula_seed = -99;
        t.nebula_strength = t.dust = t.cockpit_bob = -99;
        d3d_read_post_tuning(&t);
        d3d_read_dust_tuning(&t);
        EXPECT_FLOAT_EQ(c.get(t), c.expected);
    }
    const struct {
        const char* value;
        float expected;
    } glows[] = {{nullptr, 0.8f}, {"1.5", 1.5f}, {"wide", 0.0f}, {"-2", 0.0f}, {"nan", 0.0f}};
    for (const auto& g : glows)
        EXPECT_FLOAT_EQ(d3d_hud_glow_setting(g.value), g.expected) << (g.value ? g.value : "unset");
}

TEST(EffectsComposite, TheGradeFollowsTheNebulaAtTheCameraAndStaysOneWithoutIt) {
    const float tint[3] = {1.0f, 0.2f, 0.5f};
    const struct {
        float density, strength;
        float grade[3];
    } cases[] = {
        {0, 1, {1, 1, 1}},                 // outside the nebula
        {0.8f, 0, {1, 1, 1}},              // the nebula off
        {0.8f, -2, {1, 1, 1}},             // off, not the other way
        {0.5f, 1, {1.15f, 0.79f, 0.925f}}, // k = 0.3
        {0.9f, 3, {1.3f, 0.58f, 0.85f}},   // k at most 0.6
    };
    for (const auto& c : cases) {
        float g[3];
        d3d_composite_grade(c.density, c.strength, tint, g);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(g[i], c.grade[i], 1e-6) << c.density << " x " << c.strength << " " << i;
    }
    // A camera far outside the nebula (density 0 at its position) is graded (1, 1, 1), the
    // post constants carry the window's texel, the tuning and the grade.
    d3d_pipelines.tuning = D3dTuning();
    SpaceScene& scene = g_d3d.scene;
    bool found = false;
    for (int i = 0; i < 1000 && !found; ++i) {
        scene.camera_position[0] = float(i) * 2711.0f;
        found = d3d_nebula_density(3000, 98.05f) == 0.0f;
    }
    ASSERT_TRUE(found);
    float grade[3];
    d3d_camera_grade(grade);
    EXPECT_EQ(grade[0], 1.0f);
    EXPECT_EQ(grade[1], 1.0f);
    EXPECT_EQ(grade[2], 1.0f);
    D3dTuning t;
    t.bloom = 0.25f;
    const D3dPostConstants k = d3d_post_constants(t, tint, 640, 400);
    EXPECT_FLOAT_EQ(k.threshold, 0.9f);
    EXPECT_FLOAT_EQ(k.texel[0], 1.0f / 640);
    EXPECT_FLOAT_EQ(k.texel[1], 1.0f / 400);
    EXPECT_FLOAT_EQ(k.bloom_strength, 0.25f);
    EXPECT_FLOAT_EQ(k.exposure, 1.25f);
    EXPECT_FLOAT_EQ(k.vignette, 0.35f);
    EXPECT_FLOAT_EQ(k.saturation, 1.1f);
    EXPECT_FLOAT_EQ(k.grade[1], 0.2f);
    g_d3d.scene = SpaceScene();
}

TEST(EffectsNebula, HalfSizeNeedsTheTargetAndTheSettingAndReadsDepthTwoPixelsAStep) {
    const struct {
        bool target, half_on;
        bool half;
        uint32_t w, h;
        float step;
    } cases[] = {
        {true, true, true, 481, 271, 2},
        {true, false, false, 961, 541, 1},
        {false, true, false, 961, 541, 1},
    };
    for (const auto& c : cases) {
        const D3dNebulaPlan p = d3d_nebula_plan(c.target, c.half_on, 961, 541, 481, 271);
        EXPECT_EQ(p.half, c.half) << c.target << c.half_on;
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
        EXPECT_EQ(p.depth_step, c.step);
    }
}

TEST(EffectsDust, StreaksWidenAbove1080RowsAndTheCameraWrapsIntoItsCell) {
    const struct {
        int h;
        float width;
    } widths[] = {{600, 1.3f}, {1080, 1.3f}, {1620, 1.95f}, {2160, 2.6f}};
    for (const auto& w : widths)
        EXPECT_FLOAT_EQ(d3d_dust_width(w.h), w.width) << w.h;
    const float position[3] = {-1.0f, 2400.0f, 4801.5f};
    float cell[3];
    d3d_dust_eye_cell(position, 2400, cell);
    EXPECT_FLOAT_EQ(cell[0], 2399.0f);
    EXPECT_FLOAT_EQ(cell[1], 0.0f);
    EXPECT_FLOAT_EQ(cell[2], 1.5f);
    const float tiny[3] = {-1e-6f, -4800.0f, 1e9f};
    d3d_dust_eye_cell(tiny, 2400, cell);
    for (float v : cell) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 2400.0f);
    }
}

HudTextEntry Line(float x0, float y0, float x1, float y1, float width, bool tracking = false) {
    HudTextEntry e;
    e.kind = HUD_LINE;
    e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1;
    e.width = width;
    e.colour = 0x336699;
    e.tracking = tracking;
    return e;
}

// Frame 640 x 400 at (80, 40) in an 800 x 480 window: 2 window pixels a game pixel each way.
const D3dFrameRect kHudFrame{80, 40, 640, 400};
D3dHudView HudView() {
    D3dHudView v;
    v.window_w = 800;
    v.window_h = 480;
    v.glow = 0.8f;
    v.cap_height = 45;
    return v;
}
float PixelX(float ndc) {
    return (ndc + 1) * 400;
}
float PixelY(float ndc) {
    return (1 - ndc) * 240;
}

TEST(EffectsHud, GlyphsTakeTheirAtlasCellAndScaleByTheCapHeight) {
    HudTextEntry a;
    a.kind = HUD_GLYPH;
    a.code = 'A';
    a.x = 100;
    a.y = 50;
    a.height = 9; // o = 9 / 45 = 0.2
    a.colour = 0xFF8000;
    HudVertex v[6];
    ASSERT_TRUE(d3d_hud_vertices(a, kHudFrame, HudView(), v));
    // Column 1, row 2: pixel (64, 192) of the atlas.
    EXPECT_FLOAT_EQ(v[0].texcoord[0], 64.0f / 1024);
    EXPECT_FLOAT_EQ(v[0].texcoord[1], 192.0f / 576);
    EXPECT_FLOAT_EQ(v[5].texcoord[0], 64.0f / 1024 + 0.0625f);
    EXPECT_FLOAT_EQ(v[5].texcoord[1], 192.0f / 576 + 1.0f / 6);
    // The cell: left 100 - 6.4, top 50 - 14.4, 12.8 x 19.2 game pixels.
    EXPECT_NEAR(PixelX(v[0].position[0]), 80 + 93.6f * 2, 1e-3);
    EXPECT_NEAR(PixelY(v[0].position[1]), 40 + 35.6f * 2, 1e-3);
    EXPECT_NEAR(PixelX(v[5].position[0]), 80 + 106.4f * 2, 1e-3);
    EXPECT_NEAR(PixelY(v[5].position[1]), 40 + 54.8f * 2, 1e-3);
    EXPECT_FLOAT_EQ(v[0].colour[0], 1.0f);
    EXPECT_FLOAT_EQ(v[0].colour[1], 128.0f / 255);
    EXPECT_FLOAT_EQ(v[0].colour[3], 1.0f);
    EXPECT_EQ(v[0].shape[0], 0.0f);
    // Two triangles sharing the diagonal.
    EXPECT_EQ(std::memcmp(&v[2], &v[3], sizeof v[2]), 0);
    EXPECT_EQ(std::memcmp(&v[1], &v[4], sizeof v[1]), 0);
    D3dHudView no_atlas = HudView();
    no_atlas.cap_height = 0;
    EXPECT_FALSE(d3d_hud_vertices(a, kHudFrame, no_atlas, v));
}

TEST(EffectsHud, LinesAndRingsCoverTheirGlowAndTrackingOnesFollowTheView) {
    // Width 2 game pixels: half width d = 2; glow 0.8 x 2 = 1.6; margin 2.5 x 1.6 + 2 + 1 = 7.
    const struct {
        const char* name;
        HudTextEntry entry;
        float centre[2];
        float along[2];  // unit direction
        float extent[2]; // along, across
        float half_length;
    } cases[] = {
        {"a dot", Line(50, 50, 50, 50, 2), {180, 140}, {1, 0}, {7, 7}, 0},
        {"horizontal", Line(10, 20, 60, 20, 2), {150, 80}, {1, 0}, {57, 7}, 50},
        {"downwards", Line(10, 20, 10, 40, 2), {100, 100}, {0, 1}, {27, 7}, 20},
        {"tracking", Line(50, 50, 50, 50, 2, true), {190, 134}, {1, 0}, {7, 7}, 0},
    };
    D3dHudView view = HudView();
    view.offset[0] = 5;
    view.offset[1] = -3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HudVertex v[6];
        ASSERT_TRUE(d3d_hud_vertices(c.entry, kHudFrame, view, v));
        const float n[2] = {-c.along[1], c.along[0]};
        for (int k = 0; k < 6; ++k) {
            const float u = v[k].texcoord[0], w = v[k].texcoord[1];
            EXPECT_FLOAT_EQ(std::fabs(u), c.extent[0]);
            EXPECT_FLOAT_EQ(std::fabs(w), c.extent[1]);
            EXPECT_NEAR(PixelX(v[k].position[0]), c.centre[0] + u * c.along[0] + w * n[0], 1e-3);
            EXPECT_NEAR(PixelY(v[k].position[1]), c.centre[1] + u * c.along[1] + w * n[1], 1e-3);
            EXPECT_EQ(v[k].shape[0], 1.0f);
            EXPECT_FLOAT_EQ(v[k].shape[1], 2.0f);
            EXPECT_FLOAT_EQ(v[k].shape[2], 1.6f);
            EXPECT_FLOAT_EQ(v[k].shape[3], c.half_length);
            EXPECT_EQ(v[k].radii[0], 0.0f);
        }
    }
    HudTextEntry ring;
    ring.kind = HUD_RING;
    ring.x = 160;
    ring.y = 100;
    ring.size = 10;
    ring.width = 1;
    HudVertex v[6];
    ASSERT_TRUE(d3d_hud_vertices(ring, kHudFrame, view, v));
    for (const HudVertex& k : v) {
        EXPECT_FLOAT_EQ(std::fabs(k.texcoord[0]), 6 + 20);
        EXPECT_FLOAT_EQ(std::fabs(k.texcoord[1]), 6 + 20);
        EXPECT_EQ(k.shape[0], 2.0f);
        EXPECT_FLOAT_EQ(k.radii[0], 20.0f);
        EXPECT_FLOAT_EQ(k.radii[1], 20.0f);
    }
    EXPECT_NEAR(PixelX(v[0].position[0]), 400 - 26, 1e-3); // not tracking: not moved
}

// ---------------------------------------------------------------------------------------------
// CPU references of the march, the motes and the bright pass

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator*(float k, V3 a) {
    return {k * a.x, k * a.y, k * a.z};
}
float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3dVec3 d3(V3 a) {
    return {a.x, a.y, a.z};
}

// The nebula's light and transmittance along one view ray up to `surface`.
struct March {
    V3 eye;
    float near = 1, scale = 3000, seed = 98.05f, strength = 1, time = 0;
};
void NebulaMarch(const March& m, V3 D, float surface, float frag_x, float frag_y, V3* L_out,
                 float* T_out) {
    const float end = std::min(surface, 10 * m.scale);
    V3 L = {0, 0, 0};
    float T = 1;
    if (end > m.near) {
        const float j = d3d_hash13({frag_x, frag_y, m.time});
        float previous = m.near;
        for (int k = 0; k < 64; ++k) {
            const float s = m.near * std::pow(end / m.near, (float(k) + j) / 64.0f);
            const float step = s - previous;
            previous = s;
            const V3 X = m.eye + s * D;
            const V3 P = (1.0f / m.scale) * X + V3{m.seed, m.seed, m.seed};
            const float d = d3d_nebula_density_at(d3(P));
            if (d < 0.002f) continue;
            const float tau = std::exp(-0.8f * d * m.strength * step / m.scale);
            const V3 q = (3.0f / m.scale) * X + V3{5.5f, 5.5f, 5.5f};
            const float beta = 0.5f + d3d_value_noise(d3(q));
            const D3dVec3 c = d3d_nebula_tint_at(d3(P));
            const float a = (0.6f * d * d + 0.04f) * T * (1 - tau) * beta;
            L = L + a * V3{c.x, c.y, c.z};
            T *= tau;
            if (T < 0.02f) break;
        }
    }
    *L_out = L;
    *T_out = T;
}

float DustHash(uint32_t i, uint32_t m, uint32_t a) {
    uint32_t x = i * m + a;
    x ^= x >> ((x >> 28) + 4);
    x *= 277803737u;
    return float((x >> 22) ^ (x & 0xFFFFFFu)) / 16777216.0f;
}

uint16_t ToHalf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    const uint32_t sign = (b >> 16) & 0x8000u;
    const int exponent = int((b >> 23) & 0xFF) - 127 + 15;
    if (exponent <= 0) return uint16_t(sign);
    const uint32_t mantissa = (b >> 13) & 0x3FFu;
    return uint16_t(sign | uint32_t(exponent) << 10 | mantissa);
}

double BrightWeight(double b, double threshold) {
    const double knee = threshold / 2;
    const double q = std::clamp(b - threshold + knee, 0.0, 2 * knee);
    return std::max(q * q / (4 * knee + 0.0001), b - threshold) / std::max(b, 0.0001);
}

// ---------------------------------------------------------------------------------------------
// On the renderer

constexpr int kW = 320, kH = 240; // the frame fills it: 1 x 1.2 window pixels a game pixel

class Effects : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SR1_PRISM_PIXEL_FILTER", "0", 1);
        setenv("SR1_PRISM_COCKPIT_BOB", "0", 1);
        window_ = OpenRendererWindow("effects test", kW, kH);
        ASSERT_NE(window_, nullptr);
        clock_reset_for_test(1, 123456);
        scene_ = std::make_unique<SpaceScene>();
        scene_->near_plane = 1;
        scene_->camera_right[0] = 1;
        scene_->camera_up[1] = 1;
        scene_->camera_forward[2] = 1;
        scene_->view_centre_x = 160;
        scene_->view_centre_y = 100;
    }
    void TearDown() override {
        d3d_stop();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        clock_reset_for_test(0, 0);
        for (const char* name : {"SR1_PRISM_PIXEL_FILTER", "SR1_PRISM_COCKPIT_BOB",
                                 "SR1_PRISM_NEBULA_HALF", "SR1_PRISM_NEBULA_TRACE"})
            unsetenv(name);
    }
    void Start() {
        testing::internal::CaptureStderr();
        const int started = d3d_start(window_);
        const std::string log = testing::internal::GetCapturedStderr();
        if (!started && log.find("unsupported") != std::string::npos) {
            if (std::getenv("CI")) FAIL() << log;
            GTEST_SKIP() << log;
        }
        ASSERT_EQ(started, 1) << log;
        D3dTuning& t = d3d_pipelines.tuning;
        t.dust = 0;
        t.nebula_strength = 0;
        t.bloom = 0;
    }
    int Present(uint32_t key = 0x000000) {
        d3d_submit_space_scene(scene_.get(), key, nullptr);
        return d3d_present_frame(reinterpret_cast<const uint8_t*>(frame_.data()), 160, 100);
    }
    static std::vector<float> Floats(GpuTexture* t) {
        std::vector<float> px(size_t(gpu_texture_width(t)) * gpu_texture_height(t) * 4, -1);
        EXPECT_EQ(gpu_read_pixels(t, 0, 0, gpu_texture_width(t), gpu_texture_height(t), px.data(),
                                  size_t(gpu_texture_width(t)) * 16),
                  GpuStatus::ok);
        return px;
    }
    static std::vector<float> Depths() {
        std::vector<float> px(size_t(kW) * kH, -1);
        EXPECT_EQ(gpu_read_pixels(g_d3d.depth, 0, 0, kW, kH, px.data(), size_t(kW) * 4),
                  GpuStatus::ok);
        return px;
    }
    static std::vector<uint32_t> BackBuffer() {
        std::vector<uint32_t> px(size_t(kW) * kH);
        EXPECT_EQ(gpu_read_pixels(nullptr, 0, 0, kW, kH, px.data(), kW * 4), GpuStatus::ok);
        return px;
    }
    // A camera position inside the nebula, with some of it ahead.
    void PlaceInTheNebula() {
        for (int i = 0; i < 4000; ++i) {
            const V3 eye = {float(i % 40) * 1777.0f, float(i / 40) * 1291.0f, 500.0f};
            const V3 P = (1.0f / 3000) * eye + V3{98.05f, 98.05f, 98.05f};
            const V3 ahead = (1.0f / 3000) * (eye + V3{0, 0, 1500}) + V3{98.05f, 98.05f, 98.05f};
            if (d3d_nebula_density_at(d3(P)) > 0.6f && d3d_nebula_density_at(d3(ahead)) > 0.4f) {
                scene_->camera_position[0] = eye.x;
                scene_->camera_position[1] = eye.y;
                scene_->camera_position[2] = eye.z;
                return;
            }
        }
        FAIL() << "no camera position in the nebula";
    }
    void AddBox(float x, float y, float z, float radius) {
        SceneShip& s = scene_->ships[scene_->ship_count++];
        s = {};
        s.position[0] = x, s.position[1] = y, s.position[2] = z;
        s.right[0] = 1, s.up[1] = 1, s.forward[2] = 1;
        s.radius = radius;
        s.type = 6;
        s.capital = 1;
    }
    SDL_Window* window_ = nullptr;
    std::unique_ptr<SpaceScene> scene_;
    std::vector<uint32_t> frame_ = std::vector<uint32_t>(64000, 0); // see-through
};

// The unit view ray through a 320x200 position, the camera looking down +z.
V3 Ray(float gx, float gy) {
    const V3 d = {(gx - 160) / 160, (gy - 100) / 160, 1};
    return (1.0f / std::sqrt(dot(d, d))) * d;
}

// Distance to the first surface along the ray of a 320x200 position from a stored depth.
float Surface(float depth, float gx, float gy) {
    if (depth <= 0) return std::numeric_limits<float>::max();
    const float x = (gx - 160) / 160, y = (gy - 100) / 160;
    return 1.0f / depth * std::sqrt(1 + x * x + y * y);
}

// At half size the nebula target holds the march's light and transmittance up to the nearest of
// each 2 x 2 block's depths: at the edge of a box before the camera, the pixels whose block
// reaches onto the box stop there. The whole frame never samples the depth it has bound.
TEST_F(Effects, TheHalfSizeNebulaMatchesItsMarchUpToTheNearestDepthOfItsBlock) {
    Start();
    PlaceInTheNebula();
    d3d_pipelines.tuning.nebula_strength = 1;
    d3d_pipelines.tuning.dust = 1;
    d3d_pipelines.tuning.bloom = 0.6f;
    ASSERT_TRUE(d3d_pipelines.nebula_half_size);
    // Its near face from x = 160 + 160 (0.3 -+ 5) / 40 = 141.2 to 181.2, off the 2-pixel grid.
    AddBox(0.3f, 0, 60, 20);
    const uint64_t unbound = gpu_counters().feedback_unbound;
    ASSERT_EQ(Present(), 1);
    EXPECT_EQ(gpu_counters().feedback_unbound, unbound) << "a pass sampled the depth it bound";
    const std::vector<float> depth = Depths();
    const std::vector<float> nebula = Floats(g_d3d.nebula_target);
    const int hw = int(gpu_texture_width(g_d3d.nebula_target));
    ASSERT_EQ(hw, 160);
    March m;
    m.eye = {scene_->camera_position[0], scene_->camera_position[1], scene_->camera_position[2]};
    m.time = float(win32_get_tick_count() % 100000u) * 0.001f;
    int stopped_at_the_box = 0;
    // Across the box's row, both edges, and a few pixels of open space.
    std::vector<std::pair<int, int>> pixels;
    for (int hx = 64; hx < 96; ++hx)
        pixels.push_back({hx, 60});
    for (int hx : {3, 41, 80, 122, 157})
        pixels.push_back({hx, 20});
    for (const auto& [hx, hy] : pixels) {
        float nearest = 0;
        for (int k = 0; k < 4; ++k)
            nearest = std::max(nearest, depth[size_t(hy * 2 + k / 2) * kW + hx * 2 + k % 2]);
        const float gx = (float(hx) + 0.5f) * 2, gy = (float(hy) + 0.5f) * 2 / 1.2f;
        V3 L;
        float T;
        NebulaMarch(m, Ray(gx, gy), Surface(nearest, gx, gy), float(hx) + 0.5f, float(hy) + 0.5f,
                    &L, &T);
        const float* got = &nebula[(size_t(hy) * hw + hx) * 4];
        SCOPED_TRACE(testing::Message()
                     << "half pixel " << hx << "," << hy << " depth " << nearest);
        EXPECT_NEAR(got[3], T, 0.02f + 0.05f * (1 - T));
        EXPECT_NEAR(got[0], L.x, 0.003f + 0.08f * L.x);
        EXPECT_NEAR(got[2], L.z, 0.003f + 0.08f * L.z);
        // Where the block's own pixel shows the sky but its block reaches the box.
        stopped_at_the_box += nearest > 0 && depth[size_t(hy * 2) * kW + hx * 2] == 0.0f;
    }
    EXPECT_GT(stopped_at_the_box, 0) << "some blocks straddle the box's edge";
    // The box hides the nebula behind it; the sky around it sees far into it.
    const float* on_box = &nebula[(size_t(60) * hw + 80) * 4];
    const float* beside = &nebula[(size_t(60) * hw + 10) * 4];
    EXPECT_GT(on_box[3], beside[3] + 0.05f) << on_box[3] << " " << beside[3];
}

// At full size the nebula is blended into the scene target: the scene without it, times the
// transmittance, plus the light, per pixel of the sky.
TEST_F(Effects, TheFullSizeNebulaBlendsItsMarchIntoTheScene) {
    setenv("SR1_PRISM_NEBULA_HALF", "0", 1);
    Start();
    ASSERT_FALSE(d3d_pipelines.nebula_half_size);
    PlaceInTheNebula();
    ASSERT_EQ(Present(), 1);
    const std::vector<float> before = Floats(g_d3d.scene_target);
    d3d_pipelines.tuning.nebula_strength = 1;
    const uint64_t unbound = gpu_counters().feedback_unbound;
    ASSERT_EQ(Present(), 1);
    EXPECT_EQ(gpu_counters().feedback_unbound, unbound) << "a pass sampled the depth it bound";
    const std::vector<float> after = Floats(g_d3d.scene_target);
    March m;
    m.eye = {scene_->camera_position[0], scene_->camera_position[1], scene_->camera_position[2]};
    m.time = float(win32_get_tick_count() % 100000u) * 0.001f;
    float darkest = 1;
    for (int y : {10, 77, 120, 203})
        for (int x : {5, 64, 160, 161, 250, 318}) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const float gx = float(x) + 0.5f, gy = (float(y) + 0.5f) / 1.2f;
            V3 L;
            float T;
            NebulaMarch(m, Ray(gx, gy), std::numeric_limits<float>::max(), float(x) + 0.5f,
                        float(y) + 0.5f, &L, &T);
            darkest = std::min(darkest, T);
            const size_t at = (size_t(y) * kW + x) * 4;
            const float want[3] = {before[at] * T + L.x, before[at + 1] * T + L.y,
                                   before[at + 2] * T + L.z};
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(after[at + c], want[c], 0.004f + 0.08f * want[c]) << "channel " << c;
        }
    EXPECT_LT(darkest, 0.8f) << "the nebula is thick enough to see";
}

// The dust's 1200 motes, placed by its hash in the 2400-unit cell around the camera, each a
// 1.3-pixel square (the camera at rest) of its brightness where the game's projection puts it:
// the scene with the dust less the scene without it holds exactly the motes' light.
TEST_F(Effects, DustMotesShowWhereTheirHashPutsThemAndNowhereElse) {
    Start();
    scene_->camera_position[0] = -5000.5f;
    scene_->camera_position[1] = 7300.25f;
    scene_->camera_position[2] = 12345;
    ASSERT_EQ(Present(), 1);
    const std::vector<float> before = Floats(g_d3d.scene_target);
    d3d_pipelines.tuning.dust = 1;
    ASSERT_EQ(Present(), 1);
    const std::vector<float> after = Floats(g_d3d.scene_target);
    float cell[3];
    d3d_dust_eye_cell(scene_->camera_position, 2400, cell);
    std::vector<float> predicted(size_t(kW) * kH, 0.0f);
    std::vector<int> covers(size_t(kW) * kH, 0);
    int motes = 0;
    for (uint32_t i = 0; i < 1200; ++i) {
        const float r[3] = {DustHash(i, 1338978865u, 437749296u),
                            DustHash(i, 2775445113u, 3639132858u),
                            DustHash(i, 3393038985u, 3830943992u)};
        float p[3];
        for (int k = 0; k < 3; ++k) {
            const float v = 0.5f - cell[k] / 2400 + r[k];
            p[k] = (v - std::floor(v) - 0.5f) * 2400;
        }
        if (p[2] < 1.5f) continue;
        const float distance = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const float b = (0.35f + 0.65f * r[0]) * 0.6f * d3d_smoothstep(40, 140, distance) *
                        (1 - d3d_smoothstep(768, 1200, distance));
        const float px = 160 + 160 * p[0] / p[2], py = (100 + 160 * p[1] / p[2]) * 1.2f;
        for (int y = int(std::floor(py - 0.65f)); y <= int(py + 0.65f); ++y)
            for (int x = int(std::floor(px - 0.65f)); x <= int(px + 0.65f); ++x) {
                if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                if (std::fabs(cx - px) >= 0.65f || std::fabs(cy - py) >= 0.65f) continue;
                predicted[size_t(y) * kW + x] += (1 - std::fabs(cy - py) / 0.65f) * b;
                ++covers[size_t(y) * kW + x];
                // Pixel centres near a square's edge may fall either side.
                if (0.65f - std::fabs(cx - px) < 0.02f || 0.65f - std::fabs(cy - py) < 0.02f)
                    covers[size_t(y) * kW + x] += 100;
            }
        motes += b > 0.05f && px >= 0 && px < kW && py >= 0 && py < kH;
    }
    EXPECT_GT(motes, 40) << "enough motes in view to tell";
    int lit = 0, checked = 0;
    for (size_t k = 0; k < predicted.size(); ++k) {
        const float got = after[k * 4 + 2] - before[k * 4 + 2]; // blue: 1.0 x v
        if (covers[k] >= 100) continue;
        lit += got > 0.01f;
        if (covers[k] == 0) {
            EXPECT_LT(got, 0.004f) << "pixel " << k % kW << "," << k / kW << " lit by no mote";
            continue;
        }
        ++checked;
        EXPECT_NEAR(got, predicted[k], 0.004f + 0.02f * predicted[k])
            << "pixel " << k % kW << "," << k / kW;
        EXPECT_NEAR(after[k * 4] - before[k * 4], 0.72f * predicted[k],
                    0.004f + 0.02f * predicted[k]);
    }
    EXPECT_GT(lit, 40);
    EXPECT_GT(checked, lit / 2);
}

// The bright pass into the quarter-size bloom target: each texel the average of the four linear
// samples at one scene texel's offsets around it, weighted by the knee of its largest channel.
TEST_F(Effects, TheBrightPassMatchesItsReferenceAtChosenTexels) {
    Start();
    std::vector<uint16_t> halves(size_t(kW) * kH * 4);
    auto value = [](int x, int y, int c) {
        const float base = 0.25f + 0.5f * float(x) / kW + 0.2f * float(y) / kH + 0.1f * float(c);
        return ((x / 7 + y / 5) % 9 == 0) ? base * 6.0f : base;
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c)
                halves[(size_t(y) * kW + x) * 4 + c] = ToHalf(c == 3 ? 1.0f : value(x, y, c));
    ASSERT_EQ(gpu_write_texture(g_d3d.scene_target, 0, 0, 0, kW, kH, halves.data(), kW * 8),
              GpuStatus::ok);
    const float grade[3] = {1, 1, 1};
    const D3dPostConstants k = d3d_post_constants(d3d_pipelines.tuning, grade, kW, kH);
    ASSERT_TRUE(
        d3d_post_pass(0, g_d3d.bloom_a, kW / 4, kH / 4, D3D_SLOT_SCENE, k, d3d_pipelines.bloom));
    gpu_end_pass();
    const std::vector<float> bloom = Floats(g_d3d.bloom_a);
    // The scene as stored (halves), sampled linearly with clamping.
    auto stored = [&](int x, int y, int c) {
        x = std::clamp(x, 0, kW - 1);
        y = std::clamp(y, 0, kH - 1);
        uint16_t h = halves[(size_t(y) * kW + x) * 4 + c];
        const uint32_t bits = uint32_t(h & 0x8000u) << 16 |
                              (uint32_t((h >> 10) & 0x1F) - 15 + 127) << 23 |
                              uint32_t(h & 0x3FF) << 13;
        float f;
        std::memcpy(&f, &bits, 4);
        return double(f);
    };
    auto sample = [&](double u, double v, int c) {
        const double tx = u * kW - 0.5, ty = v * kH - 0.5;
        const int x0 = int(std::floor(tx)), y0 = int(std::floor(ty));
        const double fx = tx - x0, fy = ty - y0;
        return (stored(x0, y0, c) * (1 - fx) + stored(x0 + 1, y0, c) * fx) * (1 - fy) +
               (stored(x0, y0 + 1, c) * (1 - fx) + stored(x0 + 1, y0 + 1, c) * fx) * fy;
    };
    int kept = 0, dropped = 0;
    for (int qy = 0; qy < kH / 4; qy += 3)
        for (int qx = 0; qx < kW / 4; qx += 5) {
            const double u = (qx + 0.5) / (kW / 4), v = (qy + 0.5) / (kH / 4);
            double c[3];
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = (sample(u - 1.0 / kW, v - 1.0 / kH, ch) +
                         sample(u + 1.0 / kW, v - 1.0 / kH, ch) +
                         sample(u - 1.0 / kW, v + 1.0 / kH, ch) +
                         sample(u + 1.0 / kW, v + 1.0 / kH, ch)) /
                        4;
            const double w = BrightWeight(std::max({c[0], c[1], c[2]}), 0.9);
            const float* got = &bloom[(size_t(qy) * (kW / 4) + qx) * 4];
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(got[ch], c[ch] * w, 2e-3 + 4e-3 * c[ch] * w)
                    << "texel " << qx << "," << qy << " channel " << ch;
            kept += w > 0.3;
            dropped += w < 0.05;
        }
    EXPECT_GT(kept, 0);
    EXPECT_GT(dropped, 0);
}

// Bloom spreads an explosion's light onto the space around it and changes nothing far from it;
// with SR1_PRISM_BLOOM=0 the composite is the scene alone.
TEST_F(Effects, BloomHaloesAnExplosionOnlyWhenItIsOn) {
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
    scene_->explosion_count = 1;
    ASSERT_EQ(Present(), 1);
    const std::vector<uint32_t> plain = BackBuffer();
    d3d_pipelines.tuning.bloom = 0.6f;
    ASSERT_EQ(Present(), 1);
    const std::vector<uint32_t> bloomed = BackBuffer();
    auto luma = [](uint32_t c) { return int(c >> 16 & 0xFF) + int(c >> 8 & 0xFF) + int(c & 0xFF); };
    const size_t centre = size_t(120) * kW + 160;
    EXPECT_GT(luma(plain[centre]), 400) << std::hex << plain[centre];
    // Just outside the fire, the halo.
    int haloed = 0;
    for (int x = 196; x < 230; ++x) {
        const size_t at = size_t(120) * kW + x;
        if (luma(plain[at]) < 200) haloed += luma(bloomed[at]) > luma(plain[at]) + 6;
    }
    EXPECT_GT(haloed, 5);
    // Far below it only a star's own bloom may change a pixel.
    int same = 0;
    for (int y = 200; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            same += bloomed[size_t(y) * kW + x] == plain[size_t(y) * kW + x];
    EXPECT_GT(same, 40 * kW * 9 / 10);
}

// A HUD line drawn crisp in its colour with a glow beside it, by the HUD shader's distance at
// each pixel; and a glyph whose ink spans its cap height above its baseline.
TEST_F(Effects, TheHudDrawsALineWithItsGlowAndAGlyphOnItsBaseline) {
    Start();
    ASSERT_NE(g_d3d.hud_pipeline, nullptr);
    d3d_hud_clear();
    d3d_hud_add_line(40, 50, 140, 50, 2, 0x40C020);
    d3d_hud_add_glyph('H', 250, 150, 20, 0xFFFFFF);
    d3d_submit_space_scene(nullptr, 0, nullptr); // over the back buffer's black
    ASSERT_EQ(d3d_present_frame(reinterpret_cast<const uint8_t*>(frame_.data()), 160, 100), 1);
    const std::vector<uint32_t> out = BackBuffer();
    // Window pixels: the line from x 40 to 140 at y 60, half width 1 x 1.2, glow 0.8 x 1.2.
    const float colour[3] = {0x40 / 255.0f, 0xC0 / 255.0f, 0x20 / 255.0f};
    const float hw = 1.2f, glow = 0.96f, half_length = 50;
    for (const auto& [x, y] :
         {std::pair{90, 60}, {90, 61}, {90, 62}, {90, 58}, {45, 63}, {141, 60}, {143, 61}}) {
        const float u = float(x) + 0.5f - 90, v = float(y) + 0.5f - 60;
        const float d = std::hypot(std::max(std::fabs(u) - half_length, 0.0f), v);
        const float coverage = std::clamp(hw + 0.5f - d, 0.0f, 1.0f);
        const float halo = std::exp(-d * d / (glow * glow));
        float b[3], top = 0, bottom = 1;
        for (int c = 0; c < 3; ++c) {
            b[c] = std::clamp(1.6f * colour[c] + 0.08f, 0.0f, 1.0f);
            top = std::max(top, b[c]);
            bottom = std::min(bottom, b[c]);
        }
        const float strength = (1 - coverage) * 0.35f * halo * (0.3f + 0.7f * (top - bottom) / top);
        const uint32_t got = out[size_t(y) * kW + x];
        for (int c = 0; c < 3; ++c) {
            const float want = (b[c] + (1 - b[c]) * 0.2f) * coverage + b[c] * strength;
            EXPECT_NEAR(float(got >> (16 - 8 * c) & 0xFF), want * 255, 2.0f)
                << "pixel " << x << "," << y << " channel " << c;
        }
    }
    // 'H': ink from the cap height above the baseline (y 150 - 20 = 130) down to it, window rows
    // x 1.2.
    int ink_top = kH, ink_bottom = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 230; x < 270; ++x)
            if ((out[size_t(y) * kW + x] & 0xFF) > 128) {
                ink_top = std::min(ink_top, y);
                ink_bottom = std::max(ink_bottom, y);
            }
    EXPECT_NEAR(ink_top, 130 * 1.2, 1.5);
    EXPECT_NEAR(ink_bottom + 1, 150 * 1.2, 1.5);
}

// SR1_PRISM_NEBULA_TRACE: the nebula at the camera, at most once a second of the clock.
TEST_F(Effects, TheTraceSaysTheNebulaAtTheCameraOnceASecond) {
    setenv("SR1_PRISM_NEBULA_TRACE", "1", 1);
    Start();
    PlaceInTheNebula();
    d3d_pipelines.tuning.nebula_strength = 0.5f;
    testing::internal::CaptureStderr();
    ASSERT_EQ(Present(), 1);
    ASSERT_EQ(Present(), 1);
    clock_reset_for_test(1, 123456 + 999);
    ASSERT_EQ(Present(), 1);
    clock_reset_for_test(1, 123456 + 1000);
    ASSERT_EQ(Present(), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    g_d3d.scene = *scene_;
    float tint[3];
    d3d_nebula_tint(3000, 98.05f, tint);
    char line[200];
    std::snprintf(
        line, sizeof line, "nebula: eye %.0f %.0f %.0f, density %.2f, tint %.2f %.2f %.2f\n",
        scene_->camera_position[0], scene_->camera_position[1], scene_->camera_position[2],
        d3d_nebula_density(3000, 98.05f) * 0.5f, tint[0], tint[1], tint[2]);
    EXPECT_EQ(log, std::string(line) + line);
}

} // namespace
