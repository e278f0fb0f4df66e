// The parts of a frame's passes that are arithmetic: the frame rectangle and its mapping, where
// the picture goes, the camera motion estimate and the cockpit bob.
#include "render/d3d_renderer.h"

#include "platform/presenter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

D3dFrameRect d3d_frame_rect(int window_w, int window_h) {
    D3dFrameRect r;
    int y = 0;
    display_fit_4x3(window_w, window_h, &r.x, &y, &r.w, &r.h);
    // Counted from the bottom, so an odd spare row goes above the frame.
    r.top = window_h > 0 ? window_h - y - r.h : 0;
    return r;
}

// Gives ndc = v * scale + offset for game coordinates. A 1440 x 1080 frame at x 240 in a 1920 x
// 1080 window has scale_x 0.0046875 and offset_x -0.75, so x 0 to 320 spans -0.75 to 0.75. scale_y
// is negative because game y runs down.
FrameToNdc d3d_frame_to_ndc(int x, int top, int w, int h, int window_w, int window_h) {
    const float ww = float(window_w > 0 ? window_w : 1), wh = float(window_h > 0 ? window_h : 1);
    FrameToNdc m;
    m.scale_x = (float(w) / 320.0f) * 2.0f / ww;
    m.offset_x = float(x) * 2.0f / ww - 1.0f;
    m.scale_y = (float(h) / -200.0f) * 2.0f / wh;
    m.offset_y = 1.0f - float(top) * 2.0f / wh;
    return m;
}

