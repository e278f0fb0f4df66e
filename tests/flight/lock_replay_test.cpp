// The missile lock is tracked in the step, and its countdown gates the lock missiles, so what it
// draws decides the flight: the outcome must follow the flight's seed alone, as the recorded
// draws do, or a replay parts from its recording whenever the tracker is damaged.
#include "tests/flight/cockpit_fixture.h"

#include "flight/ship_class.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr int ENEMY = 1;
constexpr int DEVAZIRU = 31;
constexpr int TRACKING = 5;

class LockReplay : public CockpitTest {
  protected:
    // The lock's countdown over 60 drawn front-view frames of a damaged tracker, from one flight
    // seed, with the unrecorded generator started from `other_seed`.
    static std::vector<int16_t> Countdown(uint32_t flight_seed, const char* other_seed) {
        setenv("SR1_PRISM_FLIGHT_SEED", other_seed, 1);
        ResetRandomState();
        StartSimRandom(flight_seed);
        PutOnScreen(2, 10, ENEMY, 0, 0, 1000);
        acShipTarget[0] = 2;
        aShipWeapons[0] = {};
        aShipWeapons[0].count = 1;
        aShipWeapons[0].mounts[0] = {DEVAZIRU, 16, 0};
        nSelectedMissile = 0;
        acPlayerComponentDamage[TRACKING] = 3;
        nLockTimer = -1;
        std::vector<int16_t> timers;
        for (int frame = 1; frame <= 60; ++frame) {
            nDrawnFrames = frame;
            StepMissileLock();
            timers.push_back(nLockTimer);
        }
        unsetenv("SR1_PRISM_FLIGHT_SEED");
        return timers;
    }
};

TEST_F(LockReplay, DamagedTrackerFollowsTheFlightSeedAlone) {
    const std::vector<int16_t> a = Countdown(12345, "1");
    const std::vector<int16_t> b = Countdown(12345, "999");
    EXPECT_EQ(a, b) << "the same flight seed, another unrecorded generator";
    // The tracker does fail and stall sometimes (the test would say nothing otherwise).
    int stalls = 0;
    for (size_t i = 1; i < a.size(); ++i)
        stalls += a[i] == a[i - 1] && a[i] > 0;
    EXPECT_GT(stalls, 0);
    EXPECT_NE(Countdown(54321, "1"), a) << "another flight seed, another countdown";
}

} // namespace
