// The renderer's fixed set of root signatures and pipelines, built at start-up from the shaders
// compiled into the program (render/shaders), and the resources created with them. A root
// signature here is the root-constant counts and the texture units its programs sample; a
// pipeline is a program with its fixed state, vertex input and target formats (render/gpu.h).
#pragma once

#include "render/gpu.h"
#include "render/gpu_upload.h"

#include <cstdint>

// Reports a failed GPU call: "Direct3D 12: <name> failed (<gpu_error()>)" on standard error;
// true when status is ok.
bool d3d_check(GpuStatus status, const char* name);

enum class D3dSamplerKind : uint8_t { point_clamp, linear_clamp, linear_wrap };

// What d3d_create_root_signature is given: root constants of parameters 0 and 1, the number of
// shader resources the tables hold (t0, t1, ...), and the texture units of its programs, each
// reading one of them through one static sampler.
struct D3dRootSignatureDesc {
    uint32_t constants[2] = {0, 0};
    uint32_t srv_count = 0;
    uint32_t unit_count = 0;
    uint32_t unit_srv[4] = {0, 0, 0, 0};
    D3dSamplerKind unit_sampler[4] = {};
};

struct D3dRootSignature {
    const char* name = "";
    D3dRootSignatureDesc desc;
    GpuSampler* unit_sampler[4] = {nullptr, nullptr, nullptr, nullptr};
};

struct D3dPipeline {
    const char* name = ""; // as reported, e.g. "CreateGraphicsPipelineState (mesh)"
    GpuProgram* program = nullptr;
    GpuPipeline* gpu = nullptr;
    const D3dRootSignature* root = nullptr;
    bool owns_program = false; // else the program is shared within d3d_pipelines
    // The presenter: pipelines of the same state and root signature whose programs draw the
    // quads with the pixel-art filter set, and the point-sampled quads that keep their own
    // alpha. The quad's own constants choose (d3d_set_root_constants), so no quad runs more
    // than its settings need: the plain program carries none of the scaler's work.
    const D3dPipeline* pixel_art = nullptr;
    const D3dPipeline* point = nullptr;
};

// Vertex formats (float attributes, slot 0, per vertex).
constexpr uint32_t kModelVertexBytes = 32; // POSITION 3 at 0, NORMAL 3 at 12, TEXCOORD 2 at 24
constexpr uint32_t kBillboardVertexBytes =
    24;                                  // POSITION 2 at 0, TEXCOORD 2 at 8, DEPTH at 16, SKY at 20
constexpr uint32_t kHudVertexBytes = 56; // position 2, texcoord 2, colour 4, shape 4, radii 2
GpuVertexLayout d3d_model_vertex_layout();
GpuVertexLayout d3d_billboard_vertex_layout();
GpuVertexLayout d3d_hud_vertex_layout();

// The placeholder geometry in the mesh pipeline's own vertex buffer: a dart and a box.
constexpr uint32_t kDartFirstVertex = 0, kDartVertexCount = 18;
constexpr uint32_t kBoxFirstVertex = 18, kBoxVertexCount = 36;
constexpr uint32_t kPlaceholderVertexCount = 54;
// 54 model vertices of 8 floats (position, face normal not normalised, texcoord 0, 0).
void d3d_placeholder_vertices(float out[kPlaceholderVertexCount * 8]);

constexpr uint32_t kSpriteAtlasSize = 2048;
constexpr uint32_t kBillboardVertexBufferBytes = 23040;

// The renderer's tuning values that the pipelines' creation reads (defaults as listed).
struct D3dTuning {
    float bloom = 0.6f;
    float exposure = 1.25f;
    float explosion_glow = 1.0f;
    float nebula_scale = 3000.0f;
    float nebula_seed = 98.05f;
    float nebula_strength = 1.0f;
    bool nebula_half = true; // the setting; d3d_pipelines.nebula_half_size says if it is used
    float dust = 1.0f;
    float cockpit_bob = 1.0f;
};
void d3d_read_post_tuning(D3dTuning* tuning); // SR1_PRISM_BLOOM .. SR1_PRISM_NEBULA_HALF
// A tuning variable's number: `fallback` when unset; text that is not a number, an infinite
// value included, is 0.
float d3d_tuning_number(const char* text, float fallback);
void d3d_read_dust_tuning(D3dTuning* tuning); // SR1_PRISM_DUST, SR1_PRISM_COCKPIT_BOB

