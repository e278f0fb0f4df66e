// The sample nav patrol: a mission whose nav list holds a point of every kind the nav computer
// tells apart, flown by the end-to-end run of the nav computer and the radio.
#pragma once

#include "tools/writers/mission_writer.h"

#include <string>

constexpr int SAMPLE_PATROL_SERIES = 4; // mission 0 of this series
// The squadron pilot flying the wingman (pilot code 12: face and speech row 7, an AI level that
// is never too busy to form up).
constexpr int SAMPLE_PATROL_WINGMAN_FACE = 7;

// Series 4, mission 0, "Nav Patrol": the player and a wingman launch beside the carrier. Nav
// point Alpha lies just ahead (a '?' objective, "UNKNOWN" until near); a decoy beacon's
// objective begins with '.' and is never selected; the raiders' group is a ship-group point
// (kind 4, destroy) at Alpha, where two raiders come at the player; then home.
MissionFileMission sample_mission_nav_patrol();
// The longest speech line the data allow (80 characters, no terminator in the file).
std::string sample_longest_speech_line();
