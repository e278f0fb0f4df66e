// An empty mission for the co-op tests: the player is mission ship 0, a fighter of `type` flying
// apart from any formation (byte 5), so the extra pilots take lanes beside it and mission ships
// 31, 30, 29; nothing else is named anywhere.
#pragma once

#include "flight/mission.h"

inline void EmptyCoopMission(int32_t type) {
    for (int16_t& word : asMissionHeader)
        word = -1;
    asMissionHeader[HEADER_PLAYER_SHIP] = 0;
    for (auto& nav : aMissionNavPoint)
        for (int16_t& ship : nav.ships)
            ship = -1;
    for (int m = 0; m < MISSION_SHIPS; ++m) {
        aMissionShip[m] = MissionShip{};
        aMissionShip[m].type = -1;
        aMissionShip[m].leader = aMissionShip[m].formation = aMissionShip[m].goal_ship = -1;
    }
    aMissionShip[0].type = type;
    aMissionShip[0].formation = 5;
}
