/*
 * Zero-fills a buffer of the full file size, then copies the palette in after the header.
 */
#include "tools/writers/palette_writer.h"

#include <cstring>

Bytes palette_file_bytes(const PaletteRgb& palette) {
    Bytes bytes(PALETTE_FILE_HEADER_BYTES + PALETTE_RGB_BYTES, 0);
    std::memcpy(bytes.data() + PALETTE_FILE_HEADER_BYTES, palette.rgb, PALETTE_RGB_BYTES);
    return bytes;
}
