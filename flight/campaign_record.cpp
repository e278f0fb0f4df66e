#include "flight/campaign_record.h"

int32_t ePlayerShipType = 0;
uint8_t cMissionNumber = 0;
int8_t cSeriesNumber = 1;
int32_t anPilotDeath[SQUADRON_PILOTS];
uint8_t acEnemyAceStatus[ENEMY_ACES] = {1, 1, 1, 1};
int16_t nPromotionPoints = 0;
int16_t nMissionScore = 0;
int16_t nSeriesScore = 0;
