// Tells the sample music's sections apart in a capture by pitch: a Goertzel filter (over a Hann
// window) at every section's keynote, the strongest one winning where it stands well clear of
// the others.
#pragma once

#include "tools/writers/sample_streams.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// The power of `frames` samples from `at` at `hz`, windowed.
inline double GoertzelPower(const std::vector<int16_t>& mono, size_t at, size_t frames, double hz,
                            double rate_hz = SAMPLE_STREAM_RATE_HZ) {
    const double pi = 3.14159265358979323846;
    const double coefficient = 2 * std::cos(2 * pi * hz / rate_hz);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * pi * double(i) / double(frames - 1));
        const double s0 = window * mono[at + i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The section (named by its first packet) whose keynote rules the window, or -1 for none: too
// quiet, or no keynote four times the power of the next.
inline int SectionInWindow(const std::vector<int16_t>& mono, size_t at, size_t frames, int kind,
                           double quietest_level = 800) {
    int best = -1;
    double best_power = 0, second = 0;
    for (uint32_t first : sample_stream_sections(kind)) {
        const double power =
            GoertzelPower(mono, at, frames, sample_stream_section_pitch_hz(kind, first));
        if (power > best_power) {
            second = best_power;
            best_power = power;
            best = int(first);
        } else if (power > second) {
            second = power;
        }
    }
    // A sine of amplitude A over a Hann window of N frames gives (A N / 4)^2.
    const double floor = quietest_level * double(frames) / 4;
    if (best_power < floor * floor || best_power < 4 * second) return -1;
    return best;
}

// The sections heard in order: a section counts once it rules two windows in a row, and once
// per stretch. Windows of 0.2 s every 0.05 s.
inline std::vector<uint32_t> SectionsHeard(const std::vector<int16_t>& mono, int kind,
                                           double quietest_level = 800) {
    const size_t window = SAMPLE_STREAM_RATE_HZ / 5, hop = window / 4;
    std::vector<uint32_t> order;
    int last = -1, run = 0;
    for (size_t at = 0; at + window <= mono.size(); at += hop) {
        const int section = SectionInWindow(mono, at, window, kind, quietest_level);
        run = section == last ? run + 1 : 1;
        last = section;
        if (section >= 0 && run == 2 && (order.empty() || order.back() != uint32_t(section)))
            order.push_back(uint32_t(section));
    }
    return order;
}
