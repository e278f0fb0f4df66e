// The flight's answers to the music and effect front end: the player's plight, the mission's
// goal and the objects' places, read from the flight's tables.
#include "flight/flight_hooks.h"

#include "audio/audio_services.h"
#include "flight/ai_ship_state.h"
#include "flight/fixed_math.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/simulator.h"

namespace {

template <typename T, int N> int Entry(const T (&table)[N], int slot, int empty) {
    return slot >= 0 && slot < N ? int(table[slot]) : empty;
}

int32_t FlyByDot(int slot) {
    if (!IsObjectSlot(slot)) return 0x7FFFFFFF;
    FixedVector ahead, predicted, d1, d2;
    VecScale(aShipVelocity[slot], 5120, ahead); // 20 steps on
    VecAdd(aShipPosition[slot], ahead, predicted);
    VecSub(predicted, aShipPosition[CAMERA_SLOT], d1);
    VecSub(aShipPosition[slot], aShipPosition[CAMERA_SLOT], d2);
    return VecDot(d1, d2);
}

int32_t SoundPlacement(int slot, int32_t* right_dot) {
    *right_dot = 0;
    if (!IsObjectSlot(slot)) return 0;
    FixedVector d;
    VecDelta(aShipPosition[CAMERA_SLOT], aShipPosition[slot], d);
    const int32_t distance = VecLength(d);
    VecNormalize(d);
    *right_dot = VecDot(d, aShipRightVector[CAMERA_SLOT]);
    return distance;
}

} // namespace

FlightAudioHooks FlightAudioAnswers() {
    FlightAudioHooks hooks;
    hooks.simulator_mode = [] { return int(bSimulatorMode); };
    hooks.space_frame = [] { return int(nSpaceFrame); };
    hooks.is_target_of_missile = IsTargetOfMissile;
    hooks.find_enemy_on_tail = FindEnemyOnTail;
    hooks.is_on_player_target_tail = IsOnPlayerTargetTail;
    hooks.rate_player_damage = [] { return int(RatePlayerDamage()); };
    hooks.check_enemy_presence = CheckEnemyPresence;
    hooks.ship_goal = [](int slot) { return Entry(aeShipGoal, slot, 0); };
    hooks.ship_goal_ship = [](int slot) { return Entry(asShipGoalShip, slot, -1); };
    hooks.is_ship_goal_met = IsShipGoalMet;
    hooks.heading_home = [] {
        return int(cCurrentNavPoint >= 0 && cCurrentNavPoint < NAV_POINT_ENTRIES &&
                   aNavPoint[cCurrentNavPoint].kind == 1);
    };
    hooks.ship_side = [](int slot) { return Entry(aeShipSide, slot, -1); };
    // The pilot code as a byte: 255 is a ship without a named pilot.
    hooks.ship_pilot = [](int slot) { return Entry(acShipPilot, slot, -1) & 0xFF; };
    hooks.ship_mission_ship = [](int slot) { return Entry(asShipMissionShip, slot, -1); };
    hooks.wingman_slot = [] { return int(nWingmanSlot); };
    hooks.random_between = [](int lo, int hi) {
        return int(RandomBetween(int16_t(lo), int16_t(hi)));
    };
    hooks.object_class = [](int slot) { return Entry(aeObjectClass, slot, 0); };
    hooks.object_distance = [](int slot) { return Entry(anObjectDistance, slot, 0); };
    hooks.object_last_distance = [](int slot) { return Entry(anObjectLastDistance, slot, 0); };
    hooks.object_screen_x = [](int slot) { return Entry(asObjectScreenX, slot, -32767); };
    hooks.fly_by_dot = FlyByDot;
    hooks.sound_placement = SoundPlacement;
    return hooks;
}
