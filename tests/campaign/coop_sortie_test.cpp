// Co-op sorties: the record the host launches and its number, the check a PC makes before it
// flies one (a mission its series doesn't hold among them), the result texts and the credit,
// the series names, and a sortie whose mission can't be started, which ends unflown.
#include "campaign/coop_sortie.h"

#include "campaign/campaign.h"
#include "campaign/pilot_roster.h"
#include "campaign/saved_games.h"
#include "coop/coopnet_state.h"
#include "engine/memory.h"
#include "flight/coop.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "platform/clock_state.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_sent; // what went to the lobby

void CaptureLobby(const void* bytes, size_t length, int) {
    g_sent.emplace_back(static_cast<const char*>(bytes), length);
}
const CoopnetSendHooks kHooks = {nullptr, CaptureLobby};

// A series table of `series` records, each with `missions` as its mission count byte.
void UseSeriesTable(int series, uint8_t missions) {
    if (pSeriesTable) FreeMem(pSeriesTable);
    pSeriesTable = static_cast<uint8_t*>(AllocMem(uint32_t(series * SERIES_RECORD_BYTES), 0));
    ASSERT_NE(pSeriesTable, nullptr);
    std::memset(pSeriesTable, 0, size_t(series) * SERIES_RECORD_BYTES);
    for (int s = 0; s < series; ++s)
        pSeriesTable[s * SERIES_RECORD_BYTES + 2] = missions;
}

// The network layer as a PC in a game finds it: its seat, the seats taken, the lobby's state
// and the launch the lobby passed on.
void SeatThisPc(int own, uint32_t occupied, int state, const char* launch = nullptr) {
    coopnet_reset_state("Wing");
    g_coopnet.own_seat = own;
    for (int s = 0; s < COOPNET_SEATS; ++s)
        g_coopnet.links[s].present = (occupied >> s) & 1u;
    g_coopnet.lobby_state = state;
    if (launch) {
        std::snprintf(g_coopnet.launch, sizeof g_coopnet.launch, "%s", launch);
        g_coopnet.launch_pending = 1;
    }
}

class CoopSortie : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        clock_reset_for_test(1, 5000);
        g_sent.clear();
        coopnet_set_send_hooks(&kHooks);
        ResetPilotRoster();
        bCampaignActive = 1;
        nCampaignModule = 0;
        UseSeriesTable(13, 3);
    }
    void TearDown() override {
        coopnet_set_send_hooks(nullptr);
        coopnet_reset_state("Pilot");
        GameStateTest::TearDown();
    }
};

TEST_F(CoopSortie, HostLaunchesNumberedRecordsOfTheOccupiedSeats) {
    // Seats 0 and 2 taken: three pilots, the middle one absent.
    SeatThisPc(0, 0b101, COOPNET_IN_GAME);
    coop_launch_sortie(4, 1);
    ASSERT_EQ(g_sent.size(), 1u);
    // The first number is the clock's tick with bit 0 set.
    EXPECT_EQ(g_sent[0], "{\"t\":\"start\",\"data\":{\"sortie\":5001,\"campaign\":0,\"series\":4,"
                         "\"mission\":1,\"pilots\":3,\"present\":5}}");
    // Each further launch is the previous + 1, whatever the clock says by then.
    SeatThisPc(0, 0b11, COOPNET_IN_GAME);
    nCampaignModule = 2;
    coop_launch_sortie(9, 0);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_NE(g_sent[1].find("{\"sortie\":5002,\"campaign\":2,\"series\":9,\"mission\":0,"
                             "\"pilots\":2,\"present\":3}"),
              std::string::npos)
        << g_sent[1];
    // A joiner, or a host whose game isn't open, launches nothing.
    SeatThisPc(1, 0b11, COOPNET_IN_GAME);
    coop_launch_sortie(1, 0);
    SeatThisPc(0, 0b11, COOPNET_IN_LOBBY);
    coop_launch_sortie(1, 0);
    EXPECT_EQ(g_sent.size(), 2u);
}

