// The host's campaign state that a sortie's launch carries: what it holds, how a joiner takes it
// over, and when the joiner keeps its own or refuses the sortie.
#include "flight/campaign_record.h"
#include "flight/coop.h"
#include "platform/byte_order.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using State = std::vector<uint8_t>;

// Every field of the record and the roster, for comparing a campaign before and after.
struct Snapshot {
    std::vector<uint8_t> bytes;
    static Snapshot Take() {
        Snapshot s;
        auto add = [&s](const void* p, size_t n) {
            const uint8_t* b = static_cast<const uint8_t*>(p);
            s.bytes.insert(s.bytes.end(), b, b + n);
        };
        add(aPilotRoster, sizeof aPilotRoster);
        add(&ePlayerShipType, sizeof ePlayerShipType);
        add(acDecorations, sizeof acDecorations);
        add(&cMissionNumber, 1);
        add(&cSeriesNumber, 1);
        add(&cSeriesHistoryCount, 1);
        add(acSeriesHistory, sizeof acSeriesHistory);
        add(anPilotDeath, sizeof anPilotDeath);
        add(acEnemyAceStatus, sizeof acEnemyAceStatus);
        add(asCampaignDate, sizeof asCampaignDate);
        add(acMissionTime, sizeof acMissionTime);
        for (const int16_t* v :
             {&nEjectionCount, &nPromotionPoints, &nMissionScore, &nSeriesScore, &nCampaignSet})
            add(v, sizeof *v);
        return s;
    }
    bool operator==(const Snapshot&) const = default;
};

class CoopCampaignState : public GameStateTest {
  protected:
    // A host's campaign at series 3, mission 2 of campaign set 1, every field set apart from the
    // defaults.
    static void HostCampaign() {
        for (int i = 0; i < ROSTER_PILOTS; ++i) {
            PilotRecord& p = aPilotRoster[i];
            p = PilotRecord{};
            std::snprintf(p.szSurname, sizeof p.szSurname, "HOST%d", i);
            std::snprintf(p.szCallSign, sizeof p.szCallSign, "CALL%d", i);
            p.sReserved1 = int16_t(100 + i);
            p.sRank = int16_t(i % 5);
            p.sSorties = int16_t(10 + i);
            p.sKills = int16_t(-20 - i);
            p.sReserved2 = int16_t(200 + i);
        }
        ePlayerShipType = 2;
        for (int i = 0; i < DECORATION_COUNT; ++i)
            acDecorations[i] = uint8_t(i + 1);
        cMissionNumber = 2;
        cSeriesNumber = 3;
        cSeriesHistoryCount = 2;
        for (int i = 0; i < SERIES_HISTORY_SIZE; ++i)
            acSeriesHistory[i] = uint8_t(30 + i);
        const int32_t deaths[SQUADRON_PILOTS] = {0, 9, -2, 0x12345, 0x18000, 0x7FFF, -32768, 70000};
        std::copy(deaths, deaths + SQUADRON_PILOTS, anPilotDeath);
        for (int i = 0; i < ENEMY_ACES; ++i)
            acEnemyAceStatus[i] = uint8_t(1 << i);
        asCampaignDate[0] = 200;
        asCampaignDate[1] = 2655;
        acMissionTime[0] = 14;
        acMissionTime[1] = 45;
        nEjectionCount = 3;
        nPromotionPoints = -7;
        nMissionScore = 120;
        nSeriesScore = 460;
        nCampaignSet = 1;
    }
    // A joiner's own campaign at the same mission, every other field different.
    static void JoinerCampaign() {
        ResetCampaignRecordState();
        for (int i = 0; i < ROSTER_PILOTS; ++i) {
            PilotRecord& p = aPilotRoster[i];
            std::snprintf(p.szSurname, sizeof p.szSurname, "JOINER%d", i);
            std::snprintf(p.szCallSign, sizeof p.szCallSign, "OWN%d", i);
            p.sReserved1 = int16_t(-1 - i);
            p.sReserved2 = int16_t(-50 - i);
        }
        cMissionNumber = 2;
        cSeriesNumber = 3;
        nCampaignSet = 1;
    }
    static State Pack() {
        State state(COOP_CAMPAIGN_STATE_BYTES, 0xEE);
        coop_pack_campaign_state(state.data());
        return state;
    }
    static int Unpack(const State& state, std::string* log, int series = 3, int mission = 2,
                      int set = 1) {
        testing::internal::CaptureStderr();
        const int result = coop_unpack_campaign_state(state.data(), series, mission, set);
        *log = testing::internal::GetCapturedStderr();
        return result;
    }
};

TEST_F(CoopCampaignState, TheStateLiesWhereTheLaunchMessageCarriesIt) {
    HostCampaign();
    const State state = Pack();
    EXPECT_EQ(read_le16s(&state[0]), 2);      // the ship type
    EXPECT_EQ(state[2], 1);                   // the first decoration
    EXPECT_EQ(state[19], 2);                  // the mission
    EXPECT_EQ(state[20], 3);                  // the series
    EXPECT_EQ(state[21], 2);                  // the series history count
    EXPECT_EQ(state[29], 37);                 // the last series of the history
    EXPECT_EQ(read_le16(&state[30 + 2 * 3]), 0x2345); // a death, its low 16 bits
    EXPECT_EQ(state[46], 1);                  // the first enemy ace
    EXPECT_EQ(read_le16s(&state[50]), 200);   // the date
    EXPECT_EQ(state[55], 45);                 // the minute
    EXPECT_EQ(read_le16s(&state[58]), -7);    // the promotion points
    EXPECT_EQ(read_le16s(&state[62]), 460);   // the series score
    EXPECT_EQ(read_le16s(&state[64]), 1);     // the campaign set
    const uint8_t* player = &state[66 + 8 * 34];
    EXPECT_STREQ(reinterpret_cast<const char*>(player), "HOST8");
    EXPECT_STREQ(reinterpret_cast<const char*>(player + 14), "CALL8");
    EXPECT_EQ(read_le16s(player + 28), 3);    // the rank
    EXPECT_EQ(read_le16s(player + 30), 18);   // the sorties
    EXPECT_EQ(read_le16s(player + 32), -28);  // the kills
}

