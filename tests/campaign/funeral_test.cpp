// The funeral on a screen with the sample data set: the eulogy chosen by series, Escape in the
// eulogy, how long the casket flies with and without music, the name plate, and the movies'
// absence.
#include "audio/audio_services.h"
#include "campaign/cinematics.h"
#include "campaign/funeral.h"
#include "engine/text.h"
#include "flight/campaign_record.h"
#include "platform/clock_state.h"
#include "platform/dib.h"
#include "platform/standin_log.h"
#include "tests/campaign/movie_lookups.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "platform/event_queue.h"
#include "tools/writers/sample_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(FuneralEulogy, SeriesOneToThirteenReadTheTableAndEveryOtherSeriesTakesTheFirstPair) {
    const struct {
        int series, pair;
    } cases[] = {{0, 1},  {1, 1},  {2, 2},  {6, 2},  {7, 3},  {8, 4},  {9, 3},   {10, 4},
                 {11, 4}, {12, 3}, {13, 4}, {14, 1}, {15, 1}, {-1, 1}, {255, 1}, {-128, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(FuneralEulogyPair(c.series), c.pair) << c.series;
}

// Where the casket is once the volleys are over: it moved by one in each frame of the second
// and third volleys.
constexpr int kCasketAtLaunch = 112 + 2 * 10;

// What the test does at each present, and what it saw.
struct Watch {
    bool escape_in_eulogy = false;
    int music_done_from = -1; // casket frame from which the music reports done; -1 never
    bool steer_music = false;
    int presents = 0;
    int name_plate_frame = -1;      // the casket frame of the first present with the name plate
    std::vector<std::string> texts; // the text window's buffered text at the presents, each change
};
Watch g_watch;

int CasketFrame() {
    return funeralScene.casket - kCasketAtLaunch;
}

void OnPresent() {
    ++g_watch.presents;
    if (pCurrentTextWindow && pCurrentTextWindow->buffer_start) {
        const std::string text = pCurrentTextWindow->buffer_start;
        if (g_watch.texts.empty() || g_watch.texts.back() != text) g_watch.texts.push_back(text);
    }
    // At the eulogy's first picture, what an Escape press leaves for the scenes to see.
    if (g_watch.escape_in_eulogy && nSceneKind == SCENE_FUNERAL) {
        cEscapePressed = 1;
        g_watch.escape_in_eulogy = false;
    }
    if (g_watch.steer_music)
        sMusicDone =
            int16_t(g_watch.music_done_from >= 0 && CasketFrame() >= g_watch.music_done_from);
    if (g_watch.name_plate_frame < 0 && funeralScene.name_plate)
        g_watch.name_plate_frame = CasketFrame();
}

class FuneralTest : public SharedSampleData<ScreenTest> {
  protected:
    void SetUp() override {
        SharedSampleData<ScreenTest>::SetUp();
        dib_set_clock(nullptr, nullptr);
        clock_reset_for_test(1, 1000);
        ASSERT_TRUE(UseSampleData());
        g_watch = Watch{};
        dib_set_audio_hooks(OnPresent, nullptr);
    }
    void TearDown() override {
        dib_set_audio_hooks(nullptr, nullptr);
        audio_register_hooks();
        unsetenv("SR1_PRISM_SCENE_TRACE");
        SetTextWindow(&screenTextWindow);
        SharedSampleData<ScreenTest>::TearDown();
    }
    // The funeral with the scene player's trace; the trace's lines.
    static std::vector<std::string> TracedFuneral(int player) {
        nSceneKind = -1; // the eulogy sets it
        setenv("SR1_PRISM_SCENE_TRACE", "1", 1);
        testing::internal::CaptureStderr();
        Funeral(player);
        std::istringstream in(testing::internal::GetCapturedStderr());
        unsetenv("SR1_PRISM_SCENE_TRACE");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("scene ", 0) == 0 || line.rfind("Funeral", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    // The first line of a sample funeral script as the trace shows it.
    static std::string FirstLine(const char* script) {
        std::istringstream in(sample_scene_text(script));
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            const size_t open = line.rfind('"', line.size() - 2);
            return line.substr(open + 1, line.size() - open - 2);
        }
        return "";
    }
};

TEST_F(FuneralTest, ThePlayersEulogyIsTheSeriesPairAndTheWingmanHasHisOwn) {
    const struct {
        int player, series;
        const char* eulogy;
    } cases[] = {
        {1, 0, "funeral-eulogy-1"},  {1, 14, "funeral-eulogy-1"},      {1, 15, "funeral-eulogy-1"},
        {1, -1, "funeral-eulogy-1"}, {1, 2, "funeral-eulogy-2"},       {1, 7, "funeral-eulogy-3"},
        {1, 8, "funeral-eulogy-4"},  {0, 8, "funeral-wingman-eulogy"},
    };
    for (const auto& c : cases) {
        g_watch = Watch{};
        g_watch.escape_in_eulogy = true; // the eulogy's first line is all this needs
        cSeriesNumber = int8_t(c.series);
        const std::vector<std::string> lines = TracedFuneral(c.player);
        ASSERT_FALSE(lines.empty()) << c.series;
        EXPECT_NE(lines[0].find(FirstLine(c.eulogy)), std::string::npos)
            << c.series << ": " << lines[0];
    }
}

TEST_F(FuneralTest, EscapeInTheEulogySkipsTheWholeCeremonyAndItsMovies) {
    g_watch.escape_in_eulogy = true;
    MovieLookups movies;
    standin_log_begin();
    const std::vector<std::string> lines = TracedFuneral(1);
    const std::vector<std::string> calls = standin_log_calls();
    standin_log_end();
    // One eulogy line, no closing script, nothing moved on the deck, no ceremony movie looked
    // for (the eulogy's own line may look for its film among the voiced lines, under talk/).
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("scene 3 record 0"), std::string::npos) << lines[0];
    EXPECT_EQ(funeralScene.casket, 112);
    EXPECT_EQ(funeralScene.guard_pose, 2);
    EXPECT_EQ(funeralScene.rifle_pose, 4);
    for (const std::string& call : calls)
        if (call.rfind("movie talk/", 0) != 0) {
            EXPECT_NE(call.rfind("movie ", 0), 0u) << call;
        }
    EXPECT_FALSE(CinemaBufferIsOpen());
    EXPECT_EQ(pFuneralArt, nullptr);
}

TEST_F(FuneralTest, TheCasketFliesUntilTheMusicEndsOrFor161FramesWithoutMusic) {
    const struct {
        const char* what;
        int sound_mode;
        bool steer_music;
        int music_done_from;
        int frames;
        bool capped;
    } cases[] = {
        {"sound mode 0", 0, false, -1, 161, false},
        {"sound mode 3", 3, false, -1, 161, false},
        // Music off: a finished song does not end the flight early.
        {"sound mode 0, music done", 0, true, 0, 161, false},
        {"music ends", 4, true, 40, 40, false},
        {"music ends late", 4, true, 300, 300, false},
        {"music never ends", 4, true, -1, FUNERAL_CASKET_MOST_FRAMES, true},
    };
    for (const auto& c : cases) {
        g_watch = Watch{};
        g_watch.steer_music = c.steer_music;
        g_watch.music_done_from = c.music_done_from;
        nSoundMode = int16_t(c.sound_mode);
        cSeriesNumber = 1;
        const std::vector<std::string> lines = TracedFuneral(0);
        EXPECT_EQ(CasketFrame(), c.frames) << c.what;
        const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("the casket stops there") != std::string::npos;
        });
        EXPECT_EQ(logged, c.capped) << c.what;
        // The ceremony went through: the guard stood to attention and presented arms.
        EXPECT_EQ(funeralScene.guard_pose, 3) << c.what;
        EXPECT_EQ(funeralScene.rifle_pose, 5) << c.what;
    }
}

