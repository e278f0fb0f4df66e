// Both emulation cores under the real driver: a short tune with melody, bend, vibrato and drums
// sounds, falls back to a still level when it stops, and renders the same samples every run
// (one hash per core, kept in tests/audio/golden/fm-tune-<core>.hash; PRISM_UPDATE_GOLDEN=1
// rewrites them).
#include "tests/audio/kestrel_fixture.h"
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

const char* CoreName(FmCore core) {
    return core == FmCore::nuked ? "nuked" : "ym3812";
}

FmChipFactory Core(FmCore core) {
    return [core] { return fm_chip_create(core); };
}

FmTimbre Voice(uint8_t program, uint8_t multiplier) {
    FmTimbre t;
    t.modulator = {uint8_t(0x20 | multiplier), 0x18, 0xF4, 0x2A, 0x00};
    t.carrier = {0x21, 0x00, 0xF4, 0x2A, 0x00};
    t.feedback_connection = 0x0A;
    t.carrier_sensitivity = 4;
    t.modulator_sensitivity = 2;
    t.bend_range = 16;
    t.program = program;
    return t;
}

Bytes TuneBank() {
    FmTimbre lead = Voice(0, 1);
    lead.vibrato_speed = 8;
    lead.vibrato_depth = 24;
    FmTimbre pad = Voice(1, 2);
    pad.feedback_connection = 0x01;
    pad.envelope_start = -256;
    pad.segments[0] = {32, 0};
    FmTimbre kick = Voice(128, 0); // channel 9's fixed program
    kick.rhythm_voice = FM_RHYTHM_BASS_DRUM;
    FmTimbre snare = Voice(114, 0); // channel 10's
    snare.rhythm_voice = FM_RHYTHM_SNARE;
    snare.carrier = {0x01, 0x00, 0xF6, 0x2A, 0x00};
    FmTimbre hat = Voice(132, 0); // channel 16's
    hat.rhythm_voice = FM_RHYTHM_HI_HAT;
    hat.modulator = {0x01, 0x00, 0xF8, 0x2A, 0x00};
    return BankOf({lead, pad, kick, snare, hat});
}

Bytes Tune() {
    SmfWriter smf;
    smf_program(smf, 0, 1, 1);
    const int melody[] = {60, 64, 67, 72, 67, 64};
    for (int i = 0; i < 6; ++i)
        smf_note(smf, uint32_t(i * 24), 20, 0, melody[i], 100);
    smf_note(smf, 0, 140, 1, 48, 90);
    smf_pitch_bend(smf, 96, 0, 12000);
    for (int beat = 0; beat < 6; ++beat) {
        smf_note(smf, uint32_t(beat * 24), 6, 9, beat % 2 ? 38 : 36, 110);
        smf_note(smf, uint32_t(beat * 24 + 12), 4, 9, 42, 80);
    }
    smf_marker(smf, 144, 1);
    SmfBuildOptions options;
    options.end_tick = 288; // a second of silence to release into
    return MidiOf(smf, options);
}

uint64_t Hash(const std::vector<int16_t>& samples) {
    uint64_t h = 1469598103934665603ull;
    for (int16_t s : samples) {
        for (int b = 0; b < 2; ++b) {
            h ^= uint8_t(uint16_t(s) >> (8 * b));
            h *= 1099511628211ull;
        }
    }
    return h;
}

std::string HashText(uint64_t hash) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llx\n", static_cast<unsigned long long>(hash));
    return text;
}

