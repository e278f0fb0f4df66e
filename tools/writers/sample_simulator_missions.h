// The sample simulator: series 0, missions 0..3, one stage each. The player starts alone at an
// arena nav point of type 2 whose ships are the first wave; the records after it (types 2, 3,
// ...) hold the waves that follow. Stage k flies against enemy type 9 + k, the four pictures of
// the enemy choice.
#pragma once

#include "tools/writers/mission_writer.h"

constexpr int SAMPLE_SIMULATOR_SERIES = 0;
constexpr int SAMPLE_SIMULATOR_STAGES = 4;
constexpr int SAMPLE_SIMULATOR_FIRST_ENEMY = 9;

// The number of waves of a stage: 2 for stages 0 and 1, 3 for stages 2 and 3.
int sample_simulator_waves(int stage);
MissionFileMission sample_simulator_mission(int stage);
