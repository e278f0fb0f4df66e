#version 330 core
// HUD glyphs, lines and rings, each six vertices from the HUD vertex buffer.
in vec2 position;
in vec2 texcoord;
in vec4 colour;
in vec4 shape; // kind, half width, glow radius, half length (pixels)
in vec2 radii;
out vec2 local;
out vec4 tint;
flat out vec4 form;
flat out vec2 ring;

void main() {
    local = texcoord;
    tint = colour;
    form = shape;
    ring = radii;
    gl_Position = d3d_clip(vec4(position, 0.0, 1.0));
}
