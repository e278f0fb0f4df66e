// The music instance's MIDI reader and timing, the rendering (resampling, gain, the end of a
// track, markers) and the effect slots' scripts.
#include "tests/audio/kestrel_fixture.h"

#include <gtest/gtest.h>

namespace {

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// MIDI files store their numbers with the high byte first, so the shifts fix the order whatever
// the host's own is: 100 becomes 0, 0, 0, 100.
Bytes Be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
// `length` goes into the chunk's length field and also sets its real size through the resize
// below: 5 cuts off the low byte of the division, and more than 6 would pad with zeros. `division`
// is signed so that a case can pass an SMPTE value, which has the top bit set: -6000 is stored as
// 0xE8 0x90.
Bytes Header(uint16_t format, uint16_t tracks, int16_t division, uint32_t length = 6) {
    Bytes h = Concat({{'M', 'T', 'h', 'd'},
                      Be32(length),
                      {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks),
                       uint8_t(uint16_t(division) >> 8), uint8_t(division)}});
    h.resize(8 + length, 0);
    return h;
}
// The length field matches the body here, so a case that needs a wrong length has to spell out the
// chunk's bytes itself. No end-of-track event is added either; the reader takes a track that
// simply stops at its last event.
Bytes Track(const Bytes& body) {
    return Concat({{'M', 'T', 'r', 'k'}, Be32(uint32_t(body.size())), body});
}

// For files that must be accepted. It uses EXPECT because gtest's ASSERT macros only work in
// functions returning void, so after a failure the caller still gets a song, with whatever the
// reader left in it.
FxSong Read(const Bytes& file) {
    FxSong song;
    std::string why;
    EXPECT_TRUE(fx_read_midi(file.data(), file.size(), &song, &why)) << why;
    return song;
}

// A note 96 ticks in, one quarter note, gives its time directly: 0.5 s x 22050 = 11025 at the
// default tempo, and 0.25 s x 22050 = 5512.5, rounded up to 5513, at 250000 us. The end lies one
// sample past the event, so the event itself is still played.
TEST(KestrelMidi, EventsLandOnOutputSamples) {
    struct Case {
        const char* what;
        uint32_t tempo_us; // 0: the default
        uint64_t sample;
    };
    const Case cases[] = {{"default tempo", 0, 11025}, {"tempo 250000 at tick 0", 250000, 5513}};
    for (const Case& c : cases) {
        SmfWriter smf;
        if (c.tempo_us) smf_tempo(smf, 0, c.tempo_us);
        smf_note_on(smf, 96, 0, 60, 100);
        const FxSong song = Read(MidiOf(smf));
        ASSERT_EQ(song.events.size(), 1u) << c.what; // the tempo is no event of its own
        EXPECT_EQ(song.events[0].sample_position, c.sample) << c.what;
        EXPECT_EQ(song.end_position, c.sample + 1) << c.what;
    }
}

TEST(KestrelMidi, TracksMergeByTickThenFileOrderAndTheLongestEnds) {
    // Two tracks of a format-1 file: running status, a marker that keeps it, a tempo change
    // in the second track that times both.
    const Bytes first = {0x00, 0x90, 60,   100,  0x60, 61, 100, // running status
                         0x00, 0xFE, 0x03, 0x01, 0x07,          // marker 7
                         0x00, 62,   100,                       // still running after it
                         0x00, 0xFF, 0x2F, 0x00};
    // This track has no end-of-track event. Its second delta is a two-byte quantity, 1 x 128 + 64
    // = 192 ticks, or two quarters at the new 0.25 s: another 11025 samples after tick 96. At the
    // default tempo it would be 22050.
    const Bytes second = {0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, // tempo 250000 at tick 96
                          0x81, 0x40, 0xC1, 0x05};                  // tick 96 + 192
    // At tick 96 the first track's note, marker and note come out in file order, and the tempo
    // change, though it shares that tick, adds no event. That leaves five.
    const FxSong song = Read(Concat({Header(1, 2, 96), Track(first), Track(second)}));
    ASSERT_EQ(song.events.size(), 5u);
    const uint8_t statuses[] = {0x90, 0x90, 0xFE, 0x90, 0xC1};
    const uint64_t samples[] = {0, 11025, 11025, 11025, 11025 + 11025};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(song.events[i].status, statuses[i]) << i;
        EXPECT_EQ(song.events[i].sample_position, samples[i]) << i;
    }
    EXPECT_EQ(song.events[2].kind, FX_EVENT_MARKER);
    EXPECT_EQ(song.events[2].data1, 7);
    EXPECT_EQ(song.events[3].data1, 62);
    EXPECT_EQ(song.end_position, 22051u); // the last event's sample + 1

    // A longer silent tail: the end follows the last delta at the last tempo.
    SmfWriter smf;
    // The only event is at sample 0, so the last-event rule alone would end the song at 1. The end
    // tick lies later, two quarters at 0.5 s, and wins with 22050.
    smf_note_on(smf, 0, 0, 60, 100);
    SmfBuildOptions options;
    options.end_tick = 192;
    EXPECT_EQ(Read(MidiOf(smf, options)).end_position, 22050u);
}

