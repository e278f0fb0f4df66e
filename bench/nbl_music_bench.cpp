// The demo's music synthesis as a share of one core per second of audio: a busy song (sixteen
// parts of held eight-note chords on every beat, more notes than the synthesiser's 256 voices)
// played by the player on FluidSynth and Debian's General MIDI SoundFont in the audio
// callback's 512-frame blocks, beside the same synthesiser rendering with no voice sounding,
// the two timed in alternating rounds on this thread's CPU clock.
#include "nebulon/nbl_music.h"
#include "nebulon/nbl_music_player.h"
#include "nebulon/nbl_synth.h"
#include "tools/writers/qt_music_writer.h"
#include "bench/balanced.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr char kFont[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kBlock = 512;

// Sixteen parts on sixteen instruments, each striking an eight-note chord on every beat at
// 120 a minute and holding it four beats: 512 notes would sound at once.
QtMusicMovieSpec BusySong() {
    QtMusicMovieSpec movie;
    movie.time_scale = 600;
    for (int p = 0; p < 16; ++p)
        movie.instruments.push_back({p, uint32_t(1 + p * 8)});
    for (int beat = 0; beat < 16; ++beat) {
        QtMusicSampleSpec s;
        for (int p = 0; p < 16; ++p)
            for (int n = 0; n < 8; ++n)
                s.words.push_back(qt_note(p, 40 + n * 5 + p % 3, 100, 1200));
        s.words.push_back(qt_rest(300));
        s.duration = 300;
        movie.samples.push_back(s);
    }
    // The last chords end with the media.
    QtMusicSampleSpec tail;
    tail.words.push_back(qt_rest(900));
    tail.duration = 900;
    movie.samples.push_back(tail);
    movie.duration = 16 * 300 + 900;
    return movie;
}

void RenderSecond(std::vector<float>* buffer, void (*render)(float*, int)) {
    for (int at = 0; at < 48000; at += kBlock) {
        const int n = std::min(kBlock, 48000 - at);
        std::fill(buffer->begin(), buffer->begin() + 2 * n, 0.0f);
        render(buffer->data(), n);
    }
}

NblSynth* g_idle = nullptr;
void RenderIdle(float* buffer, int frames) {
    g_idle->render_add(buffer, frames);
}

void BM_NblMusicBusySong(benchmark::State& state) {
    if (!std::filesystem::exists(kFont)) {
        state.SkipWithError("Debian's timgm6mb-soundfont is not installed");
        return;
    }
    char pattern[] = "/tmp/prism-nbl-music-bench.XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = pattern;
    std::filesystem::create_directories(dir + "/MIDI");
    {
        const Bytes movie = qt_music_movie_bytes(BusySong());
        std::ofstream(dir + "/MIDI/ARMOR.MooV", std::ios::binary)
            .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    }
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    setenv("SR1_NBL_SOUNDFONT", kFont, 1);
    std::ifstream in(kFont, std::ios::binary);
    const std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    std::unique_ptr<NblSynth> idle = nbl_synth_load(font.data(), font.size(), kFont);
    g_idle = idle.get();
    if (nbl_music_load() != 0 || !nbl_music_synth() || !idle ||
        !nbl_music_song(0)->music.events) {
        state.SkipWithError("the music did not load");
    } else {
        nbl_music_play("ARMOR.MooV", 50);
        std::vector<float> buffer(2 * kBlock);
        RenderSecond(&buffer, nbl_music_render); // the chords sounding
        InterleavedTimes t;
        for (auto _ : state) {
            t = MeasureBalanced(
                [&](int) {
                    RenderSecond(&buffer, nbl_music_render);
                    benchmark::DoNotOptimize(buffer.data());
                },
                [&](int) {
                    RenderSecond(&buffer, RenderIdle);
                    benchmark::DoNotOptimize(buffer.data());
                },
                20, 0.05, BenchClock::ThreadCpu);
            state.SetIterationTime(t.measured_s);
        }
        ReportInterleaved(state, t, "per_audio_s",
                          "the same synthesiser rendering with no voice sounding");
        state.counters["core_share"] = t.measured_s;
        state.counters["baseline_core_share"] = t.baseline_s;
    }
    nbl_music_unload();
    idle.reset();
    unsetenv("SR1_NBL_SOUNDFONT");
    std::filesystem::current_path(back);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace

BENCHMARK(BM_NblMusicBusySong)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
