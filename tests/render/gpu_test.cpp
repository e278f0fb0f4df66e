// The GPU layer on the machine's OpenGL: the renderer's conventions (rows from the top, reversed
// depth 0..1, no feedback from a bound target), the formats, and every failure as a status with
// a message naming the call.
#include "tests/render/gpu_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Writes the pixel's column and row as red and green, and blue 255 on the upper half of NDC.
const char* kCoordinates = R"(#version 330 core
in vec2 ndc;
out vec4 result;
void main() {
    result = vec4(floor(gl_FragCoord.xy) / 255.0, ndc.y > 0.0 ? 1.0 : 0.0, 1.0);
}
)";

// One full-screen triangle at clip depth z and w, in a flat colour.
const char* kDepthVertex = R"(#version 330 core
layout(std140) uniform Layer {
    vec4 depth; // z, w
    vec4 colour;
};
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = d3d_clip(vec4(p * depth.y, depth.x, depth.y));
}
)";
// The block Layer is declared again in full, because GLSL wants a uniform block shared by both
// stages of a program to match member for member. Only colour is read here; depth stays so that
// colour keeps its std140 offset of 16 bytes.
const char* kDepthFragment = R"(#version 330 core
layout(std140) uniform Layer {
    vec4 depth;
    vec4 colour;
};
out vec4 result;
void main() {
    result = colour;
}
)";

// Reads the texel at the pixel's own position with texelFetch, so neither filtering nor wrapping
// plays a part. With the target itself bound as image, each pixel would read the very texel it
// writes, which is the feedback case.
const char* kSample = R"(#version 330 core
uniform sampler2D image;
out vec4 result;
void main() {
    result = texelFetch(image, ivec2(gl_FragCoord.xy), 0);
}
)";

using GpuLayer = GpuSuite;

// Draws one full-screen triangle through a scissor and lets each pixel report its own position.
// Checking columns, rows and the NDC half together catches a flip made in only one of viewport,
// scissor or read-back.
TEST_F(GpuLayer, RowsCountFromTheTopInTargetsScissorsAndReadBack) {
    GpuTexture* target = test_texture(8, 6, GpuFormat::rgba8);
    GpuProgram* program = test_program(kCoordinates);
    GpuPipeline* pipeline = test_pipeline(program, GpuFormat::rgba8);
    GpuPassDesc pass;
    pass.color = target;
    pass.clear_color = true;
    // Alpha 0 marks the pixels the draw did not reach, as the shader writes alpha 1 wherever it
    // runs.
    pass.clear_rgba[3] = 0;
    ASSERT_EQ(gpu_begin_pass(pass), GpuStatus::ok) << gpu_error();
    ASSERT_EQ(gpu_set_pipeline(pipeline), GpuStatus::ok) << gpu_error();
    // The arguments are x, y, width and height: columns 2 to 4 and rows 1 to 2, counted from the
    // top. Counted from the bottom, the same numbers would cover rows 3 to 4.
    gpu_set_scissor(2, 1, 3, 2);
    ASSERT_EQ(gpu_draw(GpuTopology::triangles, 3, 0), GpuStatus::ok) << gpu_error();
    gpu_end_pass();
    const std::vector<uint8_t> px = read_bytes(target);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // Rows come back tightly packed at 4 bytes a pixel, so pixel 3,2 starts at byte (2 * 8
            // + 3) * 4 = 76.
            const uint8_t* p = &px[(y * 8 + x) * 4];
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            if (!inside) {
                EXPECT_EQ(p[3], 0);
                continue;
            }
            // The shader divides by 255 and rgba8 multiplies by 255 again, so column 3 is stored
            // as exactly 3 and no tolerance is needed.
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[1], y);               // row 0 is the top row everywhere
            EXPECT_EQ(p[2], y < 3 ? 255 : 0); // NDC y = +1 is the top
            EXPECT_EQ(p[3], 255);
        }
    gpu_destroy_pipeline(pipeline);
    gpu_destroy_program(program);
    gpu_destroy_texture(target);
}

