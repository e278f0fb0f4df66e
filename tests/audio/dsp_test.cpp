// The DSP layer: the pan circle and the gains, the steps, saturation, the streams' ring
// accounting, and the buffers that are never freed while a mix may read them.
#include "tests/audio/audio_fixture.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

class DspTest : public testing::Test {
  protected:
    void SetUp() override { sound_system_reset_state(); }
    void TearDown() override { sound_system_reset_state(); }

    // Mixes `frames` stereo frames straight through dsp_mix.
    static std::vector<int16_t> Mix(int frames) {
        std::vector<int16_t> out(size_t(frames) * 2, 0x5555);
        dsp_mix(reinterpret_cast<uint8_t*>(out.data()), frames * 4);
        return out;
    }

    // A mono 16-bit voice over `data` at full volume, pan index 0, playing.
    static void PlayVoice(int voice, const std::vector<int16_t>& data, uint32_t rate = 22050) {
        dspv_set_data(voice, data.data(), uint32_t(data.size() * 2));
        dspv_set_bits(voice, 16);
        dspv_set_channels(voice, 1);
        dspv_set_rate(voice, rate);
        dspv_set_volume(voice, 65535);
        dspv_play(voice);
    }
};

TEST_F(DspTest, PanCircleRunsOnceAroundTheSquareOfGains) {
    struct Case {
        int index;
        int16_t left, right;
    } const cases[] = {
        {0, 32767, 32736},
        {32, 32767, 32736 - 1023 * 32},
        {63, 32767, 32736 - 1023 * 63},
        {64, 32736, -32767},
        {96, 32736 - 1023 * 32, -32767},
        {128, -32767, -32736},
        {160, -32767, -32736 + 1023 * 32},
        {192, -32736, 32767},
        {224, -32736 + 1023 * 32, 32767},
        {255, -32736 + 1023 * 63, 32767},
    };
    for (const Case& c : cases) {
        int16_t left = 0, right = 0;
        dsp_pan_pair(c.index, &left, &right);
        EXPECT_EQ(left, c.left) << "pan index " << c.index;
        EXPECT_EQ(right, c.right) << "pan index " << c.index;
    }
}