TEST_F(CoopCampaignState, AJoinerTakesTheHostsCampaignOverButTheUnsentStats) {
    HostCampaign();
    const State state = Pack();
    JoinerCampaign();
    std::string log;
    ASSERT_EQ(Unpack(state, &log), 1);
    EXPECT_EQ(log, "");

    const Snapshot joined = Snapshot::Take();
    HostCampaign();
    // What the joiner keeps of its own: the first and fifth stats, which are not sent; and the
    // deaths as their low 16 bits, sign-extended.
    for (int i = 0; i < ROSTER_PILOTS; ++i) {
        aPilotRoster[i].sReserved1 = int16_t(-1 - i);
        aPilotRoster[i].sReserved2 = int16_t(-50 - i);
    }
    const int32_t narrowed[SQUADRON_PILOTS] = {0, 9, -2, 0x2345, -32768, 0x7FFF, -32768, 4464};
    std::copy(narrowed, narrowed + SQUADRON_PILOTS, anPilotDeath);
    EXPECT_TRUE(joined == Snapshot::Take());
}

TEST_F(CoopCampaignState, NamesAreTakenWithTheirLastBytesEnded) {
    HostCampaign();
    State state = Pack();
    // Ended early, with something after the end up to the last byte.
    uint8_t* surname = &state[66 + 4 * 34];
    std::memcpy(surname, "AB\0CDEFGHIJKLZ", 14);
    uint8_t* call_sign = surname + 14;
    std::memcpy(call_sign, "XY\0ZZZZZZZZZZZ", 14);
    JoinerCampaign();
    std::string log;
    ASSERT_EQ(Unpack(state, &log), 1) << log;
    EXPECT_EQ(std::memcmp(aPilotRoster[4].szSurname, "AB\0CDEFGHIJKL\0", 14), 0);
    EXPECT_EQ(std::memcmp(aPilotRoster[4].szCallSign, "XY\0ZZZZZZZZZZ\0", 14), 0);
}

TEST_F(CoopCampaignState, AnotherMissionsStateLeavesTheJoinersCampaignAsItWas) {
    HostCampaign();
    const State state = Pack();
    struct Case {
        const char* what;
        int series, mission, set;
    };
    const Case cases[] = {
        {"another series", 4, 2, 1},
        {"another mission", 3, 1, 1},
        {"another campaign set", 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JoinerCampaign();
        const Snapshot before = Snapshot::Take();
        std::string log;
        EXPECT_EQ(Unpack(state, &log, c.series, c.mission, c.set), 0);
        EXPECT_EQ(log, "co-op: the host's campaign isn't at the sortie's mission: this PC's kept\n");
        EXPECT_TRUE(before == Snapshot::Take());
    }
}

TEST_F(CoopCampaignState, AStateHoldingWhatTheGameNeverWritesRefusesTheSortie) {
    struct Case {
        const char* what;
        int at;
        std::vector<uint8_t> bytes;
        const char* problem;
    };
    const int pilot3 = 66 + 3 * 34, player = 66 + 8 * 34;
    const Case cases[] = {
        {"ship type 4", 0, {4, 0}, "a ship type"},
        {"ship type -1", 0, {0xFF, 0xFF}, "a ship type"},
        {"ship type 256 + 2", 0, {2, 1}, "a ship type"},
        {"mission 4", 19, {4}, "a mission"},
        {"series 16", 20, {16}, "a series"},
        {"series -2", 20, {0xFE}, "a series"},
        {"history count 9", 21, {9}, "a series history count"},
        {"campaign set 3", 64, {3, 0}, "a campaign set"},
        {"campaign set -1", 64, {0xFF, 0xFF}, "a campaign set"},
        {"rank 5", pilot3 + 28, {5, 0}, "a rank, pilot 3"},
        {"rank -1", pilot3 + 28, {0xFF, 0xFF}, "a rank, pilot 3"},
        {"a surname without its end", 66, std::vector<uint8_t>(14, 'A'),
         "a pilot's name without its end, pilot 0"},
        {"a call sign without its end", player + 14, std::vector<uint8_t>(14, 'B'),
         "a pilot's name without its end, pilot 8"},
    };
    HostCampaign();
    const State good = Pack();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        State state = good;
        std::copy(c.bytes.begin(), c.bytes.end(), state.begin() + c.at);
        JoinerCampaign();
        const Snapshot before = Snapshot::Take();
        // The sortie's own series, mission and set are those the state names, so that only the
        // bad field can refuse it.
        std::string log;
        EXPECT_EQ(Unpack(state, &log, int8_t(state[20]), state[19], read_le16s(&state[64])), -1);
        EXPECT_EQ(log, std::string("co-op: the host's campaign state has a bad field (") +
                           c.problem + "): the sortie is refused\n");
        EXPECT_TRUE(before == Snapshot::Take());
    }
}

} // namespace
