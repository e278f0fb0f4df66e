// Mip chains averaged on the CPU and the textures made of them. Each next level halves the
// sides (at least 1) and each of its pixels is the rounded mean (a + b + c + d + 2) / 4 of the
// 2 x 2 block at twice its coordinates, per byte; a column 2x + 1 or row 2y + 1 outside the level
// is read as column 2x or row 2y.
#pragma once

#include "render/gpu.h"

#include <cstdint>
#include <vector>

// 1 + floor(log2(width | height)), at most 16; 1 for sizes below 2.
uint32_t mip_level_count(uint32_t width, uint32_t height);

// The next level of a tight picture of `bytes_per_pixel` (1..4) bytes a pixel.
void image_half_level(const uint8_t* pixels, uint32_t width, uint32_t height,
                      uint32_t bytes_per_pixel, std::vector<uint8_t>* out);

// Halves a BGRA picture while the limit is not 0, both sides are at least 2 and either exceeds
// the limit; the sizes follow. The number of halvings.
int image_halve_to_limit(std::vector<uint8_t>* pixels, uint32_t* width, uint32_t* height,
                         uint32_t limit);

// The bytes of the staging buffer a chain of all levels spans (0 when a side is 0).
uint64_t texture_mip_chain_bytes(GpuFormat format, uint32_t width, uint32_t height);

// Makes *holder a texture of every level of the picture through the shared staging buffer: the
// whole chain must fit its 8 MiB. `slot` is the descriptor slot d3d_slot_texture finds it at,
// through the holder; `name` is the operation its failure line names. A texture the holder had
// is released first. 1 when the texture is ready on the GPU; 0 with a line, *holder null.
int texture_create_with_mips(const uint8_t* pixels, uint32_t width, uint32_t height,
                             GpuFormat format, uint32_t bytes_per_pixel, int slot,
                             GpuTexture** holder, const char* name);

// Runs what was recorded and waits for the GPU (the layer runs each copy as it comes, so this is
// the wait); 0 when the device is lost.
int d3d_execute_and_wait();
