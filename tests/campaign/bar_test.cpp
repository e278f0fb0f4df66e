#include "campaign/bar.h"

#include "campaign/pilot_roster.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "tests/campaign/room_fixture.h"
#include "platform/xt_keys.h"
#include "tests/support/game_state_fixture.h"
#include "tools/writers/sample_bar_art.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Points inside the fixed hot spots.
constexpr int kKillboard[2] = {215, 60};
constexpr int kDoor[2] = {300, 90};
constexpr int kConsole[2] = {60, 150};
constexpr int kBartender[2] = {110, 75};
constexpr int kSeat1[2] = {168, 86};
constexpr int kSeat2[2] = {209, 86};
// A point in no spot.
constexpr int kNowhere[2] = {150, 20};
constexpr int kBoardGlyph = 6; // the killboard font's glyph width in the room fixture

ScriptEvent ClickAt(const int (&point)[2]) {
    return Click(point[0], point[1]);
}
ScriptEvent MoveTo(const int (&point)[2]) {
    return {GAME_EVENT_POINTER_MOTION, int16_t(point[0]), int16_t(point[1]), 0};
}

class BarTest : public RoomTest {
  protected:
    void SetUp() override {
        RoomTest::SetUp();
        bEventManagerOn = 0;
        unsetenv("SR1_PRISM_DEMO_CURSOR");
        StartCampaign();
        cSeriesNumber = 1;
        cMissionNumber = 1; // the sample seats pilots 4 and 6
    }
    void TearDown() override {
        unsetenv("SR1_PRISM_DEMO_CURSOR"); // the programs later tests start inherit it
        RoomTest::TearDown();
    }
    bool WithScenes() const override { return true; }

