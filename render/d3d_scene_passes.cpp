// The sky, backdrop, ship mesh and explosion passes into the scene target (the meshes into the
// back buffer in compare mode), from the renderer's copy of the space scene.
#include "render/d3d_scene_passes.h"

#include "platform/win32.h"
#include "render/d3d_pipelines.h"
#include "render/d3d_renderer.h"
#include "render/gpu.h"
#include "render/model_set.h"
#include "render/sky.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

float dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Writes three floats and leaves the one after them alone, so a scalar packed into the same row of
// four keeps its value. The two ranges must not overlap, as with memcpy.
void copy3(float* out, const float* in) {
    std::memcpy(out, in, 3 * sizeof(float));
}

// Sent as 24 raw 32-bit values by d3d_draw_sky. Each three-float vector is followed by a scalar
// that fills its row of four, so no vector straddles a row; a new field has to keep that packing,
// and the shader's layout has to change with it.
struct SkyConstants {
    float eye_right[3], view_centre_x;
    float eye_up[3], view_centre_y;
    float eye_forward[3], pixel_angle;
    float frame_to_ndc[4];
    float space_colour[3], star_strength;
    float nebula_strength;
    float padding[3];
};
// The size is tied to the literal count given to d3d_set_root_constants: 24 values of 4 bytes.
// Growing the struct means changing this line and that call together.
static_assert(sizeof(SkyConstants) == 24 * 4);

// top and bottom hold two x, y points each, in game frame coordinates; frame_to_ndc takes them to
// the window. glow is an integer among floats and is sent as its raw 32 bits.
struct BackdropConstants {
    float top[4], bottom[4];
    float frame_to_ndc[4];
    float brightness;
    uint32_t glow;
    float padding[2];
};
static_assert(sizeof(BackdropConstants) == 16 * 4);

// Set once for a whole round of ships at root index 1, while ObjectConstants changes at index 0
// for each draw. The four ndc fields hold the same mapping that the other structs carry as
// frame_to_ndc.
struct FrameConstants {
    float eye_right[3], view_centre_x;
    float eye_up[3], view_centre_y;
    float eye_forward[3], near_plane;
    float light[3], ambient;
    float ndc_scale_x, ndc_offset_x, ndc_scale_y, ndc_offset_y;
    float eye_world[3], nebula_scale;
    float nebula_seed, nebula_strength, encode_gamma, pad;
};
static_assert(sizeof(FrameConstants) == 28 * 4);

// One draw's placement: model coordinates are scaled by radius, turned by right, up and forward,
// then moved to position. glow_colour at zero goes with a draw that has no second texture.
struct ObjectConstants {
    float position[3], radius;
    float right[3], pad0;
    float up[3], pad1;
    float forward[3], alpha;
    float colour[4];
    float glow_colour[4];
};
static_assert(sizeof(ObjectConstants) == 24 * 4);

// centre is relative to the camera, not a world position, unlike ObjectConstants::position. phase
// runs from 0 up to, but not including, 1 over the explosion's life.
struct ExplosionConstants {
    float eye_right[3], view_centre_x;
    float eye_up[3], view_centre_y;
    float eye_forward[3], near_plane;
    float centre[3], radius;
    float frame_to_ndc[4];
    float phase, seed, time, intensity;
};
static_assert(sizeof(ExplosionConstants) == 24 * 4);

FrameToNdc frame_ndc(const D3dFrameRect& f) {
    return d3d_frame_to_ndc(f.x, f.top, f.w, f.h, int(g_d3d.width), int(g_d3d.height));
}

// The order is scale x, offset x, scale y, offset y, as the frame_to_ndc fields of the constant
// structs expect it.
void ndc4(const FrameToNdc& m, float out[4]) {
    out[0] = m.scale_x;
    out[1] = m.offset_x;
    out[2] = m.scale_y;
    out[3] = m.offset_y;
}

