// Co-op's other pilots' fighters: dropping a fighter that is gone, steering one from a pilot
// command, the next-target ring, and the local test mode's scripted bots.
#include "flight/ai_maneuver.h"
#include "flight/coop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "tests/flight/coop_mission.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The row serves three ways: PlaceFighter places it, EmptyCoopMission takes it as the player's
// mission type, and the tests read their expected turn rates and top speed from aShipClass at this
// index, so those expectations move with it.
constexpr int FIGHTER_ROW = 0; // a fighter with guns and missiles
constexpr int MISSILE_ROW = 28;
// Environment variables belong to the whole process, so one left set would reach the tests that
// run later. A setting that a test here starts to use has to be added to this list, or
// ClearSettings leaves it behind.
constexpr const char* kSettings[] = {"SR1_PRISM_COOP", "SR1_PRISM_COOP_PILOTS",
                                     "SR1_PRISM_COOP_PILOT", "SR1_PRISM_COOP_BOTS",
                                     "SR1_PRISM_COOP_AI_WINGS"};

// Steps on by one character after a match, so a message written twice gives 2 where a plain find
// would just show that it is there.
int CountLines(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

// Fixture for pilots whose fighters stand in fixed slots, with no mission file loaded. Tests of
// who flies a ship go through SeatPilots and coop_fly_other_pilots; tests of what a command does
// hand it straight to coop_apply_pilot_command for a fighter in slot 3, with no pilot seated. Both
// kinds read the result from the shared object tables, so a test that loops over cases has to put
// those tables back itself.
class CoopPilots : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        ClearSettings();
        // In the target table -1 stands for none. Slot 0 is the player's ship, so a zero left
        // there would read as a target and not as the lack of one.
        for (int slot = 0; slot < OBJECT_SLOTS; ++slot) {
            acShipTarget[slot] = -1;
            asObjectCounter[slot] = -1;
            acObjectOwner[slot] = -1;
        }
        for (int slot = 0; slot < 12; ++slot)
            aeSpecialManeuver[slot] = SPECIAL_NONE;
    }
    void TearDown() override {
        ClearSettings();
        GameStateTest::TearDown();
    }
    // The variables go first and the cached state second, so whatever asks for a setting next
    // reads an empty environment.
    static void ClearSettings() {
        for (const char* name : kSettings)
            unsetenv(name);
        ResetCoopState();
    }

    // A fighter of the game's own set-up in `slot`, at rest, on `side`, with fuel and energy.
    static void PlaceFighter(int slot, int side) {
        // PlaceObject comes first because the lines below overwrite parts of its set-up. Tests
        // place slot 3 again for each case, so the gun counter, maneuver and burn timer are put
        // back here; otherwise a burn started in one case would still be running in the next.
        PlaceObject(slot, {Placement::GAME, FIGHTER_ROW});
        aeShipSide[slot] = side;
        anShipFuel[slot] = 1000;
        asShipWeaponEnergy[slot] = 100;
        asObjectCounter[slot] = -1;
        aeSpecialManeuver[slot] = SPECIAL_NONE;
        asShipAfterburnerTimer[slot] = 0;
    }

    // Local co-op with `pilots` pilots: pilots 1 and 2 fly slots 3 and 4, fighters of mission
    // ships 31 and 30 (an empty mission), on the player's side.
    static void SeatPilots(int pilots = 3, int local_pilot = 0) {
        setenv("SR1_PRISM_COOP", "1", 1);
        setenv("SR1_PRISM_COOP_PILOTS", std::to_string(pilots).c_str(), 1);
        setenv("SR1_PRISM_COOP_PILOT", std::to_string(local_pilot).c_str(), 1);
        // Settings are read once and kept, so the reset has to come after the setenv calls and
        // before the assignment, which needs the new pilot count.
        ResetCoopState();
        EmptyCoopMission(FIGHTER_ROW);
        testing::internal::CaptureStderr();
        coop_assign_mission_slots();
        // Mission start is not run here, so the ships it would make are placed by hand. Binding
        // goes by the mission ship number: pilot 1 was given mission ship 31, so the fighter
        // carrying 31 becomes that pilot's ship. These numbers must agree with what the assignment
        // hands out in an empty mission.
        for (int pilot = 1; pilot < pilots; ++pilot) {
            PlaceFighter(pilot + 2, 0);
            asShipMissionShip[pilot + 2] = int16_t(32 - pilot);
        }
        coop_bind_pilot_ships();
        testing::internal::GetCapturedStderr();
        for (int pilot = 1; pilot < pilots; ++pilot)
            ASSERT_EQ(coop_pilot_ship(pilot), pilot + 2);
    }

    // Shots and missiles take object slots of their own, so firing shows up as a count of their
    // class over the whole table.
    static int CountObjectsOfClass(int32_t object_class) {
        int n = 0;
        for (int slot = 0; slot < OBJECT_SLOTS; ++slot)
            n += aeObjectClass[slot] == object_class;
        return n;
    }
};

