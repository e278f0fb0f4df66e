// The FM voice programming as the register writes it makes: the drum map and rhythm mode, voice
// stealing, pitch (bend, key follow, notes below the table), levels and pan, and the bank's
// limits.
#include "tests/audio/kestrel_fixture.h"

#include <gtest/gtest.h>

namespace {

// Register 0xA0 + c and 0xB0 + c of a keyed-on frequency.
struct Frequency {
    uint8_t low, high;
    bool operator==(const Frequency&) const = default;
};
Frequency KeyOn(int fnum, int block) {
    return {uint8_t(fnum & 0xFF), uint8_t(0x20 | block << 2 | fnum >> 8)};
}
// The last frequency written to FM channel `c`.
Frequency LastFrequency(const WriteLog& log, int c) {
    const auto low = log.values(uint8_t(0xA0 + c));
    const auto high = log.values(uint8_t(0xB0 + c));
    if (low.empty() || high.empty()) return {0, 0};
    return {low.back(), high.back()};
}

TEST(KestrelVoices, DrumChannelPlaysThroughThePercussionMap) {
    // Channel 16's fixed program is 132; a record with it plays drum note 42 at note 71.
    FmTimbre hat = PlainTimbre(132);
    hat.carrier.waveform = 3;
    FmTimbre snare = PlainTimbre(114); // channel 10's program
    snare.rhythm_voice = FM_RHYTHM_SNARE;
    WriteLog log;
    const Bytes bank = BankOf({PlainTimbre(0), hat, snare});
    FxPtr fx(fx_create_effects(bank.data(), bank.size(), FakeChips(&log)));
    ASSERT_TRUE(fx);
    // A drum timbre among the fixed programs puts the chip in rhythm mode at once, with the
    // drums' fixed frequencies.
    EXPECT_EQ(fx->melodic_voices, 6);
    EXPECT_EQ(log.values(0xB7).back(), 10);
    EXPECT_EQ(log.values(0xA8).back(), 84);
    EXPECT_EQ(log.values(0xBD).back(), 0x20);

    log.writes.clear();
    fx_dispatch(fx.get(), ChannelEvent(0x99, 39, 100)); // outside the map
    EXPECT_TRUE(log.writes.empty());

    fx_dispatch(fx.get(), ChannelEvent(0x99, 42, 100));
    EXPECT_EQ(fx->voices[0].channel, 16);
    EXPECT_EQ(fx->voices[0].note, 71);
    EXPECT_EQ(log.values(0xE3), std::vector<uint8_t>{3}); // the record's carrier waveform
    EXPECT_EQ(LastFrequency(log, 0), KeyOn(647, 4));

    // The snare: its bit cleared, then keyed.
    log.writes.clear();
    fx_dispatch(fx.get(), ChannelEvent(0x99, 38, 100));
    EXPECT_EQ(log.values(0xBD), (std::vector<uint8_t>{0x20, 0x28}));
    // A single-operator drum: its operator's registers, no carrier or 0xC0 of its own.
    EXPECT_TRUE(log.values(0xC7).empty());
    EXPECT_FALSE(log.values(0x54).empty());

    log.writes.clear();
    fx_dispatch(fx.get(), ChannelEvent(0x89, 38, 0));
    EXPECT_EQ(log.values(0xBD), std::vector<uint8_t>{0x20});
    fx_controller(fx.get(), 10, 123, 0); // no drum sounds: rhythm mode ends
    EXPECT_EQ(log.values(0xBD).back(), 0);
    EXPECT_EQ(fx->melodic_voices, 9);
}

TEST(KestrelVoices, TenthNoteStealsTheVoiceStartedFirst) {
    WriteLog log;
    FxPtr fx = RecordedEffects(BankOf({PlainTimbre(0)}), &log);
    for (int n = 0; n < 9; ++n)
        fx_note_on(fx.get(), 0, 60 + n, 100);
    // A released voice is taken before any sounding one.
    fx_note_off(fx.get(), 0, 64);
    log.writes.clear();
    fx_note_on(fx.get(), 0, 80, 100);
    EXPECT_EQ(fx->voices[4].note, 80);

    log.writes.clear();
    fx_note_on(fx.get(), 0, 81, 100);
    EXPECT_EQ(fx->voices[0].note, 81);
    // The sounding voice is cut before it is reprogrammed.
    ASSERT_GE(log.writes.size(), 2u);
    EXPECT_EQ(log.writes[0], (RegisterWrite{1, 0xA0, 0}));
    EXPECT_EQ(log.writes[2], (RegisterWrite{1, 0xB0, 0}));
    for (int v = 1; v < 9; ++v)
        EXPECT_NE(fx->voices[v].note, 81);
}

TEST(KestrelVoices, PitchFromNoteBendAndKeyFollow) {
    struct Case {
        const char* what;
        int note;
        int8_t key_follow;
        int16_t fine_tune;
        uint8_t bend_lsb, bend_msb;
        int fnum, block;
    };
    const Case cases[] = {
        {"middle C", 60, 0, 0, 0x00, 0x40, 686, 3},
        {"full bend up with range 16: 511/256 semitone", 60, 0, 0, 0x7F, 0x7F, 769, 3},
        {"full bend down", 60, 0, 0, 0x00, 0x00, 611, 3},
        {"an octave above, halved once", 72, 1, 0, 0x00, 0x40, 485, 4},
        {"negative shift inverts", 72, -1, 0, 0x00, 0x40, 686, 2},
        // Shift counts past the int width saturate at 31.
        {"shift 31", 0, 31, 0, 0x00, 0x40, 685, 3},
        {"shift 127", 0, 127, 0, 0x00, 0x40, 685, 3},
        {"inverted shift 32", 127, -33, 0, 0x00, 0x40, 685, 3},
        {"inverted shift 127", 127, -128, 0, 0x00, 0x40, 685, 3},
        // Below note 0 the table index wraps upwards (floor modulo) and the block stays 0.
        {"tuned below the table", 0, 0, -2000, 0x00, 0x40, 873, 0},
        {"tuned far below", 0, 0, -32768, 0x00, 0x40, 864, 0},
        {"clamped to block 7", 127, 0, 32767, 0x00, 0x40, 815, 7},
    };
    for (const Case& c : cases) {
        FmTimbre t = PlainTimbre(0);
        t.bend_range = 16;
        t.key_follow_shift = c.key_follow;
        t.fine_tune = c.fine_tune;
        WriteLog log;
        FxPtr fx = RecordedEffects(BankOf({t}), &log);
        fx_dispatch(fx.get(), ChannelEvent(0xE0, c.bend_lsb, c.bend_msb));
        fx_note_on(fx.get(), 0, c.note, 100);
        EXPECT_EQ(LastFrequency(log, 0), KeyOn(c.fnum, c.block)) << c.what;
    }
}

TEST(KestrelVoices, BendMovesSoundingVoicesAndReleaseKeysOff) {
    FmTimbre t = PlainTimbre(0);
    t.bend_range = 16;
    WriteLog log;
    FxPtr fx = RecordedEffects(BankOf({t}), &log);
    fx_note_on(fx.get(), 3, 60, 100);
    fx_dispatch(fx.get(), ChannelEvent(0xE3, 0x7F, 0x7F));
    EXPECT_EQ(LastFrequency(log, 0), KeyOn(769, 3));
    fx_note_off(fx.get(), 3, 60);
    EXPECT_EQ(log.values(0xB0).back(), 3 << 2 | 769 >> 8); // key bit cleared, block kept
    fx_controller(fx.get(), 3, 121, 0); // reset re-centres without keying on again
    EXPECT_EQ(LastFrequency(log, 0), (Frequency{686 & 0xFF, 3 << 2 | 686 >> 8}));
}

TEST(KestrelVoices, ProgramMissingFromTheBankPlaysTheFirstRecord) {
    FmTimbre first = PlainTimbre(5);
    first.modulator.characteristic = 0x21;
    FmTimbre other = PlainTimbre(6);
    other.modulator.characteristic = 0x22;
    WriteLog log;
    FxPtr fx = RecordedEffects(BankOf({first, other}), &log);
    fx_dispatch(fx.get(), ChannelEvent(0xC2, 77));
    fx_note_on(fx.get(), 2, 60, 100);
    EXPECT_EQ(log.values(0x20), std::vector<uint8_t>{0x21});
    fx_dispatch(fx.get(), ChannelEvent(0xC2, 6));
    fx_note_on(fx.get(), 2, 60, 100);
    EXPECT_EQ(log.values(0x21), std::vector<uint8_t>{0x22});
}

TEST(KestrelVoices, LayeredRecordPlaysTheNextOneToo) {
    FmTimbre top = PlainTimbre(0);
    top.layered = 1;
    FmTimbre under = PlainTimbre(9);
    under.fine_tune = 256; // a semitone up
    WriteLog log;
    FxPtr fx = RecordedEffects(BankOf({top, under}), &log);
    fx_note_on(fx.get(), 1, 60, 100);
    EXPECT_EQ(LastFrequency(log, 0), KeyOn(686, 3));
    EXPECT_EQ(LastFrequency(log, 1), KeyOn(727, 3));
    fx_note_off(fx.get(), 1, 60);
    EXPECT_FALSE(fx->voices[0].active);
    EXPECT_FALSE(fx->voices[1].active);

    // The last record's flag points past the bank: only it plays.
    under.layered = 1;
    under.program = 0;
    WriteLog alone;
    FxPtr single = RecordedEffects(BankOf({under}), &alone);
    fx_note_on(single.get(), 1, 60, 100);
    EXPECT_TRUE(single->voices[0].active);
    EXPECT_FALSE(single->voices[1].active);
}

TEST(KestrelVoices, LevelsFollowVolumeVelocityAndPan) {
    FmTimbre t = PlainTimbre(0);
    t.carrier.scaling_level = 0x40 | 10; // key-scale bits kept, level 53
    t.carrier_sensitivity = 0;           // velocity drops (63 - v) >> 7
    t.feedback_connection = 0x01;        // additive: the modulator is panned as well
    t.modulator.scaling_level = 20;
    WriteLog log;
    FxPtr fx = RecordedEffects(BankOf({t}), &log);
    fx_controller(fx.get(), 1, 7, 127); // volume 255
    fx_note_on(fx.get(), 1, 60, 127);
    // 53 + 1 (the velocity above 63 adds one), times 255 >> 8 -> 53: 63 - 53 = 10.
    EXPECT_EQ(log.values(0x43).back(), 0x40 | 10);

    // Hard left: chip 2 (right) fades to 63 - 0 x L / 64 = 63; chip 1 keeps the value.
    log.writes.clear();
    fx_controller(fx.get(), 1, 10, 0);
    std::vector<RegisterWrite> carrier;
    for (const RegisterWrite& w : log.writes)
        if (w.reg == 0x43) carrier.push_back(w);
    EXPECT_EQ(carrier, (std::vector<RegisterWrite>{{1, 0x43, 0x40 | 10}, {2, 0x43, 0x40 | 63}}));
    std::vector<RegisterWrite> modulator;
    for (const RegisterWrite& w : log.writes)
        if (w.reg == 0x40) modulator.push_back(w);
    EXPECT_EQ(modulator, (std::vector<RegisterWrite>{{1, 0x40, 20}, {2, 0x40, 63}}));
    // Hard right: chip 1 fades, 63 - L x 0 / 63.
    log.writes.clear();
    fx_controller(fx.get(), 1, 10, 127);
    EXPECT_EQ(log.values(0x43).back(), 0x40 | 63);
}

// The pan split of one level at points between the ends, worked out by hand from the carrier's
// value 11 (level L = 52) with its key-scale bits: left of centre only the right side fades
// (63 - P x L / 64), right of centre only the left (63 - L x (127 - P) / 63).
TEST(KestrelVoices, PanSplitFadesTheFarSideInProportion) {
    FmTimbre t = PlainTimbre(0);
    t.carrier.scaling_level = 0x40 | 10;
    t.carrier_sensitivity = 7; // the velocity leaves the level alone
    WriteLog log;
    FxPtr fx = RecordedEffects(BankOf({t}), &log);
    fx_controller(fx.get(), 1, 7, 127); // volume 255: level 53 x 255 >> 8 = 52, value 11
    fx_note_on(fx.get(), 1, 60, 127);
    ASSERT_EQ(log.values(0x43).back(), 0x40 | 11);
    struct Case {
        int pan, left, right;
    } const cases[] = {
        {0, 11, 63},  // 63 - 0
        {1, 11, 63},  // 63 - 52 / 64 = 63 - 0
        {32, 11, 37}, // 63 - 1664 / 64 = 63 - 26
        {63, 11, 12}, // 63 - 3276 / 64 = 63 - 51
        {64, 11, 11}, // both full
        {65, 12, 11}, // 63 - 52 x 62 / 63 = 63 - 51
        {96, 38, 11}, // 63 - 1612 / 63 = 63 - 25
        {126, 63, 11}, {127, 63, 11},
    };
    for (const Case& c : cases) {
        log.writes.clear();
        fx_controller(fx.get(), 1, 10, c.pan);
        std::vector<RegisterWrite> carrier;
        for (const RegisterWrite& w : log.writes)
            if (w.reg == 0x43) carrier.push_back(w);
        EXPECT_EQ(carrier, (std::vector<RegisterWrite>{{1, 0x43, uint8_t(0x40 | c.left)},
                                                       {2, 0x43, uint8_t(0x40 | c.right)}}))
            << "pan " << c.pan;
    }
}

// In rhythm mode only the drums above the bass drum go without a carrier of their own (and so
// without an 0xC0 write); the bass drum, melodic records and a byte 11 outside the drums do.
TEST(KestrelVoices, RhythmModeSkipsTheCarrierOfTheUpperDrumsOnly) {
    struct Case {
        uint8_t rhythm_voice;
        bool carrier;
    } const cases[] = {{0, true},   {5, true},  {FM_RHYTHM_BASS_DRUM, true},
                       {7, false},  {8, false}, {9, false},
                       {10, false}, {11, true}, {200, true}};
    for (const Case& c : cases) {
        FmTimbre probe = PlainTimbre(0);
        probe.rhythm_voice = c.rhythm_voice;
        FmTimbre snare = PlainTimbre(114); // channel 10's fixed program: rhythm mode at once
        snare.rhythm_voice = FM_RHYTHM_SNARE;
        WriteLog log;
        FxPtr fx = RecordedEffects(BankOf({probe, snare}), &log);
        ASSERT_EQ(fx->melodic_voices, 6);
        fx_note_on(fx.get(), 1, 60, 100);
        bool wrote_c0 = false;
        for (const RegisterWrite& w : log.writes)
            wrote_c0 = wrote_c0 || (w.reg >= 0xC0 && w.reg <= 0xC8);
        EXPECT_EQ(wrote_c0, c.carrier) << "byte 11 = " << int(c.rhythm_voice);
    }
}

TEST(KestrelVoices, PanIsAnEffectInstanceControl) {
    const Bytes bank = BankOf({PlainTimbre(0)});
    SmfWriter smf;
    smf_note(smf, 0, 96, 0, 60, 100);
    WriteLog log;
    FxPtr music = RecordedMusic(MidiOf(smf), bank, &log);
    fx_note_on(music.get(), 0, 60, 100);
    log.writes.clear();
    fx_controller(music.get(), 0, 10, 0);
    EXPECT_TRUE(log.writes.empty());
    EXPECT_EQ(music->channels[0].pan, 64);
}

TEST(KestrelVoices, PitchEnvelopeAndVibratoOnTheDriverTick) {
    FmTimbre t = PlainTimbre(0);
    t.envelope_start = -512;  // two semitones below
    t.segments[0] = {256, 0}; // up a semitone a tick to the note
    t.segments[1] = {0, 0};   // rate 0: no move (already there)
    WriteLog log;
    FxPtr fx = RecordedEffects(BankOf({t}), &log);
    fx_note_on(fx.get(), 0, 60, 100);
    EXPECT_EQ(LastFrequency(log, 0), KeyOn(611, 3)); // note 58
    fx_tick_voices(fx.get());
    EXPECT_EQ(LastFrequency(log, 0), KeyOn(647, 3));
    fx_tick_voices(fx.get()); // distance 256 is not below the rate: moves by it
    EXPECT_EQ(LastFrequency(log, 0), KeyOn(686, 3));
    EXPECT_EQ(fx->voices[0].stage, 2);
    fx_tick_voices(fx.get());
    EXPECT_EQ(fx->voices[0].stage, 3);

    FmTimbre wobble = PlainTimbre(0);
    wobble.vibrato_speed = 64;
    wobble.vibrato_depth = 16;
    wobble.segments[0] = wobble.segments[1] = wobble.segments[2] = {1, 0};
    WriteLog vlog;
    FxPtr vfx = RecordedEffects(BankOf({wobble}), &vlog);
    fx_note_on(vfx.get(), 0, 60, 100);
    const int expected[] = {64, 0, -64, 0}; // the triangle at phases 64, 128, 192, 0
    for (int pitch : expected) {
        fx_tick_voices(vfx.get());
        EXPECT_EQ(vfx->voices[0].vibrato_pitch, pitch);
    }
}

TEST(KestrelVoices, BankLimits) {
    struct Case {
        const char* what;
        Bytes bank;
        bool usable;
    };
    Bytes one = BankOf({PlainTimbre(0)});
    Bytes longer = one;
    longer.push_back(0);
    Bytes overstated = one;
    overstated[0] = 2;
    Bytes empty_count = longer;
    empty_count[0] = 0;
    const Case cases[] = {
        {"one record", one, true},
        {"a trailing byte", longer, true},
        {"count above the records", overstated, false},
        {"no records", empty_count, false},
        {"48 bytes", Bytes(48, 1), false},
        {"nothing", Bytes{}, false},
    };
    for (const Case& c : cases) {
        WriteLog log;
        testing::internal::CaptureStderr();
        FxPtr fx(fx_create_effects(c.bank.data(), c.bank.size(), FakeChips(&log)));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fx != nullptr, c.usable) << c.what;
        if (!c.usable) {
            EXPECT_NE(said.find("timbre bank"), std::string::npos) << said;
        }
        if (fx) {
            EXPECT_EQ(fx->bank.size(), 1 + FX_RECORD_BYTES * c.bank[0]) << c.what;
        }
    }
}

} // namespace
