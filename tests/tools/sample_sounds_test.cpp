// The sample set's effect files read back by the game's WAV loader: all 36 in the data folder,
// each a ready 16-bit mono sample of its own tone.
#include "tools/writers/sample_sounds.h"

#include "audio/sound_system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// The frames until the first fall from the high half to the low half: the tone's half period.
int HalfPeriod(const Sample& sample) {
    const auto* data = reinterpret_cast<const int16_t*>(sample.data);
    for (uint32_t i = 1; i < sample.frames; ++i)
        if (data[i - 1] > 0 && data[i] < 0) return int(i);
    return -1;
}

TEST(SampleSounds, EveryEffectFileLoadsAsItsOwnTone) {
    SampleData set;
    std::string error;
    ASSERT_TRUE(sample_add_sounds(set, &error)) << error;
    std::set<int> halves;
    for (int file = 0; file < SAMPLE_SOUND_FILES; ++file) {
        char name[32];
        std::snprintf(name, sizeof name, "GAMEDAT/SFX%02d.WAV", file);
        ASSERT_EQ(set.files.count(name), 1u) << name;
        const Bytes& bytes = set.files[name];
        Sample* sample = sample_new();
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample_load_wav(sample, bytes.data(), bytes.size()), 0) << name;
        EXPECT_NE(sample->flags & SAMPLE_READY, 0u) << name;
        EXPECT_EQ(sample->frames, uint32_t(SAMPLE_SOUND_FRAMES)) << name;
        EXPECT_EQ(sample->bits, 16u) << name;
        EXPECT_EQ(sample->channels, 1u) << name;
        EXPECT_EQ(sample->rate, SAMPLE_SOUND_RATE_HZ) << name;
        const int half = HalfPeriod(*sample);
        EXPECT_EQ(half, sample_sound_period(file) / 2) << name;
        halves.insert(half);
        sample_delete(sample);
    }
    EXPECT_EQ(halves.size(), size_t(SAMPLE_SOUND_FILES)) << "two effects sound alike";
    // The whole set carries them too.
    SampleData whole;
    ASSERT_TRUE(sample_compose(whole, &error)) << error;
    EXPECT_EQ(whole.files.count("GAMEDAT/SFX35.WAV"), 1u);
}

} // namespace
