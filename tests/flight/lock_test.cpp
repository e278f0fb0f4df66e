// The player's target and the missile lock: the list of targets, cycling, the automatic choice,
// the lock's countdown and its failures, and a lock missile fired at a locked target.
#include "tests/flight/cockpit_fixture.h"

#include "flight/ship_class.h"
#include "flight/weapons.h"

namespace {

constexpr int ENEMY = 1, FRIEND = 0;
// The same row numbers serve as a mount's type in ArmWith and as an object's row in the world: the
// list test puts row 29 into slot 7 as a missile in flight.
constexpr int ZODAREV = 29, DEVAZIRU = 31, VIRA_DF = 28;

// Slot 0 is the player and is kept off screen; the tests put other ships into slots of their
// choice, set the target, damage and timer globals directly, make a call and read the same globals
// back. nLockTimer carries the state of the lock: above 0 it counts down, 0 is a finished lock, -1
// is no lock, and below -1 it is a pause that counts up to -1.
class Targets : public CockpitTest {
  protected:
    void SetUp() override {
        CockpitTest::SetUp();
        PlaceObject(0, {.setup = Placement::ROW, .row = 1});
        aeShipSide[0] = FRIEND;
        asObjectScreenX[0] = OFF_SCREEN;
    }
    // The player carries one missile mount of a row, selected.
    static void ArmWith(int row) {
        WeaponLoadout& loadout = aShipWeapons[0];
        // Clearing the loadout first leaves mount 0 as the only one in use, which is what a count
        // of 1 and a selection index of 0 rely on.
        loadout = {};
        loadout.count = 1;
        loadout.mounts[0].type = row;
        loadout.mounts[0].mount_point = 16;
        loadout.mounts[0].ready = 0;
        nSelectedMissile = 0;
    }
    // The first recorded seed whose next two tracker draws (level 3: fails below 9) hold then
    // fail.
    static uint32_t SeedHoldThenFail() {
        // The search steps a local copy of the state, so it uses up no draws of the flight's own
        // generator. At damage level 3 a draw modulo 16 of 9 to 15 holds and 0 to 8 fails. A
        // result of 0 means that no seed was found, so the caller must check for it.
        for (uint32_t seed = 1; seed < 10000; ++seed) {
            uint32_t state = seed;
            const int first = StepRandomLcg(&state) % 16, second = StepRandomLcg(&state) % 16;
            if (first >= 9 && second < 9) return seed;
        }
        return 0;
    }
};

// Distances 300 (slot 4), 500 (slot 2), 900 (slot 6).
struct CycleCase {
    // The order is nearest first, not by slot number, so each row reads in the order in which
    // cycling goes through the ships.
    int sides[3]; // of slots 4, 2, 6
    int old_target;
    int new_target;
};

TEST_F(Targets, CyclingFromNoTargetAndPastFriends) {
    // The step goes one place down the distance order, then on past friends if there is an enemy.
    // With sides enemy, friend, enemy and no target, it comes to slot 2, skips it and takes 6.
    // From the unlisted slot 8 it wraps to slot 4, a friend, and goes on to 2.
    const CycleCase cases[] = {
        {{ENEMY, ENEMY, ENEMY}, -1, 2},    // no target: the second nearest
        {{FRIEND, FRIEND, FRIEND}, -1, 2}, // no enemy: the next one, whatever its side
        {{ENEMY, ENEMY, ENEMY}, 2, 6},     {{ENEMY, ENEMY, ENEMY}, 6, 4}, // wraps to the nearest
        {{ENEMY, FRIEND, ENEMY}, -1, 6}, // with enemies about, friends are skipped
        {{ENEMY, FRIEND, FRIEND}, 4, 4}, // the one enemy stays
        {{FRIEND, ENEMY, FRIEND}, 8, 2}, // an old target out of the list counts as past the end
    };
    for (const CycleCase& c : cases) {
        PutOnScreen(4, 10, c.sides[0], 10, 0, 300);
        PutOnScreen(2, 10, c.sides[1], 20, 0, 500);
        PutOnScreen(6, 10, c.sides[2], 30, 0, 900);
        acShipTarget[0] = int8_t(c.old_target);
        // A running countdown differs from the reset value -1, so the check below can tell a kept
        // lock from a reset one.
        nLockTimer = 5;
        CycleTarget();
        SCOPED_TRACE(testing::Message()
                     << c.sides[0] << c.sides[1] << c.sides[2] << " from " << c.old_target);
        EXPECT_EQ(acShipTarget[0], c.new_target);
        EXPECT_EQ(nLockTimer, c.new_target == c.old_target ? 5 : -1)
            << "a new target resets the lock";
    }
}

TEST_F(Targets, ListSkipsWhatCannotBeTargeted) {
    // Only slots 1 and 8 qualify. Slots 3, 5 and 7 are all nearer than slot 1, so a filter that
    // let one of them through would put it at the head of the list. Slot 8 sits on the last
    // distance accepted.
    PutOnScreen(1, 10, ENEMY, 0, 0, 5000);
    PutOnScreen(2, 10, ENEMY, 0, 0, 12000); // beyond 11999
    PutOnScreen(3, 10, ENEMY, 0, 0, 100);
    aeSpecialManeuver[3] = 9; // out of action
    PutOnScreen(5, 10, ENEMY, 0, 0, 200);
    asObjectScreenX[5] = OFF_SCREEN;
    PutOnScreen(7, 29, ENEMY, 0, 0, 50); // a missile
    PutOnScreen(8, 10, FRIEND, 0, 0, 11999);
    // The start value is neither 0 nor 1, so the check also shows that the call wrote its result.
    int has_enemy = -1;
    ASSERT_EQ(ListTargetableShips(&has_enemy), 2);
    EXPECT_EQ(acCandidateSlot[0], 1);
    EXPECT_EQ(acCandidateSlot[1], 8);
    EXPECT_EQ(has_enemy, 1);
    CycleTarget();
    CycleTarget();
    EXPECT_EQ(acShipTarget[0], 1) << "cycling with an enemy about never lands on the friend";
}

// The stages build on each other: each starts from the target and the screen positions that the
// one before left, so their order can't be changed.
TEST_F(Targets, AutomaticChoice) {
    PutOnScreen(4, 10, FRIEND, 0, 0, 300);
    PutOnScreen(2, 10, ENEMY, 0, 0, 500);
    PutOnScreen(6, 10, ENEMY, 0, 0, 900);
    acShipTarget[0] = 6;
    UpdateAutoTarget();
    EXPECT_EQ(acShipTarget[0], 6) << "an enemy on screen stays the target";
    asObjectScreenX[6] = OFF_SCREEN;
    // The friend in slot 4 is nearer at 300, yet the enemy at 500 is chosen. The timer is set to
    // show that the automatic change of target also resets the lock.
    nLockTimer = 3;
    UpdateAutoTarget();
    EXPECT_EQ(acShipTarget[0], 2) << "replaced by the nearest enemy on screen";
    EXPECT_EQ(nLockTimer, -1);
    asObjectScreenX[2] = OFF_SCREEN;
    bTargetLocked = 1;
    UpdateAutoTarget();
    EXPECT_EQ(acShipTarget[0], 2) << "a held target stays off screen";
    // Being out of action outweighs the hold, which would otherwise keep slot 2 although it is off
    // screen.
    aeSpecialManeuver[2] = 9;
    UpdateAutoTarget();
    EXPECT_EQ(acShipTarget[0], 4) << "a dying target is dropped; only the friend is left";
    EXPECT_EQ(bTargetLocked, 0);
    asObjectScreenX[4] = OFF_SCREEN;
    UpdateAutoTarget();
    EXPECT_EQ(acShipTarget[0], -1);
}

TEST_F(Targets, HeldTargetReleasedByAFailingTracker) {
    PutOnScreen(2, 10, ENEMY, 0, 0, 500);
    acShipTarget[0] = 2;
    bTargetLocked = 1;
    acPlayerComponentDamage[5] = 4; // fails every draw
    // 7 is no multiple of eight, so even a tracker that fails every draw is not asked yet; 8 is
    // one. Only the hold is lost then: slot 2 stays the target because it is still an enemy on
    // screen.
    nDrawnFrames = 7;
    UpdateAutoTarget();
    EXPECT_EQ(bTargetLocked, 1) << "the tracker is tested on every eighth step only";
    nDrawnFrames = 8;
    UpdateAutoTarget();
    EXPECT_EQ(bTargetLocked, 0);
    EXPECT_EQ(acShipTarget[0], 2);
}

TEST_F(Targets, LockStartsOnlyWithAUsableTargetAndMissile) {
    struct Case {
        const char* what;
        int side, x, y, row, damage;
        int16_t timer_before, timer_after;
        bool face_player = false;
    };
    // Rows that must lose the lock start at 12, so the drop to -1 is visible. The circle has a
    // radius of 60 and includes its edge: (60, 0) has a squared distance of 3600, (60, 1) has
    // 3601. The starting count depends on the missile, 32 for Devaziru and 18 for Zodarev.
    const Case cases[] = {
        {"starts a Devaziru lock", ENEMY, 10, 10, DEVAZIRU, 0, -1, 32},
        {"the edge of the circle", ENEMY, 60, 0, DEVAZIRU, 0, -1, 32},
        {"outside the circle", ENEMY, 60, 1, DEVAZIRU, 0, 12, -1},
        {"a friend", FRIEND, 0, 0, DEVAZIRU, 0, 12, -1},
        {"a destroyed tracker", ENEMY, 0, 0, DEVAZIRU, 4, 12, -1},
        {"a missile without lock", ENEMY, 0, 0, VIRA_DF, 0, 12, -1},
        {"a pause counts up", ENEMY, 0, 0, DEVAZIRU, 0, -20, -19},
        {"a heat seeker from behind", ENEMY, 0, 0, ZODAREV, 0, -1, 18},
        {"a heat seeker facing the target", ENEMY, 0, 0, ZODAREV, 0, -1, -1, true},
    };
    for (const Case& c : cases) {
        PutOnScreen(2, 10, c.side, c.x, c.y, 1000);
        // The target flies away from the player unless it faces it.
        if (c.face_player) {
            aShipForwardVector[2] = {0, 0, -256};
        }
        ArmWith(c.row);
        acPlayerComponentDamage[5] = int8_t(c.damage);
        nLockTimer = c.timer_before;
        TrackMissileLock(2);
        EXPECT_EQ(nLockTimer, c.timer_after) << c.what;
    }
    nLockTimer = 7;
    TrackMissileLock(-1);
    EXPECT_EQ(nLockTimer, -1) << "no target";
    // An absent target or missile resets the lock, but a target off screen only freezes it.
    PutOnScreen(2, 10, ENEMY, 0, 0, 1000);
    asObjectScreenX[2] = OFF_SCREEN;
    nLockTimer = 7;
    TrackMissileLock(2);
    EXPECT_EQ(nLockTimer, 7) << "off screen nothing changes";
    nLockTimer = 7;
    nSelectedMissile = -1;
    // The target has to be back on screen, or the timer would stay frozen at 7 and the missing
    // missile would not be noticed.
    asObjectScreenX[2] = 0;
    TrackMissileLock(2);
    EXPECT_EQ(nLockTimer, -1) << "no missile selected";
}

TEST_F(Targets, LockCompletesAndALockMissileFires) {
    PutOnScreen(0, 1, FRIEND, 0, 0, 0);
    // PutOnScreen gave the player a screen position, which is taken away again here.
    asObjectScreenX[0] = OFF_SCREEN;
    PutOnScreen(2, 10, ENEMY, 5, -5, 1000);
    // TrackMissileLock is handed the target's slot, but FireMissile gets only the shooter's, so
    // the player's target must be set as well.
    acShipTarget[0] = 2;
    ArmWith(DEVAZIRU);
    EXPECT_EQ(FireMissile(0), -1) << "no lock yet";
    TrackMissileLock(2);
    ASSERT_EQ(nLockTimer, 32);
    int frames = 0;
    // The call that starts the lock doesn't count down, so 32 more are needed. The bound of 100
    // ends the loop if the countdown ever stalls for good.
    while (nLockTimer > 0 && frames < 100) {
        TrackMissileLock(2);
        ++frames;
    }
    EXPECT_EQ(frames, 32) << "a sound tracker never stalls";
    EXPECT_EQ(nLockTimer, 0);
    EXPECT_EQ(bLockJustMade, 1);
    ASSERT_NE(aVduMessage[1].text, nullptr);
    EXPECT_STREQ(aVduMessage[1].text, "MISSILE LOCKED ");
    TrackMissileLock(2);
    EXPECT_EQ(nLockTimer, 0) << "the lock holds";
    const int16_t missile = FireMissile(0);
    ASSERT_GE(missile, 1);
    EXPECT_EQ(aeObjectClass[missile], CLASS_MISSILE);
    EXPECT_EQ(acShipTarget[missile], 2);
}

// The tracker holds on the last countdown draw, then fails the completion draw.
TEST_F(Targets, LockCompletingWhileTheTrackerFailsIsLostYetShown) {
    const uint32_t seed = SeedHoldThenFail();
    ASSERT_NE(seed, 0u);
    ResetSimRandomForTest();
    StartSimRandom(seed);
    PutOnScreen(2, 10, ENEMY, 0, 0, 1000);
    ArmWith(DEVAZIRU);
    acPlayerComponentDamage[5] = 3;
    // With one frame left, a single call makes both draws: the first lets the timer reach 0, the
    // second fails the finished lock and turns it into a pause.
    nLockTimer = 1;
    TrackMissileLock(2);
    EXPECT_GE(nLockTimer, -40);
    EXPECT_LE(nLockTimer, -10);
    EXPECT_EQ(bLockLostRedraw, 1);
    ASSERT_NE(aVduMessage[1].text, nullptr) << "\"MISSILE LOCKED \" still shows";
    // The pause takes one call per unit: from -25 it takes 24 calls to reach -1, and the call
    // after that starts the new lock at 32.
    EXPECT_STREQ(aVduMessage[1].text, "MISSILE LOCKED ");
    // The pause runs out one frame at a time before a new lock can start.
    const int pause = -1 - nLockTimer;
    // A sound tracker leaves the pause as the only thing that can delay the new lock.
    acPlayerComponentDamage[5] = 0;
    for (int k = 0; k < pause; ++k)
        TrackMissileLock(2);
    EXPECT_EQ(nLockTimer, -1);
    TrackMissileLock(2);
    EXPECT_EQ(nLockTimer, 32);
}

TEST_F(Targets, StalledCountdownWhileTheTrackerFails) {
    PutOnScreen(2, 10, ENEMY, 0, 0, 1000);
    ArmWith(DEVAZIRU);
    // Ten calls from 20 can't reach 0, so no completion or pause gets into the sum. Each call
    // either stalls or takes off one: with 4 stalls the timer ends at 14.
    nLockTimer = 20;
    acPlayerComponentDamage[5] = 3;
    int stalls = 0;
    for (int k = 0; k < 10; ++k) {
        const int16_t before = nLockTimer;
        TrackMissileLock(2);
        stalls += nLockTimer == before;
    }
    EXPECT_GT(stalls, 0);
    EXPECT_EQ(nLockTimer, 20 - (10 - stalls));
}

// The step tracks the lock once per drawn front-view frame, off the recorded sequence.
TEST_F(Targets, StepTracksOncePerDrawnFrameWithoutRecordedDraws) {
    PutOnScreen(2, 10, ENEMY, 0, 0, 1000);
    acShipTarget[0] = 2;
    ArmWith(DEVAZIRU);
    acPlayerComponentDamage[5] = 2; // every countdown frame draws
    // The state is read after the setup, so only draws made by the tracking could change it.
    const uint32_t state = GetSimRandomState();
    nDrawnFrames = 1;
    StepMissileLock();
    EXPECT_EQ(nLockTimer, 32);
    StepMissileLock();
    EXPECT_EQ(nLockTimer, 32) << "no new frame drawn";
    for (int frame = 2; frame <= 6; ++frame) {
        nDrawnFrames = uint16_t(frame);
        StepMissileLock();
    }
    // At this damage some of the five frames may stall, so the exact count is left open.
    EXPECT_LT(nLockTimer, 32);
    EXPECT_EQ(GetSimRandomState(), state);
    eViewMode = VIEW_CHASE;
    const int16_t timer = nLockTimer;
    // A new frame number rules out the once-per-frame limit as the reason for the unchanged timer.
    nDrawnFrames = 7;
    StepMissileLock();
    EXPECT_EQ(nLockTimer, timer) << "the lock is taken through the front view only";
}

} // namespace