TEST_F(CoopSortie, RecordReadsBackAndRefusesAnyFieldMissingOrOutOfItsType) {
    const SortieRecord record{4294967295u, 2, -3, 7, 4, 11};
    char text[COOPNET_LAUNCH_SIZE];
    FormatSortieRecord(record, text, sizeof text);
    SortieRecord back{};
    ASSERT_TRUE(ParseSortieRecord(text, &back)) << text;
    EXPECT_EQ(back.number, record.number);
    EXPECT_EQ(back.campaign, 2);
    EXPECT_EQ(back.series, -3);
    EXPECT_EQ(back.mission, 7);
    EXPECT_EQ(back.pilots, 4);
    EXPECT_EQ(back.present, 11u);

    const char* const kBad[] = {
        "",
        "{\"sortie\":1,\"campaign\":0,\"series\":1,\"mission\":0,\"pilots\":2}",
        "{\"sortie\":-1,\"campaign\":0,\"series\":1,\"mission\":0,\"pilots\":2,\"present\":3}",
        "{\"sortie\":4294967296,\"campaign\":0,\"series\":1,\"mission\":0,\"pilots\":2,\"present\":3}",
        "{\"sortie\":1,\"campaign\":0,\"series\":1,\"mission\":0,\"pilots\":2147483648,\"present\":3}",
        "{\"sortie\":1,\"campaign\":0,\"series\":\"1\",\"mission\":0,\"pilots\":2,\"present\":3}",
        "{\"sortie\":1,\"campaign\":0,\"series\":1x,\"mission\":0,\"pilots\":2,\"present\":3}",
        "{\"sortie\":1,\"campaign\":0,\"series\":1,\"mission\":0,\"pilots\":2,\"present\":99999999999999999999}",
    };
    for (const char* bad : kBad)
        EXPECT_FALSE(ParseSortieRecord(bad, &back)) << bad;
    EXPECT_FALSE(ParseSortieRecord(nullptr, &back));
}

TEST_F(CoopSortie, SortieRuleRefusesWhatDoesNotAddUp) {
    struct Case {
        SortieRecord record;
        int own_seat, missions;
        bool accepted;
    };
    const Case kCases[] = {
        {{1, 0, 13, 3, 4, 15}, 3, 4, true},
        {{1, 1, 8, 0, 1, 1}, 0, 2, true},
        {{1, 1, 9, 0, 2, 3}, 1, 2, false},  // module 1 has 8 series
        {{1, 3, 1, 0, 2, 3}, 1, 2, false},  // no module 3
        {{1, 0, 0, 0, 2, 3}, 1, 2, false},  // series from 1
        {{1, 0, 1, 2, 2, 3}, 1, 2, false},  // the series holds missions 0 and 1
        {{1, 0, 1, 4, 2, 3}, 1, 4, false},  // never beyond mission 3
        {{1, 0, 1, -1, 2, 3}, 1, 2, false},
        {{1, 0, 1, 0, 5, 31}, 1, 2, false}, // four pilots at most
        {{1, 0, 1, 0, 0, 0}, 0, 2, false},
        {{1, 0, 1, 0, 2, 2}, 1, 2, false},  // the host always flies
        {{1, 0, 1, 0, 2, 7}, 1, 2, false},  // a seat beyond the pilots
        {{1, 0, 1, 0, 3, 5}, 1, 2, false},  // this PC's seat isn't present
        {{1, 0, 1, 0, 2, 3}, 2, 2, false},  // nor beyond the pilots
        {{1, 0, 1, 0, 2, 3}, -1, 2, false},
    };
    for (const Case& c : kCases) {
        char text[COOPNET_LAUNCH_SIZE];
        FormatSortieRecord(c.record, text, sizeof text);
        EXPECT_EQ(CheckSortieRecord(c.record, c.own_seat, c.missions) == nullptr, c.accepted)
            << text << " seat " << c.own_seat << " missions " << c.missions;
    }
}

