// The sample set's effect files read back by the game's WAV loader: all 36 in the data folder,
// each fitting the disc's file of its name, without offset, and the effects a player must tell
// apart (guns, missile, explosion, hits, afterburner) each with the shape of its kind.
#include "tools/writers/sample_sounds.h"

#include "audio/sound_system.h"
#include "launcher/install_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The number is padded to two digits: file 7 is GAMEDAT/SFX07.WAV.
std::string NameOf(int file) {
    char name[32];
    std::snprintf(name, sizeof name, "GAMEDAT/SFX%02d.WAV", file);
    return name;
}

// A path without a row gives 0, which a file with any bytes in it exceeds, so a misspelt name
// fails the size check instead of slipping through.
uint32_t DiscSize(const std::string& path) {
    for (const InstallCheckRow& row : aInstallCheckTable)
        if (path == row.path) return row.size_bytes;
    return 0;
}

// What an ear picks out of a sound: how long, how noisy, where the pitch goes, how it fades.
struct Heard {
    double seconds = 0;
    double offset = 0;          // the mean, in full scale
    double crossings_first = 0; // zero crossings per second over the first third
    double crossings_last = 0;  // and over the last third
    double roughness = 0;       // spread of the gaps between crossings (noise is rough)
    double level_first = 0;     // RMS over the first quarter
    double level_middle = 0;    // over the middle half
    double level_last = 0;      // over the last quarter
};

