// The campaign loop: the bookkeeping after a mission (ribbons, tallies, promotion), the scoring
// and branching of the series, the calendar, the sequence after each flight result, and a step
// whose mission cannot be flown.
#include "campaign/campaign.h"

#include "campaign/bar.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_shots.h"
#include "audio/audio_services.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/clock_state.h"
#include "tests/campaign/movie_lookups.h"
#include "tests/campaign/room_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The recorded generator's sequence, computed here on its own: each draw is the LCG's next
// value, and a draw between lo and hi takes it modulo the span + 1 (a span of 0 counts as 1).
struct DrawModel {
    uint32_t state;
    int Next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 32767u);
    }
    int Between(int lo, int hi) {
        int d = hi - lo;
        if (d == 0) d = 1;
        return lo + Next() % (d + 1);
    }
};

// One series record, packed here byte by byte as the campaign file stores it.
struct TestMission {
    int16_t medal = -1, medal_threshold = 0;
    std::array<int8_t, 16> points{};
};
struct TestSeries {
    int16_t wingman = 0;
    uint8_t missions = 2;
    int16_t threshold = 20;
    int8_t interlude = -1, win_next = 2, win_type = 1, loss_next = 3, loss_type = 0;
    std::array<TestMission, 4> mission{};
};

std::vector<uint8_t> PackSeries(const std::vector<TestSeries>& table) {
    std::vector<uint8_t> out;
    auto le16 = [&](int16_t v) {
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t((uint16_t(v) >> 8) & 0xFF));
    };
    for (const TestSeries& s : table) {
        le16(s.wingman);
        out.push_back(s.missions);
        le16(s.threshold);
        for (int8_t b : {s.interlude, s.win_next, s.win_type, s.loss_next, s.loss_type})
            out.push_back(uint8_t(b));
        for (const TestMission& m : s.mission) {
            le16(m.medal);
            le16(m.medal_threshold);
            for (int8_t p : m.points)
                out.push_back(uint8_t(p));
        }
    }
    EXPECT_EQ(out.size(), table.size() * SERIES_RECORD_BYTES);
    return out;
}

