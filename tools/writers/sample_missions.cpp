#include "tools/writers/sample_missions.h"

#include "tools/writers/sample_art.h"
#include "tools/writers/sample_combat_mission.h"
#include "tools/writers/sample_field_missions.h"
#include "tools/writers/sample_flight_art.h"
#include "tools/writers/sample_patrol_mission.h"
#include "tools/writers/sample_simulator_missions.h"

#include <cstdio>

namespace {

constexpr int32_t UNIT = 256; // 8.8

// Ship types and codes the missions use.
constexpr int16_t VUZEDA = 0, VODIRAZ = 5, CARRIER = 8, DIDADE = 9, ZURIRAZ = 14, ASTEROIDS = 22;
constexpr int16_t PLAYER_PILOT = 13;
// A squadron pilot (code 1) who breaks formation to fight as soon as it has asked to.
constexpr int16_t FIRST_SORTIE_WINGMAN = 6;
constexpr int16_t SIDE_OURS = 0, SIDE_ENEMY = 1;
constexpr int16_t GOAL_PATROL = 0, GOAL_ESCORT = 1, GOAL_ATTACK = 2, GOAL_GUARD = 3, GOAL_WING = 4,
                  GOAL_LEAVE = 5, GOAL_ROUTE_STOP = 6, GOAL_JUMP_IN = 7, GOAL_JOIN_GUARD = 9,
                  GOAL_ROUTE = 10;

MissionFileNavPoint Nav(const char* name, uint8_t type, int32_t x, int32_t z, int16_t radius,
                        std::array<int16_t, 2> art, std::initializer_list<int16_t> ships) {
    MissionFileNavPoint nav;
    nav.name = name;
    nav.type = type;
    nav.x = x * UNIT;
    nav.z = z * UNIT;
    nav.radius = radius;
    nav.art_types = art;
    size_t i = 0;
    for (int16_t ship : ships)
        nav.ships[i++] = ship;
    return nav;
}

MissionFileShip Ship(int16_t type, int16_t side, int16_t goal, int8_t goal_ship, uint8_t nav,
                     int32_t x, int32_t y, int32_t z, int16_t pilot, int16_t speed) {
    return sample_mission_ship(type, side, goal, goal_ship, nav, x, y, z, pilot, speed);
}

MissionFileShip InFormation(MissionFileShip ship, int8_t leader, int8_t formation, uint8_t spot) {
    ship.leader = leader;
    ship.formation = formation;
    ship.spot = spot;
    return ship;
}

void SetHeader(MissionFileMission& mission, int16_t start_nav, int16_t home, int16_t player,
               int16_t wingman) {
    mission.header.fill(-1);
    mission.header[0] = start_nav;
    mission.header[1] = home;
    mission.header[2] = player;
    mission.header[3] = wingman;
    mission.header[11] = 0;
}

} // namespace

MissionFileShip sample_mission_ship(int16_t type, int16_t side, int16_t goal, int8_t goal_ship, uint8_t nav,
                                    int32_t x, int32_t y, int32_t z, int16_t pilot, int16_t speed) {
    MissionFileShip ship;
    ship.type = type;
    ship.side = side;
    ship.goal = goal;
    ship.goal_ship = goal_ship;
    ship.nav = nav;
    ship.x = x * UNIT;
    ship.y = y * UNIT;
    ship.z = z * UNIT;
    ship.pilot = pilot;
    ship.speed = speed;
    return ship;
}

