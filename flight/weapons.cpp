/*
 * Turns loadout mounts into flying objects and decides when computer-flown ships do so. The
 * player's shots, the fighters' choices and part of the turret fire pass through FireMount, which
 * takes a free slot, copies the shooter's orientation, places the object at its mount, aims it and
 * then builds its velocity. Mines branch off to LaunchMount, and flak goes its own way through
 * FireFlak. The methods share arrays indexed by slot: asObjectCounter holds a ship's wait between
 * shots as well as a shot's life, and acShipTarget hands the chosen target to the launch.
 * Launching a missile or mine removes its mount, which shifts the mounts behind it.
 */
#include "flight/weapons.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "flight/ai_ship_state.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/flight_loop.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "platform/console.h"
#include "platform/events.h"
#include "platform/joystick.h"

int8_t acObjectArmDelay[OBJECT_SLOTS];

namespace {

constexpr int ROW_LASER = 24;
constexpr int ROW_NEUTRON = 25;
constexpr int ROW_MASS_DRIVER = 26;
constexpr int ROW_TURRET_GUN = 27; // a mount fires Laser shots; objects of the row are flak shells
constexpr int ROW_VIRA = 28;
constexpr int ROW_ZODAREV = 29;
constexpr int ROW_RUDEZ = 30;
constexpr int ROW_DEVAZIRU = 31;
constexpr int ROW_FLAK_BURST = 48;
constexpr int16_t AI_REFIRE_DELAY = 12;
constexpr int16_t MISSILE_ARM_DELAY = 20;

int IsClassRow(int row) {
    return row >= 0 && row < SHIP_CLASS_ROWS;
}

// A row outside the table gives CLASS_FREE, which is neither gun nor missile, so the mount loops
// skip such a mount without indexing aShipClass.
int32_t ClassOfRow(int row) {
    return IsClassRow(row) ? aShipClass[row].object_class : CLASS_FREE;
}

// The loadout's mounts that may be read: the count, never more than ten.
int MountCount(int slot) {
    int count = aShipWeapons[slot].count;
    if (count < 0) return 0;
    return count > LOADOUT_MOUNTS ? LOADOUT_MOUNTS : count;
}

// StartMissileDrop removes the player's mount itself and then selects the next missile, so slot 0
// must not call RemoveLoadoutMount as well: a second removal would take another mount.
void RemoveLaunchedMount(int slot, int mount) {
    if (slot == 0)
        StartMissileDrop(mount);
    else
        RemoveLoadoutMount(slot, mount);
}

} // namespace

int16_t GunEnergyCost(int class_row) {
    switch (class_row) {
    case ROW_LASER:
        return 7;
    case ROW_NEUTRON:
        return 14;
    case ROW_MASS_DRIVER:
        return 9;
    case ROW_TURRET_GUN:
        return 15;
    default:
        return 0;
    }
}

// Rows without a case, the turret gun among them, give 0, so firing them sets no wait for the
// player.
int16_t PlayerRefireDelay(int class_row) {
    switch (class_row) {
    case ROW_LASER:
        return int16_t(nbl_demo_running() ? 4 : 6);
    case ROW_NEUTRON:
        return 10;
    case ROW_MASS_DRIVER:
        return 4;
    default:
        return 0;
    }
}

int32_t FireGuns(int slot) {
    if (!IsShipSlot(slot)) return -1;
    for (int mount = 0; mount < MountCount(slot); ++mount) {
        const WeaponMount& m = aShipWeapons[slot].mounts[mount];
        // The flag reads backwards: 0 means the mount may fire, any other value holds it back.
        if (ClassOfRow(m.type) != CLASS_GUN_SHOT || m.ready != 0) continue;
        if (FireMount(slot, mount) == -1) break;
    }
    return -1;
}

