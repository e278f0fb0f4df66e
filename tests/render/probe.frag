#version 330 core
// Evaluates one shared function per pixel, for the comparisons with the CPU references.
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
    else if (function == 3u) v = dust_hash(uint(pixel.y * 16.0 + pixel.x), 1338978865u, 437749296u);
    else if (function == 4u) v = nebula_density(p);
    else if (function == 5u) v = sky_fbm(p, 5);
    result = vec4(v, 0.0, 0.0, 1.0);
}