// Writes four known pixels in each format and reads them back. No draw is involved, so a
// difference can only come from the upload, the storage or the read-back.
TEST_F(GpuLayer, EveryFormatKeepsItsPixelsThroughWriteAndReadBack) {
    struct Case {
        GpuFormat format;
        std::vector<uint8_t> pixels; // 2 x 2, rows top first
        // This can differ from the size written: an rgba16f pixel is 8 bytes going in, but comes
        // back as four 32-bit floats, 16 bytes.
        uint32_t read_bytes;         // a pixel read back
    };
    // Lays each half out low byte first, as a little-endian machine holds it: 0x3C00 becomes the
    // bytes 00 3C.
    auto halves = [](std::initializer_list<uint16_t> h) {
        std::vector<uint8_t> out;
        for (uint16_t v : h)
            out.insert(out.end(), {uint8_t(v & 0xFF), uint8_t(v >> 8)});
        return out;
    };
    // Copies the floats' own bits, so the bytes have the machine's order and can be compared with
    // the read-back unchanged.
    auto floats = [](std::initializer_list<float> f) {
        std::vector<uint8_t> out(f.size() * 4);
        std::memcpy(out.data(), f.begin(), out.size());
        return out;
    };
    // The values differ within each of the 8-bit cases, so a swapped channel or row shows up. The
    // r8 rows are only 2 bytes long, which GL's default row alignment of 4 would misread unless
    // the layer sets its own.
    const Case cases[] = {
        {GpuFormat::bgra8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 4},
        {GpuFormat::rgba8, {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 4},
        {GpuFormat::r8, {7, 77, 177, 255}, 1},
        // 1, 0.5, 2, 0 / -1, 0.25, 4, 1 ... as halves
        {GpuFormat::rgba16f,
         halves({0x3C00, 0x3800, 0x4000, 0, 0xBC00, 0x3400, 0x4400, 0x3C00, 0x3800, 0x3800, 0x3800,
                 0x3800, 0, 0, 0, 0x3C00}),
         16},
        {GpuFormat::depth32f, floats({0.0f, 0.25f, 0.5f, 1.0f}), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format));
        GpuTexture* t = test_texture(2, 2, c.format);
        // Two rows make up the data, so half of it is the source pitch: 16 bytes for rgba16f, 8
        // for the 4-byte formats and 2 for r8.
        const size_t row = c.pixels.size() / 2;
        ASSERT_EQ(gpu_write_texture(t, 0, 0, 0, 2, 2, c.pixels.data(), row), GpuStatus::ok)
            << gpu_error();
        // Four pixels in all; the pitch passed below is two of them, so the rows follow each other
        // without padding.
        std::vector<uint8_t> back(c.read_bytes * 4);
        ASSERT_EQ(gpu_read_pixels(t, 0, 0, 2, 2, back.data(), c.read_bytes * 2), GpuStatus::ok)
            << gpu_error();
        // Each half used here has an exact float value, so the widened numbers are compared for
        // equality. The stored halves themselves are not what the read-back returns.
        if (c.format == GpuFormat::rgba16f) {
            const float expected[16] = {1,    0.5f, 2,    0,    -1, 0.25f, 4, 1,
                                        0.5f, 0.5f, 0.5f, 0.5f, 0,  0,     0, 1};
            float got[16];
            std::memcpy(got, back.data(), sizeof got);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(got[i], expected[i]) << "value " << i;
        } else {
            // The remaining formats come back byte for byte, depth32f included, since its floats
            // are neither converted nor rounded.
            EXPECT_EQ(back, c.pixels);
        }
        gpu_destroy_texture(t);
    }
}

