// Our SMF writer against the file layout: the header, delta times, the messages' bytes, running
// status across the game's marker records, and the refusals.
#include "tools/writers/smf_writer.h"

#include "audio/kestrel_fx.h"
#include "tools/writers/fm_bank_writer.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

Bytes Build(const SmfWriter& smf, const SmfBuildOptions& options = {}) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(smf_build(smf, &out, &error, options)) << error;
    return out;
}

// The track chunk's bytes after its 8-byte head, with its length checked.
Bytes TrackBody(const Bytes& file) {
    EXPECT_GE(file.size(), 22u);
    if (file.size() < 22) return {};
    const uint32_t length =
        uint32_t(file[18]) << 24 | uint32_t(file[19]) << 16 | uint32_t(file[20]) << 8 | file[21];
    EXPECT_EQ(length, file.size() - 22);
    return Bytes(file.begin() + 22, file.end());
}

TEST(SmfWriter, VariableLengthQuantities) {
    struct Case {
        uint32_t value;
        Bytes bytes;
    } const cases[] = {
        {0, {0x00}},
        {0x40, {0x40}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {0x2000, {0xC0, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        Bytes out;
        smf_put_varlen(out, c.value);
        EXPECT_EQ(out, c.bytes) << std::hex << c.value;
    }
}

TEST(SmfWriter, HeaderAndEventsInTickOrder) {
    SmfWriter smf;
    smf.division = 480;
    // Added out of order: the later tick first, then two at tick 0 whose order must stay.
    smf_note(smf, 96, 200, 2, 60, 100);
    smf_tempo(smf, 0, 250000);
    smf_program(smf, 0, 2, 33);
    smf_controller(smf, 0x90, 9, 7, 0x1FF); // masked to 7 bits
    smf_pitch_bend(smf, 0x100, 2, 0x3FFF);
    smf_marker(smf, 0x100, 5);
    const Bytes file = Build(smf);
    const Bytes head = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0};
    ASSERT_GE(file.size(), head.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), head);
    EXPECT_EQ(Bytes(file.begin() + 14, file.begin() + 18), (Bytes{'M', 'T', 'r', 'k'}));
    const Bytes expected = {
        0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, // tempo 250000
        0x00, 0xC2, 33,                           // program
        0x60, 0x92, 60,   100,                    // note on at 96
        0x30, 0xB9, 7,    0x7F,                   // controller at 0x90
        0x70, 0xE2, 0x7F, 0x7F,                   // bend at 0x100
        0x00, 0xFE, 0x03, 0x01, 5,                // marker at 0x100
        0x28, 0x82, 60,   64,                     // note off at 296
        0x00, 0xFF, 0x2F, 0x00,                   // end of track
    };
    EXPECT_EQ(TrackBody(file), expected);
}

TEST(SmfWriter, RunningStatusSurvivesMarkersButNotMetas) {
    SmfWriter smf;
    smf_note_on(smf, 0, 0, 60, 90);
    smf_note_on(smf, 0, 0, 64, 90);
    smf_marker(smf, 0, 1);
    smf_note_on(smf, 0, 0, 67, 90);
    smf_tempo(smf, 0, 600000);
    smf_note_on(smf, 0, 0, 72, 90);
    smf_note_off(smf, 0, 1, 72);
    SmfBuildOptions options;
    options.running_status = true;
    options.end_tick = 10;
    const Bytes expected = {
        0x00, 0x90, 60,   90,   0x00, 64,   90,   0x00, 0xFE, 0x03, 0x01, 1,
        0x00, 67,   90,   0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0x90,
        72,   90,   0x00, 0x81, 72,   64,   0x0A, 0xFF, 0x2F, 0x00,
    };
    EXPECT_EQ(TrackBody(Build(smf, options)), expected);
}

TEST(SmfWriter, GameRecordsAndRawBytes) {
    SmfWriter smf;
    smf_game_record(smf, 0, 7, {1, 2, 3});
    smf_raw(smf, 0, {0xF4});
    SmfBuildOptions options;
    options.end_of_track = false;
    EXPECT_EQ(TrackBody(Build(smf, options)), (Bytes{0x00, 0xFE, 7, 3, 1, 2, 3, 0x00, 0xF4}));
}

TEST(SmfWriter, RefusesWhatTheFormatCannotHold) {
    struct Case {
        const char* what;
        uint16_t division;
        size_t record_bytes;
    } const cases[] = {
        {"division 0", 0, 1},
        {"division above 0x7FFF", 0x8000, 1},
        {"a record of 256 bytes", 96, 256},
    };
    for (const Case& c : cases) {
        SmfWriter smf;
        smf.division = c.division;
        smf_game_record(smf, 0, 3, Bytes(c.record_bytes, 1));
        Bytes out = {9};
        std::string error;
        EXPECT_FALSE(smf_build(smf, &out, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(out, Bytes{9}) << c.what;
    }
    SmfWriter full;
    smf_game_record(full, 0, 3, Bytes(255, 1));
    Bytes out;
    EXPECT_TRUE(smf_build(full, &out));
}

} // namespace

// Read back by the FM driver's MIDI reader: a cue marker lands at the sample its tick and the
// tempo give, running status and the markers between messages are read as written, and the
// reader refuses what the writer can be made to get wrong.
namespace {

class SilentChip final : public FmChip {
  public:
    void reset() override {}
    void write(uint8_t, uint8_t) override {}
    int32_t generate() override { return 0; }
};

const FmChipFactory kSilentChips = [] { return std::make_unique<SilentChip>(); };

Bytes OneTimbreBank() {
    Bytes bank;
    EXPECT_TRUE(fm_bank_bytes({FmTimbre{}}, &bank));
    return bank;
}

FxInstance* Load(const Bytes& midi) {
    const Bytes bank = OneTimbreBank();
    return fx_create_music(midi.data(), midi.size(), bank.data(), bank.size(), kSilentChips);
}

// The number of frames rendered when the marker first reads `value`, or -1.
long FramesUntilMarker(FxInstance* fx, uint32_t value, long limit) {
    int16_t frame[2];
    for (long frames = 0; frames <= limit; ++frames) {
        if (fx_marker(fx) == value) return frames;
        fx_render_music_alone(fx, frame, 1, 32767);
    }
    return -1;
}

TEST(SmfWriterReadBack, MarkersLandWhereTheirTickAndTempoSay) {
    struct Case {
        uint32_t tempo_us; // 0: none written, the default applies
        long frames;       // the marker is at sample frames - 1
    } const cases[] = {{0, 11026}, {250000, 5514}, {1000000, 22051}};
    for (const Case& c : cases) {
        SmfWriter smf;
        if (c.tempo_us) smf_tempo(smf, 0, c.tempo_us);
        smf_note(smf, 0, 192, 0, 60, 100);
        smf_marker(smf, 96, 7);
        Bytes midi;
        ASSERT_TRUE(smf_build(smf, &midi));
        FxInstance* fx = Load(midi);
        ASSERT_NE(fx, nullptr) << c.tempo_us;
        EXPECT_EQ(FramesUntilMarker(fx, 7, 50000), c.frames) << c.tempo_us;
        fx_destroy(fx);
    }
}

TEST(SmfWriterReadBack, RunningStatusAcrossMarkersReadsInOrder) {
    // Note offs as note ons of velocity 0, so that every message after the first leaves its
    // status out, with a marker between each two.
    SmfWriter smf;
    for (int i = 0; i < 4; ++i) {
        smf_note_on(smf, uint32_t(i * 48), 0, 60 + i, 90);
        smf_marker(smf, uint32_t(i * 48), uint8_t(i + 1));
        smf_note_on(smf, uint32_t(i * 48 + 24), 0, 60 + i, 0);
    }
    SmfBuildOptions options;
    options.running_status = true;
    Bytes midi;
    ASSERT_TRUE(smf_build(smf, &midi, nullptr, options));
    Bytes plain;
    ASSERT_TRUE(smf_build(smf, &plain));
    ASSERT_EQ(midi.size(), plain.size() - 7) << "every status but the first is left out";
    FxInstance* fx = Load(midi);
    ASSERT_NE(fx, nullptr);
    // Every 48 ticks is 5512.5 samples; each marker's position is rounded half up.
    const long expected[4] = {1, 5514, 11026, 16539};
    long frames = 0;
    for (uint32_t value = 1; value <= 4; ++value) {
        const long more = FramesUntilMarker(fx, value, 30000);
        ASSERT_GE(more, 0) << value;
        frames += more;
        EXPECT_EQ(frames, expected[value - 1]) << value;
    }
    fx_destroy(fx);
}

TEST(SmfWriterReadBack, TheReaderRefusesBrokenFiles) {
    SmfWriter good;
    smf_note(good, 0, 96, 0, 60, 100);
    Bytes midi;
    ASSERT_TRUE(smf_build(good, &midi));
    FxInstance* fx = Load(midi);
    EXPECT_NE(fx, nullptr);
    fx_destroy(fx);

    Bytes trailing = midi;
    trailing.push_back(0);
    SmfWriter zero_tempo = good;
    smf_tempo(zero_tempo, 0, 0);
    SmfWriter system = good;
    smf_raw(system, 10, {0xF4});
    Bytes zero_tempo_file, system_file;
    ASSERT_TRUE(smf_build(zero_tempo, &zero_tempo_file));
    ASSERT_TRUE(smf_build(system, &system_file));
    struct Case {
        const char* what;
        const Bytes& file;
    } const cases[] = {
        {"a byte after the last track", trailing},
        {"a tempo of 0", zero_tempo_file},
        {"status 0xF4", system_file},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        FxInstance* refused = Load(c.file);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused, nullptr) << c.what;
        fx_destroy(refused);
    }
}

} // namespace
