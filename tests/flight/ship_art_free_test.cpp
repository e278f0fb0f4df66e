// Freeing a ship's art clears every slot of the flight's ship-art cache that points at it (the
// free hook the flight registers with the game memory).
#include "engine/memory.h"
#include "flight/mission.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

namespace {

using ShipArtCache = GameStateTest;

TEST_F(ShipArtCache, FreeingClearsTheSlotsThatHoldTheBlock) {
    uint8_t* art = static_cast<uint8_t*>(AllocMem(40, MEM_TAGGED));
    uint8_t* other = static_cast<uint8_t*>(AllocMem(40, MEM_TAGGED));
    aapShipArtCache[1][5] = art;
    aapShipArtCache[3][36] = art;
    aapShipArtCache[2][0] = other;
    uint8_t* alias = art;
    FreeMem(alias);
    EXPECT_EQ(aapShipArtCache[1][5], nullptr);
    EXPECT_EQ(aapShipArtCache[3][36], nullptr);
    EXPECT_EQ(aapShipArtCache[2][0], other);
    FreeMem(other);
    aapShipArtCache[2][0] = nullptr;
}

} // namespace
