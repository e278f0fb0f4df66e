// The DSP mixer's cost: one second of output (15 device buffers of 1470 frames) with all 32
// voices and both streams playing, in a mix of widths, channels and rates. Reports nanoseconds
// per output frame and the share of one core that mixing in real time takes, beside a floor
// timed in alternating rounds on this thread's CPU clock: the same voices' samples, in their own
// widths and channels, summed into the same buffers one source frame per output frame, with no
// resampling, gains, panning or clipping.
#include "audio/dsp.h"
#include "audio/sound_system.h"
#include "bench/balanced.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kBuffers = 15, kFrames = 1470;

// A voice as the floor reads it: its bytes, its frame layout and where it has got to.
struct FloorVoice {
    const uint8_t* data;
    uint32_t length;
    int bits, channels;
    uint32_t at = 0;
};

template <bool k16, bool kStereo> void FloorSlot(FloorVoice& voice, int16_t* out, int frames) {
    constexpr uint32_t kFrame = (k16 ? 2u : 1u) * (kStereo ? 2u : 1u);
    int done = 0;
    while (done < frames) {
        if (voice.at + kFrame > voice.length) voice.at = 0; // looping, as every voice here
        const int run = std::min(frames - done, int((voice.length - voice.at) / kFrame));
        const uint8_t* p = voice.data + voice.at;
        int16_t* o = out + 2 * done;
        for (int i = 0; i < run; ++i) {
            int16_t left, right;
            if (k16) {
                std::memcpy(&left, p + i * kFrame, 2);
                right = left;
                if (kStereo) std::memcpy(&right, p + i * kFrame + 2, 2);
            } else {
                left = int16_t(int8_t(p[i * kFrame]) * 256);
                right = kStereo ? int16_t(int8_t(p[i * kFrame + 1]) * 256) : left;
            }
            o[2 * i] = int16_t(uint16_t(o[2 * i]) + uint16_t(left));
            o[2 * i + 1] = int16_t(uint16_t(o[2 * i + 1]) + uint16_t(right));
        }
        voice.at += uint32_t(run) * kFrame;
        done += run;
    }
}

void FloorMix(std::vector<FloorVoice>& voices, uint8_t* buffer, int bytes) {
    std::memset(buffer, 0, size_t(bytes));
    auto* out = reinterpret_cast<int16_t*>(buffer);
    const int frames = bytes / 4;
    for (FloorVoice& voice : voices) {
        if (voice.bits == 16)
            voice.channels == 2 ? FloorSlot<true, true>(voice, out, frames)
                                : FloorSlot<true, false>(voice, out, frames);
        else
            voice.channels == 2 ? FloorSlot<false, true>(voice, out, frames)
                                : FloorSlot<false, false>(voice, out, frames);
    }
}

void MixOneSecond(benchmark::State& state) {
    sound_system_reset_state(); // the DSP without a device: the mix alone is measured
    std::vector<std::vector<int16_t>> data(DSP_MAX_VOICES);
    std::vector<FloorVoice> floor;
    const uint32_t rates[] = {11025, 22050, 44100, 8000};
    for (int v = 0; v < DSP_MAX_VOICES; ++v) {
        data[v].resize(44100 * 2);
        for (size_t i = 0; i < data[v].size(); ++i)
            data[v][i] = int16_t((i * (v + 3) * 97) & 0x3FFF);
        const int bits = v % 3 == 0 ? 8 : 16, channels = v % 2 == 0 ? 1 : 2;
        dspv_set_data(v, data[v].data(), uint32_t(data[v].size() * 2));
        dspv_set_bits(v, bits);
        dspv_set_channels(v, channels);
        dspv_set_rate(v, rates[v % 4]);
        dspv_set_pan(v, uint16_t(v << 11));
        dspv_set_volume(v, uint16_t(30000 + v * 1000));
        dspv_set_loop(v, 1);
        dspv_play(v);
        floor.push_back({reinterpret_cast<const uint8_t*>(data[v].data()),
                         uint32_t(data[v].size() * 2), bits, channels});
    }
    std::vector<std::vector<uint8_t>> rings(DSP_MAX_STREAMS);
    for (int s = 0; s < DSP_MAX_STREAMS; ++s) {
        dsps_alloc(s, 4 * 22050, 22050, 16, 2);
        void* range = nullptr;
        uint32_t bytes = 0;
        dsps_lock(s, 4 * 22050, &range, &bytes);
        std::memset(range, 0x21 + s, bytes);
        rings[s].assign(bytes, uint8_t(0x21 + s));
        dsps_unlock(s);
        dsps_play(s);
        floor.push_back({rings[s].data(), uint32_t(rings[s].size()), 16, 2});
    }
    std::vector<uint8_t> mixed(kFrames * 4), summed(kFrames * 4);
    const InterleavedTimes t = RunBalanced(
        state,
        [&](int) {
            for (int b = 0; b < kBuffers; ++b) {
                dsp_mix(mixed.data(), int(mixed.size()));
                benchmark::DoNotOptimize(mixed.data());
            }
        },
        [&](int) {
            for (int b = 0; b < kBuffers; ++b) {
                FloorMix(floor, summed.data(), int(summed.size()));
                benchmark::DoNotOptimize(summed.data());
            }
        },
        100, 0.005, BenchClock::ThreadCpu, "mix",
        "the same 34 voices summed one source frame per output frame, no resampling, gains, "
        "panning or clipping");
    state.counters["ns_per_frame"] = t.measured_s / (kBuffers * kFrames) * 1e9;
    // Seconds of mixing per second of sound, as a percentage of one core.
    state.counters["core_percent"] = t.measured_s * 100;
    for (int s = 0; s < DSP_MAX_STREAMS; ++s) {
        dsps_stop(s);
        dsps_free(s);
    }
    sound_system_reset_state();
}

BENCHMARK(MixOneSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
