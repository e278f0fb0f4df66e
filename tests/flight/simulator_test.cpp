// The simulator's high-score board: the seed's draws, the player's entry, the sort, the rivals'
// raises, the score as shown, and the game-over camera's object (whole runs, with the campaign's
// roster, are the campaign's tests).
#include "flight/simulator.h"

#include "audio/audio_services.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "engine/raster.h"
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

// The recorded generator's sequence on its own: each draw is the LCG's next value.
struct DrawModel {
    uint32_t state;
    int Next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 32767u);
    }
    int UpTo(int n) { return Next() % (n + 1); }
    int Between(int lo, int hi) { return lo + Next() % (hi - lo + 1); }
};

using Row = BoardRow;

std::vector<Row> Board() {
    std::vector<Row> rows;
    for (int i = 0; i < HIGH_SCORE_ENTRIES; ++i)
        rows.push_back({HighScorePilot(i), HighScoreValue(i)});
    return rows;
}

std::string Show(const std::vector<Row>& rows) {
    std::string s;
    for (const Row& row : rows)
        s += "(" + std::to_string(row.pilot) + "," + std::to_string(row.score) + ") ";
    return s;
}

using HighScores = GameStateTest;

TEST_F(HighScores, SeedDrawsItsNumbersInOrder) {
    for (uint32_t seed : {1u, 2u, 77u, 4242u, 123456u}) {
        StartSimRandom(seed);
        SeedHighScores();
        DrawModel m{seed};
        std::vector<Row> expected;
        const int a = m.UpTo(2000);
        int p = m.Between(0, 14);
        while (p == 8)
            p = m.Between(0, 14);
        const int b = m.UpTo(1500);
        int32_t s = 9900 + a - b;
        expected.push_back({p, s});
        for (int i = 1; i < 5; ++i) {
            for (;;) {
                p = m.Between(0, 14);
                bool taken = p == 8;
                for (const Row& row : expected)
                    taken |= row.pilot == p;
                if (!taken) break;
            }
            s = s - m.UpTo(1500) - 100;
            expected.push_back({p, s});
        }
        expected.push_back({HIGH_SCORE_PLAYER, 0});
        EXPECT_EQ(Show(Board()), Show(expected)) << "seed " << seed;
        // Nothing else was drawn.
        EXPECT_EQ(GetSimRandomState(), m.state) << "seed " << seed;
    }
}

TEST_F(HighScores, EntriesArePackedLittleEndianFiveBytesEach) {
    SetHighScoreEntry(2, 11, -2);
    SetHighScoreEntry(3, 4, 0x01020304);
    const uint8_t expected[10] = {11, 0xFE, 0xFF, 0xFF, 0xFF, 4, 0x04, 0x03, 0x02, 0x01};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(aHighScore[10 + i], expected[i]) << i;
    EXPECT_EQ(HighScoreValue(2), -2);
    EXPECT_EQ(HighScoreHasEntry(3), 1);
    SetHighScoreEntry(3, HIGH_SCORE_EMPTY, 0);
    EXPECT_EQ(HighScoreHasEntry(3), 0);
}

TEST_F(HighScores, PlayerEntersOnlyAboveTheirBoardScore) {
    const std::vector<Row> board = {{3, 9000}, {10, 7000}, {8, 5000},
                                    {5, 4000}, {12, 3000}, {9, 1000}};
    SetBoard(board);
    EXPECT_EQ(EnterPlayerScore(5000), -1);
    EXPECT_EQ(Show(Board()), Show(board));
    EXPECT_EQ(EnterPlayerScore(5001), 2);
    EXPECT_EQ(Show(Board()),
              Show({{3, 9000}, {10, 7000}, {8, 5001}, {5, 4000}, {12, 3000}, {9, 1000}}));
    // Past the entries above: the player's own entry moves, nobody leaves the board.
    EXPECT_EQ(EnterPlayerScore(8000), 1);
    EXPECT_EQ(Show(Board()),
              Show({{3, 9000}, {8, 8000}, {10, 7000}, {5, 4000}, {12, 3000}, {9, 1000}}));
}

