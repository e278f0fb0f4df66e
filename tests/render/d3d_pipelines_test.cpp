// The renderer's pipeline table: built in start-up order from the embedded shaders, released to
// nothing, failures reported by their operation names, the optional pipelines and the tuning they
// read, the placeholder geometry, and two pipelines drawn for their constant layouts.
#include "render/d3d_pipelines.h"

#include "tests/render/gpu_fixture.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

bool create_all() {
    const bool ok = d3d_create_presenter_pipeline() && d3d_create_mesh_pipelines() &&
                    d3d_create_billboard_pipeline() && d3d_create_sky_pipeline() &&
                    d3d_create_post_pipelines();
    if (ok) d3d_create_dust_pipeline();
    return ok;
}

class D3dPipelines : public GpuSuite {
  protected:
    void TearDown() override {
        d3d_release_pipelines();
        GpuSuite::TearDown();
    }
};

TEST_F(D3dPipelines, TheWholeSetBuildsAndReleasesToNothing) {
    ScopedEnv half("SR1_PRISM_NEBULA_HALF", nullptr);
    const uint64_t before = gpu_counters().live_objects;
    ASSERT_TRUE(create_all());
    const D3dPipelineSet& s = d3d_pipelines;
    for (const D3dPipeline* p :
         {s.presenter, s.mesh, s.mesh_back_buffer, s.billboard, s.sky, s.explosion, s.bloom,
          s.composite, s.nebula, s.nebula_half, s.nebula_up, s.backdrop, s.dust})
        ASSERT_NE(p, nullptr);
    EXPECT_STREQ(s.mesh_back_buffer->name, "CreateGraphicsPipelineState (mesh, back buffer)");
    EXPECT_TRUE(s.nebula_half_size);
    EXPECT_EQ(gpu_buffer_size(s.mesh_vertices), kPlaceholderVertexCount * kModelVertexBytes);
    EXPECT_EQ(gpu_texture_width(s.sprite_atlas), 2048u);
    EXPECT_EQ(gpu_texture_format(s.sprite_atlas), GpuFormat::r8);
    EXPECT_EQ(gpu_texture_width(s.palette), 256u);
    EXPECT_EQ(gpu_texture_height(s.palette), 1u);
    EXPECT_EQ(gpu_staging_size(s.staging), kGpuStagingBytes);
    EXPECT_EQ(gpu_buffer_size(s.billboard_vertices), kBillboardVertexBufferBytes);
    EXPECT_FLOAT_EQ(s.tuning.exposure, 1.25f);
    d3d_release_pipelines();
    EXPECT_EQ(gpu_counters().live_objects, before);
    EXPECT_EQ(d3d_pipelines.presenter, nullptr);
}

TEST_F(D3dPipelines, TuningAndTheHalfSizeNebulaFollowTheEnvironment) {
    struct Case {
        const char* half;
        const char* exposure;
        const char* strength;
        bool half_size;
        float expect_exposure, expect_strength;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true, 1.25f, 1.0f},
        {"0", "-1", "0", false, 1.25f, 0.0f},  // exposure only when above 0
        {"01", "2", "abc", false, 2.0f, 0.0f}, // any value starting with '0'; text is 0
        {"1", "0.5", "0.3", true, 0.5f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "half " << (c.half ? c.half : "unset"));
        ScopedEnv half("SR1_PRISM_NEBULA_HALF", c.half);
        ScopedEnv exposure("SR1_PRISM_EXPOSURE", c.exposure);
        ScopedEnv strength("SR1_PRISM_NEBULA_STRENGTH", c.strength);
        ASSERT_TRUE(d3d_create_post_pipelines());
        EXPECT_EQ(d3d_pipelines.nebula_half_size, c.half_size);
        EXPECT_FLOAT_EQ(d3d_pipelines.tuning.exposure, c.expect_exposure);
        EXPECT_FLOAT_EQ(d3d_pipelines.tuning.nebula_strength, c.expect_strength);
        d3d_release_pipelines();
    }
}

