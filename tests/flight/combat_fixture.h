// Object slots cleared and the recorded generator bound, with small helpers that place ships.
#pragma once

#include "campaign/pilot_roster.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "flight/weapons.h"
#include "platform/startup.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Gives combat tests a blank flight state and a seeded simulation generator, so that a scene and
// its random draws can be repeated. SetUp runs the base fixture and then Reset(1); a test that
// walks several cases can call Reset again with its own seed. PutShip and FillObjectSlots then
// fill the global slot arrays, and CountClass reads them back. BeginDrawLog and EndDrawLog bracket
// a stretch of simulation, and DrawsFrom sums the draws one source file made in it.
class CombatTest : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        Reset(1);
    }
    void TearDown() override {
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        // A test that returns early between BeginDrawLog and EndDrawLog leaves the variable set
        // for later tests in the process; unsetting an absent one does nothing.
        unsetenv("SR1_PRISM_FLIGHT_TRACE");
        GameStateTest::TearDown();
    }

    void Reset(uint32_t seed) {
        ClearAllObjectSlots();
        for (int slot = 0; slot < OBJECT_SLOTS; ++slot) {
            asObjectCounter[slot] = -1;
            acObjectArmDelay[slot] = 0;
            acObjectOwner[slot] = -1;
            VecZero(aShipPosition[slot]);
            VecZero(aShipVelocity[slot]);
        }
        for (int slot = 0; slot < 12; ++slot)
            aeSpecialManeuver[slot] = -1;
        for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
            acShipSystemDamage[slot] = 0;
            acShipSystemOut[slot] = 0;
            acShipHitAlert[slot] = 0;
            acShipFear[slot] = 0;
            acShipLastAttacker[slot] = -1;
        }
        for (int8_t& level : acPlayerComponentDamage)
            level = 0;
        ResetSimRandomForTest();
        StartSimRandom(seed);
        nPlayerVulnerable = 1;
        nPlayerCollisions = 1;
        nArcadeState = 0;
        nMedalScore = nPlayerKills = nWingmanKills = 0;
        bWingmanKilled = bPlayerDied = 0;
        nMissionScore = 0;
        nArcadeScore = 0;
        nPromotionPoints = 0;
        nWingmanSlot = -1;
        nPlayerMissileSlot = -1;
        nLockTimer = -1;
        sWaveSet = -1;
        bSimulatorMode = 0;
    }

    // A ship of a class row at a place, facing +z, side and pilot as given (-1 anonymous).
    static void PutShip(int slot, int row, int side, const FixedVector& position, int pilot = -1) {
        // Placed first, so the fields written below hold whatever PlaceObject stored in them.
        PlaceObject(slot, {.row = row, .position = position});
        aeShipSide[slot] = side;
        acShipPilot[slot] = int8_t(pilot);
        asObjectCounter[slot] = -1;
        aeSpecialManeuver[slot] = -1;
        asShipMissionShip[slot] = -1;
        acShipTarget[slot] = -1;
    }

    // Every object slot 10-60 taken by a long-lived piece of debris.
    static void FillObjectSlots() {
        // Slots below FIRST_OTHER_SLOT are left as they were, so ships already placed stay in the
        // scene.
        for (int slot = FIRST_OTHER_SLOT; slot <= LAST_OBJECT_SLOT; ++slot) {
            InitObjectSlot(slot, 47, -1);
            asObjectCounter[slot] = 30000;
            aShipPosition[slot] = Units(0, 50000, 0);
        }
    }

    static int CountClass(int32_t object_class) {
        int n = 0;
        for (int slot = 0; slot < OBJECT_SLOTS; ++slot)
            if (aeObjectClass[slot] == object_class) ++n;
        return n;
    }

    // Draws counted per call site from here on.
    static void BeginDrawLog() {
        setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
        // Read before the reset, which would lose it, then handed back as the seed so the run goes
        // on from the same state.
        uint32_t state = GetSimRandomState();
        ResetSimRandomForTest();
        StartSimRandom(state);
        // Drained into no buffer, to drop counts gathered before this point.
        DrainRandomCallerCounts(nullptr, nullptr, 0);
    }
    struct SiteCount {
        std::string file;
        uint32_t line;
        uint32_t count;
    };
    static std::vector<SiteCount> EndDrawLog() {
        RandomCaller callers[RANDOM_CALLER_TABLE_SIZE];
        uint32_t counts[RANDOM_CALLER_TABLE_SIZE];
        int n = DrainRandomCallerCounts(callers, counts, RANDOM_CALLER_TABLE_SIZE);
        std::vector<SiteCount> out;
        for (int i = 0; i < n; ++i) {
            std::string file = callers[i].file;
            // Keeps the bare file name: "a/b/x.cpp" gives "x.cpp". Without a slash, npos + 1 wraps
            // to 0 and the whole name stays.
            out.push_back({file.substr(file.find_last_of('/') + 1), callers[i].line, counts[i]});
        }
        unsetenv("SR1_PRISM_FLIGHT_TRACE");
        return out;
    }
    // Wants the bare name EndDrawLog stores. Sites at two lines of one file with counts 3 and 2
    // give 5; a file that drew nothing gives 0.
    static uint32_t DrawsFrom(const std::vector<SiteCount>& log, const std::string& file) {
        uint32_t n = 0;
        for (const SiteCount& site : log)
            if (site.file == file) n += site.count;
        return n;
    }
};
