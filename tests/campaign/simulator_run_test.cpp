// Whole runs of the simulator on the sample data, in this process, with the campaign's roster
// behind it: the new pilot's stage, the game-over screen, the board after a run.
#include "flight/simulator.h"

#include "audio/audio_services.h"
#include "campaign/pilot_roster.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/raster.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "platform/clock_state.h"
#include "engine/view_window.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/win32.h"
#include "tests/engine/raster_fixture.h"
#include "tests/flight/high_score_board.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/sample_art.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Row = BoardRow;

struct ShipAtFlightStart {
    bool seen = false;
    int16_t stage = 0;
    int32_t score = 0;
    int16_t shields[2][2] = {};
    int8_t generator = 0;
    int hull_hits = 0;
};
ShipAtFlightStart g_start;
std::vector<int> g_pump_keys; // posted one at a time; past them, Space
size_t g_pump_next = 0;

// The first pump of the flight (virtual-key mode is on only for it) notes the player's ship;
// each pump with an empty queue posts the next key.
void SimulatorPump() {
    if (!g_start.seen && bSimulatorMode && bVirtualKeyMode == 1) {
        g_start.seen = true;
        g_start.stage = sArcadeLevel;
        g_start.score = nArcadeScore;
        for (int f = 0; f < 2; ++f) {
            g_start.shields[0][f] = aasShipShield[0][f];
            g_start.shields[1][f] = aasShipShieldMax[0][f];
        }
        g_start.generator = acPlayerComponentDamage[COMPONENT_SHIELD_GENERATOR];
        g_start.hull_hits = acShipHullHits[0];
    }
    if (!bEventManagerOn || QueuedEventCount() != 0) return;
    const int key = g_pump_next < g_pump_keys.size() ? g_pump_keys[g_pump_next] : 57;
    ++g_pump_next;
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, key, 0, 0);
}

class SimulatorRun : public SharedSampleData<ScreenTest> {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(UseSampleData());
        ResetPilotRoster();
        bEventManagerRunning = 1;
        g_start = ShipAtFlightStart{};
        g_pump_keys.clear();
        g_pump_next = 0;
        events_set_audio_hook(SimulatorPump);
    }
    void TearDown() override {
        audio_register_hooks();
        bFromTitle = 0;
        ScreenTest::TearDown();
    }
};

TEST_F(SimulatorRun, NewPilotFliesStageTwoWithoutShieldsAndTheHullPastItsLimit) {
    bFromTitle = 1;
    // A fixed seed gives the flight one outcome; drawn from the clock, the enemies now and then
    // destroy the ship before the time runs out.
    setenv("SR1_PRISM_FLIGHT_SEED", "1", 1);
    testing::internal::CaptureStderr();
    RunSimulator();
    const std::string log = testing::internal::GetCapturedStderr();
    unsetenv("SR1_PRISM_FLIGHT_SEED");
    // The new pilot's short time ends the stage; the log says when and why.
    EXPECT_NE(log.find("flight: ended at step 55: the simulator's time ran out\n"),
              std::string::npos)
        << log;
    ASSERT_TRUE(g_start.seen);
    EXPECT_EQ(g_start.stage, 2);
    EXPECT_GE(g_start.score, 4000);
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(g_start.shields[0][f], 0) << f;
        EXPECT_EQ(g_start.shields[1][f], 0) << f;
    }
    EXPECT_EQ(g_start.generator, 4);
    EXPECT_EQ(g_start.hull_hits, aShipClass[0].strength + 1);
    // The run ends with the stages done, the mode off and the name fixed (no prompt).
    EXPECT_EQ(sArcadeLevel, SIMULATOR_STAGES);
    EXPECT_EQ(bSimulatorMode, 0);
    EXPECT_STREQ(pPlayerPilot->szCallSign, "Vizozor");
    EXPECT_EQ(HighScorePilot(FindHighScoreEntry(HIGH_SCORE_PLAYER)), HIGH_SCORE_PLAYER);
    EXPECT_GE(HighScoreValue(FindHighScoreEntry(HIGH_SCORE_PLAYER)), 4000);
}

// The game-over screen's frames (the stage lost, the camera on the explosion): how many white
// pixels, the big font's colour, lie in the band the word is centred on.
constexpr uint8_t kSampleWhite = 15; // the sample big font's letters
std::vector<int> g_game_over_white;
void NoteGameOverFrame() {
    if (!bSimulatorMode || nArcadeState != ARCADE_DEAD || eViewMode != VIEW_CHASE) return;
    const uint8_t* pixels = DIBgetBits();
    int white = 0;
    for (int y = sViewCentreY - 12; y <= sViewCentreY + 12; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x)
            if (y >= 0 && y < FRAME_HEIGHT && pixels[y * FRAME_WIDTH + x] == kSampleWhite) ++white;
    g_game_over_white.push_back(white);
}

TEST_F(SimulatorRun, GameOverShowsItsWordFromTheTwentySecondFrameOn) {
    bFromTitle = 1; // the new pilot's short stage is lost to the clock
    setenv("SR1_PRISM_FLIGHT_SEED", "1", 1);
    g_game_over_white.clear();
    dib_set_audio_hooks(NoteGameOverFrame, nullptr);
    testing::internal::CaptureStderr();
    RunSimulator();
    testing::internal::GetCapturedStderr();
    unsetenv("SR1_PRISM_FLIGHT_SEED");
    std::string counts;
    for (int n : g_game_over_white)
        counts += std::to_string(n) + " ";
    // Eighty frames, all drawn; the word's first is frame 21, and it stays.
    ASSERT_GE(g_game_over_white.size(), 80u) << counts;
    int first = -1;
    for (int frame = 0; frame < 80 && first == -1; ++frame)
        if (g_game_over_white[size_t(frame)] > 0) first = frame;
    EXPECT_EQ(first, 21) << counts;
    for (int frame = 21; frame < 80; ++frame)
        EXPECT_GT(g_game_over_white[size_t(frame)], 0) << frame << ": " << counts;
}