TEST_F(HighScores, PlayerOffTheBoardReplacesTheLastEntryAndSortsIntoPlace) {
    const std::vector<Row> board = {{3, 9000}, {10, 7000}, {2, 5000},
                                    {5, 4000}, {12, 3000}, {9, 1000}};
    SetBoard(board);
    EXPECT_EQ(EnterPlayerScore(1000), -1); // no more than the last entry
    EXPECT_EQ(Show(Board()), Show(board));
    EXPECT_EQ(EnterPlayerScore(1001), 5);
    EXPECT_EQ(HighScorePilot(5), HIGH_SCORE_PLAYER);
    SetBoard(board);
    EXPECT_EQ(EnterPlayerScore(6000), 2);
    EXPECT_EQ(Show(Board()),
              Show({{3, 9000}, {10, 7000}, {8, 6000}, {2, 5000}, {5, 4000}, {12, 3000}}));
    EXPECT_EQ(FindHighScoreEntry(HIGH_SCORE_PLAYER), 2);
}

TEST_F(HighScores, FindGivesTheHighestIndexHoldingThePilot) {
    SetBoard({{8, 900}, {4, 800}, {8, 700}, {4, 600}, {HIGH_SCORE_EMPTY, 0}, {6, 100}});
    EXPECT_EQ(FindHighScoreEntry(8), 2);
    EXPECT_EQ(FindHighScoreEntry(4), 3);
    EXPECT_EQ(FindHighScoreEntry(6), 5);
    EXPECT_EQ(FindHighScoreEntry(11), -1);
    // A second entry of the player: the lower one takes the score.
    EXPECT_EQ(SubmitHighScore(8, 750), 2);
    EXPECT_EQ(Show(Board()), Show({{8, 900}, {4, 800}, {8, 750}, {4, 600}, {6, 100}, {255, 0}}));
}

TEST_F(HighScores, SortKeepsEqualScoresInTheirOrder) {
    SetBoard({{1, 500}, {2, 700}, {3, 500}, {4, 700}, {5, 900}, {6, 500}});
    SortHighScores();
    // An exchange sort: it swaps only on a strictly lower score, but an exchange may still
    // carry an entry past its equals.
    EXPECT_EQ(Show(Board()), Show({{5, 900}, {4, 700}, {2, 700}, {1, 500}, {3, 500}, {6, 500}}));
    SetBoard({{1, 800}, {2, 800}, {3, 800}, {4, 100}, {5, 100}, {6, 100}});
    SortHighScores();
    EXPECT_EQ(Show(Board()), Show({{1, 800}, {2, 800}, {3, 800}, {4, 100}, {5, 100}, {6, 100}}));
}

TEST_F(HighScores, NamesComeFromTheRosterOrTheBuiltInList) {
    SetBoard({{HIGH_SCORE_PLAYER, 5}, {9, 4}, {14, 3}, {HIGH_SCORE_EMPTY, 0}});
    char call_sign[] = "Hotshot";
    char* (*roster)(int) = simulatorCampaign.pilot_call_sign;
    static char* s_call_sign;
    s_call_sign = call_sign;
    simulatorCampaign.pilot_call_sign = [](int pilot) {
        return pilot == HIGH_SCORE_PLAYER ? s_call_sign : nullptr;
    };
    EXPECT_STREQ(HighScoreName(0), "Hotshot");
    EXPECT_STREQ(HighScoreName(1), kHighScoreDefaultName[0]);
    EXPECT_STREQ(HighScoreName(2), kHighScoreDefaultName[5]);
    EXPECT_STREQ(HighScoreName(3), "");
    simulatorCampaign.pilot_call_sign = roster;
    for (const char* name : kHighScoreDefaultName) {
        EXPECT_LE(std::string(name).size(), 7u) << name;
        EXPECT_FALSE(std::string(name).empty());
    }
}

