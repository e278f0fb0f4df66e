// The frame-set reader and decoder on any bytes: each frame found decodes into a buffer of
// exactly its size or fails, and none claims more pixels than its payload can make.
#include "nebulon/nbl_mac.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <vector>

FUZZ_TARGET(data, size) {
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    NblBlob set{bytes.data(), bytes.size(), {}};
    uint32_t count = 0;
    if (nbl_frame_count(&set, &count) != 0) return 0;
    for (uint32_t i = 0; i < count && i < 16; ++i) {
        NblFrame frame;
        if (nbl_frame_get(&set, i, &frame) != 0) break;
        const uint64_t pixels = uint64_t(frame.width) * frame.height;
        // No header the reader takes claims more than its payload can make.
        if (pixels > (frame.encoding == 1 ? 1 : 64) * uint64_t(frame.payload_length)) std::abort();
        if (pixels > (1u << 20)) continue; // a huge frame would only measure the allocator
        std::vector<uint8_t> out(static_cast<size_t>(pixels));
        nbl_frame_decode(&frame, out.data(), out.size());
    }
    return 0;
}
