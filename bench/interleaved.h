// Side-by-side timing for the benchmarks' ratios. The work measured and its baseline run in many
// short alternating rounds in the same process, so a machine that is busy for a moment slows both
// alike, and each round's time is taken from the clock the work runs on: this process's CPU time
// where the work is on the CPU (a software GPU's worker threads included), the wall clock where
// the work waits. Every repetition starts from zero: nothing carries over between them.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

enum class BenchClock {
    ProcessCpu, // all of this process's threads: the work and any helper threads it starts
    ThreadCpu,  // only the calling thread
    Wall,       // elapsed time, for work that waits on a device or a timer
    // ProcessCpu and the child processes waited for: work done by the programs it runs
    WithChildren,
};

inline double BenchNow(BenchClock clock) {
    if (clock == BenchClock::Wall)
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    timespec ts{};
    clock_gettime(clock == BenchClock::ThreadCpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID,
                  &ts);
    double seconds = double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    if (clock == BenchClock::WithChildren) {
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        seconds += double(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
                   double(children.ru_utime.tv_usec + children.ru_stime.tv_usec) * 1e-6;
    }
    return seconds;
}

struct InterleavedTimes {
    double measured_s = 0; // seconds per call of the measured work, over all rounds
    double baseline_s = 0; // the same for the baseline
    double median_ratio = 0; // the median of the rounds' own ratios
    double Ratio() const { return baseline_s > 0 ? measured_s / baseline_s : 0; }
};

// Runs `rounds` rounds; each calls measured(i) then baseline(i) `calls` times apiece, the order
// swapped every other round so neither always runs on a warm cache. `i` counts calls from 0.
template <class Measured, class Baseline>
InterleavedTimes MeasureInterleaved(Measured measured, Baseline baseline, int rounds, int calls,
                                    BenchClock clock) {
    double measured_total = 0, baseline_total = 0;
    std::vector<double> ratios;
    ratios.reserve(size_t(rounds));
    int i = 0;
    for (int r = 0; r < rounds; ++r) {
        double spent[2] = {0, 0};
        for (int half = 0; half < 2; ++half) {
            const bool run_measured = (half == 0) == (r % 2 == 0);
            const double start = BenchNow(clock);
            for (int c = 0; c < calls; ++c) {
                if (run_measured)
                    measured(i + c);
                else
                    baseline(i + c);
                benchmark::ClobberMemory();
            }
            spent[run_measured ? 0 : 1] = BenchNow(clock) - start;
        }
        i += calls;
        measured_total += spent[0];
        baseline_total += spent[1];
        if (spent[1] > 0) ratios.push_back(spent[0] / spent[1]);
    }
    InterleavedTimes out;
    const double n = double(rounds) * calls;
    out.measured_s = n > 0 ? measured_total / n : 0;
    out.baseline_s = n > 0 ? baseline_total / n : 0;
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        out.median_ratio = ratios[ratios.size() / 2];
    }
    return out;
}

// Puts one repetition's figures on the state: `<name>_ms`, `baseline_ms`, `ratio` (total against
// total) and `median_ratio`, and names the baseline in the label so the output says what the
// ratio is taken against.
inline void ReportInterleaved(benchmark::State& state, const InterleavedTimes& t,
                              const std::string& name, const std::string& baseline_label) {
    state.counters[name + "_ms"] = t.measured_s * 1e3;
    state.counters["baseline_ms"] = t.baseline_s * 1e3;
    state.counters["ratio"] = t.Ratio();
    state.counters["median_ratio"] = t.median_ratio;
    state.SetLabel("baseline: " + baseline_label);
}
