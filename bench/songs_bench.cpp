// The remastered songs' decoding and resampling to the songs device's 48 kHz stereo float, as
// a share of one core per second of audio: the sample pack's FLAC battle song and WAV cruise
// song (both 44.1 kHz), beside the same WAV decoded at its own rate (no resampling), measured in
// the same run.
#include "audio/song_decoder.h"
#include "tools/writers/sample_hd_songs.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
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

// Seconds of one core per second of audio.
double CoreShare(const std::string& path, int rate_hz, int rounds) {
    SongDecoder* decoder = song_decoder_open(path.c_str(), rate_hz, nullptr);
    if (!decoder) return 0;
    std::vector<float> frames;
    size_t decoded = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        decoded += DecodeOnce(decoder, &frames);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    song_decoder_close(decoder);
    return decoded ? spent.count() / (double(decoded) / rate_hz) : 0;
}

void DecodeSong(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("the sample songs could not be written");
        return;
    }
    SongDecoder* decoder = song_decoder_open(path.c_str(), 48000, nullptr);
    if (!decoder) {
        state.SkipWithError("the song did not open");
        return;
    }
    std::vector<float> frames;
    size_t decoded = 0;
    for (auto _ : state) {
        decoded += DecodeOnce(decoder, &frames);
        benchmark::DoNotOptimize(frames.data());
    }
    song_decoder_close(decoder);
    if (state.iterations() > 0)
        state.counters["song_s"] = double(decoded) / 48000 / double(state.iterations());
    const double share = CoreShare(path, 48000, 20);
    // The baseline: the WAV read at its own rate, its samples only converted to float.
    const double baseline = CoreShare(Files().cruise, SAMPLE_SONG_RATE_HZ, 20);
    state.counters["core_share"] = share;
    state.counters["baseline_core_share"] = baseline;
    state.counters["vs_baseline"] = baseline > 0 ? share / baseline : 0;
}

void BM_SongDecodeFlacTo48k(benchmark::State& state) {
    DecodeSong(state, Files().battle);
}
void BM_SongDecodeWavTo48k(benchmark::State& state) {
    DecodeSong(state, Files().cruise);
}

} // namespace

BENCHMARK(BM_SongDecodeFlacTo48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongDecodeWavTo48k)->Unit(benchmark::kMillisecond);
