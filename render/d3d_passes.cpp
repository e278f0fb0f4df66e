// What one recorded frame draws, in order: the 3D scene into the scene target and through the
// composite into the back buffer, then the 2D layers (picture, cockpit plate and hand, the game's
// frame, title logo, the HD HUD text, overlay) and the read-back for the dumps.
#include "render/d3d_renderer.h"

#include "platform/dumps.h"
#include "render/d3d_effects.h"
#include "render/d3d_pipelines.h"
#include "render/d3d_scene_passes.h"
#include "render/gpu.h"
#include "render/gpu_upload.h"
#include "render/model_set.h"
#include "render/render_services.h"
#include "render/sky.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct Frame {
    D3dFrameRect rect;
    FrameToNdc ndc;
    int W = 1, H = 1;
};

// The presenter pipeline's 24 root constants.
struct QuadConstants {
    float rect[4];
    float uv_rect[4];
    uint32_t use_linear;
    uint32_t opaque;
    float top_shift[2];
    uint32_t pixel_art;
    float scale;
    float source_size[2];
    float shake[4];
    float shake_frame[4];
};
static_assert(sizeof(QuadConstants) == 24 * 4);

bool pixel_filter_on() {
    if (g_d3d.pixel_filter < 0) {
        const char* value = std::getenv("SR1_PRISM_PIXEL_FILTER");
        g_d3d.pixel_filter = (!value || std::atoi(value) != 0) ? 1 : 0;
    }
    return g_d3d.pixel_filter == 1;
}

void set_scissor(const Frame& f, bool whole_window) {
    if (whole_window)
        gpu_set_scissor(0, 0, f.W, f.H);
    else
        gpu_set_scissor(f.rect.x, f.rect.top, f.rect.w, f.rect.h);
}

void set_presenter_state(const Frame& f) {
    gpu_set_viewport(0, 0, f.W, f.H);
    set_scissor(f, false);
    d3d_set_pipeline(d3d_pipelines.presenter);
}

float linear_channel(uint32_t c) {
    return std::pow(float(c & 0xFF) / 255.0f, 2.2f);
}

// The scene target cleared to the key colour, then brought into the back buffer by the bloom
// and composite (the scene's own passes draw in between as they come). The scene's depth starts
// at the farthest every frame.
bool composite_scene(const Frame& f) {
    D3dRenderer& r = g_d3d;
    gpu_end_pass();
    GpuPassDesc scene;
    scene.color = r.scene_target;
    scene.depth = r.depth;
    scene.clear_color = true;
    scene.clear_rgba[0] = linear_channel(r.key_colour >> 16);
    scene.clear_rgba[1] = linear_channel(r.key_colour >> 8);
    scene.clear_rgba[2] = linear_channel(r.key_colour);
    scene.clear_rgba[3] = 1;
    scene.clear_depth = true;
    scene.clear_depth_value = 0;
    scene.name = "scene";
    const bool drawn = gpu_begin_pass(scene) == GpuStatus::ok;
    if (drawn) {
        d3d_draw_sky(f.rect);
        d3d_draw_backdrops(f.rect);
        if (!space3d_compare_mode()) {
            d3d_draw_ships(f.rect, 1);
            d3d_draw_dust(f.rect);
            d3d_draw_billboards(f.rect);
            d3d_draw_explosions(f.rect);
        }
        d3d_draw_nebula(f.rect);
    }
    gpu_end_pass();
    if (drawn) return d3d_bloom_and_composite();
    GpuPassDesc back;
    back.name = "back buffer";
    gpu_begin_pass(back);
    return false;
}

// Whether a scene pass draws into the scene target this frame: the billboards; and with a camera,
// the sky whenever its pipeline is there, else the backdrops, ships or explosions.
bool scene_passes_draw() {
    const D3dRenderer& r = g_d3d;
    const bool compare = space3d_compare_mode() != 0;
    if (r.sprites.vertex_count > 0 && !compare) return true;
    if (!d3d_scene_has_camera(r.scene)) return false;
    if (d3d_pipelines.sky) return true;
    for (int i = 0; i < std::clamp(r.scene.billboard_count, 0, SCENE_MAX_BILLBOARDS); ++i)
        if (d3d_is_backdrop(r.scene.billboards[i].far, r.scene.billboards[i].art_number))
            return true;
    if (compare) return false;
    if (r.scene.ship_count > 0 || std::getenv("SR1_PRISM_MODEL_GALLERY")) return true;
    for (const ExplosionSlot& e : r.explosions)
        if (e.active) return true;
    return false;
}

