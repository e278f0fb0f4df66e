#version 330 core
// Bright pass (mode 0), horizontal and vertical blur (1, 2) and the composite (3).
layout(std140) uniform Post {
    uint mode;
    float threshold;
    vec2 texel;
    float bloomStrength;
    float exposure;
    float vignette;
    float saturation;
    vec3 grade;
    float postPadding;
};
uniform sampler2D source;
uniform sampler2D bloom;
in vec2 uv;
out vec4 result;

const float kBlurOffsets[5] = float[5](0.0, 1.5, 3.0, 4.5, 6.0);
const float kBlurWeights[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);

void main() {
    if (mode == 0u) {
        vec3 c = (texture(source, uv + vec2(-texel.x, -texel.y)).rgb +
                  texture(source, uv + vec2(texel.x, -texel.y)).rgb +
                  texture(source, uv + vec2(-texel.x, texel.y)).rgb +
                  texture(source, uv + vec2(texel.x, texel.y)).rgb) * 0.25;
        float b = max(c.r, max(c.g, c.b));
        result = vec4(c * bright_weight(b, threshold), 1.0);
    } else if (mode == 1u || mode == 2u) {
        vec2 step = mode == 1u ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
        vec3 c = texture(source, uv).rgb * kBlurWeights[0];
        for (int k = 1; k < 5; ++k) {
            c += texture(source, uv + step * kBlurOffsets[k]).rgb * kBlurWeights[k];
            c += texture(source, uv - step * kBlurOffsets[k]).rgb * kBlurWeights[k];
        }
        result = vec4(c, 1.0);
    } else {
        vec3 c = (texture(source, uv).rgb + texture(bloom, uv).rgb * bloomStrength) * exposure *
                 grade;
        c = filmic(c);
        float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
        c = mix(vec3(luma), c, saturation);
        vec2 r = uv - vec2(0.5);
        c = clamp(c * (1.0 - 2.0 * vignette * dot(r, r)), 0.0, 1.0);
        result = vec4(pow(c, vec3(1.0 / 2.2)), 1.0);
    }
}
