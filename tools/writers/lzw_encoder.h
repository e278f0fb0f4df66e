// An LZW encoder that writes exactly the code stream the game's decoder reads: a reset code
// first, 9-bit codes growing to 12 bits as the decoder's dictionary grows, a reset before the
// dictionary would pass code 4095, and the end code last. Codes are packed least significant
// bit first.
#pragma once

#include "tools/writers/writer_io.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct LzwEncodeOptions {
    // Emit a reset after this many codes since the last one (0: only when the dictionary is
    // full). Lets tests reach resets with little data.
    int reset_every_codes = 0;
};

// The LZW data for `data` (without the 4-byte unpacked size of a container entry). Empty input
// gives the single end code.
Bytes lzw_encode(const uint8_t* data, size_t size, const LzwEncodeOptions& options = {});
inline Bytes lzw_encode(const Bytes& data, const LzwEncodeOptions& options = {}) {
    return lzw_encode(data.data(), data.size(), options);
}

// Packs hand-chosen codes, each with its own width, least significant bit first; the last byte
// is padded with zero bits. For test vectors the encoder would never write.
Bytes lzw_pack_codes(const std::vector<std::pair<int, int>>& codes_and_widths);