// ---- Gone fighters ----

TEST_F(CoopPilots, AFighterWhoseSlotWasTakenIsDroppedOnceAndNotSteered) {
    // A pilot keeps a ship while its slot holds a fighter of the same mission ship, and both
    // halves matter. The second case is still a fighter but carries mission ship 12 instead of 31;
    // the third still carries 31 but its slot is free. Checking one half alone would let one of
    // them through.
    struct Case {
        const char* what;
        int32_t object_class;
        int row;
        int16_t mission_ship;
    };
    const Case cases[] = {
        {"a missile took the slot", CLASS_MISSILE, MISSILE_ROW, 31},
        {"another mission ship's fighter took it", CLASS_FIGHTER, FIGHTER_ROW, 12},
        {"the slot is free", CLASS_FREE, FIGHTER_ROW, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeatPilots(2);
        aeObjectClass[3] = c.object_class;
        aeObjectType[3] = c.row;
        asShipMissionShip[3] = c.mission_ship;
        // The command below asks for a full turn and a stop, so a steered ship would lose its zero
        // yaw rate and its speed of 10 units. Finding both unchanged shows that the slot was left
        // alone.
        anObjectYawRotation[3] = 0;
        anShipSpeed[3] = 10 * UNITS;
        coop_pilot_command(1) = PilotCommand{8, 8, 8, PILOT_COMMAND_STOP, 0, 0, 0, 0};
        nSpaceFrame = 77;
        testing::internal::CaptureStderr();
        // By the second call pilot 1 has no ship, so the message count stays at 1. A fighter that
        // was noticed but not dropped would be reported again.
        coop_fly_other_pilots();
        coop_fly_other_pilots();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(CountLines(log, "co-op: pilot 1's ship 3 is gone (frame 77)\n"), 1) << log;
        EXPECT_EQ(coop_pilot_ship(1), -1);
        EXPECT_EQ(anObjectYawRotation[3], 0);
        EXPECT_EQ(anShipSpeed[3], 10 * UNITS);
    }
}

// The two pitch commands have opposite signs and one pilot also stops, so commands swapped between
// pilots would show. The empty log shows that neither fighter was taken for a lost one.
TEST_F(CoopPilots, EachPilotsFighterFliesItsOwnCommand) {
    SeatPilots(3);
    coop_pilot_command(1) = PilotCommand{0, 8, 0, 0, 0, 0, 0, 0};
    coop_pilot_command(2) = PilotCommand{0, -8, 0, PILOT_COMMAND_STOP, 0, 0, 0, 0};
    anShipSpeed[4] = 20 * UNITS;
    testing::internal::CaptureStderr();
    coop_fly_other_pilots();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(anObjectPitchRotation[3], aShipClass[FIGHTER_ROW].max_pitch);
    EXPECT_EQ(anObjectPitchRotation[4], -aShipClass[FIGHTER_ROW].max_pitch);
    EXPECT_EQ(anShipSpeed[4], 0);
    EXPECT_EQ(coop_pilot_ship(1), 3);
    EXPECT_EQ(coop_pilot_ship(2), 4);
}

// Who flies pilot 1's fighter: its command, the bot, or the computer (nothing here).
TEST_F(CoopPilots, TheBotsOnlyFlyAbsentPilotsOfTheLocalTestMode) {
    struct Case {
        const char* what;
        const char* bots;
        int role;
        int local_pilot;
        const char* ai_wings;
        int16_t expected_pitch; // the bot's pitch at frame 0 is 3, the command's -8
    };
    const int16_t rate = aShipClass[FIGHTER_ROW].max_pitch;
    // The second row is the one the bot flies, and each other row changes one condition from it.
    // The expected pitch names the flier: the bot's 3 gives 3/8 of the class rate, the command's
    // -8 gives the full rate downwards in sign, and 0 means that neither steered.
    const Case cases[] = {
        {"no bots: the command", nullptr, 0, 0, nullptr, int16_t(-rate)},
        {"bots: the bot", "1", 0, 0, nullptr, int16_t(rate * 3 / 8)},
        {"bots, but this PC flies pilot 1", "1", 0, 1, nullptr, int16_t(-rate)},
        {"bots with a network role: the command", "1", 1, 0, nullptr, int16_t(-rate)},
        {"bots set to 0", "0", 0, 0, nullptr, int16_t(-rate)},
        {"the computer flies the wings", "1", 0, 0, "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeatPilots(2, c.local_pilot);
        if (c.bots) setenv("SR1_PRISM_COOP_BOTS", c.bots, 1);
        if (c.ai_wings) setenv("SR1_PRISM_COOP_AI_WINGS", c.ai_wings, 1);
        // With a network role the lobby seat replaces the environment's pilot number and count, so
        // this PC is seated as pilot 0 of 2 to keep pilot 1 among the others.
        if (c.role) {
            coop_set_net_role(c.role);
            coop_set_lobby_seat(0, 2);
        }
        nSpaceFrame = 0;
        anObjectPitchRotation[3] = 0;
        coop_pilot_command(1) = PilotCommand{0, -8, 0, 0, 0, 0, 0, 0};
        coop_fly_other_pilots();
        EXPECT_EQ(anObjectPitchRotation[3], c.expected_pitch);
        // The switch depends on the setting and the role alone. It still reads 1 when this PC
        // flies pilot 1 or the computer flies the wings; those exceptions are made when the flier
        // is chosen.
        EXPECT_EQ(coop_bots_enabled(), c.bots && c.bots[0] == '1' && c.role == 0 ? 1 : 0);
        // SeatPilots does not touch the bot and wing settings, so without this they would carry
        // over into the next case.
        ClearSettings();
    }
}

// ---- Steering ----

TEST_F(CoopPilots, TurnRatesScaleTheClassRatesAndTruncateTowardZero) {
    // An axis turns at stick times class rate over 8, with yaw and roll negated. Division drops
    // the fraction toward zero: -3 x 7 = -21 becomes -2, stored as 2, where a right shift would
    // give -3. A stick of 9 passes the class rate, since 9 x 3 / 8 is 3 with the fraction dropped
    // but 9 x 8 / 8 is 9.
    struct Case {
        int16_t yaw_rate, pitch_rate, roll_rate;
        int8_t yaw, pitch, roll;
        int16_t yaw_out, pitch_out, roll_out;
    };
    const Case cases[] = {
        {8, 9, 8, 8, 8, 8, -8, 9, -8},     // a full stick turns at the class's rate
        {7, 5, 3, -3, -3, -9, 2, -1, 3},   // -21/8, -15/8, -27/8 toward zero: -2, -1, -3
        {7, 5, 3, 3, 3, 9, -2, 1, -3},     // the same the other way
        {-6, -6, -6, 5, -5, 1, 3, 3, 0},   // negative rates: -30/8 = -3; 30/8 = 3; -6/8 = 0
        {8, 9, 8, 0, 0, 0, 0, 0, 0},       // no stick: no turn, whatever the rates were
    };
    // Static, because aShipClass points at it while the cases run and must not be left pointing at
    // a local that has gone out of scope.
    static ShipClass table[SHIP_CLASS_ROWS];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.yaw) << " " << int(c.pitch) << " " << int(c.roll));
        std::copy(kShipClassTable, kShipClassTable + SHIP_CLASS_ROWS, table);
        table[FIGHTER_ROW].max_yaw = c.yaw_rate;
        table[FIGHTER_ROW].max_pitch = c.pitch_rate;
        table[FIGHTER_ROW].max_roll = c.roll_rate;
        aShipClass = table;
        PlaceFighter(3, 0);
        // None of the expected rates is 99, so an axis that the command failed to write would
        // show, above all in the case that expects zeros.
        anObjectYawRotation[3] = anObjectPitchRotation[3] = anObjectRollRotation[3] = 99;
        coop_apply_pilot_command(3, PilotCommand{c.yaw, c.pitch, c.roll, 0, 0, 0, 0, 0});
        EXPECT_EQ(anObjectYawRotation[3], c.yaw_out);
        EXPECT_EQ(anObjectPitchRotation[3], c.pitch_out);
        EXPECT_EQ(anObjectRollRotation[3], c.roll_out);
    }
    // Other tests read their expected rates through this pointer, so it goes back to the game's
    // own table.
    aShipClass = kShipClassTable;
}

