/*
 * Builds the Direct3D-style root signatures, pipelines and shared resources of the renderer on top
 * of the GPU layer, and applies them while drawing. Each creation function describes a root
 * signature, fetches a program by its shader pair, and stores the resulting pipeline in
 * d3d_pipelines. Programs and static samplers are shared between pipelines, while a HUD pipeline
 * owns its program, root signature and sampler. When drawing, d3d_set_pipeline must come first: it
 * records the current root signature, against which constants and shader resources are then
 * checked. d3d_release_pipelines takes everything down and clears that state.
 */
#include "render/d3d_pipelines.h"

#include "render/gpu_internal.h"
#include "render/gpu_shaders.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

D3dPipelineSet d3d_pipelines;

namespace {

// What each vertex and pixel shader pair declares: constant blocks, samplers in unit order and
// vertex inputs in location order.
struct ProgramInfo {
    // Both file names together are the key that find_program compares, so one vertex shader may
    // appear in several entries with different pixel shaders.
    const char* vertex;
    const char* pixel;
    // Unused slots in these three arrays are null. The sizes 2, 2 and 5 are repeated as the loop
    // bounds in build_program, so growing one means changing both.
    const char* blocks[2];
    const char* samplers[2];
    const char* attributes[5];
};

// The order of attributes has to agree with the vertex layout functions below: the billboard's
// position, texcoord, depth and sky are attributes 0 to 3 of d3d_billboard_vertex_layout. Entries
// with no attributes are used with an empty GpuVertexLayout. The three programs the presenter
// switches between name the same samplers in the same units, so a switch does not change what a
// unit means.
const ProgramInfo kPrograms[] = {
    {"presenter.vert", "presenter.frag", {"Quad", nullptr}, {"sourcePoint", "sourceLinear"}, {}},
    {"presenter.vert", "pixel_art.frag", {"Quad", nullptr}, {"sourcePoint", "sourceLinear"}, {}},
    {"presenter.vert",
     "pixel_art_edges.frag",
     {"Quad", nullptr},
     {"sourcePoint", "sourceLinear"},
     {}},
    {"presenter.vert", "pixel_art_mapped.frag", {"Quad", nullptr}, {"sourcePoint", "edgeMap"}, {}},
    {"presenter.vert",
     "pixel_art_flat.frag",
     {"Quad", nullptr},
     {"sourcePoint", "sourceLinear"},
     {}},
    {"presenter.vert",
     "presenter_point.frag",
     {"Quad", nullptr},
     {"sourcePoint", "sourceLinear"},
     {}},
    {"mesh.vert",
     "mesh.frag",
     {"ObjectConstants", "FrameConstants"},
     {"albedoTexture", "glowTexture"},
     {"position", "normal", "texcoord"}},
    {"billboard.vert",
     "billboard.frag",
     {"Billboards", nullptr},
     {"spriteAtlas", "palette"},
     {"position", "texcoord", "depth", "sky"}},
    {"fullscreen.vert", "sky.frag", {"Sky", nullptr}, {}, {}},
    {"fullscreen.vert", "explosion.frag", {"Explosion", nullptr}, {"sceneDepth", nullptr}, {}},
    {"fullscreen.vert", "nebula.frag", {"Nebula", nullptr}, {"sceneDepth", nullptr}, {}},
    {"post.vert", "post.frag", {"Post", nullptr}, {"source", "bloom"}, {}},
    {"nebula_up.vert", "nebula_up.frag", {"NebulaUp", nullptr}, {"nebula", nullptr}, {}},
    {"backdrop.vert", "backdrop.frag", {"Backdrop", nullptr}, {"art", nullptr}, {}},
    {"dust.vert", "dust.frag", {"Dust", nullptr}, {}, {}},
    {"hud.vert",
     "hud.frag",
     {nullptr, nullptr},
     {"atlas", nullptr},
     {"position", "texcoord", "colour", "shape", "radii"}},
};

// Ties a built program to its table entry. The address of the entry serves as the cache key, which
// works because kPrograms is constant and never moves.
struct CachedProgram {
    const ProgramInfo* info;
    GpuProgram* program;
};
// Owns every program handed out by shared_program; they live until d3d_release_pipelines,
// whichever pipelines use them.
std::vector<CachedProgram> s_programs;
// Pipelines from d3d_create_hud_pipeline that have not been released yet, kept so that
// d3d_release_pipelines can free those still alive.
std::vector<D3dPipeline*> s_owned_pipelines;
// Null when no pipeline is set or the last d3d_set_pipeline failed; constants and shader resources
// are then refused.
const D3dRootSignature* s_current_root = nullptr;
const D3dPipeline* s_current_pipeline = nullptr; // as set; for the presenter, the plain one
const D3dPipeline* s_bound_pipeline = nullptr;   // whose program and state are bound

// The words of the presenter's Quad constants that choose its program.
constexpr uint32_t kQuadUseLinearWord = 8, kQuadOpaqueWord = 9, kQuadPixelArtWord = 12;

// Compares the text and not the pointers, so callers can pass their own literals. The result
// points into kPrograms and stays valid for the whole run.
const ProgramInfo* find_program(const char* vertex, const char* pixel) {
    for (const ProgramInfo& p : kPrograms)
        if (std::strcmp(p.vertex, vertex) == 0 && std::strcmp(p.pixel, pixel) == 0) return &p;
    return nullptr;
}

// Compiles a pair through the GPU layer; null after reporting under `name`.
GpuProgram* build_program(const ProgramInfo& info, const char* name) {
    GpuProgramDesc desc;
    desc.name = name;
    // The same prelude goes to every program, so a change to common.glsl reaches all the pairs in
    // the table.
    desc.prelude = gpu_shader_source("common.glsl");
    desc.vertex_source = gpu_shader_source(info.vertex);
    desc.fragment_source = gpu_shader_source(info.pixel);
    for (int i = 0; i < 2; ++i)
        desc.constant_blocks[i] = info.blocks[i];
    for (int i = 0; i < 2; ++i)
        desc.samplers[i] = info.samplers[i];
    for (int i = 0; i < 5; ++i)
        desc.attributes[i] = info.attributes[i];
    GpuProgram* program = nullptr;
    // The status itself is dropped here: program stays null unless the GPU layer filled it in, and
    // callers test the pointer.
    d3d_check(gpu_create_program(desc, &program), name);
    return program;
}

// Returns one program per table entry however many pipelines ask for it: bloom and composite both
// name post.vert and post.frag and get the same pointer. The `name` of a later request is not used
// when the program is already cached. Callers must not destroy the result.
GpuProgram* shared_program(const char* vertex, const char* pixel, const char* name) {
    const ProgramInfo* info = find_program(vertex, pixel);
    if (!info) {
        std::fprintf(stderr, "Direct3D 12: %s failed (no shaders %s and %s)\n", name, vertex,
                     pixel);
        return nullptr;
    }
    for (const CachedProgram& c : s_programs)
        if (c.info == info) return c.program;
    GpuProgram* program = build_program(*info, name);
    // A failed build is not cached, so the next request for the pair compiles and reports again.
    if (program) s_programs.push_back({info, program});
    return program;
}

// Makes each of the three samplers on first use and then returns the same one to every root
// signature that asks. They belong to d3d_pipelines, so a root signature can be deleted without
// touching them.
GpuSampler* static_sampler(D3dSamplerKind kind) {
    // A reference into the set, so creating the sampler below also stores it for the next caller.
    // The index relies on D3dSamplerKind having values 0 to 2 for the three slots.
    GpuSampler*& slot = d3d_pipelines.samplers[static_cast<int>(kind)];
    if (slot) return slot;
    GpuSamplerDesc desc;
    desc.filter = kind == D3dSamplerKind::point_clamp ? GpuFilter::point : GpuFilter::linear;
    desc.address = kind == D3dSamplerKind::linear_wrap ? GpuAddress::wrap : GpuAddress::clamp;
    desc.name = kind == D3dSamplerKind::point_clamp    ? "point clamp"
                : kind == D3dSamplerKind::linear_clamp ? "linear clamp"
                                                       : "linear wrap";
    // Failure leaves the slot null, which makes a later call try again instead of returning a
    // half-made sampler.
    if (gpu_create_sampler(desc, &slot) != GpuStatus::ok) slot = nullptr;
    return slot;
}

// Checks the description as a serialiser would, then makes the samplers. `label` prefixes the
// serialiser's message, `create` names the creation for d3d_check.
D3dRootSignature* make_root_signature(const D3dRootSignatureDesc& desc, const char* name,
                                      const char* label, const char* create) {
    const char* why = nullptr;
    // The limits are tested before the unit loop, and the loop stops as soon as `why` is set, so a
    // unit_count above 4 never indexes past the four-element arrays. With srv_count 1, a unit
    // reading t1 is rejected because 1 >= 1.
    if (desc.constants[0] > 64 || desc.constants[1] > 64)
        why = "more than 64 root constants in a parameter";
    else if (desc.unit_count > 4 || desc.srv_count > 4)
        why = "more than 4 shader resources";
    for (uint32_t u = 0; !why && u < desc.unit_count; ++u)
        if (desc.unit_srv[u] >= desc.srv_count) why = "a sampler reads past the table";
    if (why) {
        std::fprintf(stderr, "Direct3D 12: %s: %s\n", label, why);
        return nullptr;
    }
    auto* root = new D3dRootSignature;
    // The pointer is kept and not the text, so `name` must outlive the root signature;
    // d3d_set_root_constants and d3d_set_srv print it in their errors.
    root->name = name;
    root->desc = desc;
    for (uint32_t u = 0; u < desc.unit_count; ++u) {
        root->unit_sampler[u] = static_sampler(desc.unit_sampler[u]);
        if (!root->unit_sampler[u]) {
            // static_sampler returns just a pointer, so the reason for the failure is read back
            // from the GPU layer.
            d3d_check(gpu_last_status(), create);
            delete root;
            return nullptr;
        }
    }
    return root;
}

// Accepts a null root or program, so callers can pass the results of earlier steps straight in and
// test the pipeline alone; the cause has been reported by then. Neither input is taken over:
// owns_program stays false and the caller decides about ownership. `name` is kept as a pointer,
// like that of a root signature.
D3dPipeline* make_pipeline(const D3dRootSignature* root, GpuProgram* program, const GpuState& state,
                           const GpuVertexLayout& layout, GpuFormat format, bool depth,
                           const char* name) {
    if (!root || !program) return nullptr;
    GpuPipelineDesc desc;
    desc.name = name;
    desc.program = program;
    desc.state = state;
    desc.layout = layout;
    desc.color_format = format;
    desc.depth_attached = depth;
    GpuPipeline* gpu = nullptr;
    if (!d3d_check(gpu_create_pipeline(desc, &gpu), name)) return nullptr;
    auto* p = new D3dPipeline;
    p->name = name;
    p->program = program;
    p->gpu = gpu;
    p->root = root;
    return p;
}

// The result is source times src plus target times dst. For example src_alpha with inv_src_alpha
// at alpha 0.25 gives a quarter of the source and three quarters of the target.
GpuState blended(GpuBlendFactor src, GpuBlendFactor dst) {
    GpuState s;
    s.blend = true;
    s.src = src;
    s.dst = dst;
    return s;
}

// Works on a copy, so it can wrap blended(). With greater_equal a fragment passes when its depth
// is at least the stored one: larger depth counts as nearer, and equal depth lets the later draw
// win.
GpuState depth_tested(GpuState s, bool write) {
    s.depth_test = true;
    s.depth_write = write;
    s.depth_compare = GpuCompare::greater_equal;
    return s;
}

float env_number(const char* name, float fallback) {
    return d3d_tuning_number(std::getenv(name), fallback);
}

// For values where zero or less makes no sense. Text that is not a number becomes 0 in
// d3d_tuning_number and therefore ends up as the fallback here, whereas env_number would return
// the 0.
float env_positive(const char* name, float fallback) {
    const float v = env_number(name, fallback);
    return v > 0.0f ? v : fallback;
}

// Sets the caller's pointer to null, so a second call does nothing. A shared program is left
// alone, because s_programs still owns it and other pipelines may use it. The root signature is
// not freed here either.
void destroy_pipeline(D3dPipeline*& p) {
    if (!p) return;
    gpu_destroy_pipeline(p->gpu);
    if (p->owns_program) gpu_destroy_program(p->program);
    delete p;
    p = nullptr;
}

void destroy_root(D3dRootSignature*& r) {
    delete r;
    r = nullptr;
}

} // namespace

