#version 330 core
// 1200 motes in a 2400-unit cube around the camera, each a streak along the camera's motion;
// 6 vertices an instance, no vertex buffer.
layout(std140) uniform Dust {
    vec3 eyeRight;
    float viewCenterX;
    vec3 eyeUp;
    float viewCenterY;
    vec3 eyeForward;
    float nearPlane;
    vec4 frameToNdc;
    vec3 eyeCell;
    float cellSize;
    vec3 velocity;
    float streakSeconds;
    vec2 ndcPerPixel;
    float intensity;
    float widthPx;
};
out float across;
out float brightness;

vec3 eye_of(vec3 p) {
    return vec3(dot(p, eyeRight), dot(p, eyeUp), dot(p, eyeForward));
}

// Window pixels of an eye-space point, by the game's projection.
vec2 pixels_of(vec3 e) {
    vec2 g = vec2(viewCenterX, viewCenterY) + 160.0 * e.xy / e.z;
    return frame_to_ndc(g, frameToNdc) / ndcPerPixel;
}

void main() {
    uint i = uint(gl_InstanceID);
    vec3 r = vec3(dust_hash(i, 1338978865u, 437749296u), dust_hash(i, 2775445113u, 3639132858u),
                  dust_hash(i, 3393038985u, 3830943992u));
    vec3 p = (fract(0.5 - eyeCell / cellSize + r) - 0.5) * cellSize;
    vec3 a = eye_of(p);
    vec3 b = eye_of(p + velocity * streakSeconds);
    float cut = 1.5 * nearPlane;
    across = 0.0;
    brightness = 0.0;
    if (a.z < cut) {
        gl_Position = vec4(0.0, 0.0, -2.0, 1.0); // dropped: outside every clip volume
        return;
    }
    if (b.z < cut) b = mix(a, b, (a.z - cut) / (a.z - b.z));
    vec2 pa = pixels_of(a);
    vec2 pb = pixels_of(b);
    float length_px = length(pb - pa);
    vec2 t = length_px > 0.001 ? (pb - pa) / length_px : vec2(1.0, 0.0);
    vec2 n = vec2(-t.y, t.x);
    float distance = length(p);
    brightness = (0.35 + 0.65 * r.x) * intensity * smoothstep(40.0, 140.0, distance) *
                 (1.0 - smoothstep(0.32 * cellSize, 0.5 * cellSize, distance)) /
                 sqrt(max(1.0, length_px / 3.0));
    // Corners: start and end, each side; two triangles.
    int corner = int[6](0, 1, 2, 2, 1, 3)[gl_VertexID];
    bool at_end = (corner & 1) != 0;
    float side = (corner & 2) != 0 ? 1.0 : -1.0;
    vec3 e = at_end ? b : a;
    vec2 px = (at_end ? pb + t * 0.5 * widthPx : pa - t * 0.5 * widthPx) + n * side * 0.5 * widthPx;
    across = side;
    gl_Position = d3d_clip(vec4(px * ndcPerPixel * e.z, nearPlane, e.z));
}
