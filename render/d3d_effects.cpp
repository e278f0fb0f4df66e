/*
 * Draws the layers around the 3D scene: dust and nebula go into the scene target, bloom and the
 * composite turn that target into the back buffer, and the HUD quads go on top. The draw functions
 * read their textures, camera and sizes from g_d3d and their shaders and tuning from
 * d3d_pipelines, while the plan, grade, constant and vertex functions do the arithmetic for them.
 * Order matters: the nebula leaves the scene target set, the composite leaves a back buffer pass
 * begun, and the HUD draw begins no pass of its own. The HUD also needs this frame's cockpit bob
 * worked out beforehand.
 */
#include "render/d3d_effects.h"

#include "platform/win32.h"
#include "render/d3d_noise.h"
#include "render/d3d_pipelines.h"
#include "render/d3d_scene_passes.h"
#include "render/gpu.h"
#include "render/render_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void copy3(float* out, const float* in) {
    std::memcpy(out, in, 3 * sizeof(float));
}

// The camera's axes, view centre and near plane: the first 12 values of both blocks.
struct ViewConstants {
    // Each row is three floats and a scalar, filling one 16-byte shader register, so reordering
    // the fields would shift what the shader reads.
    float eye_right[3], view_centre_x;
    float eye_up[3], view_centre_y;
    float eye_forward[3], near_plane;
};

ViewConstants view_constants(const SpaceScene& scene) {
    ViewConstants v;
    std::memcpy(v.eye_right, scene.camera_right, sizeof v.eye_right);
    std::memcpy(v.eye_up, scene.camera_up, sizeof v.eye_up);
    std::memcpy(v.eye_forward, scene.camera_forward, sizeof v.eye_forward);
    v.view_centre_x = scene.view_centre_x;
    v.view_centre_y = scene.view_centre_y;
    v.near_plane = scene.near_plane;
    return v;
}

// 12 view floats and four more rows of four make 28; the padding fills the last row behind
// depth_step.
struct NebulaConstants {
    ViewConstants view;
    float eye_world[3], scale;
    float frame_to_ndc[4];
    float seed, strength, max_distance, time;
    float depth_step;
    float padding[3];
};
// The draw call passes the literal 28 as its constant count, so a new field must change this
// assert, that count and the shader's block together.
static_assert(sizeof(NebulaConstants) == 28 * 4);

// Also 28 floats: the 12 of the view, then 4 + 4 + 4 + 2 + 2.
struct DustConstants {
    ViewConstants view;
    float frame_to_ndc[4];
    float eye_cell[3], cell_size;
    float velocity[3], streak_seconds;
    float ndc_per_pixel[2];
    float intensity, width_px;
};
static_assert(sizeof(DustConstants) == 28 * 4);

// In the units of the camera position, which is wrapped to this length before it is sent.
constexpr float kDustCell = 2400.0f;
// The instance count of the draw: at six vertices each, 7200 vertices a frame.
constexpr uint32_t kDustMotes = 1200;

// Puts each axis's scale beside its offset, the order both constant blocks send: ndc = value *
// scale + offset.
void frame_ndc4(const D3dFrameRect& f, float out[4]) {
    const FrameToNdc m =
        d3d_frame_to_ndc(f.x, f.top, f.w, f.h, int(g_d3d.width), int(g_d3d.height));
    out[0] = m.scale_x;
    out[1] = m.offset_x;
    out[2] = m.scale_y;
    out[3] = m.offset_y;
}

// The scale divides, so it must not be 0, and a larger one stretches the nebula. Position 5000
// with scale 1000 and seed 3 gives 8 on that axis.
D3dVec3 camera_point(float scale, float seed) {
    const float* p = g_d3d.scene.camera_position;
    return {p[0] / scale + seed, p[1] / scale + seed, p[2] / scale + seed};
}

