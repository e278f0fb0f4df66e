// Uploads through the shared staging buffer, with the copy alignment rules the renderer's
// loaders are written for: rows 256 bytes apart, each placement at a multiple of 512, all in one
// 8 MiB buffer. These rules decide what loads ("not loaded", "waits for a later frame"), so they
// are kept exactly, whatever the GL driver could take.
#pragma once

#include "render/gpu.h"

#include <cstddef>
#include <cstdint>

constexpr uint64_t kGpuStagingBytes = 8u * 1024u * 1024u;
constexpr uint32_t kGpuRowPitchAlignment = 256;
constexpr uint32_t kGpuPlacementAlignment = 512;

// Where one level's pixels lie in the staging buffer.
struct GpuFootprint {
    uint64_t offset = 0; // a multiple of 512
    GpuFormat format = GpuFormat::bgra8;
    uint32_t width = 0, height = 0;
    uint32_t row_pitch = 0; // bytes, a multiple of 256
};

// width x bytes a pixel rounded up to 256.
uint32_t gpu_row_pitch(uint32_t width, uint32_t bytes_per_pixel);
uint64_t gpu_align_placement(uint64_t offset); // up to a multiple of 512
// Bytes a footprint spans: every row at its pitch but the last, which is width x bytes.
uint64_t gpu_footprint_bytes(const GpuFootprint& footprint);
// The footprints of a mip chain placed from offset 0 (level i halves, at least 1), and the total
// bytes they span; false when levels is 0 or above 16, or a side is 0.
bool gpu_mip_footprints(GpuFormat format, uint32_t width, uint32_t height, uint32_t levels,
                        GpuFootprint* out, uint64_t* total_bytes);
// The start of a block of height rows at row_pitch after `used` bytes of the staging buffer:
// used rounded up to 512; -1 when the block would end past 8 MiB (nothing overflows).
int64_t gpu_staging_place(uint64_t used, uint32_t row_pitch, uint32_t height);

// The staging buffer: CPU memory standing for the mapped upload heap, and copies from it into
// textures (run at once; the renderer's one frame in flight makes that the same order).
struct GpuStaging;
GpuStatus gpu_create_staging(uint64_t size_bytes, const char* name, GpuStaging** out);
void gpu_destroy_staging(GpuStaging* staging);
uint8_t* gpu_staging_memory(GpuStaging* staging);
uint64_t gpu_staging_size(const GpuStaging* staging);
// Copies the footprint's rectangle from the staging buffer to (x, y) of a texture level; fails
// when the footprint reaches past the buffer or the rectangle past the level.
GpuStatus gpu_copy_to_texture(GpuStaging* staging, const GpuFootprint& footprint,
                              GpuTexture* texture, uint32_t level, uint32_t x, uint32_t y);
