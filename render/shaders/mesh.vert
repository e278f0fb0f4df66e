#version 330 core
// Ship models: camera-relative placement and the game's projection, depth nearPlane / z.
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
in vec3 position;
in vec3 normal;
in vec2 texcoord;
out vec3 worldNormal;
out vec2 uv;
out vec3 relative;

void main() {
    vec3 p = objectPosition +
             radius * (position.x * objectRight + position.y * objectUp + position.z * objectForward);
    float ex = dot(p, eyeRight);
    float ey = dot(p, eyeUp);
    float z = dot(p, eyeForward);
    gl_Position = d3d_clip(vec4(
        (frameToNdcScaleX * viewCenterX + frameToNdcOffsetX) * z + 160.0 * ex * frameToNdcScaleX,
        (frameToNdcScaleY * viewCenterY + frameToNdcOffsetY) * z + 160.0 * ey * frameToNdcScaleY,
        nearPlane, z));
    worldNormal = normal.x * objectRight + normal.y * objectUp + normal.z * objectForward;
    uv = texcoord;
    relative = p;
}