// On the screen: the debriefing, the office and the stories draw into the cinema buffer, and
// their waits end at once on the virtual clock.
class Campaign : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dib_set_clock(nullptr, nullptr);
        clock_reset_for_test(1, 1000);
        ResetPilotRoster();
        KeepBoard();
        nWingmanSlot = -1;
        nCarrierSlot = -1;
    }
    void TearDown() override {
        standin_log_end();
        SetTextWindow(&screenTextWindow);
        // The space scenes after a flight run here without an open space scene, whose closing
        // would free the space buffer their views make.
        if (frameViewport.owned_buffer) FreeSpaceBuffer();
        ScreenTest::TearDown();
    }

    void UseSeriesTable(const std::vector<TestSeries>& table) {
        const std::vector<uint8_t> bytes = PackSeries(table);
        if (pSeriesTable) FreeMem(pSeriesTable);
        pSeriesTable = static_cast<uint8_t*>(AllocMem(uint32_t(bytes.size()), 0));
        ASSERT_NE(pSeriesTable, nullptr);
        std::memcpy(pSeriesTable, bytes.data(), bytes.size());
    }
    static void MarkNavPointsDone(std::initializer_list<int> done) {
        for (int i : done)
            aNavPoint[i].flags |= NAV_FLAG_DONE;
    }
    // The scenes and rooms the step asked for, in order (the other stand-ins left out). A room
    // that plays a scene script (the debriefing, the office, the medal ceremony, a story) shows
    // as the voice scene it opens, "room"; a cinematic around the flight or an ending, by the HD
    // movie it offers first; the bar, by its room video. The funeral is the movie looked for
    // between its eulogy's and its closing script's voice scenes.
    static std::vector<std::string> Scenes() {
        // By the movie each asks for first: a prefix of "movie <file>".
        static const char* const kMovieScenes[][2] = {
            {"movie launch.mp4", "PlayLaunchScene"},
            {"movie landing-approach-", "PlayLandingApproach"},
            {"movie landing-", "PlayHangarArrival"},
            {"movie ejection.mp4", "PlayEjectionScene"},
            {"movie stranded.mp4", "PlayStrandedScene"},
            {"movie death-cockpit.mp4", "PlayPlayerDeath"},
            {"movie funeral-guard.mp4", "cutscene_find_mp4"},
            {"movie ending-victory.mp4", "PlayVictoryEnding"},
            {"movie escape.mp4", "PlayRetreatEnding"},
            {"room_video_open", "RunBar"},
        };
        static const char* const kScenes[] = {
            "RunBarracks",
            "RunSimulator",
            "PlayScrambleScene",
            "PlayHangarDeparture",
            "PlayLaunchScene",
            "PlayLandingApproach",
            "PlayHangarArrival",
            "PlayEjectionScene",
            "PlayStrandedScene",
        };
        std::vector<std::string> out;
        for (const std::string& call : standin_log_calls()) {
            if (std::find(std::begin(kScenes), std::end(kScenes), call) != std::end(kScenes))
                out.push_back(call);
            else if (call == "voice_set_scene")
                out.push_back("room");
            for (const auto& movie : kMovieScenes)
                if (call.rfind(movie[0], 0) == 0) {
                    out.push_back(movie[1]);
                    break;
                }
        }
        std::vector<std::string> folded;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] == "cutscene_find_mp4" && !folded.empty() && folded.back() == "room" &&
                i + 1 < out.size() && out[i + 1] == "room") {
                folded.back() = "Funeral";
                ++i;
            } else {
                folded.push_back(out[i]);
            }
        }
        out = folded;
        // The rivals' raise, the step's last call, shows as the board moving.
        if (std::memcmp(board_before_, aHighScore, sizeof aHighScore) != 0)
            out.push_back("RaiseRivalScores");
        return out;
    }
    // The board as the test began (the roster reset seeds it).
    static void KeepBoard() { std::memcpy(board_before_, aHighScore, sizeof aHighScore); }
    static inline uint8_t board_before_[sizeof aHighScore] = {};
    static constexpr uint8_t kStartRibbons[DECORATION_COUNT] = {0, 0, 0, 0, 0, 1, 1};
    MovieLookups movies_;
};

// ---- The bookkeeping ----

TEST_F(Campaign, KillsAndSortiesEarnTheirRibbonsAndPromotionPoints) {
    struct Case {
        int old_kills, kills, old_sorties;
        std::vector<int> ribbons; // besides [5], [6] and [8] (the Vuzeda)
        int points;               // promotion points earned
    };
    const Case cases[] = {
        {0, 3, 0, {7}, 0},   // the first mission
        {3, 27, 1, {12}, 1}, // past 4 and past 24 at once: only the first
        {4, 1, 2, {12}, 1},  {5, 20, 3, {13}, 1}, {24, 1, 4, {13, 14}, 1}, {25, 30, 9, {15}, 1},
        {4, 0, 14, {16}, 0}, {12, 2, 5, {}, 0},   {14, 1, 20, {}, 1},
    };
    StartSimRandom(1);
    for (const Case& c : cases) {
        ResetPilotRoster();
        pPlayerPilot->sKills = int16_t(c.old_kills);
        pPlayerPilot->sSorties = int16_t(c.old_sorties);
        nPlayerKills = int16_t(c.kills);
        TallyMissionResults();
        uint8_t expected[DECORATION_COUNT] = {0, 0, 0, 0, 0, 1, 1, 0, 1};
        for (int r : c.ribbons)
            expected[r] = 1;
        for (int i = 0; i < DECORATION_COUNT; ++i)
            EXPECT_EQ(acDecorations[i], expected[i])
                << c.old_kills << "+" << c.kills << " [" << i << "]";
        EXPECT_EQ(pPlayerPilot->sKills, c.old_kills + c.kills);
        EXPECT_EQ(pPlayerPilot->sSorties, c.old_sorties + 1);
        EXPECT_EQ(nPromotionPoints, c.points) << c.old_kills << "+" << c.kills;
    }
}

