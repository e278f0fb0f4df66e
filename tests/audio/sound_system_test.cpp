// Sounds on voices: free voices, stealing by priority, sounds that wait in time and take over a
// voice where they would be by now, and the per-frame service. The test holds the device's
// callback off, so the DSP clock moves only when it runs the device callback itself.
#include "tests/audio/audio_fixture.h"

#include "tools/writers/sound_writer.h"

#include <initializer_list>

namespace {

// Fixture for the voice tests: it starts the sound system with 16 voices on top of the disk audio
// fixture and then takes the mixer hold, so playback moves on just where a test calls hold_->Tick.
// A typical test fills the voices with PlayMany, runs ticks and then calls sound_system_update,
// because it is that service, not the mixer, that notices ended sounds and passes their voices to
// waiting ones.
class SoundSystemTest : public DiskAudioTest {
  protected:
    void SetUp() override {
        DiskAudioTest::SetUp();
        ASSERT_EQ(sound_system_init(), 0);
        ASSERT_EQ(sound_system_set_voices(16), 16);
        hold_ = std::make_unique<MixerHold>();
    }
    void TearDown() override {
        // The hold goes before the base fixture takes the audio down, the reverse of SetUp, which
        // takes it last.
        hold_.reset();
        DiskAudioTest::TearDown();
    }

    // A mono 16-bit sample at 22050 Hz of `frames` frames of one value.
    static Sample* RawSample(uint32_t frames, int16_t value = 1000) {
        std::vector<int16_t> pcm(frames, value);
        Sample* sample = sample_new();
        EXPECT_EQ(sample_load_raw(sample, reinterpret_cast<const uint8_t*>(pcm.data()),
                                  pcm.size() * 2, 22050, 16, 1),
                  0);
        return sample;
    }

    // A looping mono 16-bit AIFF sample looping over all its frames.
    static Sample* LoopingSample(uint32_t frames) {
        // AIFF stores its samples big-endian, hence pcm16_be, where RawSample hands over the
        // int16_t bytes as they lie in memory.
        const Bytes file =
            aiff_file_looped(22050, 16, 1, pcm16_be(std::vector<int16_t>(frames, 500)), 0, frames);
        Sample* sample = sample_new();
        EXPECT_EQ(sample_load_aiff(sample, file.data(), file.size()), 0);
        EXPECT_TRUE(sample->flags & SAMPLE_LOOPING);
        return sample;
    }

    // Sets the volume before the start, so that the priority is settled when voices are dealt out.
    // The sounds come back in starting order, which lets a test name the first holder as element
    // 0.
    std::vector<Sound*> PlayMany(Sample* sample, int count, uint16_t volume = 65535) {
        std::vector<Sound*> sounds;
        for (int i = 0; i < count; ++i) {
            Sound* sound = sound_new(sample);
            sound_set_volume(sound, volume);
            EXPECT_EQ(sound_play(sound), 0);
            sounds.push_back(sound);
        }
        return sounds;
    }

