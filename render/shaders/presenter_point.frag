#version 330 core
// The 2D layers' commonest quad, point sampled with its own alpha (the game's frame, the
// overlay): one sample and nothing else, which the software rasteriser runs fastest.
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
    result = texture(sourcePoint, uv);
}