// The animated passes' time: the game's ms ticks of the project's clock, in seconds, wrapped.
float pass_time() {
    // The modulo is taken on the integer ticks, before the float conversion, as a float could not
    // hold single milliseconds of a long uptime. Tick 250500 gives 50.5 s; the value jumps back to
    // 0 every 100 s.
    return float(win32_get_tick_count() % 100000u) * 0.001f;
}

// SR1_PRISM_NEBULA_TRACE: at most one line a second.
uint32_t s_trace_ms = 0;
// Tells "nothing traced yet" apart from a real tick of 0, so the first line is printed at once.
bool s_traced = false;

// SR1_PRISM_HUD_GLOW, read at the first line or ring of the run.
float s_hud_glow = 0.8f;
bool s_hud_glow_read = false;

// The environment is read on the first call only; a later change of the variable has no effect in
// the same run.
float hud_glow() {
    if (!s_hud_glow_read) {
        s_hud_glow = d3d_hud_glow_setting(std::getenv("SR1_PRISM_HUD_GLOW"));
        s_hud_glow_read = true;
    }
    return s_hud_glow;
}

} // namespace

void d3d_effects_reset() {
    s_trace_ms = 0;
    s_traced = false;
}

float d3d_nebula_density(float scale, float seed) {
    return d3d_nebula_density_at(camera_point(scale, seed));
}

void d3d_nebula_tint(float scale, float seed, float out[3]) {
    const D3dVec3 c = d3d_nebula_tint_at(camera_point(scale, seed));
    out[0] = c.x;
    out[1] = c.y;
    out[2] = c.z;
}

// The depth step is a fixed 2, so the nebula target has to be half the window's size: a 960 x 540
// target for a 1920 x 1080 window. The floor of 1 keeps the viewport from being empty when a size
// is 0.
D3dNebulaPlan d3d_nebula_plan(bool target_exists, bool half_size_on, uint32_t window_w,
                              uint32_t window_h, uint32_t target_w, uint32_t target_h) {
    D3dNebulaPlan p;
    p.half = target_exists && half_size_on;
    p.width = std::max(1u, p.half ? target_w : window_w);
    p.height = std::max(1u, p.half ? target_h : window_h);
    p.depth_step = p.half ? 2.0f : 1.0f;
    return p;
}

// Density 0.5 at strength 1 gives k = 0.3; a tint of (1, 0.5, 0.2) then grades to (1.15, 0.925,
// 0.79). A tint channel of 2/3 leaves its colour unchanged. As k stops at 0.6, a channel with tint
// 0 still keeps 0.4 of its light.
void d3d_composite_grade(float density, float strength, const float tint[3], float out[3]) {
    // Kept at 0 below: a strength of 0 or less is the nebula switched off, not a negative tint.
    const float k = std::clamp(density * strength, 0.0f, 1.0f) * 0.6f;
    for (int i = 0; i < 3; ++i)
        out[i] = 1.0f + k * (1.5f * tint[i] - 1.0f);
}

// Takes the same steps as d3d_bloom_and_composite, which works out density and tint itself because
// its trace prints them; a change to the grade belongs in both.
void d3d_camera_grade(float out[3]) {
    const D3dTuning& t = d3d_pipelines.tuning;
    float tint[3];
    d3d_nebula_tint(t.nebula_scale, t.nebula_seed, tint);
    d3d_composite_grade(d3d_nebula_density(t.nebula_scale, t.nebula_seed), t.nebula_strength, tint,
                        out);
}

// Mode, threshold, vignette and saturation keep the struct's defaults here, and d3d_post_pass sets
// the mode for each pass. The floor of 1 avoids dividing by an empty window.
D3dPostConstants d3d_post_constants(const D3dTuning& tuning, const float grade[3], int window_w,
                                    int window_h) {
    D3dPostConstants c;
    c.texel[0] = 1.0f / float(std::max(window_w, 1));
    c.texel[1] = 1.0f / float(std::max(window_h, 1));
    c.bloom_strength = tuning.bloom;
    c.exposure = tuning.exposure;
    copy3(c.grade, grade);
    return c;
}

