// The frames and palette the presenter benchmarks show, and their millisecond clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace bench_frames {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A palette whose entries all differ, so a wrong index shows.
inline std::vector<uint8_t> Palette() {
    std::vector<uint8_t> palette(1024);
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = uint8_t(i * 3);
        palette[4 * i + 1] = uint8_t(255 - i);
        palette[4 * i + 2] = uint8_t(i);
    }
    return palette;
}

// A flight frame: space in the clear colour with cockpit art below.
inline std::vector<uint8_t> FlightFrame() {
    std::vector<uint8_t> frame(64000, 191);
    uint32_t seed = 5;
    for (int i = 150 * 320; i < 64000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        frame[size_t(i)] = uint8_t(seed >> 24) % 190;
    }
    return frame;
}

}  // namespace bench_frames