// With nothing drawn into the scene but its key colour, the composite puts one colour, that of
// the key colour alone, over the whole window; once known, a clear of the back buffer gives the
// same bytes, without the full-size clear of the scene target and the composite's pass over
// every pixel. A key colour that changes every frame (a fade) is composited each time, and
// read back only once it holds. A scene pass that draws into the scene target must take the
// composite path for the frames it draws (scene_passes_draw), and such a frame teaches no fill.
void draw_scene(const Frame& f) {
    D3dRenderer& r = g_d3d;
    if (!r.scene_target || !d3d_pipelines.composite) return;
    const bool passes = scene_passes_draw();
    float grade[3];
    d3d_camera_grade(grade);
    const bool same_grade = std::memcmp(grade, r.scene_fill_grade, sizeof grade) == 0;
    if (!passes && r.scene_fill_known && r.scene_fill_key == r.key_colour && same_grade) {
        gpu_end_pass();
        GpuPassDesc depth;
        depth.color = r.scene_target;
        depth.depth = r.depth;
        depth.clear_depth = true;
        depth.clear_depth_value = 0;
        depth.name = "scene";
        if (gpu_begin_pass(depth) == GpuStatus::ok) gpu_end_pass();
        GpuPassDesc back;
        back.clear_color = true;
        std::memcpy(back.clear_rgba, r.scene_fill, sizeof back.clear_rgba);
        back.name = "back buffer";
        gpu_begin_pass(back);
        return;
    }
    const bool composited = composite_scene(f);
    const bool held = r.scene_key_seen_valid && r.scene_key_seen == r.key_colour;
    r.scene_key_seen = r.key_colour;
    r.scene_key_seen_valid = composited;
    if (!composited || !held || passes) return;
    // The vignette darkens the composite with the distance from the window's centre: one colour
    // only when the corner and the centre, the farthest and the nearest pixel, come out alike.
    uint8_t bgra[4] = {0, 0, 0, 0}, centre[4] = {1, 1, 1, 1};
    if (gpu_read_pixels(nullptr, 0, 0, 1, 1, bgra, 4) != GpuStatus::ok ||
        gpu_read_pixels(nullptr, uint32_t(f.W / 2), uint32_t(f.H / 2), 1, 1, centre, 4) !=
            GpuStatus::ok ||
        std::memcmp(bgra, centre, 4) != 0)
        return;
    std::memcpy(r.scene_fill_grade, grade, sizeof grade);
    r.scene_fill[0] = float(bgra[2]) / 255.0f;
    r.scene_fill[1] = float(bgra[1]) / 255.0f;
    r.scene_fill[2] = float(bgra[0]) / 255.0f;
    r.scene_fill[3] = float(bgra[3]) / 255.0f;
    r.scene_fill_key = r.key_colour;
    r.scene_fill_known = 1;
}

} // namespace

bool d3d_set_scene_target() {
    D3dRenderer& r = g_d3d;
    if (!r.scene_target || !r.depth) return false;
    gpu_end_pass();
    GpuPassDesc scene;
    scene.color = r.scene_target;
    scene.depth = r.depth;
    scene.name = "scene";
    return gpu_begin_pass(scene) == GpuStatus::ok;
}

