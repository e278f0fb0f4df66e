// Our thin GPU layer under the Direct3D 12 renderer, on an OpenGL 3.3 core context made on the
// SDL window. It keeps the conventions the renderer is written for:
// - top-left origin: row 0 of every texture and target is the top row, viewports and scissors
//   count from the top, gl_FragCoord.y counts down from the top; the back buffer is a top-down
//   target of its own that is flipped into the window once, at present;
// - depth 0..1 with the renderer's reversed test (clear 0, GREATER_EQUAL): vertex shaders write
//   D3D clip positions through d3d_clip() of the shader prelude (y negated, and z' = 2z - w where
//   the context has no clip control);
// - a texture is never sampled while it is bound as the target: a draw leaves such a texture
//   unbound (it reads as unbound), as the renderer never reads the table entry it writes.
// One device per process, used from one thread. Every call that can fail returns a status; the
// message of the last failure names the call (gpu_error()). No GL or SDL header leaks from here.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Window;

enum class GpuStatus : int {
    ok = 0,
    failed,      // a GL call or a check failed; gpu_error() says which
    unsupported, // the context or the driver lacks something the layer needs
    timeout,     // gpu_wait ran out of time
    lost,        // the context was lost or reset: nothing more works until a new device
};

// The last failure, "<call> (<object name>): <why>"; empty after gpu_clear_error().
const char* gpu_error();
GpuStatus gpu_last_status();
void gpu_clear_error();

// Test switch: fails one call of one kind once, as the driver would, with "(injected)" in its
// message; `skip` calls of that kind go through first. create: gpu_device_create, gpu_create_*,
// gpu_resize_back_buffer; pipeline: gpu_create_program, gpu_create_pipeline; present:
// gpu_present answers failed; lost: gpu_present answers lost (and the device stays lost);
// readback: gpu_read_pixels; wait: gpu_wait times out.
enum class GpuFault : int { none = 0, create, present, lost, readback, wait, pipeline };
void gpu_inject_fault(GpuFault fault, uint32_t skip = 0);
// The device's reset status as "<call>: <value> (<code>), <what it means>": why a lost device
// was lost, or that it was not reset.
const char* gpu_reset_reason();

// ---------------------------------------------------------------------------------------------
// Device

struct GpuDeviceInfo {
    char renderer[256]; // GL_RENDERER: the adapter's description
    char vendor[128];
    char version[128];
    int major = 0, minor = 0;
    bool software = false;     // llvmpipe, softpipe or swrast
    bool clip_control = false; // depth 0..1 by glClipControl; else the shaders' z' = 2z - w
    int max_texture_size = 0;
};

// Makes the context on the window (created with SDL_WINDOW_OPENGL), loads the GL functions by
// name, checks 3.3 core and makes the back buffer at the drawable size. unsupported below 3.3
// or without a function; the message names the function or the version.
GpuStatus gpu_device_create(SDL_Window* window);
void gpu_device_destroy(); // the back buffer and the context; destroy other objects first
bool gpu_device_ready();
const GpuDeviceInfo& gpu_device_info();
// The window's drawable size; 0 x 0 when minimised or without a device.
void gpu_window_size(uint32_t* width, uint32_t* height);
// The refresh rate of the window's display in Hz; 0 when it cannot be read (or no device).
int gpu_display_refresh_hz();
uint32_t gpu_ticks_ms(); // SDL's millisecond ticks, for the renderer's animated passes
// Lets SDL take the window system's events into its queue (for the game to read later), so the
// window stays responsive through a long load.
void gpu_pump_window_events();
// Test switch: the next devices ignore clip control and use the shaders' z' = 2z - w form.
void gpu_set_clip_control_allowed(bool allowed);

// ---------------------------------------------------------------------------------------------
// Resources

enum class GpuFormat : int {
    bgra8,    // B8G8R8A8_UNORM: bytes b, g, r, a
    rgba8,    // R8G8B8A8_UNORM: bytes r, g, b, a
    r8,       // R8_UNORM
    rgba16f,  // R16G16B16A16_FLOAT; renderable and blendable
    depth32f, // D32_FLOAT; sampled as R32_FLOAT (texelFetch(...).r)
};
uint32_t gpu_format_bytes(GpuFormat format); // 4, 4, 1, 8, 4

