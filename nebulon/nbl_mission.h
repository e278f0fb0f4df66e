// The demo's missions, stored in the second game's big-endian "MOD%d" chunks, converted into the
// first game's mission tables. Every field is checked against both ends of what those tables and
// their users can hold; a mission that fails one is refused whole, nothing is clamped.
#pragma once

#include <cstdint>
#include <vector>

constexpr int NBL_MISSION_NAVS = 16;
constexpr int NBL_MISSION_OBJECTIVES = 16;
constexpr int NBL_MISSION_SHIPS = 32;
constexpr int NBL_MISSION_SHIP_CLASSES = 58;
constexpr int NBL_ENTRY_MAX_SHIPS = 10;
constexpr int NBL_MOD_HEADER_BYTES = 24;
constexpr int NBL_MOD_NAV_BYTES = 88;
constexpr int NBL_MOD_OBJECTIVE_BYTES = 68;
constexpr int NBL_MOD_SHIP_BYTES = 76;
constexpr int NBL_MOD_NAME_BYTES = 40;

// The first game's forms of the records, field by field.
struct NblNavPoint {
    char name[31] = {};
    int8_t type = 0;
    int32_t position[3] = {};
    int16_t radius = 0;
    uint8_t trigger[4][2] = {};
    int32_t object_type[2] = {};
    int16_t ships[10] = {};
};
struct NblObjective {
    int32_t kind = -1;
    int16_t target = 0;
    char text[61] = {};
};
struct NblMissionShip {
    int32_t ship_class = -1;
    int32_t side = 0;
    int8_t byte8 = 0, byte12 = 0;
    int32_t orders = 0;
    int8_t nav = 0;
    int32_t offset[3] = {};
    int16_t yaw = 0, pitch = 0, roll = 0;
    int8_t formation_position = 0;
    int16_t speed = 0;
    int32_t word56 = 0;
    int32_t pilot = 0;
    int16_t word64 = 0;
    int32_t word68 = 0;
    uint8_t status = 0;
    int8_t leader = -1, formation = -1, goal_ship = -1;
};
struct NblMission {
    int16_t header[12] = {};
    NblNavPoint nav[NBL_MISSION_NAVS];
    NblObjective objective[NBL_MISSION_OBJECTIVES];
    NblMissionShip ship[NBL_MISSION_SHIPS];
    char sector_name[NBL_MOD_NAME_BYTES] = {};
    char system_name[NBL_MOD_NAME_BYTES] = {};
};

// Converts module `module` (0..2), series 0..15, mission 0..3 from the archive: 0 with the
// mission; -1 with the error text set and `out` untouched.
int nbl_convert_mission_from(const char* data_cmf, int module, int series, int mission,
                             NblMission* out);
// The same over the six chunks already loaded (chunk id 1..6 at index 0..5).
int nbl_convert_mission_chunks(const uint8_t* const chunks[6], const uint64_t lengths[6],
                               const char* type, int series, int mission, NblMission* out);
// Converts module `nNblCampaignModule`'s mission and writes it into the first game's mission
// tables and names; the demo keeps it for its mission start. 0, or -1 with the error text
// set and the tables untouched.
int nbl_convert_mission(const char* data_cmf, int series, int mission);
// The mission last converted; null before the first conversion.
const NblMission* nbl_converted_mission();
// Places the converted mission's entry formation into the first game's slots (player first)
// over a reset flight, the last sortie's scene flags cleared: the number of ships placed
// (1..10), or -1 with the error text set.
int nbl_start_mission();

// The ships of the entry formation, in placement order: the player's, the flight's, then the
// entry nav point's; 0, or -1 with the error text set. `object_class` is each ship class row's
// object class (fighters and capital ships are 12 and up).
int nbl_entry_formation(const NblMission& mission,
                        const int32_t object_class[NBL_MISSION_SHIP_CLASSES],
                        std::vector<int>* ships);

extern int nNblCampaignModule; // the module a conversion reads, 0..2