MissionFileMission sample_mission_patrol() {
    // The campaign's first sortie: a fight a new pilot can win. A green raider meets the
    // flight of three at Nav 1: the wingman breaks to help once it has asked, the escort turns
    // on the raider when it attacks. Nav 2 and the way home are clear, so the autopilot takes
    // the pilot back to the carrier once the raider is down.
    MissionFileMission m;
    m.sector = "Dezorv Sector";
    SetHeader(m, 0, 1, 0, 2);
    m.nav[0] = Nav("Carrier", 1, 0, 0, 5000, {CARRIER, -1}, {1});
    m.nav[1] = Nav("Nav 1", 1, 0, 30000, 6000, {DIDADE, -1}, {3});
    m.nav[1].triggers[0] = {1, 2}; // reaching nav 1 makes nav 2 a point to arrive at
    m.nav[2] = Nav("Nav 2", 0, 20000, 30000, 6000, {-1, -1}, {});

    m.objectives[0] = {0, 1, "Patrol Nav 1"};
    m.objectives[1] = {4, 3, "Destroy the raider"};
    m.objectives[2] = {0, 2, "Sweep Nav 2"};
    m.objectives[3] = {0, 0, "Return to the carrier"};

    m.ships[0] = InFormation(
        Ship(VUZEDA, SIDE_OURS, GOAL_PATROL, -1, 0, 0, 0, 3000, PLAYER_PILOT, 30), -1, 0, 0);
    m.ships[1] = Ship(CARRIER, SIDE_OURS, GOAL_PATROL, -1, 0, 0, 0, 0, 0, 0);
    m.ships[2] = InFormation(
        Ship(VUZEDA, SIDE_OURS, GOAL_WING, 0, 0, -750, 0, 3000, FIRST_SORTIE_WINGMAN, 30), 0, 0,
        1);
    // A second ship of the flight, escorting the player: it turns on whatever attacks the
    // player.
    m.header[4] = 4;
    m.ships[4] = InFormation(
        Ship(VUZEDA, SIDE_OURS, GOAL_ESCORT, 0, 0, 750, 0, 3000, 2, 30), 0, 0, 2);
    // A raider of the lowest skill coming head on.
    MissionFileShip raider = Ship(DIDADE, SIDE_ENEMY, GOAL_ATTACK, 0, 1, 0, 0, 2000, 0, 30);
    raider.yaw = 180;
    m.ships[3] = raider;
    return m;
}

MissionFileMission sample_mission_escort() {
    MissionFileMission m;
    m.sector = "Vaziro Reach";
    SetHeader(m, 0, 1, 0, 2);
    m.nav[0] = Nav("Carrier", 1, 0, 0, 5000, {CARRIER, -1}, {1});
    m.nav[1] = Nav("Rendezvous", 1, -10000, 25000, 6000, {VODIRAZ, ASTEROIDS}, {3, 4});
    m.nav[2] = Nav("Jump Point", 1, -10000, 55000, 8000, {DIDADE, ZURIRAZ}, {5, 6, 7, 8});

    m.objectives[0] = {0, 1, "Meet the Vodiraz at the rendezvous"};
    m.objectives[1] = {1, 3, "Escort the Vodiraz to the jump point"};
    m.objectives[2] = {0, 2, "?Clear the jump point"};
    m.objectives[3] = {0, 0, "Return to the carrier"};

    m.ships[0] = InFormation(
        Ship(VUZEDA, SIDE_OURS, GOAL_PATROL, 3, 0, 0, 0, 3000, PLAYER_PILOT, 30), -1, 0, 0);
    m.ships[1] = Ship(CARRIER, SIDE_OURS, GOAL_PATROL, -1, 0, 0, 0, 0, 0, 0);
    m.ships[2] =
        InFormation(Ship(VUZEDA, SIDE_OURS, GOAL_WING, 0, 0, 750, 0, 3000, 6, 30), 0, 0, 2);
    // The Vodiraz flies its route to the jump point and stops there.
    m.ships[3] = Ship(VODIRAZ, SIDE_OURS, GOAL_ROUTE_STOP, 2, 1, 0, 0, 1500, 2, 10);
    // An asteroid field of radius 4000 (four rocks in the record) west of the rendezvous, its
    // edge (the radius and the entry margin) clear of the meeting, of the way in from the carrier
    // and of the Vodiraz's route north: the autopilot must not leave a new pilot among the rocks.
    m.ships[4] = Ship(ASTEROIDS, 2, 0, -1, 1, -12000, 0, 0, 4, 4000 - 3000);
    MissionFileShip guard = Ship(DIDADE, SIDE_ENEMY, GOAL_ATTACK, 3, 2, 0, 0, -2000, 2, 25);
    m.ships[5] = InFormation(guard, -1, 4, 0);
    m.ships[6] = InFormation(guard, 5, 4, 1);
    // An ambush held back until the AI lets it jump in.
    m.ships[7] = Ship(DIDADE, SIDE_ENEMY, GOAL_JUMP_IN, -1, 2, -3000, 0, 0, 4, 30);
    m.ships[8] = Ship(ZURIRAZ, SIDE_ENEMY, GOAL_PATROL, 2, 2, 2000, -400, 2000, 1, 10);
    return m;
}

