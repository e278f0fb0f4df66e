// Smooth flight: the interpolated scene between the last two game scenes, the timing of the
// extra frames and their statistics.
#include "render/d3d_interpolate.h"

#include "render/d3d_renderer.h"
#include "render/gpu.h"
#include "render/render_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Focal length in game pixels: a point as far to the side as it is ahead lands 160 pixels from the
// view centre.
constexpr float kFocal = 160.0f;
// Depths up to this count as behind the camera, which keeps the division in d3d_project away from
// zero.
constexpr float kInFront = 0.01f;

float dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross3(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// For unit quaternions this is the cosine of half the angle between the two orientations, up to
// sign.
float qdot(const D3dQuat& a, const D3dQuat& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

void copy3(float to[3], const float from[3]) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// A scene's camera axes as one orientation.
bool camera_quat(const SpaceScene& s, D3dQuat* q, int* mirrored) {
    return d3d_quat_from_axes(s.camera_right, s.camera_up, s.camera_forward, q, mirrored);
}

bool same_view_centre(const SpaceScene& a, const SpaceScene& b) {
    return a.view_centre_x == b.view_centre_x && a.view_centre_y == b.view_centre_y;
}

// A point in world units relative to a camera.
void relative_to(const SpaceScene& camera, const float world[3], float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = world[i] - camera.camera_position[i];
}

// The camera-relative point at (x, y) on the screen and `depth` along the view.
void unproject(const SpaceScene& s, float x, float y, float depth, float out[3]) {
    // Inverse of d3d_project for unit axes at right angles: 80 pixels right of the centre at depth
    // 200 gives 80 / 160 * 200 = 100 units to the right.
    const float a = (x - s.view_centre_x) / kFocal * depth, b = (y - s.view_centre_y) / kFocal * depth;
    for (int i = 0; i < 3; ++i)
        out[i] = s.camera_right[i] * a + s.camera_up[i] * b + s.camera_forward[i] * depth;
}

// The weighted centre of the HUD entries that follow the 3D view: a line twice, at its middle,
// a ring once, at its centre.
bool tracking_centre(const HudTextEntry* hud, int count, float* cx, float* cy) {
    float sx = 0, sy = 0, weight = 0;
    for (int i = 0; hud && i < count; ++i) {
        const HudTextEntry& e = hud[i];
        if (!e.tracking) continue;
        if (e.kind == HUD_LINE) {
            // Both ends are summed, which is the middle counted twice. A line from (100, 100) to
            // (120, 100) and a ring at (110, 130) give the centre (330 / 3, 330 / 3) = (110, 110).
            sx += e.x0 + e.x1;
            sy += e.y0 + e.y1;
            weight += 2;
        } else if (e.kind == HUD_RING) {
            sx += e.x;
            sy += e.y;
            weight += 1;
        }
    }
    // With nothing to follow the outputs stay untouched, and hud_offset leaves the markers where
    // they are.
    if (weight <= 0) return false;
    *cx = sx / weight;
    *cy = sy / weight;
    return true;
}

// How far the tracking HUD markers move from S1's view to the current one: with the ship they
// sit on when one lies within 30 pixels of their centre, else with the view's direction there.
void hud_offset(const SpaceScene& s1, const SpaceScene& current, const HudTextEntry* hud,
                int hud_count, float out[2]) {
    out[0] = out[1] = 0;
    float cx = 0, cy = 0;
    if (!tracking_centre(hud, hud_count, &cx, &cy)) return;
    const int ships = std::clamp(s1.ship_count, 0, SCENE_MAX_SHIPS);
    int nearest = -1;
    // Squared distance, 30 * 30; a ship has to be closer than this to count as the marked one.
    float best = 900.0f, near_x = 0, near_y = 0;
    for (int i = 0; i < ships; ++i) {
        float x = 0, y = 0, depth = 0;
        if (!d3d_project(s1, s1.ships[i].position, &x, &y, &depth)) continue;
        const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d2 < best) {
            best = d2;
            nearest = i;
            near_x = x;
            near_y = y;
        }
    }
    float x = 0, y = 0, depth = 0;
    // The index is valid in both scenes because the current one started as a copy of S1 and its
    // ships keep their order.
    if (nearest >= 0 && d3d_project(current, current.ships[nearest].position, &x, &y, &depth)) {
        out[0] = x - near_x;
        out[1] = y - near_y;
        return;
    }
    float direction[3];
    // Depth 1 makes this a pure direction: the markers follow the camera's turn but not its
    // movement. If it ends up behind the camera the offset stays zero.
    unproject(s1, cx, cy, 1.0f, direction);
    if (d3d_project(current, direction, &x, &y, &depth)) {
        out[0] = x - cx;
        out[1] = y - cy;
    }
}

bool stats_on() {
    D3dRenderer& r = g_d3d;
    // A negative value means the environment has not been read; any setting, even an empty one,
    // switches the statistics on.
    if (r.smooth_stats < 0) r.smooth_stats = std::getenv("SR1_PRISM_SMOOTH_STATS") ? 1 : 0;
    return r.smooth_stats == 1;
}

} // namespace