int16_t FireMissile(int slot) {
    if (!IsShipSlot(slot)) return -1;
    for (int mount = 0; mount < MountCount(slot); ++mount) {
        const WeaponMount& m = aShipWeapons[slot].mounts[mount];
        if (ClassOfRow(m.type) != CLASS_MISSILE) continue;
        // Other ships launch the first missile mount whatever its ready flag says; the flag marks
        // the selection for the player only.
        if (slot != 0) return FireMount(slot, mount);
        if (m.ready != 0) continue;
        // These two rows need a finished lock, which is nLockTimer at 0. The refusal leaves the
        // mount in the loadout, and the message shows only while the left VDU is on the weapons
        // page.
        if ((m.type == ROW_ZODAREV || m.type == ROW_DEVAZIRU) && nLockTimer != 0) {
            if (GetVduMode(VDU_LEFT) == VDU_MODE_WEAPONS)
                ShowLeftVduMessage("Need Lock", acColorIndex[1], 3);
            return -1;
        }
        const int16_t missile = FireMount(slot, mount);
        if (missile != -1)
            LogPrintf("Missile %s launched into slot %d at slot %d\n",
                      aShipClass[m.type].name ? aShipClass[m.type].name : "?", int(missile),
                      int(acShipTarget[0]));
        return missile;
    }
    return -1;
}