bool d3d_post_pass(uint32_t mode, GpuTexture* target, int width, int height, int source_slot,
                   const D3dPostConstants& constants, const D3dPipeline* pipeline) {
    // Checked before the current pass is ended, so without a pipeline the caller's pass stays
    // open.
    if (!pipeline) return false;
    gpu_end_pass();
    GpuPassDesc pass;
    pass.color = target;
    pass.name = target ? "bloom" : "back buffer";
    if (gpu_begin_pass(pass) != GpuStatus::ok) return false;
    gpu_set_viewport(0, 0, width, height);
    gpu_set_scissor(0, 0, width, height);
    if (d3d_set_pipeline(pipeline) != GpuStatus::ok) return false;
    // A copy, so the caller can reuse one set of constants for several modes.
    D3dPostConstants k = constants;
    k.mode = mode;
    d3d_set_root_constants(0, &k, 12);
    d3d_set_srv(0, d3d_slot_texture(source_slot));
    // The composite is called with the scene's slot, so the slot right after it must be the
    // blurred bloom it adds.
    d3d_set_srv(1, mode == 3 ? d3d_slot_texture(source_slot + 1) : nullptr);
    // Three vertices without a vertex buffer: one triangle to cover the whole viewport.
    const bool drawn = gpu_draw(GpuTopology::triangles, 3, 0) == GpuStatus::ok;
    // Nothing after reads these by accident (the scene target is the next frame's target).
    d3d_set_srv(0, nullptr);
    d3d_set_srv(1, nullptr);
    return drawn;
}

// A 1440-row frame gives 1.3 * 1440 / 1080 = 1.73 pixels, so the streaks keep their share of the
// picture on large windows.
float d3d_dust_width(int frame_h) {
    return frame_h > 1080 ? 1.3f * float(frame_h) / 1080.0f : 1.3f;
}

// The results lie in [0, cell) for a cell above 0. With a cell of 2400, 5000 gives 200, and -100
// has the remainder -100, which becomes 2300.
void d3d_dust_eye_cell(const float position[3], float cell, float out[3]) {
    for (int i = 0; i < 3; ++i) {
        float v = std::fmod(position[i], cell);
        if (v < 0) v += cell;
        // fmod of a value just below a multiple can round up to the cell itself.
        out[i] = v >= cell ? 0.0f : v;
    }
}

void d3d_draw_dust(const D3dFrameRect& frame) {
    D3dRenderer& r = g_d3d;
    const D3dPipelineSet& s = d3d_pipelines;
    // Written as !(x > 0), which also turns away a NaN that x <= 0 would let through.
    if (!s.dust || !(s.tuning.dust > 0) || !d3d_scene_has_camera(r.scene)) return;
    if (!d3d_set_scene_target()) return;
    const SpaceScene& scene = r.scene;
    DustConstants k = {};
    k.view = view_constants(scene);
    frame_ndc4(frame, k.frame_to_ndc);
    d3d_dust_eye_cell(scene.camera_position, kDustCell, k.eye_cell);
    k.cell_size = kDustCell;
    // The smoothed velocity from d3d_update_camera_motion, which sets it to 0 after a jump, so a
    // jump draws no long streaks.
    copy3(k.velocity, r.velocity);
    k.streak_seconds = 0.05f;
    // NDC spans 2 across the window, so one pixel of a 1920-wide window is 2 / 1920.
    k.ndc_per_pixel[0] = 2.0f / float(r.width);
    k.ndc_per_pixel[1] = 2.0f / float(r.height);
    k.intensity = s.tuning.dust * 0.6f;
    k.width_px = d3d_dust_width(frame.h);
    gpu_set_viewport(0, 0, int(r.width), int(r.height));
    gpu_set_scissor(0, 0, int(r.width), int(r.height));
    if (d3d_set_pipeline(s.dust) != GpuStatus::ok) return;
    d3d_set_root_constants(0, &k, 28);
    // One quad of two triangles per instance, with no vertex buffer bound.
    gpu_draw(GpuTopology::triangles, 6, 0, kDustMotes);
}