// Returns the outcome so that a call can be reported and tested in one condition. The detail
// printed comes from gpu_error(), not from `status`.
bool d3d_check(GpuStatus status, const char* name) {
    if (status == GpuStatus::ok) return true;
    std::fprintf(stderr, "Direct3D 12: %s failed (%s)\n", name, gpu_error());
    return false;
}

// Each attribute is a count of floats and a byte offset. Three floats end at 12, three more at 24
// and two more at 32, which is the stride; d3d_placeholder_vertices writes its eight floats in
// this order.
GpuVertexLayout d3d_model_vertex_layout() {
    GpuVertexLayout l;
    l.stride = kModelVertexBytes;
    l.count = 3;
    l.attributes[0] = {3, 0};
    l.attributes[1] = {3, 12};
    l.attributes[2] = {2, 24};
    return l;
}

// Offsets follow from four bytes per float: 2 floats end at 8, 2 more at 16, then one each at 16
// and 20, for a stride of 24.
GpuVertexLayout d3d_billboard_vertex_layout() {
    GpuVertexLayout l;
    l.stride = kBillboardVertexBytes;
    l.count = 4;
    l.attributes[0] = {2, 0};
    l.attributes[1] = {2, 8};
    l.attributes[2] = {1, 16};
    l.attributes[3] = {1, 20};
    return l;
}