// Samples from the texture that is also the pass's colour target, which OpenGL leaves undefined.
// The draw must still succeed, and the counter shows that the layer noticed the conflict.
TEST_F(GpuLayer, ATargetBoundForSamplingIsLeftUnboundNotFedBack) {
    GpuTexture* target = test_texture(4, 4, GpuFormat::rgba8);
    GpuProgram* program = test_program(kSample, nullptr, "image");
    GpuPipeline* pipeline = test_pipeline(program, GpuFormat::rgba8);
    GpuPassDesc pass;
    pass.color = target;
    ASSERT_EQ(gpu_begin_pass(pass), GpuStatus::ok) << gpu_error();
    ASSERT_EQ(gpu_set_pipeline(pipeline), GpuStatus::ok);
    // Binding the target is accepted as such; the conflict is counted only at the draw, which is
    // why the counter is read between the two.
    ASSERT_EQ(gpu_set_texture(0, target, nullptr), GpuStatus::ok);
    // Other draws on the suite's shared device may have raised the counter already, so only the
    // difference of one is checked.
    const uint64_t before = gpu_counters().feedback_unbound;
    EXPECT_EQ(gpu_draw(GpuTopology::triangles, 3, 0), GpuStatus::ok) << gpu_error();
    EXPECT_EQ(gpu_counters().feedback_unbound, before + 1);
    gpu_end_pass();
    // Empties slot 0 before the texture is destroyed, so that the slot does not go on naming it.
    gpu_set_texture(0, nullptr, nullptr);
    gpu_destroy_pipeline(pipeline);
    gpu_destroy_program(program);
    gpu_destroy_texture(target);
}

// Follows the back buffer through a good resize, two failing ones, and a clear, read-back and
// present at the odd size. The window stays at 64 x 48 throughout; only the back buffer changes.
TEST_F(GpuLayer, BackBufferFollowsTheWindowAndKeepsItsSizeWhenAResizeFails) {
    EXPECT_EQ(gpu_texture_width(gpu_back_buffer()), uint32_t(kWindowWidth));
    EXPECT_EQ(gpu_texture_height(gpu_back_buffer()), uint32_t(kWindowHeight));
    uint32_t w = 0, h = 0;
    gpu_window_size(&w, &h);
    EXPECT_EQ(w, uint32_t(kWindowWidth));
    EXPECT_EQ(h, uint32_t(kWindowHeight));

    ASSERT_EQ(gpu_resize_back_buffer(10, 8), GpuStatus::ok) << gpu_error();
    EXPECT_EQ(gpu_texture_width(gpu_back_buffer()), 10u);
    // Makes the next creation fail, so the resize to 12 x 9 breaks off inside. The old 10-wide
    // buffer must survive that, as the width check after it shows.
    gpu_inject_fault(GpuFault::create);
    EXPECT_EQ(gpu_resize_back_buffer(12, 9), GpuStatus::failed);
    EXPECT_EQ(gpu_texture_width(gpu_back_buffer()), 10u);
    EXPECT_EQ(gpu_resize_back_buffer(0, 9), GpuStatus::failed);

    // A clear of the back buffer reads back top row first, then presents.
    GpuPassDesc pass;
    // No colour target is set, so the pass goes to the back buffer. Alpha is left at the
    // description's default, which reads back as 255 below.
    pass.clear_color = true;
    pass.clear_rgba[0] = 1.0f;
    ASSERT_EQ(gpu_begin_pass(pass), GpuStatus::ok) << gpu_error();
    gpu_end_pass();
    uint8_t pixel[4] = {};
    // A null texture means the back buffer. Pixel 9,7 is the last one of 10 x 8, so the read also
    // proves that the failed resizes left the full size usable.
    ASSERT_EQ(gpu_read_pixels(nullptr, 9, 7, 1, 1, pixel, 4), GpuStatus::ok) << gpu_error();
    EXPECT_EQ(pixel[2], 255); // bgra: red
    EXPECT_EQ(pixel[3], 255);
    EXPECT_EQ(gpu_present(0), GpuStatus::ok) << gpu_error();
    EXPECT_EQ(gpu_wait(5000), GpuStatus::ok) << gpu_error();
    // The device is shared by the suite, so the window's size is put back for the tests that
    // follow.
    ASSERT_EQ(gpu_resize_back_buffer(kWindowWidth, kWindowHeight), GpuStatus::ok);
}

