#version 330 core
// The pixel-art scaler's first half, once per source pixel: its four corners' edge decisions,
// which hang on the 21 neighbours alone, packed for pixel_art_mapped.frag (per corner, in x, y,
// z, w: 1 the edge, 2 the edge at level 2 to the left, 4 the one up, 8 the nearer neighbour is
// the one beside rather than the one below). The computations are pixel_art.frag's own.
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
uniform sampler2D sourceLinear;
in vec2 uv;
out vec4 result;

// Luma weight 48 on Rec. 709 coefficients, the alpha channel at weight 48 as well.
const vec4 kWeight = vec4(0.2126, 0.7152, 0.0722, 1.0) * 48.0;
const float kThreshold = 15.0;
const float kLevel2 = 2.0;

vec4 texel_at(vec2 centre, vec2 offset) {
    return texture(sourcePoint, (centre + offset) / sourceSize);
}

vec4 df(vec4 a, vec4 b) {
    return abs(a - b);
}
bvec4 eq(vec4 a, vec4 b) {
    return lessThan(df(a, b), vec4(kThreshold));
}
bvec4 ne(vec4 a, vec4 b) {
    return not(eq(a, b));
}
bvec4 and4(bvec4 a, bvec4 b) {
    return bvec4(a.x && b.x, a.y && b.y, a.z && b.z, a.w && b.w);
}
bvec4 or4(bvec4 a, bvec4 b) {
    return bvec4(a.x || b.x, a.y || b.y, a.z || b.z, a.w || b.w);
}
vec4 weighted_distance(vec4 a, vec4 b, vec4 c, vec4 d, vec4 e, vec4 f, vec4 g, vec4 h) {
    return df(a, b) + df(a, c) + df(d, e) + df(d, f) + 4.0 * df(g, h);
}

uvec4 corner_edges() {
    vec2 pos = uv * sourceSize;
    vec2 centre = floor(pos) + 0.5;
    // The 21 neighbours, named by rows:     A1 B1 C1
    //                                    A0 A  B  C  C4
    //                                    D0 D  E  F  F4
    //                                    G0 G  H  I  I4
    //                                       G5 H5 I5
    vec4 A1 = texel_at(centre, vec2(-1, -2)), B1 = texel_at(centre, vec2(0, -2)),
         C1 = texel_at(centre, vec2(1, -2));
    vec4 A0 = texel_at(centre, vec2(-2, -1)), A = texel_at(centre, vec2(-1, -1)),
         B = texel_at(centre, vec2(0, -1)), C = texel_at(centre, vec2(1, -1)),
         C4 = texel_at(centre, vec2(2, -1));
    vec4 D0 = texel_at(centre, vec2(-2, 0)), D = texel_at(centre, vec2(-1, 0)),
         E = texel_at(centre, vec2(0, 0)), F = texel_at(centre, vec2(1, 0)),
         F4 = texel_at(centre, vec2(2, 0));
    vec4 G0 = texel_at(centre, vec2(-2, 1)), G = texel_at(centre, vec2(-1, 1)),
         H = texel_at(centre, vec2(0, 1)), I = texel_at(centre, vec2(1, 1)),
         I4 = texel_at(centre, vec2(2, 1));
    vec4 G5 = texel_at(centre, vec2(-1, 2)), H5 = texel_at(centre, vec2(0, 2)),
         I5 = texel_at(centre, vec2(1, 2));

    // The four corners at once: x bottom-right, y top-right, z top-left, w bottom-left.
    vec4 b = vec4(dot(B, kWeight), dot(D, kWeight), dot(H, kWeight), dot(F, kWeight));
    vec4 c = vec4(dot(C, kWeight), dot(A, kWeight), dot(G, kWeight), dot(I, kWeight));
    vec4 e = vec4(dot(E, kWeight));
    vec4 d = b.yzwx;
    vec4 f = b.wxyz;
    vec4 g = c.zwxy;
    vec4 h = b.zwxy;
    vec4 i = c.wxyz;
    vec4 i4 = vec4(dot(I4, kWeight), dot(C1, kWeight), dot(A0, kWeight), dot(G5, kWeight));
    vec4 i5 = vec4(dot(I5, kWeight), dot(C4, kWeight), dot(A1, kWeight), dot(G0, kWeight));
    vec4 h5 = vec4(dot(H5, kWeight), dot(F4, kWeight), dot(B1, kWeight), dot(D0, kWeight));
    vec4 f4 = h5.yzwx;

    bvec4 rule = or4(or4(and4(ne(f, b), ne(h, d)), and4(and4(eq(e, i), ne(f, i4)), ne(h, i5))),
                     or4(eq(e, g), eq(e, c)));
    bvec4 lv1 = and4(and4(notEqual(e, f), notEqual(e, h)), rule);
    bvec4 lv2_left = and4(notEqual(e, g), notEqual(d, g));
    bvec4 lv2_up = and4(notEqual(e, c), notEqual(b, c));

    bvec4 edr = and4(lessThan(weighted_distance(e, c, g, i, h5, f4, h, f),
                              weighted_distance(h, d, i5, f, i4, b, e, i)),
                     lv1);
    bvec4 edr_left = and4(lessThanEqual(kLevel2 * df(f, g), df(h, c)), lv2_left);
    bvec4 edr_up = and4(greaterThanEqual(df(f, g), kLevel2 * df(h, c)), lv2_up);
    bvec4 px = lessThanEqual(df(e, f), df(e, h));
    return uvec4(edr) | uvec4(and4(edr, edr_left)) * 2u | uvec4(and4(edr, edr_up)) * 4u |
           uvec4(px) * 8u;
}

void main() {
    result = vec4(corner_edges()) / 255.0;
}
