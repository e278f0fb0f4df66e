#version 330 core
uniform sampler2D spriteAtlas;
uniform sampler2D palette;
in vec2 uv;
out vec4 result;

void main() {
    float index = texture(spriteAtlas, uv).r;
    if (index > 0.99804) discard; // 255 is see-through
    vec3 c = texelFetch(palette, ivec2(int(round(index * 255.0)), 0), 0).rgb;
    float L = dot(c, vec3(0.299, 0.587, 0.114));
    result = vec4(to_linear(c) * (1.0 + 3.0 * L * L * L * L), 1.0);
}
