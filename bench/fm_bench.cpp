// The FM music driver's cost: one second of music (15 device buffers of 1470 frames) with all
// nine melodic voices sounding and their vibrato rewriting the frequencies every driver tick,
// on each emulation core. Reports nanoseconds per output frame and the share of one core that
// playing in real time takes, as absolute figures, and so does ChipOneSecond for a chip alone
// (49715 samples a second). The DOS edition's mix renders that music over its effect instance
// (two chips, idle here) as the device callback does: DosMixOneSecond. DosMixBesideCore times
// the mix beside the core alone in alternating rounds on this thread's CPU clock, with the
// effect chips fresh or resting after effects they played, and reports the ratio.
#include "audio/kestrel_fx.h"
#include "tools/writers/fm_bank_writer.h"
#include "tools/writers/smf_writer.h"
#include "bench/balanced.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kBuffers = 15, kFrames = 1470;

void CoreCounters(benchmark::State& state, double frames_per_iteration) {
    const double frames = double(state.iterations()) * frames_per_iteration;
    state.counters["ns_per_frame"] = benchmark::Counter(
        frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_percent"] =
        benchmark::Counter(double(state.iterations()) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One vibrato timbre and a song of nine notes held for an hour, so no benchmark run ends it.
void HourOfNineNotes(Bytes* bank, Bytes* midi) {
    FmTimbre t;
    t.modulator = {0x21, 0x18, 0xF4, 0x26, 0x00};
    t.carrier = {0x21, 0x00, 0xF4, 0x26, 0x00};
    t.feedback_connection = 0x0A;
    t.vibrato_speed = 6;
    t.vibrato_depth = 24;
    fm_bank_bytes({t}, bank);
    SmfWriter smf;
    for (int v = 0; v < 9; ++v)
        smf_note(smf, 0, 96 * 2 * 3600, v, 48 + 5 * v, 100);
    smf_build(smf, midi);
}

void MusicOneSecond(benchmark::State& state, FmCore core) {
    state.SetLabel("no baseline: an absolute figure");
    Bytes bank, midi;
    HourOfNineNotes(&bank, &midi);
    FxInstance* fx = fx_create_music(midi.data(), midi.size(), bank.data(), bank.size(),
                                     [core] { return fm_chip_create(core); });
    std::vector<int16_t> buffer(2 * kFrames);
    for (auto _ : state) {
        for (int b = 0; b < kBuffers; ++b) {
            fx_render_music_alone(fx, buffer.data(), kFrames, 32767);
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::ClobberMemory();
    }
    if (fx_is_finished(fx)) state.SkipWithError("the track ended");
    CoreCounters(state, double(kBuffers) * kFrames);
    fx_destroy(fx);
}

// The DOS edition's device mix: the music instance, then the effect instance over it, idle.
void DosMixOneSecond(benchmark::State& state, FmCore core) {
    state.SetLabel("no baseline: DosMixBesideCore compares it");
    Bytes bank, midi;
    HourOfNineNotes(&bank, &midi);
    const FmChipFactory chips = [core] { return fm_chip_create(core); };
    FxInstance* music = fx_create_music(midi.data(), midi.size(), bank.data(), bank.size(), chips);
    FxInstance* effects = fx_create_effects(bank.data(), bank.size(), chips);
    std::vector<int16_t> buffer(2 * kFrames);
    for (auto _ : state) {
        for (int b = 0; b < kBuffers; ++b) {
            fx_render_music_alone(music, buffer.data(), kFrames, 32767);
            fx_render_effects(effects, buffer.data(), kFrames, 32767);
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::ClobberMemory();
    }
    CoreCounters(state, double(kBuffers) * kFrames);
    fx_destroy(effects);
    fx_destroy(music);
}

// Nine notes keyed on, as ChipOneSecond plays them.
std::unique_ptr<FmChip> NineNoteChip(FmCore core) {
    std::unique_ptr<FmChip> chip = fm_chip_create(core);
    for (uint8_t c = 0; c < 9; ++c) {
        const uint8_t op = uint8_t(c / 3 * 8 + c % 3);
        chip->write(uint8_t(0x20 + op), 0x21);
        chip->write(uint8_t(0x23 + op), 0x21);
        chip->write(uint8_t(0x60 + op), 0xF4);
        chip->write(uint8_t(0x63 + op), 0xF4);
        chip->write(uint8_t(0xA0 + c), uint8_t(0x80 + c * 7));
        chip->write(uint8_t(0xB0 + c), 0x31);
    }
    return chip;
}

// The chip core alone: one second of its own samples, nine notes keyed on.
void ChipOneSecond(benchmark::State& state, FmCore core) {
    state.SetLabel("no baseline: an absolute figure");
    std::unique_ptr<FmChip> chip = NineNoteChip(core);
    int32_t sum = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < FM_CHIP_RATE_HZ; ++i)
            sum += chip->generate();
        benchmark::DoNotOptimize(sum);
    }
    // Per output frame of 22050 a second, so it compares with the music's figure.
    CoreCounters(state, double(FX_OUTPUT_RATE_HZ));
}

// The DOS mix and the core alone, a second of audio each: the mix's CPU time per second of
// audio, the core's, and their ratio. `played` lets the effect instance play four effects over
// both chips and fall silent first (untimed), so its chips rest with their phases still
// running, as they do in a game.
void DosMixBesideCore(benchmark::State& state, FmCore core, bool played) {
    Bytes bank, midi;
    HourOfNineNotes(&bank, &midi);
    FmTimbre t;
    t.modulator = {0x21, 0x18, 0xF4, 0x26, 0x00};
    t.carrier = {0x21, 0x00, 0xF4, 0x26, 0x00};
    t.feedback_connection = 0x0A;
    Bytes effect_bank;
    fm_bank_bytes(std::vector<FmTimbre>(128, t), &effect_bank);
    const FmChipFactory chips = [core] { return fm_chip_create(core); };
    std::vector<FmChip*> effect_chips;
    const FmChipFactory watched = [&] {
        std::unique_ptr<FmChip> chip = fm_chip_create(core);
        effect_chips.push_back(chip.get());
        return chip;
    };
    FxInstance* music = fx_create_music(midi.data(), midi.size(), bank.data(), bank.size(), chips);
    FxInstance* effects = fx_create_effects(effect_bank.data(), effect_bank.size(), watched);
    std::unique_ptr<FmChip> alone = NineNoteChip(core);
    std::vector<int16_t> buffer(2 * kFrames);
    if (played) {
        for (int e = 1; e <= 4; ++e)
            fx_start_effect(effects, e, 127, e * 32 - 16, uint32_t(e), 0);
        for (int b = 0; b < kBuffers; ++b)
            fx_render_effects(effects, buffer.data(), kFrames, 32767);
        fx_all_effects_off(effects);
        for (int b = 0; b < 5 * kBuffers; ++b)
            fx_render_effects(effects, buffer.data(), kFrames, 32767);
        if (core == FmCore::nuked)
            for (FmChip* chip : effect_chips)
                if (!fm_chip_nuked_state(*chip).resting)
                    state.SkipWithError("an effect chip still sounds");
    }
    int32_t sum = 0;
    RunBalanced(
        state,
        [&](int) {
            for (int b = 0; b < kBuffers; ++b) {
                fx_render_music_alone(music, buffer.data(), kFrames, 32767);
                fx_render_effects(effects, buffer.data(), kFrames, 32767);
                benchmark::DoNotOptimize(buffer.data());
            }
        },
        [&](int) {
            for (uint32_t i = 0; i < FM_CHIP_RATE_HZ; ++i)
                sum += alone->generate();
            benchmark::DoNotOptimize(sum);
        },
        60, 0.01, BenchClock::ThreadCpu, "mix",
        "one chip core alone, nine notes keyed on, a second of its own samples");
    fx_destroy(effects);
    fx_destroy(music);
}

BENCHMARK_CAPTURE(MusicOneSecond, ym3812, FmCore::ym3812)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MusicOneSecond, nuked, FmCore::nuked)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DosMixOneSecond, ym3812, FmCore::ym3812)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DosMixOneSecond, nuked, FmCore::nuked)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ChipOneSecond, ym3812, FmCore::ym3812)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ChipOneSecond, nuked, FmCore::nuked)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DosMixBesideCore, ym3812_fresh, FmCore::ym3812, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DosMixBesideCore, ym3812_played, FmCore::ym3812, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DosMixBesideCore, nuked_fresh, FmCore::nuked, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DosMixBesideCore, nuked_played, FmCore::nuked, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