GpuTexture* d3d_slot_texture(int slot) {
    D3dRenderer& r = g_d3d;
    if (slot >= D3D_SLOT_MODEL_BASE) return model_set_texture(slot - D3D_SLOT_MODEL_BASE);
    switch (slot) {
    case D3D_SLOT_FRAME: return r.frame.texture;
    case D3D_SLOT_PICTURE: return r.picture.texture;
    case D3D_SLOT_SPRITE_ATLAS: return d3d_pipelines.sprite_atlas;
    case D3D_SLOT_PALETTE: return d3d_pipelines.palette;
    case D3D_SLOT_WHITE: return r.white;
    case D3D_SLOT_PLATE: return r.plate.texture;
    case D3D_SLOT_HAND: return r.hand.texture;
    case D3D_SLOT_OVERLAY: return r.overlay.texture;
    case D3D_SLOT_SCENE: return r.scene_target;
    case D3D_SLOT_BLOOM_A: return r.bloom_a;
    case D3D_SLOT_BLOOM_B: return r.bloom_b;
    case D3D_SLOT_DEPTH: return r.depth;
    case D3D_SLOT_NEBULA: return r.nebula_target;
    case D3D_SLOT_TITLE_LOGO: return r.logo;
    case D3D_SLOT_HUD_ATLAS: return r.hud_atlas;
    default:
        if (slot > D3D_SLOT_BACKDROP_BASE && slot <= D3D_SLOT_BACKDROP_BASE + D3D_BACKDROP_COUNT)
            return sky_backdrop_texture(slot - D3D_SLOT_BACKDROP_BASE);
        return nullptr;
    }
}

namespace {

const DynamicTexture* dynamic_record(int slot) {
    D3dRenderer& r = g_d3d;
    switch (slot) {
    case D3D_SLOT_FRAME: return &r.frame;
    case D3D_SLOT_PICTURE: return &r.picture;
    case D3D_SLOT_PLATE: return &r.plate;
    case D3D_SLOT_HAND: return &r.hand;
    case D3D_SLOT_OVERLAY: return &r.overlay;
    default: return nullptr;
    }
}

} // namespace

namespace {

// The frame through the pixel-art filter, its window rows in runs: where a row may show a
// source row with an edge (either source row, at a boundary), from the edge map; elsewhere
// through the program that only finds the source pixel. Each run is scissored out of the whole
// quad, so every window pixel is drawn once and samples where the whole quad would.
void draw_frame_by_rows(const QuadConstants& q, const float rect[4]) {
    D3dRenderer& r = g_d3d;
    const int left = int(rect[0]), top = int(rect[1]), width = int(rect[2]) - left,
              height = int(rect[3]) - top;
    auto heavy = [&](int py) {
        const double v = (py + 0.5 - top) * 200.0 / height;
        for (double s : {v - 1e-3, v + 1e-3}) {
            const int row = std::clamp(int(std::floor(s)), 0, 199);
            if (!r.frame_rows_flat[row]) return true;
        }
        return false;
    };
    for (int y = top; y < top + height;) {
        const bool run_heavy = heavy(y);
        int end = y + 1;
        while (end < top + height && heavy(end) == run_heavy)
            ++end;
        // Over an opaque frame blending brings the scaler's colours in unchanged (its alpha
        // stays 1), so those draws go unblended.
        const D3dPipelineSet& s = d3d_pipelines;
        const D3dPipeline* p =
            run_heavy ? (r.frame.opaque ? s.presenter_pixel_art_mapped_opaque
                                        : s.presenter_pixel_art_mapped)
                      : (r.frame.opaque ? s.presenter_pixel_art_flat_opaque
                                        : s.presenter_pixel_art_flat);
        if (d3d_set_pipeline(p) == GpuStatus::ok) {
            gpu_set_scissor(left, y, width, end - y);
            d3d_set_root_constants(0, &q, 24);
            d3d_set_srv(0, r.frame.texture);
            if (run_heavy) d3d_set_srv(1, r.frame_edges);
            gpu_draw(GpuTopology::triangle_strip, 4, 0);
        }
        y = end;
    }
    gpu_set_scissor(left, top, width, height);
}

// A frame pixel without an edge at any corner: at each corner it equals one of the two
// neighbours the corner's edge needs it to differ from (clamped at the frame's sides).
bool row_is_flat(const uint8_t* pixels, int y) {
    auto at = [&](int x, int yy) {
        uint32_t v;
        std::memcpy(&v, pixels + (size_t(std::clamp(yy, 0, 199)) * 320 + std::clamp(x, 0, 319)) * 4,
                    4);
        return v;
    };
    for (int x = 0; x < 320; ++x) {
        const uint32_t e = at(x, y), f = at(x + 1, y), b = at(x, y - 1), d = at(x - 1, y),
                       h = at(x, y + 1);
        if (!((e == f || e == h) && (e == b || e == f) && (e == d || e == b) &&
              (e == h || e == d)))
            return false;
    }
    return true;
}

} // namespace

