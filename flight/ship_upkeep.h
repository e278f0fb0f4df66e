// Everything that flies but is not a fighter (capital ships, armed mines, homing missiles,
// dormant ships), the per-step upkeep of every ship (fuel, shields, gun energy), the player's
// throttle and afterburner keys, and the engine flares drawn behind moving ships.
#pragma once

#include "flight/ship_class.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Per-object steps, called by the flight step one slot at a time.
void RunCapitalShipAi(int slot);
void EscortCapital(int slot);
void Transport(int slot);
void Gunship(int slot);
void CircleNavPoint(int slot);
void RunMineStep(int slot);
void GuideHeatSeeker(int slot);
void GuideFriendOrFoe(int slot);
void WakeDormantShip(int slot);

// Upkeep, once per simulation step for every ship slot.
void BurnEngineFuel(int slot);
void RegenerateShields(int slot);
void RechargeGunEnergy(int slot);

// Player keys.
void ThrottlePlayer(int32_t delta);
void AfterburnPlayer();
// Frame after which the afterburner sound may play again.
extern int16_t nAfterburnSoundFrame;

// Engine flares, once per drawn frame after projection.
constexpr int FLARE_ENTRY_WORDS = 6; // kind, size, depth, angle, x, y
constexpr int16_t FLARE_LIST_END = -1;
constexpr int TYPE_ENGINE_FLARE = 55;
constexpr int TYPE_ENGINE_GLOW = 27;
// Per class: one flare list per sprite frame (each a run of six-word entries ended by -1), and
// the number of frames it covers. Filled when a class's art is loaded; null = no flares.
extern const int16_t* const* apShipClassFlareList[SHIP_CLASS_ROWS];
extern int16_t asShipClassFlareFrames[SHIP_CLASS_ROWS];
void PlaceEngineFlares();
void PositionEngineFlares();

// The flare table a fighter's or missile's art file carries as entry 2, all little-endian: one
// uint16 offset per sprite frame from the entry's start to that frame's list (so the first
// offset is also the table's length), each list six-int16 entries ended by a -1 word.
struct FlareEntry {
    int16_t kind, size, depth, angle, x, y;
};
// 1 with one list per frame in `frames`; 0 with the reason in `why` when the table is short,
// an offset leaves the entry or a list runs past it unended.
int ReadFlareTable(const uint8_t* entry, size_t size, std::vector<std::vector<FlareEntry>>* frames,
                   char* why, size_t why_size);
// Fills a class's flare lists from its loaded table (null: none); 0 when the table is refused,
// which leaves the class without flares.
int LoadClassFlares(int type, const uint8_t* entry, size_t size, char* why, size_t why_size);
// A class that flies with another's art takes its flares too; clearing it leaves the other's.
void ShareClassFlares(int type, int from);
void ClearClassFlares(int type);
// A flare's angle mirrored by the ship's sprite flips and turned by its screen roll, 0..359.
int16_t FlareAngle(int ship, int16_t angle);

// Gap at which an armed mine of a class goes off (whole units).
int16_t MineTriggerDistance(int type);

// Every global of this module back to its start value (for tests that run one after another).
void ResetShipUpkeepState();
