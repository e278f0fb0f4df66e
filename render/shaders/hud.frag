#version 330 core
uniform sampler2D atlas;
in vec2 local;
in vec4 tint;
flat in vec4 form;
flat in vec2 ring;
out vec4 result;

void main() {
    if (form.x < 0.5) {
        float coverage = texture(atlas, local).r * tint.a;
        result = vec4(tint.rgb * coverage, coverage);
        return;
    }
    float d;
    if (form.x < 1.5) {
        d = length(vec2(max(abs(local.x) - form.w, 0.0), local.y));
    } else {
        // Distance to the ellipse: |r - 1| over the gradient of the normalised radius.
        vec2 radii = max(ring, vec2(0.001));
        vec2 q = local / radii;
        float r = max(length(q), 0.0001);
        vec2 gradient = q / (radii * r);
        d = abs(r - 1.0) / max(length(gradient), 0.0001);
    }
    float glow = max(form.z, 0.0001);
    float coverage = clamp(form.y + 0.5 - d, 0.0, 1.0);
    float halo = exp(-d * d / (glow * glow));
    vec3 b = clamp(1.6 * tint.rgb + 0.08, 0.0, 1.0);
    vec3 core = b + (1.0 - b) * 0.2;
    float top = max(b.r, max(b.g, b.b));
    float saturation = top > 0.0 ? (top - min(b.r, min(b.g, b.b))) / top : 0.0;
    float strength = (1.0 - coverage) * 0.35 * halo * (0.3 + 0.7 * saturation);
    result = vec4(core * coverage + b * strength, coverage);
}
