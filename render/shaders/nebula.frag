#version 330 core
// The volumetric nebula marched from the camera to the first surface (64 samples crowded near
// the camera); out (light, transmittance).
layout(std140) uniform Nebula {
    vec3 eyeRight;
    float viewCenterX;
    vec3 eyeUp;
    float viewCenterY;
    vec3 eyeForward;
    float nearPlane;
    vec3 eyeWorld;
    float scale;
    vec4 frameToNdc;
    float seed;
    float strength;
    float maxDistance;
    float time;
    float depthStep;
    vec3 nebulaPadding;
};
uniform sampler2D sceneDepth;
in vec2 ndc;
out vec4 result;

float nearest_depth() {
    ivec2 size = textureSize(sceneDepth, 0);
    if (depthStep > 1.5) {
        ivec2 base = ivec2(floor(gl_FragCoord.xy)) * 2;
        float d = 0.0;
        for (int k = 0; k < 4; ++k) {
            ivec2 at = min(base + ivec2(k & 1, k >> 1), size - 1);
            d = max(d, texelFetch(sceneDepth, at, 0).r);
        }
        return d;
    }
    return texelFetch(sceneDepth, min(ivec2(gl_FragCoord.xy * depthStep), size - 1), 0).r;
}

void main() {
    vec2 g = ndc_to_frame(ndc, frameToNdc);
    vec2 view_centre = vec2(viewCenterX, viewCenterY);
    vec3 D = view_ray(g, eyeRight, eyeUp, eyeForward, view_centre);
    float depth = nearest_depth();
    vec2 off = (g - view_centre) / 160.0;
    float surface = depth > 0.0 ? nearPlane / depth * sqrt(1.0 + dot(off, off)) : 3.4e38;
    float end = min(surface, maxDistance);
    if (!(end > nearPlane)) {
        result = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    float j = hash13(vec3(gl_FragCoord.xy, time));
    float ratio = end / nearPlane;
    vec3 L = vec3(0.0);
    float T = 1.0;
    float previous = nearPlane;
    for (int k = 0; k < 64; ++k) {
        float s = nearPlane * pow(ratio, (float(k) + j) / 64.0);
        float step = s - previous;
        previous = s;
        vec3 X = eyeWorld + D * s;
        vec3 P = X / scale + seed;
        float d = nebula_density(P);
        if (d < 0.002) continue;
        float tau = exp(-0.8 * d * strength * step / scale);
        float beta = 0.5 + value_noise(3.0 * X / scale + 5.5);
        L += nebula_tint(P) * (0.6 * d * d + 0.04) * T * (1.0 - tau) * beta;
        T *= tau;
        if (T < 0.02) break;
    }
    result = vec4(L, T);
}