// Turns three axes into a unit quaternion. A left-handed set cannot be a rotation, so its forward
// axis is negated first and the fact reported in mirrored, which d3d_axes_from_quat needs to undo
// it. On failure out is not written.
bool d3d_quat_from_axes(const float right[3], const float up[3], const float forward[3],
                        D3dQuat* out, int* mirrored) {
    float f[3];
    copy3(f, forward);
    float rxu[3];
    cross3(right, up, rxu);
    const float det = dot3(rxu, forward);
    // Axes that are nearly flat, zero or not finite have no usable orientation.
    if (!std::isfinite(det) || std::fabs(det) < 1e-6f) return false;
    *mirrored = det < 0;
    if (*mirrored)
        for (float& v : f)
            v = -v;
    // Columns right, up, forward: m[row][column].
    const float m00 = right[0], m10 = right[1], m20 = right[2];
    const float m01 = up[0], m11 = up[1], m21 = up[2];
    const float m02 = f[0], m12 = f[1], m22 = f[2];
    D3dQuat q;
    const float trace = m00 + m11 + m22;
    // Each branch derives the largest component first and divides by it, as a small divisor would
    // magnify rounding errors. A half turn about x has diagonal 1, -1, -1 and trace -1, so the
    // second branch runs with s = 4 and gives x = 1, w = 0.
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {0.25f * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {(m21 - m12) / s, 0.25f * s, (m01 + m10) / s, (m02 + m20) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m02 - m20) / s, (m01 + m10) / s, 0.25f * s, (m12 + m21) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25f * s};
    }
    // The axes may not be exactly of unit length or at right angles, so the result is scaled back
    // to length 1.
    const float n = std::sqrt(qdot(q, q));
    if (!std::isfinite(n) || n <= 0) return false;
    *out = {q.w / n, q.x / n, q.y / n, q.z / n};
    return true;
}

// Reverse of d3d_quat_from_axes; the result is at right angles and of unit length even where the
// source axes had drifted.
void d3d_axes_from_quat(D3dQuat q, int mirrored, float right[3], float up[3], float forward[3]) {
    const float n = std::sqrt(qdot(q, q));
    // Slerp results can be slightly off unit length. A zero quaternion is left alone and yields
    // the unrotated axes.
    if (n > 0) q = {q.w / n, q.x / n, q.y / n, q.z / n};
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    right[0] = 1 - 2 * (y * y + z * z);
    right[1] = 2 * (x * y + z * w);
    right[2] = 2 * (x * z - y * w);
    up[0] = 2 * (x * y - z * w);
    up[1] = 1 - 2 * (x * x + z * z);
    up[2] = 2 * (y * z + x * w);
    // Puts back the forward direction that was negated for a mirrored set.
    const float k = mirrored ? -1.0f : 1.0f;
    forward[0] = k * 2 * (x * z + y * w);
    forward[1] = k * 2 * (y * z - x * w);
    forward[2] = k * (1 - 2 * (x * x + y * y));
}

