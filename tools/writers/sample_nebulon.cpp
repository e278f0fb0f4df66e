#include "tools/writers/sample_nebulon.h"

#include "tools/writers/nbl_writers.h"

#include <cstdio>
#include <cstring>

namespace {

void Name(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text);
}

NblMissionShip Ship(int ship_class, int side, int nav, int pilot, int leader, int formation,
                    int position, int orders) {
    NblMissionShip s;
    s.ship_class = ship_class;
    s.side = side;
    s.nav = int8_t(nav);
    s.pilot = pilot;
    s.leader = int8_t(leader);
    s.formation = int8_t(formation);
    s.formation_position = int8_t(position);
    s.orders = orders;
    s.speed = 250;
    return s;
}

} // namespace

NblMission sample_nbl_mission(int index) {
    NblMission m;
    for (int16_t& w : m.header) w = -1;
    m.header[0] = 0;  // launch from the carrier's nav point
    m.header[1] = 5;  // the carrier
    m.header[2] = 0;  // the player
    m.header[3] = 1;  // and two wingmen
    m.header[4] = 2;
    m.header[11] = 0;
    const char* navs[] = {"Tarsis Deck", "Nav 1", index ? "Cinder Belt" : "Ambush Point", "Nav 3"};
    for (int i = 0; i < NBL_MISSION_NAVS; ++i) {
        NblNavPoint& v = m.nav[i];
        Name(v.name, sizeof v.name, i < 4 ? navs[i] : ".unused");
        v.type = int8_t(i < 4 ? (i == 0 ? 1 : 0) : -1);
        v.position[0] = i * 40000 * (index ? -1 : 1);
        v.position[1] = i * 5000;
        v.position[2] = i * 60000;
        v.radius = int16_t(i < 4 ? 3000 : 0);
        for (auto& t : v.trigger) t[0] = t[1] = 0xFF;
        v.object_type[0] = v.object_type[1] = -1;
        for (int16_t& s : v.ships) s = -1;
    }
    m.nav[0].trigger[0][0] = 0;
    m.nav[0].trigger[0][1] = 1; // leaving the deck opens Nav 1
    m.nav[0].ships[0] = 0;
    m.nav[0].ships[1] = 1;
    m.nav[0].ships[2] = 2;
    m.nav[0].ships[3] = 5;
    m.nav[2].ships[0] = 10;
    m.nav[2].ships[1] = 11;
    m.nav[2].ships[2] = 12;
    m.nav[2].object_type[0] = 9;
    m.ship[0] = Ship(0, 0, 0, 13, -1, 0, 0, 0);
    m.ship[1] = Ship(0, 0, 0, 5, 0, 0, 1, 1);
    m.ship[2] = Ship(1, 0, 0, 6, 0, 0, 2, 1);
    m.ship[5] = Ship(8, 0, 0, 0, -1, -1, 0, -1);
    m.ship[5].speed = 0;
    m.ship[0].offset[2] = 900; // off the carrier's bow
    m.ship[1].offset[0] = -300;
    m.ship[2].offset[0] = 300;
    const int raider = index ? 10 : 9;
    m.ship[10] = Ship(raider, 1, 2, 14, -1, 1, 0, 1);
    m.ship[11] = Ship(raider, 1, 2, 2, 10, 1, 1, 1);
    m.ship[12] = Ship(raider, 1, 2, 1, 10, 1, 2, 1);
    m.ship[10].yaw = int16_t(index ? -16384 : 16384);
    m.objective[0] = {0, 1, {}};
    Name(m.objective[0].text, 61, "Fly to Nav 1");
    m.objective[1] = {1, 10, {}};
    Name(m.objective[1].text, 61, index ? "Clear the belt of raiders" : "Destroy the raiding wing");
    m.objective[2] = {0, 0, {}};
    Name(m.objective[2].text, 61, "Return to the Tarsis");
    for (int i = 3; i < NBL_MISSION_OBJECTIVES; ++i) m.objective[i] = {-1, 0, {}};
    Name(m.sector_name, 40, index ? "Cinder Reach" : "Ombra Gate");
    Name(m.system_name, 40, "Vessari System");
    return m;
}