struct GpuTexture;
struct GpuBuffer;
struct GpuSampler;
struct GpuProgram;
struct GpuPipeline;

struct GpuTextureDesc {
    uint32_t width = 1, height = 1;
    GpuFormat format = GpuFormat::bgra8;
    uint32_t mip_levels = 1;
    bool render_target = false; // colour or depth target as well as sampled
    const char* name = "texture";
};
// Contents start undefined (zero here). Sizes above the device's limit fail.
GpuStatus gpu_create_texture(const GpuTextureDesc& desc, GpuTexture** out);
void gpu_destroy_texture(GpuTexture* texture); // null is fine
uint32_t gpu_texture_width(const GpuTexture* texture);
uint32_t gpu_texture_height(const GpuTexture* texture);
GpuFormat gpu_texture_format(const GpuTexture* texture);
// Copies a rectangle of one level from CPU memory, rows top first, row_pitch bytes apart, in the
// texture's own format (rgba16f: 4 halves a pixel; depth32f: floats).
GpuStatus gpu_write_texture(GpuTexture* texture, uint32_t level, uint32_t x, uint32_t y,
                            uint32_t width, uint32_t height, const void* pixels,
                            size_t row_pitch_bytes);

// Vertex buffer of a fixed size; written from the CPU, drawn by the GPU.
GpuStatus gpu_create_buffer(size_t size_bytes, const char* name, GpuBuffer** out);
void gpu_destroy_buffer(GpuBuffer* buffer);
size_t gpu_buffer_size(const GpuBuffer* buffer);
GpuStatus gpu_write_buffer(GpuBuffer* buffer, size_t offset, const void* data, size_t size_bytes);

enum class GpuFilter : int { point, linear, linear_mip };
enum class GpuAddress : int { clamp, wrap };
struct GpuSamplerDesc {
    GpuFilter filter = GpuFilter::point;
    GpuAddress address = GpuAddress::clamp;
    float lod_bias = 0.0f;
    float max_lod = 3.402823466e38f; // unbounded
    const char* name = "sampler";
};
GpuStatus gpu_create_sampler(const GpuSamplerDesc& desc, GpuSampler** out);
void gpu_destroy_sampler(GpuSampler* sampler);

// ---------------------------------------------------------------------------------------------
// Programs and pipeline state