    // The text the block font shows from (x, y) on, `count` glyphs of `width`.
    static std::string TextAt(int x, int y, int count, int width) {
        std::string text;
        for (int k = 0; k < count; ++k) {
            const int c = ReadPixel(&dibViewport, x + k * width, y) - kGlyphShift;
            text += c > 32 && c < 127 ? char(c) : ' ';
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
    static std::string BoardRow(int k, int x, int count) {
        return TextAt(x, 46 + 16 * k, count, kBoardGlyph);
    }
    // The pilot marker at a seat's spot, as entry and frame; -1 when none shows.
    static int PilotMarkerEntryAt(int x, int y) {
        const int c = ReadPixel(&dibViewport, x, y);
        for (int entry = BAR_ART_FIRST_PILOT; entry < BAR_ART_BARTENDER; ++entry)
            for (int frame = 0; frame < SAMPLE_BAR_PILOT_FRAMES; ++frame)
                if (c == sample_bar_marker(entry, frame)) return entry;
        return -1;
    }
};

// ---- Who sits where ----

using BarSeats = GameStateTest;
using BarIdle = GameStateTest;
using BarKillboard = GameStateTest;
using BarVideo = GameStateTest;

TEST_F(BarSeats, TheTableSeatsLivingSquadronPilotsOnly) {
    struct Case {
        int8_t seat1, seat2;
        int dead; // a roster pilot marked dead, or -1
        int16_t expect1, expect2;
    };
    const Case cases[] = {
        {2, 5, -1, 2, 5},
        {-1, 3, -1, -1, -1}, // an empty first seat leaves the second unread
        {2, -1, -1, 2, -1},
        {2, 5, 2, -1, 5}, // the dead are not seated
        {2, 5, 5, 2, -1},
        {9, 5, -1, -1, 5}, // outside the squadron nobody sits there
        {-7, 5, -1, -1, 5},
        {2, 8, -1, 2, -1}, // not even the player
        {127, -128, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.seat1) << "," << int(c.seat2));
        std::fill(std::begin(anPilotDeath), std::end(anPilotDeath), 0);
        if (c.dead >= 0) anPilotDeath[c.dead] = 5;
        // Series 2 mission 3 is bytes 14 and 15.
        uint8_t table[16];
        std::memset(table, 0x11, sizeof table);
        table[14] = uint8_t(c.seat1);
        table[15] = uint8_t(c.seat2);
        const BarSeating seating = ReadBarSeating(table, sizeof table, 2, 3);
        EXPECT_EQ(seating.seat[0], c.expect1);
        EXPECT_EQ(seating.seat[1], c.expect2);
    }
    std::fill(std::begin(anPilotDeath), std::end(anPilotDeath), 0);
}

TEST_F(BarSeats, AMissionOutsideTheTableSeatsNobody) {
    const uint8_t table[8] = {1, 2, 3, 4, 5, 6, 7, 0};
    for (int series : {0, -3, 2, 40}) {
        const BarSeating seating = ReadBarSeating(table, sizeof table, series, 0);
        EXPECT_EQ(seating.seat[0], BAR_NO_PILOT) << series;
        EXPECT_EQ(seating.seat[1], BAR_NO_PILOT) << series;
    }
    EXPECT_EQ(ReadBarSeating(table, sizeof table, 1, 4).seat[0], BAR_NO_PILOT);
    EXPECT_EQ(ReadBarSeating(table, 7, 1, 3).seat[0], BAR_NO_PILOT); // its second byte is missing
    EXPECT_EQ(ReadBarSeating(nullptr, 0, 1, 0).seat[0], BAR_NO_PILOT);
    EXPECT_EQ(ReadBarSeating(table, sizeof table, 1, 3).seat[0], 7);
}

// ---- The idle animations ----

TEST_F(BarIdle, TheSequencesHaveTheirLengthsAndStayInTheirArt) {
    const int lengths[BAR_SEQUENCES] = {42, 34, 40, 38, 40, 49, 23, 35, 0, 16, 31, 76, 18};
    for (int n = 0; n < BAR_SEQUENCES; ++n) {
        const uint8_t* sequence = BarIdleSequence(n);
        if (n == 8) {
            EXPECT_EQ(sequence, nullptr);
            continue;
        }
        ASSERT_NE(sequence, nullptr) << n;
        int length = 0, most = 0;
        while (sequence[length] != BAR_SEQUENCE_END) {
            most = std::max<int>(most, sequence[length]);
            ++length;
        }
        EXPECT_EQ(length, lengths[n]) << n;
        EXPECT_LT(most, n < 8 ? SAMPLE_BAR_PILOT_FRAMES : SAMPLE_BAR_BARTENDER_FRAMES) << n;
    }
    EXPECT_EQ(BarIdleSequence(13), nullptr);
    EXPECT_EQ(BarIdleSequence(-1), nullptr);
    EXPECT_EQ(BarIdleSequence(11)[72], 40);
}

// The bartender's next sequence from one draw, or two when the first is 2; the draws after it
// are the caller's.
TEST_F(BarIdle, TheBartendersNextSequenceFollowsTheDraws) {
    bool seen[5] = {};
    for (uint32_t seed = 1; seed < 200; ++seed) {
        StartSimRandom(seed);
        const int r1 = RandomBetween(0, 3), r2 = RandomBetween(0, 3), r3 = RandomBetween(0, 3);
        StartSimRandom(seed);
        const int16_t sequence = NextBartenderSequence();
        const int after = RandomBetween(0, 3);
        int expected, case_index;
        if (r1 == 2) {
            expected = r2 == 0 ? 11 : 10;
            case_index = r2 == 0 ? 3 : 4;
            EXPECT_EQ(after, r3) << seed;
        } else {
            expected = r1 == 0 ? 9 : r1 == 1 ? 10 : 12;
            case_index = r1 == 3 ? 2 : r1;
            EXPECT_EQ(after, r2) << seed;
        }
        EXPECT_EQ(sequence, expected) << seed;
        seen[case_index] = true;
    }
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(seen[k]) << k;
}

TEST_F(BarIdle, APilotRestartsHisSequenceAndTheBartenderDrawsANewOne) {
    BarFigure pilot{6, 0};
    const uint8_t* six = BarIdleSequence(6);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(BarFigureNextFrame(&pilot, 0), six[i]) << i;
    EXPECT_EQ(BarFigureNextFrame(&pilot, 0), six[0]);
    EXPECT_EQ(pilot.sequence, 6);
    EXPECT_EQ(pilot.position, 1);

    StartSimRandom(7);
    BarFigure bartender{BAR_FIRST_BARTENDER_SEQUENCE, 0};
    for (int i = 0; i < 16; ++i)
        BarFigureNextFrame(&bartender, 1);
    EXPECT_EQ(bartender.sequence, 9); // no draw before the sequence ends
    StartSimRandom(7);
    const int16_t next = NextBartenderSequence();
    StartSimRandom(7);
    const int frame = BarFigureNextFrame(&bartender, 1);
    EXPECT_EQ(bartender.sequence, next);
    EXPECT_EQ(frame, BarIdleSequence(next)[0]);
    EXPECT_EQ(bartender.position, 1);
}

// ---- The killboard's order ----

TEST_F(BarKillboard, EqualKeysKeepTheirOrderFromTheLastVisit) {
    ResetPilotRoster();
    for (PilotRecord& p : aPilotRoster)
        p.sKills = p.sSorties = 0;
    // A and B have the same key, C a higher one: an exchange sort would put B before A.
    aPilotRoster[0].sKills = 2; // A
    aPilotRoster[1].sKills = 2; // B
    aPilotRoster[2].sKills = 3; // C
    int16_t order[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    SortKillboard(order);
    EXPECT_EQ(std::vector<int16_t>(order, order + 3), (std::vector<int16_t>{2, 0, 1}));
    // The order the last visit left: the tied pilots stay as they were.
    int16_t kept[9] = {8, 7, 6, 5, 4, 3, 1, 0, 2};
    SortKillboard(kept);
    EXPECT_EQ(std::vector<int16_t>(kept, kept + 9),
              (std::vector<int16_t>{2, 1, 0, 8, 7, 6, 5, 4, 3}));
    // Sorties count against: 1000 a kill, one a sortie.
    aPilotRoster[3].sKills = 3;
    aPilotRoster[3].sSorties = 1;
    EXPECT_EQ(KillboardKey(3), 2999);
    SortKillboard(kept);
    EXPECT_EQ(std::vector<int16_t>(kept, kept + 4), (std::vector<int16_t>{2, 3, 1, 0}));
}

TEST_F(BarTest, TheKillboardShowsKiaForTheSquadronsDeadAndNeverForThePlayer) {
    SetupRoomMouse();
    for (PilotRecord& p : aPilotRoster)
        p.sKills = p.sSorties = 0;
    aPilotRoster[2].sKills = 9;
    aPilotRoster[2].sSorties = 12;
    std::strcpy(aPilotRoster[2].szSurname, "Diza");
    aPilotRoster[2].sRank = 2;
    aPilotRoster[PLAYER_PILOT].sKills = 7;
    aPilotRoster[PLAYER_PILOT].sSorties = 3;
    aPilotRoster[5].sKills = 4;
    anPilotDeath[5] = 6;
    Script({ClickAt(kNowhere)});
    ShowKillboard();
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(std::vector<int16_t>(asKillboardOrder, asKillboardOrder + 3),
              (std::vector<int16_t>{2, PLAYER_PILOT, 5}));
    EXPECT_EQ(TextAt(0, 10, 320 / kBoardGlyph, kBoardGlyph).find("CARRIER - REVEV'I ZIVA") !=
                  std::string::npos,
              true);
    EXPECT_EQ(BoardRow(0, 10, 12), "CAPTAIN DIZA");
    EXPECT_EQ(BoardRow(0, 230, 2), "12");
    EXPECT_EQ(BoardRow(0, 280, 1), "9");
    EXPECT_EQ(BoardRow(1, 10, 13), "2ND LT. RERED");
    EXPECT_EQ(BoardRow(1, 230, 1), "3");
    EXPECT_EQ(BoardRow(1, 280, 1), "7");
    EXPECT_EQ(BoardRow(2, 230, 8), "     KIA");
    EXPECT_EQ(BoardRow(2, 280, 1), "");
    // The board kept its order for the next visit.
    aPilotRoster[PLAYER_PILOT].sKills = 9;
    aPilotRoster[PLAYER_PILOT].sSorties = 12;
    Script({ClickAt(kNowhere)});
    EventScript::next = 0;
    ShowKillboard();
    EXPECT_EQ(asKillboardOrder[0], 2);
    EXPECT_EQ(asKillboardOrder[1], PLAYER_PILOT);
}

// ---- The room ----

TEST_F(BarTest, TheDoorAndTheConsoleLeaveTheBar) {
    struct Case {
        const int (*point)[2];
        int16_t result;
    };
    for (const Case& c : {Case{&kDoor, BAR_TO_BARRACKS}, Case{&kConsole, BAR_TO_SIMULATOR}}) {
        EventScript::Reset();
        Script({MoveTo(*c.point), ClickAt(*c.point)});
        EXPECT_EQ(RunBar(), c.result);
        EXPECT_TRUE(ScriptDone());
        EXPECT_EQ(Calls("song_stop"), 1 + (c.result == BAR_TO_SIMULATOR));
    }
    EXPECT_STREQ(apszBarHint[BAR_SPOT_BARRACKS], "Enter barracks");
    EXPECT_STREQ(apszBarHint[BAR_SPOT_SIMULATOR], "Fly training mission");
    EXPECT_STREQ(apszBarHint[BAR_SPOT_KILLBOARD], "Check pilot scores");
}

TEST_F(BarTest, TheSeatedPilotsSitOnTheirStoolsWithTheirHints) {
    Script({MoveTo(kSeat1), ClickAt(kDoor)});
    EXPECT_EQ(RunBar(), BAR_TO_BARRACKS);
    EXPECT_STREQ(apszBarHint[BAR_SPOT_BARTENDER], "Talk to VOZERAZED.");
    EXPECT_STREQ(apszBarHint[BAR_SPOT_SEAT1], "Talk to DUDAV.");
    EXPECT_STREQ(apszBarHint[BAR_SPOT_SEAT2], "Talk to ZODIRA.");
    // Pilot 4 on seat 1, pilot 6 on seat 2, the stools of both under them.
    EXPECT_EQ(PilotMarkerEntryAt(BAR_SEAT1_X, BAR_SEAT_Y), BAR_ART_FIRST_PILOT + 4);
    EXPECT_EQ(PilotMarkerEntryAt(BAR_SEAT2_X, BAR_SEAT_Y), BAR_ART_FIRST_PILOT + 6);
    EXPECT_EQ(ReadPixel(&dibViewport, BAR_STOOL_X, BAR_STOOL_Y), sample_bar_marker(0, 3));
    EXPECT_EQ(aBarHotSpots[BAR_SPOT_SEAT1].left, BAR_SEAT1_X);
    EXPECT_EQ(aBarHotSpots[BAR_SPOT_SEAT1].right, BAR_SEAT1_X + SAMPLE_BAR_PILOT_W - 1);
    EXPECT_EQ(aBarHotSpots[BAR_SPOT_BARTENDER].left, BAR_BARTENDER_X);
    // The room video was offered the two pilots' layers.
    EXPECT_EQ(nBarLayers, 3);
    EXPECT_STREQ(aszBarLayer[0], "dudav-zodira");
}

TEST_F(BarTest, ADeadPilotsSeatShowsNoPilotAndNoHint) {
    anPilotDeath[4] = 3;
    Script({MoveTo(kSeat1), ClickAt(kSeat1), ClickAt(kDoor)});
    testing::internal::CaptureStderr();
    setenv("SR1_PRISM_SCENE_TRACE", "1", 1);
    EXPECT_EQ(RunBar(), BAR_TO_BARRACKS);
    unsetenv("SR1_PRISM_SCENE_TRACE");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(log.find("scene 2"), std::string::npos) << log; // nobody there to talk to
    EXPECT_STREQ(apszBarHint[BAR_SPOT_SEAT1], "");
    EXPECT_EQ(aBarHotSpots[BAR_SPOT_SEAT1].left, BAR_EMPTY_SEAT_LEFT);
    EXPECT_EQ(PilotMarkerEntryAt(BAR_SEAT1_X, BAR_SEAT_Y), -1);
    EXPECT_EQ(PilotMarkerEntryAt(BAR_SEAT2_X, BAR_SEAT_Y), BAR_ART_FIRST_PILOT + 6);
    EXPECT_STREQ(apszBarHint[BAR_SPOT_SEAT2], "Talk to ZODIRA.");
    // Only seat 1's stool.
    EXPECT_EQ(ReadPixel(&dibViewport, BAR_STOOL_X, BAR_STOOL_Y), sample_bar_marker(0, 1));
    EXPECT_EQ(nBarLayers, 1);
    EXPECT_STREQ(aszBarLayer[0], "x-zodira");
}

TEST_F(BarTest, EachTalkPlaysItsSeatsScriptInItsVoiceScene) {
    struct Case {
        const int (*point)[2];
        const char* first_line;
    };
    const Case cases[] = {
        {&kBartender, "scene 2 record 0 shot 23: What will it be, $C?"},
        {&kSeat1, "scene 2 record 0 shot 24: Good to see you back, $C."},
        {&kSeat2, "scene 2 record 0 shot 25: Pull up a stool, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        EventScript::Reset();
        standin_log_begin();
        // The talk plays out on its own timers, then the door.
        Script({ClickAt(*c.point), Quiet(600), ClickAt(kDoor)});
        setenv("SR1_PRISM_SCENE_TRACE", "1", 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunBar(), BAR_TO_BARRACKS);
        const std::string log = testing::internal::GetCapturedStderr();
        unsetenv("SR1_PRISM_SCENE_TRACE");
        EXPECT_TRUE(ScriptDone());
        std::istringstream in(log);
        std::string first;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("scene ", 0) == 0) {
                first = line;
                break;
            }
        EXPECT_EQ(first.rfind(c.first_line, 0), 0u) << log;
        EXPECT_EQ(Calls("voice_set_scene"), 1);
        EXPECT_EQ(Calls("voice_end_scene"), 1);
        // The room came back after the talk: its video was offered again.
        EXPECT_EQ(Calls("room_video_open"), 2);
    }
}

// A second look at the board straight after closing it is ignored; once the double-press
// time has passed, it opens again.
TEST_F(BarTest, TheKillboardDoesNotReopenWithinTheDoublePressTime) {
    std::vector<ScriptEvent> script = {ClickAt(kKillboard), ClickAt(kNowhere), ClickAt(kKillboard)};
    for (int i = 0; i < 120; ++i)
        script.push_back(MoveTo(kNowhere));
    script.push_back(ClickAt(kKillboard));
    script.push_back(ClickAt(kNowhere));
    script.push_back(ClickAt(kDoor));
    Script(script);
    // When each event was handed over, in ticks.
    static std::vector<int32_t> posted;
    posted.clear();
    events_set_audio_hook([] {
        const size_t before = EventScript::next;
        EventScript::Pump();
        if (EventScript::next != before) posted.push_back(nTimerTicks);
    });
    EXPECT_EQ(RunBar(), BAR_TO_BARRACKS);
    EXPECT_TRUE(ScriptDone());
    ASSERT_EQ(posted.size(), script.size());
    // The room's video is opened at the start and again after each look at the board.
    EXPECT_EQ(Calls("room_video_open"), 3);
    EXPECT_LE(posted[2] - posted[1], nDoublePressTicks);
    EXPECT_GT(posted[script.size() - 3] - posted[1], nDoublePressTicks + 2);
}

TEST_F(BarTest, KeysMoveThePointerAndEnterClicksWhereItIs) {
    setenv("SR1_PRISM_DEMO_CURSOR", "299,91", 1);
    Script({Key(XT_RETURN)});
    EXPECT_EQ(RunBar(), BAR_TO_BARRACKS);
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(EventScript::first_x, 299);
    EXPECT_EQ(EventScript::first_y, 91);
}

// ---- The room video's layers ----

TEST_F(BarVideo, TheLayersNameTheSeatedPilots) {
    struct Case {
        int seat1, seat2;
        std::vector<std::string> layers;
    };
    const Case cases[] = {
        {0, 7, {"zeriva-vedruz", "zeriva", "x-vedruz"}},
        {3, -1, {"rivaz"}},
        {-1, 5, {"x-zozozir"}},
        {-1, -1, {}},
        {2, 1, {"durazov-vodari", "durazov", "x-vodari"}},
        {8, 4, {"x-dudav"}}, // no layer for anyone outside the squadron
    };
    for (const Case& c : cases) {
        BuildBarLayers(c.seat1, c.seat2);
        std::vector<std::string> layers;
        for (int i = 0; i < nBarLayers; ++i)
            layers.push_back(aszBarLayer[i]);
        EXPECT_EQ(layers, c.layers) << c.seat1 << "," << c.seat2;
    }
}

} // namespace
