// LZW decoding of a 320 x 200 picture, as the game unpacks its art. Reports the decode rate in
// MB/s and how many times longer the decode takes than a plain copy of the same 64000 bytes,
// the two timed in alternating rounds.
#include "engine/lzw.h"
#include "bench/decode_rate.h"
#include "tools/writers/lzw_encoder.h"
#include "tools/writers/sample_data.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void DecodePicture(benchmark::State& state, const Bytes& picture) {
    Bytes packed = lzw_encode(picture);
    std::vector<uint8_t> out(picture.size());
    size_t count = 0;
    ReportDecodeRate(
        state,
        [&] {
            return lzw_decode(packed.data(), packed.size(), out.data(), out.size(), &count) &&
                   count == picture.size();
        },
        out, packed.size());
}

// Sixteen colours at random: many short strings, every code width and many resets.
Bytes NoisyPicture() {
    Bytes picture(size_t(SAMPLE_PICTURE_WIDTH * SAMPLE_PICTURE_HEIGHT));
    uint32_t state = 12345;
    for (auto& pixel : picture) {
        state = state * 1664525u + 1013904223u;
        pixel = uint8_t(16 + (state >> 28));
    }
    return picture;
}

void BM_LzwDecodeTestCard(benchmark::State& state) {
    DecodePicture(state, sample_picture_test_card());
}
void BM_LzwDecodeStarfield(benchmark::State& state) {
    DecodePicture(state, sample_picture_starfield());
}
void BM_LzwDecodeNoise(benchmark::State& state) {
    DecodePicture(state, NoisyPicture());
}

} // namespace

BENCHMARK(BM_LzwDecodeTestCard)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzwDecodeStarfield)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzwDecodeNoise)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
