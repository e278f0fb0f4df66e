// Our own PNG and JPEG encoders for the HD assets of the tests and the sample pack.
#pragma once

#include "tools/writers/writer_io.h"

#include <cstdint>

// RGBA pixels (4 bytes a pixel, rows top-down) as an 8-bit RGBA PNG; `interlaced` writes Adam7.
Bytes png_encode_rgba(const uint8_t* rgba, uint32_t width, uint32_t height,
                      bool interlaced = false);
// Grey pixels (1 byte a pixel) as an 8-bit greyscale PNG.
Bytes png_encode_grey(const uint8_t* grey, uint32_t width, uint32_t height);
// RGB pixels (3 bytes a pixel) as a baseline JPEG of that quality (1..100); `progressive` writes
// a progressive one.
Bytes jpeg_encode_rgb(const uint8_t* rgb, uint32_t width, uint32_t height, int quality = 90,
                      bool progressive = false);

// A PNG's IHDR with another width and height, its CRC made right: a header that lies.
Bytes png_with_claimed_size(const Bytes& png, uint32_t width, uint32_t height);
