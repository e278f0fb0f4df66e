#version 330 core
// The pixel-art scaler's second half, per window pixel: the edge decisions of the source pixel
// come from the map pixel_art_edges.frag made of the same frame, and what is left is where in
// the source pixel this one lies: the blend of each corner's edge and the colour of the
// strongest. The result is pixel_art.frag's, from 3 samples in place of 21.
layout(std140) uniform Quad {
    vec4 rect;
    vec4 uvRect;
    uint useLinear;
    uint opaque;
    vec2 topShift;
    uint pixelArt;
    float scale;
    vec2 sourceSize;
    vec4 shake;
    vec4 shakeFrame;
};
uniform sampler2D sourcePoint;
uniform sampler2D edgeMap;
in vec2 uv;
out vec4 result;

vec4 texel_at(vec2 centre, vec2 offset) {
    return texture(sourcePoint, (centre + offset) / sourceSize);
}

vec4 pixel_art() {
    vec2 pos = uv * sourceSize;
    vec2 fp = fract(pos);
    vec2 centre = floor(pos) + 0.5;
    vec4 E = texel_at(centre, vec2(0, 0));
    uvec4 edges = uvec4(texture(edgeMap, centre / sourceSize) * 255.0 + 0.5);
    vec4 edr = vec4(notEqual(edges & 1u, uvec4(0u)));
    vec4 edr_left = vec4(notEqual(edges & 2u, uvec4(0u)));
    vec4 edr_up = vec4(notEqual(edges & 4u, uvec4(0u)));

    const vec4 Ao = vec4(1.0, -1.0, -1.0, 1.0), Bo = vec4(1.0, 1.0, -1.0, -1.0),
               Co = vec4(1.5, 0.5, -0.5, 0.5);
    const vec4 Ax = vec4(1.0, -1.0, -1.0, 1.0), Bx = vec4(0.5, 2.0, -0.5, -2.0),
               Cx = vec4(1.0, 1.0, -0.5, 0.0);
    const vec4 Ay = vec4(1.0, -1.0, -1.0, 1.0), By = vec4(2.0, 0.5, -2.0, -0.5),
               Cy = vec4(2.0, 0.0, -1.0, 0.5);
    vec4 fx = Ao * fp.y + Bo * fp.x;
    vec4 fx_left = Ax * fp.y + Bx * fp.x;
    vec4 fx_up = Ay * fp.y + By * fp.x;

    // The edge's blend spans 1 / scale of a source pixel, so it stays sharp but not jagged.
    vec4 delta = vec4(0.5 / max(scale, 1.0));
    vec4 fx45 = smoothstep(Co - delta, Co + delta, fx);
    vec4 fx30 = smoothstep(Cx - delta, Cx + delta, fx_left);
    vec4 fx60 = smoothstep(Cy - delta, Cy + delta, fx_up);

    vec4 blend = max(edr * fx45, max(edr_left * fx30, edr_up * fx60));

    // The strongest corner edge wins; its colour is the nearer of its two neighbours (F or H,
    // B or F, D or B, H or D for the corners x, y, z, w).
    float amount = 0.0;
    vec2 near = vec2(0.0);
    if (blend.x > amount) {
        amount = blend.x;
        near = (edges.x & 8u) != 0u ? vec2(1, 0) : vec2(0, 1);
    }
    if (blend.y > amount) {
        amount = blend.y;
        near = (edges.y & 8u) != 0u ? vec2(0, -1) : vec2(1, 0);
    }
    if (blend.z > amount) {
        amount = blend.z;
        near = (edges.z & 8u) != 0u ? vec2(-1, 0) : vec2(0, -1);
    }
    if (blend.w > amount) {
        amount = blend.w;
        near = (edges.w & 8u) != 0u ? vec2(0, 1) : vec2(-1, 0);
    }
    vec4 colour = amount > 0.0 ? texel_at(centre, near) : E;
    return mix(E, colour, amount);
}

void main() {
    vec4 c = pixel_art();
    result = vec4(c.rgb, opaque != 0u ? 1.0 : c.a);
}
