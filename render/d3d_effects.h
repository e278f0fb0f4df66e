// The space scene's atmosphere and the frame's final look: the volumetric nebula the camera
// flies through (marched at half size and upsampled by default), the streaks of space dust that
// show the camera's speed, the bloom and filmic composite of the floating-point scene into the
// back buffer (graded by the nebula at the camera), and the HUD text, lines and rings that the
// HD text overlay queues, drawn crisp with a soft glow.
#pragma once

#include "render/d3d_renderer.h"

#include <cstdint>

struct D3dPipeline;
struct D3dTuning;
struct GpuTexture;

// The nebula at the current scene's camera position (P = position / scale + seed).
float d3d_nebula_density(float scale, float seed);
void d3d_nebula_tint(float scale, float seed, float out[3]);

// Where the nebula is marched: into the half-size nebula target (then upsampled into the scene)
// when that target exists and half-size rendering is on, else straight into the scene target at
// the window's size; the depth is read at the pixel times depth_step.
struct D3dNebulaPlan {
    bool half = false;
    uint32_t width = 1, height = 1;
    float depth_step = 1;
};
D3dNebulaPlan d3d_nebula_plan(bool target_exists, bool half_size_on, uint32_t window_w,
                              uint32_t window_h, uint32_t target_w, uint32_t target_h);

// The post pipeline's 12 root constants.
struct D3dPostConstants {
    uint32_t mode = 0; // 0 bright pass, 1 horizontal blur, 2 vertical blur, 3 composite
    float threshold = 0.9f;
    float texel[2] = {0, 0};
    float bloom_strength = 0;
    float exposure = 1;
    float vignette = 0.35f;
    float saturation = 1.1f;
    float grade[3] = {1, 1, 1};
    float padding = 0;
};
static_assert(sizeof(D3dPostConstants) == 12 * 4);

// The composite's colour grade: 1 + k (1.5 tint - 1) per channel, k = clamp(density x
// strength, 0, 1) x 0.6; (1, 1, 1) outside the nebula or with the nebula off.
void d3d_composite_grade(float density, float strength, const float tint[3], float out[3]);
// The grade of the current scene's camera under the renderer's tuning.
void d3d_camera_grade(float out[3]);
// The post constants of a W x H window: the bright pass's texel, the tuning's bloom strength
// and exposure, and the grade.
D3dPostConstants d3d_post_constants(const D3dTuning& tuning, const float grade[3], int window_w,
                                    int window_h);

// One full-screen pass of the post pipeline into `target` (null: the back buffer), viewport and
// scissor width x height: the constants with `mode`, t0 = the texture of source_slot and, for
// the composite, t1 = the next slot's. A pass that does not read t1 leaves it unbound, as its
// slot may be the pass's own target. False when the pipeline or the pass is missing.
bool d3d_post_pass(uint32_t mode, GpuTexture* target, int width, int height, int source_slot,
                   const D3dPostConstants& constants, const D3dPipeline* pipeline);

// The dust streaks' width in window pixels: 1.3, scaled by frame height / 1080 above 1080.
float d3d_dust_width(int frame_h);
// Camera position mod cell, made non-negative, per component.
void d3d_dust_eye_cell(const float position[3], float cell, float out[3]);

// The passes of the frame (render/d3d_passes.cpp), each skipped when its pipeline, its targets,
// the scene's camera or its tuning say so.
void d3d_draw_dust(const D3dFrameRect& frame);
void d3d_draw_nebula(const D3dFrameRect& frame);
// Bright pass and blur into the bloom targets, then the composite into the back buffer; ends
// with the back buffer's pass begun. False when the composite could not be drawn.
bool d3d_bloom_and_composite();
void d3d_draw_hud_text(const D3dFrameRect& frame);

// One HUD vertex (56 bytes).
struct HudVertex {
    float position[2]; // NDC
    float texcoord[2]; // glyph: atlas; line, ring: the corner's offsets in pixels
    float colour[4];
    float shape[4]; // kind, half width, glow radius, half length (pixels)
    float radii[2]; // ring
};
static_assert(sizeof(HudVertex) == 56);

struct D3dHudView {
    int window_w = 1, window_h = 1;
    float glow = 0.8f;        // SR1_PRISM_HUD_GLOW, game pixels
    float cap_height = 0;     // the atlas's, in atlas pixels
    float offset[2] = {0, 0}; // moves the tracking entries (320 x 200 pixels)
};
// The six vertices (two triangles) of one queue entry in the frame rectangle; false for a
// glyph when the atlas has no cap height.
bool d3d_hud_vertices(const HudTextEntry& entry, const D3dFrameRect& frame, const D3dHudView& view,
                      HudVertex out[6]);
// The nebula trace's timer back to its start (with the renderer's record); the HUD glow setting
// is read once a run and stays.
void d3d_effects_reset();
// SR1_PRISM_HUD_GLOW's value: unset 0.8, else its number (text that is not one, and a value
// below 0, give 0).
float d3d_hud_glow_setting(const char* value);
