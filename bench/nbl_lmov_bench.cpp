// The demo's LMov films decoded frame after frame into the movie's buffer: the sample logo film
// (a planet growing over a starry nebula: skips, fills and copies) and a film of noise that
// changes every pixel (copies only), each beside a plain memcpy of one 320 x 240 frame, in
// alternating rounds on this thread's CPU clock. Reports frames decoded per second.
#include "bench/balanced.h"
#include "nebulon/nbl_lmov.h"
#include "tools/writers/nbl_lmov_writer.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_films.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr size_t kFrameBytes = size_t(LMOV_WIDTH) * LMOV_HEIGHT;

std::vector<std::vector<uint8_t>> Noise(int frames) {
    std::mt19937 random(5);
    std::vector<std::vector<uint8_t>> out;
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> p(kFrameBytes);
        for (uint8_t& v : p)
            v = uint8_t(random());
        out.push_back(p);
    }
    return out;
}

void DecodeFrames(benchmark::State& state, const std::vector<std::vector<uint8_t>>& frames) {
    MacColours colours{};
    const Bytes film = lmov_bytes(lmov_film(frames, 12, 0, colours));
    NblMovie movie;
    if (nbl_lmov_open_bytes(film.data(), film.size(), "bench.dcMov", &movie) != 0) {
        state.SkipWithError("the film did not open");
        return;
    }
    bool failed = false;
    std::vector<uint8_t> copy(kFrameBytes);
    const InterleavedTimes t = RunBalanced(
        state,
        [&](int) {
            int r = nbl_lmov_next_frame(&movie);
            if (r == 0) { // round again from the first frame
                movie.next_record = 0;
                r = nbl_lmov_next_frame(&movie);
            }
            failed = failed || r != 1;
            benchmark::DoNotOptimize(movie.frame);
        },
        [&](int i) {
            movie.frame[size_t(i) % kFrameBytes] ^= 1;
            std::memcpy(copy.data(), movie.frame, kFrameBytes);
            benchmark::DoNotOptimize(copy.data());
        },
        200, 0.002, BenchClock::ThreadCpu, "decode", "memcpy of one 320 x 240 frame");
    if (failed) state.SkipWithError("a frame did not decode");
    state.counters["frames_per_s"] = t.measured_s > 0 ? 1.0 / t.measured_s : 0;
    state.counters["bytes_per_frame"] = double(film.size()) / double(movie.video_frames);
    nbl_lmov_close(&movie);
}

void BM_NblLmovDecodeLogoFilm(benchmark::State& state) {
    DecodeFrames(state, sample_nbl_film_frames("Lion"));
}
BENCHMARK(BM_NblLmovDecodeLogoFilm)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_NblLmovDecodeNoise(benchmark::State& state) {
    DecodeFrames(state, Noise(8));
}
BENCHMARK(BM_NblLmovDecodeNoise)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