// The command asks for something in all eight fields, yet the speed, the yaw rate and the guns
// stay as they were: a tumble blocks the command as a whole and not just its steering.
TEST_F(CoopPilots, ATumblingFighterTakesNoCommand) {
    PlaceFighter(3, 0);
    aeSpecialManeuver[3] = SPECIAL_TUMBLE;
    anShipSpeed[3] = 10 * UNITS;
    anObjectYawRotation[3] = 5;
    coop_apply_pilot_command(3, PilotCommand{8, 8, 8, PILOT_COMMAND_STOP, 1, 1, 1, 1});
    EXPECT_EQ(anShipSpeed[3], 10 * UNITS);
    EXPECT_EQ(anObjectYawRotation[3], 5);
    EXPECT_EQ(CountObjectsOfClass(CLASS_GUN_SHOT), 0);
}

// Commands count speed in whole units and the ship stores it times UNITS, so 10 on top of 5 units
// gives 15. The stop code shares the field with ordinary steps and has to be recognised before the
// adding, or it would count as a step up.
TEST_F(CoopPilots, SpeedChangesTheSetSpeedAndTheStopCodeStopsAtOnce) {
    const int32_t top = aShipClass[FIGHTER_ROW].top_speed * UNITS;
    struct Case {
        int8_t speed;
        int32_t before, after;
    };
    const Case cases[] = {
        {PILOT_COMMAND_STOP, 30 * UNITS, 0}, // at once, not a step of the set speed
        {10, 5 * UNITS, 15 * UNITS},
        {-3, 5 * UNITS, 2 * UNITS},
        {-100, 5 * UNITS, 0},                // held at standstill
        {100, 5 * UNITS, top},               // held at the class's top speed
        {0, 7 * UNITS, 7 * UNITS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.speed));
        PlaceFighter(3, 0);
        anShipSpeed[3] = c.before;
        coop_apply_pilot_command(3, PilotCommand{0, 0, 0, c.speed, 0, 0, 0, 0});
        EXPECT_EQ(anShipSpeed[3], c.after);
    }
}