TEST(KestrelMidi, RefusesWhatItCannotFrame) {
    // A valid track body, so that a case built on it can fail only for the fault it names.
    const Bytes note = {0x00, 0x90, 60, 100};
    struct Case {
        const char* what;
        Bytes file;
        const char* why;
    };
    // The third field is a piece of the expected message, which keeps a case from passing because
    // the file was refused for some other reason. The trailing-bytes case must stay first, as
    // `cases[0]` is used again below. The two "data after" cases show that a sysex or meta status
    // does not become the running status, so the data bytes that follow have none to use.
    const Case cases[] = {
        {"trailing bytes", Concat({Header(0, 1, 96), Track(note), {0x00}}), "after the last"},
        {"short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0}, "MThd"},
        {"not MThd", Concat({{'R', 'I', 'F', 'F'}, Bytes(10, 0)}), "MThd"},
        {"header of 5", Concat({Header(0, 1, 96, 5), Bytes(5, 0)}), "header"},
        {"header past the end", Concat({{'M', 'T', 'h', 'd'}, Be32(100), Bytes(6, 0)}), "header"},
        {"format 2", Concat({Header(2, 1, 96), Track(note)}), "format"},
        {"no tracks", Header(0, 0, 96), "no tracks"},
        {"division 0", Concat({Header(0, 1, 0), Track(note)}), "division"},
        {"SMPTE division", Concat({Header(0, 1, -6000), Track(note)}), "division"},
        {"a track missing", Concat({Header(1, 2, 96), Track(note)}), "missing"},
        {"short track", Concat({Header(0, 1, 96), Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9}, note}),
         "past the file"},
        {"five-byte delta",
         Concat({Header(0, 1, 96), Track({0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 60, 1})}), "delta"},
        {"data without status", Concat({Header(0, 1, 96), Track({0x00, 60, 100})}),
         "without a status"},
        {"data after sysex",
         Concat({Header(0, 1, 96), Track({0x00, 0xF0, 0x01, 0xF7, 0x00, 60, 100})}),
         "without a status"},
        {"data after a meta",
         Concat({Header(0, 1, 96), Track({0x00, 0xFF, 0x01, 0x00, 0x00, 60, 100})}),
         "without a status"},
        {"data byte 0x80", Concat({Header(0, 1, 96), Track({0x00, 0x90, 60, 0x80})}), "0x80"},
        {"tempo 0", Concat({Header(0, 1, 96), Track({0x00, 0xFF, 0x51, 0x03, 0, 0, 0})}), "tempo"},
        {"status 0xF1", Concat({Header(0, 1, 96), Track({0x00, 0xF1, 0x00})}), "0xF1"},
        {"note cut by the track end", Concat({Header(0, 1, 96), Track({0x00, 0x90, 60})}),
         "past the track"},
        {"sysex past the track", Concat({Header(0, 1, 96), Track({0x00, 0xF0, 0x05, 1})}),
         "past the track"},
        {"marker past the track", Concat({Header(0, 1, 96), Track({0x00, 0xFE, 0x03, 0x04, 1})}),
         "past the track"},
    };
    for (const Case& c : cases) {
        FxSong song;
        std::string why;
        EXPECT_FALSE(fx_read_midi(c.file.data(), c.file.size(), &song, &why)) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
    // The instance is refused with them, saying so.
    const Bytes bank = BankOf({PlainTimbre(0)});
    const Bytes& trailing = cases[0].file;
    WriteLog log;
    // Creation returns only a pointer, so the reason for a refusal is read from stderr. The
    // capture has to start before the call and be collected after it.
    testing::internal::CaptureStderr();
    FxInstance* fx = fx_create_music(trailing.data(), trailing.size(), bank.data(), bank.size(),
                                     FakeChips(&log));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fx, nullptr);
    EXPECT_NE(said.find("after the last track"), std::string::npos) << said;
}

