// The WAV effects on the real sound system: one cached sample per file, loops kept per sound,
// the VDU static's one sound, the pan words and volumes, and the missing file's exit.
#include "tests/audio/audio_fixture.h"

#include "audio/audio_services.h"
#include "audio/sound_effects.h"
#include "audio/wave_effects.h"
#include "platform/startup.h"
#include "tests/support/audio_recorder.h"
#include "tools/writers/sample_sounds.h"

#include <string>

namespace {

class WaveEffects : public DiskAudioTest {
  protected:
    void SetUp() override {
        DiskAudioTest::SetUp();
        ResetWaveEffectState();
        saved_library_ = nWin95SoundLibrary;
        nWin95SoundLibrary = 1;
        effects_set_back_ends(nullptr);
        for (int file : {0, 5, 22})
            WriteSound(file, file);
        StartSoundSystem(nullptr);
    }
    void TearDown() override {
        StopSoundSystem();
        ResetWaveEffectState();
        audio_recorder_install();
        nWin95SoundLibrary = saved_library_;
        DiskAudioTest::TearDown();
    }
    // The sample set's effect file `tone` under the name of effect file `file`, upper case as
    // on the disc.
    void WriteSound(int file, int tone) {
        char name[32];
        std::snprintf(name, sizeof name, "SFX%02d.WAV", file);
        const Bytes bytes = sample_sound_wav(tone);
        ASSERT_TRUE(WriteFile(dir_ / name, std::string(bytes.begin(), bytes.end())));
    }

