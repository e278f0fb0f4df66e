// The DOS edition's sample set: the default set with its mission file LZW-packed (so the data
// probe takes it for DOS data), every music track read and played to its end by the FM driver,
// the opening logo's cues in order, and a timbre for every effect, each of them heard.
#include "audio/audio_services.h"
#include "audio/kestrel_fx.h"
#include "engine/packet.h"
#include "platform/startup.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_dos.h"
#include "tools/writers/sample_missions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace {

const std::string kData = std::string(SAMPLE_DATA_FOLDER) + "/";

// An entry of a container held in memory; empty when it does not extract.
Bytes Entry(const Bytes& container, int entry) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!packet_extract_entry(container.data(), container.size(), entry, &data, &size)) return {};
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

int EntryCount(const Bytes& container) {
    if (container.size() < 8) return 0;
    const uint32_t table = uint32_t(container[4] | container[5] << 8 | container[6] << 16);
    return int(table / 4) - 1;
}

struct ComposedSets {
    SampleData plain, dos;
    std::string error;
    bool ok = sample_compose(plain, &error) && sample_compose_dos(dos, &error);
};

const ComposedSets& Sets() {
    static const ComposedSets* sets = new ComposedSets();
    return *sets;
}

TEST(SampleDosEdition, TheDefaultSetWithPackedMissions) {
    const ComposedSets& sets = Sets();
    ASSERT_TRUE(sets.ok) << sets.error;
    const std::string module = kData + SAMPLE_MISSION_NAME;
    std::set<std::string> added;
    for (const auto& [path, bytes] : sets.dos.files) {
        auto plain = sets.plain.files.find(path);
        if (plain == sets.plain.files.end()) {
            added.insert(path);
            continue;
        }
        if (path != module) {
            EXPECT_EQ(bytes, plain->second) << path;
        }
    }
    // Both layouts carry the FM music and its timbres, the same bytes.
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(sets.dos.files.size(), sets.plain.files.size());
    for (const std::string& name : {kData + SAMPLE_MUSIC_NAME, kData + SAMPLE_TIMBRE_NAME}) {
        ASSERT_EQ(sets.plain.files.count(name), 1u) << name;
        EXPECT_EQ(sets.plain.files.at(name), sets.dos.files.at(name)) << name;
    }
    EXPECT_EQ(sets.dos.folders, sets.plain.folders);
    ASSERT_EQ(sets.dos.install.size(), sets.plain.install.size());

    // The same mission entries, packed in the DOS set and stored in the default one.
    const Bytes& packed = sets.dos.files.at(module);
    const Bytes& stored = sets.plain.files.at(module);
    ASSERT_GE(packed.size(), 8u);
    EXPECT_EQ(packed[7], 1);
    EXPECT_EQ(stored[7], 0);
    ASSERT_EQ(EntryCount(packed), EntryCount(stored));
    for (int e = 0; e < EntryCount(stored); ++e) {
        EXPECT_EQ(packed[size_t(7 + 4 * e)], 1) << "entry " << e;
        EXPECT_EQ(Entry(packed, e), Entry(stored, e)) << "entry " << e;
        EXPECT_FALSE(Entry(stored, e).empty()) << "entry " << e;
    }
}

