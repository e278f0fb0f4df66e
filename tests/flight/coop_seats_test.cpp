// Co-op's settings, the extra pilots' places in a mission's tables, and the pilot commands.
#include "coop/flight_recording.h"
#include "flight/ai_maneuver.h"
#include "flight/cockpit.h"
#include "flight/coop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"
#include "tests/support/sdl_keys.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds the settings that these tests set. ClearSettings unsets them before and after a test, so a
// new one has to be listed here or it stays set for whatever runs next in the process.
constexpr const char* kCoopSettings[] = {
    "SR1_PRISM_COOP",         "SR1_PRISM_COOP_HOST",  "SR1_PRISM_COOP_JOIN",
    "SR1_PRISM_COOP_PILOTS",  "SR1_PRISM_COOP_PILOT", "SR1_PRISM_COOP_AI_WINGS",
    "SR1_PRISM_FLIGHT_TRACE",
};

// Fixture for tests that work on the mission tables before ships exist. The usual path is
// LocalCoop for the pilot count, EmptyMission for a player alone, Wingman or direct writes to use
// up ships and spots, then Assign, after which the test reads aMissionShip and the starting list.
// The order matters, since EmptyMission wipes what earlier steps wrote and Wingman copies the
// player's record.
class CoopSeats : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        ClearSettings();
    }
    void TearDown() override {
        ClearSettings();
        GameStateTest::TearDown();
    }
    // Also called between cases: settings are cached at the first question, so unsetting the
    // variables without the reset would leave the earlier answers in force.
    static void ClearSettings() {
        for (const char* name : kCoopSettings)
            unsetenv(name);
        ResetCoopState();
    }
    // Local co-op (no network) with this many pilots.
    static void LocalCoop(int pilots, int pilot = 0) {
        setenv("SR1_PRISM_COOP", "1", 1);
        setenv("SR1_PRISM_COOP_PILOTS", std::to_string(pilots).c_str(), 1);
        setenv("SR1_PRISM_COOP_PILOT", std::to_string(pilot).c_str(), 1);
        ResetCoopState();
        // The first question writes a line to stderr. Asking it here, under capture, keeps that
        // line out of the text Assign returns, which several tests compare exactly.
        testing::internal::CaptureStderr(); // "co-op: on", said when first asked
        EXPECT_EQ(coop_is_on(), 1);
        testing::internal::GetCapturedStderr();
    }

    // An empty mission: the player is mission ship `player`, alone at nav point 0, with the
    // given formation byte; nothing else is named anywhere.
    static void EmptyMission(int player, int8_t formation) {
        // The tables hold ship numbers and 0 is a real one, so empty entries have to be -1. Extra
        // pilots are put into mission ships that nothing names, and a zeroed entry would name ship
        // 0.
        for (int16_t& word : asMissionHeader)
            word = -1;
        asMissionHeader[HEADER_START_NAV] = 0;
        asMissionHeader[HEADER_PLAYER_SHIP] = int16_t(player);
        for (int n = 0; n < MISSION_NAV_RECORDS; ++n)
            for (int16_t& ship : aMissionNavPoint[n].ships)
                ship = -1;
        for (int m = 0; m < MISSION_SHIP_RECORDS; ++m) {
            // A zeroed record would still say type 0, leader 0 and formation 0, which are real
            // values, so these fields are set to -1 one by one.
            aMissionShip[m] = MissionShip{};
            aMissionShip[m].type = -1;
            aMissionShip[m].leader = -1;
            aMissionShip[m].formation = -1;
            aMissionShip[m].goal_ship = -1;
        }
        // The player's side, goal, state and goal ship differ from what an extra pilot's record
        // should get, so a test can tell a field that was set from one merely copied. Offsets
        // count 256 to the unit; the odd 7 in z would show any rounding.
        MissionShip& p = aMissionShip[player];
        p.type = 2;
        p.side = 1;
        p.goal = 1;
        p.nav = 0;
        p.offset = {1000 * 256, -500 * 256, 7};
        p.yaw = 90;
        p.speed = 250;
        p.pilot = PILOT_PLAYER;
        p.state = 2;
        p.formation = formation;
        p.spot = 0;
        p.goal_ship = 5;
    }
    // A wingman of the player's at a spot of its formation.
    static void Wingman(int m, int player, int spot, int32_t type = 3) {
        // Starts from the player's record, so EmptyMission has to come first. The copy shares the
        // player's nav point and formation; a type of -1 makes a record that holds a spot but has
        // no class.
        aMissionShip[m] = aMissionShip[player];
        aMissionShip[m].type = type;
        aMissionShip[m].leader = int8_t(player);
        aMissionShip[m].spot = uint8_t(spot);
        aMissionShip[m].goal_ship = -1;
    }
    // Returns what the assignment wrote to stderr. With tracing off this is empty when all the
    // pilots found a place.
    static std::string Assign() {
        testing::internal::CaptureStderr();
        coop_assign_mission_slots();
        return testing::internal::GetCapturedStderr();
    }
    // The starting list is the run of header words from HEADER_FIRST_WING to HEADER_LAST_WING,
    // both included. It has eight entries, with -1 for an empty one.
    static std::vector<int> StartList() {
        std::vector<int> list;
        for (int h = HEADER_FIRST_WING; h <= HEADER_LAST_WING; ++h)
            list.push_back(asMissionHeader[h]);
        return list;
    }
};

