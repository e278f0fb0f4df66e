// The decode benchmarks' figures: a decode timed beside a plain copy of the same decoded bytes,
// in alternating rounds on this thread's CPU clock. Reports the decode's time per call (the time
// column), its rate in MB/s of decoded bytes, and how many times longer it takes than the copy.
#pragma once

#include "bench/balanced.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// `decode` fills `out` (its whole size is the decoded bytes) and says whether it did. Register
// the benchmark with Iterations(1) and UseManualTime.
template <class Decode>
void ReportDecodeRate(benchmark::State& state, Decode decode, std::vector<uint8_t>& out,
                      size_t packed_bytes) {
    if (!decode()) {
        state.SkipWithError("the data did not decode");
        return;
    }
    std::vector<uint8_t> copy(out.size());
    const InterleavedTimes t = RunBalanced(
        state,
        [&](int) {
            decode();
            benchmark::DoNotOptimize(out.data());
        },
        [&](int i) {
            out[size_t(i) % out.size()] ^= 1;
            std::memcpy(copy.data(), out.data(), out.size());
            benchmark::DoNotOptimize(copy.data());
        },
        200, 0.002, BenchClock::ThreadCpu, "decode",
        "memcpy of the same " + std::to_string(out.size()) + " bytes");
    state.counters["MB/s"] = t.measured_s > 0 ? double(out.size()) / t.measured_s / 1e6 : 0;
    state.counters["packed_bytes"] = double(packed_bytes);
}