MissionFileMission sample_mission_convoy() {
    MissionFileMission m;
    m.sector = "Ravezi Lanes";
    SetHeader(m, 0, 1, 0, 2);
    m.nav[0] = Nav("Convoy", 1, 0, 0, 8000, {VODIRAZ, DIDADE}, {3, 4, 5, 6, 7, 8, 9});
    m.nav[1] = Nav("Carrier", 1, 0, -30000, 5000, {CARRIER, -1}, {1});

    m.objectives[0] = {1, 3, "Guard the Vodiraz"};
    m.objectives[1] = {0, 1, "Return to the carrier"};

    m.ships[0] = InFormation(
        Ship(VUZEDA, SIDE_OURS, GOAL_PATROL, -1, 0, 0, 0, -4000, PLAYER_PILOT, 30), -1, 0, 0);
    m.ships[1] = Ship(CARRIER, SIDE_OURS, GOAL_PATROL, -1, 1, 0, 0, 0, 0, 0);
    m.ships[2] =
        InFormation(Ship(VUZEDA, SIDE_OURS, GOAL_WING, 0, 0, 750, 0, -4000, 5, 30), 0, 0, 1);
    // The Vodiraz, an escort beside it, a guard circling it and a late fighter joining it.
    m.ships[3] = Ship(VODIRAZ, SIDE_OURS, GOAL_PATROL, -1, 0, 0, 0, 0, 2, 10);
    m.ships[4] = Ship(VUZEDA, SIDE_OURS, GOAL_ESCORT, 3, 0, 1500, 0, 0, 2, 20);
    m.ships[5] = Ship(VUZEDA, SIDE_OURS, GOAL_GUARD, 3, 0, -2500, 500, 1000, 3, 20);
    m.ships[6] = Ship(VUZEDA, SIDE_OURS, GOAL_JOIN_GUARD, 3, 0, -6000, 0, -6000, 1, 30);
    // A pair going for the Vodiraz, the wingman following its leader, and one going for the
    // player.
    MissionFileShip raider = Ship(DIDADE, SIDE_ENEMY, GOAL_ATTACK, 3, 0, 0, 0, 9000, 2, 30);
    raider.yaw = 180;
    m.ships[7] = InFormation(raider, -1, 3, 0);
    MissionFileShip wing = raider;
    wing.goal = GOAL_WING;
    wing.pilot = 1;
    m.ships[8] = InFormation(wing, 7, 3, 1);
    MissionFileShip hunter = Ship(DIDADE, SIDE_ENEMY, GOAL_ATTACK, 0, 0, 3000, 0, 1000, 3, 30);
    hunter.yaw = 225;
    m.ships[9] = hunter;
    return m;
}