float d3d_quat_angle(D3dQuat a, D3dQuat b) {
    // A quaternion and its negative are the same orientation, hence the absolute value; the cap at
    // 1 keeps rounding from making acos return NaN.
    return 2.0f * std::acos(std::min(std::fabs(qdot(a, b)), 1.0f));
}

// Blends along the arc between two orientations. A t above 1, which a lead can produce, carries
// the turn on past b.
D3dQuat d3d_slerp(D3dQuat a, D3dQuat b, float t) {
    float d = qdot(a, b);
    // Negating b leaves its orientation unchanged but selects the shorter way round.
    if (d < 0) {
        b = {-b.w, -b.x, -b.y, -b.z};
        d = -d;
    }
    const float theta = std::acos(std::min(d, 1.0f));
    float ka = 1 - t, kb = t;
    // For nearly equal orientations the sine goes to zero, so the plain weights 1 - t and t are
    // used.
    if (theta >= 0.0001f) {
        const float s = std::sin(theta);
        ka = std::sin((1 - t) * theta) / s;
        kb = std::sin(t * theta) / s;
    }
    return {ka * a.w + kb * b.w, ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z};
}

// Smoothing is on unless the text starts with 0: unset, empty and "off" leave it on, while "0.5"
// turns it off.
int d3d_smooth_setting(const char* value) {
    return !(value && value[0] == '0');
}

float d3d_smooth_lead(const char* value) {
    if (!value) return 0;
    const float lead = std::strtof(value, nullptr);
    // Text that is not a number reads as 0, and infinity or NaN also give 0, so the lead stays
    // within one game frame.
    return std::isfinite(lead) ? std::clamp(lead, 0.0f, 1.0f) : 0.0f;
}

double d3d_refresh_period_ms(int mode_read, int rate_hz) {
    // Rates below 30 Hz are not believed and give the default; 60 Hz gives 16.67 ms.
    return mode_read && rate_hz >= 30 ? 1000.0 / rate_hz : D3D_DEFAULT_REFRESH_MS;
}

bool d3d_smooth_enabled() {
    D3dRenderer& r = g_d3d;
    // The settings are read once, on the first call, while smooth is still negative. That call
    // also sets the timing values the other functions divide by, so it has to come before them.
    if (r.smooth >= 0) return r.smooth == 1;
    r.smooth = int8_t(d3d_smooth_setting(std::getenv("SR1_PRISM_SMOOTH")));
    r.smooth_lead = d3d_smooth_lead(std::getenv("SR1_PRISM_SMOOTH_LEAD"));
    const int rate = gpu_display_refresh_hz();
    // The nominal period stays fixed as the yardstick in d3d_note_present, while refresh_ms
    // follows the measurements.
    r.nominal_refresh_ms = r.refresh_ms = d3d_refresh_period_ms(rate > 0, rate);
    r.frame_interval_ms = D3D_DEFAULT_FRAME_INTERVAL_MS;
    if (r.smooth)
        std::fprintf(stderr, "smooth flight: on, display %.1f Hz%s\n", 1000.0 / r.refresh_ms,
                     r.smooth_lead > 0 ? ", running ahead" : "");
    return r.smooth == 1;
}

// Projects a camera-relative point to game pixels: 100 units right at depth 200 lands 80 pixels
// right of the view centre. Depth is written in any case, x and y just on success.
bool d3d_project(const SpaceScene& s, const float p[3], float* x, float* y, float* depth) {
    const float z = dot3(p, s.camera_forward);
    *depth = z;
    if (!(z > kInFront)) return false;
    *x = s.view_centre_x + kFocal * dot3(p, s.camera_right) / z;
    *y = s.view_centre_y + kFocal * dot3(p, s.camera_up) / z;
    return true;
}