// The sizes 2, 2, 4, 4 and 2 floats add up to 14, or 56 bytes, with each offset being the end of
// the attribute before it.
GpuVertexLayout d3d_hud_vertex_layout() {
    GpuVertexLayout l;
    l.stride = kHudVertexBytes;
    l.count = 5;
    l.attributes[0] = {2, 0};
    l.attributes[1] = {2, 8};
    l.attributes[2] = {4, 16};
    l.attributes[3] = {4, 32};
    l.attributes[4] = {2, 48};
    return l;
}

// Collects all corners as a plain triangle list first, then gives each triangle a flat normal. The
// dart has to come before the box, since kDartFirstVertex is 0 and kBoxFirstVertex is 18.
void d3d_placeholder_vertices(float out[kPlaceholderVertexCount * 8]) {
    struct P {
        float x, y, z;
    };
    const P nose{0, 0, 1}, left{-0.85f, 0, -0.7f}, right{0.85f, 0, -0.7f}, bottom{0, -0.35f, -0.6f},
        top{0, 0.12f, -0.6f};
    std::vector<P> corners;
    // Six triangles, three corners each. Corners are repeated instead of indexed, because each
    // triangle carries its own normal.
    const P dart[18] = {nose, left,  bottom, nose, bottom, right,  nose, top, left,
                        nose, right, top,    left, right,  bottom, left, top, right};
    corners.assign(dart, dart + 18);
    // Box corner n: x from bit 0, y from bit 1, z from bit 2.
    auto box = [](int n) {
        // Corner 5 is binary 101, so x is 0.25, y is -0.18 and z is 1.
        return P{(n & 1) ? 0.25f : -0.25f, (n & 2) ? 0.18f : -0.18f, (n & 4) ? 1.0f : -1.0f};
    };
    // Corners run round each face in the order that makes the cross product below point out of the
    // box. Reversing a row would turn that face's normal inwards.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        for (int k : {0, 1, 2, 0, 2, 3})
            corners.push_back(box(f[k]));
    for (uint32_t t = 0; t < kPlaceholderVertexCount / 3; ++t) {
        const P a = corners[t * 3], b = corners[t * 3 + 1], c = corners[t * 3 + 2];
        const P e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        // Cross product of two edges, with a length of twice the triangle's area. For the box's
        // first triangle, corners 0, 2 and 3, the edges are (0, 0.36, 0) and (0.5, 0.36, 0),
        // giving (0, 0, -0.18): straight out of the face at z = -1.
        const P n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        for (uint32_t k = 0; k < 3; ++k) {
            const P& v = corners[t * 3 + k];
            // Eight floats per vertex, so corner k of triangle t starts at (t * 3 + k) * 8; the
            // last vertex, 53, starts at float 424 of 432.
            float* o = out + (t * 3 + k) * 8;
            o[0] = v.x, o[1] = v.y, o[2] = v.z;
            o[3] = n.x, o[4] = n.y, o[5] = n.z;
            o[6] = 0, o[7] = 0;
        }
    }
}