int16_t FireMount(int shooter, int mount) {
    if (!IsShipSlot(shooter) || mount < 0 || mount >= MountCount(shooter)) return -1;
    const WeaponMount m = aShipWeapons[shooter].mounts[mount];
    if (!IsClassRow(m.type)) return -1;
    const int mount_row = m.type;
    // From here two rows matter: row is what flies and sets class, speed, damage and energy, while
    // mount_row later picks the refire delay, rumble and sound. They differ only for a turret gun
    // mount, which sends out a Laser shot.
    const int row = mount_row == ROW_TURRET_GUN ? ROW_LASER : mount_row;
    const ShipClass& cls = aShipClass[row];
    if (cls.object_class == CLASS_MINE) return LaunchMount(shooter, mount, row, -1);

    const int is_missile = cls.object_class == CLASS_MISSILE;
    const int is_gun = cls.object_class == CLASS_GUN_SHOT;
    // Missiles go through CreateShip because they steer, hold a target and run tactics like ships;
    // shots need just an object slot. Nothing has been charged or removed yet, so a full table
    // costs the shooter nothing.
    int object = is_missile ? CreateShip(row, shooter) : CreateObject(row, shooter);
    if (object == -1) return -1;

    CopyShipOrientation(shooter, object);
    // Velocities carry 256 to the unit, so this default push is 10 units a step; a gun replaces it
    // with its row's top speed.
    int32_t speed = 2560;
    if (is_gun) {
        asObjectDamage[object] = cls.strength;
        // Charged by the row that flies, so a turret gun mount pays the Laser's 7.
        asShipWeaponEnergy[shooter] = int16_t(asShipWeaponEnergy[shooter] - GunEnergyCost(row));
        speed = int32_t(cls.top_speed) * 256;
    }
    PlaceAtMount(m.mount_point, object, shooter);
    asObjectCounter[object] = int16_t(cls.fuel);
    // Keeps just the part of the shooter's velocity that lies along its nose; sideways drift is
    // not passed on. The object still has the shooter's orientation here, since aiming comes
    // later.
    VecProject(aShipVelocity[shooter], aShipForwardVector[object], aShipVelocity[object]);

    if (is_gun) {
        // The shots of all mounts meet a little beyond the gun's reach.
        FixedVector aim = aShipPosition[shooter];
        // Fuel is the shot's life in steps, so fuel x top_speed is its reach. With fuel 20 and top
        // speed 40 the reach is 800 and the shots cross at 25 x 40 = 1000. The product has to fit
        // 16 bits.
        AddAxisOffset(aim, aShipForwardVector[shooter], int16_t((cls.fuel + 5) * cls.top_speed));
        // The raised aim follows the player's eye, so it is the player's alone.
        if (shooter == 0) {
            if (nbl_demo_running())
                AddAxisOffset(aim, aShipUpVector[shooter],
                              int16_t(row == ROW_NEUTRON || row == ROW_MASS_DRIVER ? 300 : 400));
            else if (nCockpitArtOff != 0 && cCockpitType == 3)
                AddAxisOffset(aim, aShipUpVector[shooter], 290);
        }
        AimShipAt(object, aim);
    }
    FixedVector push;
    // Must follow the aiming: the push runs along the object's own nose, which AimShipAt has just
    // turned away from the shooter's.
    VecScale(aShipForwardVector[object], speed, push);
    VecAdd(aShipVelocity[object], push, aShipVelocity[object]);

    if (is_missile) {
        // A small upward push, by the shooter's up vector, on top of the forward one.
        AddAxisOffset(aShipVelocity[object], aShipUpVector[shooter], 10);
        RemoveLaunchedMount(shooter, mount);
        acObjectArmDelay[object] = MISSILE_ARM_DELAY;
        aeSpecialManeuver[object] = -1;
        aeShipManeuver[object] = -1;
        aeShipTactic[object] = 1; // leaving the launcher
        // Replaces the fuel count stored above. The Vira then shortens it to 1 and the Rudez
        // lengthens it to 15; the other two missiles keep 5.
        asObjectCounter[object] = 5;
        const int8_t target = acShipTarget[shooter];
        switch (row) {
        case ROW_VIRA: {
            ClearTurns(object);
            asObjectCounter[object] = 1;
            acShipTarget[object] = target;
            const int16_t top = GetShipTopSpeed(object);
            anShipSpeed[object] = int32_t(top) * 256;
            // Without a live target the missile keeps the shooter's heading; top > 0 also guards
            // the division below.
            if (IsObjectSlot(target) && aeObjectClass[target] != CLASS_FREE && top > 0) {
                // Aimed where the target will be when the missile gets there.
                FixedVector d;
                VecSub(aShipPosition[target], aShipPosition[shooter], d);
                // Flight time is distance over speed, measured from the shooter. A target 2000
                // units off and a top speed of 40 give 50 steps; if the target moves 10 units a
                // step, the aim lies 500 units ahead of it.
                int32_t steps = FixedDiv(VecLength(d), int32_t(top) * 256);
                FixedVector lead;
                VecScale(aShipVelocity[target], steps, lead);
                FixedVector aim;
                VecAdd(aShipPosition[target], lead, aim);
                AimShipAt(object, aim);
            }
            break;
        }
        case ROW_RUDEZ:
            acShipTarget[object] = -1; // it chooses its own
            asObjectCounter[object] = 15;
            break;
        case ROW_ZODAREV:
        case ROW_DEVAZIRU:
            acShipTarget[object] = target;
            break;
        default:
            break;
        }
    }

    // Refire delay and sound go by the mount's row (a turret mount keeps its own).
    if (shooter == 0) {
        // Each shot overwrites the wait, so when FireGuns fires several mounts the last one
        // decides: a Laser followed by a Mass Driver leaves 4. A missile leaves the player's wait
        // alone.
        if (is_gun) asObjectCounter[0] = PlayerRefireDelay(mount_row);
        joy_rumble_weapon(mount_row);
    } else {
        asObjectCounter[shooter] = AI_REFIRE_DELAY;
    }

    if (mount_row >= ROW_VIRA && mount_row <= ROW_DEVAZIRU)
        PlaySoundEffect(1, object, 0);
    else if (mount_row == ROW_LASER || mount_row == ROW_NEUTRON)
        PlaySoundEffect(8, object, 0);
    else if (mount_row == ROW_MASS_DRIVER || mount_row == ROW_TURRET_GUN)
        PlaySoundEffect(5, object, 0);
    return int16_t(object);
}

