// A strict reader of the BMP files the program writes: the 8-bit frame dumps (with their
// palette), the 32-bit output dumps and the 24-bit menu dumps. Tests read dumps back with it and compare pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct BmpImage {
    // Header fields as stored.
    uint32_t file_size = 0;
    uint32_t pixel_offset = 0;
    uint32_t header_size = 0;
    int32_t stored_height = 0; // positive: rows bottom-up
    uint32_t compression = 0;
    uint32_t image_size = 0;
    uint32_t colours_used = 0;

    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;       // 8, 24 or 32
    std::vector<uint8_t> palette; // 8-bit: the 1024 bytes as stored (blue, green, red, fourth)
    std::vector<uint8_t> indices; // 8-bit: width x height, top row first
    std::vector<uint32_t> argb;   // both: width x height, top row first, 0xAARRGGBB

    uint8_t index_at(int x, int y) const { return indices[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t argb_at(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

// Parses a whole file's bytes; on failure returns false and says why in `error`.
bool ParseBmp(const uint8_t* data, size_t size, BmpImage* image, std::string* error);
bool ReadBmpFile(const std::string& path, BmpImage* image, std::string* error);