TEST_F(Campaign, OnlyTheFourFightersHaveARibbon) {
    StartSimRandom(1);
    for (int type : {0, 1, 2, 3, 4, 8, 9, -1}) {
        ResetPilotRoster();
        pPlayerPilot->sSorties = 2; // no sortie ribbon
        ePlayerShipType = type;
        const int8_t series = cSeriesNumber;
        TallyMissionResults();
        for (int i = 0; i < DECORATION_COUNT; ++i) {
            const bool ship_ribbon = type >= 0 && type <= 3 && i == 8 + type;
            EXPECT_EQ(acDecorations[i], ship_ribbon ? 1 : kStartRibbons[i])
                << "type " << type << " [" << i << "]";
        }
        EXPECT_EQ(cSeriesNumber, series);
    }
}

TEST_F(Campaign, SquadronTalliesDrawPilotByPilot) {
    struct Case {
        int wingman_slot, wingman_pilot;
    };
    for (Case c : {Case{-1, -1}, Case{3, 2}}) {
        for (uint32_t seed : {1u, 77u, 4242u}) {
            ResetPilotRoster();
            nWingmanSlot = int16_t(c.wingman_slot);
            if (c.wingman_slot >= 0) acShipPilot[c.wingman_slot] = int8_t(c.wingman_pilot);
            nWingmanKills = 4;
            nPlayerKills = 3;
            anPilotDeath[5] = 1 * 4 + 1; // died in series 1, mission 1
            StartSimRandom(seed);
            TallyMissionResults();
            DrawModel model{seed};
            for (int i = 0; i < SQUADRON_PILOTS; ++i) {
                const PilotRecord& before = kDefaultPilotRoster[i];
                const PilotRecord& after = aPilotRoster[i];
                int sorties = 0, kills = 0;
                if (i == c.wingman_pilot) {
                    sorties = 1;
                    kills = 4;
                } else if (i != 5) {
                    sorties = model.Between(0, 2);
                    kills = sorties ? model.Between(0, 3) : 0;
                }
                EXPECT_EQ(after.sSorties - before.sSorties, sorties) << "seed " << seed << " " << i;
                EXPECT_EQ(after.sKills - before.sKills, kills) << "seed " << seed << " " << i;
            }
        }
    }
}

TEST_F(Campaign, WithoutAWingmanAPilotWhoStaysBehindScoresNothing) {
    int stayed = 0;
    for (uint32_t seed = 1; seed < 40; ++seed) {
        ResetPilotRoster();
        nPlayerKills = 9;
        StartSimRandom(seed);
        TallyMissionResults();
        for (int i = 0; i < SQUADRON_PILOTS; ++i) {
            const int sorties = aPilotRoster[i].sSorties - kDefaultPilotRoster[i].sSorties;
            const int kills = aPilotRoster[i].sKills - kDefaultPilotRoster[i].sKills;
            ASSERT_GE(sorties, 0);
            ASSERT_LE(sorties, 2);
            ASSERT_LE(kills, 9);
            if (sorties == 0) {
                EXPECT_EQ(kills, 0) << "seed " << seed << " pilot " << i;
                ++stayed;
            }
        }
    }
    EXPECT_GT(stayed, 0);
}

// Seeds whose first draw between 0 and 5 gives each r.
uint32_t SeedForRoll(int r) {
    for (uint32_t seed = 1;; ++seed) {
        DrawModel model{seed};
        if (model.Between(0, 5) == r) return seed;
    }
}