TEST(KestrelRender, ChipsAveragedToTheOutputRateAtTheGain) {
    // The note lasts 11025 samples, far more than the 110 frames rendered on this instance before
    // the end, so the track cannot run out midway. Chip 2 puts out 0 here, yet both sides are
    // expected to be equal: music plays chip 1 on left and right.
    SmfWriter smf;
    smf_note(smf, 0, 96, 0, 60, 100);
    WriteLog log;
    FxPtr fx = RecordedMusic(MidiOf(smf), BankOf({PlainTimbre(0)}), &log, 1000);
    std::vector<int16_t> buffer(2 * 100, 30000);
    fx_render_music(fx.get(), buffer.data(), 100, 16384);
    // 1000 x 16384 / 32767 = 500 added to 30000, saturating at 32767.
    for (int16_t s : buffer)
        ASSERT_EQ(s, 30500);
    // This call replaces the buffer instead of adding to it: the 30500 left by the first render is
    // gone and only the chip's 1000 remains.
    fx_render_music_alone(fx.get(), buffer.data(), 100, 40000); // gains above full are full
    for (int16_t s : buffer)
        ASSERT_EQ(s, 1000);
    // 32000 + 1000 = 33000 does not fit in 16 bits. It has to stop at 32767; wrapping would turn
    // it into -32536, a loud click.
    std::vector<int16_t> full(2 * 10, 32000);
    fx_render_music(fx.get(), full.data(), 10, 32767);
    for (int16_t s : full)
        ASSERT_EQ(s, 32767);
}

// Counts its samples: 0, 1, 2, ... on each chip.
class RampChip final : public FmChip {
  public:
    void reset() override {}
    void write(uint8_t, uint8_t) override {}
    int32_t generate() override { return next_++; }
    // Equals the number of samples taken so far, and is public so that a test can check how far
    // the chip has run.
    int32_t next_ = 0;
};

TEST(KestrelRender, ChipRunsAtItsOwnRateAveragedPerFrame) {
    const Bytes bank = BankOf({PlainTimbre(0)});
    // Borrowed pointers: the instance owns the chips, so these are good only while `fx` lives. The
    // vector is declared before `fx` and so outlives it, along with the factory's reference to it.
    std::vector<RampChip*> chips;
    FxPtr fx(fx_create_effects(bank.data(), bank.size(), [&chips]() -> std::unique_ptr<FmChip> {
        auto chip = std::make_unique<RampChip>();
        chips.push_back(chip.get());
        return chip;
    }));
    ASSERT_TRUE(fx);
    std::vector<int16_t> buffer(2 * 4);
    // The averages drop their fraction: samples 0 and 1 give 0, 2 and 3 give 2, 4 and 5 give 4,
    // and 6, 7 and 8 give 7.
    fx_render_effects(fx.get(), buffer.data(), 4, 32767);
    // 49715 chip samples to 22050 frames: two, two, two, then three of them.
    EXPECT_EQ(buffer, (std::vector<int16_t>{0, 0, 2, 2, 4, 4, 7, 7}));
    std::vector<int16_t> second(2 * (22050 - 4));
    // With the first 4 frames this makes exactly one second, so the chips must have advanced by
    // their full rate. That holds only if the fraction of a chip sample is carried from one call
    // to the next, and if a gain of 0 still runs the chips.
    fx_render_effects(fx.get(), second.data(), 22050 - 4, 0);
    EXPECT_EQ(chips[0]->next_, int32_t(FM_CHIP_RATE_HZ));
    EXPECT_EQ(chips[1]->next_, int32_t(FM_CHIP_RATE_HZ));
}

