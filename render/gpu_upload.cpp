/*
 * Works out where pixel rows and mip levels lie in a CPU-side staging buffer, and copies them from
 * there into textures. The layout functions are pure arithmetic on sizes and offsets, and touch no
 * buffer. A caller places its data with them, writes the pixels through the pointer from
 * gpu_staging_memory, then passes a matching footprint to gpu_copy_to_texture, which checks it
 * against the real buffer.
 */
#include "render/gpu_upload.h"

#include "render/gpu_internal.h"

#include <algorithm>
#include <string>
#include <vector>

struct GpuStaging {
    std::vector<uint8_t> memory;
    std::string name;
};

uint32_t gpu_row_pitch(uint32_t width, uint32_t bytes_per_pixel) {
    // Widened to 64 bits so the product cannot wrap before rounding. At 4 bytes a pixel, width 64
    // gives 256 and width 65 gives 260, rounded up to 512.
    const uint64_t bytes = uint64_t{width} * bytes_per_pixel;
    const uint64_t a = kGpuRowPitchAlignment;
    return static_cast<uint32_t>((bytes + a - 1) / a * a);
}

uint64_t gpu_align_placement(uint64_t offset) {
    const uint64_t a = kGpuPlacementAlignment;
    return (offset + a - 1) / a * a;
}

uint64_t gpu_footprint_bytes(const GpuFootprint& f) {
    // Without this, height 0 would wrap in height - 1.
    if (f.width == 0 || f.height == 0) return 0;
    return uint64_t{f.row_pitch} * (f.height - 1) + uint64_t{f.width} * gpu_format_bytes(f.format);
}

bool gpu_mip_footprints(GpuFormat format, uint32_t width, uint32_t height, uint32_t levels,
                        GpuFootprint* out, uint64_t* total_bytes) {
    // The cap of 16 also keeps the shifts by i below the width of uint32_t. On false, neither
    // output is written.
    if (levels == 0 || levels > 16 || width == 0 || height == 0) return false;
    uint64_t offset = 0, end = 0;
    for (uint32_t i = 0; i < levels; ++i) {
        GpuFootprint& f = out[i];
        f.offset = gpu_align_placement(offset);
        f.format = format;
        f.width = std::max(1u, width >> i);
        f.height = std::max(1u, height >> i);
        f.row_pitch = gpu_row_pitch(f.width, gpu_format_bytes(format));
        end = f.offset + gpu_footprint_bytes(f);
        // The next level starts at this end rounded up to 512. A 100x100 level at 4 bytes a pixel
        // has pitch 512 and ends at 51088, so level 1 starts at 51200.
        offset = end;
    }
    *total_bytes = end;
    return true;
}

int64_t gpu_staging_place(uint64_t used, uint32_t row_pitch, uint32_t height) {
    const uint64_t start = gpu_align_placement(used);
    // Counts the last row at full pitch, unlike gpu_footprint_bytes. A block ending exactly at the
    // limit still fits.
    const uint64_t end = start + uint64_t{row_pitch} * height;
    if (end > kGpuStagingBytes) return -1;
    return static_cast<int64_t>(start);
}

GpuStatus gpu_create_staging(uint64_t size_bytes, const char* name, GpuStaging** out) {
    *out = nullptr;
    // A null name would break the std::string assignment below.
    name = name ? name : "staging";
    if (gpu_take_fault(GpuFault::create))
        return gpu_fail(GpuStatus::failed, "gpu_create_staging", name, "failed (injected)");
    if (size_bytes == 0 || size_bytes > kGpuStagingBytes * 8)
        return gpu_fail(GpuStatus::failed, "gpu_create_staging", name, "%llu bytes",
                        static_cast<unsigned long long>(size_bytes));
    auto* staging = new GpuStaging;
    staging->memory.assign(size_bytes, 0);
    staging->name = name;
    *out = staging;
    return GpuStatus::ok;
}

void gpu_destroy_staging(GpuStaging* staging) {
    delete staging;
}

uint8_t* gpu_staging_memory(GpuStaging* staging) {
    // The vector is not resized after creation, so the pointer holds until gpu_destroy_staging.
    return staging ? staging->memory.data() : nullptr;
}

uint64_t gpu_staging_size(const GpuStaging* staging) {
    return staging ? staging->memory.size() : 0;
}

GpuStatus gpu_copy_to_texture(GpuStaging* staging, const GpuFootprint& f, GpuTexture* texture,
                              uint32_t level, uint32_t x, uint32_t y) {
    if (!staging || !texture)
        return gpu_fail(GpuStatus::failed, "gpu_copy_to_texture", "", "no staging or texture");
    // The last row's padding may lie past the buffer's end, since gpu_footprint_bytes leaves it
    // out.
    if (f.format != gpu_texture_format(texture) || f.row_pitch % kGpuRowPitchAlignment != 0 ||
        f.offset % kGpuPlacementAlignment != 0 ||
        f.offset + gpu_footprint_bytes(f) > staging->memory.size())
        return gpu_fail(GpuStatus::failed, "gpu_copy_to_texture", staging->name.c_str(),
                        "footprint %ux%u at %llu (pitch %u) does not fit the buffer or the format",
                        f.width, f.height, static_cast<unsigned long long>(f.offset), f.row_pitch);
    return gpu_write_texture(texture, level, x, y, f.width, f.height,
                             staging->memory.data() + f.offset, f.row_pitch);
}
