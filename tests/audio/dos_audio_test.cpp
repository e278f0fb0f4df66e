// The DOS music front end over the real FM driver: the files it needs and what it says without
// them, the requested track followed by polling (a repeat changes nothing, an end reports done,
// intro mode keeps only the intro track), the volume settings as gains, and the effects.
// Full mode opens the game mixer device on SDL's disk driver; the tests hold the front end's
// device lock so that only their own calls of the mixing function move the music.
#include "tests/audio/audio_fixture.h"

#include "audio/audio_services.h"
#include "audio/dos_audio.h"
#include "tools/writers/fm_bank_writer.h"
#include "tools/writers/packet_writer.h"
#include "tools/writers/smf_writer.h"

#include <array>
#include <filesystem>
#include <memory>

namespace {

// The packet holds tracks 0 to 20, so 20 is the highest request that can play.
constexpr int kTracks = 21;
// Track 6 is present in the packet but isn't a MIDI file, so it unpacks and then fails to parse.
constexpr int kBrokenTrack = 6;
// With entries 0 to 20 in the packet, 30 has none, so this request already fails at the decoding
// step.
constexpr int kMissingTrack = 30;

// Track n carries the cue value n from its start, so the position tells the tracks apart; it
// plays one note for half a beat (a quarter of a second).
Bytes Track(int track) {
    if (track == kBrokenTrack) return {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'};
    SmfWriter smf;
    smf_marker(smf, 0, uint8_t(track));
    smf_program(smf, 0, 0, 1);
    // The pitch is kept between 60 and 71 by the remainder: track 5 plays 65, and track 20 plays
    // 68.
    smf_note(smf, 0, 48, 0, 60 + track % 12, 120);
    Bytes out;
    // A fatal ASSERT needs a function returning void, so the builders that return bytes check with
    // EXPECT and carry on.
    EXPECT_TRUE(smf_build(smf, &out));
    return out;
}

Bytes MusicFile() {
    PacketWriter packet;
    // Entries are added in track order, so an entry's index in the packet is its track number. The
    // broken one is added too, or the later tracks would move down by one.
    for (int track = 0; track < kTracks; ++track)
        packet_add_lzw(packet, Track(track));
    Bytes out;
    EXPECT_TRUE(packet_build(packet, &out));
    return out;
}

// A plain tone for the tune (program 1) and the two effects the tests start (7 and 8 play
// programs 8 and 9).
Bytes Bank() {
    std::vector<FmTimbre> timbres;
    for (uint8_t program : {1, 8, 9}) {
        FmTimbre t;
        t.program = program;
        t.modulator = {0x21, 0x20, 0xF2, 0x24, 0x00};
        t.carrier = {0x21, 0x00, 0xF2, 0x24, 0x00};
        t.feedback_connection = 0x06;
        t.carrier_sensitivity = 7;
        timbres.push_back(t);
    }
    Bytes out;
    EXPECT_TRUE(fm_bank_bytes(timbres, &out));
    return out;
}

// The bank has to be the second entry, index 1; a short stored entry fills index 0. A packet
// without that second entry is the "Unable to decode" case below.
Bytes TimbreFile(const Bytes& bank) {
    PacketWriter packet;
    packet_add_stored(packet, {'T', 'I', 'M'});
    packet_add_lzw(packet, bank);
    Bytes out;
    EXPECT_TRUE(packet_build(packet, &out));
    return out;
}

bool Put(const std::string& path, const Bytes& bytes) {
    return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The key-on state of the melodic voices, from the register writes of the effect driver's chips.
struct KeyState {
    // One slot for each register from 0xB0 to 0xB8, holding the last value written there.
    // Zero-filled, so no voice counts as keyed before its first write.
    std::array<int, 9> block{};
    int keyed() const {
        int n = 0;
        for (int b : block)
            n += (b & 0x20) != 0;
        return n;
    }
};

// A silent chip that only records key writes. The state is shared, so the test can still read it
// after handing the chips to the driver, and several chips would write to the same nine slots.
class KeyChip final : public FmChip {
  public:
    explicit KeyChip(std::shared_ptr<KeyState> keys) : keys_(std::move(keys)) {}
    // The recorded keys are kept over a reset, so the count falls only when the driver writes a
    // value without the key-on bit.
    void reset() override {}
    void write(uint8_t reg, uint8_t value) override {
        if (reg >= 0xB0 && reg <= 0xB8) keys_->block[size_t(reg - 0xB0)] = value;
    }
    int32_t generate() override { return 0; }

  private:
    std::shared_ptr<KeyState> keys_;
};

// The front end is driven through process-wide variables, so they are put back both before and
// after each test. Tests call Start, set a request, then alternate Poll, which acts on it, with
// Mix or IntroMix, which moves the music forward.
class DosAudioTest : public DiskAudioTest {
  protected:
    void SetUp() override {
        DiskAudioTest::SetUp();
        ResetState();
    }
    void TearDown() override {
        // The lock is given up before the stop, because stopping closes the device whose callback
        // waits for it, and the front end no longer hands out the lock afterwards.
        if (held_) win32_leave_critical_section(held_);
        held_ = nullptr;
        StopDosAudio();
        // Done only after the stop, so the chip factory isn't replaced while the front end is
        // still running.
        ResetState();
        DiskAudioTest::TearDown();
    }
    static void ResetState() {
        // -1 means no track is requested, and the volumes of 20 are the top of the curve, a gain
        // of 32767.
        nMusicTrack = -1;
        sMusicDone = 1;
        nMusicVolume = 20;
        nSFXVolume = 20;
        nAfterburnerSound = 0;
        dos_audio_set_chip_factory({});
    }
    void WriteData(const std::string& folder = "GAMEDAT/") {
        ASSERT_TRUE(Put(data_ / (folder + "MUSIC.MID"), MusicFile()));
        ASSERT_TRUE(Put(data_ / (folder + "SKYRLDR.TIM"), TimbreFile(Bank())));
    }
    // Starts with the messages caught; in full mode the device's callback is then held off.
    int Start(int full) {
        testing::internal::CaptureStderr();
        const int started = StartDosAudio(full);
        said_ = testing::internal::GetCapturedStderr();
        // Only full mode has a device lock. It stays entered after the return, and held_ tells
        // TearDown to leave it.
        if (started && full) {
            held_ = dos_audio_device_lock();
            EXPECT_NE(held_, nullptr);
            if (held_) win32_enter_critical_section(held_);
        }
        return started;
    }
    // One poll with its messages caught.
    std::string Poll() {
        testing::internal::CaptureStderr();
        UpdateDosMusic();
        return testing::internal::GetCapturedStderr();
    }
    // `buffers` device buffers through the full mode's mixing function.
    std::vector<int16_t> Mix(int buffers = 1) {
        std::vector<int16_t> out;
        for (int i = 0; i < buffers; ++i) {
            // The buffer starts at 1234 rather than 0, so a mixing function that added to old
            // contents instead of clearing them would show up as a peak.
            std::vector<int16_t> buffer(GAME_MIXER_FRAMES * 2, 1234);
            DosAudioCallback(reinterpret_cast<uint8_t*>(buffer.data()),
                             int(buffer.size() * sizeof(int16_t)));
            out.insert(out.end(), buffer.begin(), buffer.end());
        }
        return out;
    }
    // Intro mode's share of one device buffer, added to `fill`.
    std::vector<int16_t> IntroMix(int16_t fill = 0) {
        std::vector<int16_t> buffer(GAME_MIXER_FRAMES * 2, fill);
        MixDosMusic(reinterpret_cast<uint8_t*>(buffer.data()),
                    int(buffer.size() * sizeof(int16_t)));
        return buffer;
    }
    // Measures the largest distance from `around`, which lets music added to a filled buffer be
    // judged: with around 100, samples of 700 and -450 give 600 and 550, so the peak is 600. The
    // subtraction is done in int, so -32768 doesn't overflow.
    static int Peak(const std::vector<int16_t>& samples, int16_t around = 0) {
        int peak = 0;
        for (int16_t s : samples)
            peak = std::max(peak, std::abs(int(s) - around));
        return peak;
    }

    // Declared before cd_, which is initialised from its path. Members are destroyed in reverse,
    // so cd_ goes before the folder it entered.
    TempDir data_;
    ScopedChdir cd_{data_.path()};
    std::string said_;
    Win32LockSlot* held_ = nullptr;
};

TEST_F(DosAudioTest, MissingOrBrokenFilesAreReportedAndLeaveItStopped) {
    enum Files { none, music_only, no_bank_entry, short_bank };
    struct Case {
        Files files;
        int full;
        const char* said;
    } const cases[] = {
        {none, 1, "Unable to load GAMEDAT/MUSIC.MID.\n"},
        {none, 0, "Unable to load GAMEDAT/MUSIC.MID.\n"},
        {music_only, 1, "Unable to load GAMEDAT/SKYRLDR.TIM.\n"},
        {music_only, 0, "Unable to load GAMEDAT/SKYRLDR.TIM.\n"},
        {no_bank_entry, 1, "Unable to decode KestrelFX AdLib timbres.\n"},
        {no_bank_entry, 0, "Unable to decode KestrelFX AdLib timbres.\n"},
        {short_bank, 1, "Unable to initialize DOS AdLib sound effects.\n"},
    };
    for (const Case& c : cases) {
        // Each case begins without the folder, so files left by the case before can't hide a
        // missing one.
        std::filesystem::remove_all(data_ / "GAMEDAT");
        if (c.files != none) {
            ASSERT_TRUE(Put(data_ / "GAMEDAT/MUSIC.MID", MusicFile()));
        }
        if (c.files == no_bank_entry) {
            PacketWriter one;
            // The bank itself is valid but sits at index 0, so the lookup of the second entry
            // finds nothing.
            packet_add_stored(one, Bank());
            Bytes file;
            ASSERT_TRUE(packet_build(one, &file));
            ASSERT_TRUE(Put(data_ / "GAMEDAT/SKYRLDR.TIM", file));
        }
        if (c.files == short_bank) {
            ASSERT_TRUE(Put(data_ / "GAMEDAT/SKYRLDR.TIM", TimbreFile(Bytes(10, 1))));
        }
        EXPECT_EQ(Start(c.full), 0) << c.said;
        EXPECT_NE(said_.find(c.said), std::string::npos) << said_;
        EXPECT_EQ(said_.find("enabled"), std::string::npos) << said_;
        EXPECT_EQ(game_mixer_is_open(), 0) << c.said;
        EXPECT_EQ(GetDosMusicPosition(), -1) << c.said;
        EXPECT_EQ(StartDosSoundEffect(1, 127, 64, 0, 0), 0) << c.said;
        // Track 19 exists in the music file, so the request is left alone because the front end is
        // stopped, not because the track is bad.
        nMusicTrack = 19;
        EXPECT_EQ(Poll(), "") << c.said;
        EXPECT_EQ(nMusicTrack, 19) << "a stopped front end leaves the request alone";
        // Withdrawn again so that the next case doesn't start with a pending request.
        nMusicTrack = -1;
    }
}

TEST_F(DosAudioTest, TheFilesMayLieInTheWorkingFolder) {
    WriteData("");
    ASSERT_EQ(Start(0), 1) << said_;
    EXPECT_EQ(said_, "KestrelFX intro music enabled.\n");
    // The second call returns 1 without printing, which shows that it doesn't go through the start
    // again.
    EXPECT_EQ(Start(0), 1) << "a second start is taken as done";
    EXPECT_EQ(said_, "");
}

TEST_F(DosAudioTest, FullModeFollowsTheRequestedTrackToItsEnd) {
    WriteData();
    ASSERT_EQ(Start(1), 1) << said_;
    EXPECT_NE(said_.find("DOS KestrelFX/AdLib audio enabled.\n"), std::string::npos) << said_;
    EXPECT_EQ(game_mixer_is_open(), 1);
    EXPECT_EQ(GetDosMusicPosition(), -1);

    // Setting the variable only asks for the track; the poll builds its driver, and the first
    // mixed buffer moves it to its cue.
    nMusicTrack = 5;
    EXPECT_EQ(Poll(), "");
    EXPECT_EQ(dos_audio_playing_track(), 5);
    EXPECT_EQ(sMusicDone, 0);
    EXPECT_EQ(GetDosMusicPosition(), 0) << "no cue before the first frame";
    EXPECT_GT(Peak(Mix()), 500);
    EXPECT_EQ(GetDosMusicPosition(), 5);
    EXPECT_EQ(IntroMix(100), std::vector<int16_t>(GAME_MIXER_FRAMES * 2, 100))
        << "the library's mix gets no FM music in full mode";

    // The same request again keeps the playing driver: a new one would start at cue 0.
    nMusicTrack = 5;
    Poll();
    EXPECT_EQ(GetDosMusicPosition(), 5);
    EXPECT_EQ(sMusicDone, 0);

    int buffers = 0;
    // One buffer was already mixed above, so three more passes make the four that the track lasts.
    // The limit of 20 keeps a track that never ends from hanging the test.
    while (sMusicDone == 0 && buffers < 20) {
        Mix();
        Poll();
        ++buffers;
    }
    EXPECT_EQ(buffers, 3) << "a quarter second and the release are four buffers";
    EXPECT_EQ(sMusicDone, 1);
    EXPECT_EQ(nMusicTrack, -1);
    EXPECT_EQ(dos_audio_playing_track(), -1);
    EXPECT_EQ(GetDosMusicPosition(), -1);
    EXPECT_EQ(Peak(Mix(2)), 0) << "silence once the track is gone";
}

TEST_F(DosAudioTest, ANewerRequestReplacesTheTrackAndMinusOneStopsIt) {
    WriteData();
    ASSERT_EQ(Start(1), 1) << said_;
    nMusicTrack = 5;
    Poll();
    Mix();
    // Track 5 has been mixed for only one of its four buffers, so this request replaces a track
    // that is still playing.
    nMusicTrack = 20;
    Poll();
    EXPECT_EQ(dos_audio_playing_track(), 20);
    Mix();
    EXPECT_EQ(GetDosMusicPosition(), 20);
    nMusicTrack = -1;
    Poll();
    EXPECT_EQ(sMusicDone, 1);
    EXPECT_EQ(GetDosMusicPosition(), -1);

    // A track that ends while another is already asked for hands over to it.
    nMusicTrack = 5;
    Poll();
    // Four buffers take track 5 to its end with no poll in between, so the next poll meets the end
    // and the new request together. It must not reset the request to -1, as it does when a track
    // ends with nothing else asked for.
    Mix(4);
    nMusicTrack = 7;
    Poll();
    EXPECT_EQ(nMusicTrack, 7);
    EXPECT_EQ(dos_audio_playing_track(), 7);
    EXPECT_EQ(sMusicDone, 0);
}

TEST_F(DosAudioTest, TracksThatFailAreReportedAndCountAsDone) {
    WriteData();
    ASSERT_EQ(Start(1), 1) << said_;
    struct Case {
        int track;
        const char* said;
    } const cases[] = {
        {kMissingTrack, "Unable to decode KestrelFX music track 30.\n"},
        {kBrokenTrack, "Unable to parse KestrelFX music track 6.\n"},
    };
    for (const Case& c : cases) {
        // Cleared first, so the 1 expected below can only come from the failed request.
        sMusicDone = 0;
        nMusicTrack = c.track;
        const std::string said = Poll();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(nMusicTrack, -1) << c.track;
        EXPECT_EQ(sMusicDone, 1) << c.track;
        EXPECT_EQ(GetDosMusicPosition(), -1) << c.track;
    }
}

TEST_F(DosAudioTest, IntroModePlaysOnlyTheIntroTrackIntoTheLibrarysMix) {
    WriteData();
    ASSERT_EQ(Start(0), 1) << said_;
    EXPECT_EQ(said_, "KestrelFX intro music enabled.\n");
    EXPECT_EQ(game_mixer_is_open(), 0) << "intro mode mixes into the library's device";
    EXPECT_EQ(dos_audio_device_lock(), nullptr);
    EXPECT_EQ(StartDosSoundEffect(1, 127, 64, 0, 0), 0) << "no effects in intro mode";

    nMusicTrack = 5;
    Poll();
    EXPECT_EQ(GetDosMusicPosition(), -1);
    EXPECT_EQ(nMusicTrack, 5) << "the request is the library's to serve";

    nMusicTrack = DOS_INTRO_TRACK;
    Poll();
    // Intro mode adds to what the buffer already holds, so the peak is measured around the fill of
    // 100, not around zero.
    const std::vector<int16_t> mixed = IntroMix(100);
    EXPECT_GT(Peak(mixed, 100), 500);
    EXPECT_EQ(GetDosMusicPosition(), DOS_INTRO_TRACK);

    nMusicTrack = 20;
    Poll();
    EXPECT_EQ(GetDosMusicPosition(), -1) << "the intro music is dropped at the next poll";
    // With the music dropped, the buffer must come back exactly as filled, neither cleared nor
    // changed.
    EXPECT_EQ(IntroMix(100), std::vector<int16_t>(GAME_MIXER_FRAMES * 2, 100));
}

TEST_F(DosAudioTest, VolumeSettingsBecomeDriverGains) {
    // The products are cut to whole numbers, not rounded: a level of 40000 gives 20479.375 and so
    // 20479.
    struct Case {
        int setting, gain;
    } const cases[] = {// Every step of the curve, level x 32767 / 64000 worked out by hand.
                       {0, 0},
                       {2, 20479},
                       {4, 25599},
                       {6, 28159},
                       {8, 30719},
                       {10, 31231},
                       {12, 31487},
                       {14, 31743},
                       {16, 32255},
                       {18, 32511},
                       {20, 32767},
                       // Odd settings take the step below; out of range ends at the curve's ends.
                       {11, 31231},
                       {1, 0},
                       {-1, 0},
                       {-9, 0},
                       {40, 32767}};
    for (const Case& c : cases)
        EXPECT_EQ(dos_volume_gain(c.setting), c.gain) << c.setting;

    WriteData();
    ASSERT_EQ(Start(0), 1) << said_;
    EXPECT_EQ(dos_audio_gains().music, 32767);
    EXPECT_EQ(dos_audio_gains().effects, 32767);
    nMusicVolume = 10;
    nSFXVolume = 4;
    EXPECT_EQ(dos_audio_gains().music, 32767) << "converted at the next poll";
    // The settings are plain variables, and the poll is what converts them: 10 becomes 31231 and 4
    // becomes 25599.
    Poll();
    EXPECT_EQ(dos_audio_gains().music, 31231);
    EXPECT_EQ(dos_audio_gains().effects, 25599);

    // The gain is what the music is mixed at: setting 0 mutes it.
    nMusicTrack = DOS_INTRO_TRACK;
    nMusicVolume = 0;
    Poll();
    EXPECT_EQ(IntroMix(), std::vector<int16_t>(GAME_MIXER_FRAMES * 2, 0));
    // The cue has still been reached, so a zero gain silences the output without holding back the
    // track.
    EXPECT_EQ(GetDosMusicPosition(), DOS_INTRO_TRACK) << "muted, yet playing";
}

TEST_F(DosAudioTest, EffectEightAlternatesOwnersSoTwoCanSound) {
    WriteData();
    auto keys = std::make_shared<KeyState>();
    // Set before the start, so the effect driver is built on the recording chips. No track is
    // requested in this test, so the keys counted come from effects alone.
    dos_audio_set_chip_factory([keys] { return std::make_unique<KeyChip>(keys); });
    ASSERT_EQ(Start(1), 1) << said_;
    // Any other effect started twice for one owner takes over its own slot.
    EXPECT_NE(StartDosSoundEffect(7, 127, 64, 3, 0), 0);
    EXPECT_NE(StartDosSoundEffect(7, 127, 64, 3, 0), 0);
    // Both calls pass the same arguments, so the second reuses the first one's slot and one voice
    // stays keyed, not two.
    EXPECT_EQ(keys->keyed(), 1);
    StopDosSoundEffects();
    EXPECT_EQ(keys->keyed(), 0);

    EXPECT_NE(StartDosSoundEffect(DOS_SHARED_EFFECT, 127, 64, 3, 0), 0);
    EXPECT_NE(StartDosSoundEffect(DOS_SHARED_EFFECT, 127, 64, 3, 0), 0);
    EXPECT_EQ(keys->keyed(), 2) << "owners 0x40 and 0x41 each have a slot";
    EXPECT_NE(StartDosSoundEffect(DOS_SHARED_EFFECT, 127, 64, 3, 0), 0);
    EXPECT_EQ(keys->keyed(), 2) << "the third takes over 0x40's slot";

    // Set by hand to show that stopping the effects clears this flag as well as releasing the
    // keys.
    nAfterburnerSound = 1;
    StopDosSoundEffects();
    EXPECT_EQ(nAfterburnerSound, 0);
    EXPECT_EQ(keys->keyed(), 0);
}

TEST_F(DosAudioTest, EffectsAreMixedAtTheEffectGain) {
    WriteData();
    ASSERT_EQ(Start(1), 1) << said_;
    EXPECT_EQ(Peak(Mix()), 0) << "the buffer is cleared first";
    ASSERT_NE(StartDosSoundEffect(7, 127, 64, 3, 0), 0);
    EXPECT_GT(Peak(Mix()), 500);
    // The first effect is stopped before the gain changes, so the last check hears only an effect
    // started at gain 0.
    StopDosSoundEffects();
    nSFXVolume = 0;
    // Applies the new setting directly, without a music poll.
    UpdateDosVolumes();
    ASSERT_NE(StartDosSoundEffect(7, 127, 64, 3, 0), 0);
    // The start above was accepted, so this silence comes from the gain and not from a refused
    // effect.
    EXPECT_EQ(Peak(Mix()), 0);
}

TEST_F(DosAudioTest, StopClosesTheDeviceAndForgetsEverything) {
    WriteData();
    ASSERT_EQ(Start(1), 1) << said_;
    nMusicTrack = 5;
    Poll();
    win32_leave_critical_section(held_);
    // Cleared so that TearDown doesn't leave the same lock a second time.
    held_ = nullptr;
    StopDosAudio();
    EXPECT_EQ(game_mixer_is_open(), 0);
    EXPECT_EQ(GetDosMusicPosition(), -1);
    EXPECT_EQ(dos_audio_playing_track(), -1);
    EXPECT_EQ(StartDosSoundEffect(7, 127, 64, 3, 0), 0);
    EXPECT_EQ(dos_audio_gains().music, 0);
    EXPECT_EQ(dos_audio_device_lock(), nullptr);

    ASSERT_EQ(Start(1), 1) << "and starts again: " << said_;
    Poll();
    // The stop leaves nMusicTrack at 5, so the first poll after the restart picks up the old
    // request without it being set again.
    EXPECT_EQ(dos_audio_playing_track(), 5);
}

} // namespace