// ---- Settings ----

TEST_F(CoopSeats, SettingsComeFromTheEnvironment) {
    // The rows fix the rules for odd values. SR1_PRISM_COOP counts at "1" but not at "yes". The
    // pilot count is held to 1 to 4, so 9 gives 4 and 0 gives 1, and a pilot number outside the
    // count falls back to 0. Hosting wins over joining, while a host value of "0" or an empty join
    // code counts as not set. With a role, the environment's pilot number is ignored.
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        int on, role, pilots, local, ai_wings;
        const char* log; // what the first coop_is_on writes
    } cases[] = {
        {{}, 0, 0, 1, 0, 0, ""},
        {{{"SR1_PRISM_COOP", "1"}, {"SR1_PRISM_COOP_PILOTS", "3"}, {"SR1_PRISM_COOP_PILOT", "2"}},
         1,
         0,
         3,
         2,
         0,
         "co-op: on\n"},
        {{{"SR1_PRISM_COOP", "yes"}, {"SR1_PRISM_COOP_PILOTS", "3"}}, 0, 0, 1, 0, 0, ""},
        {{{"SR1_PRISM_COOP", "0"}}, 0, 0, 1, 0, 0, ""},
        {{{"SR1_PRISM_COOP", "1"}, {"SR1_PRISM_COOP_PILOTS", "9"}, {"SR1_PRISM_COOP_PILOT", "4"}},
         1,
         0,
         4,
         0,
         0,
         "co-op: on\n"},
        {{{"SR1_PRISM_COOP", "1"}, {"SR1_PRISM_COOP_PILOTS", "0"}, {"SR1_PRISM_COOP_PILOT", "-1"}},
         1,
         0,
         1,
         0,
         0,
         "co-op: on\n"},
        {{{"SR1_PRISM_COOP_HOST", "1"}, {"SR1_PRISM_COOP_JOIN", "ABCD"}},
         1,
         1,
         1,
         0,
         0,
         "co-op: on, hosting\n"},
        {{{"SR1_PRISM_COOP_HOST", "0"},
          {"SR1_PRISM_COOP_JOIN", "ABCD"},
          {"SR1_PRISM_COOP_PILOT", "3"}},
         1,
         2,
         1,
         0,
         0,
         "co-op: on, joining\n"},
        {{{"SR1_PRISM_COOP_JOIN", ""}}, 0, 0, 1, 0, 0, ""},
        {{{"SR1_PRISM_COOP_AI_WINGS", "2"}}, 0, 0, 1, 0, 1, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        ClearSettings();
        for (const auto& [name, value] : c.env)
            setenv(name, value, 1);
        testing::internal::CaptureStderr();
        // Asked twice under one capture: the answer has to repeat while the log holds its line
        // once.
        EXPECT_EQ(coop_is_on(), c.on);
        EXPECT_EQ(coop_is_on(), c.on);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(coop_net_role(), c.role);
        EXPECT_EQ(coop_pilot_count(), c.pilots);
        EXPECT_EQ(coop_local_pilot(), c.local);
        EXPECT_EQ(coop_ai_wings_enabled(), c.ai_wings);
    }
}

// The role survives the removal of its variable, which shows that the environment is not read
// again. Until the lobby gives a seat, a PC with a role counts as pilot 0 of 1.
TEST_F(CoopSeats, SettingsAreReadOnceAndTheLobbyDecidesWithARole) {
    setenv("SR1_PRISM_COOP_JOIN", "ABCD", 1);
    EXPECT_EQ(coop_is_on(), 1);
    unsetenv("SR1_PRISM_COOP_JOIN");
    EXPECT_EQ(coop_net_role(), 2); // cached
    EXPECT_EQ(coop_local_pilot(), 0);
    EXPECT_EQ(coop_pilot_count(), 1);

    coop_set_lobby_seat(2, 3);
    EXPECT_EQ(coop_local_pilot(), 2);
    EXPECT_EQ(coop_pilot_count(), 3);
    coop_set_lobby_seat(-1, 7); // no seat counts as pilot 0; the count stays within four
    EXPECT_EQ(coop_local_pilot(), 0);
    EXPECT_EQ(coop_pilot_count(), 4);

    // A failed lobby start drops the role; a sortie's end turns co-op off.
    coop_set_net_role(0);
    // The seat above left a count of four. Once co-op is off the count reads 1 again, so callers
    // need not check both.
    coop_set_on(0);
    EXPECT_EQ(coop_net_role(), 0);
    EXPECT_EQ(coop_is_on(), 0);
    EXPECT_EQ(coop_pilot_count(), 1);
}

