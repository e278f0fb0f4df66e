// What the presenter and the HD layers hand the renderer: each call stores its values, and the
// frame recorded next draws them.
#include "render/d3d_renderer.h"
#include "render/render_services.h"

#include "render/d3d_interpolate.h"

#include "platform/win32.h"
#include "render/image_decode.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Shows a BGRA picture in one of the CPU-updated textures, re-creating it at a new size.
int show_in(DynamicTexture* texture, int slot, const uint8_t* pixels, int width, int height) {
    // A picture that is refused here leaves the texture and the caller's shown flag as they were.
    if (!g_d3d.ready || g_d3d.lost || !pixels || width <= 0 || height <= 0) return 0;
    // A picture of unchanged size reuses the texture and costs just the copy.
    if (!texture->texture || texture->width != uint32_t(width) ||
        texture->height != uint32_t(height)) {
        if (!d3d_create_dynamic_texture(texture, uint32_t(width), uint32_t(height), slot))
            return 0;
    }
    d3d_write_dynamic_texture(texture, pixels, uint32_t(width) * 4);
    return 1;
}

} // namespace

// Fills the CPU-side copy and flags it dirty for upload. The source needs height rows spaced pitch
// bytes apart, each with at least width * 4 bytes; a record whose upload buffer is empty is
// skipped.
void d3d_write_dynamic_texture(DynamicTexture* record, const uint8_t* pixels, uint32_t pitch) {
    if (!record || !pixels || record->upload.empty()) return;
    const size_t row = size_t(record->width) * 4;
    // Starts with all alpha bits set and ANDs in each texel, so it survives whole only if each
    // alpha is 255; a single texel with alpha 0x80 leaves 0x80000000 and the picture counts as not
    // opaque.
    uint32_t alpha = 0xFF000000u;
    for (uint32_t y = 0; y < record->height; ++y) {
        uint8_t* to = record->upload.data() + y * row;
        std::memcpy(to, pixels + size_t(y) * pitch, row);
        for (uint32_t x = 0; x < record->width; ++x) {
            uint32_t texel;
            std::memcpy(&texel, to + size_t(x) * 4, 4);
            alpha &= texel;
        }
    }
    record->upload_opaque = alpha == 0xFF000000u;
    record->dirty = 1;
    record->filled = 1;
}

// Takes in a new game frame, then moves the logo on by one step, picks the scene for the coming
// refresh and records. The state must be complete before d3d_record_frame; its result is passed
// back.
int d3d_present_frame(const uint8_t* frame, int view_centre_x, int view_centre_y) {
    D3dRenderer& r = g_d3d;
    if (!frame || !r.ready) return 0;
    d3d_write_dynamic_texture(&r.frame, frame, 320 * 4);
    r.view_centre_x = view_centre_x;
    r.view_centre_y = view_centre_y;
    // The placement is used up below, so the logo has to be placed again for each game frame in
    // which it should appear.
    r.logo_drawn = r.logo_loaded && r.logo_placed;
    if (r.logo_drawn) {
        // If the logo was not drawn last time, the new rectangle also serves as the previous one,
        // so it appears in place instead of moving in from an old position.
        std::memcpy(r.logo_previous, r.logo_placed_last ? r.logo_current : r.logo_new,
                    sizeof r.logo_previous);
        std::memcpy(r.logo_current, r.logo_new, sizeof r.logo_current);
    }
    r.logo_placed_last = r.logo_drawn;
    r.logo_placed = 0;
    // Chooses the scene for the time the frame is expected to reach the display, not for the
    // moment of the call.
    if (r.scene_present && d3d_smooth_enabled())
        d3d_interpolate_for(d3d_next_present_time(d3d_now_ms()));
    const int shown = d3d_record_frame();
    if (shown == 1) d3d_note_present(false);
    return shown;
}

// Records again from the stored state: neither the logo step nor the scene is advanced, and the
// present does not count as an extra frame.
int d3d_present_again() {
    const int shown = d3d_record_frame();
    if (shown == 1) d3d_note_present(false);
    return shown;
}

int d3d_show_picture(const uint8_t* pixels, int width, int height) {
    if (!show_in(&g_d3d.picture, D3D_SLOT_PICTURE, pixels, width, height)) return 0;
    g_d3d.picture_shown = 1;
    return 1;
}

void d3d_hide_picture() {
    g_d3d.picture_shown = 0;
}

int d3d_show_overlay(const uint8_t* pixels, int width, int height) {
    if (!show_in(&g_d3d.overlay, D3D_SLOT_OVERLAY, pixels, width, height)) return 0;
    g_d3d.overlay_shown = 1;
    return 1;
}