TEST_F(HighScores, RivalsRiseButTheDeadAndThePlayerDoNot) {
    // Every squadron pilot has died: only the built-in names can be raised. The draws for the
    // names (9..14) must not read the deaths table, which holds the squadron's 8 only.
    for (int i = 0; i < SQUADRON_PILOTS; ++i)
        anPilotDeath[i] = 5;
    for (uint32_t seed : {1u, 9u, 31337u}) {
        const std::vector<Row> board = {{2, 9000}, {10, 8000}, {8, 7000},
                                        {4, 6000}, {13, 5000}, {6, 4000}};
        SetBoard(board);
        StartSimRandom(seed);
        RaiseRivalScores();
        for (int i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
            const int pilot = HighScorePilot(i);
            if (pilot <= HIGH_SCORE_PLAYER) {
                int was = -1;
                for (const Row& row : board)
                    if (row.pilot == pilot) was = row.score;
                EXPECT_EQ(HighScoreValue(i), was) << "pilot " << pilot << " seed " << seed;
            }
        }
        int32_t raised = 0;
        for (const Row& row : Board())
            if (row.pilot >= HIGH_SCORE_FIRST_NAME) raised += row.score;
        EXPECT_GT(raised, 8000 + 5000) << Show(Board()) << " seed " << seed;
        for (int i = 0; i + 1 < HIGH_SCORE_ENTRIES; ++i)
            EXPECT_GE(HighScoreValue(i), HighScoreValue(i + 1)) << Show(Board());
    }
}

// A rival off the board is taken when RandomBelow(100) <= 20. The fixture: every squadron pilot
// dead and the names 9..13 on the board, so 14 is the one rival off it; seeds whose first name
// drawn is 14 with the draw at 20 must bring 14 onto the board.
TEST_F(HighScores, ARivalOffTheBoardIsTakenOnADrawOfTwenty) {
    for (int i = 0; i < SQUADRON_PILOTS; ++i)
        anPilotDeath[i] = 1;
    int seeds = 0;
    for (uint32_t seed = 1; seed < 20000 && seeds < 3; ++seed) {
        DrawModel m{seed};
        int p = m.Between(0, 14);
        while (p < 9)
            p = m.Between(0, 14);
        if (p != 14 || m.Next() % 100 != 20) continue;
        ++seeds;
        SetBoard({{9, 9000}, {10, 8000}, {11, 7000}, {12, 6000}, {13, 5000}, {8, 0}});
        StartSimRandom(seed);
        RaiseRivalScores();
        EXPECT_NE(FindHighScoreEntry(14), -1) << "seed " << seed << ": " << Show(Board());
    }
    EXPECT_EQ(seeds, 3);
}

TEST_F(HighScores, RaisedScoresStayWithinTheSpanAboveTheTop) {
    // A rival on the board rises to at most top + 2050: the top grows by that much a pass.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SetBoard({{9, 9000}, {10, 8000}, {11, 7000}, {12, 6000}, {13, 5000}, {14, 4000}});
        for (int i = 0; i < SQUADRON_PILOTS; ++i)
            anPilotDeath[i] = 1; // keeps every pick on the board
        StartSimRandom(seed);
        RaiseRivalScores();
        for (int i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
            EXPECT_GE(HighScorePilot(i), 9);
            EXPECT_LE(HighScoreValue(i), 9000 + 3 * 2050) << Show(Board());
        }
        EXPECT_GE(HighScoreValue(5), 4000);
    }
}

TEST_F(HighScores, ScoreShowsTenTimesItsValueForEveryThirtyTwoBitValue) {
    struct Case {
        int32_t score;
        const char* shown;
    };
    const Case cases[] = {
        {0, "00"},
        {1234, "12340"},
        {-5, "-50"},
        {INT32_MAX, "21474836470"},
        {INT32_MIN, "-21474836480"},
    };
    for (const Case& c : cases) {
        char text[24];
        FormatHighScore(text, sizeof text, c.score);
        EXPECT_STREQ(text, c.shown) << c.score;
    }
}

TEST_F(HighScores, GameOverLooksAtThePlayerWhenTheExplosionGaveNoObject) {
    struct Case {
        int16_t exploded, seen;
    };
    const Case cases[] = {{-1, 0},           {0, 0},  {12, 12}, {63, 63}, {CAMERA_SLOT, 0},
                          {OBJECT_SLOTS, 0}, {300, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GameOverViewObject(c.exploded), c.seen) << c.exploded;
}

} // namespace
