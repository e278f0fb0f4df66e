// Everything that hurts: the collision step of every solid object, the damage model (shields,
// armour by facing, hits inside the armour), kills, explosions and blasts, the credit and
// points for a kill, and the random field repairs of the player's ship.
#pragma once

#include "flight/fixed_math.h"
#include "flight/objects.h"

#include <cstdint>

// Kill bookkeeping of the flight (the campaign reads them after it).
extern int16_t nMedalScore; // the player's kill points
extern int16_t nPlayerKills;
extern int16_t nWingmanKills;
extern int32_t bWingmanKilled;
extern int32_t bPlayerDied; // the player's ship was destroyed

// The sparks of dust a breaking-up ship throws off: dust particles (made as TYPE_DUST, which
// has no row of the class table either) marked with this type and given a life, which the
// lifecycle step counts down like the debris'.
constexpr int TYPE_DUST_SPARK = 60;

// Outcome codes of a hit inside the player's armour, by row (see DamagePlayerInside).
constexpr int PLAYER_HIT_ROWS = 5;
extern const uint8_t PlayerHitTable[PLAYER_HIT_ROWS][10];
// The kill kind of the enemy class rows 10 to 21.
extern const uint8_t EnemyKindTable[12];
// Four sets of seven debris class rows thrown off by a fighter that breaks up.
extern const uint8_t DebrisSetTable[4][7];

// The collision step of one object of class 8 and up.
void CheckObjectCollision(int slot);
// A hit of amount travelling along direction (a unit vector); 1 when the target died.
int16_t DamageObject(int attacker, int target, int16_t amount, const FixedVector& direction);
int16_t DamageShipInside(int attacker, int target, int16_t amount, int facing);
int16_t DamagePlayerInside(int attacker, int16_t amount, int facing);
// A lethal event for slot (killer -1: no one); 1 when it really died.
int16_t KillObject(int killer, int slot);
// Turns the object into its explosion; the slot now holding the explosion object.
int16_t ExplodeObject(int slot);
// The blast of an explosion at slot on the ships near it.
void BlastDamage(int slot, int16_t strength);
int16_t HitPilot(int slot);
// The object at the end of the owner chain; -1 only for -1.
int16_t ResolveOwner(int slot);
void CreditKill(int killer, int victim);
void ScoreEnemyKill(int killer, int victim);
void AddKillScore(int killer, int kind, int16_t points);
void MarkPilotDown(int pilot);
// 1 when a puff was made.
int16_t AddExplosionPuff(int slot);
void ThrowHitSparks(int at, int count);
int16_t MakeExplosionObject(int slot);
// A destroyed ship's end (lifecycle step, counter 0): the slot is freed, debris thrown.
void BreakUpShip(int slot);
void BreakAsteroid(int slot, int chance);
void TurnOnAttacker(int attacker);
void RadioKillReaction(int killer, int victim);
void ReduceShieldMax(int slot);
void DamageComputer();
// Once per step from the cockpit update.
void RandomRepairs();
int16_t RepairComponent(int component, int floor);
// The next wave when the current nav point brings them and no enemy fighter is left.
void StartNextWaveIfCleared();

// Every global of this module back to its start value (for tests that run one after another).
void ResetCollisionsState();