// Writes left, top, right and bottom in window pixels; an empty picture gives all zeros.
void d3d_picture_rect(const D3dFrameRect& f, int picture_w, int picture_h, int rows, double fov,
                      int centre_x, int centre_y, float out[4]) {
    if (picture_w <= 0 || picture_h <= 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // The picture starts at the frame's top, is rows game rows high, and keeps its own aspect,
    // centred across the frame.
    if (rows > 0) {
        const double height = double(rows) * f.h / 200.0;
        const double width = double(picture_w) * height / picture_h;
        const double left = f.x + (f.w - width) / 2.0;
        out[0] = float(left);
        out[1] = float(f.top);
        out[2] = float(left + width);
        out[3] = float(f.top + height);
        return;
    }
    // A view of the 3D world, as wide as the field of view and centred on the view centre.
    const double j = 320.0 * std::tan(fov * std::numbers::pi / 360.0);
    // The line above takes the tangent of half the angle in degrees, so a fov of 90 gives the full
    // 320 game pixels; the height follows from the picture's aspect.
    const double o = picture_h * j / picture_w;
    out[0] = float((centre_x - j / 2) * f.w / 320.0 + f.x);
    out[2] = float((centre_x + j / 2) * f.w / 320.0 + f.x);
    out[1] = float((centre_y - o / 2) * f.h / 200.0 + f.top);
    out[3] = float((centre_y + o / 2) * f.h / 200.0 + f.top);
}

namespace {

float dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void copy3(float to[3], const float from[3]) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

} // namespace

// Compares the camera with the one stored by the previous call, so it should run once per new
// camera. The smoothed rates feed the cockpit bob and the velocity feeds the dust.
void d3d_update_camera_motion(const SpaceScene& scene) {
    D3dRenderer& r = g_d3d;
    const double now = d3d_now_ms();
    const double dt = now - r.last_camera_ms;
    bool valid = false;
    float angle_yaw = 0, angle_pitch = 0, angle_roll = 0, speed = 0, s = 1;
    float d[3] = {0, 0, 0};
    if (r.have_last_camera && dt > 1.0 && dt < 250.0) {
        // A running average of the interval, so uneven frame times do not make the rates jump: an
        // average of 50 ms and a gap of 70 give 54. The first gap is taken as it is.
        r.sample_interval_ms =
            r.sample_interval_ms > 0 ? r.sample_interval_ms + 0.2 * (dt - r.sample_interval_ms)
                                     : dt;
        s = float(r.sample_interval_ms / 1000.0);
        for (int i = 0; i < 3; ++i)
            d[i] = scene.camera_position[i] - r.last_position[i];
        speed = std::sqrt(dot(d, d)) / s;
        const float* R = scene.camera_right;
        const float* F = scene.camera_forward;
        // The new axes are measured against the old ones: the forward axis leaning towards the old
        // right is a positive yaw.
        angle_yaw = std::atan2(dot(F, r.last_right), dot(F, r.last_forward));
        angle_pitch = std::atan2(dot(F, r.last_up), dot(F, r.last_forward));
        angle_roll = std::atan2(dot(R, r.last_up), dot(R, r.last_right));
        // The angles are limits per sample in radians, and a NaN fails these comparisons as well.
        valid = std::fabs(angle_roll) < 0.6f && std::fabs(angle_pitch) < 0.4f &&
                std::fabs(angle_yaw) < 0.4f && speed < 5000.0f;
    }
    float acceleration_in = 0;
    if (valid) {
        // Half the difference each time: from 0 towards a steady 1 the rate goes 0.5, 0.75, 0.875.
        r.yaw_rate += 0.5f * (angle_yaw / s - r.yaw_rate);
        r.pitch_rate += 0.5f * (angle_pitch / s - r.pitch_rate);
        r.roll_rate += 0.5f * (angle_roll / s - r.roll_rate);
        for (int i = 0; i < 3; ++i)
            r.velocity[i] += 0.5f * (d[i] / s - r.velocity[i]);
        // Needs two valid samples in a row; the first one after a break counts as no acceleration.
        acceleration_in = r.have_last_speed ? (speed - r.last_speed) / s : 0.0f;
        r.last_speed = speed;
        r.have_last_speed = 1;
    } else {
        // A turn or a jump too large, or a gap too long, says nothing of the motion.
        r.have_last_speed = 0;
        // The rates fade by halves so the cockpit settles gently, while the velocity stops at
        // once.
        r.yaw_rate *= 0.5f;
        r.pitch_rate *= 0.5f;
        r.roll_rate *= 0.5f;
        r.velocity[0] = r.velocity[1] = r.velocity[2] = 0;
    }
    // Also runs on an invalid sample, where the input of 0 lets the old value die away.
    r.acceleration += 0.35f * (acceleration_in - r.acceleration);
    // Stored even when the sample was rejected, so the next one is measured from the new place and
    // a single jump costs a single sample.
    copy3(r.last_right, scene.camera_right);
    copy3(r.last_up, scene.camera_up);
    copy3(r.last_forward, scene.camera_forward);
    copy3(r.last_position, scene.camera_position);
    r.last_camera_ms = now;
    r.have_last_camera = 1;
}

namespace {

bool bob_stats_on() {
    // A negative value means the environment has not been read yet.
    if (g_d3d.bob_stats < 0) g_d3d.bob_stats = std::getenv("SR1_PRISM_BOB_STATS") ? 1 : 0;
    return g_d3d.bob_stats == 1;
}

// One damped spring step: stiff enough to follow a turn within a few frames, damped so it does
// not ring.
void spring_step(float target, float* value, float* velocity, float dt) {
    // Worked out once from the old state; the position then moves with the already updated speed,
    // which keeps the stepping steady. From rest towards 1 with dt 0.004: a = 100, speed 0.4,
    // value 0.0016.
    const float a = (target - *value) * 100.0f + *velocity * -9.0f;
    *value += (*velocity + a * dt) * dt;
    *velocity += a * dt;
}

} // namespace

// Turns the camera rates into a small shift and tilt through three springs, so it belongs after
// the frame's camera update and before d3d_bob_point is used.
void d3d_update_cockpit_bob(const D3dFrameRect& f) {
    D3dRenderer& r = g_d3d;
    const double now = d3d_now_ms();
    const double elapsed = r.have_bob_time ? (now - r.bob_last_ms) / 1000.0 : 0.0;
    r.bob_last_ms = now;
    r.have_bob_time = 1;
    // Without a camera update for a quarter second the rates are stale and would hold the cockpit
    // tilted.
    if (now - r.last_camera_ms > 250.0) {
        r.yaw_rate = r.pitch_rate = r.roll_rate = 0;
        r.velocity[0] = r.velocity[1] = r.velocity[2] = 0;
        r.acceleration = 0;
    }
    const bool active =
        r.bob_strength > 0 && r.scene_present && r.plate_enabled && !r.picture_shown;
    float target_angle = 0, target_x = 0, target_y = 0;
    if (active) {
        const float k = r.bob_strength;
        // tanh bounds each target however hard the turn: the tilt stays within 0.0035 * k radians,
        // the sideways shift within 0.004 * k.
        target_angle = std::tanh(0.5f * r.roll_rate) * -0.0035f * k;
        target_x = std::tanh(0.5f * r.yaw_rate) * 0.004f * k;
        target_y = (0.3f * std::tanh(r.acceleration / 500.0f) - std::tanh(0.5f * r.pitch_rate)) *
                   0.004f * k;
    }
    // A long stall counts as 0.1 s at most, or 25 steps. A 16.7 ms frame takes 5 steps of 3.3 ms,
    // as the springs need short ones.
    const double span = std::min(std::max(elapsed, 0.0), 0.1);
    const int steps = int(std::ceil(span / 0.004));
    if (steps > 0) {
        const float dt = float(span / steps);
        for (int i = 0; i < steps; ++i) {
            spring_step(target_x, &r.spring_x, &r.spring_vx, dt);
            spring_step(target_y, &r.spring_y, &r.spring_vy, dt);
            spring_step(target_angle, &r.spring_angle, &r.spring_va, dt);
        }
    }
    // Springs and shake are cleared, so the bob starts from rest when it becomes active again.
    if (!active) {
        r.spring_x = r.spring_y = r.spring_vx = r.spring_vy = 0;
        r.spring_angle = r.spring_va = 0;
        r.bob_active = 0;
        r.shake = BobShake();
        return;
    }
    const float W = float(r.width), H = float(r.height);
    const float k = r.bob_strength;
    r.bob_active = 1;
    // Spring values are fractions of the frame's height on both axes: 0.004 of 1080 rows is 4.32
    // pixels, or 0.0045 NDC in a 1920-wide window.
    r.shake.offset_x = 2.0f * float(f.h) * r.spring_x / W;
    r.shake.offset_y = 2.0f * float(f.h) * r.spring_y / H;
    r.shake.sine = std::sin(r.spring_angle);
    r.shake.cosine = std::cos(r.spring_angle);
    r.shake.centre_x = 2.0f * (float(f.x) + float(f.w) / 2.0f) / W - 1.0f;
    r.shake.centre_y = 1.0f - 2.0f * (float(f.top) + float(f.h) / 2.0f) / H;
    r.shake.aspect = W / H;
    // Enlarges the picture so that shift and tilt do not bare its edges. 0.0104 is twice the
    // largest vertical target, 0.0052, in NDC; at 1920 x 1080 and k = 1 the zoom is 1.02.
    r.shake.zoom = (0.0035f * W / H + 0.0104f) * 1.2f * k + 1.0f;
    if (bob_stats_on() && now - r.bob_stats_ms >= 250.0) {
        r.bob_stats_ms = now;
        std::fprintf(stderr,
                     "bob: rates %.2f %.2f %.2f rad/s, speed %.0f, accel %.0f; bob %.4f %.4f "
                     "%.4f\n",
                     r.yaw_rate, r.pitch_rate, r.roll_rate,
                     std::sqrt(dot(r.velocity, r.velocity)), r.acceleration, r.spring_x,
                     r.spring_y, r.spring_angle);
    }
}

// Moves an NDC point in place: zoom and turn about the frame's centre, then shift. It does nothing
// while the bob is inactive.
void d3d_bob_point(float* x, float* y) {
    const BobShake& b = g_d3d.shake;
    if (!g_d3d.bob_active || b.zoom <= 0 || !x || !y) return;
    // x is multiplied by the aspect before the turn and divided by it after, as turning in unequal
    // NDC units would skew the picture.
    const float px = (*x - b.centre_x) * b.aspect * b.zoom;
    const float py = (*y - b.centre_y) * b.zoom;
    *x = (b.cosine * px - b.sine * py) / b.aspect + b.centre_x + b.offset_x;
    *y = b.sine * px + b.cosine * py + b.centre_y + b.offset_y;
}