TEST_F(SimulatorRun, AScoreOffTheBoardIsShownTenTimesOverWithItsAppendedZero) {
    struct Case {
        int32_t score;
        const char* shown;
    };
    const Case cases[] = {{0, "00"}, {1234, "12340"}};
    for (const Case& c : cases) {
        SetBoard({{1, 5000}, {2, 5000}, {3, 5000}, {4, 5000}, {5, 5000}, {6, 5000}});
        g_pump_next = 0; // Space ends the message
        CheckTopScore(c.score);
        ASSERT_NE(scoreTextWindow.buffer_start, nullptr);
        EXPECT_EQ(std::string(scoreTextWindow.buffer_start),
                  std::string("> SORRY <\n\nYOUR SCORE IS ONLY\n") + c.shown +
                      "\n\nPLEASE PLAY AGAIN!")
            << c.score;
        EXPECT_EQ(FindHighScoreEntry(HIGH_SCORE_PLAYER), -1) << c.score;
    }
}

TEST_F(SimulatorRun, EscapeAtTheEnemyChoiceEndsTheRunWithoutFlying) {
    nCampaignModule = 3;
    g_pump_keys = {57, 1}; // Space ends the board, Escape leaves the choice
    RunSimulator();
    EXPECT_FALSE(g_start.seen);
    EXPECT_EQ(bSimulatorMode, 0);
    EXPECT_EQ(sArcadeLevel, -1);
    EXPECT_EQ(nCampaignModule, 3);
    EXPECT_EQ(g_pump_next, 2u);
}

// A key once the board has come back after the title's slide (12 s of board, then the slide).
uint32_t g_board_start = 0;
void KeyAfterTheSlide() {
    if (QueuedEventCount() == 0 && GetGameTicks() - g_board_start >= 1000)
        PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 57, 0, 0);
}

// After the slide the board comes back alone: its header is not printed over the title on the
// box's top row (which left the title's ends either side of it).
TEST_F(SimulatorRun, TheBoardComesBackAfterTheSlideWithoutTheTitleUnderItsHeader) {
    dib_set_clock(nullptr, nullptr);
    clock_reset_for_test(1, 1000);
    events_set_audio_hook(KeyAfterTheSlide);
    g_board_start = GetGameTicks();
    ShowHighScores();
    const Bytes font = SampleFontBytes(1);
    TextWindow window = {};
    window.font = font.data();
    TextWindow* const previous = pCurrentTextWindow;
    SetTextWindow(&window);
    const int header = MeasureTextWidth("HIGH SCORES");
    const int title = MeasureTextWidth("SQUADRON: TRAINSIM");
    SetTextWindow(previous);
    ASSERT_GT(title, header + 8);
    const int centre = (SimulatorBox.left + SimulatorBox.right + 1) / 2;
    int header_ink = 0, beside_ink = 0;
    for (int y = SimulatorBox.top; y < SimulatorBox.top + GetFontHeight(font.data()) + 2; ++y)
        for (int x = centre - title / 2 - 4; x <= centre + title / 2 + 4; ++x) {
            const bool beside = x < centre - header / 2 - 2 || x > centre + header / 2 + 2;
            if (At(x, y) == 0) continue;
            ++(beside ? beside_ink : header_ink);
        }
    EXPECT_GT(header_ink, 0);
    EXPECT_EQ(beside_ink, 0);
}

// The title lands at a random row of the box; even on the lowest ones its window stays inside
// the box, so the box's clearing for the slide leaves none of it on the cockpit picture below.
TEST_F(SimulatorRun, TheTitleAtItsLowestRowLeavesNothingBelowTheBoxForTheSlide) {
    // A seed whose first draw puts the title on one of the box's last rows.
    int seed = 1;
    for (; seed < 1000; ++seed) {
        setenv("SR1_PRISM_FLIGHT_SEED", std::to_string(seed).c_str(), 1);
        ResetRandomState();
        if (RandomBetween(0, 78) >= 76) break;
    }
    ASSERT_LT(seed, 1000);
    Shape* picture = static_cast<Shape*>(GetPacket(cCockpitFile, 0, PACKET_MAY_FAIL));
    ASSERT_NE(picture, nullptr);
    FillViewport(&dibViewport, 0);
    DrawShape(&dibViewport, 0, 0, picture, 0);
    FreeAndClear(&picture);
    const std::vector<uint8_t> alone = ScreenCopy();

    ResetRandomState();
    dib_set_clock(nullptr, nullptr);
    clock_reset_for_test(1, 1000);
    events_set_audio_hook(KeyAfterTheSlide);
    g_board_start = GetGameTicks();
    ShowHighScores();
    unsetenv("SR1_PRISM_FLIGHT_SEED");
    int changed = 0;
    for (int y = SimulatorBox.bottom + 1; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x)
            changed += At(x, y) != alone[size_t(y) * FRAME_WIDTH + size_t(x)];
    EXPECT_EQ(changed, 0);
}

} // namespace
