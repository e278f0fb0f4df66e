#version 330 core
// The pixel-art scaler over rows of source pixels without an edge at any corner (each pixel
// equal to a neighbour on both sides of every corner): there the scaler gives the source pixel
// as it stands, found as pixel_art.frag finds it, which this program does without the rest.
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
    vec2 pos = uv * sourceSize;
    vec2 centre = floor(pos) + 0.5;
    vec4 c = texture(sourcePoint, (centre + vec2(0, 0)) / sourceSize);
    result = vec4(c.rgb, opaque != 0u ? 1.0 : c.a);
}
