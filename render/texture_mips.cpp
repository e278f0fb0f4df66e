/*
 * Builds mip chains by averaging pixels on the CPU and uploads them as GPU textures through one
 * shared staging buffer. The main path checks its input, lays out all levels in the buffer,
 * creates the texture, then writes and copies one level at a time, halving the picture in between.
 * It waits for the GPU before it stores the texture in the caller's holder, which also leaves the
 * buffer free for the next upload. A separate helper shrinks oversized pictures with the same
 * filter.
 */
#include "render/texture_mips.h"

#include "render/d3d_pipelines.h"
#include "render/d3d_renderer.h"
#include "render/gpu_upload.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The highest bit of width | height is that of the larger side, so the chain runs until that side
// is 1: 640 x 480 gives 992, hence 10 levels.
uint32_t mip_level_count(uint32_t width, uint32_t height) {
    uint32_t bits = width | height, levels = 1;
    // The cap of 16 matches the footprint arrays of 16 entries below; raise them together.
    while (bits >= 2 && levels < 16) {
        bits >>= 1;
        ++levels;
    }
    return levels;
}

// Resizes out before reading pixels, so the source must not lie in the same vector. With an odd
// side above 1, the last column or row is not read: width 5 gives 2 pixels from columns 0 to 3.
void image_half_level(const uint8_t* pixels, uint32_t width, uint32_t height,
                      uint32_t bytes_per_pixel, std::vector<uint8_t>* out) {
    const uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
    const uint32_t bpp = bytes_per_pixel;
    out->resize(size_t(w) * h * bpp);
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t y0 = 2 * y, y1 = 2 * y + 1 < height ? 2 * y + 1 : 2 * y;
        const uint8_t* row0 = pixels + size_t(y0) * width * bpp;
        const uint8_t* row1 = pixels + size_t(y1) * width * bpp;
        uint8_t* dst = out->data() + size_t(y) * w * bpp;
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t x0 = 2 * x, x1 = 2 * x + 1 < width ? 2 * x + 1 : 2 * x;
            for (uint32_t c = 0; c < bpp; ++c) {
                const uint32_t sum = row0[x0 * bpp + c] + row0[x1 * bpp + c] + row1[x0 * bpp + c] +
                                     row1[x1 * bpp + c];
                // Adding 2 rounds to nearest: 10, 11, 11 and 11 sum to 43 and give 11, not 10.
                dst[x * bpp + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
}

// With limit 1024, 3000 x 1000 becomes 1500 x 500, then 750 x 250: two halvings. A picture one
// pixel high stays as it is, however wide.
int image_halve_to_limit(std::vector<uint8_t>* pixels, uint32_t* width, uint32_t* height,
                         uint32_t limit) {
    int halvings = 0;
    std::vector<uint8_t> next;
    while (limit != 0 && *width >= 2 && *height >= 2 && (*width > limit || *height > limit)) {
        image_half_level(pixels->data(), *width, *height, 4, &next);
        pixels->swap(next);
        *width /= 2;
        *height /= 2;
        ++halvings;
    }
    return halvings;
}

uint64_t texture_mip_chain_bytes(GpuFormat format, uint32_t width, uint32_t height) {
    GpuFootprint footprints[16];
    uint64_t total = 0;
    if (!gpu_mip_footprints(format, width, height, mip_level_count(width, height), footprints,
                            &total))
        return 0;
    return total;
}

int d3d_execute_and_wait() {
    return d3d_wait_gpu() ? 1 : 0;
}

int texture_create_with_mips(const uint8_t* pixels, uint32_t width, uint32_t height,
                             GpuFormat format, uint32_t bytes_per_pixel, int slot,
                             GpuTexture** holder, const char* name) {
    name = name ? name : "create texture";
    if (!holder) return 0;
    if (*holder) {
        d3d_execute_and_wait(); // the GPU may still read the old one
        gpu_destroy_texture(*holder);
        *holder = nullptr;
    }
    GpuStaging* staging = d3d_pipelines.staging;
    if (!pixels || width == 0 || height == 0 || bytes_per_pixel != gpu_format_bytes(format) ||
        slot < 0 || slot >= D3D_SLOT_COUNT || !staging) {
        std::fprintf(stderr, "Direct3D 12: %s failed (%ux%u, %u bytes a pixel%s)\n", name, width,
                     height, bytes_per_pixel, staging ? "" : ", no staging buffer");
        return 0;
    }
    const uint32_t levels = mip_level_count(width, height);
    GpuFootprint footprints[16];
    uint64_t total = 0;
    gpu_mip_footprints(format, width, height, levels, footprints, &total);
    // Must come before the copy loop, which writes at each footprint's offset with no bounds test
    // of its own.
    if (total > kGpuStagingBytes || total > gpu_staging_size(staging)) {
        std::fprintf(stderr,
                     "Direct3D 12: %s failed (%ux%u with its %u mip levels spans %llu bytes of "
                     "staging, more than its %llu)\n",
                     name, width, height, levels, static_cast<unsigned long long>(total),
                     static_cast<unsigned long long>(kGpuStagingBytes));
        d3d_execute_and_wait();
        return 0;
    }
    GpuTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.mip_levels = levels;
    desc.name = name;
    GpuTexture* texture = nullptr;
    if (!d3d_check(gpu_create_texture(desc, &texture), name)) {
        d3d_execute_and_wait();
        return 0;
    }
    uint8_t* memory = gpu_staging_memory(staging);
    // A working copy, since the caller's pixels are const and each level is made from the one
    // before.
    std::vector<uint8_t> level(pixels, pixels + size_t(width) * height * bytes_per_pixel), next;
    bool copied = true;
    for (uint32_t i = 0; i < levels && copied; ++i) {
        const GpuFootprint& f = footprints[i];
        const size_t row = size_t(f.width) * bytes_per_pixel;
        // Rows go one by one because the staging row pitch can be wider than the tight row.
        for (uint32_t y = 0; y < f.height; ++y)
            std::memcpy(memory + f.offset + size_t(y) * f.row_pitch, level.data() + y * row, row);
        copied = d3d_check(gpu_copy_to_texture(staging, f, texture, i, 0, 0), name);
        if (i + 1 < levels) {
            // The result must match the next footprint's size exactly, so the halving rule here
            // and the one behind gpu_mip_footprints have to agree.
            image_half_level(level.data(), f.width, f.height, bytes_per_pixel, &next);
            level.swap(next);
        }
    }
    // The holder is set only after this wait succeeds; on failure the new texture is destroyed and
    // the holder stays null.
    if (!copied || !d3d_execute_and_wait()) {
        gpu_destroy_texture(texture);
        return 0;
    }
    *holder = texture;
    return 1;
}
