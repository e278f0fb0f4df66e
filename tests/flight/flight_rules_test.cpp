// AI and mission set-up rules: the end of a tumble, the spread of think phases, the starting
// orientation and formation place of mission ships, and the wingman's care for the player.
#include "flight/weapons.h"
#include "tests/flight/ai_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using FlightRules = AiTest;

void ExpectNear(const FixedVector& got, const FixedVector& want, int32_t slack,
                const std::string& what) {
    EXPECT_LE(std::abs(got.x - want.x), slack) << what << " x " << got.x << " want " << want.x;
    EXPECT_LE(std::abs(got.y - want.y), slack) << what << " y " << got.y << " want " << want.y;
    EXPECT_LE(std::abs(got.z - want.z), slack) << what << " z " << got.z << " want " << want.z;
}

// ---- Tumbles ----

// A tumble ends when the ship's collision avoidance runs down, and the ship steers again in that
// same step; without it the tumble holds and nothing is steered.
TEST_F(FlightRules, TumbleEndsWhenTheAvoidanceRunsDown) {
    struct Case {
        const char* name;
        int32_t flags;
        int16_t counter;
        int32_t kind_after;
        bool steers;
    };
    const Case cases[] = {
        {"avoidance runs down", AI_FLAG_AVOID_RUNDOWN, 5, SPECIAL_NONE, true},
        {"still tumbling", 0, 5, SPECIAL_TUMBLE, false},
    };
    for (const Case& c : cases) {
        PlaceShip(1, TYPE_VUZEDA, 1, Units(0, 0, 0));
        aeSpecialManeuver[1] = SPECIAL_TUMBLE;
        anShipAiFlags[1] = c.flags;
        asObjectCounter[1] = c.counter;
        asShipYawToTurn[1] = 40;
        anObjectYawRotation[1] = 0;
        SteerShipTurns(1);
        EXPECT_EQ(aeSpecialManeuver[1], c.kind_after) << c.name;
        EXPECT_EQ(anObjectYawRotation[1] != 0, c.steers) << c.name;
    }
}

// Once the tumble's count has run out, the ship recovers when the skill roll with 7 succeeds:
// a draw of 0..7 below its skill (2 at level 2); before that nothing is drawn.
TEST_F(FlightRules, TumbleRecoveryRollsTheSkillWithSeven) {
    int recovered = 0, held = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        PlaceShip(1, TYPE_VUZEDA, 1, Units(0, 0, 0), 2);
        aeSpecialManeuver[1] = SPECIAL_TUMBLE;
        asObjectCounter[1] = -1;
        uint32_t state = seed;
        const bool recovers = StepRandomLcg(&state) % 8 < 2;
        CountDrawsFrom(seed);
        SteerShipTurns(1);
        EXPECT_EQ(aeSpecialManeuver[1], recovers ? SPECIAL_NONE : SPECIAL_TUMBLE) << seed;
        EXPECT_EQ(Draws(), 1u) << seed;
        (recovers ? recovered : held) += 1;
    }
    EXPECT_GT(recovered, 0);
    EXPECT_GT(held, 0);
    // Still counting: no roll.
    PlaceShip(1, TYPE_VUZEDA, 1, Units(0, 0, 0), 2);
    aeSpecialManeuver[1] = SPECIAL_TUMBLE;
    asObjectCounter[1] = 3;
    CountDrawsFrom(1);
    SteerShipTurns(1);
    EXPECT_EQ(aeSpecialManeuver[1], SPECIAL_TUMBLE);
    EXPECT_EQ(Draws(), 0u);
}

// A fighter that fails the skill roll after a hard turn tumbles for 5 to 11 steps.
TEST_F(FlightRules, SpinOutTumblesFiveToElevenSteps) {
    int shortest = 100, longest = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        PlaceShip(1, TYPE_VUZEDA, 1, Units(0, 0, 0), 0); // skill 2
        anObjectYawRotation[1] = 8 * (9 + 8 + 8);          // ratio 8: a draw of 0..8
        CountDrawsFrom(seed);
        CheckSpinOut(1);
        if (aeSpecialManeuver[1] != SPECIAL_TUMBLE) continue;
        shortest = std::min<int>(shortest, asObjectCounter[1]);
        longest = std::max<int>(longest, asObjectCounter[1]);
    }
    EXPECT_EQ(shortest, 5);
    EXPECT_EQ(longest, 11);
}