void d3d_hide_overlay() {
    g_d3d.overlay_shown = 0;
}

void d3d_set_picture_rows(int rows) {
    g_d3d.picture_rows = rows < 0 ? 0 : rows;
}

void d3d_set_fov(double degrees) {
    // Both limits are exclusive and NaN fails both comparisons, so 10, 170 and NaN all give the
    // default.
    g_d3d.fov = (degrees > 10.0 && degrees < 170.0) ? degrees : D3D_DEFAULT_FOV;
}

// Carries the explosions of a scene over into a table that outlives it. An explosion is recognised
// by its object and start time, so one that is reported again updates its own slot instead of
// taking a second.
void d3d_match_explosions(const SpaceScene& scene, uint32_t ticks_now) {
    const int count = scene.explosion_count < 0                      ? 0
                      : scene.explosion_count > SCENE_MAX_EXPLOSIONS ? SCENE_MAX_EXPLOSIONS
                                                                     : scene.explosion_count;
    for (int e = 0; e < count; ++e) {
        const SceneExplosion& x = scene.explosions[e];
        ExplosionSlot* slot = nullptr;
        for (ExplosionSlot& s : g_d3d.explosions)
            if (s.active && s.object == x.slot && s.start == x.start) {
                slot = &s;
                break;
            }
        // A new explosion takes the first slot that is free or has run out. The unsigned
        // difference survives a wrap of the tick counter: start 0xFFFFFFF0 and now 0x10 give 32
        // ms.
        if (!slot)
            for (ExplosionSlot& s : g_d3d.explosions)
                if (!s.active || uint32_t(ticks_now - s.start) >= s.duration) {
                    slot = &s;
                    break;
                }
        // With the table full of running explosions, this one is dropped and the rest still get
        // their turn.
        if (!slot) continue;
        slot->active = 1;
        slot->object = x.slot;
        slot->start = x.start;
        // A negative duration would turn into a huge unsigned one and hold the slot for weeks; as
        // 0 the slot can be reused at once.
        slot->duration = x.duration_ms > 0 ? uint32_t(x.duration_ms) : 0;
        // Scene positions are relative to the camera; adding the camera position gives a world
        // point that stays valid when the camera moves.
        for (int i = 0; i < 3; ++i)
            slot->position[i] = scene.camera_position[i] + x.position[i];
        slot->radius = x.size;
        slot->seed = x.seed;
    }
}

// Takes the 3D view for the next frame; a null scene says there is none.
void d3d_submit_space_scene(SpaceScene* scene, uint32_t key_rgb, const uint8_t* palette) {
    D3dRenderer& r = g_d3d;
    r.scene_present = r.scene_new = scene != nullptr;
    if (scene) {
        d3d_update_camera_motion(*scene);
        if (d3d_smooth_enabled()) d3d_smooth_note_scene(*scene);
        // With smoothing on, this copy is replaced at present time by d3d_interpolate_for; without
        // it, it is drawn as it stands.
        r.scene = *scene;
        d3d_match_explosions(*scene, win32_get_tick_count());
    } else {
        // Drops the history so that the next scene is not blended with one from before the break.
        r.have_last_camera = 0;
        r.interpolation_possible = 0;
        r.have_last_scene = 0;
    }
    r.key_colour = key_rgb & 0xFFFFFFu;
    // A null palette keeps the one stored before.
    if (palette) std::memcpy(r.palette, palette, sizeof r.palette);
}

namespace {

// A PNG or JPEG file into one of the plate textures, re-created at a new size once the GPU is
// done with the old one. A file that does not decode leaves the texture empty.
int load_plate_texture(DynamicTexture* texture, int slot, const char* path, bool say) {
    D3dRenderer& r = g_d3d;
    if (!r.ready || r.lost) return 0;
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    // Decoding comes before the wait, so an unreadable file does not stall the GPU or disturb the
    // existing texture's size.
    if (!wic_decode_bgra(path, &pixels, &width, &height)) {
        if (say) std::fprintf(stderr, "cockpit plate: can't read %s\n", path);
        texture->filled = 0;
        return 0;
    }
    // On this failure the texture is not marked empty here; both callers do that.
    if (!d3d_wait_gpu()) return 0;
    if (!texture->texture || texture->width != width || texture->height != height) {
        if (!d3d_create_dynamic_texture(texture, width, height, slot)) {
            texture->filled = 0;
            return 0;
        }
    }
    d3d_write_dynamic_texture(texture, pixels.data(), width * 4);
    if (say) std::fprintf(stderr, "cockpit plate: %s (%ux%u)\n", path, width, height);
    return 1;
}

} // namespace

