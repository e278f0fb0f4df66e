#version 330 core
// A volumetric fireball marched along the view ray up to the first surface; out (light,
// transmittance), composited as scene x T + L.
layout(std140) uniform Explosion {
    vec3 eyeRight;
    float viewCenterX;
    vec3 eyeUp;
    float viewCenterY;
    vec3 eyeForward;
    float nearPlane;
    vec3 centre;
    float radius;
    vec4 frameToNdc;
    float phase;
    float seed;
    float time;
    float intensity;
};
uniform sampler2D sceneDepth;
in vec2 ndc;
out vec4 result;

void main() {
    vec2 g = ndc_to_frame(ndc, frameToNdc);
    vec2 view_centre = vec2(viewCenterX, viewCenterY);
    vec3 D = view_ray(g, eyeRight, eyeUp, eyeForward, view_centre);
    float r0 = radius;
    float grow = 1.0 - pow(1.0 - clamp(phase, 0.0, 1.0), 3.0);
    float R = r0 * (0.2 + 0.9 * grow);
    float b = dot(D, centre);
    float disc = b * b - (dot(centre, centre) - R * R);
    if (!(disc > 0.0)) {
        result = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    float depth = texelFetch(sceneDepth, ivec2(gl_FragCoord.xy), 0).r;
    vec2 off = (g - view_centre) / 160.0;
    float S = depth > 0.0 ? nearPlane / depth * sqrt(1.0 + dot(off, off)) : 3.4e38;
    float root = sqrt(disc);
    float t0 = max(b - root, nearPlane);
    float t1 = min(b + root, S);
    if (!(t1 > t0)) {
        result = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    float step = (t1 - t0) / 40.0;
    float j = hash13(vec3(gl_FragCoord.xy, time));
    float fadeA = 1.0 - smoothstep(0.2, 0.85, phase);
    float fadeB = 1.0 - smoothstep(0.5, 1.0, phase);
    vec3 L = vec3(0.0);
    float T = 1.0;
    for (int k = 0; k < 40; ++k) {
        vec3 X = D * (t0 + step * (float(k) + j));
        vec3 q = (X - centre) / R;
        float rho = length(q);
        if (!(rho < 1.0)) continue;
        vec3 A = 3.0 * q + 7.31 * seed - 2.0 * phase * normalize(q + 0.0001);
        vec3 w = vec3(value_noise(1.3 * A + 3.1), value_noise(1.3 * A + 7.7),
                      value_noise(1.3 * A + 12.9));
        vec3 Bi = A + 0.15 * time + 1.1 * w;
        float F = 0.0;
        float amplitude = 0.5;
        for (int i = 0; i < 5; ++i) {
            F += amplitude * value_noise(Bi);
            amplitude *= 0.5;
            Bi = 2.03 * Bi + 17.17;
        }
        float density = clamp(5.0 * (0.95 * (1.0 - rho) - 0.8 + F), 0.0, 1.0) * fadeB;
        if (!(density > 0.001)) continue;
        float heat = clamp(1.3 * (1.0 - rho) + 0.1 + 1.6 * (F - 0.5) +
                               0.8 * (value_noise(1.4 * q + 3.7 * seed + 21.0) - 0.5),
                           0.0, 1.0) *
                     fadeA;
        float fire = smoothstep(0.15, 0.5, heat);
        float u = clamp(2.0 * heat, 0.0, 1.0);
        vec3 fire_colour = vec3(0.45, 0.04, 0.01) + u * vec3(1.95, 0.71, 0.11) +
                           clamp(2.0 * heat - 1.0, 0.0, 1.0) *
                               (vec3(4.55, 3.26, 1.39) - u * vec3(1.95, 0.71, 0.11));
        vec3 smoke = (F + 0.6) * vec3(0.025, 0.023, 0.021) + fadeA * vec3(0.0648, 0.01864, 0.00304);
        vec3 E = fire * intensity * fire_colour + (1.0 - fire) * smoke;
        float sigma = (4.0 - 1.5 * fire) * density / R;
        float tau = exp(-sigma * step);
        L += E * (1.0 - tau) * T;
        T *= tau;
        if (T < 0.01) break;
    }
    if (nearPlane < b && b < S) {
        vec3 m = cross(centre, D);
        L += vec3(6.0, 5.0, 3.5) * intensity * (1.0 - smoothstep(0.0, 0.12, phase)) *
             exp(-dot(m, m) / (0.08 * r0 * r0)) * T;
    }
    result = vec4(L, T);
}
