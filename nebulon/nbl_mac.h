// The demo's Macintosh data: resources from a raw resource fork or an AppleDouble file, the
// splash picture (one fixed QuickDraw v2 shape with PackBits rows), colour tables and the frame
// sets of the CMF archives. Every number is big-endian and checked before it is used.
#pragma once

#include "nebulon/nbl_cmf.h"

#include <cstdint>

constexpr uint32_t NBL_APPLEDOUBLE_MAGIC = 0x00051607u;
constexpr uint32_t NBL_APPLEDOUBLE_VERSION = 0x00020000u;
constexpr int NBL_SPLASH_WIDTH = 320;
constexpr int NBL_SPLASH_HEIGHT = 240;
constexpr int NBL_SPLASH_PICT_ID = 129;
constexpr int NBL_SPLASH_PIXELS_AT = 2176; // the first packed row
// The widest and highest frame taken: the screen is 320 x 240, the carrier rooms' pictures at
// most 640 x 480, so anything past this is a damaged header, refused before it sizes a block.
constexpr int NBL_FRAME_MAX_SIDE = 2048;

// 256 entries of red, green, blue, alpha.
struct NblPalette {
    uint8_t rgba[256 * 4] = {};
};

struct NblFrame {
    int16_t x = 0;
    int16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t encoding = 0;            // 1 raw, 2 packed
    const uint8_t* payload = nullptr; // inside the set, not owned
    uint32_t payload_length = 0;
};

// 0 with a new block holding the resource's bytes; -1 with the error text set.
int nbl_read_mac_resource(const char* fork_path, const char type[4], int16_t id, NblBlob* out);
// The same over a fork file already loaded; `name` stands for its path in messages.
int nbl_mac_resource_from_bytes(const uint8_t* file, uint64_t length, const char* name,
                                const char type[4], int16_t id, NblBlob* out);

// 0 with 320 x 240 indices in a new block and the picture's colours; -1 with the text set.
int nbl_read_splash_pict(const char* fork_path, NblBlob* pixels, NblPalette* palette);
int nbl_decode_splash_pict(const uint8_t* pict, uint64_t length, NblBlob* pixels,
                           NblPalette* palette);

int nbl_read_clut(const char* fork_path, int16_t id, NblPalette* palette);
int nbl_clut_from_bytes(const uint8_t* clut, uint64_t length, int16_t id, const char* name,
                        NblPalette* palette);

int nbl_frame_count(const NblBlob* set, uint32_t* count);
int nbl_frame_get(const NblBlob* set, uint32_t index, NblFrame* frame);
int nbl_frame_decode(const NblFrame* frame, uint8_t* destination, uint64_t capacity);