TEST_F(Campaign, PromotionRollAndRankCaps) {
    struct Case {
        int points, r, rank, module;
        bool reset, promoted;
    };
    const Case cases[] = {
        {8, 0, 0, 0, true, true},   {3, 5, 1, 0, true, true},   {3, 4, 1, 0, false, false},
        {7, 5, 3, 0, true, false}, // capped: the points still go
        {7, 5, 3, 1, true, true},   {6, 5, 3, 2, true, true},   {9, 5, 4, 2, true, false},
        {9, 5, 0, -1, true, false}, {2, 5, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        ResetPilotRoster();
        bPromoted = 0;
        bOfficeCall = 0;
        nPromotionPoints = int16_t(c.points);
        pPlayerPilot->sRank = int16_t(c.rank);
        nCampaignModule = int16_t(c.module);
        StartSimRandom(SeedForRoll(c.r));
        RollPromotion();
        EXPECT_EQ(nPromotionPoints, c.reset ? 0 : c.points) << c.points << "+" << c.r;
        EXPECT_EQ(bPromoted, c.promoted ? 1 : 0) << c.points << "+" << c.r << " rank " << c.rank;
        EXPECT_EQ(bOfficeCall, c.promoted ? 1 : 0);
    }
}

TEST_F(Campaign, CalendarMovesOnAndWrapsTheYear) {
    struct Case {
        int day, mission, add; // add: the draw between 0 and 1
        int new_day, year;
    };
    const Case cases[] = {
        {110, 1, 0, 110, 2654}, {110, 1, 1, 111, 2654}, {110, 0, 1, 116, 2654},
        {364, 0, 0, 4, 2655},   {364, 0, 1, 5, 2655},   {365, 1, 1, 1, 2655},
        {365, 1, 0, 365, 2654}, {360, 0, 0, 365, 2654},
    };
    for (const Case& c : cases) {
        uint32_t seed = 1;
        while (DrawModel{seed}.Between(0, 1) != c.add)
            ++seed;
        asCampaignDate[0] = int16_t(c.day);
        asCampaignDate[1] = 2654;
        cMissionNumber = uint8_t(c.mission);
        StartSimRandom(seed);
        AdvanceCalendar();
        EXPECT_EQ(asCampaignDate[0], c.new_day) << c.day << " +" << c.add << " m" << c.mission;
        EXPECT_EQ(asCampaignDate[1], c.year) << c.day << " +" << c.add << " m" << c.mission;
    }
}

// ---- Scoring and branching ----

TEST_F(Campaign, MissionScoreCountsTheNavPointsDone) {
    TestSeries s;
    s.mission[1].points = {10, -5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    UseSeriesTable({s});
    cSeriesNumber = 1;
    cMissionNumber = 1;
    EXPECT_EQ(GetMissionMaxScore(), 15);
    EXPECT_EQ(GetMissionScore(), 0);
    MarkNavPointsDone({1, 15});
    EXPECT_EQ(GetMissionScore(), -2);
    MarkNavPointsDone({0, 2});
    EXPECT_EQ(GetMissionScore(), 15);
    cSeriesNumber = 2; // past the table: nothing to score
    EXPECT_EQ(GetMissionScore(), 0);
    EXPECT_EQ(GetMissionMaxScore(), 0);
}

TEST_F(Campaign, SeriesEndsByItsScore) {
    struct Case {
        int series_score; // before the last mission
        bool done;        // the last mission's points all earned (10)
        bool won;
        int next, type, history;
    };
    const Case cases[] = {
        {10, true, true, 2, 1, 1},  // 20 reaches the threshold
        {9, true, false, 3, 0, 1},  // 19 does not
        {25, false, true, 2, 1, 1}, // already past it
    };
    for (const Case& c : cases) {
        ResetPilotRoster();
        ResetCampaignState();
        TestSeries s;
        s.mission[1].points = {6, 4};
        UseSeriesTable({s, TestSeries{}, TestSeries{}});
        for (NavPoint& nav : aNavPoint)
            nav.flags = 0;
        if (c.done) MarkNavPointsDone({0, 1});
        cSeriesNumber = 1;
        cMissionNumber = 1;
        nSeriesScore = int16_t(c.series_score);
        ePlayerShipType = 0;
        AdvanceCampaign();
        EXPECT_EQ(bSeriesWon, c.won ? 1 : 0) << c.series_score;
        EXPECT_EQ(cSeriesNumber, c.next);
        EXPECT_EQ(cMissionNumber, 0);
        EXPECT_EQ(nSeriesScore, 0);
        EXPECT_EQ(ePlayerShipType, c.type);
        EXPECT_EQ(bShipChanged, c.type != 0 ? 1 : 0);
        EXPECT_EQ(bOfficeCall, c.type != 0 ? 1 : 0);
        EXPECT_EQ(nPreviousShipType, 0);
        EXPECT_EQ(cSeriesHistoryCount, c.history);
        EXPECT_EQ(acSeriesHistory[0], 1);
        EXPECT_EQ(nPromotionPoints, c.done ? 1 : 0); // a full score earns a point
    }
}

TEST_F(Campaign, MidSeriesMissionOnlyAddsItsScore) {
    TestSeries s;
    s.mission[0].points = {5, 5, 5};
    UseSeriesTable({s});
    MarkNavPointsDone({0, 2});
    cSeriesNumber = 1;
    cMissionNumber = 0;
    nSeriesScore = 3;
    AdvanceCampaign();
    EXPECT_EQ(cSeriesNumber, 1);
    EXPECT_EQ(cMissionNumber, 1);
    EXPECT_EQ(nSeriesScore, 13);
    EXPECT_EQ(nPromotionPoints, 0);
    EXPECT_EQ(cSeriesHistoryCount, 0);
    EXPECT_EQ(nPendingInterlude, -1);
}

TEST_F(Campaign, InterludeRepeatedByTheRecordAfterTheNextSeriesIsDropped) {
    struct Case {
        int interlude, after_interlude, win_next;
        int pending;
    };
    // Series 1 wins into series 2; the check reads the record at byte 2 x 90, series 3's.
    const Case cases[] = {
        {4, 4, 2, -1},   {4, 5, 2, 4},  {-1, -1, 2, -1},
        {64, 64, 2, 64}, {4, 4, -1, 4}, // the campaign ends: kept
        {4, 4, 3, 4},                   // no record after series 3's own
    };
    for (const Case& c : cases) {
        ResetCampaignState();
        TestSeries first;
        first.interlude = int8_t(c.interlude);
        first.win_next = int8_t(c.win_next);
        first.threshold = 0;
        TestSeries third;
        third.interlude = int8_t(c.after_interlude);
        UseSeriesTable({first, TestSeries{}, third});
        cSeriesNumber = 1;
        cMissionNumber = 1;
        AdvanceCampaign();
        EXPECT_EQ(nPendingInterlude, c.pending)
            << c.interlude << " " << c.after_interlude << " " << c.win_next;
    }
}

TEST_F(Campaign, TheHistoryKeepsEightSeries) {
    UseSeriesTable({TestSeries{}});
    cSeriesHistoryCount = 8;
    for (int i = 0; i < 8; ++i)
        acSeriesHistory[i] = uint8_t(i + 1);
    anPilotDeath[0] = 0;
    anPilotDeath[1] = 0;
    cSeriesNumber = 1;
    cMissionNumber = 1;
    AdvanceCampaign();
    EXPECT_EQ(cSeriesHistoryCount, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(acSeriesHistory[i], i + 1);
    EXPECT_EQ(anPilotDeath[0], 0);
    EXPECT_EQ(anPilotDeath[1], 0);
}

TEST_F(Campaign, MedalAwardedAtItsThreshold) {
    struct Case {
        int threshold, medal_score, mission_score;
        bool wingman_killed;
        int already_pending;
        int pending;
    };
    const Case cases[] = {
        {30, 30, 0, false, -1, 1},  {30, 29, 0, false, -1, -1}, {30, 99, 45, true, -1, 1},
        {30, 99, 44, true, -1, -1}, {0, 99, 10, true, -1, 1}, // max(0, 10 - 15) = 0
        {30, 40, 0, false, 3, 3},                             // the Golden Comet stays
    };
    for (const Case& c : cases) {
        ResetCampaignState();
        TestSeries s;
        s.missions = 4;
        s.mission[0].medal = 1;
        s.mission[0].medal_threshold = int16_t(c.threshold);
        UseSeriesTable({s});
        cSeriesNumber = 1;
        cMissionNumber = 0;
        asCampaignDate[0] = 200;
        nMedalScore = int16_t(c.medal_score);
        nMissionScore = int16_t(c.mission_score);
        bWingmanKilled = c.wingman_killed;
        nPendingMedal = int16_t(c.already_pending);
        AdvanceCampaign();
        EXPECT_EQ(nPendingMedal, c.pending) << c.threshold << " " << c.medal_score;
        EXPECT_EQ(asMedalDate[0], 200);
    }
}

// ---- After the flight ----

// The sample data, written once for the suite: the debriefing and the office play its scripts.
class CampaignSortie : public SharedSampleData<Campaign> {
  protected:
    // A landed flight leaves the carrier's slot for the landing approach.
    static int32_t Landed() {
        nCarrierSlot = 1;
        return ARCADE_LANDED;
    }
    void SetUp() override {
        SharedSampleData<Campaign>::SetUp();
        UseSampleData();
        bCampaignActive = 1;
        TestSeries first; // wins into 2 with the same fighter
        first.win_type = 0;
        first.mission[0].points = {5, 5}; // none done: no full score
        first.mission[1].points = {5, 5};
        TestSeries last; // ends the campaign either way
        last.win_next = -1;
        last.loss_next = -1;
        last.missions = 1;
        UseSeriesTable({first, last});
        cSeriesNumber = 1;
        cMissionNumber = 0;
        StartSimRandom(1);
        standin_log_begin();
    }
};

TEST_F(CampaignSortie, LandingGoesOnToTheDebriefingAndTheBar) {
    EXPECT_EQ(FinishSortie(Landed(), 1, 0), 1);
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"PlayLandingApproach", "PlayHangarArrival",
                                                  "room", "RaiseRivalScores"}));
    EXPECT_EQ(cSeriesNumber, 1);
    EXPECT_EQ(cMissionNumber, 1);
    EXPECT_EQ(pPlayerPilot->sSorties, 1);
    EXPECT_EQ(bFadeInBar, 1);
    EXPECT_EQ(nArcadeState, 0);
}

