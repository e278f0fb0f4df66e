/*
 * Maps the player's ship to a fighter class for the event movies, turning to the mission header
 * only when the flown type fails, and range-checking its index before reading the ship table.
 */
#include "flight/player_ship.h"

#include "flight/campaign_record.h"
#include "flight/mission.h"

namespace {

constexpr int kFighterClasses = 4;

bool IsFighterClass(int32_t ship_class) {
    return ship_class >= 0 && ship_class < kFighterClasses;
}

} // namespace

int PlayerMovieShipClass() {
    if (IsFighterClass(ePlayerShipType)) return ePlayerShipType;
    // A negative header word names no mission ship either.
    const int ship = asMissionHeader[HEADER_PLAYER_SHIP];
    if (ship >= 0 && ship < MISSION_SHIPS && IsFighterClass(aMissionShip[ship].type))
        return aMissionShip[ship].type;
    return 0;
}