// All models draw from one shared vertex buffer, so a loaded model still counts as not drawable
// while that buffer is missing. The same test filters the gallery's models and picks between model
// and placeholder in d3d_draw_ships.
bool model_drawable(int type) {
    const ShipModel* m = model_set_model(type);
    return m && m->loaded && model_set_vertex_buffer();
}

// The texture of a model texture number, or null.
GpuTexture* model_texture(int32_t number) {
    // A negative number means the part has no texture. It must be caught here, since -1 added to
    // the model base would name slot 30, the title logo's.
    return number >= 0 ? d3d_slot_texture(d3d_model_slot(number)) : nullptr;
}

} // namespace

// Tests the squared length of the forward vector: a zeroed scene gives 0, and a NaN or infinite
// component gives a length that is not finite. Each pass in this file asks this before it touches
// the render target.
bool d3d_scene_has_camera(const SpaceScene& scene) {
    const float length = dot3(scene.camera_forward, scene.camera_forward);
    return std::isfinite(length) && length > 0;
}

// The range is tested before sky_backdrop_loaded is asked, and d3d_draw_backdrops relies on it
// when it uses the number as an index into sky_backdrops and as a descriptor slot offset. Number 0
// is never a backdrop.
bool d3d_is_backdrop(int far, int art_number) {
    return far != 0 && art_number >= 1 && art_number <= D3D_BACKDROP_COUNT &&
           sky_backdrop_loaded(art_number) != 0;
}

// Turns a billboard's four corners into an equal-sided quad about their mean, keeping the
// directions of its two edges from corner 0. Corners (0,0), (10,0), (0,20), (10,20) with k1 = k2 =
// 1 give sides of 10 and 20, a half side of 10 and a centre of (5,10): the result is (-5,0),
// (-5,20), (15,0), (15,20). Returns false, with out untouched, when either edge has no length.
bool d3d_backdrop_quad(const float c[4][2], float k1, float k2, D3dBackdropQuad* out) {
    const float a[2] = {c[1][0] - c[0][0], c[1][1] - c[0][1]};
    const float b[2] = {c[2][0] - c[0][0], c[2][1] - c[0][1]};
    const float la = std::hypot(a[0], a[1]), lb = std::hypot(b[0], b[1]);
    // Written as a negated comparison so that a NaN length is refused too; both lengths are
    // divided by below.
    if (!(la > 0) || !(lb > 0)) return false;
    // The longer edge sets the size of both directions, so a billboard squeezed along one edge
    // still gives a full-sized picture.
    const float s = std::max(lb, la) * k1 * k2 * 0.5f;
    const float m[2] = {(c[0][0] + c[1][0] + c[2][0] + c[3][0]) / 4,
                        (c[0][1] + c[1][1] + c[2][1] + c[3][1]) / 4};
    const float e[2] = {b[0] / lb * s, b[1] / lb * s};
    const float f[2] = {a[0] / la * s, a[1] / la * s};
    const float corners[4][2] = {{m[0] - e[0] - f[0], m[1] - e[1] - f[1]},
                                 {m[0] + e[0] - f[0], m[1] + e[1] - f[1]},
                                 {m[0] - e[0] + f[0], m[1] - e[1] + f[1]},
                                 {m[0] + e[0] + f[0], m[1] + e[1] + f[1]}};
    // Four floats from corners[0] take in corners[1] as well, and likewise 2 and 3 below. That
    // order is the one a four-vertex triangle strip needs: the first edge, then the opposite one
    // in the same direction.
    std::memcpy(out->top, corners[0], 4 * sizeof(float));
    std::memcpy(out->bottom, corners[2], 4 * sizeof(float));
    return true;
}

void d3d_placeholder_colour(int type_group, float out[3]) {
    static const float colours[3][3] = {
        {0.55f, 0.63f, 0.75f}, {0.78f, 0.38f, 0.22f}, {0.6f, 0.6f, 0.6f}};
    const int k = type_group == 0 ? 0 : type_group == 1 ? 1 : 2;
    copy3(out, colours[k]);
}

