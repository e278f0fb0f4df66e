// The sample missions: the simulator's four stages of series 0 (sample_simulator_missions.h),
// two small playable missions of series 1 (missions 0 and 1, the direct flight's default is the
// first), two of series 2 in which every goal of the ship AI flies, the gunnery range and a
// picket patrol of series 3, the nav patrol of series 4 (with the field missions of
// sample_field_missions.h beside it), the art of the ship types they fly, and the pilots' radio
// texts. Every other mission slot of the file is absent.
#pragma once

#include "tools/writers/mission_writer.h"
#include "tools/writers/sample_data.h"

#include <string>

constexpr int SAMPLE_MISSION_FILE = 15;
constexpr const char* SAMPLE_MISSION_NAME = "MODULE.000";
constexpr int SAMPLE_SPEECH_FILE = 13;
constexpr const char* SAMPLE_SPEECH_NAME = "PILOTS.DAT";
constexpr int SAMPLE_MISSION_SERIES = 1;
constexpr int SAMPLE_AI_SERIES = 2;           // missions that show every goal of the ship AI
constexpr int SAMPLE_SHIP_ART_FILE_BASE = 22; // a type's art is game file type + 22

// A ship of a sample mission: its type, side, goal and goal ship, nav point, place in whole
// units, pilot and speed.
MissionFileShip sample_mission_ship(int16_t type, int16_t side, int16_t goal, int8_t goal_ship,
                                    uint8_t nav, int32_t x, int32_t y, int32_t z, int16_t pilot,
                                    int16_t speed);

// Mission 0, "Patrol": the player, a wingman and an escort launch from the carrier, meet one
// raider of the lowest skill at the first nav point, sweep the second and fly home. Mission 1, "Escort": meet a Vodiraz beside an
// asteroid field and see it to a jump point held by fighters, an ambush jumping in and a
// Zuriraz.
MissionFileMission sample_mission_patrol();
MissionFileMission sample_mission_escort();
// Series 2, mission 0, "Convoy": a Vodiraz with an escort beside it, a guard circling it and a
// fighter joining it, attacked by a pair (leader and wing), and a fighter going for the player.
// Mission 1, "Sweep": a friendly fighter flying the route, an enemy leaving the area with its
// wingman in formation, one on its route to a nav point, and a patrol.
MissionFileMission sample_mission_convoy();
MissionFileMission sample_mission_sweep();
// Series 3, mission 1, "Picket": the player and a wingman clear a pair of fighters holding a
// picket line near the carrier and fly home.
MissionFileMission sample_mission_picket();
MissionFile sample_mission_file();
// The ship types the sample missions fly, whose art files the set holds.
const std::vector<int>& sample_mission_ship_types();
// The art of one ship type (drawn by sample_flight_ship_art): fighters 37 sprite frames
// (entry 0), a target picture (entry 1) and the flare table (entry 2); capital ships 37 views
// and the target picture (entry 37).
bool sample_ship_art_packet(int type, PacketWriter* packet, std::string* error);
PilotSpeechTexts sample_pilot_speech();

// The step: the mission file, the ships' art files and the speech file.
bool sample_add_missions(SampleData& set, std::string* error);