TEST_F(DspTest, GainsFollowMasterVolumeAndPan) {
    struct Case {
        uint16_t master, volume;
        int16_t left16, right16;
        int8_t left8, right8;
    } const cases[] = {
        {65535, 65535, 32766, 32735, 127, 127},
        {65535, 0, 0, 0, 0, 0},
        {32768, 65535, 16383, 16368, 63, 63},
        {0, 65535, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        dsp_set_master_volume(c.master);
        dspv_set_volume(3, c.volume);
        const DspSlotView view = dsp_slot_view(3);
        EXPECT_EQ(view.left_gain16, c.left16) << c.master << " x " << c.volume;
        EXPECT_EQ(view.right_gain16, c.right16) << c.master << " x " << c.volume;
        EXPECT_EQ(view.left_gain8, c.left8) << c.master << " x " << c.volume;
        EXPECT_EQ(view.right_gain8, c.right8) << c.master << " x " << c.volume;
    }
}

TEST_F(DspTest, MasterVolumeRecomputesOnlyPlayingVoices) {
    dspv_set_volume(0, 65535);
    dspv_set_volume(1, 65535);
    dspv_play(0);
    dsp_set_master_volume(0);
    EXPECT_EQ(dsp_slot_view(0).left_gain16, 0);
    EXPECT_EQ(dsp_slot_view(1).left_gain16, 32766);
}

TEST_F(DspTest, PanMovesTheShortWayRoundAndKeepsItsHistory) {
    // One request from 0 to 96 goes back by 32 to index 224 (right alone, in phase).
    dspv_set_pan(0, 96 << 9);
    EXPECT_EQ(dsp_slot_view(0).pan_index, 224);
    EXPECT_EQ(dsp_slot_view(0).pan_position, 96);
    // The other way round in steps of at most 64 it lands on 96.
    for (int p : {32, 64, 96})
        dspv_set_pan(1, uint16_t(p << 9));
    EXPECT_EQ(dsp_slot_view(1).pan_index, 96);
    // 64 is a move forward; 65 the other way.
    dspv_set_pan(2, 64 << 9);
    EXPECT_EQ(dsp_slot_view(2).pan_index, 64);
    dspv_set_pan(4, 65 << 9);
    EXPECT_EQ(dsp_slot_view(4).pan_index, 256 - 63);
}

TEST_F(DspTest, StepIsRateInEightPointEight) {
    struct Case {
        uint32_t rate;
        uint16_t step;
    } const cases[] = {{22050, 256}, {11025, 128}, {44100, 512}, {8000, 92}, {0, 0}};
    for (const Case& c : cases) {
        dspv_set_rate(5, c.rate);
        EXPECT_EQ(dsp_slot_view(5).step, c.step) << c.rate << " Hz";
    }
}

TEST_F(DspTest, VoicesPlayAtTheirRate) {
    std::vector<int16_t> ramp(64);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(1000 * (i + 1));
    struct Case {
        uint32_t rate;
        int source_of_frame_4; // the source frame heard as output frame 4
    } const cases[] = {{22050, 4}, {11025, 2}, {44100, 8}};
    for (const Case& c : cases) {
        dsp_reset_state();
        PlayVoice(0, ramp, c.rate);
        const std::vector<int16_t> out = Mix(8);
        EXPECT_EQ(out[8], (ramp[size_t(c.source_of_frame_4)] * 32766) >> 16) << c.rate << " Hz";
    }
}

TEST_F(DspTest, LoudVoicesSaturateInsteadOfWrapping) {
    // A full-scale 16-bit voice adds about half of full scale; three of them overflow 16 bits.
    struct Case {
        int16_t sample;
        int16_t heard;
    } const cases[] = {{32767, 32767}, {-32768, -32768}, {10000, 3 * ((10000 * 32766) >> 16)}};
    for (const Case& c : cases) {
        dsp_reset_state();
        const std::vector<int16_t> data(8, c.sample);
        for (int v = 0; v < 3; ++v)
            PlayVoice(v, data);
        const std::vector<int16_t> out = Mix(4);
        EXPECT_EQ(out[0], c.heard) << c.sample;
        EXPECT_EQ(out[6], c.heard) << c.sample; // frame 3, left
    }
}

// A 16-bit stereo voice whose sides differ, at pan index 0 (left gain 32766, right 32735): each
// side is its own sample times its own gain, shifted down 16 bits (rounding toward minus
// infinity), worked out by hand.
TEST_F(DspTest, SixteenBitStereoMixesEachSideWithItsOwnGain) {
    const int16_t frames[4][2] = {{1000, -2000}, {30000, 5}, {-32768, 32767}, {-1, 1}};
    dspv_set_data(0, frames, sizeof frames);
    dspv_set_bits(0, 16);
    dspv_set_channels(0, 2);
    dspv_set_rate(0, 22050);
    dspv_set_volume(0, 65535);
    dspv_play(0);
    const std::vector<int16_t> out = Mix(5);
    const std::vector<int16_t> expected = {499, -999, 14999, 2, -16383, 16367, -1, 0, 0, 0};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(dspv_get_flags(0) & DSP_SLOT_PLAYING, 0u);
}

TEST_F(DspTest, EightBitSamplesAreSignedBytesTimesTheGain) {
    const int8_t data[4] = {-128, -1, 0, 127};
    dspv_set_data(0, data, 4);
    dspv_set_bits(0, 8);
    dspv_set_channels(0, 1);
    dspv_set_rate(0, 22050);
    dspv_set_volume(0, 65535);
    dspv_play(0);
    const std::vector<int16_t> out = Mix(5);
    EXPECT_EQ(out[0], -128 * 127);
    EXPECT_EQ(out[2], -127);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[6], 127 * 127);
    EXPECT_EQ(out[8], 0); // ended
    EXPECT_EQ(dspv_get_flags(0) & DSP_SLOT_PLAYING, 0u);
}