// The level of samples from up to but not including to, in sample units, where full scale is
// 32768. An empty range gives 0.
double Rms(const int16_t* d, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(d[i]) * d[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// Counts changes of sign, with zero taken as positive. A plain tone crosses twice in each cycle,
// so 440 Hz gives about 880. 300 crossings in 2205 samples at 22050 a second give 3000.
double CrossingsPerSecond(const int16_t* d, size_t from, size_t to, double rate) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((d[i - 1] < 0) != (d[i] < 0)) ++n;
    return to > from ? n * rate / double(to - from) : 0;
}

// Needs 16-bit mono data with at least one frame, as it divides by the frame count and reads the
// data as one run of samples.
Heard Listen(const Sample& s) {
    const auto* d = reinterpret_cast<const int16_t*>(s.data);
    const size_t n = s.frames;
    Heard h;
    h.seconds = double(n) / s.rate;
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += d[i];
    h.offset = sum / double(n) / 32768.0;
    h.crossings_first = CrossingsPerSecond(d, 0, n / 3, s.rate);
    h.crossings_last = CrossingsPerSecond(d, n - n / 3, n, s.rate);
    std::vector<double> gaps;
    size_t last = 0;
    for (size_t i = 1; i < n; ++i)
        if ((d[i - 1] < 0) != (d[i] < 0)) {
            // Zero means no crossing has been met yet, which is unambiguous because the loop
            // starts at 1. The first crossing therefore only marks where the first gap begins.
            if (last) gaps.push_back(double(i - last));
            last = i;
        }
    double mean = 0, spread = 0;
    for (double g : gaps)
        mean += g;
    // With no gaps the sum is 0 and the divisor 1, which avoids dividing by zero.
    mean /= std::max<size_t>(gaps.size(), 1);
    for (double g : gaps)
        spread += (g - mean) * (g - mean);
    // The standard deviation over the mean, so a high tone and a low one rate alike. Gaps of 10,
    // 10, 10 give 0; gaps of 5 and 15 have mean 10 and deviation 5, giving 0.5.
    h.roughness = gaps.size() > 1 ? std::sqrt(spread / double(gaps.size())) / mean : 0;
    h.level_first = Rms(d, 0, n / 4);
    // Ends at n - n / 4, so the samples left over when n does not divide by four fall in the
    // middle part.
    h.level_middle = Rms(d, n / 4, n - n / 4);
    h.level_last = Rms(d, n - n / 4, n);
    return h;
}

// Owns one sample and deletes it on leaving the scope, also when an ASSERT returns early. It must
// not be copied, as both copies would delete the same sample.
struct Loaded {
    Sample* sample = nullptr;
    ~Loaded() {
        if (sample) sample_delete(sample);
    }
};

TEST(SampleSounds, EveryEffectFileLoadsFitsItsDiscFileAndHasNoOffset) {
    SampleData set;
    std::string error;
    ASSERT_TRUE(sample_add_sounds(set, &error)) << error;
    std::set<std::pair<int, int>> told_apart; // (length, zero crossings)
    for (int file = 0; file < SAMPLE_SOUND_FILES; ++file) {
        const std::string name = NameOf(file);
        // Checked before the lookup below, since indexing a map with a missing name would add an
        // empty file under it.
        ASSERT_EQ(set.files.count(name), 1u) << name;
        const Bytes& bytes = set.files[name];
        EXPECT_LE(bytes.size(), DiscSize(name)) << name << " is larger than the disc's";
        Loaded loaded{sample_new()};
        ASSERT_NE(loaded.sample, nullptr);
        EXPECT_EQ(sample_load_wav(loaded.sample, bytes.data(), bytes.size()), 0) << name;
        const Sample& s = *loaded.sample;
        EXPECT_NE(s.flags & SAMPLE_READY, 0u) << name;
        EXPECT_EQ(s.frames, uint32_t(sample_sound_frames(file))) << name;
        EXPECT_EQ(s.bits, 16u) << name;
        EXPECT_EQ(s.channels, 1u) << name;
        EXPECT_EQ(s.rate, SAMPLE_SOUND_RATE_HZ) << name;
        const auto* d = reinterpret_cast<const int16_t*>(s.data);
        // Ramped in and out: no click at either end.
        EXPECT_LT(std::abs(d[0]), 600) << name;
        // 600 is under 2% of full scale, small enough for the sound to stop without a jump.
        EXPECT_LT(std::abs(d[s.frames - 1]), 600) << name;
        const Heard h = Listen(s);
        EXPECT_LT(std::fabs(h.offset), 0.01) << name;
        // The rate of the first third scaled to the whole length: 3000 a second over 0.15 s counts
        // as 450. The set drops equal pairs, so two effects alike in both numbers leave it smaller
        // than the number of files.
        told_apart.insert({int(s.frames), int(h.crossings_first * h.seconds)});
    }
    EXPECT_EQ(told_apart.size(), size_t(SAMPLE_SOUND_FILES)) << "two effects sound alike";
    // The sounds were added to an empty set above; this checks that composing the whole set brings
    // them in too, down to the last, file 35.
    SampleData whole;
    ASSERT_TRUE(sample_compose(whole, &error)) << error;
    EXPECT_EQ(whole.files.count("GAMEDAT/SFX35.WAV"), 1u);
}

// Each case pairs an effect with a test on its measurements. The limits are ratios between parts
// of the same sound wherever they can be, so making an effect louder as a whole does not change
// the verdict.
TEST(SampleSounds, TheFlightsEffectsEachHaveTheShapeOfTheirKind) {
    struct Case {
        const char* what;
        int effect; // as the flight plays it: file effect - 1
        SampleSoundKind kind;
        bool (*shaped)(const Heard&);
    } const cases[] = {
        {"laser: a bright tone falling in pitch", 8, SAMPLE_SOUND_LASER,
         [](const Heard& h) {
             // A drop by more than 2.5 times: a start at 5000 crossings a second must end below
             // 2000.
             return h.seconds < 0.2 && h.crossings_first > 2000 &&
                    h.crossings_first > 2.5 * h.crossings_last;
         }},
        {"mass driver: a short low thump", 5, SAMPLE_SOUND_CANNON,
         [](const Heard& h) { return h.seconds < 0.2 && h.level_first > 2 * h.level_last; }},
        {"missile: a long hiss that rises", 1, SAMPLE_SOUND_MISSILE,
         [](const Heard& h) {
             // The gaps of a steady tone hardly vary, so the roughness limit asks for noise, and
             // the crossings must rise by nearly a third.
             return h.seconds >= 0.3 && h.roughness > 0.4 &&
                    h.crossings_last > 1.3 * h.crossings_first;
         }},
        {"explosion: the longest, a noise that dies away dark", 4, SAMPLE_SOUND_EXPLOSION,
         [](const Heard& h) {
             // Four times the level is a fall of about 12 dB from the first quarter to the last.
             return h.seconds >= 0.5 && h.roughness > 0.4 && h.level_first > 4 * h.level_last &&
                    h.crossings_last < 3000;
         }},
        {"hull hit: a short crack", 9, SAMPLE_SOUND_HULL_HIT,
         [](const Heard& h) { return h.seconds < 0.2 && h.level_first > 3 * h.level_last; }},
        {"shield hit: a ring, no pitch sweep", 10, SAMPLE_SOUND_SHIELD_HIT,
         [](const Heard& h) {
             return h.crossings_first > 1500 && h.level_first > 2 * h.level_last;
         }},
        {"afterburner: a steady rumble", 12, SAMPLE_SOUND_AFTERBURNER,
         [](const Heard& h) {
             // Steadiness is a chain: with a first level of 1000 the middle must pass 700, and
             // with a middle of 800 the last must pass 400.
             return h.seconds >= 0.3 && h.roughness > 0.4 && h.crossings_first < 2000 &&
                    h.level_middle > 0.7 * h.level_first && h.level_last > 0.5 * h.level_middle;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Effects count from 1 and files from 0, so the laser's effect 8 is file 7.
        const int file = c.effect - 1;
        EXPECT_EQ(sample_sound_kind(file), c.kind);
        const Bytes bytes = sample_sound_wav(file);
        Loaded loaded{sample_new()};
        ASSERT_EQ(sample_load_wav(loaded.sample, bytes.data(), bytes.size()), 0);
        const Heard h = Listen(*loaded.sample);
        EXPECT_TRUE(c.shaped(h)) << "seconds " << h.seconds << ", crossings " << h.crossings_first
                                 << " -> " << h.crossings_last << ", roughness " << h.roughness
                                 << ", levels " << h.level_first << " " << h.level_middle << " "
                                 << h.level_last;
    }
}

} // namespace
