// Everything that flies but is not a fighter (capital ships, armed mines, homing missiles,
// dormant ships), the per-step upkeep of every ship (fuel, shields, gun energy), the player's
// throttle and afterburner keys, and the engine flares drawn behind moving ships.
#pragma once

#include "flight/ship_class.h"

#include <cstdint>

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
// A flare's angle mirrored by the ship's sprite flips and turned by its screen roll, 0..359.
int16_t FlareAngle(int ship, int16_t angle);

// Gap at which an armed mine of a class goes off (whole units).
int16_t MineTriggerDistance(int type);

// Every global of this module back to its start value (for tests that run one after another).
void ResetShipUpkeepState();