// Finds the window pixels an explosion can touch, so that its full-window triangle shades no more
// than needed. p is the centre relative to the camera; box receives left, top, width and height,
// and is left unwritten when the answer is skip.
D3dExplosionCover d3d_explosion_scissor(const D3dExplosionView& v, const float p[3], float radius,
                                        const D3dFrameRect& frame, int W, int H, int box[4]) {
    // The box is made for a sphere 15% larger than the stated radius, and the near plane tests use
    // the same enlarged sphere.
    const float r = 1.15f * radius;
    const float z = dot3(p, v.forward);
    const float near = v.near_plane;
    // The farthest point of the sphere is no deeper than the near plane, so nothing of it can be
    // seen.
    if (near >= z + r) return D3dExplosionCover::skip;
    // Close to the eye the projected edges run off towards infinity, and with the eye inside the
    // sphere they do not exist. Past this test, with a near plane of 0 or more, z is greater than
    // r and the denominator below is positive.
    if (z - r <= 2 * near) {
        box[0] = box[1] = 0;
        box[2] = W;
        box[3] = H;
        return D3dExplosionCover::whole;
    }
    const double zz = z, rr = r, denominator = zz * zz - rr * rr;
    int lo[2], hi[2];
    const float* axes[2] = {v.right, v.up};
    const double centre[2] = {v.view_centre_x, v.view_centre_y};
    const double pixel[2] = {double(frame.w) / 320.0, double(frame.h) / 200.0};
    const double corner[2] = {double(frame.x), double(frame.top)};
    const int limit[2] = {W, H};
    // For each axis the two tangent lines from the eye to the sphere give its exact edges, which
    // lie farther out than centre plus or minus r / z. With c = 0, z = 100 and r = 10 the spread
    // is about 995 and the denominator 9900, a slope of 0.1005: 16.1 game pixels to each side, or
    // about 64 window pixels in a frame 1280 wide. The factor 160 is the game's projection scale,
    // and the up axis counts down the window as the rows do.
    for (int k = 0; k < 2; ++k) {
        const double c = dot3(p, axes[k]);
        const double spread = rr * std::sqrt(std::max(c * c + zz * zz - rr * rr, 0.0));
        const double g0 = centre[k] + 160.0 * (zz * c - spread) / denominator;
        const double g1 = centre[k] + 160.0 * (zz * c + spread) / denominator;
        const double w0 = corner[k] + g0 * pixel[k], w1 = corner[k] + g1 * pixel[k];
        // Clamped in floating point first: a far-off edge must not overflow an int.
        hi[k] = int(std::floor(std::clamp(w1 + 4.0, -1.0, double(limit[k]))));
        // Both edges are moved outwards by 4 window pixels as a margin. The low edge stops at 0
        // while the high one may reach -1, so a sphere wholly left of or above the window ends
        // with hi <= lo and is skipped; one beyond the far side has both at the limit and is
        // skipped too.
        lo[k] = int(std::floor(std::clamp(std::max(w0, 4.0) - 4.0, 0.0, double(limit[k]))));
    }
    if (hi[0] <= lo[0] || hi[1] <= lo[1]) return D3dExplosionCover::skip;
    box[0] = lo[0];
    box[1] = lo[1];
    box[2] = hi[0] - lo[0];
    box[3] = hi[1] - lo[1];
    return D3dExplosionCover::box;
}