// Each source is a whole GLSL file beginning with its #version line; the prelude (no #version)
// goes in after that line, behind "#define GPU_DEPTH_ZERO_TO_ONE 0|1" for d3d_clip(), and
// error lines keep the file's own numbers.
struct GpuProgramDesc {
    const char* name = "program";
    const char* prelude = nullptr;
    const char* vertex_source = nullptr;
    const char* fragment_source = nullptr;
    // Uniform blocks (std140) carrying the root constants of parameters 0 and 1; null: none.
    const char* constant_blocks[2] = {nullptr, nullptr};
    // Sampler uniforms in texture-unit order (unit 0 first); null ends the list.
    const char* samplers[4] = {nullptr, nullptr, nullptr, nullptr};
    // Vertex inputs in location order; null ends the list.
    const char* attributes[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};
// A compile or link failure names the stage or the link and gives the driver's log.
GpuStatus gpu_create_program(const GpuProgramDesc& desc, GpuProgram** out);
void gpu_destroy_program(GpuProgram* program);

enum class GpuBlendFactor : int { zero, one, src_alpha, inv_src_alpha };
enum class GpuCompare : int {
    never,
    less,
    equal,
    less_equal,
    greater,
    not_equal,
    greater_equal,
    always
};
enum class GpuCull : int { none, front, back }; // front faces are clockwise on screen

struct GpuState {
    // Colour: source x src + destination x dst; alpha always keeps the destination's.
    bool blend = false;
    GpuBlendFactor src = GpuBlendFactor::one;
    GpuBlendFactor dst = GpuBlendFactor::zero;
    bool depth_test = false;
    bool depth_write = false;
    GpuCompare depth_compare = GpuCompare::greater_equal;
    bool depth_clip = true; // false: depth clamped instead of clipped
    bool write_alpha = true; // false: the target's alpha stays as it was, blended or not
    GpuCull cull = GpuCull::none;
};

// Float vertex attributes, per vertex, from one buffer; location = index.
struct GpuVertexAttribute {
    uint32_t components = 0; // 1..4 floats
    uint32_t offset = 0;     // bytes
};
struct GpuVertexLayout {
    uint32_t stride = 0; // 0: no vertex input (positions from gl_VertexID / gl_InstanceID)
    uint32_t count = 0;
    GpuVertexAttribute attributes[6];
};

struct GpuPipelineDesc {
    const char* name = "pipeline";
    GpuProgram* program = nullptr;
    GpuState state;
    GpuVertexLayout layout;
    GpuFormat color_format = GpuFormat::bgra8; // the pass's target must have it
    bool depth_attached = false; // needs a pass with a depth32f target (others ignore one)
};
GpuStatus gpu_create_pipeline(const GpuPipelineDesc& desc, GpuPipeline** out);
void gpu_destroy_pipeline(GpuPipeline* pipeline); // leaves the program alone

// ---------------------------------------------------------------------------------------------
// Passes and draws

struct GpuPassDesc {
    GpuTexture* color = nullptr; // null: the back buffer
    GpuTexture* depth = nullptr; // optional depth32f target of the same size
    bool clear_color = false;
    float clear_rgba[4] = {0, 0, 0, 1};
    bool clear_depth = false;
    float clear_depth_value = 0.0f;
    const char* name = "pass";
};
// Binds the target; viewport and scissor cover it whole.
GpuStatus gpu_begin_pass(const GpuPassDesc& desc);
void gpu_end_pass();
void gpu_set_viewport(int x, int y, int width, int height); // pixels from the top-left
void gpu_set_scissor(int x, int y, int width, int height);
// Checks the pipeline against the pass's target formats; binds program and fixed state.
GpuStatus gpu_set_pipeline(const GpuPipeline* pipeline);
// Root constants of parameter 0 or 1 of the current program, 32 bits each (floats, or integers
// as their bits), in the block's std140 order.
GpuStatus gpu_set_constants(uint32_t parameter, const void* values, uint32_t count);
// Texture and sampler for one unit of the current program; null texture unbinds.
GpuStatus gpu_set_texture(uint32_t unit, GpuTexture* texture, GpuSampler* sampler);
enum class GpuTopology : int { triangles, triangle_strip };
// vertices: null for a pipeline without vertex input.
GpuStatus gpu_draw(GpuTopology topology, uint32_t vertex_count, uint32_t first_vertex,
                   uint32_t instance_count = 1, GpuBuffer* vertices = nullptr);

// ---------------------------------------------------------------------------------------------
// Back buffer, present, synchronisation and read-back

// The top-down BGRA8 back buffer at the size of the last resize (the drawable size at start).
GpuTexture* gpu_back_buffer();
GpuStatus gpu_resize_back_buffer(uint32_t width, uint32_t height); // keeps the old one on failure
// Flips the back buffer into the window and swaps; sync_interval 1 waits for the display.
GpuStatus gpu_present(int sync_interval);
// Waits until the GPU finished everything submitted; timeout after timeout_ms. A lost context
// answers lost.
GpuStatus gpu_wait(uint32_t timeout_ms);
// Copies a rectangle of a texture (null: the back buffer) to CPU memory, rows top first,
// row_pitch bytes apart: 4 bytes a pixel for bgra8 / rgba8 in their byte order, 1 for r8, 4
// floats for rgba16f, 1 float for depth32f.
GpuStatus gpu_read_pixels(GpuTexture* texture, uint32_t x, uint32_t y, uint32_t width,
                          uint32_t height, void* out, size_t row_pitch_bytes);

// Counters for tests: draws that left a bound target's texture unbound.
struct GpuCounters {
    uint64_t draws = 0;
    uint64_t feedback_unbound = 0;
    uint64_t live_objects = 0; // textures, buffers, samplers, programs, pipelines
};
const GpuCounters& gpu_counters();