// ---- Think phases ----

// A clash raises the phase and the scan starts again from slot 1, so a lower slot holding the
// raised phase is seen too.
TEST_F(FlightRules, ThinkPhaseScanStartsAgainAfterEachClash) {
    struct Holder {
        int slot;
        int8_t phase;
        int type = TYPE_VUZEDA;
    };
    struct Case {
        const char* name;
        std::vector<Holder> holders; // fighters of period 5
        int8_t phase;
    };
    const Case cases[] = {
        {"lower slot holds the raised phase", {{1, 2}, {3, 1}}, 3},
        {"two restarts", {{1, 3}, {2, 2}, {4, 1}}, 4},
        {"in slot order", {{2, 1}, {5, 2}}, 3},
        {"a gap is taken", {{1, 1}, {3, 3}}, 2},
        {"only fighters hold phases", {{1, 1, TYPE_ZURIRAZ}, {2, 2, TYPE_ZURIRAZ}}, 1},
    };
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        for (const Holder& h : c.holders) {
            PlaceShip(h.slot, h.type, 1, Units(0, 0, 0), 0);
            acShipThinkCountdown[h.slot] = h.phase;
        }
        PlaceShip(7, TYPE_VUZEDA, 1, Units(0, 0, 0), 0);
        SeedAiThinkTimer(7);
        EXPECT_EQ(acShipThinkPeriod[7], 5) << c.name;
        EXPECT_EQ(acShipThinkCountdown[7], c.phase) << c.name;
    }
}

// ---- Mission ships ----

// The mission's angles turn the ship from the identity: yaw then pitch with their signs turned
// over, then roll as it stands. Yaw 90 faces +x, pitch 90 faces down, roll 90 turns right to
// -up.
TEST_F(FlightRules, MissionShipsStartingOrientation) {
    struct Case {
        const char* name;
        int16_t yaw, pitch, roll;
        FixedVector forward, up, right;
    };
    const Case cases[] = {
        {"yaw", 90, 0, 0, {256, 0, 0}, {0, 256, 0}, {0, 0, -256}},
        {"pitch", 0, 90, 0, {0, -256, 0}, {0, 0, 256}, {256, 0, 0}},
        {"roll", 0, 0, 90, {0, 0, 256}, {256, 0, 0}, {0, -256, 0}},
        {"yaw then pitch", 90, 90, 0, {0, -256, 0}, {256, 0, 0}, {0, 0, -256}},
        {"pitch then roll", 0, 90, 90, {0, -256, 0}, {256, 0, 0}, {0, 0, -256}},
    };
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        MissionShip& ship = aMissionShip[4];
        ship = MissionShip{};
        ship.leader = -1;
        ship.formation = -1;
        ship.goal_ship = -1;
        ship.yaw = c.yaw;
        ship.pitch = c.pitch;
        ship.roll = c.roll;
        InitObjectSlot(2, TYPE_VUZEDA, -1);
        SetupShipFromMission(2, 4, 0);
        ExpectNear(aShipForwardVector[2], c.forward, 3, std::string(c.name) + " forward");
        ExpectNear(aShipUpVector[2], c.up, 3, std::string(c.name) + " up");
        ExpectNear(aShipRightVector[2], c.right, 3, std::string(c.name) + " right");
    }
}

