#include "tools/writers/sample_field_missions.h"

#include "tools/writers/sample_missions.h"

namespace {

constexpr int32_t UNIT = 256; // 8.8
constexpr int16_t VUZEDA = 0, CARRIER = 8, ASTEROIDS = 22, MINES = 23;
constexpr int16_t PLAYER_PILOT = 13;
constexpr int16_t GOAL_PATROL = 0;
// A field ship's speed is its radius less 3000, its pilot code the count the mission gives.
constexpr int16_t FIELD_RADIUS_BASE = 3000;
constexpr int16_t FIELD_OBJECTS = 12;

MissionFileNavPoint Area(const char* name, int32_t z, int16_t radius, std::array<int16_t, 2> art,
                         std::initializer_list<int16_t> ships) {
    MissionFileNavPoint nav;
    nav.name = name;
    nav.type = 1;
    nav.z = z * UNIT;
    nav.radius = radius;
    nav.art_types = art;
    size_t i = 0;
    for (int16_t ship : ships)
        nav.ships[i++] = ship;
    return nav;
}

MissionFileShip Field(int16_t type, uint8_t nav, int32_t z, int16_t radius) {
    return sample_mission_ship(type, 2, GOAL_PATROL, -1, nav, 0, 0, z, FIELD_OBJECTS,
                               int16_t(radius - FIELD_RADIUS_BASE));
}

// The carrier at nav 0 and the player beside it, alone, heading for nav 1.
MissionFileMission FromTheCarrier(const char* sector) {
    MissionFileMission m;
    m.sector = sector;
    m.header.fill(-1);
    m.header[0] = 0; // start nav
    m.header[1] = 1; // home base
    m.header[2] = 0; // the player's mission ship
    m.header[11] = 0;
    MissionFileShip player =
        sample_mission_ship(VUZEDA, 0, GOAL_PATROL, -1, 0, 0, 0, 3000, PLAYER_PILOT, 30);
    player.formation = 0;
    m.ships[0] = player;
    m.ships[1] = sample_mission_ship(CARRIER, 0, GOAL_PATROL, -1, 0, 0, 0, 0, 0, 0);
    return m;
}

} // namespace

MissionFileMission sample_mission_mine_field() {
    MissionFileMission m = FromTheCarrier("Vozira Narrows");
    m.nav[0] = Area("Carrier", 0, 5000, {CARRIER, -1}, {1});
    m.nav[1] = Area("Minefield", SAMPLE_MINE_FIELD_Z, 6000, {-1, -1}, {2});
    m.ships[2] = Field(MINES, 1, 0, SAMPLE_MINE_FIELD_RADIUS);
    m.objectives[0] = {0, 1, "Survey the mine field"};
    m.objectives[1] = {0, 0, "Return to the carrier"};
    return m;
}

MissionFileMission sample_mission_asteroid_field() {
    MissionFileMission m = FromTheCarrier("Zevari Belt");
    // The nav point that holds the field loads the rocks' art.
    m.nav[0] = Area("Carrier", 0, 5000, {CARRIER, ASTEROIDS}, {1, 2});
    m.nav[1] = Area("Beacon", SAMPLE_FIELD_BEACON_Z, 5000, {-1, -1}, {});
    m.ships[2] = Field(ASTEROIDS, 0, SAMPLE_ASTEROID_FIELD_Z, SAMPLE_ASTEROID_FIELD_RADIUS);
    m.objectives[0] = {0, 1, "Reach the beacon beyond the rocks"};
    m.objectives[1] = {0, 0, "Return to the carrier"};
    return m;
}