TEST(KestrelRender, TrackEndsReleasingItsVoicesAndKeepsTheRestOfTheBuffer) {
    // The note is never switched off in the file, so a silent voice at the end can only come from
    // the track's end. The first marker falls at sample 5513, inside the first 6000 frames, and
    // the second at 11025, the last frame played.
    SmfWriter smf;
    smf_note_on(smf, 0, 0, 60, 100);
    smf_marker(smf, 48, 5);
    smf_marker(smf, 96, 9);
    WriteLog log;
    FxPtr fx = RecordedMusic(MidiOf(smf), BankOf({PlainTimbre(0)}), &log, 1000);
    ASSERT_EQ(fx->end_position, 11026u);
    EXPECT_EQ(fx_marker(fx.get()), 0u);
    std::vector<int16_t> buffer(2 * 6000, 7);
    fx_render_music_alone(fx.get(), buffer.data(), 6000, 32767);
    EXPECT_EQ(fx_marker(fx.get()), 5u);
    EXPECT_FALSE(fx_is_finished(fx.get()));
    EXPECT_TRUE(fx->voices[0].active);

    // The 7s mark untouched frames. A played frame becomes 7 + 1000, so the exact frame where the
    // mixing stops can be seen.
    std::fill(buffer.begin(), buffer.end(), 7);
    fx_render_music(fx.get(), buffer.data(), 6000, 32767);
    EXPECT_EQ(fx_marker(fx.get()), 9u);
    EXPECT_TRUE(fx_is_finished(fx.get()));
    EXPECT_FALSE(fx->voices[0].active);
    // 11026 - 6000 frames played; the rest is as it was.
    EXPECT_EQ(buffer[2 * 5025], 1007);
    EXPECT_EQ(buffer[2 * 5026], 7);
    EXPECT_EQ(buffer.back(), 7);

    // Rendering a finished instance is allowed and adds nothing. The queries below also accept a
    // null instance, which counts as finished with marker 0.
    std::fill(buffer.begin(), buffer.end(), 7);
    fx_render_music(fx.get(), buffer.data(), 6000, 32767);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_TRUE(fx_is_finished(nullptr));
    EXPECT_EQ(fx_marker(nullptr), 0u);
}

TEST(KestrelRender, DriverTickRunsSixtyTimesASecond) {
    FmTimbre wobble = PlainTimbre(0);
    // With a speed of 1 the phase goes up by one a tick and so counts the ticks; 60 is well below
    // 256, where it wraps. A tick is 367.5 frames, not a whole number, so the rate is checked over
    // a full second.
    wobble.vibrato_speed = 1;
    wobble.vibrato_depth = 16;
    WriteLog log;
    FxPtr fx = RecordedEffects(BankOf({wobble}), &log);
    fx_note_on(fx.get(), 1, 60, 100);
    std::vector<int16_t> buffer(2 * 22050);
    fx_render_effects(fx.get(), buffer.data(), 22050, 32767);
    EXPECT_EQ(fx->voices[0].vibrato_phase, 60);
    EXPECT_EQ(fx->position, 22050u);
}

TEST(KestrelRender, EffectInstanceIsStereoFromBothChips) {
    WriteLog log;
    const Bytes bank = BankOf({PlainTimbre(0)});
    // Unlike music, the two sides differ: chip 1 is heard on the left and chip 2 on the right. The
    // fake chips sound without a note, and full gain leaves their values as they are.
    FxPtr fx(fx_create_effects(bank.data(), bank.size(), FakeChips(&log, 300, -200)));
    std::vector<int16_t> buffer(2 * 4);
    fx_render_effects(fx.get(), buffer.data(), 4, 32767);
    EXPECT_EQ(buffer, (std::vector<int16_t>{300, -200, 300, -200, 300, -200, 300, -200}));
}

// A bank whose programs cover every effect's, so each effect's notes are plain records.
Bytes EffectBank() {
    std::vector<FmTimbre> timbres;
    for (int p = 0; p < 128; ++p)
        timbres.push_back(PlainTimbre(uint8_t(p)));
    return BankOf(timbres);
}

TEST(KestrelEffects, SweepStepsEverySixTicksThenEnds) {
    WriteLog log;
    FxPtr fx = RecordedEffects(EffectBank(), &log);
    // The arguments after the effect number are volume, pan, owner and priority.
    ASSERT_TRUE(fx_start_effect(fx.get(), 18, 100, 64, 1, 0));
    const FxEffectSlot* slot = nullptr;
    for (const FxEffectSlot& s : fx->slots)
        if (s.playing) slot = &s;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot - fx->slots, FX_EFFECT_SLOTS - 1); // the highest idle slot
    EXPECT_EQ(slot->channel, 1);
    std::vector<int> notes = {slot->note};
    int ticks = 0;
    // The limit keeps a script that never ends from hanging the test. Ticks are counted before the
    // note is compared, so the first change is seen at tick 6, and `playing` is checked again
    // because the last tick ends the slot and its note no longer counts. The notes from 84 down to
    // 57 make 28, at 6 ticks 168 in all.
    while (slot->playing && ticks < 1000) {
        fx_tick_effects(fx.get());
        ++ticks;
        if (slot->playing && slot->note != notes.back()) {
            EXPECT_EQ(ticks % 6, 0) << "note " << int(slot->note);
            notes.push_back(slot->note);
        }
    }
    ASSERT_EQ(notes.size(), 28u);
    EXPECT_EQ(notes.front(), 84);
    EXPECT_EQ(notes.back(), 57);
    EXPECT_EQ(ticks, 28 * 6);
    for (const FxVoice& v : fx->voices)
        EXPECT_FALSE(v.active);
}