// A follower of the player keeps its own record's place once the flight is out; while the
// flight is spawned, and behind any other leader, it takes its place on the leader's axes, with
// the leader's speed.
TEST_F(FlightRules, FollowersOfThePlayerKeepTheirOwnPlaceOnceTheFlightIsOut) {
    struct Case {
        const char* name;
        int leader_slot;
        int32_t spawning;
        FixedVector position, forward;
        int32_t speed_units;
    };
    // The leader's record: at (0, 0, 3000) with yaw 90 (nose +x, right -z), speed 30. The
    // follower's own: at (5000, 0, 0), nose +z, speed 20, place 1 (750 to the leader's left).
    const Case cases[] = {
        {"player leads, flight out", 0, 0, Units(5000, 0, 0), {0, 0, 256}, 20},
        {"player leads, spawning", 0, 1, Units(0, 0, 3750), {256, 0, 0}, 30},
        {"another leads", 3, 0, Units(0, 0, 3750), {256, 0, 0}, 30},
    };
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        MissionShip& lead = aMissionShip[0];
        lead = MissionShip{};
        lead.offset = Units(0, 0, 3000);
        lead.yaw = 90;
        lead.speed = 30;
        lead.formation = 0;
        lead.spot = 0;
        lead.leader = -1;
        lead.goal_ship = -1;
        MissionShip& follower = aMissionShip[2];
        follower = lead;
        follower.offset = Units(5000, 0, 0);
        follower.yaw = 0;
        follower.speed = 20;
        follower.spot = 1;
        follower.leader = 0;
        bSpawningFlight = 0;
        InitObjectSlot(c.leader_slot, TYPE_VUZEDA, -1);
        SetupShipFromMission(c.leader_slot, 0, 255);
        bSpawningFlight = c.spawning;
        InitObjectSlot(5, TYPE_VUZEDA, -1);
        SetupShipFromMission(5, 2, 255);
        bSpawningFlight = 0;
        EXPECT_EQ(asShipFormationOffset[5][0], -750) << c.name;
        ExpectNear(aShipPosition[5], c.position, 3 * 256, std::string(c.name) + " position");
        ExpectNear(aShipForwardVector[5], c.forward, 3, std::string(c.name) + " forward");
        EXPECT_EQ(anShipSpeed[5], c.speed_units * 256) << c.name;
    }
}

// ---- Engagement ----

// Close behind: nearer than the range, and the target shows its tail (facing below -50).
TEST_F(FlightRules, CloseBehindTheTargetAtItsBounds) {
    struct Case {
        int16_t gap, target_facing, range;
        int want;
    };
    const Case cases[] = {
        {999, -51, 1000, 1}, {1000, -51, 1000, 0}, {999, -50, 1000, 0},
        {0, -100, 1000, 1},  {2119, -90, 2120, 1}, {500, 60, 1000, 0},
    };
    for (const Case& c : cases) {
        nEngageGap = c.gap;
        nEngageTargetFacing = c.target_facing;
        EXPECT_EQ(IsCloseBehindTarget(c.range), c.want)
            << c.gap << " / " << c.target_facing << " within " << c.range;
    }
}

// ---- The wingman's guns ----

int GunShots() {
    int n = 0;
    for (int slot = 0; slot < OBJECT_SLOTS; ++slot)
        if (aeObjectClass[slot] == CLASS_GUN_SHOT) ++n;
    return n;
}

// The wingman holds its fire while the player is inside its nose cone (facing above 80); a
// wingman of AI level 11, and any other ship, fire all the same.
TEST_F(FlightRules, WingmanHoldsFireWithThePlayerInItsNoseCone) {
    bool saw80 = false, saw81 = false;
    struct Case {
        double degrees; // the player's bearing off the wingman's nose, 1000 units out
        bool wingman;
        int32_t level;
    };
    std::vector<Case> cases = {{0, true, 5}, {90, true, 5}, {0, true, 11}, {0, false, 5}};
    for (double d = 34.0; d <= 38.0; d += 0.1)
        cases.push_back({d, true, 5});
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        PlaceShip(0, TYPE_VUZEDA, 0, Units(0, 0, 0));
        PlaceShip(1, TYPE_VUZEDA, 0, Units(0, 0, 0), c.level);
        PlaceShip(2, TYPE_DIDADE, 1, Units(0, 0, 1500));
        const double r = c.degrees * M_PI / 180.0;
        aShipPosition[0] = {int32_t(std::lround(std::sin(r) * 1000 * 256)), 0,
                            int32_t(std::lround(std::cos(r) * 1000 * 256))};
        aShipWeapons[1] = WeaponLoadout{};
        aShipWeapons[1].mounts[aShipWeapons[1].count++] = {24, 0, 0};
        asObjectCounter[1] = -1;
        asShipWeaponEnergy[1] = 100;
        acShipTarget[1] = 2;
        nWingmanSlot = c.wingman ? 1 : -1;
        MeasureEngagement(1, 0);
        const int16_t facing = nEngageFacing;
        saw80 |= facing == 80;
        saw81 |= facing == 81;
        AiFireGuns(1, 0);
        const bool holds = c.wingman && c.level != 11 && facing > 80;
        EXPECT_EQ(GunShots() == 0, holds)
            << c.degrees << " degrees, facing " << facing << ", level " << c.level;
    }
    EXPECT_TRUE(saw80 && saw81);
    nWingmanSlot = -1;
}

} // namespace