MissionFileMission sample_mission_sweep() {
    MissionFileMission m;
    m.sector = "Dovari Drift";
    SetHeader(m, 0, 1, 0, 2);
    m.nav[0] = Nav("Start", 1, 0, 0, 8000, {DIDADE, -1}, {3, 4, 5, 6, 7});
    m.nav[1] = Nav("Nav 1", 0, 0, 25000, 6000, {-1, -1}, {});
    m.nav[2] = Nav("Carrier", 1, 0, -25000, 5000, {CARRIER, -1}, {1});

    m.objectives[0] = {0, 1, "Sweep Nav 1"};
    m.objectives[1] = {0, 2, "Return to the carrier"};

    m.ships[0] = InFormation(Ship(VUZEDA, SIDE_OURS, GOAL_PATROL, -1, 0, 0, 0, 0, PLAYER_PILOT, 30),
                             -1, 0, 0);
    m.ships[1] = Ship(CARRIER, SIDE_OURS, GOAL_PATROL, -1, 2, 0, 0, 0, 0, 0);
    m.ships[2] = InFormation(Ship(VUZEDA, SIDE_OURS, GOAL_WING, 0, 0, -750, 0, 0, 5, 30), 0, 0, 1);
    // A friendly fighter flying the route ahead of the player.
    m.ships[3] = Ship(VUZEDA, SIDE_OURS, GOAL_ROUTE, -1, 0, 1500, 0, 1500, 3, 30);
    // A fighter leaving the area with its wingman in formation, one on its route to nav 1,
    // and a patrol that turns on the player.
    MissionFileShip runner = Ship(DIDADE, SIDE_ENEMY, GOAL_LEAVE, -1, 0, 0, 0, 7000, 1, 30);
    m.ships[4] = InFormation(runner, -1, 1, 0);
    MissionFileShip follower = runner;
    follower.goal = GOAL_WING;
    m.ships[5] = InFormation(follower, 4, 1, 1);
    m.ships[6] = Ship(DIDADE, SIDE_ENEMY, GOAL_ROUTE, 1, 0, -5000, 0, 5000, 2, 30);
    MissionFileShip patrol = Ship(DIDADE, SIDE_ENEMY, GOAL_PATROL, -1, 0, 4000, 0, 9000, 4, 30);
    patrol.yaw = 180;
    m.ships[7] = patrol;
    return m;
}

MissionFileMission sample_mission_picket() {
    MissionFileMission m;
    m.sector = "Ozira Rim";
    SetHeader(m, 0, 1, 0, 2);
    m.nav[0] = Nav("Carrier", 1, 0, 0, 5000, {CARRIER, -1}, {1});
    m.nav[1] = Nav("Picket", 1, 15000, 20000, 6000, {DIDADE, -1}, {3, 4});

    m.objectives[0] = {0, 1, "Clear the picket line"};
    m.objectives[1] = {0, 0, "Return to the carrier"};

    m.ships[0] = InFormation(
        Ship(VUZEDA, SIDE_OURS, GOAL_PATROL, -1, 0, 0, 0, 3000, PLAYER_PILOT, 30), -1, 0, 0);
    m.ships[1] = Ship(CARRIER, SIDE_OURS, GOAL_PATROL, -1, 0, 0, 0, 0, 0, 0);
    m.ships[2] =
        InFormation(Ship(VUZEDA, SIDE_OURS, GOAL_WING, 0, 0, 750, 0, 3000, 7, 30), 0, 0, 1);
    // Two fighters holding the picket line.
    MissionFileShip picket = Ship(DIDADE, SIDE_ENEMY, GOAL_PATROL, -1, 1, 0, 0, 1500, 1, 25);
    picket.yaw = 200;
    m.ships[3] = InFormation(picket, -1, 1, 0);
    m.ships[4] = InFormation(picket, 3, 1, 1);
    return m;
}

MissionFile sample_mission_file() {
    MissionFile file;
    file.missions[SAMPLE_SIMULATOR_SERIES * 4 + 0] = sample_simulator_mission(0);
    file.missions[SAMPLE_SIMULATOR_SERIES * 4 + 1] = sample_simulator_mission(1);
    file.missions[SAMPLE_SIMULATOR_SERIES * 4 + 2] = sample_simulator_mission(2);
    file.missions[SAMPLE_SIMULATOR_SERIES * 4 + 3] = sample_simulator_mission(3);
    file.missions[SAMPLE_MISSION_SERIES * 4 + 0] = sample_mission_patrol();
    file.missions[SAMPLE_MISSION_SERIES * 4 + 1] = sample_mission_escort();
    file.missions[SAMPLE_AI_SERIES * 4 + 0] = sample_mission_convoy();
    file.missions[SAMPLE_AI_SERIES * 4 + 1] = sample_mission_sweep();
    file.missions[SAMPLE_COMBAT_SERIES * 4 + 0] = sample_mission_gunnery();
    file.missions[SAMPLE_COMBAT_SERIES * 4 + 1] = sample_mission_picket();
    file.missions[SAMPLE_PATROL_SERIES * 4 + 0] = sample_mission_nav_patrol();
    file.missions[SAMPLE_FIELD_SERIES * 4 + SAMPLE_MINE_FIELD_MISSION] = sample_mission_mine_field();
    file.missions[SAMPLE_FIELD_SERIES * 4 + SAMPLE_ASTEROID_FIELD_MISSION] =
        sample_mission_asteroid_field();
    file.systems[0] = "Simulator";
    file.systems[1] = "Zhorani Border";
    file.systems[2] = "Deep Reach";
    file.systems[3] = "Ozira Expanse";
    file.systems[4] = "Vezira Reach";
    return file;
}