// ---- Seats ----

TEST_F(CoopSeats, PilotsOutsideAFormationStartInLanesBesideThePlayer) {
    // With ships 31 and 30 ruled out, the search from the top down gives 29, 28 and 27. Being
    // named as a leader is enough to rule a ship out, even by ship 7, which has no type itself.
    LocalCoop(4);
    EmptyMission(2, 5);
    aMissionNavPoint[3].ships[4] = 31; // named: not free
    aMissionShip[7].leader = 30;       // led by it: not free
    // A copy taken before the assignment, so the checks below compare against the record as it was
    // and can show that the player's own was not changed.
    const MissionShip player = aMissionShip[2];

    const std::string log = Assign();
    EXPECT_EQ(log, "");
    EXPECT_EQ(StartList(), (std::vector<int>{29, 28, 27, -1, -1, -1, -1, -1}));
    // Lanes alternate right and left and widen in steps of 750 units. At 256 to the unit that is
    // 192000 for pilot 1, the same to the left for pilot 2, and twice as far to the right for
    // pilot 3.
    const int32_t lanes[] = {192000, -192000, 384000};
    for (int pilot = 1; pilot < 4; ++pilot) {
        SCOPED_TRACE("pilot " + std::to_string(pilot));
        const MissionShip& m = aMissionShip[30 - pilot];
        EXPECT_EQ(m.offset.x, player.offset.x + lanes[pilot - 1]);
        EXPECT_EQ(m.offset.y, player.offset.y);
        EXPECT_EQ(m.offset.z, player.offset.z);
        EXPECT_EQ(m.leader, -1);
        EXPECT_EQ(m.formation, -1);
        EXPECT_EQ(m.side, 0);
        EXPECT_EQ(m.goal, 4);
        EXPECT_EQ(m.pilot, 4);
        EXPECT_EQ(m.state, 0);
        EXPECT_EQ(m.goal_ship, -1);
        // The rest is the player's.
        EXPECT_EQ(m.type, player.type);
        EXPECT_EQ(m.yaw, player.yaw);
        EXPECT_EQ(m.speed, player.speed);
        EXPECT_EQ(m.nav, player.nav);
    }
    // The player's own record is left as it was.
    EXPECT_EQ(aMissionShip[2].offset.x, player.offset.x);
    EXPECT_EQ(aMissionShip[2].side, 1);
    EXPECT_EQ(aMissionShip[2].formation, 5);
    EXPECT_EQ(aMissionShip[2].goal_ship, 5);
}