void d3d_draw_nebula(const D3dFrameRect& frame) {
    D3dRenderer& r = g_d3d;
    const D3dPipelineSet& s = d3d_pipelines;
    const D3dTuning& t = s.tuning;
    // Everything needed is tested before the current pass is ended, so a skipped nebula leaves the
    // pass as it was.
    if (!(t.nebula_strength > 0) || !s.nebula || !r.scene_target || !r.depth ||
        !d3d_scene_has_camera(r.scene))
        return;
    const D3dTargetSizes sizes = d3d_target_sizes(r.width, r.height);
    const D3dNebulaPlan plan = d3d_nebula_plan(r.nebula_target != nullptr, s.nebula_half_size,
                                               r.width, r.height, sizes.nebula_w, sizes.nebula_h);
    const SpaceScene& scene = r.scene;
    NebulaConstants k = {};
    k.view = view_constants(scene);
    copy3(k.eye_world, scene.camera_position);
    k.scale = t.nebula_scale;
    frame_ndc4(frame, k.frame_to_ndc);
    k.seed = t.nebula_seed;
    k.strength = t.nebula_strength;
    // Ten units of noise space, as positions are divided by the same scale; the reach grows along
    // with the nebula's features.
    k.max_distance = 10.0f * t.nebula_scale;
    k.time = pass_time();
    k.depth_step = plan.depth_step;

    // The march reads the depth, so the pass has none attached.
    gpu_end_pass();
    GpuPassDesc pass;
    pass.color = plan.half ? r.nebula_target : r.scene_target;
    pass.name = plan.half ? "nebula, half size" : "scene, nebula";
    if (gpu_begin_pass(pass) == GpuStatus::ok &&
        d3d_set_pipeline(plan.half ? s.nebula_half : s.nebula) == GpuStatus::ok) {
        gpu_set_viewport(0, 0, int(plan.width), int(plan.height));
        gpu_set_scissor(0, 0, int(plan.width), int(plan.height));
        d3d_set_root_constants(0, &k, 28);
        d3d_set_srv(0, r.depth);
        const bool marched = gpu_draw(GpuTopology::triangles, 3, 0) == GpuStatus::ok;
        // The depth must be unbound before a later pass attaches it again, since a texture cannot
        // be a shader input and a written depth buffer at once.
        d3d_set_srv(0, nullptr);
        // Upsampled only after a successful march; otherwise whatever the half-size target held
        // before would be drawn over the scene.
        if (plan.half && marched) {
            gpu_end_pass();
            GpuPassDesc up;
            up.color = r.scene_target;
            up.name = "scene, nebula up";
            if (gpu_begin_pass(up) == GpuStatus::ok &&
                d3d_set_pipeline(s.nebula_up) == GpuStatus::ok) {
                gpu_set_viewport(0, 0, int(r.width), int(r.height));
                gpu_set_scissor(0, 0, int(r.width), int(r.height));
                // The upsampling shader gets its own small block of four constants, the output
                // size in window pixels, in place of the 28 of the march.
                const float output[4] = {float(r.width), float(r.height), 0, 0};
                d3d_set_root_constants(0, output, 4);
                d3d_set_srv(0, r.nebula_target);
                gpu_draw(GpuTopology::triangles, 3, 0);
                d3d_set_srv(0, nullptr);
            }
        }
    }
    // Reached whether or not the passes above succeeded, so that later scene drawing finds the
    // scene target set again.
    d3d_set_scene_target();
}

