#version 330 core
// Sprite billboards in 320x200 coordinates; SKY ones sit infinitely far (depth 0).
layout(std140) uniform Billboards {
    vec4 frameToNdc;
    float nearPlane;
    vec3 billboardPadding;
};
in vec2 position;
in vec2 texcoord;
in float depth;
in float sky;
out vec2 uv;

void main() {
    vec2 ndc = frame_to_ndc(position, frameToNdc);
    uv = texcoord;
    if (sky > 0.5)
        gl_Position = d3d_clip(vec4(ndc, 0.0, 1.0));
    else
        gl_Position = d3d_clip(vec4(ndc * depth, nearPlane, depth));
}
