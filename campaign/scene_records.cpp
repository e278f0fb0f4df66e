/*
 * Builds the ship and nav point records of the intro, victory and retreat scenes from constants
 * and writes them into the mission tables. A ship names its nav point by number and the nav point
 * lists that ship's record number, so a ship added or moved has to be changed in both tables.
 * Positions are given in whole units and turned into fixed point on the way in. Whole records are
 * replaced, so a repeated call brings back the starting state.
 */
#include "campaign/scene_records.h"

#include "flight/ai_orders.h"
#include "flight/mission.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr int32_t UNIT = 256; // 8.8
constexpr int32_t VUZEDA = 0, CARRIER = TYPE_HOME_CARRIER, DIDADE = 9;
constexpr int32_t SIDE_OURS = 0, SIDE_THEIRS = 1;

// Fields not set here are zero from the value initialisation; leader and formation need their -1
// written out, or they would read as number 0.
MissionShip Ship(int32_t type, int32_t side, int32_t goal, int8_t goal_ship, int nav, int32_t x,
                 int32_t z, int16_t yaw, int16_t speed, int32_t pilot) {
    MissionShip ship{};
    ship.type = type;
    ship.side = side;
    ship.goal = goal;
    ship.goal_ship = goal_ship;
    ship.nav = uint8_t(nav);
    // A z of 900 is stored as 900 * 256 = 230400.
    ship.offset = {x * UNIT, 0, z * UNIT};
    ship.yaw = yaw;
    ship.speed = speed;
    ship.pilot = pilot;
    ship.leader = -1;
    ship.formation = -1;
    return ship;
}

MissionNavPoint Nav(int32_t x, int32_t z, int32_t art0, int32_t art1,
                    std::initializer_list<int16_t> ships) {
    MissionNavPoint nav{};
    std::strcpy(nav.name, ".Scene"); // '.' hides it from the nav computer
    nav.type = 0;
    nav.position = {x * UNIT, 0, z * UNIT};
    nav.radius = 0;
    for (auto& trigger : nav.trigger)
        trigger[0] = trigger[1] = NAV_TRIGGER_EMPTY;
    nav.art_type[0] = art0;
    nav.art_type[1] = art1;
    // Slots past the list keep this -1: {36, 37} fills two and leaves the rest empty. The copy
    // below has no bound, so a list must fit nav.ships.
    for (int16_t& s : nav.ships)
        s = -1;
    int i = 0;
    for (int16_t s : ships)
        nav.ships[i++] = s;
    return nav;
}

} // namespace

void InstallSceneRecords() {
    MissionShip* s = aMissionShip;
    // The intro: the carrier with its patrol passing the camera, then two fighters by the
    // asteroid field.
    s[32] = Ship(CARRIER, SIDE_OURS, GOAL_PATROL, -1, SCENE_NAV_INTRO, 0, 0, 0, 5, 0);
    s[33] = Ship(VUZEDA, SIDE_OURS, GOAL_PATROL, -1, SCENE_NAV_INTRO, -600, 900, 0, 30, 1);
    s[34] = Ship(VUZEDA, SIDE_OURS, GOAL_PATROL, -1, SCENE_NAV_INTRO, 600, 900, 0, 30, 2);
    s[35] = Ship(VUZEDA, SIDE_OURS, GOAL_PATROL, -1, SCENE_NAV_INTRO, 0, 1500, 0, 30, 3);
    s[36] = Ship(VUZEDA, SIDE_OURS, GOAL_PATROL, -1, SCENE_NAV_INTRO_FIELD, -400, 2000, 0, 30, 1);
    s[37] = Ship(VUZEDA, SIDE_OURS, GOAL_PATROL, -1, SCENE_NAV_INTRO_FIELD, 400, 2000, 0, 30, 2);
    // The victory: the carrier at the centre, its fighters running down the last enemies.
    s[38] = Ship(CARRIER, SIDE_OURS, GOAL_PATROL, -1, SCENE_NAV_VICTORY, 0, 0, 0, 0, 0);
    // Records 39 and 41 attack each other, as do 40 and 42: renumbering one means changing its
    // opponent's goal_ship too.
    s[39] = Ship(DIDADE, SIDE_THEIRS, GOAL_ATTACK, 41, SCENE_NAV_VICTORY, -800, 2500, 180, 30, 1);
    s[40] = Ship(DIDADE, SIDE_THEIRS, GOAL_ATTACK, 42, SCENE_NAV_VICTORY, 800, 2600, 180, 30, 1);
    s[41] = Ship(VUZEDA, SIDE_OURS, GOAL_ATTACK, 39, SCENE_NAV_VICTORY, -500, 800, 0, 30, 3);
    s[42] = Ship(VUZEDA, SIDE_OURS, GOAL_ATTACK, 40, SCENE_NAV_VICTORY, 500, 800, 0, 30, 3);
    // The retreat: the carrier running, two enemy fighters on its tail.
    s[43] = Ship(CARRIER, SIDE_OURS, GOAL_PATROL, -1, SCENE_NAV_RETREAT, 0, 3000, 0, 10, 0);
    s[44] = Ship(DIDADE, SIDE_THEIRS, GOAL_ATTACK, 43, SCENE_NAV_RETREAT, -700, 1200, 0, 30, 2);
    s[45] = Ship(DIDADE, SIDE_THEIRS, GOAL_ATTACK, 43, SCENE_NAV_RETREAT, 700, 1000, 0, 30, 2);
    // A script pointer set earlier would otherwise stay attached to the new ships.
    for (int i = MISSION_SHIPS; i < MISSION_SHIP_RECORDS; ++i)
        apMissionShipScript[i] = nullptr;

    MissionNavPoint* n = aMissionNavPoint;
    n[SCENE_NAV_INTRO] = Nav(0, 0, CARRIER, VUZEDA, {32, 33, 34, 35});
    n[SCENE_NAV_INTRO_FIELD] = Nav(0, 20000, VUZEDA, -1, {36, 37});
    n[SCENE_NAV_VICTORY] = Nav(0, 0, CARRIER, DIDADE, {38, 39, 40, 41, 42});
    n[SCENE_NAV_RETREAT] = Nav(0, 0, CARRIER, DIDADE, {43, 44, 45});
}
