// The HUD pass: the glyphs, lines and rings the HD text layer queued (render/hdtext.h), drawn
// over the game's frame at the window's resolution, glyphs from the HUD font atlas, lines and
// rings as distance fields with a soft glow; one draw.
#pragma once

#include "render/d3d_renderer.h"

constexpr int HUD_VERTEX_FLOATS = 14; // position 2, texcoord 2, colour 4, shape 4, radii 2

// SR1_PRISM_HUD_GLOW, the glow radius in game pixels: read at the first line or ring (0.8
// unset; any text is read as a number).
float d3d_hud_glow();

// The six vertices (two triangles) of one queue entry in the frame rectangle of a W x H window.
void d3d_hud_vertices(const HudTextEntry& entry, const D3dFrameRect& frame, int W, int H,
                      float out[6 * HUD_VERTEX_FLOATS]);

// Skipped when the queue is empty or the HUD pipeline is missing; the presenter's state is set.
void d3d_draw_hud_text(const D3dFrameRect& frame);