// The world point of a billboard is the mean of its four screen corners, taken back to its depth
// and added to the camera position.
void d3d_billboard_world(const SpaceScene& s, const SceneBillboard& b, float out[3]) {
    float cx = 0, cy = 0;
    for (const auto& c : b.corners) {
        cx += c[0] / 4;
        cy += c[1] / 4;
    }
    unproject(s, cx, cy, b.depth, out);
    for (int i = 0; i < 3; ++i)
        out[i] += s.camera_position[i];
}

// Moves a billboard's corners from one camera to another, with an extra world offset for near
// ones. On failure the billboard is left as it was.
bool d3d_reproject(const SpaceScene& from, const SpaceScene& to, const float offset[3],
                   SceneBillboard* b) {
    // Results are collected here first, because a later corner may still turn out to be behind the
    // camera.
    float corners[4][2];
    float depth_sum = 0;
    if (!b->far && !(b->depth > kInFront)) return false;
    for (int k = 0; k < 4; ++k) {
        float p[3], depth = 0;
        if (b->far) {
            // The sky: a direction, which the camera's move leaves where it is.
            unproject(from, b->corners[k][0], b->corners[k][1], 1.0f, p);
        } else {
            unproject(from, b->corners[k][0], b->corners[k][1], b->depth, p);
            // Goes from the old camera's frame to world units, adds the sprite's own move, and
            // then goes to the new camera's frame.
            for (int i = 0; i < 3; ++i)
                p[i] += from.camera_position[i] + offset[i] - to.camera_position[i];
        }
        if (!d3d_project(to, p, &corners[k][0], &corners[k][1], &depth)) return false;
        depth_sum += depth;
    }
    for (int k = 0; k < 4; ++k) {
        b->corners[k][0] = corners[k][0];
        b->corners[k][1] = corners[k][1];
    }
    // After a camera turn the corners can lie at different depths, so the mean becomes the new
    // depth; far sprites keep theirs.
    if (!b->far) b->depth = depth_sum / 4;
    return true;
}