float d3d_tuning_number(const char* text, float fallback) {
    if (!text) return fallback;
    // strtof reads the leading number and ignores what follows, so "1.5x" gives 1.5 and "abc"
    // gives 0. A value too large for a float comes back infinite and is turned into 0 below.
    const float v = std::strtof(text, nullptr);
    return std::isfinite(v) ? v : 0.0f;
}

void d3d_read_post_tuning(D3dTuning* t) {
    t->bloom = env_number("SR1_PRISM_BLOOM", 0.6f);
    // Exposure and nebula scale go through env_positive, so setting either to 0 gives the default;
    // for the other numbers here 0 is kept as a real setting.
    t->exposure = env_positive("SR1_PRISM_EXPOSURE", 1.25f);
    t->explosion_glow = env_number("SR1_PRISM_EXPLOSION_GLOW", 1.0f);
    t->nebula_scale = env_positive("SR1_PRISM_NEBULA_SCALE", 3000.0f);
    t->nebula_seed = env_number("SR1_PRISM_NEBULA_SEED", 98.05f);
    t->nebula_strength = env_number("SR1_PRISM_NEBULA_STRENGTH", 1.0f);
    const char* half = std::getenv("SR1_PRISM_NEBULA_HALF");
    // On unless the text starts with the character 0. Unset or any other text leaves it on, and
    // "0.5" turns it off too, because just the first character is looked at.
    t->nebula_half = !(half && half[0] == '0');
}

void d3d_read_dust_tuning(D3dTuning* t) {
    t->dust = env_number("SR1_PRISM_DUST", 1.0f);
    t->cockpit_bob = env_number("SR1_PRISM_COCKPIT_BOB", 1.0f);
}

D3dRootSignature* d3d_create_root_signature(const D3dRootSignatureDesc& desc, const char* name) {
    const std::string label = std::string(name) + " root signature";
    // The label exists for the length of this call and is used just for the message; the root
    // signature keeps the caller's `name`.
    return make_root_signature(desc, name, label.c_str(), name);
}

// Unit u reads resource t<u>, one to one.
D3dRootSignature* d3d_post_root_signature(uint32_t constants, uint32_t srv_count,
                                          const char* name) {
    D3dRootSignatureDesc desc;
    desc.constants[0] = constants;
    desc.srv_count = srv_count;
    desc.unit_count = srv_count;
    // The bound of 4 keeps the writes inside the arrays. A larger srv_count still reaches the
    // description, and make_root_signature then rejects it.
    for (uint32_t u = 0; u < srv_count && u < 4; ++u) {
        desc.unit_srv[u] = u;
        desc.unit_sampler[u] = D3dSamplerKind::linear_clamp;
    }
    return d3d_create_root_signature(desc, name);
}

D3dPipeline* d3d_post_pipeline(const D3dRootSignature* root, const char* vertex_shader,
                               const char* pixel_shader, GpuFormat target_format,
                               GpuBlendFactor destination_blend, const char* name) {
    if (!root) return nullptr;
    GpuProgram* program = shared_program(vertex_shader, pixel_shader, name);
    // With a source factor of one, the shader's alpha acts on the target alone. At alpha 0.25, a
    // destination factor of src_alpha keeps a quarter of what is there, while inv_src_alpha keeps
    // three quarters.
    GpuState state = destination_blend == GpuBlendFactor::zero
                         ? GpuState{}
                         : blended(GpuBlendFactor::one, destination_blend);
    // Turns off clipping by depth, so the depth the vertex shader writes cannot cut the quad or
    // triangle away.
    state.depth_clip = false;
    return make_pipeline(root, program, state, GpuVertexLayout{}, target_format, false, name);
}