TEST(SampleDosEdition, TheToolWritesItAndTheProbeTakesItForDosData) {
    TempDir dir;
    const ProgramRun run =
        RunProgram({BuiltProgram("sr1-sample-data"), "--dos", dir / "dos"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const ProgramRun both =
        RunProgram({BuiltProgram("sr1-sample-data"), "--dos", dir / "a", dir / "b"}, dir.path());
    EXPECT_EQ(both.status, 2) << both.errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    ASSERT_TRUE(sample_data_write(dir / "plain", nullptr));
    struct Case {
        const char* folder;
        int dos;
    } const cases[] = {{"dos/SR1", 1}, {"plain/SR1", 0}};
    for (const Case& c : cases) {
        ScopedChdir cd(dir / c.folder);
        ResetDataEditionCache();
        EXPECT_EQ(gamedata_is_dos_edition(), c.dos) << c.folder;
        // Both layouts can play the FM intro music (Windows data under --enhanced).
        EXPECT_EQ(StartDosAudio(0), 1) << c.folder;
        StopDosAudio();
    }
    ResetDataEditionCache();
}

// Keeps what a track did to the chips: the drums struck and the melodic voices keyed on.
struct ChipTrace {
    int drum_bits = 0;
    std::set<int> melodic_voices;
    int key_ons = 0;
};

class TracingChip final : public FmChip {
  public:
    explicit TracingChip(std::shared_ptr<ChipTrace> trace) : trace_(std::move(trace)) {}
    void reset() override {}
    void write(uint8_t reg, uint8_t value) override {
        if (reg == 0xBD && (value & 0x20)) trace_->drum_bits |= value & 0x1F;
        if (reg >= 0xB0 && reg <= 0xB8 && (value & 0x20)) {
            trace_->melodic_voices.insert(reg - 0xB0);
            ++trace_->key_ons;
        }
    }
    int32_t generate() override { return 0; }

  private:
    std::shared_ptr<ChipTrace> trace_;
};

struct TrackRun {
    bool loaded = false;
    long frames = 0; // until the track finished; -1 when it did not within a minute
    std::vector<std::pair<uint32_t, long>> markers; // each new value and its frame
    ChipTrace trace;
};

TrackRun PlayTrack(const Bytes& midi, const Bytes& bank) {
    TrackRun run;
    auto trace = std::make_shared<ChipTrace>();
    FxInstance* fx = fx_create_music(midi.data(), midi.size(), bank.data(), bank.size(),
                                     [trace] { return std::make_unique<TracingChip>(trace); });
    if (!fx) return run;
    run.loaded = true;
    int16_t frame[2];
    uint32_t marker = 0;
    for (run.frames = 0; !fx_is_finished(fx); ++run.frames) {
        if (run.frames > 60 * FX_OUTPUT_RATE_HZ) {
            run.frames = -1;
            break;
        }
        fx_render_music_alone(fx, frame, 1, 32767);
        if (fx_marker(fx) != marker) {
            marker = fx_marker(fx);
            run.markers.push_back({marker, run.frames});
        }
    }
    fx_destroy(fx);
    run.trace = *trace;
    return run;
}

TEST(SampleDosEdition, EveryTrackPlaysToItsEndWithMelodyAndDrums) {
    const ComposedSets& sets = Sets();
    ASSERT_TRUE(sets.ok) << sets.error;
    const Bytes& music = sets.dos.files.at(kData + SAMPLE_MUSIC_NAME);
    const Bytes bank = Entry(sets.dos.files.at(kData + SAMPLE_TIMBRE_NAME), 1);
    ASSERT_FALSE(bank.empty());
    ASSERT_EQ(EntryCount(music), SAMPLE_MUSIC_TRACKS);
    for (int track = 0; track < SAMPLE_MUSIC_TRACKS; ++track) {
        EXPECT_EQ(music[size_t(7 + 4 * track)], 1) << "track " << track << " is LZW-packed";
        const Bytes midi = Entry(music, track);
        EXPECT_EQ(midi, sample_music_track(track)) << "track " << track;
        const TrackRun run = PlayTrack(midi, bank);
        ASSERT_TRUE(run.loaded) << "track " << track;
        EXPECT_GT(run.frames, FX_OUTPUT_RATE_HZ) << "track " << track;
        EXPECT_NE(run.trace.drum_bits, 0) << "track " << track;
        EXPECT_GE(run.trace.melodic_voices.size(), 2u) << "track " << track;
        if (track != SAMPLE_LOGO_TRACK) {
            EXPECT_TRUE(run.markers.empty()) << "track " << track;
        }
    }
    // The main tunes are longer and strike every drum their patterns name.
    for (int track : {SAMPLE_LOGO_TRACK, SAMPLE_TITLE_TRACK, SAMPLE_BARRACKS_TRACK}) {
        const TrackRun run = PlayTrack(Entry(music, track), bank);
        EXPECT_GT(run.frames, 6 * FX_OUTPUT_RATE_HZ) << "track " << track;
        EXPECT_GE(run.trace.key_ons, 20) << "track " << track;
    }
    const TrackRun logo = PlayTrack(Entry(music, SAMPLE_LOGO_TRACK), bank);
    EXPECT_EQ(logo.trace.drum_bits, 0x10 | 0x08 | 0x04 | 0x02 | 0x01);
}

TEST(SampleDosEdition, TheLogoCuesComeInOrderBeforeTheEnd) {
    const ComposedSets& sets = Sets();
    ASSERT_TRUE(sets.ok) << sets.error;
    const Bytes bank = Entry(sets.dos.files.at(kData + SAMPLE_TIMBRE_NAME), 1);
    const TrackRun run =
        PlayTrack(Entry(sets.dos.files.at(kData + SAMPLE_MUSIC_NAME), SAMPLE_LOGO_TRACK), bank);
    ASSERT_TRUE(run.loaded);
    ASSERT_EQ(run.markers.size(), size_t(SAMPLE_LOGO_CUES));
    long previous = 0;
    for (int cue = 0; cue < SAMPLE_LOGO_CUES; ++cue) {
        EXPECT_EQ(run.markers[size_t(cue)].first, uint32_t(cue + 1));
        // At least a third of a second apart, so the logo has frames to draw in between.
        EXPECT_GT(run.markers[size_t(cue)].second, previous + FX_OUTPUT_RATE_HZ / 3) << cue;
        previous = run.markers[size_t(cue)].second;
    }
    EXPECT_GT(run.frames, previous + FX_OUTPUT_RATE_HZ / 2);
}

TEST(SampleDosEdition, EveryEffectHasItsOwnTimbreAndIsHeard) {
    const ComposedSets& sets = Sets();
    ASSERT_TRUE(sets.ok) << sets.error;
    const Bytes bank = Entry(sets.dos.files.at(kData + SAMPLE_TIMBRE_NAME), 1);
    ASSERT_GT(bank.size(), 1u);
    // The programs the driver's effects play (effect n at n - 1), and the drums of the
    // percussion channels with their rhythm voices.
    static const int kEffectPrograms[36] = {0,  1,  38, 3,   6,  7,  8,   9,   10,  11,  12,  13,
                                            14, 18, 19, 20,  21, 22, 23,  40,  41,  42,  44,  45,
                                            46, 47, 63, 124, 61, 62, 105, 106, 108, 109, 110, 111};
    std::map<int, int> rhythm_by_program;
    for (int r = 0; r < bank[0]; ++r) {
        const size_t at = 1 + size_t(r) * FM_TIMBRE_RECORD_BYTES;
        ASSERT_LE(at + FM_TIMBRE_RECORD_BYTES, bank.size());
        EXPECT_TRUE(rhythm_by_program.insert({bank[at + 47], bank[at + 11]}).second)
            << "program " << int(bank[at + 47]) << " twice";
    }
    for (int program : kEffectPrograms) {
        ASSERT_TRUE(rhythm_by_program.count(program)) << "program " << program;
        EXPECT_EQ(rhythm_by_program[program], 0) << "program " << program;
    }
    const std::pair<int, int> drums[] = {{128, 6}, {114, 7}, {113, 8}, {135, 9}, {132, 10}};
    for (const auto& [program, voice] : drums)
        EXPECT_EQ(rhythm_by_program[program], voice);

    // Each effect alone on a fresh instance of the configured core, for a fifth of a second.
    for (int effect = 1; effect <= FX_EFFECT_COUNT; ++effect) {
        FxInstance* fx = fx_create_effects(bank.data(), bank.size());
        ASSERT_NE(fx, nullptr);
        ASSERT_NE(fx_start_effect(fx, effect, 127, 64, 1, 0), 0) << "effect " << effect;
        std::vector<int16_t> buffer(2 * FX_OUTPUT_RATE_HZ / 5);
        fx_render_effects(fx, buffer.data(), int(buffer.size() / 2), 32767);
        fx_destroy(fx);
        int peak = 0;
        for (int16_t s : buffer)
            peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 500) << "effect " << effect;
    }
}

} // namespace
