// The sample gunnery mission: the player and one enemy fighter straight ahead within gun range,
// for shooting something down on the direct flight.
#pragma once

#include "tools/writers/mission_writer.h"

constexpr int SAMPLE_COMBAT_SERIES = 3; // mission 0 of this series

// Series 3, mission 0, "Gunnery": the player's Vuzeda standing at the range's nav point, a
// Didade 1000 units straight ahead showing its tail, and a second Didade coming up from 9000
// units behind to attack the player, so that a direct flight ends (the player's death) a few
// seconds after the first one could be shot down.
MissionFileMission sample_mission_gunnery();
