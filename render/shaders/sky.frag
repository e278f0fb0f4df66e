#version 330 core
// The sky fixed in the world: space colour, the galactic band with its dark lane, clouds and
// three layers of stars.
layout(std140) uniform Sky {
    vec3 eyeRight;
    float viewCenterX;
    vec3 eyeUp;
    float viewCenterY;
    vec3 eyeForward;
    float pixelAngle;
    vec4 frameToNdc;
    vec3 spaceColour;
    float starStrength;
    float nebulaStrength;
    vec3 skyPadding;
};
in vec2 ndc;
out vec4 result;

vec3 star_layer(vec3 d, float K, float o, float threshold, vec3 oxyz, float ob, float oc) {
    vec3 c = floor(K * d);
    if (hash13(c + o) > threshold) return vec3(0.0);
    vec3 jitter = vec3(hash13(c + oxyz.x), hash13(c + oxyz.y), hash13(c + oxyz.z));
    vec3 s = normalize((c + 0.25 + 0.5 * jitter) / K);
    vec3 delta = d - s;
    float spread = 0.9 * pixelAngle;
    float light = exp(-dot(delta, delta) / (spread * spread));
    float b = hash13(c + ob);
    float h = hash13(c + oc);
    return light * (0.25 + 0.75 * b * b * b) * vec3(0.7 + 0.3 * h, 0.82 + 0.03 * h, 1.0 - 0.35 * h);
}

void main() {
    vec2 g = ndc_to_frame(ndc, frameToNdc);
    vec3 d = view_ray(g, eyeRight, eyeUp, eyeForward, vec2(viewCenterX, viewCenterY));
    vec3 c = to_linear(spaceColour);

    float a = dot(d, vec3(0.32011, 0.88031, -0.35012));
    float band = exp(-a * a / 0.018);
    float glow = pow(clamp(0.5 * dot(d, vec3(0.80076, -0.10010, 0.59056)) + 0.5, 0.0, 1.0), 6.0);
    float u = sky_fbm(6.0 * d, 5);
    float v = sky_fbm(9.0 * d + 3.3, 4);
    float lane = smoothstep(0.45, 0.75, v) * exp(-a * a / 0.004);
    float B = nebulaStrength * band * (0.35 + 0.9 * glow) * (0.4 + 0.8 * u) * (1.0 - 0.85 * lane);
    float G = nebulaStrength * band * glow * (1.0 - lane);
    c += B * vec3(0.19214, 0.17877, 0.26699) + G * vec3(0.31265, 0.16990, 0.07617);

    vec3 w = vec3(value_noise(1.7 * d + 1.3), value_noise(1.7 * d + 8.1), value_noise(1.7 * d + 4.6));
    float amount = smoothstep(0.48, 0.78, sky_fbm(2.4 * d + 1.6 * w, 5)) * nebulaStrength;
    float ridge = pow(clamp(1.0 - 4.0 * abs(sky_fbm(7.0 * d + 3.0 * w, 4) - 0.5), 0.0, 1.0), 3.0);
    float m = value_noise(0.9 * d + 11.0);
    vec3 tint = vec3(0.42, 0.22, 0.85);
    tint += smoothstep(0.3, 0.5, m) * (vec3(0.15, 0.40, 0.95) - tint);
    tint += smoothstep(0.6, 0.75, m) * (vec3(0.85, 0.30, 0.45) - tint);
    c += to_linear(tint) * amount * (0.22 + 0.35 * ridge);

    c += 2.2 * starStrength * star_layer(d, 90.0, 0.0, 0.015, vec3(7.0, 26.19, 54.47), 3.0, 11.0);
    c += 0.8 * starStrength *
         star_layer(d, 180.0, 113.0, 0.012, vec3(120.0, 139.19, 167.47), 116.0, 124.0);
    c += 0.3 * starStrength * star_layer(d, 320.0, 271.0, 0.012 + 0.05 * band,
                                         vec3(278.0, 297.19, 325.47), 274.0, 282.0);
    result = vec4(c, 1.0);
}