    ScopedChdir here_{dir_.path()};
    int32_t saved_library_ = 1;
};

TEST_F(WaveEffects, TwoPlaysShareOneCachedSampleUntilTheFlush) {
    EXPECT_EQ(sound_system_voice_count(), WAVE_EFFECT_VOICES);
    Sound* first = playWAVE("sfx05.wav", 0, 9000);
    Sound* second = playWAVE("sfx05.wav", 0, 9000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    Sample* cached = WaveCacheSample("sfx05.wav");
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(first->sample, cached);
    EXPECT_EQ(second->sample, cached);
    EXPECT_EQ(WaveCacheSize(), 1);
    EXPECT_EQ(cached->frames, uint32_t(sample_sound_frames(5)));
    EXPECT_TRUE(sound_is_playing(first) && sound_is_playing(second));

    // The flush forgets the file: the next play reads it again, as it is now.
    FlushSoundEffects();
    EXPECT_EQ(WaveCacheSize(), 0);
    WriteSound(5, 9);
    playWAVE("sfx05.wav", 0, 9000);
    cached = WaveCacheSample("sfx05.wav");
    ASSERT_NE(cached, nullptr);
    // Its samples are file 9's, after the 44-byte header.
    ASSERT_EQ(cached->frames, uint32_t(sample_sound_frames(9)));
    const Bytes nine = sample_sound_wav(9);
    const int16_t* data = reinterpret_cast<const int16_t*>(cached->data);
    for (uint32_t i : {100u, 1000u, cached->frames - 200})
        EXPECT_EQ(data[i], int16_t(nine[44 + 2 * i] | nine[45 + 2 * i] << 8)) << i;
}

TEST_F(WaveEffects, ALoopBelongsToItsSoundAndStaysListedUntilItStops) {
    Sound* looped = playWAVE("sfx00.wav", 1, 9000);
    Sound* once = playWAVE("sfx00.wav", 0, 9000);
    ASSERT_NE(looped, nullptr);
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(WaveCacheSample("sfx00.wav")->flags & SAMPLE_LOOPING, 0u);
    EXPECT_NE(looped->flags & SOUND_LOOPING, 0u);
    EXPECT_EQ(once->flags & SOUND_LOOPING, 0u);
    EXPECT_NE(once->flags & SOUND_AUTO_DELETE, 0u);
    EXPECT_EQ(looped->flags & SOUND_AUTO_DELETE, 0u);
    EXPECT_EQ(WaveLoopingCount(), 1);

    playWAVE("sfx05.wav", 0, 9000); // the looping sound still plays: it stays listed
    EXPECT_EQ(WaveLoopingCount(), 1);
    sound_stop(looped);
    playWAVE("sfx05.wav", 0, 9000); // it has stopped: the next request lets it go
    EXPECT_EQ(WaveLoopingCount(), 0);

    playWAVE("sfx00.wav", 1, 9000);
    playWAVE("sfx05.wav", 1, 9000);
    StopWaveByName("sfx00.wav");
    EXPECT_EQ(WaveLoopingCount(), 1);
    FlushSoundEffects();
    EXPECT_EQ(WaveLoopingCount(), 0);
}

TEST_F(WaveEffects, VduStaticRestartsItsOneSoundOnlyOnceEnded) {
    PlayVduWave();
    Sound* vdu = WaveVduSound();
    ASSERT_NE(vdu, nullptr);
    EXPECT_EQ(vdu->volume, VDU_STATIC_VOLUME);
    EXPECT_TRUE(sound_is_playing(vdu));
    const uint32_t started = vdu->start_time;
    PlayVduWave(); // still playing: nothing changes
    EXPECT_EQ(WaveVduSound(), vdu);
    EXPECT_EQ(vdu->start_time, started);
    sound_stop(vdu);
    PlayVduWave();
    EXPECT_EQ(WaveVduSound(), vdu);
    EXPECT_TRUE(sound_is_playing(vdu));
    EXPECT_EQ(WaveCacheSample("SNOW"), vdu->sample);
    FlushSoundEffects();
    EXPECT_EQ(WaveVduSound(), nullptr);
}

TEST_F(WaveEffects, PanWordsAndVolumes) {
    struct Pan {
        int pan;
        int16_t word;
    };
    for (Pan p : {Pan{64, 0}, Pan{0, 0x4000}, Pan{-1, 0x4000}, Pan{-9, 0x4000},
                  Pan{127, int16_t(0x4000 - 0x7F00)}, Pan{300, int16_t(0x4000 - 0x7F00)},
                  Pan{96, int16_t(0x4000 - 96 * 256)}}) {
        Sound* sound = PlayPannedWave("sfx00.wav", 0, 32000, p.pan);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->pan, p.word) << p.pan;
        EXPECT_EQ(sound->volume, 16000) << p.pan;
    }
    // Outside a panned play no pan is forced.
    EXPECT_EQ(playWAVE("sfx00.wav", 0, 3001)->pan, 0);
    EXPECT_EQ(PlayPannedWave("sfx00.wav", 0, 3001, 64)->volume, 1500);
}

TEST_F(WaveEffects, SfxVolumeAboveTheCurveIsIgnored) {
    SetSfxVolume(64000);
    EXPECT_EQ(sound_system_get_master_volume(), 64000);
    SetSfxVolume(65000);
    EXPECT_EQ(sound_system_get_master_volume(), 64000);
    SetSfxVolume(0);
    EXPECT_EQ(sound_system_get_master_volume(), 0);
}

TEST_F(WaveEffects, WithoutTheLibraryNothingPlays) {
    nWin95SoundLibrary = 0;
    EXPECT_EQ(playWAVE("sfx00.wav", 0, 9000), nullptr);
    PlayVduWave();
    EXPECT_EQ(WaveCacheSize(), 0);
    nWin95SoundLibrary = 1;
}

// An effect file cut short anywhere in its head costs that effect only: it stays silent with a
// line naming the file, and the other effects play on.
TEST_F(WaveEffects, AFileCutShortSilencesOnlyItsEffectNamingIt) {
    const Bytes whole = sample_sound_wav(0);
    for (size_t length : {0, 3, 8, 12, 13, 20}) {
        SCOPED_TRACE(length);
        FlushSoundEffects();
        ASSERT_TRUE(WriteFile(dir_ / "SFX00.WAV",
                              std::string(whole.begin(), whole.begin() + long(length))));
        testing::internal::CaptureStderr();
        playWAVE("sfx00.wav", 0, 9000);
        playWAVE("sfx00.wav", 1, 9000);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("sfx00.wav: not a usable WAV file (" + std::to_string(length) +
                           " bytes); this effect stays silent.\n"),
                  std::string::npos)
            << log;
        Sample* cached = WaveCacheSample("sfx00.wav");
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(cached->flags & SAMPLE_READY, 0u);
        Sound* other = playWAVE("sfx05.wav", 0, 9000);
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(sound_is_playing(other));
    }
}

// A missing effect file ends the program with status 1 after a notice naming it; the VDU
// static's notice has the same form.
TEST(WaveEffectsDeath, MissingFileEndsWithStatusOneNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Missing {
        void (*play)();
        const char* said;
    };
    const Missing cases[] = {
        {[] { playWAVE("sfx07.wav", 0, 9000); },
         "Notice: playWAVE Unable to open file 'sfx07.wav'"},
        {[] { PlayVduWave(); }, "Notice: playWAVE Unable to open file 'sfx22.wav'"},
    };
    for (const Missing& m : cases) {
        TempDir empty;
        EXPECT_EXIT(
            {
                ScopedChdir here(empty.path());
                nWin95SoundLibrary = 1;
                effects_set_back_ends(nullptr);
                m.play();
            },
            testing::ExitedWithCode(1), m.said);
    }
}

} // namespace