const std::vector<int>& sample_mission_ship_types() {
    // 9..12 are also the simulator's four enemies, whose pictures its enemy choice shows.
    static const std::vector<int> types = {VUZEDA, VODIRAZ, CARRIER, DIDADE, 10, 11, 12, ZURIRAZ};
    return types;
}

bool sample_ship_art_packet(int type, PacketWriter* packet, std::string* error) {
    if (type < 0 || type > 21) {
        if (error) *error = "no sample art for ship type " + std::to_string(type);
        return false;
    }
    return sample_flight_ship_art(type, packet, error);
}

PilotSpeechTexts sample_pilot_speech() {
    // The radio's macros: $C the player's call sign, $N and $P the player's name, $R the rank
    // (a '.' after it merges with the title's own), and an unknown one ($x) that is dropped.
    static const char* const lines[11] = {
        "Roger.",
        "Negative, $C, I can't do that.",
        "Keep talking, I'm right behind you.",
        "Is that the best you've got?",
        "You'll pay for that.",
        "Scratch one!",
        "We're at the nav point, $P.",
        "I'm hit! I'm going down!",
        "You're cleared to land, $R.",
        "Landing denied, $N.$x Heading home.",
        "Watch your six!",
    };
    PilotSpeechTexts texts;
    for (size_t s = 0; s < texts.size(); ++s)
        for (size_t k = 0; k < texts[s].size(); ++k) {
            char text[80];
            std::snprintf(text, sizeof text, "%s", lines[k]);
            texts[s][k] = text;
        }
    // The nav patrol's wingman answers by rank and name, and has the longest line.
    texts[SAMPLE_PATROL_WINGMAN_FACE][0] = "Copy, $R $N. On your wing, $C.";
    texts[SAMPLE_PATROL_WINGMAN_FACE][10] = sample_longest_speech_line();
    return texts;
}

bool sample_add_missions(SampleData& set, std::string* error) {
    // Stored, as the Windows 95 edition keeps its missions: an LZW-packed first entry marks
    // the DOS edition.
    PacketWriter missions;
    if (!mission_file_packets(sample_mission_file(), &missions, error, true)) return false;
    if (!sample_put_container(set, SAMPLE_MISSION_FILE, SAMPLE_MISSION_NAME, missions, error))
        return false;
    for (int type : sample_mission_ship_types()) {
        PacketWriter art;
        if (!sample_ship_art_packet(type, &art, error)) return false;
        char name[16];
        std::snprintf(name, sizeof name, "SHIP%02d.VGA", type);
        if (!sample_put_container(set, SAMPLE_SHIP_ART_FILE_BASE + type, name, art, error))
            return false;
    }
    InstallRecord record = install_record_for_file(SAMPLE_SPEECH_FILE, SAMPLE_SPEECH_NAME);
    for (const InstallRecord& other : set.install) {
        if (other.slot == record.slot) {
            if (error) *error = "game file index 13 is taken by " + other.name;
            return false;
        }
    }
    Bytes speech;
    if (!pilot_speech_file(sample_pilot_speech(), &speech, error, true)) return false;
    if (!sample_put_file(set, std::string(SAMPLE_DATA_FOLDER) + "/" + SAMPLE_SPEECH_NAME, speech,
                         error))
        return false;
    set.install.push_back(record);
    return true;
}
