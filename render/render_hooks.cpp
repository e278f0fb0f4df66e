/*
 * Connects the enhanced renderer to the game through function pointers: one table for the
 * presenter, one hook for the frame wait and one for drawn glyphs.
 */
#include "render/render_services.h"

#include "render/d3d_renderer.h"
#include "render/d3d_sprites.h"

#include "engine/shape.h"
#include "platform/dib.h"
#include "platform/presenter.h"

namespace {

static_assert(D3D_DEVICE_REMOVED == PRESENT_HD_DEVICE_LOST, "the presenter reads d3d_is_lost");

// Filled by position, so the order must match PresentHdRenderer's members; two entries of the same
// signature could be swapped without a compile error.
const PresentHdRenderer kRenderer = {
    d3d_start,
    d3d_stop,
    d3d_present_frame,
    d3d_present_again,
    d3d_is_lost,
    d3d_present_interpolated,
    d3d_show_picture,
    d3d_hide_picture,
    d3d_set_picture_rows,
    d3d_set_fov,
    d3d_show_overlay,
    d3d_hide_overlay,
    d3d_submit_space_scene,
    d3d_show_cockpit_plate,
    d3d_place_plate_hand,
    space3d_begin_scene,
    space3d_end_scene,
    space3d_drop_scene,
    space3d_take_scene,
    space3d_compare_mode,
    space3d_menu_scene_active,
    cockpit_plate_mask,
    cockpit_plate_reference,
    cockpit_plate_hand,
    cockpit_dump_if_due,
    hdtext_draw_frame,
    d3d_forget_art,
};

} // namespace

void render_register_hooks() {
    present_set_hd_renderer(&kRenderer);
    dib_set_wait_hook(room_video_idle);
    shape_set_glyph_hook(hdtext_capture_char);
}