// Builds the scene at t between S0 (t = 0) and S1 (t = 1); t above 1 runs ahead along the same
// motion. The camera is done first, since ships, billboards and HUD offset are all expressed
// relative to it.
D3dSceneStep d3d_interpolate_scene(const SpaceScene& s0, const SpaceScene& s1, float t,
                                   const HudTextEntry* hud, int hud_count, SpaceScene* out) {
    D3dSceneStep step;
    *out = s1;
    // At the newest scene's own time it is shown exactly as it came.
    if (t == 1.0f) return step;
    D3dQuat q0, q1;
    int mirrored0 = 0, mirrored1 = 0;
    // Unusable camera axes, or a change of handedness between the scenes, leave S1 as the result.
    if (!camera_quat(s0, &q0, &mirrored0) || !camera_quat(s1, &q1, &mirrored1) ||
        mirrored0 != mirrored1)
        return step;
    float d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = s1.camera_position[i] - s0.camera_position[i];
    // A turn or jump this large, or a moved view centre, is treated as a cut: S1 is shown instead
    // of sweeping the view across it.
    if (d3d_quat_angle(q0, q1) > D3D_SMOOTH_MAX_TURN_RAD ||
        dot3(d, d) > D3D_SMOOTH_MAX_JUMP * D3D_SMOOTH_MAX_JUMP || !same_view_centre(s0, s1))
        return step;
    step.interpolated = 1;
    // The full distance between the two scenes, whatever t is; it feeds the statistics.
    step.eye_step = std::sqrt(dot3(d, d));
    SpaceScene& c = *out;
    d3d_axes_from_quat(d3d_slerp(q0, q1, t), mirrored1, c.camera_right, c.camera_up,
                       c.camera_forward);
    for (int i = 0; i < 3; ++i)
        c.camera_position[i] = s0.camera_position[i] + t * d[i];

    // Ships, matched by slot and type; each one's move is remembered for its billboards.
    const int ships = std::clamp(s1.ship_count, 0, SCENE_MAX_SHIPS);
    const int ships0 = std::clamp(s0.ship_count, 0, SCENE_MAX_SHIPS);
    // Stays zero for ships without a match in S0, so their billboards stay at their S1 place too.
    float moved[SCENE_MAX_SHIPS][3] = {};
    for (int n = 0; n < ships; ++n) {
        const SceneShip& a = s1.ships[n];
        SceneShip& ship = c.ships[n];
        float v[3], w[3];
        // Ship positions are relative to their own scene's camera, and the two cameras differ, so
        // the blending is done in world units.
        for (int i = 0; i < 3; ++i)
            v[i] = s1.camera_position[i] + a.position[i];
        copy3(w, v);
        const SceneShip* before = nullptr;
        for (int m = 0; m < ships0 && !before; ++m)
            if (s0.ships[m].slot == a.slot && s0.ships[m].type == a.type) before = &s0.ships[m];
        if (before) {
            float u[3], step_to[3];
            for (int i = 0; i < 3; ++i) {
                u[i] = s0.camera_position[i] + before->position[i];
                step_to[i] = v[i] - u[i];
            }
            // The allowed step grows with the ship's size; a longer one counts as a jump and the
            // ship stays at its S1 place.
            const float reach = a.radius * D3D_SMOOTH_SHIP_RADII + D3D_SMOOTH_SHIP_SLACK;
            if (dot3(step_to, step_to) <= reach * reach) {
                for (int i = 0; i < 3; ++i) {
                    // With t = 0.25 and a step of 40, the ship stands 10 past its old place and
                    // moved is -30, its offset from S1.
                    w[i] = u[i] + t * step_to[i];
                    moved[n][i] = w[i] - v[i];
                }
                D3dQuat a0, a1;
                int m0 = 0, m1 = 0;
                // If either orientation is unusable or the handedness differs, the ship keeps the
                // S1 axes it was copied with, though its position is still blended.
                if (d3d_quat_from_axes(before->right, before->up, before->forward, &a0, &m0) &&
                    d3d_quat_from_axes(a.right, a.up, a.forward, &a1, &m1) && m0 == m1)
                    d3d_axes_from_quat(d3d_slerp(a0, a1, t), m1, ship.right, ship.up,
                                       ship.forward);
                // Dividing by 1 - t recovers the full step: 30 / 0.75 = 40. The floor of 0.05
                // keeps the divisor positive when t is near or above 1.
                step.object_step = std::max(step.object_step,
                                            std::sqrt(dot3(moved[n], moved[n])) /
                                                std::max(1.0f - t, 0.05f));
            }
        }
        // Done for unmatched ships too, because the camera they are relative to has changed.
        relative_to(c, w, ship.position);
    }

    // Billboards: with their ship, or from where the same sprite was in S0, seen from the
    // current camera.
    const int billboards = std::clamp(s1.billboard_count, 0, SCENE_MAX_BILLBOARDS);
    const int billboards0 = std::clamp(s0.billboard_count, 0, SCENE_MAX_BILLBOARDS);
    for (int n = 0; n < billboards; ++n) {
        const SceneBillboard& b = s1.billboards[n];
        float offset[3] = {0, 0, 0};
        if (!b.far) {
            int owner = -1;
            // A sprite sharing a slot with a ship takes that ship's offset, so the two do not
            // drift apart.
            for (int m = 0; m < ships && owner < 0; ++m)
                if (s1.ships[m].slot == b.slot) owner = m;
            if (owner >= 0) {
                copy3(offset, moved[owner]);
            } else {
                for (int m = 0; m < billboards0; ++m) {
                    const SceneBillboard& b0 = s0.billboards[m];
                    // Without a ship, slot and shape together identify the sprite; the first match
                    // decides, even if it proves too far away to use.
                    if (b0.slot != b.slot || b0.far || b0.shape != b.shape) continue;
                    float p0[3], p1[3], dp[3];
                    d3d_billboard_world(s0, b0, p0);
                    d3d_billboard_world(s1, b, p1);
                    for (int i = 0; i < 3; ++i)
                        dp[i] = p1[i] - p0[i];
                    // The offset is relative to S1, like moved: at t = 0.25 a step of 40 gives
                    // -30. Longer steps leave it at zero.
                    if (dot3(dp, dp) < D3D_SMOOTH_MAX_JUMP * D3D_SMOOTH_MAX_JUMP)
                        for (int i = 0; i < 3; ++i)
                            offset[i] = -(1 - t) * dp[i];
                    break;
                }
            }
        }
        // If a corner falls behind the new camera, the sprite keeps its S1 corners.
        d3d_reproject(s1, c, offset, &c.billboards[n]);
    }

    // Comes last because it projects with the finished camera and ship positions.
    hud_offset(s1, c, hud, hud_count, step.hud_offset);
    return step;
}

