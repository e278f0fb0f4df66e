#version 330 core
// The full-screen triangle with texture coordinates from the top-left.
out vec2 uv;

void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    gl_Position = d3d_clip(vec4(p, 0.0, 1.0));
}