TEST_F(DspTest, OneShotEndsAndLoopWrapsDroppingTheOvershoot) {
    std::vector<int16_t> three = {1000, 2000, 3000};
    PlayVoice(0, three, 44100); // two source frames per output frame
    dspv_set_loop(0, 1);
    const std::vector<int16_t> looped = Mix(4);
    // 0, 2, then past the end at 4: back to 0 (not 1), then 2.
    const int g = 32766;
    EXPECT_EQ(looped[0], (1000 * g) >> 16);
    EXPECT_EQ(looped[2], (3000 * g) >> 16);
    EXPECT_EQ(looped[4], (1000 * g) >> 16);
    EXPECT_EQ(looped[6], (3000 * g) >> 16);
    dspv_clear_loop(0);
    const std::vector<int16_t> ended = Mix(4);
    EXPECT_EQ(ended[0], (1000 * g) >> 16);
    EXPECT_EQ(ended[2], (3000 * g) >> 16);
    EXPECT_EQ(ended[4], 0);
    EXPECT_EQ(dspv_get_flags(0) & (DSP_SLOT_PLAYING | DSP_SLOT_LOOP), 0u);
}

TEST_F(DspTest, AVoiceNeverReadsAPartialFrame) {
    // Five bytes of 16-bit stereo data hold one whole frame; the rest is never read.
    auto* data = static_cast<uint8_t*>(std::malloc(5));
    const uint8_t bytes[5] = {0x10, 0x00, 0x20, 0x00, 0x7F};
    std::memcpy(data, bytes, 5);
    dspv_set_data(0, data, 5);
    dspv_set_bits(0, 16);
    dspv_set_channels(0, 2);
    dspv_set_rate(0, 22050);
    dspv_set_volume(0, 65535);
    dspv_set_loop(0, 1);
    dspv_play(0);
    const std::vector<int16_t> out = Mix(3);
    EXPECT_EQ(out[0], (16 * 32766) >> 16);
    EXPECT_EQ(out[2], out[0]); // looped to the one whole frame
    std::free(data);
}

TEST_F(DspTest, CountsAreClampedAndKeptWhileAStreamIsAllocated) {
    dsp_set_voice_count(40);
    EXPECT_EQ(dsp_get_voice_count(), 32);
    dsp_set_voice_count(-3);
    EXPECT_EQ(dsp_get_voice_count(), 0);
    dsp_set_voice_count(16);
    dsp_set_stream_count(5);
    EXPECT_EQ(dsp_get_stream_count(), 2);
    ASSERT_EQ(dsps_alloc(0, 4096, 22050, 16, 2), 0);
    testing::internal::CaptureStderr();
    dsp_set_voice_count(8);
    dsp_set_stream_count(1);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dsp_get_voice_count(), 16);
    EXPECT_EQ(dsp_get_stream_count(), 2);
    EXPECT_NE(warnings.find("can't change voice count while voices are in use"), std::string::npos);
    EXPECT_NE(warnings.find("can't change stream count while voices are in use"),
              std::string::npos);
    // Stream 0 uses the slot after the 16 voices.
    EXPECT_EQ(dsp_slot_view(16).length_bytes, 4096u);
    dsps_free(0);
}

TEST_F(DspTest, StreamVolumeGivesBothGainWidths) {
    ASSERT_EQ(dsps_alloc(1, 64, 22050, 16, 2), 0);
    const DspSlotView fresh = dsp_slot_view(DSP_MAX_VOICES + 1);
    EXPECT_EQ(fresh.left_gain16, 32767);
    EXPECT_EQ(fresh.left_gain8, 127);
    EXPECT_EQ(fresh.step, 256);
    struct Case {
        uint16_t volume;
        int16_t gain16;
        int8_t gain8;
    } const cases[] = {{65535, 32767, 127}, {0, 0, 0}, {32768, 16383, 63}, {255, 127, 0}};
    for (const Case& c : cases) {
        dsps_set_volume(1, c.volume);
        const DspSlotView view = dsp_slot_view(DSP_MAX_VOICES + 1);
        EXPECT_EQ(view.left_gain16, c.gain16) << c.volume;
        EXPECT_EQ(view.right_gain16, c.gain16) << c.volume;
        EXPECT_EQ(view.left_gain8, c.gain8) << c.volume;
        EXPECT_EQ(view.right_gain8, c.gain8) << c.volume;
    }
    dsps_free(1);
}