bool d3d_bloom_and_composite() {
    D3dRenderer& r = g_d3d;
    const D3dPipelineSet& s = d3d_pipelines;
    const D3dTuning& t = s.tuning;
    const int W = int(r.width), H = int(r.height);
    const float density = d3d_nebula_density(t.nebula_scale, t.nebula_seed);
    float tint[3];
    d3d_nebula_tint(t.nebula_scale, t.nebula_seed, tint);
    // Only the variable's presence counts, so even a value of 0 turns the trace on.
    if (std::getenv("SR1_PRISM_NEBULA_TRACE")) {
        const uint32_t now = win32_get_tick_count();
        // The unsigned difference stays right when the tick counter wraps: from 4294966896 to 200
        // is 600 ms.
        if (!s_traced || now - s_trace_ms >= 1000) {
            s_traced = true;
            s_trace_ms = now;
            const float* eye = r.scene.camera_position;
            std::fprintf(stderr, "nebula: eye %.0f %.0f %.0f, density %.2f, tint %.2f %.2f %.2f\n",
                         eye[0], eye[1], eye[2], density * t.nebula_strength, tint[0], tint[1],
                         tint[2]);
        }
    }
    float grade[3];
    d3d_composite_grade(density, t.nebula_strength, tint, grade);
    D3dPostConstants c = d3d_post_constants(t, grade, W, H);
    // Without bloom the composite adds the bloom target x 0: its passes would change nothing.
    if (s.bloom && r.bloom_a && r.bloom_b && c.bloom_strength != 0) {
        const D3dTargetSizes q = d3d_target_sizes(r.width, r.height);
        const int qw = int(q.bloom_w), qh = int(q.bloom_h);
        // The bright pass reads the full-size scene, so it still has the window's texel; the blurs
        // read the smaller bloom targets and need theirs.
        d3d_post_pass(0, r.bloom_a, qw, qh, D3D_SLOT_SCENE, c, s.bloom);
        c.texel[0] = 1.0f / float(qw);
        c.texel[1] = 1.0f / float(qh);
        // Each round blurs A into B horizontally, then B into A vertically. No pass reads its own
        // target, and the result ends in A.
        for (int round = 0; round < 2; ++round) {
            d3d_post_pass(1, r.bloom_b, qw, qh, D3D_SLOT_BLOOM_A, c, s.bloom);
            d3d_post_pass(2, r.bloom_a, qw, qh, D3D_SLOT_BLOOM_B, c, s.bloom);
        }
        // Back to the window's texel, because the composite runs at full size.
        c.texel[0] = 1.0f / float(std::max(W, 1));
        c.texel[1] = 1.0f / float(std::max(H, 1));
    }
    // The bloom passes' results are not checked; the composite alone decides the return value. On
    // success its back buffer pass is left open for the layers that follow.
    if (d3d_post_pass(3, nullptr, W, H, D3D_SLOT_SCENE, c, s.composite)) return true;
    // The 2D layers still draw into the back buffer.
    gpu_end_pass();
    GpuPassDesc back;
    back.name = "back buffer";
    gpu_begin_pass(back);
    return false;
}

float d3d_hud_glow_setting(const char* value) {
    if (!value) return 0.8f;
    return std::max(d3d_tuning_number(value, 0.8f), 0.0f);
}