// The timer decides, not the maneuver alone. At 0 a burn starts at 8, even if the maneuver still
// says afterburner; at 1 or 2 the timer is set to 2; from 3 up it is left alone. A held key thus
// stretches a burn by its tail instead of starting a full one at each step.
TEST_F(CoopPilots, AHeldAfterburnerIsToppedUpOnlyNearTheBurnsEnd) {
    struct Case {
        const char* what;
        int32_t special;
        int16_t timer;
        int32_t fuel;
        int32_t special_after;
        int16_t timer_after;
    };
    const Case cases[] = {
        {"a new burn", SPECIAL_NONE, 0, 1000, SPECIAL_AFTERBURNER, 8},
        {"burning, 3 left: nothing", SPECIAL_AFTERBURNER, 3, 1000, SPECIAL_AFTERBURNER, 3},
        {"burning, 6 left: nothing", SPECIAL_AFTERBURNER, 6, 1000, SPECIAL_AFTERBURNER, 6},
        {"burning, 2 left: topped up", SPECIAL_AFTERBURNER, 2, 1000, SPECIAL_AFTERBURNER, 2},
        {"burning, 1 left: topped up", SPECIAL_AFTERBURNER, 1, 1000, SPECIAL_AFTERBURNER, 2},
        {"a spent burn starts again", SPECIAL_AFTERBURNER, 0, 1000, SPECIAL_AFTERBURNER, 8},
        {"no fuel", SPECIAL_NONE, 0, 0, SPECIAL_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceFighter(3, 0);
        aeSpecialManeuver[3] = c.special;
        asShipAfterburnerTimer[3] = c.timer;
        anShipFuel[3] = c.fuel;
        coop_apply_pilot_command(3, PilotCommand{0, 0, 0, 0, 0, 1, 0, 0});
        EXPECT_EQ(aeSpecialManeuver[3], c.special_after);
        EXPECT_EQ(asShipAfterburnerTimer[3], c.timer_after);
    }
}

// A counter of 0 or below means ready and 1 already blocks. Energy is a separate condition: a
// ready gun with none does not fire.
TEST_F(CoopPilots, GunsFireOnlyWhenReadyAndCharged) {
    struct Case {
        const char* what;
        int16_t counter;
        int16_t energy;
        bool fires;
    };
    const Case cases[] = {
        {"ready and charged", -1, 100, true},
        {"counter 0", 0, 100, true},
        {"still counting", 1, 100, false},
        {"no energy", -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Shots from the first two cases would still be counted in the last two, which expect
        // none.
        ClearAllObjectSlots();
        PlaceFighter(3, 0);
        asObjectCounter[3] = c.counter;
        asShipWeaponEnergy[3] = c.energy;
        coop_apply_pilot_command(3, PilotCommand{0, 0, 0, 0, 1, 0, 0, 0});
        EXPECT_EQ(CountObjectsOfClass(CLASS_GUN_SHOT) > 0, c.fires);
    }
}

// One command can pick a target and fire at it, so the target key has to be handled before the
// missile. In the second case the ship starts with no target, gets slot 6 and launches within the
// same call; the other way round the missile would still see -1.
TEST_F(CoopPilots, AMissileNeedsATargetAndTheTargetKeyPicksOneFirst) {
    struct Case {
        const char* what;
        uint8_t target_key;
        bool enemy_there;
        bool fires;
    };
    const Case cases[] = {
        {"no target", 0, true, false},
        {"the target key picks the enemy, then the missile flies", 1, true, true},
        {"the target key finds nobody", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearAllObjectSlots();
        PlaceFighter(3, 0);
        acShipTarget[3] = -1;
        if (c.enemy_there) PlaceFighter(6, 1);
        coop_apply_pilot_command(3, PilotCommand{0, 0, 0, 0, 0, 0, 1, c.target_key});
        EXPECT_EQ(acShipTarget[3], c.target_key && c.enemy_there ? 6 : -1);
        EXPECT_EQ(CountObjectsOfClass(CLASS_MISSILE) > 0, c.fires);
    }
}

// ---- The next target ----

TEST_F(CoopPilots, TheNextTargetIsTheNextEnemyShipRoundTheRing) {
    // The search starts one slot past the current target and ends on that target itself. That is
    // why a lone enemy in slot 2 is found again from 2, and why the result is -1 once that ship
    // has changed sides. Ships of another side count, capital ships included, and a start of -1 or
    // 30 begins the ring at its first slot.
    struct Ship {
        int slot;
        int32_t object_class;
        int side;
    };
    struct Case {
        const char* what;
        std::vector<Ship> ships; // besides the seeker in slot 3, side 0
        int8_t from;
        int8_t expected;
    };
    const Case cases[] = {
        {"from 8 to 9", {{2, CLASS_FIGHTER, 1}, {9, CLASS_FIGHTER, 1}}, 8, 9},
        {"from 9 round to 2", {{2, CLASS_FIGHTER, 1}, {9, CLASS_FIGHTER, 1}}, 9, 2},
        {"from none the first", {{5, CLASS_CAPITAL, 2}, {9, CLASS_FIGHTER, 1}}, -1, 5},
        {"friends and missiles are passed over",
         {{4, CLASS_FIGHTER, 0}, {5, CLASS_MISSILE, 1}, {7, CLASS_FIGHTER, 1}}, 1, 7},
        {"the only enemy stays the target", {{2, CLASS_FIGHTER, 1}}, 2, 2},
        {"a target that is no longer an enemy is lost", {{2, CLASS_FIGHTER, 0}}, 2, -1},
        {"no enemy at all", {}, -1, -1},
        {"a target outside the ships' slots starts the ring", {{1, CLASS_FIGHTER, 1}}, 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearAllObjectSlots();
        PlaceFighter(3, 0);
        for (const Ship& ship : c.ships) {
            aeObjectClass[ship.slot] = ship.object_class;
            aeShipSide[ship.slot] = ship.side;
        }
        acShipTarget[3] = c.from;
        coop_next_target(3);
        EXPECT_EQ(acShipTarget[3], c.expected);
    }
}

// ---- The bots ----

TEST_F(CoopPilots, TheBotsScriptFollowsThePilotAndTheFrame) {
    // The rows are picked so that the timed actions fall due. For the guns the frame's remainder
    // by 12 counts: 14 leaves 2 and fires, 3 leaves 3 and does not, and 240 leaves 0 and fires
    // again.
    struct Case {
        int pilot, frame;
        PilotCommand expected; // yaw, pitch, roll, speed, guns, afterburner, missile, target
    };
    const Case cases[] = {
        {1, 0, {0, 3, 0, 2, 1, 0, 0, 0}},
        {1, 70, {4, -3, 0, 0, 0, 1, 0, 0}},   // the afterburner at 20 x 1 + 50
        {2, 14, {4, 0, 0, 0, 1, 0, 0, 1}},    // the target key at 7 x 2
        {3, 240, {-4, 0, 0, 2, 1, 0, 1, 0}},  // the missile at 30 x 3 + 150
        {1, 270, {0, -3, 3, 0, 0, 1, 0, 0}},  // the roll when 1 + 270 / 90 is a multiple of 4
        {2, 3, {4, 0, 0, 0, 0, 0, 0, 0}},     // guns only in the first 3 frames of 12
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pilot " << c.pilot << " frame " << c.frame);
        // No expected field is 9, so a field that the bot leaves unwritten shows up in the
        // comparison.
        PilotCommand got{9, 9, 9, 9, 9, 9, 9, 9};
        coop_bot_command(c.pilot, c.frame, &got);
        // Encoding both commands lets one comparison cover the eight fields, and a failure prints
        // them as bytes.
        uint8_t got_bytes[PILOT_COMMAND_BYTES], expected_bytes[PILOT_COMMAND_BYTES];
        EncodePilotCommand(got, got_bytes);
        EncodePilotCommand(c.expected, expected_bytes);
        EXPECT_EQ(std::vector<uint8_t>(got_bytes, got_bytes + PILOT_COMMAND_BYTES),
                  std::vector<uint8_t>(expected_bytes, expected_bytes + PILOT_COMMAND_BYTES));
    }
}

} // namespace
