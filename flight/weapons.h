// How weapons leave a ship: the player's guns and missiles, the AI fighters' choice of gun,
// missile and mine, the capital ships' turrets and flak, and the one launch routine that
// turns a loadout mount into a flying object. What happens when the object hits is in
// flight/collisions.h.
#pragma once

#include "flight/fixed_math.h"
#include "flight/objects.h"

#include <cstdint>

// Missiles and mines are armed once this runs out (counted down by the lifecycle step).
extern int8_t acObjectArmDelay[OBJECT_SLOTS];

// Gun energy per shot and the player's refire delay in steps, by class row (guns 24-27).
int16_t GunEnergyCost(int class_row);
int16_t PlayerRefireDelay(int class_row);

// Fires every ready gun mount in mount order; stops at the first that finds no free slot.
// Always -1.
int32_t FireGuns(int slot);
// An AI ship fires its first missile mount, the player the selected one (the lock missiles
// need nLockTimer 0). The missile's slot, -1 when nothing was fired.
int16_t FireMissile(int slot);
// Launches the weapon of one mount; the new object's slot, -1 when no slot was free.
int16_t FireMount(int slot, int mount);
// Puts an object (a mine) at the mount point with arming delay and life (20 when -1) and
// removes the mount. The object's slot or -1.
int16_t LaunchMount(int slot, int mount, int class_row, int16_t life);
// The AI fighter's weapon choice and shots for this step.
void AiShootAt(int shooter, int target);
// A capital ship's turrets and flak against hostiles within 5000 units: 0 none, else 1.
int16_t FireTurrets(int ship);
// One flak burst or shell from a mount point toward the ship's target.
int16_t FireFlak(int ship, int16_t gap, const FixedVector& mount_point);
void LaunchFlakShell(int owner, int slot, int16_t gap, const FixedVector& aim);

// velocity := (point - position) set to speed whole units.
void AimVelocityAt(int slot, const FixedVector& point, int32_t speed);
// The shot's velocity := the shooter's velocity along direction + direction x speed units.
void AimShotAt(int shooter, int shot, const FixedVector& direction, int32_t speed);
// The first slot 0-63 the owner owns with that class; -1 none.
int16_t FindOwnedObject(int owner, int32_t object_class);
// The first ship slot 0-9 owned by owner, of that class, chasing target (any when -1).
int16_t FindShipMissileOnTarget(int owner, int32_t object_class, int target);
// How nearly the target lies in the direction of the mount seen from the ship's centre, x100.
int16_t MountFacingPercent(const FixedVector& target_pos, const FixedVector& ship_pos,
                           const FixedVector& mount_point);