// Glyph corners go from 320 x 200 game pixels straight to NDC. Lines and rings are built in window
// pixels first, so that turning a quad does not skew it and its texcoords can be pixel distances.
bool d3d_hud_vertices(const HudTextEntry& e, const D3dFrameRect& f, const D3dHudView& view,
                      HudVertex out[6]) {
    const float W = float(std::max(view.window_w, 1)), H = float(std::max(view.window_h, 1));
    // Window pixels per game pixel. A 1440 x 1080 frame gives 4.5 and 5.4, so a game pixel is
    // taller than wide.
    const float sx = float(f.w) / 320.0f, sy = float(f.h) / 200.0f;
    // The colour is 0xRRGGBB with the top byte ignored: 0xFF8000 gives 1, 0.502, 0 with alpha 1.
    const float colour[4] = {float((e.colour >> 16) & 0xFF) / 255.0f,
                             float((e.colour >> 8) & 0xFF) / 255.0f,
                             float(e.colour & 0xFF) / 255.0f, 1.0f};
    // Corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; two triangles.
    HudVertex corner[4] = {};
    if (e.kind == HUD_GLYPH) {
        // The cap height is a divisor below, and a code under 32 would wrap round in the unsigned
        // subtraction.
        if (!(view.cap_height > 0) || e.code < 32) return false;
        const FrameToNdc m = d3d_frame_to_ndc(f.x, f.top, f.w, f.h, int(W), int(H));
        const uint32_t c = e.code - 32;
        // The atlas has 16 columns and 6 rows of 64 x 96 cells, starting at code 32. Code 65 is
        // cell 33: column 1, row 2, so u0 = 0.0625 and v0 = 0.333.
        const float u0 = float(64 * (c % 16)) / 1024.0f, v0 = float(96 * (c / 16)) / 576.0f;
        // Game pixels per atlas pixel. Height 7 over a cap height of 56 gives 0.125, an 8 x 12
        // cell whose left is x - 4 and top y - 9; x is thus the cell's middle and y lies three
        // quarters down it.
        const float o = e.height / view.cap_height;
        const float left = e.x - 32 * o, top = e.y - 72 * o;
        // Bit 0 of i picks the right side and bit 1 the bottom, which gives the corner order
        // above.
        for (int i = 0; i < 4; ++i) {
            const float gx = left + ((i & 1) ? 64 * o : 0), gy = top + ((i & 2) ? 96 * o : 0);
            corner[i].position[0] = gx * m.scale_x + m.offset_x;
            corner[i].position[1] = gy * m.scale_y + m.offset_y;
            corner[i].texcoord[0] = u0 + ((i & 1) ? 0.0625f : 0.0f);
            corner[i].texcoord[1] = v0 + ((i & 2) ? 1.0f / 6.0f : 0.0f);
        }
    } else {
        const float dx = e.tracking ? view.offset[0] : 0.0f;
        const float dy = e.tracking ? view.offset[1] : 0.0f;
        const float glow = view.glow * sy;
        const float d = e.width * 0.5f * sy;
        // Room around the shape for its half width and the fading glow, plus a pixel. With glow
        // 0.8, width 1 and sy 5.4 it is 10.8 + 2.7 + 1 = 14.5 pixels.
        const float margin = 2.5f * glow + d + 1.0f;
        float centre[2], t[2] = {1, 0}, along, across, half_length = 0, radii[2] = {0, 0};
        if (e.kind == HUD_LINE) {
            const float a[2] = {(e.x0 + dx) * sx + float(f.x), (e.y0 + dy) * sy + float(f.top)};
            const float b[2] = {(e.x1 + dx) * sx + float(f.x), (e.y1 + dy) * sy + float(f.top)};
            const float length = std::hypot(b[0] - a[0], b[1] - a[1]);
            // A line shorter than this keeps the direction (1, 0), which avoids a division by zero
            // and draws it as a dot.
            if (length > 0.001f) {
                t[0] = (b[0] - a[0]) / length;
                t[1] = (b[1] - a[1]) / length;
            }
            centre[0] = (a[0] + b[0]) / 2;
            centre[1] = (a[1] + b[1]) / 2;
            half_length = length / 2;
            along = margin + half_length;
            across = margin;
        } else {
            centre[0] = (e.x + dx) * sx + float(f.x);
            centre[1] = (e.y + dy) * sy + float(f.top);
            // The two radii differ because game pixels are not square: size 10 becomes 45 x 54
            // window pixels in a 1440 x 1080 frame.
            radii[0] = e.size * sx;
            radii[1] = e.size * sy;
            along = margin + radii[0];
            across = margin + radii[1];
        }
        // The direction turned by a quarter. It is a rotation and never a mirror image, so the
        // triangles keep their winding whichever way a line points.
        const float n[2] = {-t[1], t[0]};
        for (int i = 0; i < 4; ++i) {
            const float u = (i & 1) ? along : -along, v = (i & 2) ? across : -across;
            const float px = centre[0] + u * t[0] + v * n[0];
            const float py = centre[1] + u * t[1] + v * n[1];
            // Window y runs down and NDC y runs up: py = 0 gives 1 and py = H gives -1.
            corner[i].position[0] = 2 * px / W - 1;
            corner[i].position[1] = 1 - 2 * py / H;
            corner[i].texcoord[0] = u;
            corner[i].texcoord[1] = v;
            corner[i].shape[0] = float(e.kind);
            corner[i].shape[1] = d;
            corner[i].shape[2] = glow;
            corner[i].shape[3] = half_length;
            corner[i].radii[0] = radii[0];
            corner[i].radii[1] = radii[1];
        }
    }
    // The triangles share the edge from corner 1 to corner 2 and wind the same way.
    static const int kOrder[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        out[i] = corner[kOrder[i]];
        std::memcpy(out[i].colour, colour, sizeof colour);
    }
    return true;
}