// Loading does not switch the plate on, d3d_show_cockpit_plate does; a failed load or a null path
// switches it off.
int d3d_load_cockpit_plate(const char* path) {
    if (path && load_plate_texture(&g_d3d.plate, D3D_SLOT_PLATE, path, true)) return 1;
    g_d3d.plate.filled = 0;
    g_d3d.plate_enabled = 0;
    return 0;
}

int d3d_load_plate_hand(const char* path) {
    // The hand is loaded without any message, whether it succeeds or not.
    if (path && load_plate_texture(&g_d3d.hand, D3D_SLOT_HAND, path, false)) return 1;
    g_d3d.hand.filled = 0;
    g_d3d.hand_shown = 0;
    return 0;
}

void d3d_show_cockpit_plate(int on) {
    g_d3d.plate_enabled = on != 0;
}

void d3d_place_plate_hand(int on, const float rect[4], float x, float y) {
    // Without a rectangle the hand is hidden whatever the flag says; the old rectangle is kept and
    // the stick position is still stored.
    g_d3d.hand_shown = on != 0 && rect;
    if (rect) std::memcpy(g_d3d.hand_rect, rect, sizeof g_d3d.hand_rect);
    g_d3d.stick_x = x;
    g_d3d.stick_y = y;
}

float d3d_title_logo_aspect() {
    return g_d3d.logo_loaded ? g_d3d.logo_aspect : 0.0f;
}

// Just stores the rectangle; the next d3d_present_frame takes it up, and a second call before that
// replaces it.
void d3d_place_title_logo(float left, float top, float right, float bottom) {
    g_d3d.logo_new[0] = left;
    g_d3d.logo_new[1] = top;
    g_d3d.logo_new[2] = right;
    g_d3d.logo_new[3] = bottom;
    g_d3d.logo_placed = 1;
}

void d3d_hud_clear() {
    g_d3d.hud_count = 0;
    g_d3d.hud_tracking = 0;
}

// Applies to lines and rings queued from now on, until changed or until d3d_hud_clear resets it;
// glyphs do not take it.
void d3d_hud_set_tracking(int flag) {
    g_d3d.hud_tracking = flag != 0;
}

namespace {

HudTextEntry* hud_next() {
    // A full queue drops further entries; the add functions then return without a sign to the
    // caller.
    if (g_d3d.hud_count >= D3D_HUD_QUEUE_SIZE) return nullptr;
    // The slot may hold an entry from an earlier frame, so it is reset before the caller sets the
    // fields its kind needs.
    HudTextEntry* e = &g_d3d.hud[g_d3d.hud_count++];
    *e = HudTextEntry();
    return e;
}

} // namespace

void d3d_hud_add_glyph(uint32_t code, float x, float y, float height, uint32_t colour) {
    // The negated test rejects NaN as well as zero and negative heights. Codes 33 to 126 are the
    // visible ASCII characters, so a space takes no queue entry.
    if (!(height > 0) || code < 33 || code > 126) return;
    HudTextEntry* e = hud_next();
    if (!e) return;
    e->kind = HUD_GLYPH;
    e->code = code;
    e->x = x;
    e->y = y;
    e->height = height;
    e->colour = colour & 0xFFFFFFu;
}

void d3d_hud_add_line(float x0, float y0, float x1, float y1, float width, uint32_t colour) {
    // The length is not checked: a line whose ends coincide is queued, and d3d_hud_vertices copes
    // with it.
    if (!(width > 0)) return;
    HudTextEntry* e = hud_next();
    if (!e) return;
    e->kind = HUD_LINE;
    e->x0 = x0;
    e->y0 = y0;
    e->x1 = x1;
    e->y1 = y1;
    e->width = width;
    e->colour = colour & 0xFFFFFFu;
    e->tracking = g_d3d.hud_tracking;
}

void d3d_hud_add_ring(float x, float y, float size, float width, uint32_t colour) {
    if (!(size > 0) || !(width > 0)) return;
    HudTextEntry* e = hud_next();
    if (!e) return;
    e->kind = HUD_RING;
    e->x = x;
    e->y = y;
    e->size = size;
    e->width = width;
    e->colour = colour & 0xFFFFFFu;
    e->tracking = g_d3d.hud_tracking;
}

// Gives 0 while the device works, D3D_DEVICE_REMOVED if it was removed and 1 for any other loss.
int d3d_is_lost() {
    if (!g_d3d.lost) return 0;
    return g_d3d.device_removed ? D3D_DEVICE_REMOVED : 1;
}
