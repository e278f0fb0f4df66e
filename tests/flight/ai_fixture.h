// Ships placed by hand for the AI tests, a counter of recorded draws, and seeds that make the
// first draws fall where a case needs them.
#pragma once

#include "flight/ai_maneuver.h"
#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "tests/flight/draw_count.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

constexpr int TYPE_VUZEDA = 0;   // fighter, radius 100
constexpr int TYPE_DIDADE = 9;   // fighter, radius 120
constexpr int TYPE_ZURIRAZ = 14; // capital ship, radius 200

// A ship at a position with its nose along +z, standing still, with no orders.
inline void PlaceShip(int slot, int type, int32_t side, const FixedVector& position,
                      int32_t level = 2) {
    PlaceObject(slot, {.row = type, .position = position});
    aeShipSide[slot] = side;
    anShipAiLevel[slot] = level;
    acShipPilot[slot] = int8_t(level >= 5 ? level - 5 : -1);
    aeSpecialManeuver[slot] = -1;
    aeShipManeuver[slot] = -1;
    acShipManeuverStep[slot] = 0;
    asShipManeuverTimer[slot] = 0;
    aeShipGoal[slot] = 0;
    aeShipObjective[slot] = -1;
    aeShipTactic[slot] = -1;
    acShipTarget[slot] = -1;
    asShipLeader[slot] = -1;
    asShipGoalShip[slot] = -1;
    asShipMissionShip[slot] = -1;
    acShipFear[slot] = 0;
    acShipHitAlert[slot] = 0;
    acShipThinkCountdown[slot] = 1;
    acShipThinkPeriod[slot] = int8_t(ThinkPeriodTable[level]);
    acShipDecisionCount[slot] = 0;
    anShipSituation[slot] = -1;
    asShipThreat[slot] = -1;
    anShipAiFlags[slot] = 0;
    acShipAvoidSlot[slot] = -1;
    asShipAvoidTimer[slot] = 0;
    acShipRadioState[slot] = RADIO_STATE_NONE;
    acShipAimMode[slot] = 1; // as the mission set-up leaves every ship
    ClearTurns(slot);
}

// The object slots cleared, the mission tables empty and the recorded generator bound.
class AiTest : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        ClearAllObjectSlots();
        for (MissionShip& ship : aMissionShip)
            ship = MissionShip{};
        for (MissionNavPoint& nav : aMissionNavPoint) {
            nav = MissionNavPoint{};
            for (int16_t& ship : nav.ships)
                ship = -1;
        }
        nWingmanSlot = -1;
        sWaveSet = -1;
        bWingmanEngage = 0;
        nWingmanAskTimer = -1;
        ResetSimRandomForTest();
        StartSimRandom(1);
    }
    void TearDown() override {
        ClearAllObjectSlots();
        unsetenv("SR1_PRISM_FLIGHT_TRACE");
        ResetSimRandomForTest();
        GameStateTest::TearDown();
    }

    // Restarts the generator at seed with every draw counted by its call site.
    void CountDrawsFrom(uint32_t seed) {
        setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
        ResetSimRandomForTest();
        StartSimRandom(seed);
        DrainRandomCallerCounts(nullptr, nullptr, 0);
    }
    // The draws made since the last call (or CountDrawsFrom).
    static uint32_t Draws() { return uint32_t(TakeDrawCount()); }
};

// What one draw must give: RandomBelow(n) or RandomUpTo(n) in lo..hi.
struct DrawWant {
    int n;
    bool up_to; // RandomUpTo: 0..n; else RandomBelow: 0..n-1
    int lo, hi;
};
inline DrawWant Below(int n, int lo, int hi) {
    return DrawWant{n, false, lo, hi};
}
inline DrawWant UpTo(int n, int lo, int hi) {
    return DrawWant{n, true, lo, hi};
}

// The first seed whose draws, in order, are what the list wants.
inline uint32_t SeedFor(const std::vector<DrawWant>& wants) {
    for (uint32_t seed = 1; seed < 50000000u; ++seed) {
        uint32_t state = seed;
        bool ok = true;
        for (const DrawWant& want : wants) {
            int raw = StepRandomLcg(&state);
            int value = raw % (want.up_to ? want.n + 1 : want.n);
            if (value < want.lo || value > want.hi) {
                ok = false;
                break;
            }
        }
        if (ok) return seed;
    }
    ADD_FAILURE() << "no seed gives the draws";
    return 1;
}