int16_t LaunchMount(int slot, int mount, int class_row, int16_t life) {
    if (!IsShipSlot(slot) || mount < 0 || mount >= MountCount(slot) || !IsClassRow(class_row))
        return -1;
    // One life value feeds both counters. The arming delay is 8 bits wide and stops at 127, while
    // the life keeps its full value: 200 gives 127 and 200.
    if (life == -1) life = 20;
    int object = CreateObject(class_row, slot);
    if (object == -1) return -1;
    CopyShipOrientation(slot, object);
    PlaceAtMount(aShipWeapons[slot].mounts[mount].mount_point, object, slot);
    acObjectArmDelay[object] = int8_t(life > 127 ? 127 : life);
    asObjectCounter[object] = life;
    // Last, because the mount point is read from the loadout just above and this call takes that
    // mount out.
    RemoveLaunchedMount(slot, mount);
    return int16_t(object);
}

void AiShootAt(int shooter, int target) {
    if (!IsShipSlot(shooter) || !IsObjectSlot(target)) return;
    // Read once before the loop. FireMount sets this counter to 12, so a fresh read would let just
    // one gun fire per step; with the copy, each gun that qualifies fires together.
    const int16_t wait = asObjectCounter[shooter];
    // Fills the nEngage values used below for this pair of ships, so it has to run before they are
    // read.
    MeasureEngagement(shooter, target);
    const int16_t gap = nEngageGap;
    const int16_t target_facing = nEngageTargetFacing;

    // How fast the target closes, whole units; only a closing target shortens the reach.
    int32_t q = int32_t(int64_t(target_facing) * anShipSpeed[target] / 100);
    int16_t closing = int16_t(q >> 8);
    // A negative value means the target is approaching. Approaching at 250 units gives 250 / 4 =
    // 62, then 62 / 25 = 2, which is taken off the weapon's top speed; with fuel 20 the reach
    // shrinks by 40. Below 100 units the result is 0.
    int16_t c = closing < 0 ? int16_t((-closing / 4) / 25) : int16_t(0);

    // The second draw is made only when the first opens the chance (one draw otherwise).
    int missile_open = RandomUpTo(19) == 0 && RandomUpTo(7000) > gap;
    // One missile per target: while a missile of this shooter chases the target, no other is
    // launched. A Rudez starts with target -1 and counts once it has picked this one.
    if (missile_open && FindShipMissileOnTarget(shooter, CLASS_MISSILE, target) != -1)
        missile_open = 0;

    for (int mount = 0; mount < MountCount(shooter); ++mount) {
        WeaponMount& m = aShipWeapons[shooter].mounts[mount];
        if (!IsClassRow(m.type)) continue;
        const ShipClass& cls = aShipClass[m.type];
        const int16_t reach = int16_t((cls.top_speed - c) * int32_t(cls.fuel));
        if (cls.object_class == CLASS_GUN_SHOT) {
            // Still waiting or out of reach. The flag is set so the mount reads as not ready until
            // a later step clears it.
            if (wait > 0 || reach <= gap) {
                m.ready = 1;
                continue;
            }
            int16_t needed;
            switch (m.type) {
            case ROW_LASER:
                needed = 71;
                break;
            case ROW_NEUTRON:
                needed = 81;
                break;
            case ROW_MASS_DRIVER:
                needed = 86;
                break;
            case ROW_TURRET_GUN:
                needed = 11;
                break;
            default:
                m.ready = 1;
                continue;
            }
            // The lower the number, the wider the angle: a turret gun needs 11, while the Mass
            // Driver must point almost at the target with 86.
            if (nEngageFacing < needed) {
                m.ready = 1;
                continue;
            }
            m.ready = 0; // a gun that may fire is ready again
            const int is_turret = m.type == ROW_TURRET_GUN;
            int16_t shot = FireMount(shooter, mount);
            if (is_turret && shot != -1) {
                FixedVector direction;
                VecSub(aShipPosition[target], aShipPosition[shot], direction);
                // FireMount sent the shot toward a point ahead of the shooter; a turret turns on
                // its own, so the velocity is rebuilt toward the target. The speed comes from the
                // shot's own type, the Laser row, not from the mount's.
                AimShotAt(shooter, shot, direction, aShipClass[aeObjectType[shot]].top_speed);
            }
        } else if (cls.object_class == CLASS_MISSILE) {
            if (!missile_open || reach <= gap) continue;
            int fire = 0;
            switch (m.type) {
            case ROW_VIRA:
                fire = nEngageFacing >= 98;
                break;
            case ROW_ZODAREV:
                // Besides facing the target, the shooter needs the target to be coming toward it,
                // which is what a negative facing means here.
                fire = nEngageFacing >= 41 && target_facing < -60;
                break;
            case ROW_RUDEZ:
                fire = 1;
                break;
            case ROW_DEVAZIRU:
                fire = nEngageFacing >= 41;
                break;
            default:
                break;
            }
            if (!fire) continue;
            // Closed before the launch is tried, so there is one attempt per step even when no
            // slot is free.
            missile_open = 0;
            // A launched missile leaves the loadout: the next mount moved into this place.
            if (FireMount(shooter, mount) != -1) --mount;
        }
        // Mines (the Vozazira): the laying rules as they stand need the shooter to face the
        // target and face away from it at once, so AI fighters lay none.
    }
}

