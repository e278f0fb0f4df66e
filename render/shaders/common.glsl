// Shared by every shader of the renderer (put in after each file's #version line).

// Clip position in the renderer's conventions (y up in clip space, depth 0..1) to GL's, for
// targets stored top row first.
vec4 d3d_clip(vec4 p) {
#if GPU_DEPTH_ZERO_TO_ONE
    return vec4(p.x, -p.y, p.z, p.w);
#else
    return vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
#endif
}

// 320x200 coordinate to normalised device coordinates, and back.
vec2 frame_to_ndc(vec2 g, vec4 f) {
    return vec2(g.x * f.x + f.y, g.y * f.z + f.w);
}
vec2 ndc_to_frame(vec2 ndc, vec4 f) {
    return vec2((ndc.x - f.y) / f.x, (ndc.y - f.w) / f.z);
}

// The view ray through a 320x200 position, built as the game projects.
vec3 view_ray(vec2 g, vec3 right, vec3 up, vec3 forward, vec2 view_centre) {
    return normalize(forward + ((g.x - view_centre.x) / 160.0) * right +
                     ((g.y - view_centre.y) / 160.0) * up);
}

float hash13(vec3 p) {
    vec3 q = fract(p * 0.1031);
    q += dot(q, q.zyx + 31.32);
    return fract((q.x + q.y) * q.z);
}

float value_noise(vec3 p) {
    vec3 i = floor(p);
    vec3 f = p - i;
    vec3 w = f * f * (3.0 - 2.0 * f);
    float n000 = hash13(i);
    float n100 = hash13(i + vec3(1.0, 0.0, 0.0));
    float n010 = hash13(i + vec3(0.0, 1.0, 0.0));
    float n110 = hash13(i + vec3(1.0, 1.0, 0.0));
    float n001 = hash13(i + vec3(0.0, 0.0, 1.0));
    float n101 = hash13(i + vec3(1.0, 0.0, 1.0));
    float n011 = hash13(i + vec3(0.0, 1.0, 1.0));
    float n111 = hash13(i + vec3(1.0, 1.0, 1.0));
    float x00 = mix(n000, n100, w.x);
    float x10 = mix(n010, n110, w.x);
    float x01 = mix(n001, n101, w.x);
    float x11 = mix(n011, n111, w.x);
    return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z);
}

// The nebula's four octaves, normalised.
float fbm(vec3 p) {
    float sum = 0.0;
    float amplitude = 0.5;
    for (int k = 0; k < 4; ++k) {
        sum += value_noise(p) * amplitude;
        amplitude *= 0.5;
        p = 2.03 * p + vec3(17.1, -9.3, 4.7);
    }
    return sum / 0.9375;
}

// The sky's fbm of n octaves, normalised by the sum of its amplitudes.
float sky_fbm(vec3 p, int octaves) {
    float sum = 0.0;
    float total = 0.0;
    float amplitude = 0.5;
    for (int k = 0; k < octaves; ++k) {
        sum += value_noise(p) * amplitude;
        total += amplitude;
        amplitude *= 0.5;
        p = 2.07 * p + vec3(5.3, -2.1, 7.7);
    }
    return sum / total;
}

float nebula_density(vec3 P) {
    float e = smoothstep(0.5, 0.7, value_noise(0.12 * P + 7.3));
    if (e <= 0.0) return 0.0;
    vec3 w = vec3(value_noise(0.5 * P + 1.7), value_noise(0.5 * P + 9.2),
                  value_noise(0.5 * P + 4.4));
    float c = (fbm(P + 1.2 * w) - 0.4) * 2.4;
    return e * clamp(c, 0.0, 1.0);
}

vec3 nebula_tint(vec3 P) {
    float n = value_noise(0.05 * P + 3.1);
    vec3 c = vec3(0.55, 0.22, 0.95);
    c += smoothstep(0.25, 0.45, n) * (vec3(0.18, 0.45, 1.0) - c);
    c += smoothstep(0.52, 0.66, n) * (vec3(0.1, 0.8, 0.75) - c);
    c += smoothstep(0.72, 0.86, n) * (vec3(1.0, 0.42, 0.18) - c);
    return c;
}

// The dust's integer hash of a mote's index, in 0..1.
float dust_hash(uint i, uint m, uint a) {
    uint x = i * m + a;
    x ^= x >> ((x >> 28) + 4u);
    x *= 277803737u;
    return float((x >> 22) ^ (x & 0xFFFFFFu)) / 16777216.0;
}

vec3 filmic(vec3 c) {
    return clamp(c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
}

// The bright pass's weight for a colour whose largest channel is b.
float bright_weight(float b, float threshold) {
    float knee = threshold * 0.5;
    float q = clamp(b - threshold + knee, 0.0, 2.0 * knee);
    return max(q * q / (4.0 * knee + 0.0001), b - threshold) / max(b, 0.0001);
}

vec3 to_linear(vec3 c) {
    return pow(max(c, vec3(0.0)), vec3(2.2));
}
