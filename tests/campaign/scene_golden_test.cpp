// The sample missions' briefings and debriefings played from the sample scene file, traced and
// compared with the traces kept in tests/campaign/golden (one file per mission: the briefing's
// lines, then the debriefing's). A changed trace is printed in full, ready to be kept;
// PRISM_UPDATE_GOLDEN=1 rewrites the kept file instead.
#include "campaign/campaign.h"
#include "campaign/conversations.h"
#include "campaign/scene_player.h"
#include "flight/collisions.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "platform/clock_state.h"
#include "platform/standin_log.h"
#include "platform/clock_state.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// The rooms draw into the cinema buffer on the screen; their waits end at once on the virtual
// clock.
class SceneGoldenTest : public SharedSampleData<ScreenTest>,
                        public testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dib_set_clock(nullptr, nullptr);
        clock_reset_for_test(1, 1000);
        ASSERT_TRUE(UseSampleData());
        setenv("SR1_PRISM_SCENE_TRACE", "1", 1);
    }
    void TearDown() override {
        unsetenv("SR1_PRISM_SCENE_TRACE");
        SetTextWindow(&screenTextWindow);
        ScreenTest::TearDown();
    }

    // One fixed after-flight state: two kills of the player's own, nav points 0 and 1 done and
    // identified, pilot 1 lost in series 1 mission 1, the first ace shot down.
    static void SetCampaignState(int series, int mission) {
        cSeriesNumber = int8_t(series);
        cMissionNumber = uint8_t(mission);
        nPlayerKills = 2;
        nWingmanKills = 0;
        nMissionScore = 40;
        cNavPointCount = 3;
        for (int i = 0; i < 3; ++i)
            aNavPoint[i].kind = 0;
        aNavPoint[0].flags = aNavPoint[1].flags = NAV_FLAG_DONE | NAV_FLAG_IDENTIFIED;
        anPilotDeath[1] = 1 * MISSIONS_PER_SERIES + 1;
        acEnemyAceStatus[0] = 1;
    }

    static std::string SceneLines(const std::string& err) {
        std::istringstream in(err);
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("scene ", 0) == 0) out += line + "\n";
        return out;
    }

};

TEST_P(SceneGoldenTest, TheSampleMissionsBriefingAndDebriefingPlayAsTheirKeptTraces) {
    const int series = GetParam() / 2 + 1, mission = GetParam() % 2;
    SetCampaignState(series, mission);

    testing::internal::CaptureStderr();
    LoadMissionScenes(series, mission);
    ASSERT_NE(pMissionSceneBlock, nullptr);
    RunBriefing();
    FreeMissionScenes();
    RunDebriefing(series, mission);
    const std::string trace = SceneLines(testing::internal::GetCapturedStderr());

    const std::string name =
        "series" + std::to_string(series) + "-mission" + std::to_string(mission) + ".trace";
    ExpectGolden("campaign", name, trace);
}

INSTANTIATE_TEST_SUITE_P(SampleMissions, SceneGoldenTest, testing::Range(0, 6));

class SampleOfficeTest : public SceneGoldenTest {};

TEST_F(SampleOfficeTest, TheOfficePlaysTheModulesOfficeScriptInTheOfficeVoiceScene) {
    bPromoted = 1;
    standin_log_begin();
    testing::internal::CaptureStderr();
    RunOffice();
    const std::string trace = SceneLines(testing::internal::GetCapturedStderr());
    standin_log_end();
    bPromoted = 0;
    EXPECT_EQ(trace, "scene 4 record 0 shot 20: Come in, $R $N.\n"
                     "scene 4 record 1 shot 20: Congratulations. You are now $R.\n"
                     "scene 4 record 4 shot 9: Dismissed.\n");
    const auto calls = standin_log_calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "voice_set_scene"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "voice_end_scene"), 1);
}

} // namespace