// Stops early when the root signature or the plain pipeline is missing; after that it carries on
// past failures, so each one is reported, and the final test gathers them. Nothing is freed on
// failure: what was made stays in d3d_pipelines for d3d_release_pipelines.
bool d3d_create_presenter_pipeline() {
    D3dPipelineSet& s = d3d_pipelines;
    D3dRootSignatureDesc desc;
    desc.constants[0] = 24;
    desc.srv_count = 1;
    // Two units but one resource: unit_srv is left at 0 for both, so a single d3d_set_srv(0, ...)
    // gives the shader the same texture once point sampled and once linear.
    desc.unit_count = 2;
    desc.unit_sampler[0] = D3dSamplerKind::point_clamp;
    desc.unit_sampler[1] = D3dSamplerKind::linear_clamp;
    s.presenter_root =
        make_root_signature(desc, "presenter", "root signature", "CreateRootSignature");
    if (!s.presenter_root) return false;
    const char* name = "CreateGraphicsPipelineState";
    const GpuState state = blended(GpuBlendFactor::src_alpha, GpuBlendFactor::inv_src_alpha);
    s.presenter =
        make_pipeline(s.presenter_root, shared_program("presenter.vert", "presenter.frag", name),
                      state, GpuVertexLayout{}, GpuFormat::bgra8, false, name);
    if (!s.presenter) return false;
    const char* pixel_art = "CreateGraphicsPipelineState (pixel art)";
    s.presenter_pixel_art = make_pipeline(
        s.presenter_root, shared_program("presenter.vert", "pixel_art.frag", pixel_art), state,
        GpuVertexLayout{}, GpuFormat::bgra8, false, pixel_art);
    const char* point = "CreateGraphicsPipelineState (point)";
    GpuProgram* point_program = shared_program("presenter.vert", "presenter_point.frag", point);
    s.presenter_point = make_pipeline(s.presenter_root, point_program, state, GpuVertexLayout{},
                                      GpuFormat::bgra8, false, point);
    // Blending is off, and alpha writes are masked so that the target keeps the alpha it already
    // has.
    GpuState unblended;
    unblended.write_alpha = false;
    const char* point_opaque = "CreateGraphicsPipelineState (point, opaque)";
    s.presenter_point_opaque = make_pipeline(s.presenter_root, point_program, unblended,
                                             GpuVertexLayout{}, GpuFormat::bgra8, false,
                                             point_opaque);
    // These links switch on the program choice in d3d_set_root_constants. The plain presenter
    // alone has them, so the opaque, mapped and flat pipelines stay bound as set.
    s.presenter->pixel_art = s.presenter_pixel_art;
    s.presenter->point = s.presenter_point;
    D3dRootSignatureDesc mapped;
    mapped.constants[0] = 24;
    mapped.srv_count = 2;
    mapped.unit_count = 2;
    // Unlike the presenter's root signature, unit 1 reads its own resource here, t1 with the edge
    // map. If this root signature fails, the mapped pipelines come back null and the final test
    // returns false.
    mapped.unit_srv[1] = 1;
    mapped.unit_sampler[0] = mapped.unit_sampler[1] = D3dSamplerKind::point_clamp;
    s.pixel_art_root = d3d_create_root_signature(mapped, "pixel art");
    const char* edges = "CreateGraphicsPipelineState (pixel art edges)";
    s.pixel_art_edges = make_pipeline(
        s.presenter_root, shared_program("presenter.vert", "pixel_art_edges.frag", edges),
        GpuState{}, GpuVertexLayout{}, GpuFormat::rgba8, false, edges);
    const char* mapped_name = "CreateGraphicsPipelineState (pixel art, mapped)";
    s.presenter_pixel_art_mapped = make_pipeline(
        s.pixel_art_root,
        shared_program("presenter.vert", "pixel_art_mapped.frag", mapped_name), state,
        GpuVertexLayout{}, GpuFormat::bgra8, false, mapped_name);
    const char* flat = "CreateGraphicsPipelineState (pixel art, flat)";
    s.presenter_pixel_art_flat = make_pipeline(
        s.presenter_root, shared_program("presenter.vert", "pixel_art_flat.frag", flat), state,
        GpuVertexLayout{}, GpuFormat::bgra8, false, flat);
    const char* mapped_opaque = "CreateGraphicsPipelineState (pixel art, mapped, opaque)";
    s.presenter_pixel_art_mapped_opaque = make_pipeline(
        s.pixel_art_root,
        shared_program("presenter.vert", "pixel_art_mapped.frag", mapped_opaque), unblended,
        GpuVertexLayout{}, GpuFormat::bgra8, false, mapped_opaque);
    const char* flat_opaque = "CreateGraphicsPipelineState (pixel art, flat, opaque)";
    s.presenter_pixel_art_flat_opaque = make_pipeline(
        s.presenter_root, shared_program("presenter.vert", "pixel_art_flat.frag", flat_opaque),
        unblended, GpuVertexLayout{}, GpuFormat::bgra8, false, flat_opaque);
    return s.presenter_pixel_art && s.presenter_point && s.presenter_point_opaque &&
           s.pixel_art_edges && s.presenter_pixel_art_mapped && s.presenter_pixel_art_flat &&
           s.presenter_pixel_art_mapped_opaque && s.presenter_pixel_art_flat_opaque;
}

