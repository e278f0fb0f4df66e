// The sample field missions of series 4: a mine field guarding a nav point, and an asteroid field
// lying across the way to a nav point. Neither has an enemy ship, so field objects always move
// (they stand still while an enemy is within 16000 units of the player).
//
// Mission 1, "Mine Field" (sector "Vozira Narrows"), whole units, +z ahead of the player:
//   nav 0 "Carrier"   (0, 0, 0), radius 5000: the carrier (mission ship 1); the player (mission
//                     ship 0, a Vuzeda, speed 30) starts at (0, 0, 3000) facing +z; no wingman.
//   nav 1 "Minefield" (0, 0, 14000), radius 6000: a mine field (mission ship 2) centred on the
//                     point, radius 3000. Its fields come with the point, once the player is
//                     within 6000 units of it (at z 8000); the field is entered at once then.
//   objectives: reach nav 1, then return to the carrier.
// Mission 2, "Rock Run" (sector "Zevari Belt"):
//   nav 0 "Carrier"   (0, 0, 0), radius 5000: the carrier (mission ship 1) and an asteroid field
//                     (mission ship 2) centred 16000 ahead, at (0, 0, 16000), radius 4000; the
//                     player starts at (0, 0, 3000) facing +z, as in mission 1. The field is
//                     entered within 8300 units of its centre (z 7700) and left beyond
//                     (z 24300).
//   nav 1 "Beacon"    (0, 0, 32000), radius 5000: nothing there; straight ahead, so flying to it
//                     crosses the whole field.
//   objectives: reach the beacon, then return to the carrier.
#pragma once

#include "tools/writers/mission_writer.h"

constexpr int SAMPLE_FIELD_SERIES = 4;
constexpr int SAMPLE_MINE_FIELD_MISSION = 1;
constexpr int SAMPLE_ASTEROID_FIELD_MISSION = 2;

// The fields' places and sizes, in whole units (x = y = 0).
constexpr int32_t SAMPLE_MINE_FIELD_Z = 14000;
constexpr int16_t SAMPLE_MINE_FIELD_RADIUS = 3000;
constexpr int32_t SAMPLE_ASTEROID_FIELD_Z = 16000;
constexpr int16_t SAMPLE_ASTEROID_FIELD_RADIUS = 4000;
constexpr int32_t SAMPLE_FIELD_BEACON_Z = 32000;

MissionFileMission sample_mission_mine_field();
MissionFileMission sample_mission_asteroid_field();