TEST_F(CoopSortie, PollAcceptsEachNumberOnceAndRefusesWithALine) {
    nCampaignModule = 1;
    UseSeriesTable(8, 2);
    const char* refused = "{\"sortie\":7,\"campaign\":1,\"series\":9,\"mission\":0,\"pilots\":2,"
                          "\"present\":3}";
    SeatThisPc(1, 0b11, COOPNET_LAUNCHED, refused);
    testing::internal::CaptureStderr();
    EXPECT_EQ(coop_poll_sortie_start(), 0);
    EXPECT_EQ(coop_poll_sortie_start(), 0); // logged once per number
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = std::string("co-op: a start that doesn't add up: ") + refused;
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;

    // A mission the sortie's series doesn't hold is refused like the rest.
    SeatThisPc(1, 0b11, COOPNET_LAUNCHED,
               "{\"sortie\":8,\"campaign\":1,\"series\":3,\"mission\":2,\"pilots\":2,\"present\":3}");
    testing::internal::CaptureStderr();
    EXPECT_EQ(coop_poll_sortie_start(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("doesn't add up"), std::string::npos);

    const char* good = "{\"sortie\":9,\"campaign\":1,\"series\":3,\"mission\":1,\"pilots\":2,"
                       "\"present\":3}";
    SeatThisPc(1, 0b11, COOPNET_LAUNCHED, good);
    EXPECT_EQ(coop_poll_sortie_start(), 1);
    EXPECT_EQ(coop_poll_sortie_start(), 1); // accepted until it begins
    EXPECT_EQ(coop_sortie_in_campaign(), 0); // a joiner's never counts
    coop_begin_sortie();
    EXPECT_EQ(coop_is_on(), 1);
    EXPECT_EQ(coop_net_role(), 2);
    EXPECT_EQ(coop_local_pilot(), 1);
    EXPECT_EQ(coop_pilot_count(), 2);
    coop_end_sortie(ARCADE_LANDED);
    EXPECT_EQ(coop_is_on(), 0);
    EXPECT_EQ(coop_net_role(), 0);
    // The same launch delivered again starts nothing.
    SeatThisPc(1, 0b11, COOPNET_LAUNCHED, good);
    EXPECT_EQ(coop_poll_sortie_start(), 0);
}

TEST_F(CoopSortie, ResultTextsAndTheKillSentence) {
    struct Case {
        int counts, seat, outcome, kills;
        const char* text;
    };
    const Case kCases[] = {
        {0, 1, ARCADE_DEAD, 2,
         "Back from Duviro System, mission 2: the lead was shot down. 2 kills on your record."},
        {0, 2, ARCADE_EJECTED, 1,
         "Back from Duviro System, mission 2: the lead ejected. 1 kill on your record."},
        {0, 1, ARCADE_LANDED, 0, "Back from Duviro System, mission 2. 0 kills on your record."},
        {0, 0, ARCADE_DEAD, 3, "Back from Duviro System, mission 2. 3 kills on your record."},
        {1, 0, ARCADE_LANDED, 3, "Duviro System, mission 2: in your campaign."},
    };
    for (const Case& c : kCases) {
        ResetPilotRoster();
        char text[COOP_RESULT_TEXT_SIZE];
        FormatSortieResult(c.counts, c.seat, c.outcome, SeriesNameOfModule(0, 3), 1, text,
                           sizeof text);
        coop_clear_result_text();
        coop_set_result_text(text);
        CreditSortiePilot(c.seat, c.kills);
        ASSERT_NE(coop_result_text(), nullptr);
        EXPECT_STREQ(coop_result_text(), c.text);
        EXPECT_EQ(pPlayerPilot->sSorties, 1);
        EXPECT_EQ(pPlayerPilot->sKills, c.kills);
    }
}

TEST_F(CoopSortie, CreditSetsTheKillRibbonsItReaches) {
    struct Case {
        int before, kills;
        uint8_t first, second;
    };
    const Case kCases[] = {
        {4, 1, 1, 0}, {3, 1, 0, 0}, {0, 30, 1, 0}, {5, 10, 0, 0},
        {24, 3, 0, 1}, {22, 2, 0, 0}, {25, 5, 0, 0},
    };
    for (const Case& c : kCases) {
        ResetPilotRoster();
        pPlayerPilot->sKills = int16_t(c.before);
        CreditSortiePilot(1, c.kills);
        EXPECT_EQ(acDecorations[12], c.first) << c.before << " + " << c.kills;
        EXPECT_EQ(acDecorations[13], c.second) << c.before << " + " << c.kills;
        EXPECT_EQ(pPlayerPilot->sKills, c.before + c.kills);
    }
    // The 16-bit counts stop at their top.
    ResetPilotRoster();
    pPlayerPilot->sKills = 32760;
    pPlayerPilot->sSorties = 32767;
    CreditSortiePilot(1, 20);
    EXPECT_EQ(pPlayerPilot->sKills, 32767);
    EXPECT_EQ(pPlayerPilot->sSorties, 32767);
    // Without a campaign nothing is credited.
    ResetPilotRoster();
    bCampaignActive = 0;
    CreditSortiePilot(1, 5);
    EXPECT_EQ(pPlayerPilot->sSorties, 0);
    EXPECT_EQ(acDecorations[12], 0);
}

TEST_F(CoopSortie, SeriesNamesOfEachModule) {
    struct Case {
        int module, series;
        const char* name;
    };
    const Case kCases[] = {
        {0, 1, "Zede System"},        {0, 13, "Rozad's Forge System"}, {0, 14, "Deep space"},
        {0, 0, "Deep space"},         {1, 8, "The Frontier"},          {1, 9, "Deep space"},
        {1, 10, "Deep space"},        {2, 5, "Near Zevudi"},           {2, 9, "Vozuri System"},
        {2, 10, "Deep space"},        {7, 11, "Vedar's Star System"},  {-1, 2, "Vorazid System"},
    };
    for (const Case& c : kCases)
        EXPECT_STREQ(SeriesNameOfModule(c.module, c.series), c.name) << c.module << "/" << c.series;
    EXPECT_EQ(coop_series_count(1), 8);
    EXPECT_EQ(coop_series_count(2), 9);
    EXPECT_EQ(coop_series_count(5), 13);
}

TEST_F(CoopSortie, LobbyQueriesOfTheCampaign) {
    UseSeriesTable(13, 7); // a count outside 1..4 reads as 2
    EXPECT_EQ(coop_missions_in_series(13), 2);
    EXPECT_EQ(coop_missions_in_series(14), 0);
    UseSeriesTable(2, 4); // a short table has no third series
    EXPECT_EQ(coop_missions_in_series(2), 4);
    EXPECT_EQ(coop_missions_in_series(3), 0);

    int series = -9, mission = -9;
    cSeriesNumber = 2;
    cMissionNumber = 3;
    coop_campaign_position(&series, &mission);
    EXPECT_EQ(series, 2);
    EXPECT_EQ(mission, 3);
    cMissionNumber = 4;
    coop_campaign_position(&series, &mission);
    EXPECT_EQ(mission, 0);
    cSeriesNumber = -1; // the campaign is over
    coop_campaign_position(&series, &mission);
    EXPECT_EQ(series, 1);
    EXPECT_EQ(mission, 0);

    std::strcpy(pPlayerPilot->szCallSign, "ABCDEFGHIJKLM");
    EXPECT_STREQ(coop_pilot_name(), "ABCDEFGHIJKLM");
    pPlayerPilot->szCallSign[0] = 0;
    EXPECT_STREQ(coop_pilot_name(), "Pilot");
}

TEST_F(CoopSortie, KillsCountForThePilotWhoseShipMadeThemWhileTheTallyRuns) {
    coop_set_on(1);
    coop_set_net_role(1);
    coop_set_lobby_seat(0, 3);
    coop_set_pilot_ship(1, 5);
    coop_set_pilot_ship(2, 9);
    coop_count_kill(5); // before the tally: not counted
    coop_start_kill_tally();
    coop_count_kill(5);
    coop_count_kill(9);
    coop_count_kill(9);
    coop_count_kill(12); // nobody's
    coop_count_kill(0);  // the host's counts as the player's own
    coop_stop_kill_tally();
    coop_count_kill(5);
    EXPECT_EQ(coop_sortie_kills(1), 1);
    EXPECT_EQ(coop_sortie_kills(2), 2);
    EXPECT_EQ(coop_sortie_kills(3), 0);
    EXPECT_EQ(coop_sortie_kills(0), 0);
}

// A sortie whose mission can't be started ends unflown: a line, a result text that says so and
// that the flight's outcome doesn't replace, co-op off again, nothing credited.
TEST_F(CoopSortie, MissionThatCannotStartEndsTheSortieUnflown) {
    SeatThisPc(1, 0b11, COOPNET_LAUNCHED,
               "{\"sortie\":21,\"campaign\":0,\"series\":1,\"mission\":0,\"pilots\":2,"
               "\"present\":3}");
    ASSERT_EQ(coop_poll_sortie_start(), 1);
    coop_begin_sortie();
    ASSERT_EQ(coop_is_on(), 1);
    testing::internal::CaptureStderr();
    coop_end_unflown_sortie(1, 0);
    coop_end_sortie(ARCADE_LANDED); // the sortie is over already
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("co-op: sortie 21: mission 1 of series 1 is absent or invalid: it isn't "
                       "flown\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("co-op: sortie 21 over (0): Zede System, mission 1 couldn't be loaded, "
                       "so the sortie ended.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("over (1)"), std::string::npos) << log;
    ASSERT_NE(coop_result_text(), nullptr);
    EXPECT_STREQ(coop_result_text(),
                 "Zede System, mission 1 couldn't be loaded, so the sortie ended.");
    EXPECT_EQ(coop_is_on(), 0);
    EXPECT_EQ(coop_net_role(), 0);
    EXPECT_EQ(coop_sortie_under_way(), 1); // until the rooms' poll closes it
    g_coopnet.lobby_state = COOPNET_OFF;    // no lobby screen to open again
    coop_lobby_poll();
    EXPECT_EQ(coop_sortie_under_way(), 0);
    EXPECT_EQ(pPlayerPilot->sSorties, 0);
}


// A sortie flown apart: its flight (here a stand-in that changes the campaign as the host's
// state and a flight would) runs at the sortie's mission with co-op on, and afterwards this PC's
// campaign is as it was, as a saved game stores it byte for byte, but for the credit.
struct FakeFlight {
    int series = 0, mission = 0, coop_on = 0, flights = 0, after_host = -1;
    int32_t outcome = 0, after_outcome = -1;
};
FakeFlight g_fake;

int FakeFly(int series, int mission, int32_t* outcome) {
    ++g_fake.flights;
    g_fake.series = cSeriesNumber;
    g_fake.mission = cMissionNumber;
    g_fake.coop_on = coop_is_on();
    (void)series;
    (void)mission;
    // The host's campaign as the launch brings it, and what the flight changes.
    for (PilotRecord& pilot : aPilotRoster) {
        std::strcpy(pilot.szCallSign, "HOSTS");
        pilot.sKills = 77;
        pilot.sSorties = 40;
    }
    std::memset(acDecorations, 1, sizeof acDecorations);
    cSeriesHistoryCount = 5;
    acSeriesHistory[2] = 9;
    asCampaignDate[0] = 300;
    acMissionTime[1] = 45;
    nEjectionCount = 3;
    nPromotionPoints = 12;
    nMissionScore = 99;
    nCampaignSet = 2;
    ePlayerShipType = 3;
    aNavPoint[1].map_x = 1234;
    aNavPoint[1].kind = 4;
    anPilotDeath[3] = 17;
    acEnemyAceStatus[1] = 2;
    coop_set_pilot_ship(1, 7);
    for (int i = 0; i < 3; ++i)
        coop_count_kill(7);
    *outcome = g_fake.outcome;
    return 1;
}
void FakeAfter(int32_t outcome, int host) {
    g_fake.after_outcome = outcome;
    g_fake.after_host = host;
}
const SortieFlight kFakeFlight = {FakeFly, FakeAfter};

std::vector<uint8_t> SavedBytes() {
    SaveSlot slot{};
    CaptureSaveSlot(&slot);
    std::vector<uint8_t> bytes(SAVE_SLOT_BYTES);
    PackSaveSlot(slot, bytes.data());
    return bytes;
}

TEST_F(CoopSortie, SortieFlownApartPutsTheCampaignBackButForTheCredit) {
    struct Case {
        int32_t outcome;
        bool credited;
        const char* result;
    };
    const Case kCases[] = {
        {ARCADE_EJECTED, true,
         "Back from Zede System, mission 2: the lead ejected. 3 kills on your record."},
        {ARCADE_LANDED, true, "Back from Zede System, mission 2. 3 kills on your record."},
        {ARCADE_CARRIER_LOST, false, "Back from Zede System, mission 2."},
        {0, false, "Back from Zede System, mission 2."},
    };
    uint32_t number = 40;
    for (const Case& c : kCases) {
        ResetCoopSortieState();
        ResetCoopState();
        ResetPilotRoster();
        coop_clear_result_text();
        g_fake = FakeFlight{};
        g_fake.outcome = c.outcome;
        coop_set_sortie_flight(&kFakeFlight);
        cSeriesNumber = 4;
        cMissionNumber = 2;
        ePlayerShipType = 1;
        pPlayerPilot->sKills = 3;
        pPlayerPilot->sSorties = 6;
        aNavPoint[1].map_x = 55;
        std::vector<uint8_t> expected = SavedBytes();
        if (c.credited) {
            pPlayerPilot->sKills = 6;
            pPlayerPilot->sSorties = 7;
            acDecorations[12] = 1; // the first kill ribbon: 3 + 3 reaches 5
            expected = SavedBytes();
            pPlayerPilot->sKills = 3;
            pPlayerPilot->sSorties = 6;
            acDecorations[12] = 0;
        }
        char launch[COOPNET_LAUNCH_SIZE];
        FormatSortieRecord({++number, 0, 1, 1, 2, 3}, launch, sizeof launch);
        SeatThisPc(1, 0b11, COOPNET_LAUNCHED, launch);
        ASSERT_EQ(coop_poll_sortie_start(), 1) << c.outcome;
        testing::internal::CaptureStderr();
        EXPECT_EQ(coop_fly_sortie(), 1);
        testing::internal::GetCapturedStderr();

        EXPECT_EQ(g_fake.flights, 1);
        EXPECT_EQ(g_fake.series, 1);
        EXPECT_EQ(g_fake.mission, 1);
        EXPECT_EQ(g_fake.coop_on, 1);
        EXPECT_EQ(g_fake.after_outcome, c.outcome);
        EXPECT_EQ(g_fake.after_host, 0);
        EXPECT_TRUE(SavedBytes() == expected) << c.outcome;
        EXPECT_EQ(cSeriesNumber, 4);
        EXPECT_EQ(cMissionNumber, 2);
        EXPECT_EQ(aNavPoint[1].map_x, 55);
        EXPECT_STREQ(aNavPoint[1].name, "");
        ASSERT_NE(coop_result_text(), nullptr);
        EXPECT_STREQ(coop_result_text(), c.result);
        EXPECT_EQ(coop_is_on(), 0);
        EXPECT_EQ(coop_sortie_under_way(), 0);
    }
    coop_set_sortie_flight(nullptr);
}

} // namespace
