// What the demo's end-to-end runs read off the real program: which carrier screen a window dump
// shows, and what the demo's device plays of a film's sound.
#pragma once

#include "platform/demo_window.h"
#include "tests/support/bmp_reader.h"
#include "tools/writers/sample_nebulon_carrier.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The sample carrier's colour of an index, as the window shows it.
inline uint32_t NblCarrierColour(int k) {
    const MacRgb c = sample_nbl_carrier_colours()[size_t(k)];
    return 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
}

// A screen known by points of its own picture: x, y in the demo's 320 x 240 picture and the
// carrier colour index there.
struct NblScreenMarker {
    const char* screen;
    std::vector<std::array<int, 3>> points;
};

// The first screen whose points all show in a window dump; empty for none (a fade, a film, the
// flight).
inline std::string NblScreenOf(const BmpImage& out, const std::vector<NblScreenMarker>& markers) {
    const auto at = [&](int x, int y) {
        return out.argb_at(x * out.width / DEMO_WINDOW_WIDTH, y * out.height / DEMO_WINDOW_HEIGHT);
    };
    for (const NblScreenMarker& m : markers) {
        bool all = true;
        for (const auto& p : m.points)
            all = all && at(p[0], p[1]) == NblCarrierColour(p[2]);
        if (all) return m.screen;
    }
    return "";
}

// What the demo's device plays of an 8-bit film sound started as its foreground stream (alone,
// with no music): each output frame at 48000 Hz takes the source sample its 32.32 position has
// reached; only the samples that are not silence, since a capture on the test clock holds
// silence wherever the device ran ahead of the game.
inline std::vector<float> NblFilmSoundHeard(const std::vector<uint8_t>& pcm, uint32_t rate) {
    const uint64_t step = (uint64_t(rate) << 32) / 48000u;
    std::vector<float> heard;
    for (uint64_t position = 0; (position >> 32) < pcm.size(); position += step) {
        const int b = pcm[size_t(position >> 32)];
        if (b != 128) heard.push_back(float(b - 128) * (1.0f / 128.0f));
    }
    return heard;
}