TEST_F(CampaignSortie, FirstEjectionQueuesTheGoldenCometWithoutDebriefing) {
    nPromotionPoints = 3;
    EXPECT_EQ(FinishSortie(ARCADE_EJECTED, 1, 0), 1);
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"PlayEjectionScene", "room", "room",
                                                  "RaiseRivalScores"}));
    EXPECT_EQ(acDecorations[MEDAL_GOLDEN_COMET], 1); // the ceremony pinned it on
    EXPECT_EQ(nEjectionCount, 1);
    EXPECT_EQ(nPromotionPoints, 2);
    EXPECT_EQ(bEjectedThisSortie, 1);
    EXPECT_EQ(nPendingMedal, -1); // awarded

    // The next ejection: no medal; the points stay at 0.
    standin_log_begin();
    nPendingMedal = -1;
    nPromotionPoints = 0;
    EXPECT_EQ(FinishSortie(ARCADE_EJECTED, 1, 1), 1);
    EXPECT_EQ(Scenes(),
              (std::vector<std::string>{"PlayEjectionScene", "room", "RaiseRivalScores"}));
    EXPECT_EQ(nEjectionCount, 2);
    EXPECT_EQ(nPromotionPoints, 0);
}

TEST_F(CampaignSortie, FlightEndsThatGoBackToTheTitle) {
    struct Case {
        int32_t result;
        int32_t state_after_check; // nArcadeState once the carrier check ran
        std::vector<std::string> scenes;
        int active;
    };
    const Case cases[] = {
        {ARCADE_EJECTED, ARCADE_CARRIER_LOST, {"PlayEjectionScene", "PlayStrandedScene"}, 1},
        {ARCADE_CARRIER_LOST, ARCADE_CARRIER_LOST, {"PlayStrandedScene"}, 1},
        {ARCADE_DEAD, ARCADE_DEAD, {"PlayPlayerDeath", "Funeral"}, 0},
        {ARCADE_LEFT, ARCADE_LEFT, {}, 1},
    };
    for (const Case& c : cases) {
        standin_log_begin();
        bCampaignActive = 1;
        nArcadeState = c.state_after_check;
        EXPECT_EQ(FinishSortie(c.result, 1, 0), 0) << c.result;
        EXPECT_EQ(Scenes(), c.scenes) << c.result;
        EXPECT_EQ(bCampaignActive, c.active) << c.result;
        // Nothing was scored.
        EXPECT_EQ(pPlayerPilot->sSorties, 0) << c.result;
        EXPECT_EQ(cMissionNumber, 0) << c.result;
    }
}

