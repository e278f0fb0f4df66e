#version 330 core
layout(std140) uniform Backdrop {
    vec4 topCorners;
    vec4 bottomCorners;
    vec4 frameToNdc;
    float brightness;
    float glow;
    vec2 backdropPadding;
};
uniform sampler2D art;
in vec2 uv;
out vec4 result;

void main() {
    vec4 s = texture(art, uv);
    vec3 colour = to_linear(s.rgb) * brightness;
    // Over the scene (premultiplied), or added to it.
    result = glow < 0.5 ? vec4(colour * s.a, s.a) : vec4(colour, 0.0);
}
