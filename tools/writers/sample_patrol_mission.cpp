#include "tools/writers/sample_patrol_mission.h"

#include "tools/writers/sample_missions.h"

namespace {

constexpr int32_t UNIT = 256; // 8.8
constexpr int16_t VUZEDA = 0, CARRIER = 8, DIDADE = 9;
constexpr int16_t PLAYER_PILOT = 13;
constexpr int16_t WINGMAN_PILOT = 5 + SAMPLE_PATROL_WINGMAN_FACE;
constexpr int16_t GOAL_PATROL = 0, GOAL_ATTACK = 2;

MissionFileShip Ship(int16_t type, int16_t side, int16_t goal, int8_t goal_ship, uint8_t nav,
                     int32_t x, int32_t z, int16_t pilot, int16_t speed) {
    return sample_mission_ship(type, side, goal, goal_ship, nav, x, 0, z, pilot, speed);
}

} // namespace

MissionFileMission sample_mission_nav_patrol() {
    MissionFileMission m;
    m.sector = "Vezira Beacon";
    m.header.fill(-1);
    m.header[0] = 0; // start nav
    m.header[1] = 1; // home base
    m.header[2] = 0; // the player's mission ship
    m.header[3] = 2; // the wingman
    m.header[11] = 0;

    MissionFileNavPoint& carrier = m.nav[0];
    carrier.name = "Carrier";
    carrier.type = 1;
    carrier.radius = 4000;
    carrier.art_types = {CARRIER, -1};
    carrier.ships[0] = 1;
    // 3000 units ahead of the player's start; entering it brings the raiders in.
    MissionFileNavPoint& alpha = m.nav[1];
    alpha.name = "Alpha";
    alpha.type = 1;
    alpha.z = 6000 * UNIT;
    alpha.radius = 2500;
    alpha.art_types = {DIDADE, -1};
    alpha.ships[0] = 3;
    alpha.ships[1] = 4;
    MissionFileNavPoint& decoy = m.nav[2];
    decoy.name = "Decoy";
    decoy.type = 1;
    decoy.x = 20000 * UNIT;
    decoy.z = 20000 * UNIT;
    decoy.radius = 1000;

    m.objectives[0] = {0, 1, "?Investigate the contact at Alpha"};
    m.objectives[1] = {0, 2, ".Decoy beacon"};
    m.objectives[2] = {4, 3, "Destroy the raiders"};
    m.objectives[3] = {0, 0, "Return to the carrier"};

    MissionFileShip player = Ship(VUZEDA, 0, GOAL_PATROL, -1, 0, 0, 3000, PLAYER_PILOT, 30);
    player.formation = 0;
    m.ships[0] = player;
    m.ships[1] = Ship(CARRIER, 0, GOAL_PATROL, -1, 0, 0, 0, 0, 0);
    // The wingman patrols on its own until told to form up.
    m.ships[2] = Ship(VUZEDA, 0, GOAL_PATROL, -1, 0, -750, 3000, WINGMAN_PILOT, 30);
    // Two raiders beyond Alpha, coming head on for the player.
    MissionFileShip raider = Ship(DIDADE, 1, GOAL_ATTACK, 0, 1, 0, 5000, 2, 30);
    raider.yaw = 180;
    m.ships[3] = raider;
    raider.x = 1000 * UNIT;
    raider.pilot = 1;
    m.ships[4] = raider;
    return m;
}

std::string sample_longest_speech_line() {
    std::string line =
        "$C, this is a very long call that fills every byte the line may hold, over!";
    while (line.size() < 80)
        line.insert(line.size() - 1, "!");
    return line;
}