// Runs one failing call per case and checks the returned status, the stored status and the
// message. The table covers wrong arguments, calls in the wrong state and injected faults, all on
// one device that must stay usable.
TEST_F(GpuLayer, FailuresAnswerAStatusAndNameTheCall) {
    struct Case {
        const char* what;
        std::function<GpuStatus()> run;
        const char* message; // a part of gpu_error()
    };
    GpuTexture* small = test_texture(4, 4, GpuFormat::rgba8);
    // Made with target = false, so it can be sampled but not read back.
    GpuTexture* sampled = test_texture(4, 4, GpuFormat::rgba8, false);
    GpuProgram* program = test_program(kCoordinates);
    GpuPipeline* bgra = test_pipeline(program, GpuFormat::bgra8);
    // Failing creations get the addresses of these two, and the loop checks after each case that
    // both are still null: a failure must not hand out an object.
    GpuTexture* texture = nullptr;
    GpuProgram* bad = nullptr;
    uint8_t pixel[4];
    const uint8_t data[64] = {};
    // Builds a program whose vertex stage is in order, so that the fragment source or the block
    // name alone makes it fail. The prelude supplies a d3d_clip that passes its input through, as
    // kDepthVertex calls it. The name "broken" is what the messages must quote.
    auto program_from = [&](const char* fragment, const char* block) {
        GpuProgramDesc d;
        d.name = "broken";
        d.vertex_source = kDepthVertex;
        d.fragment_source = fragment;
        d.prelude = "vec4 d3d_clip(vec4 p) { return p; }";
        d.constant_blocks[0] = block;
        return gpu_create_program(d, &bad);
    };
    const Case cases[] = {
        {"a shader that does not compile",
         [&] {
             return program_from("#version 330 core\nout vec4 r;\nvoid main() { r = nothing; }\n",
                                 "Layer");
         },
         "glCompileShader (broken): fragment: "},
        {"a constant block the program lacks",
         [&] { return program_from(kDepthFragment, "Missing"); },
         "glGetUniformBlockIndex (broken): no block Missing"},
        {"a texture above the device's limit",
         [&] {
             GpuTextureDesc d;
             // One above the limit the device itself reports, so the case holds on any driver.
             d.width = uint32_t(gpu_device_info().max_texture_size) + 1;
             d.name = "huge";
             return gpu_create_texture(d, &texture);
         },
         "glTexImage2D (huge): size"},
        {"a write outside the texture",
         [&] { return gpu_write_texture(small, 0, 2, 2, 3, 1, data, 12); },
         "glTexSubImage2D (test texture): 3x1 at 2,2 outside"},
        {"a read-back past the target",
         [&] { return gpu_read_pixels(small, 4, 0, 1, 1, pixel, 4); },
         "glReadPixels (test texture)"},
        {"a read-back of a texture that is no target",
         [&] { return gpu_read_pixels(sampled, 0, 0, 1, 1, pixel, 4); }, "not a render target"},
        {"a pipeline for another target format",
         [&] {
             // Opens a pass on an rgba8 target and offers it the bgra8 pipeline. The pass is left
             // open here; the loop below ends it.
             GpuPassDesc pass;
             pass.color = small;
             gpu_begin_pass(pass);
             return gpu_set_pipeline(bgra);
         },
         "gpu_set_pipeline (test pipeline): made for another colour format"},
        {"a draw without a pipeline", [&] { return gpu_draw(GpuTopology::triangles, 3, 0); },
         "glDrawArraysInstanced"},
        {"an injected create",
         [&] {
             gpu_inject_fault(GpuFault::create);
             GpuBuffer* b = nullptr;
             return gpu_create_buffer(16, "vertices", &b);
         },
         "glBufferData (vertices): failed (injected)"},
        {"an injected read-back",
         [&] {
             gpu_inject_fault(GpuFault::readback);
             return gpu_read_pixels(small, 0, 0, 1, 1, pixel, 4);
         },
         "glReadPixels (test texture): failed (injected)"},
        {"an injected wait",
         [&] {
             gpu_inject_fault(GpuFault::wait);
             return gpu_wait(5000);
         },
         "glClientWaitSync: not done after 5000 ms (injected)"},
        {"an injected present",
         [&] {
             gpu_inject_fault(GpuFault::present);
             return gpu_present(0);
         },
         "SDL_GL_SwapWindow: failed (injected)"},
    };
    // The cases run in table order on the same device, so each one has to leave it fit for the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the last message first; otherwise the text of an earlier case could satisfy the
        // check for this one.
        gpu_clear_error();
        const GpuStatus status = c.run();
        // Called after every case, though only the pipeline case opens a pass.
        gpu_end_pass();
        EXPECT_NE(status, GpuStatus::ok);
        EXPECT_EQ(gpu_last_status(), status);
        // Only a part is compared, because a shader message goes on with the driver's own text.
        EXPECT_NE(std::strstr(gpu_error(), c.message), nullptr) << gpu_error();
        EXPECT_EQ(bad, nullptr);
        EXPECT_EQ(texture, nullptr);
    }
    // A fault fails one call only.
    EXPECT_EQ(gpu_present(0), GpuStatus::ok) << gpu_error();
    gpu_destroy_pipeline(bgra);
    gpu_destroy_program(program);
    gpu_destroy_texture(sampled);
    gpu_destroy_texture(small);
}

