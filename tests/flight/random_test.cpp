/*
 * Tests for the simulation's random generator and for the counters of who calls it. StartSimRandom
 * binds the calling thread and sets a recorded state; draws on that thread advance it, while draws
 * in an unrecorded bracket, on another thread or before any binding leave it as it was. The tests
 * tell the two apart by reading GetSimRandomState around the draws. The RandomCallers tests fill a
 * table of call sites and empty it with DrainRandomCallerCounts.
 */
#include "flight/random.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class SimRandom : public GameStateTest {
  protected:
    // The generator's state outlives a single test, so it is reset on both sides: no test inherits
    // a bound thread or hands one on.
    void SetUp() override {
        GameStateTest::SetUp();
        ResetSimRandomForTest();
    }
    void TearDown() override {
        ResetSimRandomForTest();
        GameStateTest::TearDown();
    }
};

TEST_F(SimRandom, SequenceFromStateOne) {
    StartSimRandom(1);
    std::vector<int> draws;
    for (int i = 0; i < 5; ++i)
        draws.push_back(RandomRaw());
    EXPECT_EQ(draws, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
    // Stepping a separate state five times must end where the five draws did, so each RandomRaw
    // costs exactly one step.
    uint32_t state = 1;
    for (int i = 0; i < 5; ++i)
        StepRandomLcg(&state);
    EXPECT_EQ(GetSimRandomState(), state);
}

TEST_F(SimRandom, RangesAndWhichCallsDraw) {
    StartSimRandom(7);
    struct Case {
        int lo, hi; // bounds RandomBetween may return
        int16_t (*draw)();
        // Whether the call moves the recorded state. RandomUpTo(0) and RandomUpTo(-1) answer 0
        // without a draw, but RandomBetween(3, 3) does draw and may return 4.
        bool draws;
    } cases[] = {
        {3, 4, [] { return RandomBetween(3, 3); }, true},
        {0, 1, [] { return RandomBetween(0, 1); }, true},
        {-5, 5, [] { return RandomBetween(-5, 5); }, true},
        {0, 0, [] { return RandomUpTo(0); }, false},
        {0, 0, [] { return RandomUpTo(-1); }, false},
        {0, 9, [] { return RandomUpTo(9); }, true},
        {0, 6, [] { return RandomBelow(7); }, true},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 200; ++i) {
            uint32_t before = GetSimRandomState();
            int v = c.draw();
            EXPECT_GE(v, c.lo);
            EXPECT_LE(v, c.hi);
            EXPECT_EQ(GetSimRandomState() != before, c.draws);
        }
    }
}

TEST_F(SimRandom, UnrecordedBracketsAndOtherThreadsLeaveTheSequenceAlone) {
    StartSimRandom(1);
    BeginUnrecordedRandom();
    BeginUnrecordedRandom();
    RandomRaw();
    EndUnrecordedRandom();
    // The inner bracket has closed but the outer one is still open, so this draw must stay
    // unrecorded too.
    RandomRaw();
    EndUnrecordedRandom();
    EndUnrecordedRandom(); // unmatched: stays at 0
    EXPECT_EQ(GetSimRandomState(), 1u);

    std::thread other([] {
        for (int i = 0; i < 10; ++i)
            RandomRaw();
    });
    other.join();
    EXPECT_EQ(GetSimRandomState(), 1u);
    EXPECT_EQ(RandomRaw(), 41); // the bracket closed: recorded again
}

TEST_F(SimRandom, NothingIsRecordedBeforeAThreadIsBound) {
    RandomRaw();
    RandomBetween(0, 10);
    EXPECT_EQ(GetSimRandomState(), 1u);
}

TEST_F(SimRandom, SeedsAreOdd) {
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(MakeSimRandomSeed() & 1u, 1u);
}

using RandomCallers = GameStateTest;

TEST_F(RandomCallers, CountsPerSiteAndDropsThe65th) {
    // With no buffers and a maximum of 0 this only discards counts left from earlier.
    DrainRandomCallerCounts(nullptr, nullptr, 0);
    static const char* file = "site";
    for (uint32_t line = 0; line < 64; ++line)
        CountRandomCaller({file, line});
    CountRandomCaller({file, 3});
    CountRandomCaller({file, 64}); // a 65th site: not counted
    RandomCaller callers[64];
    uint32_t counts[64];
    ASSERT_EQ(DrainRandomCallerCounts(callers, counts, 64), 64);
    EXPECT_EQ(callers[3].line, 3u);
    EXPECT_EQ(counts[3], 2u);
    EXPECT_EQ(counts[63], 1u);
    EXPECT_EQ(callers[63].line, 63u);
    // Draining cleared everything, also beyond max.
    CountRandomCaller({file, 1});
    CountRandomCaller({file, 2});
    EXPECT_EQ(DrainRandomCallerCounts(callers, counts, 1), 1);
    EXPECT_EQ(DrainRandomCallerCounts(callers, counts, 64), 0);
}

TEST_F(RandomCallers, TraceCountsEachCallSiteOfTheSimulation) {
    setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
    ResetSimRandomForTest();
    StartSimRandom(5);
    DrainRandomCallerCounts(nullptr, nullptr, 0);
    // One source line makes one site however often it runs: count 3 here, and 1 for the RandomUpTo
    // below.
    for (int i = 0; i < 3; ++i)
        RandomRaw();
    RandomUpTo(5);
    RandomCaller callers[8];
    uint32_t counts[8];
    ASSERT_EQ(DrainRandomCallerCounts(callers, counts, 8), 2);
    EXPECT_EQ(counts[0], 3u);
    EXPECT_EQ(counts[1], 1u);
    EXPECT_NE(callers[0].line, callers[1].line);
    unsetenv("SR1_PRISM_FLIGHT_TRACE");
    ResetSimRandomForTest();
}

} // namespace
