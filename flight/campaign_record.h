// The fields of the campaign record that the flight reads and scores: the campaign keeps the
// rest of the record (campaign/pilot_roster.h) and saves them all.
#pragma once

#include <cstdint>

constexpr int SQUADRON_PILOTS = 8;
constexpr int ENEMY_ACES = 4;

extern int32_t ePlayerShipType;               // 0 Vuzeda, 1 Viveda, 2 Zazezuri, 3 Voraze
extern uint8_t cMissionNumber;                // mission within the series, from 0
extern int8_t cSeriesNumber;                  // series, from 1; -1 = the campaign is over
extern int32_t anPilotDeath[SQUADRON_PILOTS]; // 0 alive, else series x 4 + mission of the death
extern uint8_t acEnemyAceStatus[ENEMY_ACES];
extern int16_t nPromotionPoints;
extern int16_t nMissionScore;
extern int16_t nSeriesScore; // the mission scores of the current series
