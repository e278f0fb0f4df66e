/*
 * Builds small mission files in a temporary data folder, runs the loader, the range check and the
 * mission start on them, and compares the resulting globals with values worked out from the
 * mission's own numbers. The load tests go through the file table, while the check tests decode
 * packets in memory and edit the result one field at a time. The set-up tests start series 1
 * mission 0 and then enter nav points, start waves or spawn ships by hand. Slots are handed out in
 * order from 0, so the slot numbers expected here depend on which ships were placed before. The
 * last test does the same with the sample data set.
 */
#include "flight/mission.h"

#include "campaign/game_main.h"
#include "campaign/pilot_roster.h"
#include "flight/ai_ship_state.h"
#include "flight/comms.h"
#include "flight/fields.h"
#include "platform/standin_log.h"
#include "tests/flight/mission_fixture.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_missions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

constexpr int32_t U = 256; // one unit in 8.8

// Compares exactly, with no tolerance, since positions and directions are 8.8 integers. A unit
// direction therefore has length 256, and {0, 0, -256} points straight down the z axis.
void ExpectVector(const FixedVector& v, const FixedVector& expected, const char* what) {
    EXPECT_EQ(v.x, expected.x) << what;
    EXPECT_EQ(v.y, expected.y) << what;
    EXPECT_EQ(v.z, expected.z) << what;
}

// ---- Loading ----

class MissionLoad : public MissionFolder {};