// The two pipelines differ in colour format alone and share one program, since a pipeline is made
// for the format of the target it draws into.
bool d3d_create_mesh_pipelines() {
    D3dPipelineSet& s = d3d_pipelines;
    D3dRootSignatureDesc desc;
    // Parameter 0 takes up to 24 words and parameter 1 up to 28, in step with the two constant
    // blocks that the mesh entry in kPrograms names.
    desc.constants[0] = 24;
    desc.constants[1] = 28;
    desc.srv_count = 2;
    desc.unit_count = 2;
    desc.unit_srv[1] = 1;
    desc.unit_sampler[0] = desc.unit_sampler[1] = D3dSamplerKind::linear_wrap;
    s.mesh_root =
        make_root_signature(desc, "mesh", "mesh root signature", "CreateRootSignature (mesh)");
    if (!s.mesh_root) return false;
    const GpuState state =
        depth_tested(blended(GpuBlendFactor::src_alpha, GpuBlendFactor::inv_src_alpha), true);
    GpuProgram* program =
        shared_program("mesh.vert", "mesh.frag", "CreateGraphicsPipelineState (mesh)");
    s.mesh = make_pipeline(s.mesh_root, program, state, d3d_model_vertex_layout(),
                           GpuFormat::rgba16f, true, "CreateGraphicsPipelineState (mesh)");
    s.mesh_back_buffer =
        make_pipeline(s.mesh_root, program, state, d3d_model_vertex_layout(), GpuFormat::bgra8,
                      true, "CreateGraphicsPipelineState (mesh, back buffer)");
    if (!s.mesh || !s.mesh_back_buffer) return false;
    if (!d3d_check(gpu_create_buffer(kPlaceholderVertexCount * kModelVertexBytes,
                                     "create mesh vertices", &s.mesh_vertices),
                   "create mesh vertices"))
        return false;
    // 432 floats are 1728 bytes, the same as the 54 vertices of 32 bytes that the buffer was
    // created with. Changing the vertex size means changing both sides.
    float vertices[kPlaceholderVertexCount * 8];
    d3d_placeholder_vertices(vertices);
    return d3d_check(gpu_write_buffer(s.mesh_vertices, 0, vertices, sizeof vertices),
                     "map mesh vertices");
}

bool d3d_create_billboard_pipeline() {
    D3dPipelineSet& s = d3d_pipelines;
    D3dRootSignatureDesc desc;
    desc.constants[0] = 8;
    desc.srv_count = 2;
    desc.unit_count = 2;
    desc.unit_srv[1] = 1;
    // Point sampling returns a texel as stored, without mixing in its neighbours, for both the
    // one-channel atlas and the 256-entry palette.
    desc.unit_sampler[0] = desc.unit_sampler[1] = D3dSamplerKind::point_clamp;
    s.billboard_root = d3d_create_root_signature(desc, "billboard");
    if (!s.billboard_root) return false;
    const char* name = "CreateGraphicsPipelineState (billboard)";
    s.billboard =
        make_pipeline(s.billboard_root, shared_program("billboard.vert", "billboard.frag", name),
                      depth_tested(GpuState{}, true), d3d_billboard_vertex_layout(),
                      GpuFormat::rgba16f, true, name);
    if (!s.billboard) return false;
    GpuTextureDesc atlas;
    atlas.width = atlas.height = kSpriteAtlasSize;
    atlas.format = GpuFormat::r8;
    atlas.name = "sprite atlas";
    if (!d3d_check(gpu_create_texture(atlas, &s.sprite_atlas), "create sprite atlas")) return false;
    GpuTextureDesc palette;
    palette.width = 256;
    palette.format = GpuFormat::rgba8;
    palette.name = "palette";
    if (!d3d_check(gpu_create_texture(palette, &s.palette), "create palette")) return false;
    if (!d3d_check(gpu_create_staging(kGpuStagingBytes, "staging", &s.staging),
                   "create staging buffer"))
        return false;
    return d3d_check(
        gpu_create_buffer(kBillboardVertexBufferBytes, "billboard vertices", &s.billboard_vertices),
        "create billboard vertices");
}

bool d3d_create_sky_pipeline() {
    D3dPipelineSet& s = d3d_pipelines;
    D3dRootSignatureDesc desc;
    desc.constants[0] = 24;
    s.sky_root = d3d_create_root_signature(desc, "sky");
    if (!s.sky_root) return false;
    const char* name = "CreateGraphicsPipelineState (sky)";
    GpuState state;
    state.depth_clip = false;
    // Created for a pass with depth attached, although the state asks for neither a depth test nor
    // depth writes. It takes no vertex input and no textures, so constants are all that has to be
    // supplied.
    s.sky = make_pipeline(s.sky_root, shared_program("fullscreen.vert", "sky.frag", name), state,
                          GpuVertexLayout{}, GpuFormat::rgba16f, true, name);
    return s.sky != nullptr;
}

bool d3d_create_post_pipelines() {
    D3dPipelineSet& s = d3d_pipelines;
    s.post_root = d3d_post_root_signature(12, 2, "post");
    s.nebula_root = d3d_post_root_signature(28, 1, "nebula");
    s.backdrop_root = d3d_post_root_signature(16, 1, "backdrop");
    s.explosion_root = d3d_post_root_signature(24, 1, "explosion");
    if (!s.post_root || !s.nebula_root || !s.backdrop_root || !s.explosion_root) return false;
    s.explosion =
        d3d_post_pipeline(s.explosion_root, "fullscreen.vert", "explosion.frag", GpuFormat::rgba16f,
                          GpuBlendFactor::src_alpha, "CreateGraphicsPipelineState (explosion)");
    // Bloom and composite use the same shaders and root signature; the target format is the
    // difference between the pipelines, so what each pass computes has to be steered by its
    // constants and textures.
    s.bloom = d3d_post_pipeline(s.post_root, "post.vert", "post.frag", GpuFormat::rgba16f,
                                GpuBlendFactor::zero, "CreateGraphicsPipelineState (bloom)");
    s.composite =
        d3d_post_pipeline(s.post_root, "post.vert", "post.frag", GpuFormat::bgra8,
                          GpuBlendFactor::zero, "CreateGraphicsPipelineState (composite)");
    s.nebula =
        d3d_post_pipeline(s.nebula_root, "fullscreen.vert", "nebula.frag", GpuFormat::rgba16f,
                          GpuBlendFactor::src_alpha, "CreateGraphicsPipelineState (nebula)");
    // Blending is off here because this version fills a target of its own; nebula_up then blends
    // it over the scene with the same destination factor that the full-size nebula uses directly.
    s.nebula_half =
        d3d_post_pipeline(s.nebula_root, "fullscreen.vert", "nebula.frag", GpuFormat::rgba16f,
                          GpuBlendFactor::zero, "CreateGraphicsPipelineState (nebula, half size)");
    s.nebula_up_root = d3d_post_root_signature(4, 1, "nebula up");
    if (s.nebula_up_root)
        s.nebula_up = d3d_post_pipeline(s.nebula_up_root, "nebula_up.vert", "nebula_up.frag",
                                        GpuFormat::rgba16f, GpuBlendFactor::src_alpha,
                                        "CreateGraphicsPipelineState (nebula up)");
    d3d_read_post_tuning(&s.tuning);
    // Has to follow both the creation of the two pipelines and the reading of the tuning. Half
    // size is used when the setting is on and both halves exist; otherwise the full-size nebula
    // remains.
    s.nebula_half_size = s.tuning.nebula_half && s.nebula_half && s.nebula_up;
    s.backdrop =
        d3d_post_pipeline(s.backdrop_root, "backdrop.vert", "backdrop.frag", GpuFormat::rgba16f,
                          GpuBlendFactor::inv_src_alpha, "CreateGraphicsPipelineState (backdrop)");
    // The half-size pair is left out of the result, so its failure is printed but does not stop
    // start-up.
    return s.bloom && s.composite && s.nebula && s.backdrop && s.explosion;
}

