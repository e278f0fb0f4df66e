// Interleaved timing of work beside a baseline that may be many times cheaper or dearer: each
// side's calls are batched so that both halves of a round last about as long, and the figures
// come back per single call of each side. A benchmark whose repetition is one such measurement
// registers with Iterations(1) and UseManualTime: its time column is then the measured work's
// time per call (the CPU column is the whole repetition, both sides and all rounds).
#pragma once

#include "bench/interleaved.h"

#include <algorithm>
#include <cmath>
#include <string>

// How many calls of `work` take about `seconds` on `clock`, at least one. The first call is a
// warm-up and is not counted.
template <class Work> int CallsLasting(Work& work, double seconds, BenchClock clock) {
    work(0);
    benchmark::ClobberMemory();
    for (int calls = 1;; calls *= 4) {
        const double start = BenchNow(clock);
        for (int c = 0; c < calls; ++c) {
            work(c);
            benchmark::ClobberMemory();
        }
        const double spent = BenchNow(clock) - start;
        if (spent >= seconds / 4 || calls >= (1 << 22))
            return std::max(1, int(double(calls) * seconds / std::max(spent, 1e-9)));
    }
}

// MeasureInterleaved over `rounds` rounds whose halves last about `half_s` each.
template <class Measured, class Baseline>
InterleavedTimes MeasureBalanced(Measured measured, Baseline baseline, int rounds, double half_s,
                                 BenchClock clock) {
    const int measured_calls = CallsLasting(measured, half_s, clock);
    const int baseline_calls = CallsLasting(baseline, half_s, clock);
    const int calls = std::min(measured_calls, baseline_calls);
    const int measured_batch = std::max(1, int(std::lround(double(measured_calls) / calls)));
    const int baseline_batch = std::max(1, int(std::lround(double(baseline_calls) / calls)));
    InterleavedTimes t = MeasureInterleaved(
        [&](int i) {
            for (int k = 0; k < measured_batch; ++k)
                measured(i * measured_batch + k);
        },
        [&](int i) {
            for (int k = 0; k < baseline_batch; ++k)
                baseline(i * baseline_batch + k);
        },
        rounds, calls, clock);
    t.measured_s /= measured_batch;
    t.baseline_s /= baseline_batch;
    t.median_ratio *= double(baseline_batch) / measured_batch;
    return t;
}

// The whole repetition of a benchmark registered with Iterations(1) and UseManualTime: the
// balanced measurement, its figures and its baseline's name on the state.
template <class Measured, class Baseline>
InterleavedTimes RunBalanced(benchmark::State& state, Measured measured, Baseline baseline,
                             int rounds, double half_s, BenchClock clock, const std::string& name,
                             const std::string& baseline_label) {
    InterleavedTimes t;
    for (auto _ : state) {
        t = MeasureBalanced(measured, baseline, rounds, half_s, clock);
        state.SetIterationTime(t.measured_s);
    }
    ReportInterleaved(state, t, name, baseline_label);
    return t;
}
