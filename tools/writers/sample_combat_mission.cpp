#include "tools/writers/sample_combat_mission.h"

MissionFileMission sample_mission_gunnery() {
    constexpr int32_t UNIT = 256;
    MissionFileMission m;
    m.sector = "Gunnery Range";
    m.header.fill(-1);
    m.header[0] = 0; // start nav
    m.header[2] = 0; // the player's mission ship
    m.header[11] = 0;

    MissionFileNavPoint& range = m.nav[0];
    range.name = "Range";
    range.type = 1;
    range.z = 0;
    range.radius = 8000;
    range.art_types = {9, -1};
    range.ships[0] = 1;
    m.objectives[0] = {2, 1, "Destroy the Didade"};

    MissionFileShip& player = m.ships[0];
    player.type = 0; // Vuzeda
    player.side = 0;
    player.z = 0;
    player.pilot = 13;
    player.speed = 0;

    // Ahead and in Laser reach, tail on, so the guns meet it squarely from behind.
    MissionFileShip& target = m.ships[1];
    target.type = 9; // Didade
    target.side = 1;
    target.goal = 0;
    target.nav = 0;
    target.z = 1000 * UNIT;
    target.pilot = 0;
    target.speed = 0;

    // Coming up from behind, to end the flight once it reaches the player.
    MissionFileShip& hunter = m.ships[2];
    hunter = target;
    hunter.goal = 2; // attack
    hunter.goal_ship = 0;
    hunter.z = -9000 * UNIT;
    hunter.speed = 30;
    range.ships[1] = 2;
    return m;
}
