// Helpers of the frame-buffer, presenter and dump tests: a hidden window (tests/support), a fake
// clock and test frames.
#pragma once

#include "tests/support/hidden_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// A millisecond clock that only moves when slept on.
struct FakeClock {
    static inline uint32_t now = 0;
    static inline uint32_t sleeps = 0;
    static inline uint32_t zero_sleeps = 0;
    static inline uint32_t longest_sleep = 0;
    static uint32_t Now() { return now; }
    static void Sleep(uint32_t ms) {
        ++sleeps;
        if (ms == 0) ++zero_sleeps;
        if (ms > longest_sleep) longest_sleep = ms;
        now += ms ? ms : 1; // a zero sleep still moves on, so no test can hang on it
    }
    static void Reset(uint32_t start) {
        now = start;
        sleeps = zero_sleeps = longest_sleep = 0;
    }
};

// A palette (256 x blue, green, red, flag) whose entry i has red i, green 255 - i, blue i / 2.
inline std::vector<uint8_t> TestPalette() {
    std::vector<uint8_t> palette(1024, 0);
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = uint8_t(i / 2);
        palette[4 * i + 1] = uint8_t(255 - i);
        palette[4 * i + 2] = uint8_t(i);
    }
    return palette;
}

inline uint32_t PaletteArgb(const std::vector<uint8_t>& palette, int index) {
    const uint8_t* e = &palette[size_t(index) * 4];
    return 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
}

// A 320 x 200 frame with a different index in most neighbouring pixels.
inline std::vector<uint8_t> TestFrame(uint32_t seed = 1) {
    std::vector<uint8_t> frame(64000);
    uint32_t state = seed;
    for (uint8_t& p : frame) {
        state = state * 1664525u + 1013904223u;
        p = uint8_t(state >> 24);
    }
    return frame;
}