// Runs over the whole window, not just the frame rectangle; frame_to_ndc tells the shader where
// the game frame lies in it. The target is opened last in the test, so a missing pipeline or
// camera leaves the current pass alone.
void d3d_draw_sky(const D3dFrameRect& frame) {
    D3dRenderer& r = g_d3d;
    const D3dPipelineSet& s = d3d_pipelines;
    if (!s.sky || !d3d_scene_has_camera(r.scene) || !d3d_set_scene_target()) return;
    const SpaceScene& scene = r.scene;
    SkyConstants k = {};
    copy3(k.eye_right, scene.camera_right);
    copy3(k.eye_up, scene.camera_up);
    copy3(k.eye_forward, scene.camera_forward);
    k.view_centre_x = scene.view_centre_x;
    k.view_centre_y = scene.view_centre_y;
    // The angle of one window pixel near the view centre, in radians: frame.w pixels span 320 game
    // pixels, and a game pixel is 1/160 there, which gives 2 / w. At 1280 wide that is 1/640. The
    // max guards the division against an empty frame.
    k.pixel_angle = 2.0f / float(std::max(frame.w, 1));
    ndc4(frame_ndc(frame), k.frame_to_ndc);
    k.space_colour[0] = float((r.key_colour >> 16) & 0xFF) / 255.0f;
    k.space_colour[1] = float((r.key_colour >> 8) & 0xFF) / 255.0f;
    k.space_colour[2] = float(r.key_colour & 0xFF) / 255.0f;
    k.star_strength = 1;
    k.nebula_strength = 1;
    gpu_set_viewport(0, 0, int(r.width), int(r.height));
    gpu_set_scissor(0, 0, int(r.width), int(r.height));
    if (d3d_set_pipeline(s.sky) != GpuStatus::ok) return;
    d3d_set_root_constants(0, &k, 24);
    gpu_draw(GpuTopology::triangles, 3, 0);
}

void d3d_draw_backdrops(const D3dFrameRect& frame) {
    D3dRenderer& r = g_d3d;
    const D3dPipelineSet& s = d3d_pipelines;
    if (!s.backdrop || !d3d_scene_has_camera(r.scene)) return;
    const int count = std::clamp(r.scene.billboard_count, 0, SCENE_MAX_BILLBOARDS);
    // The target, viewport and pipeline are set at the first billboard that really draws, so a
    // scene without backdrops changes no GPU state.
    bool opened = false;
    float ndc[4];
    ndc4(frame_ndc(frame), ndc);
    for (int i = 0; i < count; ++i) {
        const SceneBillboard& b = r.scene.billboards[i];
        if (!d3d_is_backdrop(b.far, b.art_number)) continue;
        const SkyBackdrop& art = sky_backdrops[b.art_number];
        D3dBackdropQuad quad;
        if (!d3d_backdrop_quad(b.corners, art.a, art.b, &quad)) continue;
        if (!opened) {
            if (!d3d_set_scene_target()) return;
            gpu_set_viewport(0, 0, int(r.width), int(r.height));
            gpu_set_scissor(0, 0, int(r.width), int(r.height));
            if (d3d_set_pipeline(s.backdrop) != GpuStatus::ok) return;
            opened = true;
        }
        BackdropConstants k = {};
        std::memcpy(k.top, quad.top, sizeof k.top);
        std::memcpy(k.bottom, quad.bottom, sizeof k.bottom);
        std::memcpy(k.frame_to_ndc, ndc, sizeof ndc);
        k.brightness = art.bright ? 1.8f : 1.0f;
        k.glow = art.bright ? 1 : 0;
        d3d_set_root_constants(0, &k, 16);
        d3d_set_srv(0, d3d_slot_texture(d3d_backdrop_slot(b.art_number)));
        gpu_draw(GpuTopology::triangle_strip, 4, 0);
    }
}