TEST_F(CampaignSortie, AfterScenesComeInTheirOrder) {
    // The series ends with a new fighter and an interlude; the wingman fell; a medal is won.
    ResetPilotRoster();
    TestSeries first;
    first.missions = 1;
    first.interlude = 2;
    first.threshold = 0;
    first.win_type = 2;
    first.mission[0].medal = 0;
    UseSeriesTable({first, TestSeries{}});
    bWingmanKilled = 1;
    nMissionScore = 20;
    EXPECT_EQ(FinishSortie(Landed(), 1, 0), 1);
    EXPECT_EQ(Scenes(), (std::vector<std::string>{
                            "PlayLandingApproach", "PlayHangarArrival", "room", "Funeral",
                            "room", "room", "room", "RaiseRivalScores"}));
    EXPECT_EQ(acDecorations[0], 1); // the ceremony pinned the Bronze Star on
    EXPECT_EQ(cSeriesNumber, 2);
    EXPECT_EQ(cMissionNumber, 0);
    EXPECT_EQ(bShipChanged, 1);
}

TEST_F(CampaignSortie, InterludeWithoutAStorySetPlaysNothing) {
    TestSeries first;
    first.missions = 1;
    first.interlude = 20;
    first.threshold = 0;
    first.win_type = 0;
    UseSeriesTable({first, TestSeries{}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(FinishSortie(Landed(), 1, 0), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Scenes(), (std::vector<std::string>{"PlayLandingApproach", "PlayHangarArrival",
                                                  "room", "RaiseRivalScores"}));
    EXPECT_NE(log.find("Interlude 20 has no story set"), std::string::npos) << log;
}

// While the final titles' service record is up (its medal art loaded), a key stands ready at
// every pump: the record stays up until one comes.
void KeyForTheServiceRecord() {
    if (pSceneMedalArt && !IsEventQueued(GAME_EVENT_KEY_DOWN))
        PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 28, 0, 0);
}

TEST_F(CampaignSortie, LastSeriesEndsTheCampaignWithItsEnding) {
    events_set_audio_hook(KeyForTheServiceRecord);
    struct Case {
        int interlude;
        std::vector<std::string> scenes;
    };
    const Case cases[] = {
        {-1, {}},
        {64, {"PlayVictoryEnding"}},
        {65, {"PlayRetreatEnding"}},
        {3, {"room"}},
        {40, {}}, // no story set
    };
    for (const Case& c : cases) {
        ResetCampaignState();
        TestSeries last;
        last.missions = 1;
        last.interlude = int8_t(c.interlude);
        last.win_next = -1; // a win ends it, even without an interlude
        last.threshold = 0;
        last.win_type = 0;
        UseSeriesTable({last});
        cSeriesNumber = 1;
        cMissionNumber = 0;
        bCampaignActive = 1;
        standin_log_begin();
        EXPECT_EQ(FinishSortie(Landed(), 1, 0), 0) << c.interlude;
        std::vector<std::string> expected = {"PlayLandingApproach", "PlayHangarArrival",
                                             "room"};
        expected.insert(expected.end(), c.scenes.begin(), c.scenes.end());
        EXPECT_EQ(Scenes(), expected) << c.interlude;
        EXPECT_EQ(bCampaignActive, 0) << c.interlude;
        FlushEvents();
    }
    events_set_audio_hook(nullptr);
    audio_register_hooks();
}

TEST_F(CampaignSortie, PromotionRaisesTheRankAfterTheDebriefing) {
    nPromotionPoints = 8;
    pPlayerPilot->sRank = 1;
    EXPECT_EQ(FinishSortie(Landed(), 1, 0), 1);
    EXPECT_EQ(pPlayerPilot->sRank, 2);
    EXPECT_EQ(nPromotionPoints, 0);
    EXPECT_EQ(Scenes(),
              (std::vector<std::string>{"PlayLandingApproach", "PlayHangarArrival", "room",
                                        "room", "RaiseRivalScores"}));
}

// ---- The step ----

// A module that has no mission file: no mission of it can be loaded. The barracks is the real
// room, whose script clicks the hangar door.
class CampaignStepRooms : public RoomTest {};

TEST_F(CampaignStepRooms, AbsentMissionIsNotFlownAndChangesNothing) {
    for (int from_title : {1, 0}) {
        StartCampaign();
        bFromTitle = from_title;
        nCampaignModule = 5;
        cSeriesNumber = 1;
        cMissionNumber = 1;
        ePlayerShipType = 2;
        EventScript::Reset();
        Script({Click(299, 62)});
        standin_log_begin();
        // No briefing room: an absent mission has nothing to brief.
        void (*briefing)() = pfnRunBriefing;
        pfnRunBriefing = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(CampaignStep(), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        pfnRunBriefing = briefing;
        EXPECT_NE(log.find("Mission SERIES=1 MISSION=1 is absent or invalid.\n"), std::string::npos)
            << log;
        std::vector<std::string> calls = standin_log_calls();
        // No launch: it would offer its HD movie first.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "movie launch.mp4"), 0);
        // The bar offers its room video once.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "room_video_open"), from_title ? 0 : 1);
        EXPECT_EQ(cSeriesNumber, 1);
        EXPECT_EQ(cMissionNumber, 1);
        EXPECT_EQ(ePlayerShipType, 2);
        EXPECT_EQ(pPlayerPilot->sSorties, 0);
        EXPECT_EQ(asCampaignDate[0], 110);
        EXPECT_EQ(bCampaignActive, 1);
        EXPECT_EQ(bFromTitle, 0);
    }
}

// The sample data, written once for the suite; each test points the file table at it again.
class CampaignStepRun : public SharedSampleData<Campaign> {
  protected:
    SampleDataFolder& data_ = *folder_;
};

TEST_F(CampaignStepRun, NewCampaignLoadsTheModulesSeriesTable) {
    data_.Use();
    ASSERT_TRUE(data_.ok());
    nPendingCampaignModule = 2;
    // The new pilot's simulator run ends on its own; a key whenever the queue is empty ends its
    // high-score board.
    events_set_audio_hook([] {
        if (bEventManagerOn && QueuedEventCount() == 0) PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 57, 0, 0);
    });
    NewCampaign(0);
    audio_register_hooks();
    EXPECT_STREQ(pPlayerPilot->szSurname, "Rered");
    EXPECT_STREQ(pPlayerPilot->szCallSign, "Vizozor");
    EXPECT_EQ(bCampaignActive, 1);
    EXPECT_EQ(bFromTitle, 0);
    EXPECT_EQ(nCampaignModule, 0);
    EXPECT_EQ(nPendingCampaignModule, -1);
    SeriesInfo info{};
    ASSERT_EQ(ReadSeriesInfo(1, &info), 1);
    EXPECT_EQ(info.missions, 2);
    EXPECT_EQ(info.win_next, 2);
    EXPECT_EQ(info.loss_next, 3);
    ASSERT_EQ(ReadSeriesInfo(3, &info), 1);
    EXPECT_EQ(info.interlude, 65);
    EXPECT_EQ(ReadSeriesInfo(4, &info), 0);
    EXPECT_EQ(ReadSeriesInfo(0, &info), 0);
}

} // namespace
