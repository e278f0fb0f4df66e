// A PNG or JPEG file of any bytes: refused with nothing kept, or decoded to exactly width x
// height BGRA pixels within the size limits.
#include "render/image_decode.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

FUZZ_TARGET(data, size) {
    std::vector<uint8_t> pixels;
    uint32_t w = 1, h = 1;
    const int ok = image_decode_bgra(data, size, "fuzz.img", &pixels, &w, &h);
    if (!ok) {
        if (!pixels.empty() || w || h) std::abort();
        return 0;
    }
    if (!w || !h || w > kImageSideLimit || h > kImageSideLimit) std::abort();
    if (pixels.size() != size_t(w) * h * 4) std::abort();
    return 0;
}
