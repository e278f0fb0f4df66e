// The 3D scene passes around the billboards: the procedural sky, the HD backdrops that replace
// the game's far objects, the ships as models (a dart or a box where a type has none) and the
// volumetric explosions. Each draws over the whole window in the game's projection:
// x = view centre x + 160 (p.R) / (p.F), y = view centre y + 160 (p.U) / (p.F).
#pragma once

#include "render/space_scene.h"

#include <cstdint>

struct D3dFrameRect;

// True when a far object of this art number is drawn as an HD backdrop rather than as its
// billboard: the far flag is set, the art number is 1..15 and that backdrop's picture is loaded.
bool d3d_is_backdrop(int far, int art_number);

// A scene whose camera can project anything: its forward axis is finite and not of length 0.
// Without one the sky, backdrops, ships and explosions draw nothing (the key colour stands).
bool d3d_scene_has_camera(const SpaceScene& scene);

// The passes, in the frame's order; the frame rectangle is in window pixels.
void d3d_draw_sky(const D3dFrameRect& frame);
void d3d_draw_backdrops(const D3dFrameRect& frame);
// Alpha 1 into the scene target; below 1 straight into the back buffer, gamma encoded.
void d3d_draw_ships(const D3dFrameRect& frame, float alpha);
void d3d_draw_explosions(const D3dFrameRect& frame);

// The square a backdrop picture is drawn on, from its billboard's four corners (320x200:
// left-top, left-bottom, right-top, right-bottom) and its two size factors: the sprite's larger
// edge times both, turned like the sprite and centred on it. False when an edge is of length 0.
struct D3dBackdropQuad {
    float top[4];    // left-top x, y, right-top x, y
    float bottom[4]; // left-bottom, right-bottom
};
bool d3d_backdrop_quad(const float corners[4][2], float k1, float k2, D3dBackdropQuad* out);

// The colour of a placeholder shape by the ship's type group.
void d3d_placeholder_colour(int type_group, float out[3]);

// Where one explosion's sphere (camera-relative centre p, drawn radius 1.15 x radius) can show
// in a W x H window: skipped when wholly behind the near plane or its box is empty, the whole
// window when the sphere reaches the camera (z - r <= 2 near), else its projected box padded by
// 4 pixels (x, top, width, height).
enum class D3dExplosionCover { skip, whole, box };
struct D3dExplosionView {
    float right[3], up[3], forward[3];
    float view_centre_x, view_centre_y, near_plane;
};
D3dExplosionCover d3d_explosion_scissor(const D3dExplosionView& view, const float p[3],
                                        float radius, const D3dFrameRect& frame, int W, int H,
                                        int box[4]);