// Files a new game scene and its arrival time. The previous scene has to be saved before
// last_scene is overwritten.
void d3d_smooth_note_scene(const SpaceScene& scene) {
    D3dRenderer& r = g_d3d;
    const double now = d3d_now_ms();
    const double since = now - r.last_scene_ms;
    // After too long a gap the two scenes are no longer neighbours, so the new one is shown
    // without blending until another arrives.
    r.interpolation_possible = r.have_last_scene && since < D3D_SCENE_GAP_MS;
    if (r.interpolation_possible) {
        r.previous_scene = r.last_scene;
        // A running mean that takes in a fifth of each difference: from 50 ms, a gap of 60 ms
        // moves it to 52. Gaps of 20 ms or less are left out.
        if (since > 20.0) r.frame_interval_ms += 0.2 * (since - r.frame_interval_ms);
    }
    r.last_scene = scene;
    r.have_last_scene = 1;
    r.last_scene_ms = now;
}

double d3d_next_present_time(double time) {
    const D3dRenderer& r = g_d3d;
    if (!r.have_last_present || time < r.last_present_ms) return time;
    // The 0.05 forgives a time just past a refresh. With a period of 10 and the last present at
    // 100, time 110.4 still gives 110, while 112 gives 120. The next line demands at least one
    // full period.
    const double periods = std::ceil((time - r.last_present_ms) / r.refresh_ms - 0.05);
    return r.last_present_ms + std::max(1.0, periods) * r.refresh_ms;
}

// Fills the scene and HUD offset for a given present time. Playback starts at the previous scene
// when the newest arrives and reaches the newest one interval later, so without a lead the view
// trails the game by about a frame.
void d3d_interpolate_for(double present_ms) {
    D3dRenderer& r = g_d3d;
    r.interpolation = 1;
    if (!r.have_last_scene) return;
    if (!r.interpolation_possible) {
        r.scene = r.last_scene;
        r.hud_offset[0] = r.hud_offset[1] = 0;
        return;
    }
    // With an interval of 50 ms, a present 20 ms after the last scene gives 0.4. The clamp holds
    // the motion still if the next scene is late.
    const double f = std::clamp((present_ms - r.last_scene_ms) / r.frame_interval_ms, 0.0, 1.0);
    r.interpolation = float(f);
    // The lead is added after the clamp, so t can pass 1, while r.interpolation keeps the value
    // without it.
    const D3dSceneStep step = d3d_interpolate_scene(r.previous_scene, r.last_scene,
                                                    float(f) + r.smooth_lead, r.hud, r.hud_count,
                                                    &r.scene);
    r.hud_offset[0] = step.hud_offset[0];
    r.hud_offset[1] = step.hud_offset[1];
    if (step.interpolated) {
        r.largest_eye_step = std::max(r.largest_eye_step, step.eye_step);
        r.largest_object_step = std::max(r.largest_object_step, step.object_step);
    }
}

