// Smooth flight: while the game waits for its next frame, the HD renderer presents extra frames
// at the display's refresh, each showing the space scene between the last two game scenes (the
// camera and the ships turned by quaternion slerp and moved linearly, the billboards
// re-projected, the HUD markers that follow the view shifted with it), while the 2D layers stay
// as the game drew them. Everything here is bookkeeping and arithmetic on the renderer's record;
// it changes nothing of the game's state.
#pragma once

#include "render/space_scene.h"

#include <cstdint>

struct HudTextEntry;

// Two scenes further apart than this are not interpolated between.
constexpr double D3D_SCENE_GAP_MS = 250.0;
// What the interpolation refuses: a camera turn, a camera jump, a ship's move (40 radii + 400).
constexpr float D3D_SMOOTH_MAX_TURN_RAD = 0.8f;
constexpr float D3D_SMOOTH_MAX_JUMP = 1500.0f;
constexpr float D3D_SMOOTH_SHIP_RADII = 40.0f;
constexpr float D3D_SMOOTH_SHIP_SLACK = 400.0f;
// An extra frame's measured cost counts at most this much.
constexpr double D3D_EXTRA_FRAME_COST_CAP_MS = 30.0;
constexpr double D3D_SMOOTH_STATS_INTERVAL_MS = 2000.0;

// A unit quaternion (w, x, y, z) for the rotation that takes the x, y and z axes onto right, up
// and forward. Left-handed axes are turned into right-handed ones by negating forward first
// (`mirrored`), and back when converted to axes.
struct D3dQuat {
    float w = 1, x = 0, y = 0, z = 0;
};
// False when the axes are not finite or are degenerate.
bool d3d_quat_from_axes(const float right[3], const float up[3], const float forward[3],
                        D3dQuat* out, int* mirrored);
void d3d_axes_from_quat(D3dQuat q, int mirrored, float right[3], float up[3], float forward[3]);
// The rotation angle between two orientations: 2 acos |a.b|.
float d3d_quat_angle(D3dQuat a, D3dQuat b);
// From a (t 0) to b (t 1), the short way round (b flipped when a.b < 0); linear below an angle of
// 0.0001 rad. t above 1 carries on past b.
D3dQuat d3d_slerp(D3dQuat a, D3dQuat b, float t);

// The settings: SR1_PRISM_SMOOTH is off only when it starts with '0'; SR1_PRISM_SMOOTH_LEAD is a
// fraction of a game frame, 0..1 (text that is not a number gives 0); the refresh period is
// 1000 / rate when the display's mode was read and its rate is at least 30 Hz.
int d3d_smooth_setting(const char* value);
float d3d_smooth_lead(const char* value);
double d3d_refresh_period_ms(int mode_read, int rate_hz);

// Reads the settings on first use in a renderer's life and says whether smooth flight is on;
// says so once, with the display's rate.
bool d3d_smooth_enabled();

// A point at `p` relative to a scene's camera in the game's projection (focal length 160 about
// the view centre): false when it is not in front (depth 0.01 or less).
bool d3d_project(const SpaceScene& camera, const float p[3], float* x, float* y, float* depth);
// The world position of a billboard's centre at its depth in its scene.
void d3d_billboard_world(const SpaceScene& scene, const SceneBillboard& billboard, float out[3]);
// A billboard of scene `from` drawn from the camera of `to`: far ones by direction alone,
// others at their depth moved by `offset` (world units). False, and the billboard as it was,
// when a corner would lie behind the camera.
bool d3d_reproject(const SpaceScene& from, const SpaceScene& to, const float offset[3],
                   SceneBillboard* billboard);

// What one interpolation did.
struct D3dSceneStep {
    int interpolated = 0;            // 0: the newest scene stands as it is
    float hud_offset[2] = {0, 0};    // 320 x 200 pixels, for the HUD entries that track the view
    float eye_step = 0;              // how far the camera moved between the scenes
    float object_step = 0;           // the largest ship step shown, per remaining game frame
};
// The scene at t between s0 (t 0) and s1 (t 1) into *out; t above 1 extrapolates. The HUD entries
// give the tracking markers' centre for the HUD offset.
D3dSceneStep d3d_interpolate_scene(const SpaceScene& s0, const SpaceScene& s1, float t,
                                   const HudTextEntry* hud, int hud_count, SpaceScene* out);

// The renderer's calls. A scene submitted (with smooth flight on): the last two scenes, their
// pace and whether they can be interpolated between.
void d3d_smooth_note_scene(const SpaceScene& scene);
// The time the next present would reach the display: the next refresh after the last present.
double d3d_next_present_time(double time_ms);
// The current scene for a present at `present_ms`.
void d3d_interpolate_for(double present_ms);
// After every present: the refresh estimate, the counts and the statistics line
// (SR1_PRISM_SMOOTH_STATS).
void d3d_note_present(bool extra_frame);