TEST_F(DspTest, LocksNeverCrossTheRingsEnd) {
    ASSERT_EQ(dsps_alloc(0, 1000, 22050, 16, 2), 0);
    void* range = nullptr;
    uint32_t bytes = 0;
    dsps_lock(0, 600, &range, &bytes);
    EXPECT_EQ(bytes, 600u);
    dsps_unlock(0);
    dsps_lock(0, 600, &range, &bytes);
    EXPECT_EQ(bytes, 400u); // only what is left before the end
    void* second = range;
    dsps_unlock(0);
    dsps_lock(0, 100, &range, &bytes);
    EXPECT_EQ(bytes, 100u);
    EXPECT_LT(range, second); // back at offset 0
    dsps_unlock(0);
    dsps_free(0);
}

TEST_F(DspTest, FreeSpaceCountsPlayedBytesAndForgivesAnUnderrun) {
    ASSERT_EQ(dsps_alloc(0, 400, 22050, 16, 2), 0); // 100 frames
    EXPECT_EQ(dsps_get_free(0), 400u);
    void* range = nullptr;
    uint32_t bytes = 0;
    dsps_lock(0, 320, &range, &bytes);
    std::memset(range, 0x11, bytes);
    dsps_unlock(0);
    EXPECT_EQ(dsps_get_free(0), 80u);
    dsps_play(0);
    Mix(50); // 200 bytes played
    EXPECT_EQ(dsps_get_free(0), 280u);
    Mix(60); // 240 bytes more, wrapping past the ring's end: 120 more than were written
    EXPECT_EQ(dsps_get_free(0), 520u);
    // The fill went negative: the next query forgives it and offers the whole ring.
    EXPECT_EQ(dsps_get_free(0), 400u);
    dsps_stop(0);
    dsps_free(0);
}

TEST_F(DspTest, RingSizeIsRoundedDownToWholeFramesAndNoFrameIsRefused) {
    // 16-bit stereo: 4-byte frames. The mixer reads whole frames, so a ring of 1003 bytes would
    // read past its end (the sanitizer sees it) if it were kept as it is.
    ASSERT_EQ(dsps_alloc(0, 1003, 22050, 16, 2), 0);
    EXPECT_EQ(dsps_get_size(0), 1000u);
    EXPECT_EQ(dsps_get_free(0), 1000u);
    dsps_play(0);
    Mix(600); // more than one trip round the ring
    dsps_stop(0);
    dsps_free(0);

    struct Case {
        uint32_t size;
        int bits, channels;
    } const refused[] = {{0, 8, 1}, {3, 16, 2}, {1, 16, 1}, {1, 8, 2}};
    for (const Case& c : refused) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(dsps_alloc(1, c.size, 22050, c.bits, c.channels), -1) << c.size;
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_NE(warning.find("holds no whole frame"), std::string::npos) << warning;
        EXPECT_EQ(dsps_get_flags(1) & DSP_STREAM_ALLOCATED, 0u);
    }
}

TEST_F(DspTest, StreamPlaysItsRingOverAndOver) {
    ASSERT_EQ(dsps_alloc(0, 16, 22050, 16, 1), 0); // 8 frames
    void* range = nullptr;
    uint32_t bytes = 0;
    dsps_lock(0, 16, &range, &bytes);
    auto* samples = static_cast<int16_t*>(range);
    for (int i = 0; i < 8; ++i)
        samples[i] = int16_t(100 * (i + 1));
    dsps_unlock(0);
    dsps_play(0);
    const std::vector<int16_t> out = Mix(12);
    EXPECT_EQ(out[0], (100 * 32767) >> 16);
    EXPECT_EQ(out[2 * 8], out[0]); // frame 8 is the ring's first again
    EXPECT_EQ(out[2 * 11 + 1], (400 * 32767) >> 16);
    dsps_stop(0);
    dsps_reset(0);
    EXPECT_EQ(dsp_slot_view(DSP_MAX_VOICES).position_bytes, 0u);
    dsps_free(0);
}

