// The remastered songs' decoding and resampling to the songs device's 48 kHz stereo float, as
// a share of one core per second of audio: the sample pack's FLAC battle song and WAV cruise
// song (both 44.1 kHz), beside the same WAV decoded at its own rate (no resampling), the two
// timed in alternating rounds.
#include "audio/song_decoder.h"
#include "tools/writers/sample_hd_songs.h"
#include "bench/balanced.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct SongFiles {
    std::string dir, battle, cruise;
    SongFiles() {
        char pattern[] = "/tmp/prism-songs-bench.XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        std::string error;
        if (!sample_song_write(SAMPLE_SONG_BATTLE, dir, &battle, &error) ||
            !sample_song_write(SAMPLE_SONG_CRUISE, dir, &cruise, &error))
            battle.clear();
    }
    ~SongFiles() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

const SongFiles& Files() {
    static const SongFiles files;
    return files;
}

// The whole song from its start; the frames decoded.
size_t DecodeOnce(SongDecoder* decoder, std::vector<float>* frames) {
    frames->clear();
    if (!song_decoder_rewind(decoder)) return 0;
    for (;;) {
        const SongDecodeResult r = song_decoder_step(decoder, frames, nullptr);
        if (r == SONG_DECODE_END || r == SONG_DECODE_ERROR) break;
    }
    return frames->size() / 2;
}

// The whole song decoded at 48 kHz beside the baseline, the WAV read at its own rate (its
// samples only converted to float), in alternating rounds on this thread's CPU clock; each
// side's time is per second of the audio it gave.
void DecodeSong(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("the sample songs could not be written");
        return;
    }
    SongDecoder* decoder = song_decoder_open(path.c_str(), 48000, nullptr);
    SongDecoder* plain = song_decoder_open(Files().cruise.c_str(), SAMPLE_SONG_RATE_HZ, nullptr);
    std::vector<float> frames, plain_frames;
    const size_t decoded = decoder ? DecodeOnce(decoder, &frames) : 0;
    const size_t plain_decoded = plain ? DecodeOnce(plain, &plain_frames) : 0;
    if (decoded == 0 || plain_decoded == 0) {
        state.SkipWithError("the song did not open or decode");
    } else {
        const double song_s = double(decoded) / 48000;
        const double plain_s = double(plain_decoded) / SAMPLE_SONG_RATE_HZ;
        InterleavedTimes t;
        for (auto _ : state) {
            t = MeasureBalanced(
                [&](int) {
                    DecodeOnce(decoder, &frames);
                    benchmark::DoNotOptimize(frames.data());
                },
                [&](int) {
                    DecodeOnce(plain, &plain_frames);
                    benchmark::DoNotOptimize(plain_frames.data());
                },
                40, 0.01, BenchClock::ThreadCpu);
            state.SetIterationTime(t.measured_s);
        }
        // Per second of audio on both sides: the songs need not be as long.
        t.measured_s /= song_s;
        t.baseline_s /= plain_s;
        t.median_ratio *= plain_s / song_s;
        ReportInterleaved(state, t, "per_audio_s",
                          "the WAV song read at its own rate, samples only converted to float");
        state.counters["song_s"] = song_s;
        state.counters["core_share"] = t.measured_s;
        state.counters["baseline_core_share"] = t.baseline_s;
    }
    if (plain) song_decoder_close(plain);
    if (decoder) song_decoder_close(decoder);
}

void BM_SongDecodeFlacTo48k(benchmark::State& state) {
    DecodeSong(state, Files().battle);
}
void BM_SongDecodeWavTo48k(benchmark::State& state) {
    DecodeSong(state, Files().cruise);
}

} // namespace

BENCHMARK(BM_SongDecodeFlacTo48k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongDecodeWavTo48k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
