// The shaders' shared functions against CPU references, on small targets read back:
// the noise (hash13, value noise, both fbm, the nebula density), the dust's integer hash, and
// the post passes (bright-pass knee, blur weights, filmic composite) through the real program.
#include "tests/render/gpu_fixture.h"

#include "render/d3d_effects.h"
#include "render/d3d_noise.h"
#include "render/d3d_pipelines.h"
#include "render/gpu_shaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// ---------------------------------------------------------------------------------------------
// CPU references of the functions only the shaders run

float dust_hash(uint32_t i, uint32_t m, uint32_t a) {
    uint32_t x = i * m + a;
    x ^= x >> ((x >> 28) + 4);
    x *= 277803737u;
    return float((x >> 22) ^ (x & 0xFFFFFFu)) / 16777216.0f;
}

double bright_weight(double b, double threshold) {
    const double knee = threshold / 2;
    const double q = std::clamp(b - threshold + knee, 0.0, 2 * knee);
    return std::max(q * q / (4 * knee + 0.0001), b - threshold) / std::max(b, 0.0001);
}

double filmic(double c) {
    return std::clamp(c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
}

const double kBlurOffsets[5] = {0, 1.5, 3, 4.5, 6};
const double kBlurWeights[5] = {0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216};

// A linear sample of a row of texels at texel-space position u (texel centres at i + 0.5),
// clamped at the ends.
double linear_sample(const std::vector<double>& row, double u) {
    const double t = u - 0.5;
    const double i = std::floor(t);
    const double f = t - i;
    auto at = [&](double k) { return row[size_t(std::clamp(k, 0.0, double(row.size() - 1)))]; };
    return at(i) * (1 - f) + at(i + 1) * f;
}

// The renderer's post constants at the tuning's defaults.
struct PostConstants : D3dPostConstants {
    PostConstants() {
        bloom_strength = 0.6f;
        exposure = 1.25f;
    }
};
static_assert(sizeof(PostConstants) == 12 * 4);

struct ProbeConstants {
    uint32_t function;
    float scale;
    float offset[2];
};

class ShaderReference : public GpuSuite {
  protected:
    // The post programs as the renderer builds them, kept in its pipeline set.
    static void SetUpTestSuite() {
        if (!open(true)) return;
        D3dPipelineSet& s = d3d_pipelines;
        s.post_root = d3d_post_root_signature(12, 2, "post");
        s.bloom = d3d_post_pipeline(s.post_root, "post.vert", "post.frag", GpuFormat::rgba16f,
                                    GpuBlendFactor::zero, "CreateGraphicsPipelineState (bloom)");
        s.composite =
            d3d_post_pipeline(s.post_root, "post.vert", "post.frag", GpuFormat::bgra8,
                              GpuBlendFactor::zero, "CreateGraphicsPipelineState (composite)");
    }
    static void TearDownTestSuite() {
        d3d_release_pipelines();
        close();
    }

    // A target cleared to one colour.
    static GpuTexture* flat(uint32_t w, uint32_t h, const float rgba[4]) {
        GpuTexture* t = test_texture(w, h, GpuFormat::rgba16f);
        GpuPassDesc pass;
        pass.color = t;
        pass.clear_color = true;
        std::copy(rgba, rgba + 4, pass.clear_rgba);
        EXPECT_EQ(gpu_begin_pass(pass), GpuStatus::ok) << gpu_error();
        gpu_end_pass();
        return t;
    }

    static void post_pass(D3dPipeline* pipeline, GpuTexture* target, GpuTexture* source,
                          GpuTexture* bloom, const PostConstants& c) {
        GpuPassDesc pass;
        pass.color = target;
        ASSERT_EQ(gpu_begin_pass(pass), GpuStatus::ok) << gpu_error();
        ASSERT_EQ(d3d_set_pipeline(pipeline), GpuStatus::ok) << gpu_error();
        ASSERT_EQ(d3d_set_root_constants(0, &c, 12), GpuStatus::ok) << gpu_error();
        ASSERT_EQ(d3d_set_srv(0, source), GpuStatus::ok);
        ASSERT_EQ(d3d_set_srv(1, bloom), GpuStatus::ok);
        ASSERT_EQ(gpu_draw(GpuTopology::triangles, 3, 0), GpuStatus::ok) << gpu_error();
        gpu_end_pass();
    }
};

// Each probe function over a 16 x 16 target against its CPU reference, within its tolerance.
TEST_F(ShaderReference, NoiseAndHashesMatchTheirCpuReferences) {
    const std::string probe = source_file("tests/render/probe.frag");
    GpuProgram* program = test_program(probe.c_str(), "Probe");
    GpuPipeline* pipeline = test_pipeline(program, GpuFormat::rgba16f);
    GpuTexture* target = test_texture(16, 16, GpuFormat::rgba16f);
    struct Case {
        const char* name;
        uint32_t function;
        float scale, offset_x, offset_y;
        float (*reference)(D3dVec3 p, uint32_t index);
        // hash13's last step takes the fraction of a product of some thousands, where the GPU's
        // own rounding (fused multiply-adds) moves a pixel now and then by a few float steps of
        // 1/1024; the noise blends such values and the density scales them up. A wrong constant
        // or step moves the mean, which stays near 1e-4.
        double tolerance;
        double mean_tolerance;
        bool wraps; // compared on the circle, as a fraction near 0 may come out near 1
    };
    const Case cases[] = {
        {"hash13", 0, 1.37f, 0.5f, -3.2f, [](D3dVec3 p, uint32_t) { return d3d_hash13(p); }, 5e-3,
         5e-4, true},
        {"value noise", 1, 0.173f, 2.1f, 5.3f,
         [](D3dVec3 p, uint32_t) { return d3d_value_noise(p); }, 3e-3, 5e-4, false},
        {"fbm", 2, 0.21f, -4.0f, 7.0f, [](D3dVec3 p, uint32_t) { return d3d_fbm(p); }, 2e-3, 5e-4,
         false},
        {"dust hash", 3, 1, 0, 0,
         [](D3dVec3, uint32_t i) { return dust_hash(i, 2775445113u, 3639132858u); }, 1e-5, 1e-5,
         false},
        {"nebula density", 4, 0.9f, 31.0f, 12.0f,
         [](D3dVec3 p, uint32_t) { return d3d_nebula_density_at(p); }, 2e-2, 1e-3, false},
        {"sky fbm", 5, 0.31f, 3.0f, -1.0f, [](D3dVec3 p, uint32_t) { return d3d_sky_fbm(p, 5); },
         2e-3, 5e-4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuPassDesc pass;
        pass.color = target;
        ASSERT_EQ(gpu_begin_pass(pass), GpuStatus::ok) << gpu_error();
        ASSERT_EQ(gpu_set_pipeline(pipeline), GpuStatus::ok) << gpu_error();
        const ProbeConstants k{c.function, c.scale, {c.offset_x, c.offset_y}};
        ASSERT_EQ(gpu_set_constants(0, &k, 4), GpuStatus::ok);
        ASSERT_EQ(gpu_draw(GpuTopology::triangles, 3, 0), GpuStatus::ok) << gpu_error();
        gpu_end_pass();
        const std::vector<float> px = read_floats(target, 4);
        double worst = 0, total_diff = 0, spread_min = 1e9, spread_max = -1e9;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                const float fx = float(x), fy = float(y);
                const D3dVec3 p{fx * c.scale + c.offset_x, fy * c.scale + c.offset_y,
                                fx * 0.37f - fy * 0.61f};
                const double expected = c.reference(p, y * 16 + x);
                const float* v = &px[(y * 16 + x) * 4];
                const double got = double(v[0]) + double(v[1]) / 256.0;
                double diff = std::fabs(got - expected);
                if (c.wraps) diff = std::min(diff, 1.0 - diff);
                worst = std::max(worst, diff);
                total_diff += diff;
                spread_min = std::min(spread_min, expected);
                spread_max = std::max(spread_max, expected);
            }
        EXPECT_LE(worst, c.tolerance);
        EXPECT_LE(total_diff / 256, c.mean_tolerance);
        // The region shows the function varying, not a flat stretch.
        EXPECT_GT(spread_max - spread_min, 0.1);
    }
    gpu_destroy_texture(target);
    gpu_destroy_pipeline(pipeline);
    gpu_destroy_program(program);
}

TEST_F(ShaderReference, BrightPassKeepsWhatIsAboveTheKnee) {
    // Below the knee, inside it, above it.
    const float colours[][4] = {
        {0.3f, 0.2f, 0.1f, 1}, {0.8f, 0.4f, 0.2f, 1}, {2.0f, 1.0f, 0.5f, 1}};
    GpuTexture* target = test_texture(2, 2, GpuFormat::rgba16f);
    for (const auto& c : colours) {
        SCOPED_TRACE(testing::Message() << "colour " << c[0] << " " << c[1] << " " << c[2]);
        GpuTexture* source = flat(8, 8, c);
        PostConstants k;
        k.mode = 0;
        k.texel[0] = k.texel[1] = 1.0f / 8;
        post_pass(d3d_pipelines.bloom, target, source, source, k);
        const std::vector<float> px = read_floats(target, 4);
        const double w = bright_weight(std::max({c[0], c[1], c[2]}), 0.9);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(px[ch], c[ch] * w, 2e-3 + 1e-3 * c[ch] * w);
        EXPECT_EQ(px[3], 1.0f);
        gpu_destroy_texture(source);
    }
    gpu_destroy_texture(target);
}

TEST_F(ShaderReference, BlurSpreadsOneTexelByTheNineTapWeights) {
    // A horizontal blur of a row and a vertical blur of a column, each holding one lit texel.
    for (uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        const uint32_t w = mode == 1 ? 32 : 1, h = mode == 1 ? 1 : 32;
        GpuTexture* source = test_texture(w, h, GpuFormat::rgba8, false);
        std::vector<uint8_t> pixels(32 * 4, 0);
        pixels[16 * 4] = 255;
        ASSERT_EQ(gpu_write_texture(source, 0, 0, 0, w, h, pixels.data(), w * 4), GpuStatus::ok);
        GpuTexture* target = test_texture(w, h, GpuFormat::rgba16f);
        PostConstants k;
        k.mode = mode;
        k.texel[0] = 1.0f / w;
        k.texel[1] = 1.0f / h;
        post_pass(d3d_pipelines.bloom, target, source, source, k);
        const std::vector<float> px = read_floats(target, 4);
        std::vector<double> row(32, 0.0);
        row[16] = 1.0;
        double total = 0;
        for (int i = 0; i < 32; ++i) {
            double expected = 0;
            for (int t = 0; t < 5; ++t) {
                const double u = i + 0.5;
                expected += kBlurWeights[t] * linear_sample(row, u + kBlurOffsets[t]);
                if (t) expected += kBlurWeights[t] * linear_sample(row, u - kBlurOffsets[t]);
            }
            // Filtering weights are fixed point in the driver: a step of 1/256 a tap.
            EXPECT_NEAR(px[i * 4], expected, 3e-3) << "texel " << i;
            total += px[i * 4];
        }
        EXPECT_NEAR(total, 1.0, 5e-3); // the weights keep the light
        EXPECT_NEAR(px[16 * 4], kBlurWeights[0], 3e-3);
        gpu_destroy_texture(target);
        gpu_destroy_texture(source);
    }
}

TEST_F(ShaderReference, CompositeFollowsTheFilmicCurveSaturationAndVignette) {
    const float colours[][4] = {
        {0.05f, 0.1f, 0.2f, 1}, {0.5f, 0.4f, 0.3f, 1}, {4.0f, 2.0f, 1.0f, 1}};
    const float glow[4] = {0.2f, 0.1f, 0.05f, 1};
    GpuTexture* bloom = flat(4, 4, glow);
    GpuTexture* target = test_texture(4, 4, GpuFormat::bgra8);
    for (const auto& c : colours) {
        SCOPED_TRACE(testing::Message() << "colour " << c[0] << " " << c[1] << " " << c[2]);
        GpuTexture* source = flat(4, 4, c);
        PostConstants k;
        k.mode = 3;
        k.grade[0] = 1.1f;
        k.grade[2] = 0.9f;
        post_pass(d3d_pipelines.composite, target, source, bloom, k);
        const std::vector<uint8_t> px = read_bytes(target);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                double v[3];
                for (int ch = 0; ch < 3; ++ch)
                    v[ch] = filmic((c[ch] + glow[ch] * 0.6) * 1.25 * k.grade[ch]);
                const double luma = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
                const double du = (x + 0.5) / 4 - 0.5, dv = (y + 0.5) / 4 - 0.5;
                const double fade = 1 - 2 * 0.35 * (du * du + dv * dv);
                const uint8_t* p = &px[(y * 4 + x) * 4];
                for (int ch = 0; ch < 3; ++ch) {
                    const double s = std::clamp((luma + (v[ch] - luma) * 1.1) * fade, 0.0, 1.0);
                    const double expected = std::pow(s, 1 / 2.2) * 255;
                    EXPECT_NEAR(p[2 - ch], expected, 1.5)
                        << "pixel " << x << "," << y << " channel " << ch;
                }
                EXPECT_EQ(p[3], 255);
            }
        gpu_destroy_texture(source);
    }
    gpu_destroy_texture(target);
    gpu_destroy_texture(bloom);
}

} // namespace