    std::unique_ptr<MixerHold> hold_;
};

// One tick is one device buffer: 1470 frames, that is 1470 source frames at 22050 Hz.
constexpr uint32_t kTick = 1470;

// One short sound and 15 long ones fill all 16 voices, so the next sound has to wait. All have the
// same volume and base, so it cannot steal a voice; it gets one when the short sound, two ticks
// long, has ended.
TEST_F(SoundSystemTest, SeventeenthSoundWaitsThenTakesTheFreedVoiceWhereItWouldBeByNow) {
    Sample* short_one = RawSample(2 * kTick);
    Sample* long_one = RawSample(60 * kTick);
    Sound* first = sound_new(short_one);
    ASSERT_EQ(sound_play(first), 0);
    std::vector<Sound*> others = PlayMany(long_one, 15);
    Sound* seventeenth = sound_new(long_one);
    const uint32_t started = dsp_get_time();
    ASSERT_EQ(sound_play(seventeenth), 0);
    EXPECT_EQ(sound_system_voices_held(), 16);
    EXPECT_EQ(seventeenth->voice, -1);
    EXPECT_EQ(seventeenth->list, SoundList::waiting);
    EXPECT_TRUE(sound_is_playing(seventeenth));
    // Noted now, since the sound gives its voice up when the service stops it.
    const int freed = first->voice;

    hold_->Tick(2); // the short sound's voice reaches its end in the mixer
    EXPECT_EQ(dspv_get_flags(freed) & DSP_SLOT_PLAYING, 0u);
    EXPECT_EQ(seventeenth->voice, -1); // nothing changes hands before the service
    sound_system_update();
    EXPECT_FALSE(sound_is_playing(first));
    EXPECT_EQ(first->list, SoundList::idle);
    EXPECT_EQ(seventeenth->voice, freed);
    EXPECT_EQ(seventeenth->list, SoundList::playing);
    // The DSP clock counts device ticks, 15 to the second: 2 ticks are 2 * 22050 / 15 = 2940
    // source frames. The late sound must start that far in, as if it had played all along.
    const uint32_t elapsed_frames = (dsp_get_time() - started) * 22050 / 15;
    EXPECT_EQ(elapsed_frames, 2 * kTick);
    // The position is in bytes: 2940 frames of 16-bit mono are 5880.
    EXPECT_EQ(dspv_get_position(freed), elapsed_frames * 2);
    EXPECT_EQ(sound_system_voices_held(), 16);
}

// Volume adds its high byte to the base of 128, except that full volume counts as 256. So 65280
// gives 128 + 255 = 383 and 65535 gives 384, and that one step decides whether a voice is stolen.
TEST_F(SoundSystemTest, FullVolumeOutranksOneStepBelowByOne) {
    Sample* sample = RawSample(60 * kTick);
    Sound* quiet = sound_new(sample);
    sound_set_volume(quiet, 65280);
    Sound* loud = sound_new(sample);
    EXPECT_EQ(quiet->priority, 128u + 255u);
    EXPECT_EQ(loud->priority, 128u + 256u);

    std::vector<Sound*> holders = PlayMany(sample, 16, 65280);
    // Equal priority steals nothing: it waits.
    ASSERT_EQ(sound_play(quiet), 0);
    EXPECT_EQ(quiet->list, SoundList::waiting);
    // One more takes the voice of the first holder found at the lowest priority.
    const int voice = holders[0]->voice;
    ASSERT_EQ(sound_play(loud), 0);
    EXPECT_EQ(loud->voice, voice);
    EXPECT_EQ(holders[0]->list, SoundList::waiting);
    EXPECT_EQ(holders[0]->voice, -1);
    EXPECT_EQ(sound_system_voices_held(), 16);
}

// Priorities here are 128 plus volume / 256: 284 for the holders at 40000 and 245 for the waiting
// sound at 30000. Handovers happen inside the setters, without a service in between.
TEST_F(SoundSystemTest, PriorityChangesHandVoicesOver) {
    Sample* sample = RawSample(60 * kTick);
    std::vector<Sound*> holders = PlayMany(sample, 16, 40000);
    Sound* waiting = sound_new(sample);
    sound_set_volume(waiting, 30000);
    ASSERT_EQ(sound_play(waiting), 0);
    ASSERT_EQ(waiting->list, SoundList::waiting);

    // A holder falling below the waiting sound gives it its voice.
    const int voice = holders[5]->voice;
    // The priority falls to 128 + 3 = 131, below the waiting sound's 245.
    sound_set_volume(holders[5], 1000);
    EXPECT_EQ(waiting->voice, voice);
    EXPECT_EQ(holders[5]->list, SoundList::waiting);
    // Rising above the lowest holder takes that holder's voice back.
    sound_set_priority(holders[5], 255);
    // With base 255 the sound counts 255 + 3 = 258. The sound that replaced it, at 245, is now the
    // lowest holder, the others being at 284, so the same voice comes back.
    EXPECT_EQ(holders[5]->voice, voice);
    EXPECT_EQ(waiting->list, SoundList::waiting);
    EXPECT_EQ(sound_system_voices_held(), 16);
}

// Priority is base, plus volume / 256, plus the rate offset * 128 / 22050 for this sample, cut
// towards zero: -100 adds nothing and -22049 takes off 127. The offset itself is limited first:
// -44100 is kept as -22049, which leaves a rate of 1 Hz, and 50000 is kept as 44100, worth 256.
TEST_F(SoundSystemTest, PriorityCountsVolumeBaseAndRate) {
    Sample* sample = RawSample(kTick);
    struct Case {
        uint8_t base;
        uint16_t volume;
        int32_t rate_offset, rate_offset_kept;
        uint32_t priority;
    } const cases[] = {
        {128, 65535, 0, 0, 384},
        {128, 65534, 0, 0, 383},
        {0, 255, 0, 0, 0},
        {128, 65535, 22050, 22050, 512},
        {128, 0, -100, -100, 128},
        {128, 0, -44100, -22049, 128 - 127},
        {128, 0, 50000, 44100, 128 + 256},
    };
    for (const Case& c : cases) {
        Sound* sound = sound_init(sample, c.base);
        sound_set_volume(sound, c.volume);
        sound_set_rate(sound, c.rate_offset);
        EXPECT_EQ(sound->rate_offset, c.rate_offset_kept) << c.rate_offset;
        EXPECT_EQ(sound->priority, c.priority)
            << int(c.base) << " " << c.volume << " " << c.rate_offset;
        sound_delete(sound);
    }
}

// The sample lasts half a tick, so the mixer has finished with the voice while the sound still
// owns it. If the next sound were given that voice, the service that stops the ended sound would
// cut off the new one.
TEST_F(SoundSystemTest, AnEndedVoiceIsNotHandedOutAgainBeforeItsSoundStops) {
    Sample* short_one = RawSample(kTick / 2);
    Sample* long_one = RawSample(60 * kTick);
    Sound* ended = sound_new(short_one);
    ASSERT_EQ(sound_play(ended), 0);
    hold_->Tick();
    ASSERT_EQ(dspv_get_flags(ended->voice) & DSP_SLOT_PLAYING, 0u);
    // Its sound still holds the voice until the service sees the end.
    Sound* next = sound_new(long_one);
    ASSERT_EQ(sound_play(next), 0);
    // Compared before the service, while the ended sound still has its voice number.
    EXPECT_NE(next->voice, ended->voice);
    sound_system_update();
    EXPECT_FALSE(sound_is_playing(ended));
    EXPECT_TRUE(sound_is_playing(next));
    EXPECT_TRUE(dspv_get_flags(next->voice) & DSP_SLOT_PLAYING);
    EXPECT_EQ(sound_system_voices_held(), 1);
}

// At volume 100 both sounds have priority 128 against the holders' 384, so they can only wait. The
// one-shot still runs out on the clock: 1470 frames are one tick, hence an end one tick after its
// start.
TEST_F(SoundSystemTest, WaitingSoundsEndInTimeButLoopingOnesWaitForEver) {
    Sample* long_one = RawSample(60 * kTick);
    Sample* brief = RawSample(kTick);
    Sample* looping = LoopingSample(100);
    PlayMany(long_one, 16);
    Sound* one_shot = sound_new(brief);
    Sound* loop = sound_new(looping);
    sound_set_volume(one_shot, 100);
    sound_set_volume(loop, 100);
    ASSERT_EQ(sound_play(one_shot), 0);
    ASSERT_EQ(sound_play(loop), 0);
    // The all-ones end time is the mark of a sound that has no end.
    EXPECT_EQ(loop->end_time, 0xFFFFFFFFu);
    EXPECT_EQ(one_shot->end_time, one_shot->start_time + 1);
    hold_->Tick(3);
    sound_system_update();
    EXPECT_FALSE(sound_is_playing(one_shot));
    EXPECT_TRUE(sound_is_playing(loop));
    EXPECT_EQ(loop->list, SoundList::waiting);
}

// The clock counts ticks in 32 bits: a waiting sound's end is found across the wrap, one
// ending on the looping mark still ends, and a loop still waits.
TEST_F(SoundSystemTest, WaitingSoundsEndInTimeAcrossTheClocksWrap) {
    // Set before any sound starts, so that all start times are taken two ticks before the wrap.
    dsp_set_time(0xFFFFFFFEu);
    Sample* long_one = RawSample(60 * kTick);
    PlayMany(long_one, 16);
    Sample* one_tick = RawSample(kTick);
    Sample* three_ticks = RawSample(3 * kTick);
    Sample* looping = LoopingSample(100);
    Sound* on_mark = sound_new(one_tick);   // would end at 0xFFFFFFFF
    Sound* across = sound_new(three_ticks); // ends at 1, after the wrap
    Sound* loop = sound_new(looping);
    for (Sound* sound : {on_mark, across, loop}) {
        // Volume 100 keeps the priority below the holders', so none of the three can take a voice.
        // The holders last 60 ticks and the steps below add up to 34, so no voice comes free
        // either.
        sound_set_volume(sound, 100);
        ASSERT_EQ(sound_play(sound), 0);
        ASSERT_EQ(sound->list, SoundList::waiting);
    }
    // Ticks run before each service, and which one-shots still play after it.
    struct Step {
        int ticks;
        bool on_mark, across;
    };
    // The services run at clock 0xFFFFFFFE, 0xFFFFFFFF, 1, 2 and 32. The three-tick sound still
    // plays at 1, its own end tick, and is gone at 2. A plain comparison of its end, 1, with
    // 0xFFFFFFFE would have stopped it at the first service.
    for (const Step& step : {Step{0, true, true}, Step{1, false, true}, Step{2, false, true},
                             Step{1, false, false}, Step{30, false, false}}) {
        hold_->Tick(step.ticks);
        sound_system_update();
        SCOPED_TRACE(testing::Message() << "at tick " << dsp_get_time());
        EXPECT_EQ(sound_is_playing(on_mark), step.on_mark);
        EXPECT_EQ(sound_is_playing(across), step.across);
        EXPECT_TRUE(sound_is_playing(loop));
        EXPECT_EQ(loop->list, SoundList::waiting);
    }
}

// Two ticks are 2940 frames, well past the 1000-frame loop, so still playing then proves that it
// loops. After the release one more tick, 1470 frames, is longer than the whole loop, so the end
// is reached wherever the position was.
TEST_F(SoundSystemTest, ReleaseLetsALoopRunToItsEnd) {
    Sample* looping = LoopingSample(1000);
    Sound* sound = sound_new(looping);
    ASSERT_EQ(sound_play(sound), 0);
    hold_->Tick(2);
    sound_system_update();
    EXPECT_TRUE(sound_is_playing(sound)); // still looping
    ASSERT_EQ(sound_release(sound), 0);
    EXPECT_TRUE(sound->flags & SOUND_RELEASED);
    hold_->Tick();
    sound_system_update();
    EXPECT_FALSE(sound_is_playing(sound));
    EXPECT_EQ(sound_system_voices_held(), 0);
}

// A waiting loop has no voice on which to play out its last pass and no end time to reach, so the
// release itself has to stop it.
TEST_F(SoundSystemTest, AWaitingLoopReleasedStopsAtOnce) {
    Sample* long_one = RawSample(60 * kTick);
    PlayMany(long_one, 16);
    Sound* loop = sound_new(LoopingSample(100));
    sound_set_volume(loop, 0);
    ASSERT_EQ(sound_play(loop), 0);
    ASSERT_EQ(loop->list, SoundList::waiting);
    EXPECT_EQ(sound_release(loop), 0);
    EXPECT_FALSE(sound_is_playing(loop));
}

// The rows share two sounds, so each call must leave its sound as it was for the next row to mean
// anything. The flags are compared around each call to show it.
TEST_F(SoundSystemTest, MisuseWarnsAndChangesNothing) {
    Sample* sample = RawSample(kTick);
    Sound* idle = sound_new(sample);
    Sound* started = sound_new(sample);
    ASSERT_EQ(sound_play(started), 0);
    struct Case {
        const char* what;
        int (*call)(Sound*);
        Sound* sound;
        const char* warning;
    } const cases[] = {
        {"play twice", sound_play, started, "sound already started!"},
        {"stop idle", sound_stop, idle, "can't stop sound that's not playing!"},
        {"release idle", sound_release, idle, "can't release non playing sound!"},
        {"release one-shot", sound_release, started, "can't release non looping sound!"},
    };
    for (const Case& c : cases) {
        const uint32_t flags = c.sound->flags;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(c.sound), -1) << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Warning [sound\\sound - "), std::string::npos) << log;
        EXPECT_NE(log.find(c.warning), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(c.sound->flags, flags) << c.what;
    }
    EXPECT_TRUE(sound_is_playing(started));
}

// Both pointers are dead after the sound is freed: `deleted` from sound_delete on and `ends` from
// the service on. That is why the final check counts voices and does not look at the sounds.
TEST_F(SoundSystemTest, AutoDeleteFreesTheSoundOnceWhenItStops) {
    Sample* sample = RawSample(kTick / 2);
    Sound* ends = sound_new(sample);
    sound_set_auto_delete(ends, 1);
    ASSERT_EQ(sound_play(ends), 0);
    Sound* deleted = sound_new(sample);
    sound_set_auto_delete(deleted, 1);
    ASSERT_EQ(sound_play(deleted), 0);
    sound_delete(deleted); // stopped and freed here, not twice (the sanitizer would see it)
    hold_->Tick();
    sound_system_update(); // `ends` is stopped and freed by its own end
    EXPECT_EQ(sound_system_voices_held(), 0);
}

// The setters mark the sound with change flags; the service carries the values to the voice and
// clears the flags. The gain read before the service is still the old one.
TEST_F(SoundSystemTest, ChangesReachTheVoiceAtTheNextService) {
    Sample* sample = RawSample(60 * kTick);
    Sound* sound = sound_new(sample);
    ASSERT_EQ(sound_play(sound), 0);
    sound_set_volume(sound, 0);
    sound_set_pan(sound, int16_t(96 << 9));
    sound_set_rate(sound, -11025);
    EXPECT_EQ(dsp_slot_view(sound->voice).left_gain16, 32766);
    sound_system_update();
    const DspSlotView view = dsp_slot_view(sound->voice);
    EXPECT_EQ(view.left_gain16, 0);
    // 96 << 9 is 49152, which as int16_t is -16384; divided by 512 that is -32, or 224 in eight
    // bits.
    EXPECT_EQ(view.pan_index, 224);
    // The rate is now 22050 - 11025 = 11025, half the device's, and a step of 256 is one source
    // frame per device frame.
    EXPECT_EQ(view.step, 128);
    EXPECT_EQ(sound->flags & (SOUND_VOLUME_CHANGED | SOUND_PAN_CHANGED | SOUND_RATE_CHANGED), 0u);
}

// The warning does not refuse the change: the call still returns the new count of 8.
TEST_F(SoundSystemTest, ChangingVoicesWhileSomeHoldOneWarns) {
    Sound* sound = sound_new(RawSample(60 * kTick));
    ASSERT_EQ(sound_play(sound), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sound_system_set_voices(8), 8);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Not a good ideal to change the number of voices while some are playing."),
              std::string::npos)
        << log;
}

} // namespace
