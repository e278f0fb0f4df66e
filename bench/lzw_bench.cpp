// LZW decoding of a 320 x 200 picture, as the game unpacks its art. Reports the decode rate in
// MB/s and how many times longer the decode takes than a plain copy of the same 64000 bytes,
// both measured in the same run.
#include "engine/lzw.h"
#include "tools/writers/lzw_encoder.h"
#include "tools/writers/sample_data.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

template <class F> double SecondsPerCall(F call, int rounds) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        call(i);
        benchmark::ClobberMemory();
    }
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

void DecodePicture(benchmark::State& state, const Bytes& picture) {
    Bytes packed = lzw_encode(picture);
    std::vector<uint8_t> out(picture.size()), copy(picture.size());
    size_t count = 0;
    for (auto _ : state) {
        if (!lzw_decode(packed.data(), packed.size(), out.data(), out.size(), &count)) {
            state.SkipWithError("the picture did not decode");
            return;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.size()));

    double decode = SecondsPerCall(
        [&](int) { lzw_decode(packed.data(), packed.size(), out.data(), out.size(), &count); },
        500);
    double memcpy_time = SecondsPerCall(
        [&](int i) {
            out[size_t(i) % out.size()] ^= 1;
            std::memcpy(copy.data(), out.data(), out.size());
            benchmark::DoNotOptimize(copy.data());
        },
        20000);
    state.counters["MB/s"] = double(picture.size()) / decode / 1e6;
    state.counters["vs_memcpy"] = decode / memcpy_time;
    state.counters["packed_bytes"] = double(packed.size());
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

BENCHMARK(BM_LzwDecodeTestCard);
BENCHMARK(BM_LzwDecodeStarfield);
BENCHMARK(BM_LzwDecodeNoise);
