// The renderer's procedural noise on the CPU, the same functions the shaders run
// (render/shaders/common.glsl): the nebula at the camera is estimated with them.
#pragma once

struct D3dVec3 {
    float x, y, z;
};

float d3d_hash13(D3dVec3 p);
float d3d_value_noise(D3dVec3 p);
float d3d_fbm(D3dVec3 p);                  // 4 octaves, normalised
float d3d_sky_fbm(D3dVec3 p, int octaves); // the sky's octaves, normalised
float d3d_smoothstep(float a, float b, float x);
float d3d_nebula_density_at(D3dVec3 P);
D3dVec3 d3d_nebula_tint_at(D3dVec3 P);