// The mixer lock is held by the thread that frees: a mix in progress finishes first, and no mix
// starts until the slot has let go. Seen from a second thread, which must find the lock taken.
std::atomic<int> s_lock_seen_free{-1};

void FreeAndProbeTheMixerLock(void* block) {
    std::thread probe([] {
        SDL_mutex* mutex = *dsp_mixer_lock();
        const int status = SDL_TryLockMutex(mutex);
        if (status == 0) SDL_UnlockMutex(mutex);
        s_lock_seen_free = status == 0 ? 1 : 0;
    });
    probe.join();
    std::free(block);
}

class DspBufferReleaseTest : public DiskAudioTest {};

TEST_F(DspBufferReleaseTest, StreamRingIsFreedOnlyUnderTheMixerLock) {
    ASSERT_EQ(dsp_start(), 0);
    ASSERT_EQ(dsps_alloc(0, 4096, 22050, 16, 2), 0);
    dsps_play(0);
    dsp_set_option(DSP_OPTION_RELEASER, reinterpret_cast<uintptr_t>(FreeAndProbeTheMixerLock));
    s_lock_seen_free = -1;
    dsps_free(0);
    EXPECT_EQ(s_lock_seen_free.load(), 0);
    const DspSlotView slot = dsp_slot_view(DSP_MAX_VOICES);
    EXPECT_EQ(slot.flags, 0u);
    EXPECT_EQ(slot.length_bytes, 0u);
}

TEST_F(DspBufferReleaseTest, SampleDataAreFreedOnlyUnderTheMixerLockAndTheirVoicesLetGo) {
    ASSERT_EQ(sound_system_init(), 0);
    std::vector<int16_t> pcm(22050, 1000);
    Sample* sample = sample_new();
    ASSERT_EQ(sample_load_raw(sample, reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2,
                              22050, 16, 1),
              0);
    Sound* sound = sound_new(sample);
    ASSERT_EQ(sound_play(sound), 0);
    const int voice = sound->voice;
    ASSERT_GE(voice, 0);
    dsp_set_option(DSP_OPTION_RELEASER, reinterpret_cast<uintptr_t>(FreeAndProbeTheMixerLock));
    s_lock_seen_free = -1;
    sample_delete(sample);
    EXPECT_EQ(s_lock_seen_free.load(), 0);
    EXPECT_EQ(dsp_slot_view(voice).flags & DSP_SLOT_PLAYING, 0u);
    EXPECT_EQ(dsp_slot_view(voice).length_bytes, 0u);
    // Its sound stopped and let go of it.
    EXPECT_FALSE(sound_is_playing(sound));
    EXPECT_EQ(sound->sample, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sound_play(sound), -1);
    testing::internal::GetCapturedStderr();
}

TEST(DspFatal, NoMixerDeviceEndsTheProcessAsAStartUpFailure) {
    // Status 1, the reason on standard error and in the game's "NOTICE" box (headless here, so
    // the box is only its standard-error line and nothing waits on it).
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_EXIT(dsp_start(), testing::ExitedWithCode(1),
                "Fatal \\[mixer - [0-9]+\\]:\nFailed to init SDL audio: [^\n]+\n"
                "(.|\n)*NOTICE: Failed to init SDL audio: ");
}

TEST(DspFatal, InvalidIndexesEndTheProcess) {
    EXPECT_EXIT(dspv_play(32), testing::ExitedWithCode(255), "32 Invalid voice index!");
    EXPECT_EXIT(dspv_set_bits(0, 12), testing::ExitedWithCode(255), "12 is an unsupported bps!");
    EXPECT_EXIT(dsps_play(2), testing::ExitedWithCode(255), "invalid stream index");
    EXPECT_EXIT(dsps_free(0), testing::ExitedWithCode(255), "stream is not allocated!");
}

} // namespace
