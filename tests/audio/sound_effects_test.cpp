// The sound-effect front end: unplaced effects on both back ends, the afterburner flag, the VDU
// static (placed effects, over the flight's placement, are the flight's tests).
#include "tests/audio/music_front_fixture.h"

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;
using SoundEffects = MusicFrontTest;

// Units of the flight's space, in 8.8.
constexpr int32_t U(int32_t units) {
    return units * 256;
}

TEST_F(SoundEffects, UnplacedEffectsAndTheAfterburnerFlag) {
    EXPECT_EQ(PlaySoundEffect(23, -1, 0), 1);
    EXPECT_EQ(Take(), (Calls{"wave sfx22.wav 0 32000 64"}));
    // Any negative slot is unplaced: no slot's mark is touched.
    EXPECT_EQ(PlaySoundEffect(1, -7, 0), 1);
    EXPECT_EQ(Take(), (Calls{"wave sfx00.wav 0 32000 64"}));
    EXPECT_EQ(PlaySoundEffect(1, 64, 0), 0);
    EXPECT_TRUE(Take().empty());

    dos_data = 1;
    EXPECT_EQ(PlaySoundEffect(12, -1, 0), 1);
    EXPECT_EQ(Take(), (Calls{"fm 12 127 64 -1 0"}));
    EXPECT_EQ(nAfterburnerSound, 1);
    EXPECT_EQ(PlaySoundEffect(3, -1, 0), 1);
    EXPECT_EQ(nAfterburnerSound, 0);
    PlaySoundEffect(12, -2, 0);
    EXPECT_EQ(nAfterburnerSound, 1);
    ResetSoundEffects();
    EXPECT_EQ(nAfterburnerSound, 0);
}

TEST_F(SoundEffects, AnFmEffectWithoutAVoiceIsNotStarted) {
    dos_data = 1;
    fm_result = 0;
    place.distance[8] = U(10);
    EXPECT_EQ(PlaySoundEffect(4, 8, 0), 0);
    EXPECT_EQ(anSlotSoundPlaying[8], 0);
    PlaySoundEffect(12, -1, 0);
    EXPECT_EQ(nAfterburnerSound, 0);
}

TEST_F(SoundEffects, TheVduStaticAndTheSwitch) {
    PlayVduWave();
    EXPECT_EQ(Take(), (Calls{"vdu"}));
    SoundEffectsOff();
    EXPECT_EQ(bSoundEffectsOn, 0);
    SoundEffectsOn();
    EXPECT_EQ(bSoundEffectsOn, 1);
    EXPECT_EQ(soundFX(1, 0, 127, 0, 3, 1), 0);
}

} // namespace
