// The DSP mixer's cost: one second of output (15 device buffers of 1470 frames) with all 32
// voices and both streams playing, in a mix of widths, channels and rates. Reports nanoseconds
// per output frame and the share of one core that mixing in real time takes.
#include "audio/dsp.h"
#include "audio/sound_system.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void MixOneSecond(benchmark::State& state) {
    sound_system_reset_state(); // the DSP without a device: the mix alone is measured
    std::vector<std::vector<int16_t>> data(DSP_MAX_VOICES);
    const uint32_t rates[] = {11025, 22050, 44100, 8000};
    for (int v = 0; v < DSP_MAX_VOICES; ++v) {
        data[v].resize(44100 * 2);
        for (size_t i = 0; i < data[v].size(); ++i)
            data[v][i] = int16_t((i * (v + 3) * 97) & 0x3FFF);
        dspv_set_data(v, data[v].data(), uint32_t(data[v].size() * 2));
        dspv_set_bits(v, v % 3 == 0 ? 8 : 16);
        dspv_set_channels(v, v % 2 == 0 ? 1 : 2);
        dspv_set_rate(v, rates[v % 4]);
        dspv_set_pan(v, uint16_t(v << 11));
        dspv_set_volume(v, uint16_t(30000 + v * 1000));
        dspv_set_loop(v, 1);
        dspv_play(v);
    }
    for (int s = 0; s < DSP_MAX_STREAMS; ++s) {
        dsps_alloc(s, 4 * 22050, 22050, 16, 2);
        void* range = nullptr;
        uint32_t bytes = 0;
        dsps_lock(s, 4 * 22050, &range, &bytes);
        std::memset(range, 0x21 + s, bytes);
        dsps_unlock(s);
        dsps_play(s);
    }
    constexpr int kBuffers = 15, kFrames = 1470;
    std::vector<uint8_t> buffer(kFrames * 4);
    for (auto _ : state) {
        for (int b = 0; b < kBuffers; ++b) {
            dsp_mix(buffer.data(), int(buffer.size()));
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::ClobberMemory();
    }
    const double frames = double(state.iterations()) * kBuffers * kFrames;
    // Nanoseconds per output frame (shown with an "s").
    state.counters["ns_per_frame"] = benchmark::Counter(
        frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of mixing per second of sound, as a percentage of one core (shown with an "s").
    state.counters["core_percent"] =
        benchmark::Counter(double(state.iterations()) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (int s = 0; s < DSP_MAX_STREAMS; ++s) {
        dsps_stop(s);
        dsps_free(s);
    }
    sound_system_reset_state();
}

BENCHMARK(MixOneSecond)->Unit(benchmark::kMicrosecond);

} // namespace
