#version 330 core
// One backdrop picture: a 4-vertex strip between its top and bottom corners (320x200).
layout(std140) uniform Backdrop {
    vec4 topCorners;
    vec4 bottomCorners;
    vec4 frameToNdc;
    float brightness;
    float glow;
    vec2 backdropPadding;
};
out vec2 uv;

void main() {
    vec2 corners[4] = vec2[4](topCorners.xy, topCorners.zw, bottomCorners.xy, bottomCorners.zw);
    uv = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = d3d_clip(vec4(frame_to_ndc(corners[gl_VertexID], frameToNdc), 0.0, 1.0));
}