// After a loss each call answers lost by itself: the fault is injected once, yet the creation and
// the wait that follow fail too. Only opening a new device ends that state.
TEST_F(GpuLayer, ALostDeviceAnswersLostUntilANewOne) {
    gpu_inject_fault(GpuFault::lost);
    EXPECT_EQ(gpu_present(1), GpuStatus::lost);
    EXPECT_FALSE(gpu_device_ready());
    GpuBuffer* buffer = nullptr;
    EXPECT_EQ(gpu_create_buffer(16, "after", &buffer), GpuStatus::lost);
    EXPECT_EQ(gpu_wait(10), GpuStatus::lost);
    // Also needed by the rest of the suite, which shares the one device. An ASSERT, because
    // nothing after it can work without a device.
    ASSERT_TRUE(open(true)) << skip_reason();
    EXPECT_TRUE(gpu_device_ready());
}

TEST_F(GpuLayer, ADeviceNeedsAWindowMadeForOpenGL) {
    // Created without SDL_WINDOW_OPENGL, which is the whole point of this window.
    SDL_Window* plain = SDL_CreateWindow("no gl", 0, 0, 8, 8, SDL_WINDOW_HIDDEN);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(gpu_device_create(plain), GpuStatus::unsupported);
    EXPECT_STREQ(gpu_error(), "SDL_GL_CreateContext: the window was not made for OpenGL");
    // The failed creation leaves no device at all, not even the suite's earlier one, so the test
    // opens it again at its end.
    EXPECT_FALSE(gpu_device_ready());
    SDL_DestroyWindow(plain);
    ASSERT_TRUE(open(true)) << skip_reason();
}

