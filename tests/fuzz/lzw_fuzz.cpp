// The LZW decoder on any bytes: the first two give the output capacity, the rest are the data.
// A successful decode must survive a round trip through our encoder.
#include "engine/lzw.h"
#include "tools/writers/lzw_encoder.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <cstring>
#include <vector>

FUZZ_TARGET(data, size) {
    if (size < 2) return 0;
    size_t capacity = size_t(data[0] | (data[1] << 8));
    const uint8_t* packed = data + 2;
    size_t packed_size = size - 2;

    // Exactly the capacity, so that any write past it is caught.
    std::vector<uint8_t> out(capacity);
    size_t count = 0;
    int ok = lzw_decode(packed, packed_size, out.data(), capacity, &count);
    if (count > capacity) std::abort();
    if (!ok) return 0;
    if (count != capacity || capacity > lzw_max_decoded_size(packed_size)) std::abort();

    Bytes again = lzw_encode(out.data(), out.size());
    std::vector<uint8_t> back(capacity);
    size_t back_count = 0;
    if (!lzw_decode(again.data(), again.size(), back.data(), capacity, &back_count)) std::abort();
    if (back != out) std::abort();
    return 0;
}