// alpha below 1 is compare mode: the meshes go half transparent over the back buffer instead of
// into the scene target, with a pipeline of their own.
void d3d_draw_ships(const D3dFrameRect& frame, float alpha) {
    D3dRenderer& r = g_d3d;
    const D3dPipelineSet& s = d3d_pipelines;
    const bool back_buffer = alpha < 1;
    const D3dPipeline* pipeline = back_buffer ? s.mesh_back_buffer : s.mesh;
    if (!pipeline || !r.depth || !d3d_scene_has_camera(r.scene)) return;
    const SpaceScene& scene = r.scene;

    // The ships: the scene's, or the developer's gallery of every loaded model.
    static SceneShip gallery[SCENE_MAX_SHIPS];
    const SceneShip* ships = scene.ships;
    int count = std::clamp(scene.ship_count, 0, SCENE_MAX_SHIPS);
    if (const char* value = std::getenv("SR1_PRISM_MODEL_GALLERY"); value && *value) {
        // Replaces both the list and the count. The nozzle markers further down recognise the
        // gallery by comparing the ships pointer with this array.
        count = model_gallery_ships(value, win32_get_tick_count(), scene, model_drawable,
                                    r.model_scale, gallery);
        ships = gallery;
    }
    if (count <= 0) return;

    gpu_end_pass();
    GpuPassDesc pass;
    // A null colour target stands for the back buffer here. The pass that was open has to be ended
    // first, as the attachments are fixed when a pass begins.
    pass.color = back_buffer ? nullptr : r.scene_target;
    pass.depth = r.depth;
    pass.name = back_buffer ? "back buffer" : "scene";
    if (gpu_begin_pass(pass) != GpuStatus::ok) return;
    gpu_set_viewport(0, 0, int(r.width), int(r.height));
    gpu_set_scissor(0, 0, int(r.width), int(r.height));
    if (d3d_set_pipeline(pipeline) != GpuStatus::ok) return;

    const FrameToNdc m = frame_ndc(frame);
    FrameConstants fc = {};
    copy3(fc.eye_right, scene.camera_right);
    copy3(fc.eye_up, scene.camera_up);
    copy3(fc.eye_forward, scene.camera_forward);
    fc.view_centre_x = scene.view_centre_x;
    fc.view_centre_y = scene.view_centre_y;
    fc.near_plane = scene.near_plane;
    // The light is built from the camera's own axes, so it turns with the view and a ship is lit
    // from the same side of the screen wherever the camera looks. It is normalised afterwards,
    // with zero kept as zero to avoid dividing by it.
    float light[3];
    for (int i = 0; i < 3; ++i)
        light[i] = -(0.45f * scene.camera_right[i] + 0.65f * scene.camera_up[i] +
                     0.6f * scene.camera_forward[i]);
    const float length = std::sqrt(dot3(light, light));
    for (int i = 0; i < 3; ++i)
        fc.light[i] = length > 0 ? light[i] / length : 0;
    fc.ambient = 0.2f;
    fc.ndc_scale_x = m.scale_x;
    fc.ndc_offset_x = m.offset_x;
    fc.ndc_scale_y = m.scale_y;
    fc.ndc_offset_y = m.offset_y;
    copy3(fc.eye_world, scene.camera_position);
    fc.nebula_scale = s.tuning.nebula_scale;
    fc.nebula_seed = s.tuning.nebula_seed;
    fc.nebula_strength = s.tuning.nebula_strength;
    // Set only for the back buffer, which gets the mesh colours directly without the scene
    // target's composite in between.
    fc.encode_gamma = back_buffer ? 1.0f : 0.0f;
    d3d_set_root_constants(1, &fc, 28);
    d3d_set_srv(0, r.white);
    d3d_set_srv(1, r.white);

    GpuBuffer* placeholder = s.mesh_vertices;
    GpuBuffer* models = model_set_vertex_buffer();
    // Half transparent over the game's frame, a pixel must show only the nearest surface, once:
    // a first round through the ships at alpha 0 lays their depth and leaves the pixels as they
    // are, so that in the second the parts and ships behind it fail the depth test.
    const int rounds = back_buffer ? 2 : 1;
    // With two rounds the list is walked twice: for 3 ships, i = 0..2 draws them at alpha 0 and i
    // = 3..5 draws the same ones at the real alpha. With one round the alpha 0 range is empty.
    for (int i = 0; i < count * rounds; ++i) {
        const SceneShip& ship = ships[i % count];
        ObjectConstants o = {};
        copy3(o.position, ship.position);
        copy3(o.right, ship.right);
        copy3(o.up, ship.up);
        copy3(o.forward, ship.forward);
        o.alpha = i < count * (rounds - 1) ? 0.0f : alpha;
        o.colour[0] = o.colour[1] = o.colour[2] = o.colour[3] = 1;
        const ShipModel* model = model_drawable(ship.type) ? model_set_model(ship.type) : nullptr;
        if (model) {
            // Sizes the model so that its span matches the sprite it replaces: a sprite_span of 30
            // over a model span of 2 gives a scale of 15. Without both spans the ship's radius is
            // the scale.
            const float scale = ship.sprite_span > 0 && model->span > 0
                                    ? ship.sprite_span / model->span
                                    : ship.radius;
            o.radius = scale * r.model_scale;
            for (const ModelPart& part : model->parts) {
                GpuTexture* albedo = model_texture(part.texture);
                // The same ObjectConstants serves all parts of a ship, so both branches must write
                // the colour: an untextured part's tint would otherwise stay on the textured part
                // after it. copy3 leaves colour[3] at 1.
                if (albedo) {
                    o.colour[0] = o.colour[1] = o.colour[2] = 1;
                } else {
                    albedo = r.white;
                    copy3(o.colour, part.colour);
                }
                GpuTexture* glow = model_texture(part.second_texture);
                if (glow) {
                    copy3(o.glow_colour, part.second_parameters);
                } else {
                    glow = r.white;
                    o.glow_colour[0] = o.glow_colour[1] = o.glow_colour[2] = 0;
                }
                o.glow_colour[3] = 0;
                d3d_set_srv(0, albedo);
                d3d_set_srv(1, glow);
                d3d_set_root_constants(0, &o, 24);
                if (part.vertex_count > 0)
                    gpu_draw(GpuTopology::triangles, part.vertex_count, part.first_vertex, 1,
                             models);
            }
            // Placeholder ships and nozzle markers bind only the first texture, so the last part's
            // glow texture is taken off here.
            d3d_set_srv(1, r.white);
            if (ships == gallery && model->nozzle_count > 0) {
                d3d_set_srv(0, r.white);
                // Copies the ship's axes and alpha, so the green marker boxes turn with the ship
                // and obey the two rounds as well.
                ObjectConstants n = o;
                n.radius = o.radius * 0.06f;
                n.colour[0] = 0.1f;
                n.colour[1] = 1.0f;
                n.colour[2] = 0.2f;
                n.colour[3] = 1;
                n.glow_colour[0] = n.glow_colour[1] = n.glow_colour[2] = 0;
                const uint32_t nozzles = std::min<uint32_t>(model->nozzle_count, kModelNozzleMax);
                for (uint32_t k = 0; k < nozzles; ++k) {
                    const float* q = model->nozzles[k];
                    // Nozzles are stored in model units along the ship's axes. With o.radius = 20,
                    // a nozzle at (0, 0, -1) lands 20 units behind the ship's position, and its
                    // marker has a radius of 1.2.
                    for (int c = 0; c < 3; ++c)
                        n.position[c] = ship.position[c] +
                                        o.radius * (q[0] * ship.right[c] + q[1] * ship.up[c] +
                                                    q[2] * ship.forward[c]);
                    d3d_set_root_constants(0, &n, 24);
                    gpu_draw(GpuTopology::triangles, kBoxVertexCount, kBoxFirstVertex, 1,
                             placeholder);
                }
            }
        } else {
            d3d_set_srv(0, r.white);
            o.radius = ship.radius;
            d3d_placeholder_colour(ship.type_group, o.colour);
            d3d_set_root_constants(0, &o, 24);
            if (ship.capital)
                gpu_draw(GpuTopology::triangles, kBoxVertexCount, kBoxFirstVertex, 1, placeholder);
            else
                gpu_draw(GpuTopology::triangles, kDartVertexCount, kDartFirstVertex, 1,
                         placeholder);
        }
    }
    d3d_set_srv(0, r.white);
}

