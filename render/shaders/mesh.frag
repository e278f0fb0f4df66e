#version 330 core
layout(std140) uniform ObjectConstants {
    vec3 objectPosition;
    float radius;
    vec3 objectRight;
    float objectPad0;
    vec3 objectUp;
    float objectPad1;
    vec3 objectForward;
    float alpha;
    vec4 colour;
    vec4 glowColour;
};
layout(std140) uniform FrameConstants {
    vec3 eyeRight;
    float viewCenterX;
    vec3 eyeUp;
    float viewCenterY;
    vec3 eyeForward;
    float nearPlane;
    vec3 lightDirection;
    float ambient;
    float frameToNdcScaleX;
    float frameToNdcOffsetX;
    float frameToNdcScaleY;
    float frameToNdcOffsetY;
    vec3 eyeWorld;
    float nebulaScale;
    float nebulaSeed;
    float nebulaStrength;
    float encodeGamma;
    float framePad;
};
uniform sampler2D albedoTexture;
uniform sampler2D glowTexture;
in vec3 worldNormal;
in vec2 uv;
in vec3 relative;
out vec4 result;

void main() {
    vec3 N = normalize(worldNormal);
    float diffuse = abs(dot(N, lightDirection));
    vec3 albedo = to_linear(texture(albedoTexture, uv).rgb * colour.rgb);
    vec3 H = normalize(normalize(-relative) + lightDirection);
    float specular = pow(abs(dot(N, H)), 40.0) * 0.4;
    vec3 nebula = vec3(0.0);
    float factor = 1.0;
    if (nebulaStrength > 0.0) {
        vec3 P = (eyeWorld + relative) / nebulaScale + nebulaSeed;
        float d = nebula_density(P);
        nebula = nebula_tint(P) * d * 1.1 * nebulaStrength;
        factor = 1.0 - 0.6 * d;
    }
    vec3 c = albedo * (ambient + (1.0 - ambient) * 1.6 * diffuse * factor + nebula) +
             specular * factor;
    if (any(greaterThan(glowColour.rgb, vec3(0.0))))
        c += 2.0 * glowColour.rgb * to_linear(texture(glowTexture, uv).rgb);
    if (encodeGamma > 0.5) c = pow(clamp(c, 0.0, 1.0), vec3(1.0 / 2.2));
    result = vec4(c, alpha);
}
