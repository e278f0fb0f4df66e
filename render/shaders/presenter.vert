#version 330 core
// One textured quad of the 2D layers, a 4-vertex strip, with the cockpit bob when zoom > 0.
layout(std140) uniform Quad {
    vec4 rect;   // left, top, right, bottom in NDC
    vec4 uvRect; // top-left and bottom-right texture coordinates
    uint useLinear;
    uint opaque;
    vec2 topShift;
    uint pixelArt;
    float scale;
    vec2 sourceSize;
    vec4 shake;      // offset x, y, sin, cos
    vec4 shakeFrame; // centre x, y, aspect, zoom
};
out vec2 uv;

void main() {
    float u = float(gl_VertexID & 1);
    float v = float(gl_VertexID >> 1);
    vec2 p = vec2(mix(rect.x, rect.z, u), mix(rect.y, rect.w, v)) + topShift * (1.0 - v);
    if (shakeFrame.w > 0.0) {
        vec2 q = vec2((p.x - shakeFrame.x) * shakeFrame.z * shakeFrame.w,
                      (p.y - shakeFrame.y) * shakeFrame.w);
        p = vec2((shake.w * q.x - shake.z * q.y) / shakeFrame.z + shakeFrame.x + shake.x,
                 shake.z * q.x + shake.w * q.y + shakeFrame.y + shake.y);
    }
    uv = mix(uvRect.xy, uvRect.zw, vec2(u, v));
    gl_Position = d3d_clip(vec4(p, 0.0, 1.0));
}
