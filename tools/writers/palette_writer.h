// Writes the game's palette files ("game.pal"): a 48-byte header that the game skips, then 256
// entries of red, green and blue, each an 8-bit intensity used as it is.
#pragma once

#include "tools/writers/writer_io.h"

constexpr size_t PALETTE_FILE_HEADER_BYTES = 48;
constexpr size_t PALETTE_RGB_BYTES = 768;

struct PaletteRgb {
    uint8_t rgb[PALETTE_RGB_BYTES] = {}; // entry n at 3n: red, green, blue
    void set(int n, uint8_t red, uint8_t green, uint8_t blue) {
        rgb[3 * n] = red;
        rgb[3 * n + 1] = green;
        rgb[3 * n + 2] = blue;
    }
};

// The file's bytes: the header (zeros) and the 768 colour bytes.
Bytes palette_file_bytes(const PaletteRgb& palette);