void d3d_create_dust_pipeline() {
    D3dPipelineSet& s = d3d_pipelines;
    // Read before anything can fail, so the cockpit bob setting is in place even when the dust
    // pipeline is not.
    d3d_read_dust_tuning(&s.tuning);
    D3dRootSignatureDesc desc;
    desc.constants[0] = 28;
    s.dust_root = d3d_create_root_signature(desc, "dust");
    if (!s.dust_root) return;
    const char* name = "CreateGraphicsPipelineState (dust)";
    // Adds the source to the target, which gives the same sum in any drawing order. Depth is
    // tested but not written, so nearer geometry hides dust while dust hides nothing.
    GpuState state = depth_tested(blended(GpuBlendFactor::one, GpuBlendFactor::one), false);
    state.depth_clip = false;
    s.dust = make_pipeline(s.dust_root, shared_program("dust.vert", "dust.frag", name), state,
                           GpuVertexLayout{}, GpuFormat::rgba16f, true, name);
}

// Builds the program directly instead of through shared_program, and the root signature by hand,
// because linear_mip with an LOD bias is not one of the static samplers. The pipeline can
// therefore be released on its own with d3d_release_pipeline. Its constant counts stay 0, so any
// root constants sent to it are refused.
D3dPipeline* d3d_create_hud_pipeline(const char* name) {
    const ProgramInfo* info = find_program("hud.vert", "hud.frag");
    auto* root = new D3dRootSignature;
    root->name = "hud";
    root->desc.srv_count = 1;
    root->desc.unit_count = 1;
    GpuSamplerDesc sampler;
    sampler.filter = GpuFilter::linear_mip;
    sampler.lod_bias = -0.5f;
    sampler.name = "hud atlas";
    if (!d3d_check(gpu_create_sampler(sampler, &root->unit_sampler[0]), name)) {
        delete root;
        return nullptr;
    }
    GpuProgram* program = build_program(*info, name);
    D3dPipeline* p =
        make_pipeline(root, program, blended(GpuBlendFactor::one, GpuBlendFactor::inv_src_alpha),
                      d3d_hud_vertex_layout(), GpuFormat::bgra8, false, name);
    if (!p) {
        gpu_destroy_program(program);
        gpu_destroy_sampler(root->unit_sampler[0]);
        delete root;
        return nullptr;
    }
    // Set after make_pipeline has succeeded; until then the error path above is what frees the
    // program, sampler and root signature.
    p->owns_program = true;
    s_owned_pipelines.push_back(p);
    return p;
}

// Meant for pipelines from d3d_create_hud_pipeline: it deletes the root signature and its sampler,
// which the other pipelines share. The caller's own pointer is not cleared and must not be used
// afterwards.
void d3d_release_pipeline(D3dPipeline* pipeline) {
    if (!pipeline) return;
    for (auto it = s_owned_pipelines.begin(); it != s_owned_pipelines.end(); ++it)
        if (*it == pipeline) {
            // Leaving the list here prevents a second release, and it is also what lets the loop
            // in d3d_release_pipelines come to an end.
            s_owned_pipelines.erase(it);
            break;
        }
    // The pipeline holds its root signature as const; the cast takes back ownership. It has to be
    // read before destroy_pipeline frees the pipeline.
    auto* root = const_cast<D3dRootSignature*>(pipeline->root);
    if (s_current_root == root) s_current_root = nullptr;
    if (root) gpu_destroy_sampler(root->unit_sampler[0]);
    delete root;
    destroy_pipeline(pipeline);
}