void d3d_note_present(bool extra_frame) {
    D3dRenderer& r = g_d3d;
    const double now = d3d_now_ms();
    if (extra_frame && r.have_last_present) {
        const double interval = now - r.last_present_ms;
        // Only extra frames near the nominal period adjust the estimate; at 60 Hz that is about
        // 14.2 to 19.2 ms, so a missed refresh, at twice the period, does not distort it.
        if (interval > 0.85 * r.nominal_refresh_ms && interval < 1.15 * r.nominal_refresh_ms)
            r.refresh_ms += 0.1 * (interval - r.refresh_ms);
    }
    r.last_present_ms = now;
    r.have_last_present = 1;
    ++r.present_count;
    if (extra_frame) ++r.extra_frame_count;
    if (!stats_on()) return;
    // The first call with statistics on prints nothing and just starts the period; after that the
    // counters below cover the time since the last line.
    if (r.have_smooth_stats_time && now - r.smooth_stats_ms < D3D_SMOOTH_STATS_INTERVAL_MS) return;
    if (r.have_smooth_stats_time)
        std::fprintf(stderr,
                     "smooth flight: %.1f fps (%u between game frames), refresh %.2f ms, game "
                     "frame %.1f ms; steps: eye %.0f, object %.0f\n",
                     r.present_count * 1000.0 / (now - r.smooth_stats_ms), r.extra_frame_count,
                     r.refresh_ms, r.frame_interval_ms, r.largest_eye_step,
                     r.largest_object_step);
    r.smooth_stats_ms = now;
    r.have_smooth_stats_time = 1;
    r.largest_eye_step = r.largest_object_step = 0;
    r.present_count = r.extra_frame_count = 0;
}

// Tries to show one more frame in the ms_left before the game needs control again. Returns 1 if a
// frame was shown, 0 if not, and a negative number to ask for another call after that many
// milliseconds.
int d3d_present_interpolated(int ms_left) {
    D3dRenderer& r = g_d3d;
    if (!r.ready || r.lost || !d3d_smooth_enabled() || !r.scene_present ||
        !r.interpolation_possible || r.picture_shown || r.overlay_shown ||
        space3d_compare_mode())
        return 0;
    const double began = d3d_now_ms();
    // Half a millisecond is held back as a margin for the caller.
    const double fits_by = double(ms_left) - 0.5;
    // The frame has to fit both the wait for its refresh and the usual cost of an extra frame, so
    // the larger of the two decides.
    if (std::max(d3d_next_present_time(began) - began, r.extra_frame_cost_ms) > fits_by) return 0;
    // With a period of 16 ms and a present 4 ms ago, the wait is 4 ms and -4 is returned, provided
    // a frame still fits in what remains by then.
    if (r.have_last_present && began - r.last_present_ms < r.refresh_ms / 2) {
        // Too soon after the last present: ask again when it is not, if a frame still fits then.
        const int wait_ms =
            std::max(1, int(std::ceil(r.last_present_ms + r.refresh_ms / 2 - began)));
        const double then = began + wait_ms;
        if (std::max(d3d_next_present_time(then) - then, r.extra_frame_cost_ms) >
            fits_by - wait_ms)
            return 0;
        return -wait_ms;
    }
    d3d_interpolate_for(d3d_next_present_time(began));
    const int shown = d3d_record_frame();
    if (shown == 1) d3d_note_present(true);
    // A running mean of the time spent, also updated when no frame was shown; the cap stops one
    // long stall from blocking extra frames for long.
    r.extra_frame_cost_ms +=
        0.2 * (std::min(d3d_now_ms() - began, D3D_EXTRA_FRAME_COST_CAP_MS) - r.extra_frame_cost_ms);
    return shown == 1;
}
