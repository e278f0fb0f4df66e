/*
 * Gives the GPU tests a real OpenGL device on a hidden SDL window, and short helpers to build
 * programs, textures and pipelines and read results back. GpuSuite::open must succeed before a
 * test can run; if it fails, the reason is kept and SetUp skips each test with it. The window, the
 * video flag and the reason are shared by the whole process, so one device is open at a time. The
 * creation helpers report failure through the test framework and still return their pointer.
 */
#include "tests/render/gpu_fixture.h"

#include "render/gpu_shaders.h"

#include <SDL.h>

#include <fstream>
#include <sstream>

namespace {

SDL_Window* s_window = nullptr;
bool s_video = false;
std::string s_skip;

} // namespace

bool GpuSuite::open(bool clip_control) {
    // Closing first makes open repeatable, for instance with the other clip control setting. It
    // also clears what an earlier failed open left half done.
    close();
    s_skip.clear();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        s_skip = std::string("no SDL video: ") + SDL_GetError();
        return false;
    }
    s_video = true;
    s_window = SDL_CreateWindow("gpu test", 0, 0, kWindowWidth, kWindowHeight,
                                SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!s_window) {
        s_skip = std::string("no OpenGL window: ") + SDL_GetError();
        return false;
    }
    gpu_set_clip_control_allowed(clip_control);
    const GpuStatus status = gpu_device_create(s_window);
    // The setting is global and matters for this creation only, so it is restored before the
    // status is looked at, on failure too.
    gpu_set_clip_control_allowed(true);
    if (status != GpuStatus::ok) {
        s_skip = std::string("no OpenGL 3.3 core context: ") + gpu_error();
        return false;
    }
    return true;
}

void GpuSuite::close() {
    // The device goes before the window its context was made on, and the window before SDL's
    // video. Each step copes with a partial open.
    gpu_device_destroy();
    if (s_window) SDL_DestroyWindow(s_window);
    s_window = nullptr;
    if (s_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_video = false;
}

const std::string& GpuSuite::skip_reason() {
    return s_skip;
}

void GpuSuite::SetUp() {
    if (!gpu_device_ready()) GTEST_SKIP() << "GPU tests skipped: " << s_skip;
    gpu_clear_error();
}

void GpuSuite::TearDown() {
    // A fault or a pass left open by a failed test would otherwise spoil the next one.
    gpu_inject_fault(GpuFault::none);
    gpu_end_pass();
}

GpuProgram* test_program(const char* fragment_source, const char* block, const char* sampler0,
                         const char* sampler1, const char* vertex_source) {
    GpuProgramDesc desc;
    desc.name = "test program";
    desc.prelude = gpu_shader_source("common.glsl");
    // Without a vertex shader of its own, a test gets the full-screen one.
    desc.vertex_source = vertex_source ? vertex_source : gpu_shader_source("fullscreen.vert");
    desc.fragment_source = fragment_source;
    desc.constant_blocks[0] = block;
    desc.samplers[0] = sampler0;
    desc.samplers[1] = sampler1;
    // Stays null if creation fails: EXPECT_EQ records the failure but lets the function go on.
    GpuProgram* program = nullptr;
    EXPECT_EQ(gpu_create_program(desc, &program), GpuStatus::ok) << gpu_error();
    return program;
}

GpuTexture* test_texture(uint32_t width, uint32_t height, GpuFormat format, bool target) {
    GpuTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.render_target = target;
    desc.name = "test texture";
    GpuTexture* texture = nullptr;
    EXPECT_EQ(gpu_create_texture(desc, &texture), GpuStatus::ok) << gpu_error();
    return texture;
}

GpuPipeline* test_pipeline(GpuProgram* program, GpuFormat format, const GpuState& state,
                           bool depth) {
    GpuPipelineDesc desc;
    desc.name = "test pipeline";
    desc.program = program;
    desc.state = state;
    desc.color_format = format;
    desc.depth_attached = depth;
    GpuPipeline* pipeline = nullptr;
    EXPECT_EQ(gpu_create_pipeline(desc, &pipeline), GpuStatus::ok) << gpu_error();
    return pipeline;
}

std::vector<float> read_floats(GpuTexture* texture, uint32_t channels) {
    const uint32_t w = gpu_texture_width(texture), h = gpu_texture_height(texture);
    std::vector<float> out(size_t{w} * h * channels);
    // The last argument is the row pitch in bytes, four per float, with no padding between rows.
    EXPECT_EQ(gpu_read_pixels(texture, 0, 0, w, h, out.data(), size_t{w} * channels * 4),
              GpuStatus::ok)
        << gpu_error();
    return out;
}

std::vector<uint8_t> read_bytes(GpuTexture* texture) {
    const uint32_t w = gpu_texture_width(texture), h = gpu_texture_height(texture);
    // Any format other than r8 is read as four bytes per pixel.
    const uint32_t bytes = gpu_texture_format(texture) == GpuFormat::r8 ? 1 : 4;
    std::vector<uint8_t> out(size_t{w} * h * bytes);
    EXPECT_EQ(gpu_read_pixels(texture, 0, 0, w, h, out.data(), size_t{w} * bytes), GpuStatus::ok)
        << gpu_error();
    return out;
}

std::string source_file(const char* relative_path) {
    // The path is relative to the source tree, so the working directory does not matter. A file
    // that cannot be opened gives an empty string.
    std::ifstream in(std::string(PRISM_SOURCE_DIR) + "/" + relative_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