// Works from users to what they use: pipelines first, then root signatures, then the shared
// programs and samplers. A new pipeline in D3dPipelineSet needs an entry in the list below, or the
// reset at the end loses its pointer without freeing it.
void d3d_release_pipelines() {
    D3dPipelineSet& s = d3d_pipelines;
    while (!s_owned_pipelines.empty())
        d3d_release_pipeline(s_owned_pipelines.back());
    for (D3dPipeline** p :
         {&s.presenter, &s.presenter_pixel_art, &s.presenter_point, &s.presenter_point_opaque,
          &s.pixel_art_edges, &s.presenter_pixel_art_mapped, &s.presenter_pixel_art_flat,
          &s.presenter_pixel_art_mapped_opaque, &s.presenter_pixel_art_flat_opaque, &s.mesh,
          &s.mesh_back_buffer, &s.billboard, &s.sky, &s.explosion, &s.bloom, &s.composite,
          &s.nebula, &s.nebula_half, &s.nebula_up, &s.backdrop, &s.dust})
        destroy_pipeline(*p);
    for (D3dRootSignature** r :
         {&s.presenter_root, &s.pixel_art_root, &s.mesh_root, &s.billboard_root, &s.sky_root,
          &s.post_root, &s.nebula_root, &s.backdrop_root, &s.explosion_root, &s.nebula_up_root,
          &s.dust_root})
        destroy_root(*r);
    for (const CachedProgram& c : s_programs)
        gpu_destroy_program(c.program);
    s_programs.clear();
    for (GpuSampler* sampler : s.samplers)
        gpu_destroy_sampler(sampler);
    gpu_destroy_buffer(s.mesh_vertices);
    gpu_destroy_buffer(s.billboard_vertices);
    gpu_destroy_texture(s.sprite_atlas);
    gpu_destroy_texture(s.palette);
    gpu_destroy_staging(s.staging);
    // Puts every pointer back to null and the tuning back to its defaults, so the creation
    // functions can run again from a clean start.
    s = D3dPipelineSet{};
    s_current_root = nullptr;
    s_current_pipeline = s_bound_pipeline = nullptr;
}

GpuStatus d3d_set_pipeline(const D3dPipeline* pipeline) {
    // Cleared before the call, so a failure does not leave the previous pipeline recorded as
    // bound.
    s_current_pipeline = s_bound_pipeline = nullptr;
    if (!pipeline) {
        s_current_root = nullptr;
        return gpu_set_pipeline(nullptr);
    }
    const GpuStatus status = gpu_set_pipeline(pipeline->gpu);
    // After a failure no root signature is current, and later constants or resources are refused
    // until a pipeline is set successfully.
    s_current_root = status == GpuStatus::ok ? pipeline->root : nullptr;
    if (status == GpuStatus::ok) s_current_pipeline = s_bound_pipeline = pipeline;
    return status;
}

GpuStatus d3d_set_root_constants(uint32_t parameter, const void* values, uint32_t count) {
    // The parameter is checked before it indexes the counts. Sending fewer values than declared is
    // allowed: the presenter takes 1 to 24 words for parameter 0, but a single word for parameter
    // 1 fails because its count is 0.
    if (!s_current_root || parameter > 1 || count > s_current_root->desc.constants[parameter])
        return gpu_fail(GpuStatus::failed, "SetGraphicsRoot32BitConstants",
                        s_current_root ? s_current_root->name : "no root signature",
                        "%u values for parameter %u", count, parameter);
    if (parameter == 0 && s_current_pipeline && s_current_pipeline->pixel_art && values) {
        auto word = [&](uint32_t at) {
            uint32_t w = 0;
            // A word beyond the values passed reads as 0, so a short update never reads past the
            // caller's data. The choice of program then treats that setting as off.
            if (count > at) std::memcpy(&w, static_cast<const uint32_t*>(values) + at, 4);
            return w;
        };
        const D3dPipeline* wanted = s_current_pipeline;
        // Pixel art wins over the other two words. With words 8, 9 and 12 all 0 the point program
        // is chosen; with word 12 at 0 and either of the others set, the plain one. The choice
        // starts again from the plain presenter for each call, so one quad's program does not
        // carry over to the next.
        if (word(kQuadPixelArtWord))
            wanted = s_current_pipeline->pixel_art;
        else if (!word(kQuadUseLinearWord) && !word(kQuadOpaqueWord))
            wanted = s_current_pipeline->point;
        if (!wanted) wanted = s_current_pipeline;
        // Skips the switch when consecutive quads want the same program. A switch happens before
        // the constants are sent below, so they go to the program that will draw, and
        // s_bound_pipeline changes only once it has succeeded.
        if (wanted != s_bound_pipeline) {
            if (GpuStatus s = gpu_set_pipeline(wanted->gpu); s != GpuStatus::ok) return s;
            s_bound_pipeline = wanted;
        }
    }
    return gpu_set_constants(parameter, values, count);
}

// One resource may feed several units: for the presenter, t0 is bound to unit 0 with the point
// sampler and to unit 1 with the linear one. A resource that no unit reads is accepted and binds
// nothing. A failure stops the loop, leaving earlier units already bound.
GpuStatus d3d_set_srv(uint32_t srv, GpuTexture* texture) {
    if (!s_current_root || srv >= s_current_root->desc.srv_count)
        return gpu_fail(GpuStatus::failed, "SetGraphicsRootDescriptorTable",
                        s_current_root ? s_current_root->name : "no root signature",
                        "no shader resource t%u", srv);
    const D3dRootSignature& r = *s_current_root;
    for (uint32_t u = 0; u < r.desc.unit_count; ++u)
        if (r.desc.unit_srv[u] == srv)
            if (GpuStatus s = gpu_set_texture(u, texture, r.unit_sampler[u]); s != GpuStatus::ok)
                return s;
    return GpuStatus::ok;
}