TEST(KestrelEffects, HeldAndRepeatedEffectsKeepPlaying) {
    WriteLog log;
    FxPtr fx = RecordedEffects(EffectBank(), &log);
    ASSERT_TRUE(fx_start_effect(fx.get(), 11, 100, 64, 1, 0)); // hold
    ASSERT_TRUE(fx_start_effect(fx.get(), 14, 100, 64, 2, 0)); // repeat
    ASSERT_TRUE(fx_start_effect(fx.get(), 1, 100, 64, 3, 0));  // plain, 60 ticks
    // Ten times the length of the plain effect, so only the held and the repeated one can still be
    // playing.
    for (int t = 0; t < 600; ++t)
        fx_tick_effects(fx.get());
    int playing = 0;
    for (const FxEffectSlot& s : fx->slots)
        playing += s.playing;
    EXPECT_EQ(playing, 2);
    fx_all_effects_off(fx.get());
    for (const FxEffectSlot& s : fx->slots)
        EXPECT_FALSE(s.playing);
    for (const FxVoice& v : fx->voices)
        EXPECT_FALSE(v.active);
    // Effect numbers start at 1, entry 0 of the table being effect 1, so 0 is refused just as 37
    // is.
    EXPECT_EQ(fx_start_effect(fx.get(), 0, 100, 64, 1, 0), 0);
    EXPECT_EQ(fx_start_effect(fx.get(), 37, 100, 64, 1, 0), 0);
}

TEST(KestrelEffects, SameOwnerRestartsOnItsChannel) {
    WriteLog log;
    FxPtr fx = RecordedEffects(EffectBank(), &log);
    // The same effect for two owners takes two slots: it is the owner, not the effect number, that
    // decides whether a start replaces a playing one.
    ASSERT_TRUE(fx_start_effect(fx.get(), 5, 100, 64, 7, 0));
    ASSERT_TRUE(fx_start_effect(fx.get(), 5, 100, 64, 3, 0));
    const FxEffectSlot* owner3 = nullptr;
    for (const FxEffectSlot& s : fx->slots)
        if (s.playing && s.owner == 3) owner3 = &s;
    ASSERT_NE(owner3, nullptr);
    const uint8_t channel = owner3->channel;
    // The restart must keep the age too. Stealing picks the oldest effect, so a new age would move
    // this owner to the back of that order.
    const uint64_t age = owner3->age;
    ASSERT_TRUE(fx_start_effect(fx.get(), 6, 300, -5, 3, 0)); // volume and pan clamped
    int playing = 0;
    for (const FxEffectSlot& s : fx->slots)
        playing += s.playing;
    EXPECT_EQ(playing, 2);
    EXPECT_EQ(owner3->channel, channel);
    EXPECT_EQ(owner3->age, age);
    EXPECT_EQ(owner3->script, &fx_effect_table[5]);
    EXPECT_EQ(owner3->volume, 127);
    EXPECT_EQ(owner3->pan, 0);
}

TEST(KestrelEffects, FullChannelsStealTheOldestOfNoHigherPriority) {
    WriteLog log;
    FxPtr fx = RecordedEffects(EffectBank(), &log);
    // Effect 11 holds, so none of the eight ends by itself and the channels stay full. Owner 0
    // gets priority 5, the others 0.
    for (uint32_t owner = 0; owner < 8; ++owner)
        ASSERT_TRUE(fx_start_effect(fx.get(), 11, 100, 64, owner, owner == 0 ? 5 : 0));
    // Owner 0 is the oldest but outranks the newcomer: owner 1 loses its channel.
    ASSERT_TRUE(fx_start_effect(fx.get(), 12, 100, 64, 20, 0));
    // Owner 1 has the newcomer's own priority, which is enough to lose its channel. It was the
    // second to start and had channel 2, so that is where owner 20 must turn up, with the total
    // still at eight.
    std::vector<uint32_t> owners;
    uint8_t channel_of_20 = 0;
    for (const FxEffectSlot& s : fx->slots) {
        if (!s.playing) continue;
        owners.push_back(s.owner);
        if (s.owner == 20) channel_of_20 = s.channel;
    }
    EXPECT_EQ(owners.size(), 8u);
    EXPECT_EQ(std::count(owners.begin(), owners.end(), 1u), 0);
    EXPECT_EQ(channel_of_20, 2);
    // Every playing effect outranks a priority -1 effect: nothing gives way.
    EXPECT_EQ(fx_start_effect(fx.get(), 12, 100, 64, 21, -1), 0);
}

} // namespace