struct D3dPipelineSet {
    GpuSampler* samplers[3] = {nullptr, nullptr, nullptr}; // by D3dSamplerKind
    D3dRootSignature* presenter_root = nullptr;
    D3dRootSignature* mesh_root = nullptr;
    D3dRootSignature* billboard_root = nullptr;
    D3dRootSignature* sky_root = nullptr;
    D3dRootSignature* post_root = nullptr;
    D3dRootSignature* nebula_root = nullptr;
    D3dRootSignature* backdrop_root = nullptr;
    D3dRootSignature* explosion_root = nullptr;
    D3dRootSignature* nebula_up_root = nullptr;
    D3dRootSignature* dust_root = nullptr;
    D3dRootSignature* pixel_art_root = nullptr; // t0 the source, t1 its edge map, both point
    D3dPipeline* presenter = nullptr;        // into the back buffer
    D3dPipeline* presenter_pixel_art = nullptr; // the presenter's quads with the filter set
    D3dPipeline* presenter_point = nullptr;     // point sampled, not opaque, no filter
    // The same program unblended, the target's alpha kept: for a point-sampled quad whose every
    // texel has alpha 1, which blending would only bring in unchanged.
    D3dPipeline* presenter_point_opaque = nullptr;
    // The pixel-art filter in two halves, for a source drawn more than once as it stands (the
    // game's frame): its edge map, made once per source pixel into a 320 x 200 rgba8 target,
    // and the quad that reads it, the same pixels as presenter_pixel_art.
    D3dPipeline* pixel_art_edges = nullptr;
    D3dPipeline* presenter_pixel_art_mapped = nullptr;
    D3dPipeline* presenter_pixel_art_flat = nullptr; // the rows of the frame without an edge
    // The two unblended, the target's alpha kept, for a frame whose every pixel is opaque.
    D3dPipeline* presenter_pixel_art_mapped_opaque = nullptr;
    D3dPipeline* presenter_pixel_art_flat_opaque = nullptr;
    D3dPipeline* mesh = nullptr;             // into the scene target
    D3dPipeline* mesh_back_buffer = nullptr; // into the back buffer
    D3dPipeline* billboard = nullptr;
    D3dPipeline* sky = nullptr;
    D3dPipeline* explosion = nullptr;
    D3dPipeline* bloom = nullptr;
    D3dPipeline* composite = nullptr;
    D3dPipeline* nebula = nullptr;
    D3dPipeline* nebula_half = nullptr; // optional
    D3dPipeline* nebula_up = nullptr;   // optional
    D3dPipeline* backdrop = nullptr;
    D3dPipeline* dust = nullptr;        // optional
    bool nebula_half_size = false;      // the half-size nebula is drawn and upsampled
    GpuBuffer* mesh_vertices = nullptr; // placeholder geometry
    // Created with the billboard pipeline.
    GpuTexture* sprite_atlas = nullptr; // 2048 x 2048 r8, descriptor slot 2
    GpuTexture* palette = nullptr;      // 256 x 1 rgba8, descriptor slot 3
    GpuStaging* staging = nullptr;      // 8 MiB, shared with the loaders
    GpuBuffer* billboard_vertices = nullptr;
    D3dTuning tuning;
};
extern D3dPipelineSet d3d_pipelines;

// Creation, in the order d3d_start calls them; each true on success, reporting any failure by
// name. The dust pipeline is optional and has no result.
bool d3d_create_presenter_pipeline();
bool d3d_create_mesh_pipelines();
bool d3d_create_billboard_pipeline();
bool d3d_create_sky_pipeline();
bool d3d_create_post_pipelines();
void d3d_create_dust_pipeline();
// Releases everything above and resets d3d_pipelines (d3d_stop).
void d3d_release_pipelines();

// Null after printing "Direct3D 12: <name> root signature: <why>".
D3dRootSignature* d3d_create_root_signature(const D3dRootSignatureDesc& desc, const char* name);
// One constant block and srv_count units read through the linear clamp sampler.
D3dRootSignature* d3d_post_root_signature(uint32_t constants, uint32_t srv_count, const char* name);
// destination_blend zero: blending off; else source one with that destination factor. The
// shaders are file names under render/shaders. Null after the report under `name`.
D3dPipeline* d3d_post_pipeline(const D3dRootSignature* root, const char* vertex_shader,
                               const char* pixel_shader, GpuFormat target_format,
                               GpuBlendFactor destination_blend, const char* name);

// The HUD text pipeline (created with the HUD atlas): its own sampler, linear with mips,
// clamped, LOD bias -0.5; premultiplied blending into the back buffer; HUD vertices.
D3dPipeline* d3d_create_hud_pipeline(const char* name);
void d3d_release_pipeline(D3dPipeline* pipeline); // program, state and the HUD's root signature

// Recording: the pipeline with its program and fixed state; the root constants of parameter 0
// or 1 (32 bits each), which for the presenter also pick its program by the quad's pixelArt
// word; and one shader resource t<srv> of the current root signature, bound to every unit that
// reads it with that unit's sampler.
GpuStatus d3d_set_pipeline(const D3dPipeline* pipeline);
GpuStatus d3d_set_root_constants(uint32_t parameter, const void* values, uint32_t count);
GpuStatus d3d_set_srv(uint32_t srv, GpuTexture* texture);