void d3d_draw_quad(int slot, const float rect[4], bool linear, bool opaque,
                   const float* top_shift, float pixel_art_scale) {
    D3dRenderer& r = g_d3d;
    GpuTexture* texture = d3d_slot_texture(slot);
    if (!texture) return;
    // A point-sampled quad of texels all of alpha 1 blends in as it stands: drawn unblended
    // (the target's alpha kept, as blending keeps it), it shows the same bytes for less.
    const DynamicTexture* record = dynamic_record(slot);
    const bool unblended = !linear && !opaque && pixel_art_scale <= 0 && record &&
                           record->opaque && d3d_pipelines.presenter_point_opaque;
    // The frame through the pixel-art filter reads the edge map made of it this frame.
    // The frame through the pixel-art filter reads the edge map made of it this frame.
    const bool mapped = pixel_art_scale > 0 && slot == D3D_SLOT_FRAME && r.frame_edges_valid &&
                        d3d_pipelines.presenter_pixel_art_mapped &&
                        d3d_pipelines.presenter_pixel_art_flat;
    if (unblended) d3d_set_pipeline(d3d_pipelines.presenter_point_opaque);
    if (mapped) d3d_set_pipeline(d3d_pipelines.presenter_pixel_art_mapped);
    const float W = float(r.width), H = float(r.height);
    QuadConstants q = {};
    q.rect[0] = rect[0] * 2 / W - 1;
    q.rect[1] = 1 - rect[1] * 2 / H;
    q.rect[2] = rect[2] * 2 / W - 1;
    q.rect[3] = 1 - rect[3] * 2 / H;
    q.uv_rect[2] = q.uv_rect[3] = 1;
    q.use_linear = linear ? 1 : 0;
    q.opaque = opaque ? 1 : 0;
    if (top_shift) {
        q.top_shift[0] = top_shift[0];
        q.top_shift[1] = top_shift[1];
    }
    if (pixel_art_scale > 0) {
        q.pixel_art = 1;
        q.scale = pixel_art_scale;
        q.source_size[0] = 320;
        q.source_size[1] = 200;
    }
    if (r.bob_quads && r.bob_active) {
        const BobShake& b = r.shake;
        q.shake[0] = b.offset_x;
        q.shake[1] = b.offset_y;
        q.shake[2] = b.sine;
        q.shake[3] = b.cosine;
        q.shake_frame[0] = b.centre_x;
        q.shake_frame[1] = b.centre_y;
        q.shake_frame[2] = b.aspect;
        q.shake_frame[3] = b.zoom;
        q.scale *= b.zoom;
    }
    if (mapped && !(r.bob_quads && r.bob_active)) {
        draw_frame_by_rows(q, rect);
    } else {
        d3d_set_root_constants(0, &q, 24);
        d3d_set_srv(0, texture);
        if (mapped) d3d_set_srv(1, r.frame_edges);
        gpu_draw(GpuTopology::triangle_strip, 4, 0);
    }
    if (unblended || mapped) d3d_set_pipeline(d3d_pipelines.presenter);
}