TEST_F(FuneralTest, TheDrawnCeremonySubtitlesItsCommandsInOrder) {
    nSoundMode = 0;
    Funeral(0);
    const std::vector<std::string>& texts = g_watch.texts;
    std::string seen;
    for (const std::string& t : texts)
        seen += "[" + t + "]";
    const auto company = std::find(texts.begin(), texts.end(), "Company...");
    ASSERT_NE(company, texts.end()) << seen;
    ASSERT_GE(texts.end() - company, 4) << seen;
    EXPECT_EQ(company[1], "Atten-SHUN!") << seen;
    EXPECT_EQ(company[2], "Prepare arms!") << seen;
    EXPECT_EQ(texts.back(), "Fire!") << seen;
}

TEST_F(FuneralTest, TheNamePlateShowsFromCasketFrame110InThePlayersFuneralOnly) {
    nSoundMode = 0;
    for (int player : {1, 0}) {
        g_watch = Watch{};
        Funeral(player);
        EXPECT_EQ(g_watch.name_plate_frame, player ? FUNERAL_NAME_PLATE_FRAME : -1) << player;
        EXPECT_EQ(funeralScene.name_plate, player) << player;
    }
}

TEST_F(FuneralTest, WithoutTheMoviesTheCeremonyIsDrawnAndTheClipsAnswerNo) {
    MovieLookups movies;
    standin_log_begin();
    EXPECT_EQ(PlayFuneralClips(1, SceneScript{}), 0);
    const std::vector<std::string> calls = standin_log_calls();
    standin_log_end();
    // The first clip is looked for and missing: none plays.
    EXPECT_EQ(calls, std::vector<std::string>{"movie funeral-guard.mp4"});
}

} // namespace