// Reversed depth, cleared to 0 and tested GREATER_EQUAL: stored depth z / w, clipped outside
// 0..1 unless the pipeline clamps.
void check_reversed_depth() {
    // Draws six layers in one pass and reads colour and depth after each. Both device forms run
    // this same code and must store the same depths.
    GpuTexture* colour = test_texture(4, 4, GpuFormat::rgba8);
    GpuTexture* depth = test_texture(4, 4, GpuFormat::depth32f);
    GpuProgram* program = test_program(kDepthFragment, "Layer", nullptr, nullptr, kDepthVertex);
    GpuState state;
    state.depth_test = state.depth_write = true;
    GpuPipeline* clipped = test_pipeline(program, GpuFormat::rgba8, state, true);
    // The description is changed only after the first pipeline is made, so the two pipelines
    // differ in depth_clip and nothing else.
    state.depth_clip = false;
    GpuPipeline* clamped = test_pipeline(program, GpuFormat::rgba8, state, true);
    struct Layer {
        float z, w;
        GpuPipeline* pipeline;
        uint8_t red;        // the layer's own colour
        uint8_t expect_red; // what shows after it
        float expect_depth; // the depth after it
    };
    // The order matters, as each layer is tested against the depth left by those before it. The
    // third has 0.4 against a stored 0.5 and is hidden, so red stays 20; the fourth has 0.5 and
    // passes because equal is enough.
    const Layer layers[] = {
        {0.25f, 1.0f, clipped, 10, 10, 0.25f}, // drawn over the cleared 0
        {4.0f, 8.0f, clipped, 20, 20, 0.5f},   // z / w = 0.5 is nearer: drawn
        {0.4f, 1.0f, clipped, 30, 20, 0.5f},   // farther: hidden
        {0.5f, 1.0f, clipped, 40, 40, 0.5f},   // equal passes
        {1.5f, 1.0f, clipped, 50, 40, 0.5f},   // in front of the near plane: clipped
        {1.5f, 1.0f, clamped, 60, 60, 1.0f},   // clamped to 1 instead
    };
    GpuPassDesc pass;
    pass.color = colour;
    pass.depth = depth;
    pass.clear_color = pass.clear_depth = true;
    ASSERT_EQ(gpu_begin_pass(pass), GpuStatus::ok) << gpu_error();
    for (const Layer& l : layers) {
        SCOPED_TRACE(testing::Message() << "layer of red " << int(l.red));
        // Matches the std140 block Layer: z and w fill the first vec4 with two unused floats, and
        // the colour is the second. Red 10 is sent as 10 / 255 and stored as 10 again.
        const float constants[8] = {l.z, l.w, 0, 0, l.red / 255.0f, 0, 0, 1};
        ASSERT_EQ(gpu_set_pipeline(l.pipeline), GpuStatus::ok) << gpu_error();
        ASSERT_EQ(gpu_set_constants(0, constants, 8), GpuStatus::ok);
        ASSERT_EQ(gpu_draw(GpuTopology::triangles, 3, 0), GpuStatus::ok) << gpu_error();
        uint8_t px[4];
        // Reads in the middle of the pass, and later layers go on drawing into it. The triangle
        // covers the whole target, so one pixel stands for all.
        ASSERT_EQ(gpu_read_pixels(colour, 1, 2, 1, 1, px, 4), GpuStatus::ok);
        EXPECT_EQ(px[0], l.expect_red);
        // Starts outside 0..1, so a read that wrote nothing could not pass for a depth.
        float d = -1;
        ASSERT_EQ(gpu_read_pixels(depth, 1, 2, 1, 1, &d, 4), GpuStatus::ok);
        // A small tolerance, since the form without clip control takes depth through 2z - w and
        // back, which may round.
        EXPECT_NEAR(d, l.expect_depth, 1e-6);
    }
    gpu_end_pass();
    gpu_destroy_pipeline(clipped);
    gpu_destroy_pipeline(clamped);
    gpu_destroy_program(program);
    gpu_destroy_texture(depth);
    gpu_destroy_texture(colour);
}

TEST_F(GpuLayer, ReversedDepthWithClipControl) {
    // Fails the test on a context without clip control, so that the shared check cannot quietly
    // run the other form twice.
    EXPECT_TRUE(gpu_device_info().clip_control) << "this context has no clip control";
    check_reversed_depth();
}

using GpuLayerWithoutClipControl = GpuSuiteWithoutClipControl;

// The suite opened its device with clip control refused, so the shader has to remap depth itself.
// The expected values are the same as with it.
TEST_F(GpuLayerWithoutClipControl, ReversedDepthInTheShadersOwnForm) {
    EXPECT_FALSE(gpu_device_info().clip_control);
    check_reversed_depth();
}

} // namespace