// A mission's slot is series * 4 + mission, so series 15 mission 3 gives 63, the last one
// accepted, and series 16 mission 0 gives 64, the first one refused. The player word has to name
// one of the mission ships 0..31.
TEST_F(MissionLoad, RefusesOutsideTheFileOrWithoutAPlayersShip) {
    struct Case {
        const char* name;
        int series, mission;
        int16_t player_word;
        int result;
    } cases[] = {
        {"series 15 mission 3 is slot 63", 15, 3, 0, 0},
        {"series 16 mission 0 is slot 64", 16, 0, 0, 1},
        {"a negative slot", 0, -1, 0, 1},
        {"player ship -1", 15, 3, -1, 1},
        {"player ship 32", 15, 3, 32, 1},
        {"player ship 31", 15, 3, 31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // List appends a record and rebuilds the table from all of them, so without this each case
        // would list file 15 once more.
        records_.clear();
        MissionFileMission m = SmallMission();
        m.header[2] = c.player_word;
        // Index 31 is in range, but its record must also hold a flyable ship, so the player's own
        // record is copied there.
        if (c.player_word == 31) m.ships[31] = m.ships[0];
        PutMissions(FileWith(m, 63));
        EXPECT_EQ(LoadMissionRecord(c.series, c.mission), c.result);
    }
}

// A refused mission must leave no trace. Slot 4 loads first, then slot 5 fails on a bad index and
// slot 6 on a truncated packet, and the globals still have to describe slot 4.
TEST_F(MissionLoad, ShortPacketsAndBadIndicesKeepThePreviousMission) {
    MissionFileMission first = SmallMission();
    first.sector = "First";
    MissionFile file = FileWith(first, 4);
    MissionFileMission bad = SmallMission();
    // Only the index check can refuse this one, as its packets are complete. The previous mission
    // holds ship 5 in the same place, which shows below that the 40 never reached the live table.
    bad.nav[1].ships[2] = 40;
    file.missions[5] = bad;
    file.missions[6] = SmallMission();
    PacketWriter packet;
    // The packets are added in the order the loader numbers them, with the ships as packet 3. The
    // error text checked below quotes that number.
    packet_add_stored(packet, mission_header_packet(file));
    packet_add_stored(packet, mission_nav_packet(file));
    packet_add_stored(packet, mission_objective_packet(file));
    Bytes ships = mission_ship_packet(file);
    // Each mission takes 1344 bytes of ship records, so slot 6 starts at 8064 and needs data up to
    // 9408. The packet ends at 8105, which leaves slots 0 to 5 whole.
    ships.resize(6 * 1344 + 41); // slot 6 is cut short
    packet_add_stored(packet, ships);
    packet_add_stored(packet, mission_sector_packet(file));
    packet_add_stored(packet, mission_system_packet(file));
    PutContainer(15, "MODULE.000", packet);

    ASSERT_EQ(LoadMissionRecord(1, 0), 0);
    EXPECT_STREQ(szSectorName, "First");
    // Taken after the good load, so that whatever this mission keeps is part of the baseline and
    // only memory left over from the two failed loads would show.
    const int32_t before = nGuardedCurrent;

    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadMissionRecord(1, 1), 1);
    EXPECT_EQ(LoadMissionRecord(1, 2), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("MODULE.000, series 1 mission 1: nav point 1 names mission ship 40"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("packet 3 (mission ships) holds 8105 bytes, too few for mission 6"),
              std::string::npos)
        << log;
    EXPECT_STREQ(szSectorName, "First");
    EXPECT_EQ(aMissionNavPoint[1].ships[2], 5);
    EXPECT_EQ(nGuardedCurrent, before); // every packet freed
    // StartMission hands the loader's refusal on to its caller instead of flying the mission that
    // is still loaded.
    EXPECT_EQ(StartMission(1, 1), 1);
}

// ---- The check every mission passes ----

MissionData ValidData() {
    // Decodes SmallMission straight from packet bytes, with no file or file table involved. Each
    // caller gets its own copy of the static buffer, so one case's edit can't leak into the next.
    MissionFile file = FileWith(SmallMission(), 4);
    const Bytes packets[] = {mission_header_packet(file),    mission_nav_packet(file),
                             mission_objective_packet(file), mission_ship_packet(file),
                             mission_sector_packet(file),    mission_system_packet(file)};
    MissionPacketBytes bytes{};
    // The pointers refer to the local packets, so they hold only until this function returns. The
    // array's order has to match the packet numbers the reader expects.
    for (int k = 0; k < MISSION_PACKETS; ++k) {
        bytes.data[k] = packets[k].data();
        bytes.size[k] = packets[k].size();
    }
    static MissionData data;
    char why[160];
    EXPECT_EQ(ReadMissionPackets(bytes, 1, 0, &data, why, sizeof why), 0) << why;
    return data;
}

using MissionCheck = GameStateTest;

// Each case changes one valid mission just enough to meet a single rule. Cases without a problem
// text are as important as the others: they pin down which odd values must still pass because the
// game does not read them.
TEST_F(MissionCheck, RefusesEachIndexOutOfRange) {
    using Edit = std::function<void(MissionData&)>;
    struct Case {
        const char* name;
        Edit edit;
        // Only part of the message is matched, enough to tell which rule refused the mission and
        // which record it blamed.
        const char* problem; // null: the mission passes
    } cases[] = {
        {"the mission as written", [](MissionData&) {}, nullptr},
        {"start nav 16", [](MissionData& d) { d.header[0] = 16; }, "start nav point is 16"},
        {"start nav's low byte", [](MissionData& d) { d.header[0] = 0x0103; }, nullptr},
        {"home base 32", [](MissionData& d) { d.header[1] = 32; },
         "home base names mission ship 32"},
        {"wing word 40", [](MissionData& d) { d.header[4] = 40; },
         "header word 4 names mission ship 40"},
        {"a carrier for the player", [](MissionData& d) { d.ships[0].type = 8; }, "not a fighter"},
        {"nav ship 32", [](MissionData& d) { d.nav[1].ships[9] = 32; },
         "nav point 1 names mission ship 32"},
        {"trigger target 16",
         [](MissionData& d) {
             // A trigger pair is the type to give and the nav point that gets it. The target is
             // checked only if the pair is in use, which is why 200 passes in the next case, where
             // the first value is left empty.
             d.nav[2].trigger[1][0] = 1;
             d.nav[2].trigger[1][1] = 16;
         },
         "nav point 2 triggers nav point 16"},
        {"empty trigger pair", [](MissionData& d) { d.nav[2].trigger[1][1] = 200; }, nullptr},
        {"art type 58", [](MissionData& d) { d.nav[3].art_type[1] = 58; }, "art of type 58"},
        {"waves at the last nav point", [](MissionData& d) { d.nav[15].type = 2; },
         "waves of nav point 15 run past"},
        {"waves running off the end",
         [](MissionData& d) {
             // Waves follow the starting nav point in the records right after it, with types 2, 3
             // and so on. Here 14 is the first wave and 15 the second, so the search for a third
             // would read record 16, past the table.
             d.nav[13].type = 2;
             d.nav[14].type = 2;
             d.nav[15].type = 3;
         },
         "waves of nav point 13"},
        {"waves ending inside",
         [](MissionData& d) {
             // The first wave would need type 2 in record 14. Type 5 breaks the chain there, so
             // the search stops inside the table.
             d.nav[13].type = 2;
             d.nav[14].type = 5;
         },
         nullptr},
        {"no end of objectives",
         [](MissionData& d) {
             // With every record in use nothing marks where the list stops, and a reader would run
             // on past it.
             for (Objective& o : d.objectives)
                 o.kind = 5;
         },
         "no end"},
        {"objective nav 16", [](MissionData& d) { d.objectives[0].reference = 16; },
         "objective 0 names nav point 16"},
        {"objective ship 33", [](MissionData& d) { d.objectives[1].reference = 33; },
         "objective 1 names mission ship 33"},
        {"objective ship's nav 20", [](MissionData& d) { d.ships[6].nav = 20; },
         "of objective 1 is at nav point 20"},
        {"kind past the end unread",
         [](MissionData& d) {
             // SmallMission fills objectives 0 and 1, so record 2 already ends the list and the
             // bad reference in record 3 is never looked at.
             d.objectives[3].kind = 0;
             d.objectives[3].reference = 99;
         },
         nullptr},
        {"type 58", [](MissionData& d) { d.ships[4].type = 58; }, "mission ship 4 has type 58"},
        {"type -1", [](MissionData& d) { d.ships[1].type = -1; }, "mission ship 1 has type -1"},
        {"an unused record",
         [](MissionData& d) {
             // No header word, nav point, objective, leader or goal names ship 20, so its contents
             // don't matter. The later case that makes it a leader shows the same type being
             // refused.
             d.ships[20].type = 99;
             d.ships[20].pilot = 77;
         },
         nullptr},
        {"pilot 18", [](MissionData& d) { d.ships[5].pilot = 18; }, "pilot code 18"},
        {"pilot -1", [](MissionData& d) { d.ships[2].pilot = -1; }, "pilot code -1"},
        {"a field's object count",
         [](MissionData& d) {
             // For a field type the pilot value is the number of objects, so the limit on pilot
             // codes does not apply and 40 passes.
             d.ships[6].type = 22;
             d.ships[6].pilot = 40;
         },
         nullptr},
        {"leader 32", [](MissionData& d) { d.ships[4].leader = 32; },
         "leader of mission ship 4 names mission ship 32"},
        {"leader loop", [](MissionData& d) { d.ships[3].leader = 5; }, "form a loop"},
        {"formation 5", [](MissionData& d) { d.ships[4].formation = 5; }, "formation 5"},
        {"place 8", [](MissionData& d) { d.ships[4].spot = 8; }, "place 8"},
        {"leader without a formation", [](MissionData& d) { d.ships[3].formation = -1; },
         "under mission ship 3, which has formation -1"},
        {"leader chain reaches an unused record",
         [](MissionData& d) {
             // A ship counts as used once a leader chain reaches it, even if no nav point lists
             // it. The valid formation keeps the rule on leaders without a formation out of this
             // case.
             d.ships[3].leader = 20;
             d.ships[20].formation = 0;
             d.ships[20].type = 99;
         },
         "mission ship 20 has type 99"},
        {"route to nav 16",
         [](MissionData& d) {
             // With goal 6 the goal ship value is a nav point instead of a mission ship, so 16 is
             // just past the last one.
             d.ships[6].goal = 6;
             d.ships[6].goal_ship = 16;
         },
         "names nav point 16, not 0..15"},
        {"route to no nav point",
         [](MissionData& d) {
             // This goal needs a real destination, so -1 is refused here, although the enemy route
             // case below accepts it as "none".
             d.ships[6].goal = 6;
             d.ships[6].goal_ship = -1;
         },
         "names nav point -1"},
        {"attack ship 32", [](MissionData& d) { d.ships[5].goal_ship = 32; },
         "goal of mission ship 5 names mission ship 32"},
        {"enemy route nav 20", [](MissionData& d) { d.ships[6].goal_ship = 20; },
         "nav point 20, not -1..15"},
        {"leaving ignores its goal ship",
         [](MissionData& d) {
             // Goal 5 has no target, so the value is not checked at all. The same ship with its
             // usual goal 2 is refused for 32.
             d.ships[5].goal = 5;
             d.ships[5].goal_ship = 99;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionData data = ValidData();
        c.edit(data);
        // Starts empty so that a check that fails without writing a reason gives a failed
        // comparison, not a read of uninitialised text.
        char why[160] = "";
        int result = ValidateMission(data, why, sizeof why);
        if (!c.problem) {
            EXPECT_EQ(result, 0) << why;
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_NE(std::strstr(why, c.problem), nullptr) << why;
        }
    }
}

// ---- Set-up ----

class MissionSetup : public MissionFolder {
  protected:
    // The variable overrides the player's ship type, so a value set in the shell running the tests
    // would change slot 0 in every test here.
    void SetUp() override {
        MissionFolder::SetUp();
        PrepareStartState();
        unsetenv("SR1_PRISM_PLAYER_SHIP");
    }
    // FileWith puts the mission in slot 4 by default, which is series 1 mission 0. Anything that
    // must be in the folder when the mission starts has to be put there before this call.
    void Start(const MissionFileMission& m) {
        PutMissions(FileWith(m));
        ASSERT_EQ(StartMission(1, 0), 0);
    }
};

// Checks the state right after the start, before any nav point is entered: only the player and the
// wingman have slots, while the mission's objectives have already become the player's nav list.
TEST_F(MissionSetup, PlayersFlightTakesItsSlots) {
    Start(SmallMission());
    EXPECT_EQ(aeObjectClass[0], CLASS_FIGHTER);
    EXPECT_EQ(aeObjectType[0], 0);
    EXPECT_EQ(ePlayerShipType, 0);
    ExpectVector(aShipPosition[0], Units(0, 0, 3000), "player position");
    ExpectVector(aShipForwardVector[0], {0, 0, 256}, "player forward");
    EXPECT_EQ(anShipSpeed[0], 30 * U);
    EXPECT_EQ(aeShipSide[0], 0);
    EXPECT_EQ(anShipAiLevel[0], 13);
    // Squadron pilot codes start at 5, so code 13 gives pilot 8 and the wingman's code 5 gives
    // pilot 0. The AI level keeps the raw code.
    EXPECT_EQ(acShipPilot[0], 8);
    EXPECT_EQ(acShipNavPoint[0], NAV_OF_PLAYER_FLIGHT);
    EXPECT_EQ(asShipMissionShip[0], 0);
    EXPECT_EQ(acShipAimMode[0], 1);
    EXPECT_EQ(aShipArtSlot[0].type, 0);

    // The wingman: formation 0 place 1 beside the player, the player's heading and speed.
    EXPECT_EQ(nWingmanSlot, 1);
    EXPECT_EQ(aeObjectClass[1], CLASS_FIGHTER);
    EXPECT_EQ(asShipMissionShip[1], 2);
    EXPECT_EQ(acShipNavPoint[1], NAV_OF_PLAYER_FLIGHT);
    EXPECT_EQ(asShipLeader[1], 0);
    EXPECT_EQ(asShipFormationOffset[1][0], -750);
    EXPECT_EQ(asShipFormationOffset[1][2], 0);
    ExpectVector(aShipPosition[1], Units(-750, 0, 3000), "wingman position");
    EXPECT_EQ(anShipSpeed[1], 30 * U);
    EXPECT_EQ(aeShipGoal[1], 4);
    EXPECT_EQ(acShipPilot[1], 0);
    EXPECT_EQ(acShipThinkPeriod[1], 3);
    EXPECT_EQ(acShipThinkCountdown[1], 1);
    EXPECT_EQ(aeObjectClass[2], CLASS_FREE); // the rest waits for its nav point

    EXPECT_EQ(nHomeBaseShip, 1);
    EXPECT_EQ(cNavPointCount, 2);
    EXPECT_EQ(aNavPoint[0].kind, 0);
    EXPECT_STREQ(aNavPoint[0].name, "Nav 1");
    EXPECT_STREQ(aNavPoint[0].text, "Patrol Nav 1");
    EXPECT_EQ(aNavPoint[0].map_y, 200); // 20000 units / 100
    EXPECT_EQ(aNavPoint[1].kind, 2);
    EXPECT_STREQ(aNavPoint[1].name, "Zuriraz");
    // An objective that names a ship is placed where the ship will be: its own offset of 3000 in x
    // added to nav 1 at 20000 in z. The map divides by 100, which gives 30.
    ExpectVector(aNavPoint[1].position, Units(3000, 0, 20000), "group position");
    EXPECT_EQ(aNavPoint[1].map_x, 30);
    EXPECT_EQ(aNavPoint[2].kind, -1);
    EXPECT_EQ(acNavOrder[0], 0);
    EXPECT_EQ(acNavOrder[1], 1);
    EXPECT_EQ(acNavOrder[2], NAV_ORDER_END);
    EXPECT_EQ(cCurrentNavPoint, 0);
}

// Entering a nav point replaces the ships and art of the one before, while the player's flight in
// slots 0 and 1 stays. The raiders therefore take slot 2 again, where the carrier was.
TEST_F(MissionSetup, NavPointsPlaceTheirShipsInFormation) {
    MissionFileMission m = SmallMission();
    m.nav[0].triggers[0] = {1, 3};
    Start(m);
    EnterMissionNavPoint(0);
    EXPECT_EQ(aeObjectClass[0], CLASS_FIGHTER); // no field clean-up takes the player
    EXPECT_EQ(aeObjectClass[2], CLASS_CAPITAL);
    EXPECT_EQ(acShipNavPoint[2], 0);
    EXPECT_EQ(aShipArtSlot[1].type, 8);
    // The trigger {1, 3} fires on entering nav 0 and gives nav point 3 the type 1.
    EXPECT_EQ(aMissionNavPoint[3].type, 1);

    EnterMissionNavPoint(1);
    EXPECT_EQ(aeObjectClass[1], CLASS_FIGHTER); // the wingman stays
    EXPECT_EQ(aShipArtSlot[1].type, 9);
    EXPECT_EQ(aShipArtSlot[2].type, 14);
    EXPECT_EQ(asShipMissionShip[2], 3);
    // A ship's position is its own offset plus that of its nav point, here 2000 + 20000.
    ExpectVector(aShipPosition[2], Units(0, 0, 22000), "lead raider");
    ExpectVector(aShipForwardVector[2], {0, 0, -256}, "lead raider heading");
    // Followers take their places along the leader's axes: formation 2, places 1 and 2.
    ExpectVector(aShipPosition[3], Units(-750, 0, 22500), "raider 2");
    // The leader faces down the z axis, so his right and forward axes are both reversed. The
    // offset of -750 to the right becomes +750 in x, and -500 forward becomes +500 in z, or 22500.
    ExpectVector(aShipPosition[4], Units(750, 0, 22500), "raider 3");
    EXPECT_EQ(asShipLeader[3], 2);
    EXPECT_EQ(asShipFormationOffset[4][0], -750);
    EXPECT_EQ(asShipFormationOffset[4][2], -500);
    EXPECT_EQ(anShipSpeed[3], 25 * U);
    // Fighters of one period spread over the steps.
    EXPECT_EQ(acShipThinkPeriod[2], 5);
    EXPECT_EQ(acShipThinkCountdown[2], 1);
    EXPECT_EQ(acShipThinkCountdown[3], 2);
    EXPECT_EQ(acShipThinkCountdown[4], 3);
    EXPECT_EQ(aeObjectClass[5], CLASS_CAPITAL);
    // The capital ship shares the raiders' period of 5, so it takes the next countdown after their
    // 1, 2 and 3. The wingman's period is 3, so he does not count.
    EXPECT_EQ(acShipThinkCountdown[5], 4);
    EXPECT_EQ(acShipPilot[5], -1);
    // For this ship the goal ship value 1 is a nav point, so the point it heads for is the centre
    // of nav 1, not its own position 3000 units to the side.
    ExpectVector(aShipFormationPoint[5], Units(0, 0, 20000), "patrol point");
}

// Two ships with the same period and the same countdown would think in the same step each time.
// SeedAiThinkTimer takes the period from the AI level and then the lowest countdown that no ship
// of that period holds.
TEST_F(MissionSetup, ThinkPhasesSpreadOverFightersOfOnePeriod) {
    auto fighter = [](int slot, int level, int countdown) {
        aeObjectClass[slot] = CLASS_FIGHTER;
        anShipAiLevel[slot] = level;
        acShipThinkPeriod[slot] = int8_t(ThinkPeriodTable[level]);
        acShipThinkCountdown[slot] = int8_t(countdown);
    };
    fighter(4, 0, 2);
    fighter(2, 1, 1);
    fighter(3, 9, 1); // period 1: no clash with period 5
    anShipAiLevel[6] = 0;
    // Slots 4 and 2 share period 5 and hold countdowns 2 and 1, so 3 is the first one free.
    SeedAiThinkTimer(6);
    EXPECT_EQ(acShipThinkPeriod[6], 5);
    EXPECT_EQ(acShipThinkCountdown[6], 3);
    // Every phase taken: the countdown is left past the period.
    fighter(5, 9, 1);
    anShipAiLevel[7] = 9;
    SeedAiThinkTimer(7);
    EXPECT_EQ(acShipThinkCountdown[7], 2);
}

// The two sides treat the dead differently. A dead squadron pilot leaves his ship out of the
// flight, while a dead ace's ship still flies with an ordinary pilot in his place.
TEST_F(MissionSetup, DeadPilotsStayHomeAndDeadAcesAreReplaced) {
    MissionFileMission m = SmallMission();
    m.header[4] = 7;
    m.ships[7] = m.ships[2];
    m.ships[7].pilot = 9; // a squadron pilot whose code is 9
    m.ships[7].spot = 2;
    m.ships[3].pilot = 15; // ace 1 leads the raiders
    m.ships[4].pilot = 16; // ace 2
    anPilotDeath[0] = 6;   // the wingman (code 5) died in an earlier mission
    // Deaths are indexed by pilot code less 5, so code 9 is entry 4.
    anPilotDeath[4] = 6;   // so did the code-9 pilot
    // Ace 1 counts as dead with status 2 and ace 2 as alive with status 1.
    acEnemyAceStatus[1] = 2;
    acEnemyAceStatus[2] = 1;
    Start(m);
    EXPECT_EQ(nWingmanSlot, -1);
    EXPECT_EQ(aeObjectClass[1], CLASS_FREE);
    EXPECT_EQ(aeObjectClass[2], CLASS_FREE);
    EnterMissionNavPoint(1);
    // With both wingmen missing, slots 1 and 2 are free and the raiders start at slot 1.
    EXPECT_EQ(asShipMissionShip[1], 3);
    EXPECT_EQ(anShipAiLevel[1], 3);
    // The replacement code 3 is written to the mission's own record too, not just to the ship's
    // slot. It names no known pilot, hence the -1 below.
    EXPECT_EQ(aMissionShip[3].pilot, 3);
    EXPECT_EQ(acShipPilot[1], -1);
    EXPECT_EQ(asShipMissionShip[2], 4);
    // Ace codes go through the same subtraction as the squadron's, so 16 gives pilot 11.
    EXPECT_EQ(acShipPilot[2], 11);
}

// Two kinds of mission ship that don't simply fly: goal 7 waits in its slot as a dormant object,
// and a field type takes no slot and goes into the field list.
TEST_F(MissionSetup, DormantShipsAndFields) {
    MissionFileMission m = SmallMission();
    m.ships[5].goal = 7;
    m.ships[6].type = 22;
    m.ships[6].speed = 32000; // the radius wraps in 16 bits, as the game keeps it
    m.ships[6].pilot = 9;
    m.objectives[1] = {};
    m.nav[1].art_types = {9, 22};
    PacketWriter rocks;
    // Every packet is filled with its own index, so the first byte of any loaded art tells which
    // packet it came from.
    for (int i = 0; i < 18; ++i)
        packet_add_stored(rocks, Bytes(8, uint8_t(i)));
    PutContainer(3, "SPACEART.PAK", rocks);
    Start(m);
    EnterMissionNavPoint(1);
    EXPECT_EQ(aeObjectClass[4], CLASS_DORMANT);
    // A dormant ship's real class is kept in the counter, as its class entry now says only that it
    // is dormant.
    EXPECT_EQ(asObjectCounter[4], CLASS_FIGHTER);
    EXPECT_EQ(aeObjectClass[5], CLASS_FREE); // no slot for the field
    ASSERT_EQ(sMissionFieldCount, 1);
    EXPECT_EQ(aMissionField[0].type, 22);
    // The radius is the record's speed value plus 3000, so 32000 gives 35000, which is stored in
    // 16 bits as -30536.
    EXPECT_EQ(aMissionField[0].radius, int16_t(35000 - 65536));
    EXPECT_EQ(aMissionField[0].count, 9);
    ExpectVector(aMissionField[0].centre, Units(3000, 0, 20000), "field centre");
    // For a field, -1 means only that no ship slot was used. The count below shows that the field
    // was added all the same, so callers can't take -1 as a failure.
    EXPECT_EQ(SpawnMissionShip(6, 1), -1);
    EXPECT_EQ(sMissionFieldCount, 2);

    // The field's art: rocks for the asteroid types, the debris piece, the second set.
    ASSERT_EQ(aShipArtSlot[2].type, 22);
    ASSERT_NE(apShipClassArt[34], nullptr);
    EXPECT_EQ(apShipClassArt[34][0], 16);
    // Types 34 and 38 share one block of art. Freeing the slot has to release it once and still
    // clear the pointer of each type that used it.
    EXPECT_EQ(apShipClassArt[38], apShipClassArt[34]);
    EXPECT_EQ(apShipClassArt[39][0], 17);
    EXPECT_EQ(apShipClassArt[40][0], 13);
    FreeShipArt(2);
    for (int t = 34; t <= 40; ++t)
        EXPECT_EQ(apShipClassArt[t], nullptr) << t;
}

// The mission's own ship is set to type 1, so that a refused value, which falls back to it, can be
// told apart from an accepted "0". The variable is read at each mission start, so every case
// starts the mission again.
TEST_F(MissionSetup, PlayerShipFromTheEnvironment) {
    struct Case {
        const char* value;
        int type;
    } cases[] = {{"2", 2}, {"0", 0}, {"4", 1}, {"12", 1}, {"", 1}, {nullptr, 1}};
    MissionFileMission m = SmallMission();
    m.ships[0].type = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("SR1_PRISM_PLAYER_SHIP", c.value, 1);
        else
            unsetenv("SR1_PRISM_PLAYER_SHIP");
        Start(m);
        EXPECT_EQ(aeObjectType[0], c.type);
        EXPECT_EQ(ePlayerShipType, c.type);
    }
    unsetenv("SR1_PRISM_PLAYER_SHIP");
}

// A start nav point within the table overrides the mission's own. The player's offset of 3000 is
// then added to nav 1 at 20000, giving 23000.
TEST_F(MissionSetup, StartNavPointAndHomeBase) {
    MissionFileMission m = SmallMission();
    m.ships[1].type = 4; // no carrier
    nStartNavPoint = 1;
    Start(m);
    EXPECT_EQ(nHomeBaseShip, NO_HOME_BASE);
    ExpectVector(aShipPosition[0], Units(0, 0, 23000), "player at nav 1");
    // The wingman is spawned at the mission's start but takes his place beside the player.
    EXPECT_EQ(aMissionShip[2].nav, 0);
    // His own record would put him at nav 0, but a follower is placed from his leader's actual
    // position.
    ExpectVector(aShipPosition[1], Units(-750, 0, 23000), "wingman beside the player");
    nStartNavPoint = 40; // outside the table: the mission's own
    Start(m);
    ExpectVector(aShipPosition[0], Units(0, 0, 3000), "player at nav 0");
    nStartNavPoint = -1;
}

// Three fates for the ships left behind: one that is on screen breaks up in place, one whose goal
// is 5 is gone for the rest of the mission, and the others just lose their slots.
TEST_F(MissionSetup, LeavingANavPoint) {
    MissionFileMission m = SmallMission();
    m.ships[4].goal = 5;
    m.nav[2].ships[0] = 7;
    m.ships[7] = m.ships[6];
    m.ships[7].nav = 2;
    Start(m);
    EnterMissionNavPoint(1);
    asObjectScreenX[2] = 100; // the lead raider is on screen
    standin_log_begin();
    EnterMissionNavPoint(2);
    standin_log_end();
    // Seen leaving, the lead raider is destroyed where it is: it keeps its slot while it breaks
    // up, and its mission ship is gone too.
    EXPECT_EQ(aeSpecialManeuver[2], 9);
    EXPECT_EQ(aMissionShip[4].state, MISSION_SHIP_GONE);
    EXPECT_EQ(aMissionShip[3].state, MISSION_SHIP_GONE);
    EXPECT_EQ(aeObjectClass[1], CLASS_FIGHTER); // the wingman flies on
    // Slot 2 is still held by the raider breaking up, so the new nav point's ship goes into slot
    // 3.
    EXPECT_EQ(asShipMissionShip[3], 7);
    for (int slot = 4; slot < SHIP_SLOTS; ++slot)
        EXPECT_EQ(aeObjectClass[slot], CLASS_FREE);
    // Gone for good: coming back places everyone but it.
    EnterMissionNavPoint(1);
    // Mission ship 4 is the one that was leaving with goal 5. The slots are searched one by one
    // because the ships that do return need not get their old slots.
    for (int slot = 1; slot < SHIP_SLOTS; ++slot) {
        if (aeObjectClass[slot] != CLASS_FREE) {
            EXPECT_NE(asShipMissionShip[slot], 4);
        }
    }
}

// sWaveSet is the type the next record must have to count as the next wave, and -1 once there are
// no more. Starting at nav 3, the waves are records 4 and 5, and record 6 ends them because its
// type is not 4.
TEST_F(MissionSetup, WavesComeOneRecordAtATime) {
    MissionFileMission m = SmallMission();
    m.nav[3].type = 2;
    m.nav[4].type = 2;
    m.nav[4].ships[0] = 10;
    m.nav[5].type = 3;
    m.nav[5].ships[0] = 11;
    m.ships[10] = m.ships[3];
    m.ships[11] = m.ships[3];
    Start(m);
    EnterMissionNavPoint(3);
    EXPECT_EQ(sWaveSet, 2);
    StartNextWave();
    // Each wave takes the next free slot and leaves the earlier one flying, so ship 10 stays in
    // slot 2 when ship 11 comes into slot 3.
    EXPECT_EQ(asShipMissionShip[2], 10);
    EXPECT_EQ(aMissionNavPoint[4].type, NAV_TYPE_WAVE_USED);
    EXPECT_EQ(sWaveSet, 3);
    StartNextWave();
    EXPECT_EQ(asShipMissionShip[3], 11);
    EXPECT_EQ(sWaveSet, 4);
    StartNextWave();
    EXPECT_EQ(sWaveSet, -1);
    EXPECT_EQ(aeObjectClass[4], CLASS_FREE);

    // A wave start made at the last nav point at run time ends at the table's end.
    aMissionNavPoint[15].type = 2;
    EnterMissionNavPoint(15);
    EXPECT_EQ(sWaveSet, 2);
    StartNextWave();
    EXPECT_EQ(sWaveSet, -1);
}

TEST_F(MissionSetup, LeadersThatCannotLead) {
    Start(SmallMission());
    // A follower whose leader is not flying stays where its own record puts it.
    int follower = SpawnMissionShip(5, 1);
    ASSERT_NE(follower, -1);
    EXPECT_EQ(asShipLeader[follower], -1);
    ExpectVector(aShipPosition[follower], Units(0, 0, 22000), "follower without its leader");
    // A loop of leaders made at run time counts as no leader.
    aMissionShip[3].leader = 4;
    aMissionShip[4].leader = 3;
    int looped = SpawnMissionShip(4, 1);
    ASSERT_NE(looped, -1);
    ExpectVector(aShipPosition[looped], Units(0, 0, 22000), "follower in a loop");
    EXPECT_EQ(asShipFormationOffset[looped][0], 0);
}

// Objective texts that begin with a dot are passed over when the current nav point is chosen,
// though they still count in cNavPointCount. With both hidden, the search has to stop after one
// round and stay at 0.
TEST_F(MissionSetup, SkippedNavPointsEndTheSearch) {
    MissionFileMission m = SmallMission();
    m.objectives[0].text = ".hidden";
    m.objectives[1].text = ".hidden too";
    Start(m);
    EXPECT_EQ(cNavPointCount, 2);
    EXPECT_EQ(cCurrentNavPoint, 0);
    EXPECT_EQ(cNavOrderPos, 0);
}

// The draws of a mission's set-up are behaviour: the set-up from one seed gives the same
// generator states ship by ship, and the same slots, every time.
TEST_F(MissionSetup, SetupDrawsAsRecorded) {
    struct Snapshot {
        std::vector<uint32_t> states;
        std::vector<int32_t> values;
    };
    auto run = [&] {
        Snapshot s;
        Start(SmallMission());
        ClearAllObjectSlots();
        // Seeded after the mission start, so that draws made while starting can't affect the
        // states. The slots are cleared first so that the flight is placed from nothing.
        StartSimRandom(0x5EED1234u);
        SetupPlayerFlight();
        // The first state follows the player's flight, then comes one for each ship of nav 0 and
        // nav 1, then one for each entry, nine in all. The index of the first difference therefore
        // tells which step drew a number.
        s.states.push_back(GetSimRandomState());
        // Ship by ship, then the nav point entries around them.
        for (int nav : {0, 1}) {
            PrepareNavPointArt(aMissionNavPoint[nav]);
            for (int16_t ship : aMissionNavPoint[nav].ships) {
                if (ship == -1) continue;
                SpawnMissionShip(ship, nav);
                s.states.push_back(GetSimRandomState());
            }
        }
        // Going back to nav 0 at the end also covers clearing out the ships of nav 1.
        for (int nav : {0, 1, 0}) {
            EnterMissionNavPoint(nav);
            s.states.push_back(GetSimRandomState());
        }
        for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
            for (const FixedVector* v :
                 {&aShipPosition[slot], &aShipForwardVector[slot], &aShipUpVector[slot]})
                s.values.insert(s.values.end(), {v->x, v->y, v->z});
            s.values.insert(s.values.end(),
                            {aeObjectClass[slot], anShipSpeed[slot], acShipThinkCountdown[slot]});
        }
        return s;
    };
    setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
    Snapshot first = run();
    RandomCaller callers[RANDOM_CALLER_TABLE_SIZE];
    uint32_t counts[RANDOM_CALLER_TABLE_SIZE];
    // Read between the two runs, so nothing the second one draws is included.
    int drawn_at = DrainRandomCallerCounts(callers, counts, RANDOM_CALLER_TABLE_SIZE);
    Snapshot second = run();
    unsetenv("SR1_PRISM_FLIGHT_TRACE");

    // Recorded: the set-up itself draws nothing.
    const std::vector<uint32_t> golden(first.states.size(), 0x5EED1234u);
    EXPECT_EQ(first.states, golden);
    EXPECT_EQ(drawn_at, 0);
    EXPECT_EQ(second.states, first.states);
    EXPECT_EQ(second.values, first.values);
}

// Calls LoadFlightSpeech directly after loading the record, without starting the mission, so the
// speech pointers come from this call alone.
TEST_F(MissionSetup, FlightSpeechOfThePilotsWhoFly) {
    MissionFileMission m = SmallMission();
    m.ships[3].pilot = 15;
    m.ships[6].type = 22;
    m.ships[6].pilot = 20; // a field's object count names no speaker
    m.objectives[1] = {};
    PutMissions(FileWith(m));
    Bytes speech;
    ASSERT_TRUE(pilot_speech_file(sample_pilot_speech(), &speech, nullptr, true));
    PutPlain(13, "PILOTS.DAT", speech);
    List(11, "FACES.PAK");
    ASSERT_EQ(LoadMissionRecord(1, 0), 0);
    // Set after the load, as the mission's speech step rewrites it: bits 2, 8 and 16 are dropped,
    // bit 1 is kept and 32 is added, so 27 becomes 33.
    acEnemyAceStatus[1] = 1 | 2 | 8 | 16;
    LoadFlightSpeech();
    for (int speaker : {0, 9, 12, 13})
        EXPECT_NE(apPilotSpeech[speaker][0], nullptr) << speaker;
    for (int speaker : {1, 7, 8, 10, 11})
        EXPECT_EQ(apPilotSpeech[speaker][0], nullptr) << speaker;
    EXPECT_EQ(acEnemyAceStatus[1], 1 | 32);
    EXPECT_STREQ(apPilotSpeech[9][7], "I'm hit! I'm going down!");
}

// ---- Ship art ----

TEST_F(MissionSetup, ShipArtByKind) {
    // Ship art for type t is game file 22 + t, and each packet is filled with a marker byte. A
    // fighter's three packets are its art, its target picture and its frame table, so they are
    // told apart by 0x10, 0x11 and 0x12.
    PacketWriter fighter;
    for (uint8_t e : {0, 1, 2})
        packet_add_stored(fighter, Bytes(4, uint8_t(0x10 + e)));
    PutContainer(22 + 9, "SHIP09.VGA", fighter);
    PacketWriter capital;
    // A capital ship has one packet per view, and packet 37 is its target picture. The shorter
    // file for type 8 below has five views and stops before it reaches one.
    for (int e = 0; e < 38; ++e)
        packet_add_stored(capital, Bytes(4, uint8_t(e)));
    PutContainer(22 + 14, "SHIP14.VGA", capital);
    PacketWriter short_capital;
    for (int e = 0; e < 5; ++e)
        packet_add_stored(short_capital, Bytes(4, uint8_t(e)));
    PutContainer(22 + 8, "SHIP08.VGA", short_capital);
    Start(SmallMission());

    EnterMissionNavPoint(1);
    ASSERT_EQ(aShipArtSlot[1].type, 9);
    ASSERT_NE(apShipClassArt[9], nullptr);
    EXPECT_EQ(apShipClassArt[9][0], 0x10);
    EXPECT_EQ(apShipClassTargetArt[9][0], 0x11);
    EXPECT_EQ(apShipClassFrameTable[9][0], 0x12);
    EXPECT_EQ(aShipArtSlot[1].sprite, apShipClassArt[9]);
    EXPECT_EQ(apObjectArt[2], apShipClassArt[9]); // the raiders fly with it
    for (int view = 0; view < SHIP_ART_VIEWS; ++view)
        EXPECT_NE(aapShipArtCache[2][view], nullptr) << view;
    ASSERT_NE(apShipClassTargetArt[14], nullptr);
    EXPECT_EQ(apShipClassTargetArt[14][0], 37);
    EXPECT_EQ(IsTypeArtLoaded(14), 1);
    EXPECT_EQ(aShipArtSlot[3].type, 29); // the space scene's missile art
    // Slot 0 holds the player's art, 1 and 2 the two types of nav 1, and 3 the missiles, so no
    // slot is free.
    EXPECT_EQ(FindFreeArtSlot(), -1);

    // Going home frees both and loads the carrier, whose views stop at the first missing one.
    EnterMissionNavPoint(0);
    EXPECT_EQ(apShipClassArt[9], nullptr);
    EXPECT_EQ(apShipClassTargetArt[14], nullptr);
    EXPECT_EQ(aShipArtSlot[2].type, -1);
    EXPECT_EQ(aShipArtSlot[1].type, 8);
    for (int view = 0; view < SHIP_ART_VIEWS; ++view)
        EXPECT_EQ(aapShipArtCache[1][view] != nullptr, view < 5) << view;
    EXPECT_EQ(apShipClassTargetArt[8], nullptr);

    // Freeing the art and loading it again must come back to exactly this amount, which shows both
    // a block that was not freed and one loaded twice.
    int32_t held = nGuardedCurrent;
    FreeAllShipArt();
    EXPECT_LT(nGuardedCurrent, held);
    EXPECT_EQ(aShipArtSlot[1].type, 8); // the types stay for the reload
    ReloadAllShipArt();
    EXPECT_EQ(nGuardedCurrent, held);
}

// A comms menu left open by the last flight keeps none of its page for the next one.
TEST_F(MissionSetup, ForgetsTheLastFlightsCommsMenu) {
    static const char kOldItem[] = "Break and attack";
    SetCommsMenuStage(2);
    ResetCommsMenu(1);
    // Added after the reset, which would otherwise clear it. Its text and value give the next
    // mission start something old to remove.
    AddCommsMenuItem(kOldItem, 5);

    Start(SmallMission());
    EXPECT_EQ(GetCommsMenuStage(), 0);
    EXPECT_EQ(nCommsMenuItems, 0);
    EXPECT_EQ(bCommsMenuDrawn, 0);
    EXPECT_EQ(aCommsMenuItem[0].text, nullptr);
    EXPECT_EQ(aCommsMenuItem[0].value, -1);
}

// The sample data set's first mission, flown by the developer switch's default series 1
// mission 0: it loads and places the player's flight, then the carrier at the start.
using SampleMission = GameStateTest;

TEST_F(SampleMission, StartsFromTheSampleData) {
    SampleDataFolder sample;
    ASSERT_TRUE(sample.ok());
    // This fixture has no mission folder set-up of its own, so the test prepares the globals here
    // and releases what the missions loaded at its end.
    PrepareMissionStart();

    ASSERT_EQ(StartMission(1, 0), 0);
    EXPECT_EQ(aeObjectClass[0], CLASS_FIGHTER);
    EXPECT_NE(apObjectArt[0], nullptr);
    EXPECT_EQ(nWingmanSlot, 1);
    // Only the low byte of this header word is the nav point, as in the load check, where 0x0103
    // passes as 3.
    EnterMissionNavPoint(uint8_t(asMissionHeader[HEADER_START_NAV]));
    int carrier = FindSlotOfMissionShip(nHomeBaseShip);
    ASSERT_NE(carrier, -1);
    EXPECT_EQ(aeObjectType[carrier], 8);
    EXPECT_NE(aapShipArtCache[1][0], nullptr);
    // A refused start must not get in the way of the next one, which loads mission 1 straight
    // after it.
    EXPECT_EQ(StartMission(1, 2), 1); // absent

    ASSERT_EQ(StartMission(1, 1), 0);
    EnterMissionNavPoint(1);
    EXPECT_EQ(sMissionFieldCount, 1);
    EnterMissionNavPoint(2);
    int dormant = FindSlotOfMissionShip(7);
    ASSERT_NE(dormant, -1);
    EXPECT_EQ(aeObjectClass[dormant], CLASS_DORMANT);

    ReleaseStartedMissions();
}

} // namespace