void d3d_record_frame_edges(bool frame_copied) {
    D3dRenderer& r = g_d3d;
    if (!pixel_filter_on() || !r.frame_edges || !r.frame.copied ||
        !d3d_pipelines.pixel_art_edges || r.frame.upload.size() != size_t(64000) * 4) {
        r.frame_edges_valid = 0;
        return;
    }
    if (r.frame_edges_valid && !frame_copied) return;
    // Only the rows that changed since the map was made, and the rows that read them, are
    // looked at and drawn again.
    const uint8_t* pixels = r.frame.upload.data();
    constexpr size_t kRow = 320 * 4;
    const bool fresh = !r.frame_edges_valid || r.frame_edges_source.size() != 64000 * 4;
    if (fresh) {
        r.frame_edges_source.assign(pixels, pixels + 64000 * 4);
        for (int y = 0; y < 200; ++y) {
            r.frame_rows_flat[y] = row_is_flat(pixels, y);
            r.frame_edge_rows_valid[y] = 0;
        }
    } else {
        uint8_t changed[200];
        for (int y = 0; y < 200; ++y)
            changed[y] = std::memcmp(pixels + y * kRow, &r.frame_edges_source[y * kRow], kRow) != 0;
        for (int y = 0; y < 200; ++y) {
            if (!changed[y]) continue;
            std::memcpy(&r.frame_edges_source[y * kRow], pixels + y * kRow, kRow);
            for (int d = -2; d <= 2; ++d)
                if (y + d >= 0 && y + d < 200) r.frame_edge_rows_valid[y + d] = 0;
        }
        for (int y = 0; y < 200; ++y)
            if (changed[y] || (y > 0 && changed[y - 1]) || (y < 199 && changed[y + 1]))
                r.frame_rows_flat[y] = row_is_flat(pixels, y);
    }
    r.frame_edges_valid = 0;
    // The map is read on the rows with an edge, and where a window row at a boundary may land
    // on the row beside one.
    uint8_t needed[200];
    bool any = false;
    for (int y = 0; y < 200; ++y) {
        needed[y] = (!r.frame_rows_flat[y] || (y > 0 && !r.frame_rows_flat[y - 1]) ||
                     (y < 199 && !r.frame_rows_flat[y + 1])) &&
                    !r.frame_edge_rows_valid[y];
        any = any || needed[y];
    }
    if (!any) {
        r.frame_edges_valid = 1;
        return;
    }
    GpuPassDesc pass;
    pass.color = r.frame_edges;
    pass.name = "frame edge map";
    if (gpu_begin_pass(pass) != GpuStatus::ok) return;
    QuadConstants q = {};
    q.rect[0] = -1;
    q.rect[1] = 1;
    q.rect[2] = 1;
    q.rect[3] = -1;
    q.uv_rect[2] = q.uv_rect[3] = 1;
    q.source_size[0] = 320;
    q.source_size[1] = 200;
    bool drawn = d3d_set_pipeline(d3d_pipelines.pixel_art_edges) == GpuStatus::ok &&
                 d3d_set_root_constants(0, &q, 24) == GpuStatus::ok &&
                 d3d_set_srv(0, r.frame.texture) == GpuStatus::ok;
    for (int y = 0; drawn && y < 200;) {
        if (!needed[y]) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < 200 && needed[end])
            ++end;
        gpu_set_scissor(0, y, 320, end - y);
        drawn = gpu_draw(GpuTopology::triangle_strip, 4, 0) == GpuStatus::ok;
        for (int row = y; drawn && row < end; ++row)
            r.frame_edge_rows_valid[row] = 1;
        y = end;
    }
    gpu_end_pass();
    r.frame_edges_valid = drawn;
}