// Distance decides among the spots beside and behind, and on equal distance behind comes before
// left and left before right: 3, 1, 2. A spot ahead is the last resort. In the third case pilot 1
// takes spot 7, 1500 back, although spot 4 is just 750 away, and pilot 2 is then left with 4.
TEST_F(CoopSeats, PilotsTakeTheNearestFreeSpotBesideOrBehindTheLeader) {
    // Formation 0's spots (right, up, forward): 1 (-750,0,0), 2 (750,0,0), 3 (0,0,-750),
    // 4 (0,0,750) ahead, 5 (-750,0,-750), 6 (750,0,-750), 7 (0,0,-1500).
    struct Case {
        const char* name;
        int pilots;
        std::vector<int> taken; // spots the player's wingmen hold
        std::vector<int> spots; // pilot 1, 2, ...
    } cases[] = {
        {"an empty formation", 4, {}, {3, 1, 2}},
        {"behind taken", 2, {3}, {1}},
        {"all but ahead and the far back", 3, {1, 2, 3, 5, 6}, {7, 4}},
        {"only ahead left", 2, {1, 2, 3, 5, 6, 7}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalCoop(c.pilots);
        EmptyMission(0, 0);
        // The wingmen take mission ships from 1 upwards and the first entries of the starting
        // list, so the pilots' own entries have to follow after them. With five wingmen, pilot 1
        // lands in the sixth entry.
        int m = 1;
        for (int spot : c.taken) {
            Wingman(m, 0, spot);
            asMissionHeader[HEADER_FIRST_WING + m - 1] = int16_t(m);
            ++m;
        }
        Assign();
        for (int pilot = 1; pilot < c.pilots; ++pilot) {
            const MissionShip& copy = aMissionShip[32 - pilot];
            EXPECT_EQ(int(copy.spot), c.spots[pilot - 1]) << "pilot " << pilot;
            EXPECT_EQ(copy.leader, 0);
            EXPECT_EQ(copy.formation, 0);
            // In a formation the spot supplies the distance from the leader, so the offset stays
            // equal to the player's. Adding a lane to it as well would move the pilot twice.
            EXPECT_EQ(copy.offset.x, aMissionShip[0].offset.x);
            EXPECT_EQ(asMissionHeader[HEADER_FIRST_WING + c.taken.size() + pilot - 1], 32 - pilot);
        }
    }
}

// Three records claim spot 3 and each fails one condition: ship 1 has no class, ship 2 follows
// another leader and ship 5 is in another formation. Spot 3 must therefore still count as free,
// and pilot 1 gets it as in an empty formation.
TEST_F(CoopSeats, ASpotCountsAsTakenOnlyForAShipOfThePlayersFormation) {
    LocalCoop(2);
    EmptyMission(0, 0);
    Wingman(1, 0, 3, -1); // no class
    Wingman(2, 0, 3);     // another leader's
    aMissionShip[2].leader = 4;
    aMissionShip[4].type = 3; // that leader
    Wingman(5, 0, 3);         // another formation
    aMissionShip[5].formation = 1;
    asMissionHeader[HEADER_FIRST_WING] = 1;
    Assign();
    EXPECT_EQ(aMissionShip[31].spot, 3);
}

TEST_F(CoopSeats, APlayerWithNoFormationOrNoSpotLeftGetsLanes) {
    // Formation -1 names no formation row, and a pilot given the player's own place would
    // start inside the player: both fly in lanes.
    struct Case {
        // Both cases must end in the same lanes, with leader and formation at -1, so that no trace
        // of the player's formation stays in the copied record.
        const char* name;
        int8_t formation;
        std::vector<int> taken;
    } cases[] = {
        {"no formation", -1, {}},
        {"every spot taken", 0, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalCoop(3);
        EmptyMission(0, c.formation);
        int m = 1;
        // These wingmen are not entered in the starting list. It keeps its eight free entries, so
        // spots are the one thing that has run out.
        for (int spot : c.taken)
            Wingman(m++, 0, spot);
        Assign();
        EXPECT_EQ(aMissionShip[31].offset.x, aMissionShip[0].offset.x + 192000);
        EXPECT_EQ(aMissionShip[30].offset.x, aMissionShip[0].offset.x - 192000);
        EXPECT_EQ(aMissionShip[31].leader, -1);
        EXPECT_EQ(aMissionShip[30].formation, -1);
    }
}

// A pilot needs both a free mission ship and an empty starting entry. The first pilot who lacks
// one ends the placing, so pilot 3 gets no message of its own, and the pilots placed before stay
// in.
TEST_F(CoopSeats, NoRoomStopsThePlacingAndTheFlightGoesOn) {
    struct Case {
        const char* name;
        int free_ships;  // mission ships nothing names, from the top
        int free_starts; // empty entries of the starting list
        std::vector<int> placed;
        std::string log;
    } cases[] = {
        {"one ship free", 1, 8, {31, -1, -1}, "co-op: no room for pilot 2 in this mission\n"},
        {"one start free", 8, 1, {31, -1, -1}, "co-op: no room for pilot 2 in this mission\n"},
        {"none", 0, 8, {-1, -1, -1}, "co-op: no room for pilot 1 in this mission\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalCoop(4);
        EmptyMission(0, 5);
        // Ships 1..31 minus the free ones are named by nav points.
        int named = 0;
        // Nav points have MISSION_NAV_SHIPS entries each, so the names are spread over as many as
        // it takes. One free ship means that 1 to 30 are named and 31 is left over.
        for (int m = 1; m < 32 - c.free_ships; ++m, ++named)
            aMissionNavPoint[named / MISSION_NAV_SHIPS].ships[named % MISSION_NAV_SHIPS] =
                int16_t(m);
        // An entry other than -1 is a used one. Filling with 0, the player's own number, uses up
        // the list without taking another mission ship out of the free ones.
        for (int h = HEADER_FIRST_WING; h <= HEADER_LAST_WING - c.free_starts; ++h)
            asMissionHeader[h] = 0;
        EXPECT_EQ(Assign(), c.log);
        for (int pilot = 1; pilot < 4; ++pilot) {
            // Fighters bind only to placed ships; the others fly none.
            const int m = c.placed[pilot - 1];
            if (m >= 0) {
                aeObjectClass[pilot] = CLASS_FIGHTER;
                asShipMissionShip[pilot] = int16_t(m);
            }
        }
        // Binding reports every extra pilot, also one without a place, who appears with ship -1
        // and mission ship -1.
        testing::internal::CaptureStderr();
        coop_bind_pilot_ships();
        std::string bound = testing::internal::GetCapturedStderr();
        for (int pilot = 1; pilot < 4; ++pilot) {
            const int m = c.placed[pilot - 1];
            EXPECT_EQ(coop_pilot_ship(pilot), m >= 0 ? pilot : -1) << "pilot " << pilot;
            EXPECT_NE(bound.find("co-op: pilot " + std::to_string(pilot) + " flies ship " +
                                 std::to_string(m >= 0 ? pilot : -1) + " (mission ship " +
                                 std::to_string(m) + ")\n"),
                      std::string::npos)
                << bound;
        }
        // The fighters placed for this case would otherwise still stand in their slots when the
        // next case binds its pilots.
        ClearAllObjectSlots();
    }
}

// The same slots are asked with co-op off and on. Slot 0 belongs to pilot 0 both times; slots 3
// and 4 get a pilot only through binding. Numbers that are no pilot's ship, such as -1 and 61,
// have to give -1 as well, so callers can pass a slot without checking it first.
TEST_F(CoopSeats, ShipsMapToTheirPilots) {
    struct Case {
        int slot, off, on;
    } cases[] = {{0, 0, 0}, {3, -1, 1}, {4, -1, 2}, {5, -1, -1}, {-1, -1, -1}, {61, -1, -1}};
    // Co-op off: only the player's own ship has a pilot, whatever the tables say.
    for (const Case& c : cases)
        EXPECT_EQ(coop_pilot_of_ship(c.slot), c.off) << "off, slot " << c.slot;
    EXPECT_EQ(coop_pilot_ship(1), -1);

    LocalCoop(3);
    EmptyMission(0, 5);
    Assign();
    for (int pilot = 1; pilot < 3; ++pilot) {
        aeObjectClass[pilot + 2] = CLASS_FIGHTER;
        asShipMissionShip[pilot + 2] = int16_t(32 - pilot);
    }
    testing::internal::CaptureStderr();
    coop_bind_pilot_ships();
    testing::internal::GetCapturedStderr();
    for (const Case& c : cases)
        EXPECT_EQ(coop_pilot_of_ship(c.slot), c.on) << "on, slot " << c.slot;
    EXPECT_EQ(coop_pilot_ship(0), 0);
    EXPECT_EQ(coop_pilot_ship(2), 4);
    EXPECT_EQ(coop_pilot_ship(3), -1); // beyond the pilot count
    EXPECT_EQ(coop_pilot_ship(-1), -1);
}

// One pilot is enough for the trace, as the list does not depend on anyone being placed. Ship 2 is
// marked unused because nothing names it and it has no type, while ship 1 is named by a nav point.
// The list ends at ship 31.
TEST_F(CoopSeats, TheTraceListsTheMissionShips) {
    LocalCoop(1);
    setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
    EmptyMission(0, 5);
    aMissionNavPoint[0].ships[0] = 1;
    aMissionShip[1].type = 3;
    const std::string log = Assign();
    EXPECT_NE(log.find("co-op: mission ship 0 type 2 side 1 state 2 nav 0 leader -1 formation 5 "
                       "spot 0 pilot 13\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("co-op: mission ship 1 type 3 side 0 state 0 nav 0 leader -1 formation -1 "
                       "spot 0 pilot 0\n"),
              std::string::npos);
    EXPECT_NE(log.find("co-op: mission ship 2 type -1 side 0 state 0 nav 0 leader -1 formation -1 "
                       "spot 0 pilot 0 (unused)\n"),
              std::string::npos);
    EXPECT_EQ(log.find("mission ship 32 "), std::string::npos);
}

// ---- The simulation step ----

TEST_F(CoopSeats, AStepRunsFromTheFrontViewAndGivesTheViewBack) {
    // The three values are set away from what a step uses, so both the change and the return can
    // be seen. They are this PC's own view; for the length of a step they are swapped for the
    // front view and then put back.
    eViewMode = VIEW_CAPITAL;
    cViewObject = 5;
    cCockpitType = 2;
    coop_sim_step_begin(); // co-op off: nothing changes
    EXPECT_EQ(coop_in_sim_step(), 0);
    EXPECT_EQ(eViewMode, VIEW_CAPITAL);
    // Ends a step that never began, since co-op is off. It must not write back a saved view, and
    // the values checked at the end of the test would show it if it did.
    coop_sim_step_end();

    LocalCoop(2);
    coop_sim_step_begin();
    EXPECT_EQ(coop_in_sim_step(), 1);
    EXPECT_EQ(eViewMode, 0);
    EXPECT_EQ(cViewObject, 0);
    EXPECT_EQ(cCockpitType, 0);
    coop_sim_step_end();
    EXPECT_EQ(coop_in_sim_step(), 0);
    EXPECT_EQ(eViewMode, VIEW_CAPITAL);
    EXPECT_EQ(cViewObject, 5);
    EXPECT_EQ(cCockpitType, 2);
}

// ---- Pilot commands ----

PilotCommand Command(int yaw, int pitch, int roll, int speed, int guns, int ab, int missile,
                     int target) {
    // The casts let the tables use plain ints, which braces would refuse to narrow. A value
    // outside eight bits wraps: 300 becomes 44.
    return PilotCommand{int8_t(yaw),   int8_t(pitch), int8_t(roll),     int8_t(speed),
                        uint8_t(guns), uint8_t(ab),   uint8_t(missile), uint8_t(target)};
}

// Widened to int so that a failed comparison prints numbers and not characters.
std::vector<int> Fields(const PilotCommand& c) {
    return {c.yaw, c.pitch, c.roll, c.speed, c.guns, c.afterburner, c.missile, c.target};
}

// One byte for each field in the order of the struct, negative values in two's complement: -9 is
// 0xF7 and -100 is 0x9C. The last row shows that packing limits nothing, since flags of 2, 3 and
// 255 come back unchanged; limits belong to SanitizePilotCommand.
TEST(PilotCommandPacking, EightBytesInTheirOrderAndBack) {
    static_assert(sizeof(PilotCommand) == PILOT_COMMAND_BYTES);
    struct Case {
        PilotCommand command;
        uint8_t bytes[8];
    } cases[] = {
        {Command(-9, 9, -1, -100, 1, 0, 1, 0), {0xF7, 0x09, 0xFF, 0x9C, 1, 0, 1, 0}},
        {Command(0, 0, 0, 127, 0, 1, 0, 1), {0, 0, 0, 0x7F, 0, 1, 0, 1}},
        {Command(-128, 127, 3, 100, 2, 3, 4, 255), {0x80, 0x7F, 3, 0x64, 2, 3, 4, 255}},
    };
    for (const Case& c : cases) {
        uint8_t out[8];
        // The fill patterns here and before decoding make a byte or field that was skipped differ
        // from the expected one.
        std::memset(out, 0xAA, sizeof out);
        EncodePilotCommand(c.command, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(c.bytes, c.bytes + 8));
        PilotCommand back;
        std::memset(&back, 0x55, sizeof back);
        DecodePilotCommand(out, &back);
        EXPECT_EQ(Fields(back), Fields(c.command));
    }
}

// The fields are limited in different ways. Axes are held to -9 to 9, so 50 becomes 9. A speed
// beyond 100 either way is dropped to 0 instead, with the stop code 127 as the one exception.
// Flags become 0 or 1. The case of -128 is there because it has no positive counterpart in eight
// bits, which a check by absolute value has to survive.
TEST(PilotCommandPacking, AReceivedCommandIsMadeSafe) {
    struct Case {
        const char* name;
        PilotCommand in, out;
    } cases[] = {
        {"in range", Command(-9, 9, 0, -100, 1, 0, 1, 1), Command(-9, 9, 0, -100, 1, 0, 1, 1)},
        {"axes held to nine", Command(10, -10, 127, 0, 0, 0, 0, 0),
         Command(9, -9, 9, 0, 0, 0, 0, 0)},
        {"axes far out", Command(-128, 50, -33, 0, 0, 0, 0, 0), Command(-9, 9, -9, 0, 0, 0, 0, 0)},
        {"stop stays", Command(0, 0, 0, 127, 0, 0, 0, 0), Command(0, 0, 0, 127, 0, 0, 0, 0)},
        {"speed up past 100", Command(0, 0, 0, 101, 0, 0, 0, 0), Command(0, 0, 0, 0, 0, 0, 0, 0)},
        {"speed down past 100", Command(0, 0, 0, -101, 0, 0, 0, 0),
         Command(0, 0, 0, 0, 0, 0, 0, 0)},
        {"speed -128", Command(0, 0, 0, -128, 0, 0, 0, 0), Command(0, 0, 0, 0, 0, 0, 0, 0)},
        {"flags to one", Command(0, 0, 0, 0, 2, 128, 255, 7), Command(0, 0, 0, 0, 1, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        PilotCommand command = c.in;
        SanitizePilotCommand(&command);
        EXPECT_EQ(Fields(command), Fields(c.out)) << c.name;
    }
}

TEST_F(CoopSeats, KeysAndActionsMakeThePilotsCommand) {
    // Keys for speed, guns and afterburner act for as long as they are down; T and Enter act when
    // the previous key was a different one. Speed is summed from key and actions and then held to
    // 100 either way. In the 8.8 row 300 and -600 give 1 and -2, or -300 in total, and both ways
    // end at -1 when truncated. Backslash sets 100 outright: added to -40 it would give 60.
    struct Case {
        const char* name;
        int key, previous_key;
        std::vector<PilotAction> actions;
        PilotCommand expected;
    } cases[] = {
        {"stick only", 0x80, 0x80, {}, Command(0, 0, 0, 0, 0, 0, 0, 0)},
        {"'-'", XT_MINUS, XT_MINUS, {}, Command(0, 0, 0, -1, 0, 0, 0, 0)},
        {"keypad '-'", XT_KEYPAD_MINUS, 0, {}, Command(0, 0, 0, -1, 0, 0, 0, 0)},
        {"'='", XT_EQUALS, XT_EQUALS, {}, Command(0, 0, 0, 1, 0, 0, 0, 0)},
        {"keypad '+' with throttle",
         XT_KEYPAD_PLUS,
         0,
         {{ACTION_THROTTLE, 5}},
         Command(0, 0, 0, 6, 0, 0, 0, 0)},
        {"set speed in 8.8, toward zero",
         0x80,
         0x80,
         {{ACTION_SET_SPEED, 300}, {ACTION_SET_SPEED, -600}},
         Command(0, 0, 0, -1, 0, 0, 0, 0)},
        {"Backspace stops whatever the throttle",
         XT_BACKSPACE,
         0,
         {{ACTION_THROTTLE, 40}, {ACTION_GUNS, 1}},
         Command(0, 0, 0, 127, 1, 0, 0, 0)},
        {"'\\' is full speed",
         XT_BACKSLASH,
         0,
         {{ACTION_THROTTLE, -40}, {ACTION_AFTERBURNER, 1}},
         Command(0, 0, 0, 100, 0, 1, 0, 0)},
        {"Tab", XT_TAB, XT_TAB, {}, Command(0, 0, 0, 0, 0, 1, 0, 0)},
        {"keypad '*'", XT_KEYPAD_STAR, 0, {}, Command(0, 0, 0, 0, 0, 1, 0, 0)},
        {"Space", XT_SPACE, XT_SPACE, {}, Command(0, 0, 0, 0, 1, 0, 0, 0)},
        {"T pressed", XT_T, 0x80, {}, Command(0, 0, 0, 0, 0, 0, 0, 1)},
        {"T held", XT_T, XT_T, {}, Command(0, 0, 0, 0, 0, 0, 0, 0)},
        {"Enter pressed", XT_RETURN, XT_SPACE, {}, Command(0, 0, 0, 0, 0, 0, 1, 0)},
        {"Enter held", XT_RETURN, XT_RETURN, {}, Command(0, 0, 0, 0, 0, 0, 0, 0)},
        {"throttle past 100",
         0x80,
         0x80,
         {{ACTION_THROTTLE, 150}},
         Command(0, 0, 0, 100, 0, 0, 0, 0)},
        {"throttle below -100",
         0x80,
         0x80,
         {{ACTION_THROTTLE, -150}},
         Command(0, 0, 0, -100, 0, 0, 0, 0)},
        // Only Backspace stops: throttle steps summing to the stop code are a full step up.
        {"throttle summing to 127",
         0x80,
         0x80,
         {{ACTION_THROTTLE, 100}, {ACTION_THROTTLE, 27}},
         Command(0, 0, 0, 100, 0, 0, 0, 0)},
        {"'=' onto 126", XT_EQUALS, 0, {{ACTION_THROTTLE, 126}}, Command(0, 0, 0, 100, 0, 0, 0, 0)},
    };
    LocalCoop(2, 1);
    for (const Case& c : cases) {
        StepRecord step;
        ClearStepRecord(&step);
        step.key = uint8_t(c.key);
        step.last_key = uint8_t(c.previous_key);
        step.action_count = uint8_t(c.actions.size());
        for (size_t i = 0; i < c.actions.size(); ++i)
            step.actions[i] = c.actions[i];
        // Filled with ones because a step has to replace the whole command. A field carried over
        // would repeat the last step's missile or target key.
        coop_pilot_command(1) = Command(1, 1, 1, 1, 1, 1, 1, 1); // last step's
        CommandFromStep(step);
        EXPECT_EQ(Fields(coop_pilot_command(1)), Fields(c.expected)) << c.name;
        // This PC flies pilot 1, so its keys must not reach pilot 0's command.
        EXPECT_EQ(Fields(coop_pilot_command(0)), Fields(PilotCommand{})) << c.name;
    }
}

TEST_F(CoopSeats, TheStickGoesIntoTheCommandAndAutopilotStaysWithTheHost) {
    LocalCoop(2, 1);
    // The stick is stored in eight bits without being limited, so 300 arrives as 44; holding it to
    // 9 is left to the receiving side. The A key adds nothing to the command and just shows the
    // message.
    coop_make_pilot_command(-7, 300, -1, XT_A, 0x80, 0, 0, 0);
    EXPECT_EQ(Fields(coop_pilot_command(1)), Fields(Command(-7, 300 & 0xFF, -1, 0, 0, 0, 0, 0)));
    ASSERT_NE(pMessageText, nullptr);
    EXPECT_STREQ(pMessageText, "AUTOPILOT: THE HOST'S CALL");
    EXPECT_EQ(nMessageTimer, 30);

    // Cleared so that a second message would be noticed. With the same key now and before, the
    // press is an old one and nothing is said.
    pMessageText = nullptr;
    coop_make_pilot_command(0, 0, 0, XT_A, XT_A, 0, 0, 0); // held: said once
    EXPECT_EQ(pMessageText, nullptr);
}

TEST_F(CoopSeats, HoldingEnterFiresOneMissile) {
    LocalCoop(2, 1);
    // Pairs of the key now and the key before: nothing, the press, three steps held, and last the
    // same code with bit 0x80 set. That last pair differs, so a bare comparison of the two would
    // count a second press; the key itself has to be Enter as well.
    const uint8_t keys[][2] = {{0x80, 0x80},           {XT_RETURN, 0x80},
                               {XT_RETURN, XT_RETURN}, {XT_RETURN, XT_RETURN},
                               {XT_RETURN, XT_RETURN}, {0x80 | XT_RETURN, XT_RETURN}};
    int missiles = 0;
    for (const auto& k : keys) {
        StepRecord step;
        ClearStepRecord(&step);
        step.key = k[0];
        step.last_key = k[1];
        CommandFromStep(step);
        missiles += coop_pilot_command(1).missile;
    }
    EXPECT_EQ(missiles, 1);
}

// A joiner holding a turn key: once the key has been seen, the keyboard stick climbs past full
// deflection to 10. What the host stores (and every PC flies) must keep turning at the
// fastest rate the command carries, never stutter back to centre.
TEST_F(CoopSeats, AHeldTurnKeyTurnsSmoothly) {
    LocalCoop(2, 1);
    uint8_t keys[TEST_SCANCODE_COUNT] = {}; // no Shift, no Ctrl
    win32_set_key_state_array(keys);
    std::vector<int> stick, received;
    for (int frame = 0; frame < 14; ++frame) {
        // The same key as current and as stale last key is what a turn key held down looks like,
        // so each pass moves the stick on by one.
        cFlightKey = XT_RIGHT;
        cLastFlightKey = XT_RIGHT | FLIGHT_KEY_STALE;
        ReadKeyboardStick();
        // The rest of the pass follows a joiner's command to the host: stick into a step record,
        // record into a command, command into bytes, then decoded and limited as on arrival.
        StepRecord step;
        ClearStepRecord(&step);
        FillStepInput(&step);
        CommandFromStep(step);
        uint8_t wire[PILOT_COMMAND_BYTES];
        EncodePilotCommand(coop_pilot_command(1), wire);
        PilotCommand at_host;
        DecodePilotCommand(wire, &at_host);
        SanitizePilotCommand(&at_host);
        stick.push_back(asPilotInput[PILOT_YAW]);
        received.push_back(at_host.yaw);
    }
    // The key array is a local of this test, so the platform layer has to let go of it before it
    // goes out of scope.
    win32_set_key_state_array(nullptr);
    // Guards the test itself. Unless the stick really goes past 9, the limit is not exercised and
    // the check below would prove nothing.
    EXPECT_EQ(stick.back(), 10) << "the stick no longer reaches past full deflection";
    // The climb takes nine frames and the other five stay at 9. If the axes were treated like an
    // excessive speed, the stick's 10 would arrive as 0 and the turn would break off.
    EXPECT_EQ(received, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9}));
}

} // namespace
