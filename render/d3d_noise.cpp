/*
 * Turns a 3D point into repeatable pseudo-random values, from which a nebula density and tint are
 * computed. A hash gives each lattice corner a value, value noise blends the eight corners around
 * a point, and the fbm functions sum octaves of that noise. Nothing is stored, so a result depends
 * on the arguments alone.
 */
#include "render/d3d_noise.h"

#include <cmath>

namespace {

float fract(float x) {
    // Floor, not truncation, keeps negative coordinates in range: -0.25 gives 0.75.
    return x - std::floor(x);
}
float mix(float a, float b, float t) {
    return a * (1.0f - t) + b * t;
}
D3dVec3 add(D3dVec3 a, float s) {
    return {a.x + s, a.y + s, a.z + s};
}
D3dVec3 scale(D3dVec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float clamp01(float x) {
    return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
}

} // namespace

float d3d_hash13(D3dVec3 p) {
    D3dVec3 q{fract(p.x * 0.1031f), fract(p.y * 0.1031f), fract(p.z * 0.1031f)};
    const float d = q.x * (q.z + 31.32f) + q.y * (q.y + 31.32f) + q.z * (q.x + 31.32f);
    q = add(q, d);
    return fract((q.x + q.y) * q.z);
}

float d3d_value_noise(D3dVec3 p) {
    const D3dVec3 i{std::floor(p.x), std::floor(p.y), std::floor(p.z)};
    const D3dVec3 f{p.x - i.x, p.y - i.y, p.z - i.z};
    // The weights have zero slope at the cell faces, so neighbouring cells meet without a crease.
    const D3dVec3 w{f.x * f.x * (3.0f - 2.0f * f.x), f.y * f.y * (3.0f - 2.0f * f.y),
                    f.z * f.z * (3.0f - 2.0f * f.z)};
    auto h = [&](float dx, float dy, float dz) {
        return d3d_hash13({i.x + dx, i.y + dy, i.z + dz});
    };
    const float x00 = mix(h(0, 0, 0), h(1, 0, 0), w.x);
    const float x10 = mix(h(0, 1, 0), h(1, 1, 0), w.x);
    const float x01 = mix(h(0, 0, 1), h(1, 0, 1), w.x);
    const float x11 = mix(h(0, 1, 1), h(1, 1, 1), w.x);
    return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z);
}

float d3d_fbm(D3dVec3 p) {
    float sum = 0.0f, amplitude = 0.5f;
    for (int k = 0; k < 4; ++k) {
        sum += d3d_value_noise(p) * amplitude;
        amplitude *= 0.5f;
        p = {2.03f * p.x + 17.1f, 2.03f * p.y - 9.3f, 2.03f * p.z + 4.7f};
    }
    // The four weights add up to 0.9375 (0.5 + 0.25 + 0.125 + 0.0625); another octave count needs
    // another divisor.
    return sum / 0.9375f;
}

// `octaves` must be at least 1, or the division is 0 / 0.
float d3d_sky_fbm(D3dVec3 p, int octaves) {
    float sum = 0.0f, total = 0.0f, amplitude = 0.5f;
    for (int k = 0; k < octaves; ++k) {
        sum += d3d_value_noise(p) * amplitude;
        total += amplitude;
        amplitude *= 0.5f;
        p = {2.07f * p.x + 5.3f, 2.07f * p.y - 2.1f, 2.07f * p.z + 7.7f};
    }
    return sum / total;
}

float d3d_smoothstep(float a, float b, float x) {
    const float t = clamp01((x - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}

float d3d_nebula_density_at(D3dVec3 P) {
    const float e = d3d_smoothstep(0.5f, 0.7f, d3d_value_noise(add(scale(P, 0.12f), 7.3f)));
    // Outside the large-scale patches the costlier warp and fbm are skipped.
    if (e <= 0.0f) return 0.0f;
    const D3dVec3 half = scale(P, 0.5f);
    const D3dVec3 w{d3d_value_noise(add(half, 1.7f)), d3d_value_noise(add(half, 9.2f)),
                    d3d_value_noise(add(half, 4.4f))};
    // An fbm of 0.4 or less gives no density; 0.65 gives 0.6.
    const float c = (d3d_fbm({P.x + 1.2f * w.x, P.y + 1.2f * w.y, P.z + 1.2f * w.z}) - 0.4f) * 2.4f;
    return e * clamp01(c);
}

D3dVec3 d3d_nebula_tint_at(D3dVec3 P) {
    const float n = d3d_value_noise(add(scale(P, 0.05f), 3.1f));
    D3dVec3 c{0.55f, 0.22f, 0.95f};
    auto toward = [&c](float k, D3dVec3 t) {
        c = {c.x + k * (t.x - c.x), c.y + k * (t.y - c.y), c.z + k * (t.z - c.z)};
    };
    // The ranges ascend without overlapping, so at most two colours mix: n = 0.35 is halfway from
    // the first to the second.
    toward(d3d_smoothstep(0.25f, 0.45f, n), {0.18f, 0.45f, 1.0f});
    toward(d3d_smoothstep(0.52f, 0.66f, n), {0.1f, 0.8f, 0.75f});
    toward(d3d_smoothstep(0.72f, 0.86f, n), {1.0f, 0.42f, 0.18f});
    return c;
}