int PeakOf(const std::vector<int16_t>& samples, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

// True when each side of the frames [from, to) stays within a few steps of a level: a silent
// operator's output still flips by one step with the sign of its running phase (or of the
// noise, for the drums), and the 18 operators add up; a sounding note is thousands of steps.
bool Still(const std::vector<int16_t>& samples, size_t from_frame, size_t to_frame) {
    for (int side = 0; side < 2; ++side) {
        int low = 32767, high = -32768;
        for (size_t f = from_frame; f < to_frame; ++f) {
            low = std::min(low, int(samples[2 * f + side]));
            high = std::max(high, int(samples[2 * f + side]));
        }
        if (high - low > 32) return false;
    }
    return true;
}

class FmCoreTest : public testing::TestWithParam<FmCore> {};

TEST_P(FmCoreTest, TuneSoundsThenFallsStillWithAStableHash) {
    const Bytes bank = TuneBank();
    const Bytes midi = Tune();
    std::srand(1); // the YM3812 core draws its rhythm noise from rand()
    FxPtr fx(fx_create_music(midi.data(), midi.size(), bank.data(), bank.size(), Core(GetParam())));
    ASSERT_TRUE(fx);
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(2 * 1470);
    for (int n = 0; n < 100 && !fx_is_finished(fx.get()); ++n) {
        const uint64_t before = fx->position;
        fx_render_music_alone(fx.get(), buffer.data(), 1470, 32767);
        out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * (fx->position - before));
    }
    ASSERT_TRUE(fx_is_finished(fx.get()));
    EXPECT_EQ(fx_marker(fx.get()), 1u);
    const size_t frames = out.size() / 2;
    ASSERT_EQ(frames, fx->end_position);
    EXPECT_GT(PeakOf(out, 0, out.size() / 2), 2000) << CoreName(GetParam());
    EXPECT_TRUE(Still(out, frames - 4410, frames)) << CoreName(GetParam());
    ExpectGolden("audio", std::string("fm-tune-") + CoreName(GetParam()) + ".hash",
                 HashText(Hash(out)));
}

