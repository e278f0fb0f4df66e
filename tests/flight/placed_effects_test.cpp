// Placed effects over the flight's placement: on both back ends, the volume falls with the
// distance from the camera and the pan follows the side the object is on.
#include "tests/audio/music_front_fixture.h"

#include "flight/fixed_math.h"
#include "flight/flight_audio.h"
#include "flight/objects.h"

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The camera at the origin looking along +z with its right axis +x, as the flight sets it.
class PlacedEffects : public MusicFrontTest {
  protected:
    void SetUp() override {
        MusicFrontTest::SetUp();
        audio_set_sound_placement(FlightSoundPlacement);
        saved_camera_ = aShipPosition[CAMERA_SLOT];
        saved_right_ = aShipRightVector[CAMERA_SLOT];
        saved_object_ = aShipPosition[kSlot];
        aShipPosition[CAMERA_SLOT] = {0, 0, 0};
        aShipRightVector[CAMERA_SLOT] = {256, 0, 0};
    }
    void TearDown() override {
        aShipPosition[CAMERA_SLOT] = saved_camera_;
        aShipRightVector[CAMERA_SLOT] = saved_right_;
        aShipPosition[kSlot] = saved_object_;
        MusicFrontTest::TearDown();
    }
    static constexpr int kSlot = 5;
    FixedVector saved_camera_{}, saved_right_{}, saved_object_{};
};

// Units of the flight's space, in 8.8.
constexpr int32_t U(int32_t units) {
    return units * 256;
}

TEST_F(PlacedEffects, VolumeAndPanByPlaceOnBothBackEnds) {
    struct Place {
        const char* name;
        FixedVector at;
        int wave_level; // -1: no WAV sound; the WAV player plays at half the level
        int fm_volume;  // -1: no FM effect
        int pan;
    };
    const Place places[] = {
        {"near, ahead", {0, 0, U(100)}, 32000, 127, 64},
        {"near, right", {U(100), 0, 0}, 32000, 127, 127},
        {"near, left", {-U(100), 0, 0}, 32000, 127, 0},
        {"ahead and to the right", {U(100), 0, U(100)}, 32000, 127, 109},
        {"ahead and to the left", {-U(100), 0, U(100)}, 32000, 127, 19},
        {"500 units: one step quieter", {0, 0, U(500)}, 31748, 126, 64},
        {"far right", {U(30000), 0, 0}, 16881, 67, 127},
        {"at the edge of hearing", {0, 0, U(58999)}, 2519, 10, 64},
        {"beyond hearing", {0, 0, U(59000)}, -1, -1, 64},
        {"at the camera", {3, 0, 0}, -1, 127, 127},
    };
    for (const Place& p : places) {
        aShipPosition[kSlot] = p.at;
        for (int dos : {0, 1}) {
            dos_data = dos;
            anSlotSoundPlaying[kSlot] = 0;
            const int expected = dos ? p.fm_volume : p.wave_level;
            EXPECT_EQ(PlaySoundEffect(9, kSlot, 0), expected >= 0 ? 1 : 0) << p.name << dos;
            EXPECT_EQ(anSlotSoundPlaying[kSlot], expected >= 0 ? 1 : 0) << p.name << dos;
            Calls want;
            if (expected >= 0 && dos)
                want.push_back("fm 9 " + std::to_string(expected) + " " + std::to_string(p.pan) +
                               " 5 0");
            if (expected >= 0 && !dos)
                want.push_back("wave sfx08.wav 0 " + std::to_string(expected) + " " +
                               std::to_string(p.pan));
            EXPECT_EQ(Take(), want) << p.name << " dos " << dos;
        }
    }
}

} // namespace