int16_t FireTurrets(int ship) {
    if (!IsShipSlot(ship)) return 0;
    int n = ListHostilesWithin(ship, 5000);
    if (n <= 0) return 0;
    if (n > SHIP_LIST_ENTRIES) n = SHIP_LIST_ENTRIES;
    // The list is scratch that other searches refill; keep this step's copy.
    int8_t hostiles[SHIP_LIST_ENTRIES];
    int16_t gaps[SHIP_LIST_ENTRIES];
    for (int i = 0; i < n; ++i) {
        hostiles[i] = acShipList[i];
        gaps[i] = asShipListGap[i];
    }
    for (int mount = 0; mount < MountCount(ship); ++mount) {
        // Each mount acts in about one step out of three, which staggers the ship's fire.
        if (RandomUpTo(2) != 0) continue;
        const WeaponMount m = aShipWeapons[ship].mounts[mount];
        FixedVector p;
        MountPointToWorld(ship, m.mount_point, p);
        // The search starts at a random entry and wraps around, so the mounts don't all pick the
        // same hostile: with n = 4 and start 2 the order is 2, 3, 0, 1.
        int start = RandomUpTo(int16_t(n - 1));
        for (int k = 0; k < n; ++k) {
            int entry = (start + k) % n;
            int h = hostiles[entry];
            if (!IsObjectSlot(h)) continue;
            int16_t e = MountFacingPercent(aShipPosition[h], aShipPosition[ship], p);
            if (m.type == ROW_TURRET_GUN) {
                // The value is a cosine x100, so 25 and up means the hostile lies within about 75
                // degrees of the mount's outward direction. One outside that passes the turn to
                // the next entry.
                if (e <= 24) continue;
                // FireFlak and FireMount take the target from the ship, not from an argument, so
                // it is stored before either call.
                acShipTarget[ship] = int8_t(h);
                FireFlak(ship, gaps[entry], p);
                break;
            }
            if (e > 50 && RandomUpTo(14) == 0) {
                acShipTarget[ship] = int8_t(h);
                FireMount(ship, mount);
            }
            // Mounts other than turret guns look at one valid hostile per step and give up whether
            // or not they fired.
            break;
        }
    }
    return 1;
}

