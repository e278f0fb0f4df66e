#version 330 core
layout(std140) uniform NebulaUp {
    vec2 outputSize;
    vec2 nebulaUpPadding;
};
uniform sampler2D nebula;
out vec4 result;

void main() {
    result = textureLod(nebula, gl_FragCoord.xy / outputSize, 0.0);
}
