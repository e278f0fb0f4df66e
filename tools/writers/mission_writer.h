// Writes the mission file in the game's layout: six packets, the first five holding one record
// per mission slot m = series x 4 + mission (0..63), the last one record per series:
//   0  header, 12 int16 (24 bytes)
//   1  16 nav points of 77 bytes
//   2  16 objectives of 64 bytes
//   3  32 mission ships of 42 bytes
//   4  the sector name, 40 bytes
//   5  the star-system name of each series, 40 bytes
// A slot without a mission is written as absent: its player-ship word is -1. Also the scene
// file's blocks (ten 32-bit offsets, then the scripts) and the plain pilot-speech file (14
// speakers of eleven 80-byte texts).
#pragma once

#include "tools/writers/packet_writer.h"
#include "tools/writers/writer_io.h"

#include <array>
#include <optional>
#include <string>

constexpr int MISSION_WRITER_SLOTS = 64;
constexpr int MISSION_WRITER_SERIES = 16;
constexpr int MISSION_WRITER_NAV_BYTES = 77;
constexpr int MISSION_WRITER_OBJECTIVE_BYTES = 64;
constexpr int MISSION_WRITER_SHIP_BYTES = 42;
constexpr int MISSION_WRITER_NAME_BYTES = 40;

struct MissionFileNavPoint {
    std::string name; // up to 30 bytes; '.' first hides it from the nav computer
    uint8_t type = 0;
    int32_t x = 0, y = 0, z = 0; // 8.8
    int16_t radius = 0;
    std::array<std::array<uint8_t, 2>, 4> triggers{
        {{255, 255}, {255, 255}, {255, 255}, {255, 255}}};
    std::array<int16_t, 2> art_types{-1, -1};
    std::array<int16_t, 10> ships{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct MissionFileObjective {
    int16_t kind = -1; // -1 ends the list
    int16_t reference = 0;
    std::string text; // up to 60 bytes
};

struct MissionFileShip {
    int16_t type = 0;
    int16_t side = 2;
    uint8_t byte4 = 0, byte5 = 0; // carried by the game
    int16_t goal = 0;
    uint8_t nav = 0;
    int32_t x = 0, y = 0, z = 0; // offset from the nav point, 8.8
    int16_t yaw = 0, pitch = 0, roll = 0;
    uint8_t spot = 0;
    int16_t speed = 0;
    int16_t word30 = 0;
    int16_t pilot = 0;
    int16_t word34 = 0;
    int16_t word36 = 0;
    uint8_t state = 0;
    int8_t leader = -1;
    int8_t formation = -1;
    int8_t goal_ship = -1;
};

struct MissionFileMission {
    std::array<int16_t, 12> header{0, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, 0};
    std::array<MissionFileNavPoint, 16> nav;
    std::array<MissionFileObjective, 16> objectives;
    std::array<MissionFileShip, 32> ships;
    std::string sector; // up to 40 bytes
};

struct MissionFile {
    std::array<std::optional<MissionFileMission>, MISSION_WRITER_SLOTS> missions;
    std::array<std::string, MISSION_WRITER_SERIES> systems; // star-system names
};

// Each packet's bytes for every slot (or series).
Bytes mission_header_packet(const MissionFile& file);
Bytes mission_nav_packet(const MissionFile& file);
Bytes mission_objective_packet(const MissionFile& file);
Bytes mission_ship_packet(const MissionFile& file);
Bytes mission_sector_packet(const MissionFile& file);
Bytes mission_system_packet(const MissionFile& file);
// One record as stored.
Bytes mission_nav_record(const MissionFileNavPoint& nav);
Bytes mission_objective_record(const MissionFileObjective& objective);
Bytes mission_ship_record(const MissionFileShip& ship);

// The six packets into `packet`, LZW-packed unless `stored`. False (with the reason) when a text
// is longer than its field.
bool mission_file_packets(const MissionFile& file, PacketWriter* packet, std::string* error,
                          bool stored = false);

// A mission's scene block: ten offsets (briefing records and strings, debriefing records and
// strings, then records and strings of bar seats 0, 2 and 1), each the start of its part.
Bytes mission_scene_block(const std::array<Bytes, 10>& parts);

// The pilot-speech file: speaker s's text k at byte s x 880 + 80 x k, NUL-padded. False when a
// text has more than 79 characters, unless `allow_full` (a text that fills its 80 bytes).
using PilotSpeechTexts = std::array<std::array<std::string, 11>, 14>;
bool pilot_speech_file(const PilotSpeechTexts& texts, Bytes* out, std::string* error,
                       bool allow_full = false);