TEST_F(D3dPipelines, AFailedCreationEndsItsStepUnderItsOperationName) {
    struct Case {
        std::function<bool()> create;
        const char* message;
    };
    const Case cases[] = {
        {d3d_create_presenter_pipeline, "Direct3D 12: CreateRootSignature failed ("},
        {d3d_create_mesh_pipelines, "Direct3D 12: CreateRootSignature (mesh) failed ("},
        {d3d_create_billboard_pipeline,
         "Direct3D 12: billboard failed (glGenSamplers (point clamp)"},
        {d3d_create_sky_pipeline, "Direct3D 12: CreateGraphicsPipelineState (sky) failed ("},
        {d3d_create_post_pipelines, "Direct3D 12: post failed ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        d3d_release_pipelines();
        gpu_inject_fault(GpuFault::create);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.create());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_NE(log.find("(injected)"), std::string::npos) << log;
    }
    // The dust is optional: without it the rest stands.
    d3d_release_pipelines();
    gpu_inject_fault(GpuFault::create);
    testing::internal::CaptureStderr();
    d3d_create_dust_pipeline();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(d3d_pipelines.dust, nullptr);

    testing::internal::CaptureStderr();
    D3dRootSignatureDesc bad;
    bad.srv_count = 1;
    bad.unit_count = 1;
    bad.unit_srv[0] = 1;
    EXPECT_EQ(d3d_create_root_signature(bad, "broken"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Direct3D 12: broken root signature: a sampler reads past the table\n");
}

TEST(D3dPlaceholder, TheDartAndTheBoxCarryTheirFaceNormals) {
    float v[kPlaceholderVertexCount * 8];
    d3d_placeholder_vertices(v);
    EXPECT_EQ(kDartFirstVertex + kDartVertexCount, kBoxFirstVertex);
    EXPECT_EQ(kBoxFirstVertex + kBoxVertexCount, kPlaceholderVertexCount);
    EXPECT_FLOAT_EQ(v[2], 1.0f); // the first vertex is the nose
    for (uint32_t t = 0; t < kPlaceholderVertexCount / 3; ++t) {
        SCOPED_TRACE(testing::Message() << "triangle " << t);
        const float* a = v + t * 24;
        const float* b = a + 8;
        const float* c = a + 16;
        for (int k = 3; k < 6; ++k) { // one normal on all three vertices
            EXPECT_EQ(a[k], b[k]);
            EXPECT_EQ(a[k], c[k]);
        }
        double length = 0, along_ab = 0, along_ac = 0;
        for (int k = 0; k < 3; ++k) {
            length += a[3 + k] * a[3 + k];
            along_ab += a[3 + k] * (b[k] - a[k]);
            along_ac += a[3 + k] * (c[k] - a[k]);
        }
        EXPECT_GT(length, 1e-4);
        EXPECT_NEAR(along_ab, 0, 1e-6);
        EXPECT_NEAR(along_ac, 0, 1e-6);
        EXPECT_EQ(a[6], 0.0f);
        EXPECT_EQ(a[7], 0.0f);
        if (t >= kBoxFirstVertex / 3) { // box faces point along an axis
            int zeros = 0;
            for (int k = 3; k < 6; ++k)
                zeros += a[k] == 0.0f;
            EXPECT_EQ(zeros, 2);
            for (const float* p : {a, b, c}) {
                EXPECT_FLOAT_EQ(std::fabs(p[0]), 0.25f);
                EXPECT_FLOAT_EQ(std::fabs(p[1]), 0.18f);
                EXPECT_FLOAT_EQ(std::fabs(p[2]), 1.0f);
            }
        }
    }
}

TEST_F(D3dPipelines, SkyAndPresenterReadTheirConstantsInTheirFieldOrder) {
    ASSERT_TRUE(d3d_create_presenter_pipeline());
    ASSERT_TRUE(d3d_create_sky_pipeline());
    // The sky with no stars and no nebula is the space colour, linearised.
    GpuTexture* scene = test_texture(4, 4, GpuFormat::rgba16f);
    GpuTexture* depth = test_texture(4, 4, GpuFormat::depth32f);
    GpuPassDesc pass;
    pass.color = scene;
    pass.depth = depth;
    ASSERT_EQ(gpu_begin_pass(pass), GpuStatus::ok) << gpu_error();
    ASSERT_EQ(d3d_set_pipeline(d3d_pipelines.sky), GpuStatus::ok) << gpu_error();
    const float sky[24] = {1,     0,     0,      160,  0,    1,     0,    100, 0, 0, 1, 0.01f,
                           0.01f, -0.6f, -0.01f, 0.5f, 0.5f, 0.25f, 1.0f, 0,   0, 0, 0, 0};
    ASSERT_EQ(d3d_set_root_constants(0, sky, 24), GpuStatus::ok);
    ASSERT_EQ(gpu_draw(GpuTopology::triangles, 3, 0), GpuStatus::ok) << gpu_error();
    gpu_end_pass();
    const std::vector<float> px = read_floats(scene, 4);
    EXPECT_NEAR(px[0], std::pow(0.5, 2.2), 1e-3);
    EXPECT_NEAR(px[1], std::pow(0.25, 2.2), 1e-3);
    EXPECT_NEAR(px[2], 1.0, 1e-3);
    EXPECT_EQ(px[3], 1.0f);

    // The presenter: a 2 x 1 picture over the right half of a 4 x 2 target, point sampled,
    // its alpha kept (not opaque) and blended over the cleared blue.
    GpuTexture* picture = test_texture(2, 1, GpuFormat::bgra8, false);
    const uint8_t pixels[8] = {0, 0, 255, 255, 0, 255, 0, 128}; // red, half green
    ASSERT_EQ(gpu_write_texture(picture, 0, 0, 0, 2, 1, pixels, 8), GpuStatus::ok);
    GpuTexture* target = test_texture(4, 2, GpuFormat::bgra8);
    GpuPassDesc back;
    back.color = target;
    back.clear_color = true;
    back.clear_rgba[2] = 1.0f;
    ASSERT_EQ(gpu_begin_pass(back), GpuStatus::ok);
    ASSERT_EQ(d3d_set_pipeline(d3d_pipelines.presenter), GpuStatus::ok) << gpu_error();
    float quad[24] = {0, 1, 1, -1, 0, 0, 1, 1}; // rect in NDC, uvRect
    ASSERT_EQ(d3d_set_root_constants(0, quad, 24), GpuStatus::ok);
    ASSERT_EQ(d3d_set_srv(0, picture), GpuStatus::ok);
    ASSERT_EQ(gpu_draw(GpuTopology::triangle_strip, 4, 0), GpuStatus::ok) << gpu_error();
    gpu_end_pass();
    const std::vector<uint8_t> out = read_bytes(target);
    for (int y = 0; y < 2; ++y) {
        const uint8_t* row = &out[y * 16];
        EXPECT_EQ(row[0 * 4 + 0], 255); // left half: the cleared blue
        EXPECT_EQ(row[2 * 4 + 2], 255); // red
        EXPECT_EQ(row[2 * 4 + 0], 0);
        EXPECT_NEAR(row[3 * 4 + 1], 128, 1); // green at half alpha over blue
        EXPECT_NEAR(row[3 * 4 + 0], 127, 1);
        EXPECT_EQ(row[3 * 4 + 3], 255); // alpha keeps the destination's
    }
    // More constants than the root signature holds are refused by name.
    EXPECT_EQ(d3d_set_root_constants(0, quad, 25), GpuStatus::failed);
    EXPECT_NE(std::string(gpu_error()).find("SetGraphicsRoot32BitConstants (presenter)"),
              std::string::npos)
        << gpu_error();
    gpu_destroy_texture(target);
    gpu_destroy_texture(picture);
    gpu_destroy_texture(depth);
    gpu_destroy_texture(scene);
}

// Draws a square grey picture (one byte a pixel) through the presenter at `scale` times its
// size, with the pixel-art scaler or point sampled; the output's blue bytes.
std::vector<uint8_t> draw_grey(const std::vector<uint8_t>& grey, int source, int scale,
                               uint32_t pixel_art) {
    GpuTexture* picture = test_texture(source, source, GpuFormat::bgra8, false);
    std::vector<uint8_t> pixels(size_t(source) * source * 4);
    for (size_t i = 0; i < grey.size(); ++i) {
        pixels[i * 4] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = grey[i];
        pixels[i * 4 + 3] = 255;
    }
    EXPECT_EQ(gpu_write_texture(picture, 0, 0, 0, source, source, pixels.data(), source * 4),
              GpuStatus::ok);
    const int out_side = source * scale;
    GpuTexture* target = test_texture(out_side, out_side, GpuFormat::bgra8);
    GpuPassDesc pass;
    pass.color = target;
    EXPECT_EQ(gpu_begin_pass(pass), GpuStatus::ok);
    EXPECT_EQ(d3d_set_pipeline(d3d_pipelines.presenter), GpuStatus::ok) << gpu_error();
    struct {
        float rect[4] = {-1, 1, 1, -1};
        float uv_rect[4] = {0, 0, 1, 1};
        uint32_t use_linear = 0, opaque = 1;
        float top_shift[2] = {0, 0};
        uint32_t pixel_art;
        float scale;
        float source_size[2];
        float shake[4] = {0, 0, 0, 1};
        float shake_frame[4] = {0, 0, 1, 0};
    } quad;
    quad.pixel_art = pixel_art;
    quad.scale = float(scale);
    quad.source_size[0] = quad.source_size[1] = float(source);
    static_assert(sizeof quad == 24 * 4);
    EXPECT_EQ(d3d_set_root_constants(0, &quad, 24), GpuStatus::ok);
    EXPECT_EQ(d3d_set_srv(0, picture), GpuStatus::ok);
    EXPECT_EQ(gpu_draw(GpuTopology::triangle_strip, 4, 0), GpuStatus::ok) << gpu_error();
    gpu_end_pass();
    const std::vector<uint8_t> bgra = read_bytes(target);
    gpu_destroy_texture(target);
    gpu_destroy_texture(picture);
    std::vector<uint8_t> blue(size_t(out_side) * out_side);
    for (size_t i = 0; i < blue.size(); ++i)
        blue[i] = bgra[i * 4];
    return blue;
}

// The pixel-art scaler on a 45-degree staircase at 4x: flat areas keep their colours exactly and
// the staircase becomes the straight edge through it, far closer than point sampling gets.
TEST_F(D3dPipelines, PixelArtScalerTurnsAStaircaseIntoItsDiagonal) {
    ASSERT_TRUE(d3d_create_presenter_pipeline());
    constexpr int kSource = 8, kScale = 4, kOut = kSource * kScale;
    std::vector<uint8_t> grey(kSource * kSource);
    for (int y = 0; y < kSource; ++y)
        for (int x = 0; x < kSource; ++x)
            grey[y * kSource + x] = x + y < kSource ? 0 : 255;
    // The staircase's corners lie on x + y = 8 and 9 (source pixels, continuous); its smooth
    // form is the edge x + y = 8.5 between them.
    auto error_to_line = [&](const std::vector<uint8_t>& out) {
        double error = 0;
        for (int y = 0; y < kOut; ++y)
            for (int x = 0; x < kOut; ++x) {
                const double d = ((x + 0.5) + (y + 0.5)) / kScale - 8.5;
                if (std::fabs(d) < 0.25) continue; // pixels the edge crosses
                error += std::fabs(out[y * kOut + x] - (d < 0 ? 0 : 255));
            }
        return error;
    };
    const std::vector<uint8_t> point = draw_grey(grey, kSource, kScale, 0);
    const std::vector<uint8_t> scaled = draw_grey(grey, kSource, kScale, 1);
    EXPECT_LT(error_to_line(scaled), 0.35 * error_to_line(point)); // 0.28 here
    // Away from the edge the colours stay exact.
    EXPECT_EQ(scaled[0], 0);
    EXPECT_EQ(scaled[(kOut - 1) * kOut + kOut - 1], 255);
    EXPECT_EQ(scaled[2 * kOut + 20], 0);   // source pixel (5, 0): black
    EXPECT_EQ(scaled[30 * kOut + 8], 255); // source pixel (2, 7): white
}

// Two greys count as equal below the equality threshold of 15 in weighted luma (48 x the grey
// level): a two-grey picture 15.6 apart is scaled as the same picture in black and white,
// one 14.5 apart is not.
TEST_F(D3dPipelines, PixelArtScalerTellsColoursApartFromTheEqualityThreshold) {
    ASSERT_TRUE(d3d_create_presenter_pipeline());
    constexpr int kSource = 16, kScale = 4;
    uint32_t seed = 12345;
    std::vector<bool> pattern(kSource * kSource);
    for (size_t i = 0; i < pattern.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        pattern[i] = (seed >> 16) % 3 == 0;
    }
    // Each output pixel as the share of the lighter grey, in 16ths.
    auto shares = [&](uint8_t light) {
        std::vector<uint8_t> grey(pattern.size());
        for (size_t i = 0; i < grey.size(); ++i)
            grey[i] = pattern[i] ? light : 0;
        const std::vector<uint8_t> out = draw_grey(grey, kSource, kScale, 1);
        std::vector<int> share(out.size());
        for (size_t i = 0; i < out.size(); ++i)
            share[i] = int(std::lround(out[i] * 16.0 / light));
        return share;
    };
    auto differing = [](const std::vector<int>& a, const std::vector<int>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += std::abs(a[i] - b[i]) > 1;
        return n;
    };
    const std::vector<int> apart = shares(255);
    EXPECT_EQ(differing(shares(83), apart), 0);  // 15.6 apart: as far apart as black and white
    EXPECT_GT(differing(shares(77), apart), 20); // 14.5 apart: the same colour to the rules
}

// A billboard's index 255 is see-through, other indices go through the palette (linearised and
// brightened), and a SKY billboard lies behind everything at depth 0.
TEST_F(D3dPipelines, BillboardsSeeThroughIndex255AndSkyOnesStayBehind) {
    ASSERT_TRUE(d3d_create_billboard_pipeline());
    const D3dPipelineSet& s = d3d_pipelines;
    const uint8_t indices[2] = {5, 255};
    ASSERT_EQ(gpu_write_texture(s.sprite_atlas, 0, 0, 0, 2, 1, indices, 2), GpuStatus::ok);
    std::vector<uint8_t> palette(256 * 4, 0);
    const uint8_t red_violet[4] = {255, 0, 128, 255}, green[4] = {0, 255, 0, 255};
    std::copy(red_violet, red_violet + 4, &palette[5 * 4]);
    std::copy(green, green + 4, &palette[7 * 4]);
    ASSERT_EQ(gpu_write_texture(s.palette, 0, 0, 0, 256, 1, palette.data(), 1024), GpuStatus::ok);
    const uint8_t sky_index = 7;
    ASSERT_EQ(gpu_write_texture(s.sprite_atlas, 0, 4, 0, 1, 1, &sky_index, 1), GpuStatus::ok);

    // Two quads over the whole 320x200 frame: the sprite at distance 4, then a SKY one.
    float vertices[12 * 6];
    auto quad = [&](float* out, float u0, float u1, float depth, float sky) {
        const float corners[6][2] = {{0, 0}, {320, 0}, {0, 200}, {0, 200}, {320, 0}, {320, 200}};
        for (int k = 0; k < 6; ++k) {
            float* v = out + k * 6;
            v[0] = corners[k][0], v[1] = corners[k][1];
            v[2] = corners[k][0] ? u1 : u0, v[3] = 0.5f / 2048;
            v[4] = depth, v[5] = sky;
        }
    };
    quad(vertices, 0, 2.0f / 2048, 4, 0);
    quad(vertices + 36, 4.5f / 2048, 4.5f / 2048, 1, 1);
    ASSERT_EQ(gpu_write_buffer(s.billboard_vertices, 0, vertices, sizeof vertices), GpuStatus::ok);

    GpuTexture* scene = test_texture(4, 2, GpuFormat::rgba16f);
    GpuTexture* depth = test_texture(4, 2, GpuFormat::depth32f);
    GpuPassDesc pass;
    pass.color = scene;
    pass.depth = depth;
    pass.clear_color = pass.clear_depth = true;
    ASSERT_EQ(gpu_begin_pass(pass), GpuStatus::ok);
    ASSERT_EQ(d3d_set_pipeline(s.billboard), GpuStatus::ok) << gpu_error();
    const float constants[8] = {2.0f / 320, -1, -2.0f / 200, 1, 1, 0, 0, 0};
    ASSERT_EQ(d3d_set_root_constants(0, constants, 8), GpuStatus::ok);
    ASSERT_EQ(d3d_set_srv(0, s.sprite_atlas), GpuStatus::ok);
    ASSERT_EQ(d3d_set_srv(1, s.palette), GpuStatus::ok);
    ASSERT_EQ(gpu_draw(GpuTopology::triangles, 12, 0, 1, s.billboard_vertices), GpuStatus::ok)
        << gpu_error();
    gpu_end_pass();
    const std::vector<float> px = read_floats(scene, 4);
    std::vector<float> depths(8);
    ASSERT_EQ(gpu_read_pixels(depth, 0, 0, 4, 2, depths.data(), 16), GpuStatus::ok);
    const double violet = 128.0 / 255, L = 0.299 + 0.114 * violet;
    const double boost = 1 + 3 * L * L * L * L;
    for (int y = 0; y < 2; ++y) {
        const float* left = &px[(y * 4 + 0) * 4];
        EXPECT_NEAR(left[0], boost, 2e-3 * boost);
        EXPECT_NEAR(left[1], 0.0, 1e-6);
        EXPECT_NEAR(left[2], std::pow(violet, 2.2) * boost, 2e-3);
        EXPECT_NEAR(depths[y * 4 + 0], 0.25, 1e-6); // nearPlane / distance
        const float* right = &px[(y * 4 + 3) * 4];  // index 255: the SKY quad shows
        EXPECT_NEAR(right[0], 0.0, 1e-6);
        EXPECT_NEAR(right[1], 1.0 + 3.0 * std::pow(0.587, 4), 2e-3);
        EXPECT_EQ(depths[y * 4 + 3], 0.0f);
    }
    gpu_destroy_texture(depth);
    gpu_destroy_texture(scene);
}

// The placeholder box straight ahead at 30 units, radius 10: its front face at 20 units covers
// the middle of the frame with its colour linearised, and stores depth nearPlane / 20.
TEST_F(D3dPipelines, AMeshIsProjectedAsTheGameDoesWithReversedDepth) {
    ASSERT_TRUE(d3d_create_mesh_pipelines());
    GpuTexture* white = test_texture(1, 1, GpuFormat::rgba8, false);
    const uint8_t one[4] = {255, 255, 255, 255};
    ASSERT_EQ(gpu_write_texture(white, 0, 0, 0, 1, 1, one, 4), GpuStatus::ok);
    GpuTexture* scene = test_texture(16, 16, GpuFormat::rgba16f);
    GpuTexture* depth = test_texture(16, 16, GpuFormat::depth32f);
    GpuPassDesc pass;
    pass.color = scene;
    pass.depth = depth;
    pass.clear_color = pass.clear_depth = true;
    ASSERT_EQ(gpu_begin_pass(pass), GpuStatus::ok);
    ASSERT_EQ(d3d_set_pipeline(d3d_pipelines.mesh), GpuStatus::ok) << gpu_error();
    const float object[24] = {0, 0, 30, 10, 1,    0, 0,     0, 0, 1, 0, 0,
                              0, 0, 1,  1,  0.5f, 1, 0.25f, 1, 0, 0, 0, 0};
    const float frame[28] = {1, 0, 0,          160, 0,           1, 0, 100, 0, 0,    1, 1, 1, 0,
                             0, 1, 2.0f / 320, -1,  -2.0f / 200, 1, 0, 0,   0, 3000, 0, 0, 0, 0};
    ASSERT_EQ(d3d_set_root_constants(0, object, 24), GpuStatus::ok);
    ASSERT_EQ(d3d_set_root_constants(1, frame, 28), GpuStatus::ok);
    ASSERT_EQ(d3d_set_srv(0, white), GpuStatus::ok);
    ASSERT_EQ(d3d_set_srv(1, white), GpuStatus::ok);
    ASSERT_EQ(gpu_draw(GpuTopology::triangles, kBoxVertexCount, kBoxFirstVertex, 1,
                       d3d_pipelines.mesh_vertices),
              GpuStatus::ok)
        << gpu_error();
    gpu_end_pass();
    const std::vector<float> px = read_floats(scene, 4);
    std::vector<float> depths(256);
    ASSERT_EQ(gpu_read_pixels(depth, 0, 0, 16, 16, depths.data(), 64), GpuStatus::ok);
    for (int at : {7 * 16 + 7, 8 * 16 + 8}) {
        EXPECT_NEAR(px[at * 4 + 0], std::pow(0.5, 2.2), 2e-3);
        EXPECT_NEAR(px[at * 4 + 1], 1.0, 2e-3);
        EXPECT_NEAR(px[at * 4 + 2], std::pow(0.25, 2.2), 2e-3);
        EXPECT_NEAR(depths[at], 1.0 / 20, 1e-6);
    }
    EXPECT_EQ(depths[0], 0.0f); // outside the box nothing is drawn
    EXPECT_EQ(px[0], 0.0f);
    gpu_destroy_texture(depth);
    gpu_destroy_texture(scene);
    gpu_destroy_texture(white);
}

// The explosion over a flat scene: the fireball straight ahead darkens and lights the middle,
// rays that miss it leave the scene as it was (transmittance 1, no light); the nebula with
// nothing to march (its distance below the near plane) leaves the scene alone too.
TEST_F(D3dPipelines, ExplosionAndNebulaComposeOverTheSceneOnlyWhereTheyAre) {
    ASSERT_TRUE(d3d_create_post_pipelines());
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
    GpuTexture* scene = test_texture(16, 16, GpuFormat::rgba16f);
    GpuTexture* depth = test_texture(16, 16, GpuFormat::depth32f); // 0: nothing in the way
    ASSERT_EQ(gpu_write_texture(depth, 0, 0, 0, 16, 16, std::vector<float>(256, 0.0f).data(), 64),
              GpuStatus::ok);
    auto run = [&](const D3dPipeline* pipeline, const float* constants, uint32_t count) {
        GpuPassDesc pass;
        pass.color = scene;
        pass.clear_color = true;
        std::copy(grey, grey + 4, pass.clear_rgba);
        EXPECT_EQ(gpu_begin_pass(pass), GpuStatus::ok);
        EXPECT_EQ(d3d_set_pipeline(pipeline), GpuStatus::ok) << gpu_error();
        EXPECT_EQ(d3d_set_root_constants(0, constants, count), GpuStatus::ok);
        EXPECT_EQ(d3d_set_srv(0, depth), GpuStatus::ok);
        EXPECT_EQ(gpu_draw(GpuTopology::triangles, 3, 0), GpuStatus::ok) << gpu_error();
        gpu_end_pass();
        return read_floats(scene, 4);
    };
    const float explosion[24] = {1,          0,  0,           160, 0,    1,    0,    100,
                                 0,          0,  1,           1,   0,    0,    100,  30,
                                 2.0f / 320, -1, -2.0f / 200, 1,   0.3f, 1.5f, 2.0f, 1.0f};
    std::vector<float> px = run(d3d_pipelines.explosion, explosion, 24);
    const float* middle = &px[(8 * 16 + 8) * 4];
    const float* corner = &px[0];
    EXPECT_GT(std::fabs(middle[0] - 0.25f), 0.01f);
    EXPECT_GT(middle[0], middle[2]); // fire is red before blue
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(corner[ch], 0.25f, 1e-3);

    const float nebula[28] = {1,      0,  0, 160, 0, 1,    0,          100, 0,           0,
                              1,      10, 0, 0,   0, 3000, 2.0f / 320, -1,  -2.0f / 200, 1,
                              98.05f, 1,  5, 0,   1, 0,    0,          0}; // maxDistance 5 <
                                                                           // nearPlane 10
    px = run(d3d_pipelines.nebula, nebula, 28);
    for (float v : {px[0], px[1], px[2], px[(8 * 16 + 8) * 4]})
        EXPECT_NEAR(v, 0.25f, 1e-3);
    gpu_destroy_texture(depth);
    gpu_destroy_texture(scene);
}

// The dust's motes around a still camera: some land in view as bluish white light added to the
// scene, and at intensity 0 nothing is added.
TEST_F(D3dPipelines, DustAddsBluishLightOnlyWithIntensity) {
    d3d_create_dust_pipeline();
    ASSERT_NE(d3d_pipelines.dust, nullptr);
    GpuTexture* scene = test_texture(32, 32, GpuFormat::rgba16f);
    GpuTexture* depth = test_texture(32, 32, GpuFormat::depth32f);
    auto light = [&](float intensity) {
        GpuPassDesc pass;
        pass.color = scene;
        pass.depth = depth;
        pass.clear_color = pass.clear_depth = true;
        EXPECT_EQ(gpu_begin_pass(pass), GpuStatus::ok);
        EXPECT_EQ(d3d_set_pipeline(d3d_pipelines.dust), GpuStatus::ok) << gpu_error();
        const float dust[28] = {1,           0, 0,     160,       0,         1,          0,
                                100,         0, 0,     1,         1,         2.0f / 320, -1,
                                -2.0f / 200, 1, 10,    20,        30,        2400,       0,
                                0,           0, 0.05f, 2.0f / 32, 2.0f / 32, intensity,  1.3f};
        EXPECT_EQ(d3d_set_root_constants(0, dust, 28), GpuStatus::ok);
        EXPECT_EQ(gpu_draw(GpuTopology::triangles, 6, 0, 1200), GpuStatus::ok) << gpu_error();
        gpu_end_pass();
        const std::vector<float> px = read_floats(scene, 4);
        double red = 0, blue = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            red += px[i];
            blue += px[i + 2];
            EXPECT_EQ(px[i + 3], 1.0f); // alpha keeps the scene's
        }
        EXPECT_GE(blue, red);
        return red;
    };
    EXPECT_GT(light(0.6f), 0.0);
    EXPECT_EQ(light(0.0f), 0.0);
    gpu_destroy_texture(depth);
    gpu_destroy_texture(scene);
}

} // namespace