namespace {

// Where an entry is anchored: a line's midpoint, a ring's centre, a glyph's middle.
void hud_anchor(const HudTextEntry& e, float* x, float* y) {
    // In game pixels and without the tracking offset; the caller looks this point up in the 320 x
    // 200 plate mask.
    if (e.kind == HUD_LINE) {
        *x = (e.x0 + e.x1) / 2;
        *y = (e.y0 + e.y1) / 2;
    } else if (e.kind == HUD_RING) {
        *x = e.x;
        *y = e.y;
    } else {
        *x = e.x;
        *y = e.y - e.height / 2;
    }
}

} // namespace

void d3d_draw_hud_text(const D3dFrameRect& frame) {
    D3dRenderer& r = g_d3d;
    // The clamp keeps the loop inside both the queue and the static vertex array, which holds six
    // vertices per queue place.
    const int count = std::clamp(r.hud_count, 0, D3D_HUD_QUEUE_SIZE);
    if (count == 0 || !r.hud_pipeline || !r.hud_vertices || !r.hud_atlas) return;
    D3dHudView view;
    view.window_w = int(r.width);
    view.window_h = int(r.height);
    view.cap_height = r.hud_cap_height;
    view.offset[0] = r.hud_offset[0];
    view.offset[1] = r.hud_offset[1];
    const uint8_t* mask = nullptr;
    static HudVertex vertices[D3D_HUD_QUEUE_SIZE * 6];
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const HudTextEntry& e = r.hud[i];
        // Set only for lines and rings, the kinds that use it, so a run with glyphs alone never
        // reads the setting.
        if (e.kind != HUD_GLYPH) view.glow = hud_glow();
        HudVertex* v = &vertices[used * 6];
        // An entry that gives no vertices does not advance used, so the next one takes its place
        // and the buffer has no gaps.
        if (!d3d_hud_vertices(e, frame, view, v)) continue;
        ++used;
        if (!r.bob_active) continue;
        float ax, ay;
        hud_anchor(e, &ax, &ay);
        // Keeps the mask index in range, and a NaN fails the test too. An entry anchored outside
        // the picture is still drawn, but does not bob.
        if (!(ax >= 0 && ax < 320 && ay >= 0 && ay < 200)) continue;
        if (!mask) mask = cockpit_plate_mask();
        // One anchor decides for all six vertices, so an entry on the mask's edge moves whole or
        // not at all. Anchor (160.5, 100) reads index 32160.
        if (mask[int(ay) * 320 + int(ax)] == 0) continue;
        for (int k = 0; k < 6; ++k)
            d3d_bob_point(&v[k].position[0], &v[k].position[1]);
    }
    if (used == 0) return;
    if (gpu_write_buffer(r.hud_vertices, 0, vertices, size_t(used) * 6 * sizeof(HudVertex)) !=
            GpuStatus::ok ||
        d3d_set_pipeline(r.hud_pipeline) != GpuStatus::ok)
        return;
    d3d_set_srv(0, r.hud_atlas);
    gpu_draw(GpuTopology::triangles, uint32_t(used) * 6, 0, 1, r.hud_vertices);
}