TEST_P(FmCoreTest, EffectsPanAcrossBothChipsAndStopToStillness) {
    std::vector<FmTimbre> timbres;
    for (int p = 0; p < 128; ++p)
        timbres.push_back(Voice(uint8_t(p), 1));
    const Bytes bank = BankOf(timbres);
    FxPtr fx(fx_create_effects(bank.data(), bank.size(), Core(GetParam())));
    ASSERT_TRUE(fx);
    ASSERT_TRUE(fx_start_effect(fx.get(), 11, 127, 0, 1, 0)); // held, hard left
    std::vector<int16_t> out(2 * 22050);
    fx_render_effects(fx.get(), out.data(), 11025, 32767);
    int left = 0, right = 0;
    for (size_t f = 0; f < 11025; ++f) {
        left = std::max(left, std::abs(int(out[2 * f])));
        right = std::max(right, std::abs(int(out[2 * f + 1])));
    }
    EXPECT_GT(left, 2000) << CoreName(GetParam());
    EXPECT_LT(right, left / 8) << CoreName(GetParam());
    fx_all_effects_off(fx.get());
    fx_render_effects(fx.get(), out.data() + 2 * 11025, 11025, 32767);
    EXPECT_TRUE(Still(out, 22050 - 4410, 22050)) << CoreName(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cores, FmCoreTest, testing::Values(FmCore::ym3812, FmCore::nuked),
                         [](const testing::TestParamInfo<FmCore>& info) {
                             return std::string(CoreName(info.param));
                         });

// A chip at rest skips its core; the skip must leave no trace. Rounds of notes on every channel
// (tremolo, vibrato, key scaling, feedback, wave select, now and then the rhythm section) each
// released into a long silence, with writes that sound nothing made during it, played once on a
// chip that skips and once on one that never does: every sample must match, and so must what
// the core leaves behind: the rand() draws of the YM3812 core's rhythm noise, and the whole state
// of a Nuked chip, taken during each silence every 4096 samples (just after a tremolo step) and
// just after the silent writes.
struct RestingRounds {
    std::vector<int32_t> samples;
    std::vector<uint64_t> states; // Nuked: a hash of each state taken
    size_t taken_at_rest = 0;
};

uint64_t HashBytes(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

RestingRounds PlayRestingRounds(FmCore core, bool skip_rests) {
    std::unique_ptr<FmChip> chip = fm_chip_create(core, skip_rests);
    std::mt19937 random(37);
    auto draw = [&](uint32_t n) { return uint8_t(random() % n); };
    RestingRounds rounds;
    auto take_state = [&] {
        const FmChipState state = fm_chip_nuked_state(*chip);
        if (state.bytes.empty()) return;
        rounds.states.push_back(HashBytes(state.bytes));
        rounds.taken_at_rest += state.resting;
    };
    auto play = [&](uint32_t samples, bool silence) {
        for (uint32_t i = 0; i < samples; ++i) {
            rounds.samples.push_back(chip->generate());
            if (silence && rounds.samples.size() % 4096 == 0) take_state();
        }
    };
    std::srand(5);
    chip->write(0x01, 0x20);
    for (int round = 0; round < 10; ++round) {
        const bool rhythm = round % 4 == 3;
        chip->write(0xBD, uint8_t(draw(4) << 6 | (rhythm ? 0x3F : 0)));
        for (uint8_t c = 0; c < 9; ++c) {
            for (uint8_t op : {uint8_t(c / 3 * 8 + c % 3), uint8_t(c / 3 * 8 + c % 3 + 3)}) {
                chip->write(uint8_t(0x20 + op), uint8_t(draw(16) << 4 | draw(16)));
                chip->write(uint8_t(0x40 + op), uint8_t(draw(4) << 6 | draw(40)));
                chip->write(uint8_t(0x60 + op), uint8_t(0xA0 | draw(16)));
                chip->write(uint8_t(0x80 + op), uint8_t(draw(16) << 4 | (8 + draw(8))));
                chip->write(uint8_t(0xE0 + op), draw(4));
            }
            chip->write(uint8_t(0xC0 + c), draw(16));
            chip->write(uint8_t(0xA0 + c), draw(255));
            if (!rhythm || c < 6) chip->write(uint8_t(0xB0 + c), uint8_t(0x20 | draw(32)));
        }
        play(500 + draw(200) * 10, false);
        for (uint8_t c = 0; c < 9; ++c)
            chip->write(uint8_t(0xB0 + c), draw(32));
        chip->write(0xBD, uint8_t(draw(4) << 6));
        play(30000 + draw(200) * 50, true);
        // Silent writes: new pitches, levels, feedback and depths with every key up.
        chip->write(uint8_t(0xA0 + draw(9)), draw(255));
        chip->write(uint8_t(0x40 + draw(22)), draw(255));
        chip->write(uint8_t(0xC0 + draw(9)), draw(16));
        chip->write(0xBD, uint8_t(draw(4) << 6));
        take_state();
        play(4000 + draw(100), true);
    }
    rounds.samples.push_back(std::rand());
    take_state();
    return rounds;
}

// The skipping chip's rounds, once they are checked against the running chip's.
RestingRounds ExpectRestsSoundAsTheCoreRunsThem(FmCore core) {
    const RestingRounds skipping = PlayRestingRounds(core, true);
    const RestingRounds running = PlayRestingRounds(core, false);
    EXPECT_EQ(skipping.samples.size(), running.samples.size());
    if (skipping.samples.size() != running.samples.size()) return skipping;
    size_t sounding = 0;
    for (size_t i = 0; i < running.samples.size(); ++i) {
        if (skipping.samples[i] != running.samples[i]) {
            ADD_FAILURE() << "sample " << i << ": " << skipping.samples[i] << " skipping, "
                          << running.samples[i] << " running";
            return skipping;
        }
        sounding += std::abs(running.samples[i]) > 64;
    }
    EXPECT_GT(sounding, running.samples.size() / 20); // the rounds do sound
    EXPECT_EQ(skipping.states, running.states);
    return skipping;
}

TEST(FmCore, Ym3812RestsSoundExactlyAsTheCoreRunsThem) {
    ExpectRestsSoundAsTheCoreRunsThem(FmCore::ym3812);
}

TEST(FmCore, NukedRestsSoundAndLeaveTheChipExactlyAsTheCoreRunsThem) {
    const RestingRounds skipping = ExpectRestsSoundAsTheCoreRunsThem(FmCore::nuked);
    // Most states were taken while the skipping chip rested.
    EXPECT_GT(skipping.states.size(), 60u);
    EXPECT_GT(skipping.taken_at_rest, skipping.states.size() / 2);
}

TEST(FmCore, EnvironmentChoosesTheCore) {
    struct Case {
        const char* value; // nullptr: unset
        FmCore core;
    };
    const Case cases[] = {{nullptr, FmCore::ym3812},
                          {"nuked", FmCore::nuked},
                          {"ym3812", FmCore::ym3812},
                          {"NUKED", FmCore::ym3812}};
    for (const Case& c : cases) {
        const char* old = std::getenv("SR1_PRISM_OPL_CORE");
        const std::string kept = old ? old : "";
        if (c.value)
            setenv("SR1_PRISM_OPL_CORE", c.value, 1);
        else
            unsetenv("SR1_PRISM_OPL_CORE");
        EXPECT_EQ(fm_core_from_environment(), c.core) << (c.value ? c.value : "unset");
        if (old)
            setenv("SR1_PRISM_OPL_CORE", kept.c_str(), 1);
        else
            unsetenv("SR1_PRISM_OPL_CORE");
    }
}

} // namespace
