#version 330 core
// Evaluates one shared function per pixel, for the comparisons with the CPU references. The
// value leaves in two channels (whole 256ths and the rest) so a half-float target keeps it to
// about 1e-6.
layout(std140) uniform Probe {
    uint function;
    float probeScale;
    vec2 probeOffset;
};
out vec4 result;

void main() {
    vec2 pixel = floor(gl_FragCoord.xy);
    vec3 p = vec3(pixel * probeScale + probeOffset, pixel.x * 0.37 - pixel.y * 0.61);
    float v = 0.0;
    if (function == 0u) v = hash13(p);
    else if (function == 1u) v = value_noise(p);
    else if (function == 2u) v = fbm(p);
    else if (function == 3u) v = dust_hash(uint(pixel.y * 16.0 + pixel.x), 2775445113u, 3639132858u);
    else if (function == 4u) v = nebula_density(p);
    else if (function == 5u) v = sky_fbm(p, 5);
    float whole = floor(v * 256.0);
    result = vec4(whole / 256.0, v * 256.0 - whole, 0.0, 1.0);
}