// Draws the running explosions from far to near, each inside its own scissor box. It also retires
// slots that have run out, which frees them for d3d_match_explosions.
void d3d_draw_explosions(const D3dFrameRect& frame) {
    D3dRenderer& r = g_d3d;
    const D3dPipelineSet& s = d3d_pipelines;
    if (!s.explosion || !r.scene_target || !r.depth || !d3d_scene_has_camera(r.scene)) return;
    // Read once, so that the expiry test and the phase of each explosion use the same moment; a
    // second reading could push a phase to 1 or beyond.
    const uint32_t now = win32_get_tick_count();
    const SpaceScene& scene = r.scene;

    struct Live {
        const ExplosionSlot* slot;
        float p[3];
        float distance;
    };
    Live live[D3D_EXPLOSION_SLOTS];
    int count = 0;
    for (ExplosionSlot& e : r.explosions) {
        if (!e.active) continue;
        // The unsigned difference survives the wrap of the tick counter: start 0xFFFFFF00 and now
        // 0x00000100 give 512 ms. Refusing a zero duration here is what lets the phase divide by
        // it later, and !(radius > 0) refuses NaN as well.
        if (e.duration == 0 || uint32_t(now - e.start) >= e.duration || !(e.radius > 0)) {
            e.active = 0;
            continue;
        }
        Live& l = live[count++];
        l.slot = &e;
        for (int i = 0; i < 3; ++i)
            l.p[i] = e.position[i] - scene.camera_position[i];
        l.distance = std::sqrt(dot3(l.p, l.p));
    }
    if (count == 0) return;
    // Farther explosions come first so that nearer ones are drawn over them; those at equal
    // distance keep their slot order and so do not swap from frame to frame.
    std::stable_sort(live, live + count,
                     [](const Live& a, const Live& b) { return a.distance > b.distance; });

    // The depth buffer is read here, so it is not attached: the pass draws into the colour alone.
    gpu_end_pass();
    GpuPassDesc pass;
    pass.color = r.scene_target;
    pass.name = "scene, explosions";
    if (gpu_begin_pass(pass) != GpuStatus::ok) return;
    const int W = int(r.width), H = int(r.height);
    gpu_set_viewport(0, 0, W, H);
    if (d3d_set_pipeline(s.explosion) != GpuStatus::ok) return;
    d3d_set_srv(0, r.depth);

    D3dExplosionView view;
    copy3(view.right, scene.camera_right);
    copy3(view.up, scene.camera_up);
    copy3(view.forward, scene.camera_forward);
    view.view_centre_x = scene.view_centre_x;
    view.view_centre_y = scene.view_centre_y;
    view.near_plane = scene.near_plane;
    float ndc[4];
    ndc4(frame_ndc(frame), ndc);
    for (int i = 0; i < count; ++i) {
        const Live& l = live[i];
        int box[4];
        if (d3d_explosion_scissor(view, l.p, l.slot->radius, frame, W, H, box) ==
            D3dExplosionCover::skip)
            continue;
        ExplosionConstants k = {};
        copy3(k.eye_right, view.right);
        copy3(k.eye_up, view.up);
        copy3(k.eye_forward, view.forward);
        k.view_centre_x = view.view_centre_x;
        k.view_centre_y = view.view_centre_y;
        k.near_plane = view.near_plane;
        copy3(k.centre, l.p);
        k.radius = l.slot->radius;
        std::memcpy(k.frame_to_ndc, ndc, sizeof ndc);
        k.phase = float(uint32_t(now - l.slot->start)) / float(l.slot->duration);
        k.seed = l.slot->seed;
        // The ticks are cut to 100 seconds before the conversion, as a float could not hold
        // milliseconds exactly at large counts. A tick of 123456 gives 23.456, and the value falls
        // back to 0 every 100 seconds.
        k.time = float(now % 100000u) * 0.001f;
        k.intensity = s.tuning.explosion_glow;
        gpu_set_scissor(box[0], box[1], box[2], box[3]);
        d3d_set_root_constants(0, &k, 24);
        gpu_draw(GpuTopology::triangles, 3, 0);
    }
    // The last explosion's box would otherwise clip whatever is drawn next.
    gpu_set_scissor(0, 0, W, H);
    // Back to the scene target with its depth for what follows.
    d3d_set_scene_target();
}
