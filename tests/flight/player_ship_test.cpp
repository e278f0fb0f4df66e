// The player's fighter for the event movies' names: the campaign's ship type first, then the
// player's mission ship, never a read outside the mission's ships.
#include "flight/campaign_record.h"
#include "flight/mission.h"
#include "flight/player_ship.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayerMovieShip, TheShipTypeThenTheMissionShipThenTheVuzeda) {
    struct Case {
        const char* what;
        int32_t ship_type;
        int16_t header_ship;
        int32_t mission_ship_class; // of mission ship 5, and of ship 0
        int expected;
    } const cases[] = {
        {"a fighter type wins", 2, 5, 1, 2},
        {"else the mission ship's class", 7, 5, 1, 1},
        {"a mission ship that is no fighter", 7, 5, 9, 0},
        {"no mission ship (32 and above)", 7, 32, 1, 0},
        {"a negative header word names none", -1, -3, 1, 0},
    };
    const int32_t type_before = ePlayerShipType;
    const int16_t header_before = asMissionHeader[HEADER_PLAYER_SHIP];
    const MissionShip ships_before[6] = {aMissionShip[0], aMissionShip[1], aMissionShip[2],
                                         aMissionShip[3], aMissionShip[4], aMissionShip[5]};
    for (const Case& c : cases) {
        ePlayerShipType = c.ship_type;
        asMissionHeader[HEADER_PLAYER_SHIP] = c.header_ship;
        for (int i = 0; i < 6; ++i)
            aMissionShip[i].type = c.mission_ship_class;
        EXPECT_EQ(PlayerMovieShipClass(), c.expected) << c.what;
    }
    ePlayerShipType = type_before;
    asMissionHeader[HEADER_PLAYER_SHIP] = header_before;
    for (int i = 0; i < 6; ++i)
        aMissionShip[i] = ships_before[i];
}

} // namespace
