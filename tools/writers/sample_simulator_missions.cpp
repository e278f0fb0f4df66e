#include "tools/writers/sample_simulator_missions.h"

#include "tools/writers/sample_missions.h"

#include <cstdio>

namespace {

constexpr int16_t VUZEDA = 0, PLAYER_PILOT = 13, SIDE_OURS = 0, SIDE_ENEMY = 1, GOAL_ATTACK = 2;
constexpr uint8_t WAVE_FIRST_TYPE = 2;

} // namespace

int sample_simulator_waves(int stage) {
    return stage < 2 ? 2 : 3;
}

MissionFileMission sample_simulator_mission(int stage) {
    MissionFileMission m;
    char sector[40];
    std::snprintf(sector, sizeof sector, "Training Stage %d", stage + 1);
    m.sector = sector;
    m.header.fill(-1);
    m.header[0] = 0; // the arena
    m.header[2] = 0; // the player's ship
    m.header[11] = 0;
    m.objectives[0] = {0, 0, "Destroy every wave"};

    m.ships[0] = sample_mission_ship(VUZEDA, SIDE_OURS, 0, -1, 0, 0, 0, 0, PLAYER_PILOT, 30);
    const int16_t enemy = int16_t(SAMPLE_SIMULATOR_FIRST_ENEMY + stage);
    int ship = 1;
    // Wave w (from 1) is record w - 1: the arena itself for the first, then records of type w.
    for (int w = 1; w <= sample_simulator_waves(stage); ++w) {
        MissionFileNavPoint& nav = m.nav[size_t(w - 1)];
        char name[16];
        std::snprintf(name, sizeof name, w == 1 ? "Arena" : ".Wave %d", w);
        nav.name = name;
        nav.type = uint8_t(w == 1 ? WAVE_FIRST_TYPE : w);
        nav.radius = 20000;
        nav.art_types = {enemy, -1};
        // One more fighter per wave, coming head on from 5000 units ahead.
        for (int k = 0; k < w && ship < 32; ++k, ++ship) {
            MissionFileShip raider =
                sample_mission_ship(enemy, SIDE_ENEMY, GOAL_ATTACK, 0, 0, (k - w / 2) * 1200, 0,
                                    5000 + 500 * w, int16_t(1 + (k + w) % 4), 25);
            raider.yaw = 180;
            m.ships[size_t(ship)] = raider;
            nav.ships[size_t(k)] = int16_t(ship);
        }
    }
    return m;
}