int16_t FireFlak(int ship, int16_t gap, const FixedVector& mount_point) {
    const int t = acShipTarget[ship];
    if (!IsObjectSlot(t)) return -1;
    int object = CreateObject(ROW_FLAK_BURST, ship);
    if (object == -1) return -1;
    // Scatter grows with distance: a gap of 2000 allows 500 units, while 1000 would give 250 and
    // is raised to 400. The target's speed is added per axis, and the sum stops at 1500.
    const int16_t spread = int16_t(gap >> 2 > 400 ? gap >> 2 : 400);
    const int32_t v = int32_t(ShipSpeedUnits(t)) * 16;
    int32_t scatter[3];
    for (int32_t& s : scatter) {
        int32_t magnitude = v + RandomUpTo(spread);
        if (magnitude > 1500) magnitude = 1500;
        s = RandomUpTo(1) == 1 ? magnitude : -magnitude;
    }
    FixedVector aim = {aShipPosition[t].x + scatter[0] * 256, aShipPosition[t].y + scatter[1] * 256,
                       aShipPosition[t].z + scatter[2] * 256};
    int16_t d = RandomUpTo(100);
    // A draw below 8 launches a shell, 8 to 39 does so only when the ship's counter stands at -1,
    // and from 40 up the flak bursts at the aim point at once. A shell restarts the counter, which
    // makes the next one rarer for a while.
    if (d >= 8 && (d >= 40 || asObjectCounter[ship] != -1)) {
        aShipPosition[object] = aim;
        BlastDamage(object, aShipClass[ROW_TURRET_GUN].blast);
    } else {
        // LaunchFlakShell works out the velocity from the slot's stored position, so the position
        // goes in first.
        aShipPosition[object] = mount_point;
        LaunchFlakShell(ship, object, gap, aim);
        asObjectCounter[ship] = int16_t(RandomBelow(10) + 7);
    }
    return int16_t(object);
}

void LaunchFlakShell(int owner, int slot, int16_t gap, const FixedVector& aim) {
    // The slot was created as a burst; it is set up again as a shell under the same number, so
    // FireFlak can still return it.
    InitObjectSlot(slot, ROW_TURRET_GUN, owner);
    int16_t speed = aShipClass[ROW_TURRET_GUN].top_speed;
    // Flight time to the target less 5 to 13 steps, so the shell tends to end short of it. A gap
    // of 2000 at speed 50 gives 40 - 5 - a draw of 3 = 32, cut to 27. The row's top speed must not
    // be 0.
    int32_t life = gap / speed - RandomUpTo(8) - 5;
    if (life < 5) life = 5;
    if (life > 27) life = 27;
    asObjectCounter[slot] = int16_t(life);
    AimVelocityAt(slot, aim, speed);
}

void AimVelocityAt(int slot, const FixedVector& point, int32_t speed) {
    FixedVector v;
    VecSub(point, aShipPosition[slot], v);
    VecSetLength(v, speed);
    aShipVelocity[slot] = v;
}

void AimShotAt(int shooter, int shot, const FixedVector& direction, int32_t speed) {
    FixedVector unit = direction;
    VecNormalize(unit);
    FixedVector along;
    // Only the shooter's motion along the line of fire is added, so its sideways drift doesn't
    // pull the shot off the target.
    VecProject(aShipVelocity[shooter], unit, along);
    FixedVector push;
    VecScale(unit, speed * 256, push);
    VecAdd(along, push, aShipVelocity[shot]);
}

int16_t FindOwnedObject(int owner, int32_t object_class) {
    for (int slot = 0; slot < OBJECT_SLOTS; ++slot)
        if (acObjectOwner[slot] == owner && aeObjectClass[slot] == object_class)
            return int16_t(slot);
    return -1;
}

int16_t FindShipMissileOnTarget(int owner, int32_t object_class, int target) {
    for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
        if (acObjectOwner[slot] != owner || aeObjectClass[slot] != object_class) continue;
        if (target == -1 || acShipTarget[slot] == target) return int16_t(slot);
    }
    return -1;
}

int16_t MountFacingPercent(const FixedVector& target_pos, const FixedVector& ship_pos,
                           const FixedVector& mount_point) {
    // Both vectors run toward the ship's centre rather than away from it; with both reversed the
    // angle between them is unchanged. A hostile straight out from the mount gives 100, one on the
    // far side -100.
    FixedVector to_mount, to_target;
    VecSub(ship_pos, mount_point, to_mount);
    VecSub(ship_pos, target_pos, to_target);
    return CosPercentBetween(to_mount, to_target);
}