bool d3d_record_passes() {
    D3dRenderer& r = g_d3d;
    Frame f;
    f.W = int(r.width);
    f.H = int(r.height);
    f.rect = d3d_frame_rect(f.W, f.H);
    f.ndc = d3d_frame_to_ndc(f.rect.x, f.rect.top, f.rect.w, f.rect.h, f.W, f.H);
    d3d_update_cockpit_bob(f.rect);
    if (r.scene_present) draw_scene(f);

    set_presenter_state(f);
    const float x = float(f.rect.x), top = float(f.rect.top), w = float(f.rect.w),
                h = float(f.rect.h);
    if (r.picture_shown && r.picture.filled && r.picture.copied) {
        float place[4];
        d3d_picture_rect(f.rect, int(r.picture.width), int(r.picture.height), r.picture_rows,
                         r.fov, r.view_centre_x, r.view_centre_y, place);
        set_scissor(f, true);
        d3d_draw_quad(D3D_SLOT_PICTURE, place, true, true, nullptr, 0);
        set_scissor(f, false);
    }
    r.bob_quads = r.bob_active;
    if (r.plate_enabled && r.plate.filled && r.plate.copied && r.plate.height > 0) {
        set_scissor(f, true);
        const float width = float(r.plate.width) * h / float(r.plate.height);
        const float left = x + (w - width) / 2;
        const float plate[4] = {left, top, left + width, top + h};
        d3d_draw_quad(D3D_SLOT_PLATE, plate, true, false, nullptr, 0);
        if (r.hand_shown && r.hand.filled && r.hand.copied) {
            const float hand[4] = {r.hand_rect[0] * w / 320 + x, r.hand_rect[1] * h / 200 + top,
                                   r.hand_rect[2] * w / 320 + x, r.hand_rect[3] * h / 200 + top};
            const float shift[2] = {r.stick_x * (w / 320) * 2 / float(f.W),
                                    -r.stick_y * (h / 200) * 2 / float(f.H)};
            d3d_draw_quad(D3D_SLOT_HAND, hand, true, false, shift, 0);
        }
        set_scissor(f, false);
    }
    if (r.frame.filled) {
        const float frame[4] = {x, top, x + w, top + h};
        d3d_draw_quad(D3D_SLOT_FRAME, frame, false, false, nullptr,
                      pixel_filter_on() ? h / 200 : 0);
    }
    r.bob_quads = 0;
    // Compare mode: the models at half alpha over the game's own sprites.
    if (r.scene_present && space3d_compare_mode()) {
        d3d_draw_ships(f.rect, 0.5f);
        set_presenter_state(f);
    }
    if (r.logo_drawn && r.logo) {
        set_presenter_state(f);
        set_scissor(f, true);
        float logo[4];
        for (int i = 0; i < 4; ++i)
            logo[i] = r.logo_previous[i] + (r.logo_current[i] - r.logo_previous[i]) * r.interpolation;
        const float place[4] = {logo[0] * w / 320 + x, logo[1] * h / 200 + top,
                                logo[2] * w / 320 + x, logo[3] * h / 200 + top};
        d3d_draw_quad(D3D_SLOT_TITLE_LOGO, place, true, false, nullptr, 0);
        set_scissor(f, false);
    }
    set_presenter_state(f);
    d3d_draw_hud_text(f.rect);
    if (r.overlay_shown && r.overlay.filled && r.overlay.copied) {
        set_presenter_state(f);
        set_scissor(f, true);
        const float whole[4] = {0, 0, float(f.W), float(f.H)};
        d3d_draw_quad(D3D_SLOT_OVERLAY, whole, false, false, nullptr, 0);
    }
    return d3d_read_back_if_due();
}

bool d3d_read_back_if_due() {
    D3dRenderer& r = g_d3d;
    // Both are asked every present: each counts the presents it sees.
    r.readback_for_dump = dump_frame_due() != 0;
    r.readback_repeat = record_frames_due(int(r.width), int(r.height));
    if (!r.readback_for_dump && r.readback_repeat <= 0) return false;
    const uint32_t pitch = gpu_row_pitch(r.width, 4);
    const size_t size = size_t(pitch) * (r.height - 1) + size_t(r.width) * 4;
    if (r.readback.size() != size) r.readback.assign(size, 0);
    r.readback_pitch = pitch;
    if (!d3d_check(gpu_read_pixels(nullptr, 0, 0, r.width, r.height, r.readback.data(), pitch),
                   "read back"))
        return false;
    return true;
}

void d3d_finish_readback() {
    D3dRenderer& r = g_d3d;
    if (r.readback.empty()) return;
    if (r.readback_for_dump)
        dump_save_output_bmp(reinterpret_cast<const uint32_t*>(r.readback.data()), int(r.width),
                             int(r.height), int(r.readback_pitch));
    if (r.readback_repeat > 0)
        record_write_frame(r.readback.data(), int(r.width), int(r.height), int(r.readback_pitch),
                           r.readback_repeat);
}
