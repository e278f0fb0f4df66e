// The endings on the sample art: the final titles ("The End", then "For Now...", fireworks only
// after a victory) and Escape cutting the player's death short.
#include "campaign/endings.h"

#include "audio/audio_services.h"
#include "campaign/scene_shots.h"
#include "engine/text.h"
#include "flight/explosion_bursts.h"
#include "flight/random.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/clock_state.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/audio_recorder.h"
#include "tests/support/sample_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The service record before the titles stays up until a key comes.
void KeyForTheServiceRecord() {
    if (pSceneMedalArt && !IsEventQueued(GAME_EVENT_KEY_DOWN))
        PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 28, 0, 0);
}

class FinalTitles : public SharedSampleData<ScreenTest> {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dib_set_clock(nullptr, nullptr);
        clock_reset_for_test(1, 1000);
        ASSERT_TRUE(UseSampleData());
        StartSimRandom(1);
        events_set_audio_hook(KeyForTheServiceRecord);
    }
    void TearDown() override {
        events_set_audio_hook(nullptr);
        audio_register_hooks();
        SetTextWindow(&screenTextWindow);
        ScreenTest::TearDown();
    }
    // The cinema rows of the screen as the last present left them.
    static std::vector<uint8_t> CinemaRows() {
        std::vector<uint8_t> out;
        for (int y = 24; y < 152; ++y)
            for (int x = 0; x < 320; ++x)
                out.push_back(uint8_t(ReadPixel(&dibViewport, x, y)));
        return out;
    }
    // A cinema picture with only "For Now..." in the big font on the background.
    static std::vector<uint8_t> ForNowOnly() {
        auto* font = static_cast<const Shape*>(GetPacket(9, 1, PACKET_MAY_FAIL));
        pBigFont = font;
        Viewport scene = sceneViewport;
        std::vector<uint8_t> out;
        if (alloc_viewport(&scene, cBackgroundColour, 0)) {
            DrawBigTextCentered(&scene, "For Now...");
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 320; ++x)
                    out.push_back(uint8_t(ReadPixel(&scene, x, y)));
            free_viewport(&scene);
        }
        pBigFont = nullptr;
        FreeMem(const_cast<Shape*>(font));
        return out;
    }
};

TEST_F(FinalTitles, BothEndWithForNowAndOnlyTheVictoryHasFireworks) {
    for (int victory : {0, 1}) {
        const uint32_t presents = dib_present_count();
        PlayFinalTitles(victory);
        EXPECT_GE(dib_present_count() - presents, 320u) << victory;
        int live = 0;
        for (const ExplosionBurst& burst : aExplosionBurst)
            live += burst.frame != -1;
        const std::vector<uint8_t> shown = CinemaRows();
        SetViewportClip(&sceneViewport, 0, 0, 319, 127);
        const std::vector<uint8_t> expected = ForNowOnly();
        if (victory) {
            EXPECT_GT(live, 0) << "the last frames start a burst each";
            EXPECT_NE(shown, expected);
        } else {
            EXPECT_EQ(live, 0);
            EXPECT_EQ(shown, expected) << "the plain titles end on \"For Now...\" alone";
        }
        EXPECT_EQ(pBurstArt, nullptr);
    }
}

// The "Meanwhile..." interlude after a won series plays music 33, after a lost one 34.
TEST_F(FinalTitles, TheInterludeMusicIs33AfterAWonSeriesAnd34AfterALostOne) {
    const int16_t sound_mode = nSoundMode;
    nSoundMode = 1;
    struct Case {
        int lost, track;
    };
    for (const Case c : {Case{0, 33}, Case{1, 34}}) {
        audio_recorder_take_tracks();
        PlayInterlude(0, c.lost);
        const std::vector<int> tracks = audio_recorder_take_tracks();
        ASSERT_FALSE(tracks.empty()) << c.lost;
        EXPECT_EQ(tracks.front(), c.track) << c.lost;
    }
    nSoundMode = sound_mode;
}

// Escape during the cockpit part of the death skips the outside view and the ship's explosion:
// one frame of the blow-up is shown, and the view never turns to the chase camera.
int nDeathPumps = 0;
void EscapeAtTheFirstPump() {
    if (++nDeathPumps == 1) cEscapePressed = 1;
}

TEST_F(FinalTitles, EscapeInTheCockpitPartOfTheDeathSkipsTheOutsideView) {
    OpenSpaceScene(1);
    LoadCockpit(0);
    nDeathPumps = 0;
    events_set_audio_hook(EscapeAtTheFirstPump);
    const uint32_t presents = dib_present_count();
    PlayPlayerDeath();
    EXPECT_LT(dib_present_count() - presents, 8u) << "the blow-up's first frame and the fade only";
    EXPECT_EQ(eViewMode, VIEW_REAR_FULL) << "the outside view never came";
    EXPECT_EQ(nDeathPumps, 1) << "no frame of the outside view pumped the events";
    EXPECT_EQ(cEscapePressed, 0);
    CloseSpaceScene();
}

} // namespace
