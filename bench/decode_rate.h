// The decode benchmarks' extra counters: the decode rate in MB/s of decoded bytes and how many
// times longer a decode takes than a plain copy of the same bytes, both measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

template <class F> double SecondsPerCall(F call, int rounds) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        call(i);
        benchmark::ClobberMemory();
    }
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

// `decode` fills `out` (its whole size is the decoded bytes); it runs `rounds` times.
template <class Decode>
void ReportDecodeRate(benchmark::State& state, Decode decode, std::vector<uint8_t>& out,
                      size_t packed_bytes, int rounds) {
    std::vector<uint8_t> copy(out.size());
    const double decode_time = SecondsPerCall([&](int) { decode(); }, rounds);
    const double memcpy_time = SecondsPerCall(
        [&](int i) {
            out[size_t(i) % out.size()] ^= 1;
            std::memcpy(copy.data(), out.data(), out.size());
            benchmark::DoNotOptimize(copy.data());
        },
        20000);
    state.counters["MB/s"] = double(out.size()) / decode_time / 1e6;
    state.counters["vs_memcpy"] = decode_time / memcpy_time;
    state.counters["packed_bytes"] = double(packed_bytes);
}
