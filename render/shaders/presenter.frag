#version 330 core
// The 2D layers: one point or linear sample. Quads with the pixel-art filter set draw through
// pixel_art.frag instead, so this program carries none of the scaler.
layout(std140) uniform Quad {
    vec4 rect;
    vec4 uvRect;
    uint useLinear;
    uint opaque;
    vec2 topShift;
    uint pixelArt;
    float scale;
    vec2 sourceSize;
    vec4 shake;
    vec4 shakeFrame;
};
uniform sampler2D sourcePoint;
uniform sampler2D sourceLinear;
in vec2 uv;
out vec4 result;

void main() {
    vec4 c = useLinear != 0u ? texture(sourceLinear, uv) : texture(sourcePoint, uv);
    result = vec4(c.rgb, opaque != 0u ? 1.0 : c.a);
}
