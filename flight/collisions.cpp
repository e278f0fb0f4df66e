/*
 * Resolves contacts between objects and carries the damage through to kills, explosions, debris
 * and scores. CheckObjectCollision finds what a slot touches, makes vTouchDelta a unit vector and
 * hands the pair to a handler for the slot's class. Shots and rams call DamageObject directly,
 * while a missile hurts through the blast of its own explosion. DamageObject wears down shield,
 * then armour, then the inside of the ship, and a lethal result goes through KillObject to
 * ExplodeObject, whose blast can call DamageObject again for ships nearby. Everything is kept in
 * parallel arrays indexed by slot, and slots are reused, so values must be read before the slot
 * holding them is removed or initialised anew.
 */
#include "flight/collisions.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "flight/ai_maneuver.h"
#include "flight/ai_ship_state.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/coop.h"
#include "flight/fields.h"
#include "flight/flight_audio.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/views.h"
#include "flight/weapons.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/startup.h"

#include <cstdio>

// Grows only in AddKillScore when the killer is slot 0, whereas nMissionScore takes the points of
// every scored kill.
int16_t nMedalScore = 0;
int16_t nPlayerKills = 0;
int16_t nWingmanKills = 0;
// Set by ExplodeObject, which also clears nWingmanSlot, so the loss stays known after the slot
// number is gone.
int32_t bWingmanKilled = 0;
// Set by KillObject for slot 0, together with nArcadeState 4.
int32_t bPlayerDied = 0;

// clang-format off
const uint8_t PlayerHitTable[PLAYER_HIT_ROWS][10] = {
    {0, 8, 6, 5, 0, 3, 5, 5, 7, 6}, // gun shot, not from behind
    {0, 8, 6, 5, 4, 3, 4, 0, 4, 4}, // missile, mine or other, not from behind
    {1, 2, 5, 2, 7, 3, 4, 7, 5, 1}, // gun shot from behind
    {1, 4, 1, 5, 2, 3, 4, 7, 2, 1}, // missile, mine or other from behind
    {4, 4, 4, 4, 0, 8, 6, 5, 4, 0}, // rammed by a ship or an asteroid
};
// clang-format on

const uint8_t EnemyKindTable[12] = {2, 2, 3, 3, 6, 4, 4, 6, 7, 7, 8, 8};

// BreakUpShip draws one row per ship and makes one piece from each of its seven entries. The
// entries are class table rows, and a repeated number gives two pieces of the same kind.
const uint8_t DebrisSetTable[4][7] = {
    {47, 46, 41, 42, 43, 44, 45},
    {46, 46, 41, 42, 43, 41, 45},
    {47, 46, 43, 42, 43, 44, 42},
    {45, 42, 43, 44, 47, 46, 45},
};

namespace {

// These ROW_ values index aShipClass and are handed to InitObjectSlot as object types, so they
// must keep in step with that table.
constexpr int ROW_FLAK_SHELL = 27;
constexpr int ROW_FLAK_EXPLOSION = 48;
constexpr int ROW_SHIP_EXPLOSION = 49;
constexpr int ROW_SMALL_EXPLOSION = 50;
constexpr int ROW_HIT_FLASH = 51;
constexpr int8_t PLAYER_PILOT_CODE = 8;
// Codes from here up are aces. The ace functions take the code less 9, so pilot code 11 is ace 2.
constexpr int8_t FIRST_ACE_CODE = 9;
constexpr int16_t PIECE_LIFE = 40;
constexpr int DUST_SPARKS = 8;
constexpr int16_t LAMP_RED = 56;

// A slot out of range, such as attacker -1, counts as CLASS_FREE, so callers can compare classes
// without checking the slot first.
int32_t ClassOf(int slot) {
    return IsObjectSlot(slot) ? aeObjectClass[slot] : CLASS_FREE;
}
// Uses the object's type as the table index without a range check, so the slot must hold a type
// that has a row. Dust has none.
const ShipClass& RowOf(int slot) {
    return aShipClass[aeObjectType[slot]];
}
// Manoeuvre 9 is what ExplodeObject sets on a dying ship. Slots from 12 up never count as
// destroyed, and the test keeps them from being read beyond that range.
int IsDestroyed(int slot) {
    return slot < 12 && aeSpecialManeuver[slot] == 9;
}
int IsOnScreen(int slot) {
    return asObjectScreenX[slot] != OFF_SCREEN;
}
int16_t Max16(int32_t a, int32_t b) {
    return int16_t(a > b ? a : b);
}

// Both no pilot (-1) and the player's code 8 are excluded. DamageShipInside uses a looser test of
// its own that leaves out only -1.
int HasNamedPilot(int slot) {
    return IsShipSlot(slot) && acShipPilot[slot] != -1 && acShipPilot[slot] != PLAYER_PILOT_CODE;
}

// Returns -1 outside the ship slots, so a comparison with side 1 simply fails for shots and for
// attacker -1.
int SideOf(int slot) {
    return slot >= 0 && slot < 12 ? aeShipSide[slot] : -1;
}

void UnitOf(const FixedVector& v, FixedVector& out) {
    out = v;
    VecNormalize(out);
}

// VecScale takes 256 as one, so 5 units go in as a factor of 1280.
void ScaledUnits(const FixedVector& unit, int32_t units, FixedVector& out) {
    VecScale(unit, units * 256, out);
}

// Places a short-lived piece around a ship: position within 50 units, velocity half the
// ship's plus up to 25 units (position drawn first).
void ScatterPiece(int piece, const FixedVector& position, const FixedVector& velocity) {
    FixedVector offset;
    RandomVec(50, offset);
    VecAdd(position, offset, aShipPosition[piece]);
    FixedVector drift;
    RandomVec(25, drift);
    FixedVector half = {velocity.x / 2, velocity.y / 2, velocity.z / 2};
    VecAdd(drift, half, aShipVelocity[piece]);
}

// The hit lamp of the side a shot came from, from its place in the camera frame.
void LightHitLamp(int shot) {
    VectorAngles angles{};
    VecToAngles(aObjectViewPosition[shot], angles);
    int h = angles.heading, e = angles.elevation;
    int lamp;
    // Elevation is tested before heading, so a shot at heading 100 and elevation 50 lights lamp 4.
    // At elevation 0 the same heading lights lamp 5, heading -100 lights 3, heading 0 lights 1 and
    // heading 180 lights 0.
    if (e > 44 || e < -44)
        lamp = e < 0 ? 2 : 4;
    else if (h <= 44 && h >= -44)
        lamp = 1;
    else if (h >= 136 || h <= -136)
        lamp = 0;
    else
        lamp = h >= 0 ? 5 : 3;
    aHitLampColour[lamp].red = LAMP_RED;
}

// The shot's slot is not freed: it becomes the hit flash. A shot passes through the object that
// owns it.
void ShotCollision(int s, int o) {
    if (o == acObjectOwner[s]) return;
    // Kept from before the damage, because a kill below can turn slot o into an explosion.
    const int32_t o_class = aeObjectClass[o];
    if (o_class >= CLASS_MISSILE && IsShipSlot(o)) {
        if (o == 0) LightHitLamp(s);
        acShipHitAlert[o] = int8_t(acShipHitAlert[o] + 4);
        acShipLastAttacker[o] = acObjectOwner[s];
        // The shot's strength less half its remaining life. A flak shell carries no strength,
        // so it comes out at zero or below: such a touch neither pushes nor hurts.
        int32_t d = asObjectDamage[s] - asObjectCounter[s] / 2;
        // A shot with damage 40 and counter 30 hurts for 40 - 15 = 25, so a shot that has flown
        // longer hits harder.
        if (d > 0) {
            // Works on a negated copy, since vTouchDelta itself is still needed by BreakAsteroid.
            FixedVector lever = vTouchDelta;
            VecNegate(lever);
            FixedVector impulse;
            UnitOf(aShipVelocity[s], impulse);
            ScaledUnits(impulse, d, impulse);
            ApplyHitImpulse(lever, impulse, o);
            // The shot's direction as seen from the target. DamageObject compares it with the
            // target's axes to choose which shield and armour take the hit.
            FixedVector r;
            VecSub(aShipVelocity[s], aShipVelocity[o], r);
            VecNormalize(r);
            DamageObject(s, o, int16_t(d), r);
        }
    }
    // The flash takes over the velocity of the object it hit and so stays with it.
    const FixedVector velocity = aShipVelocity[o];
    InitObjectSlot(s, ROW_HIT_FLASH, acObjectOwner[s]);
    asObjectDrawSize[s] = uint16_t(asObjectDrawSize[s] * 2);
    aShipVelocity[s] = velocity;
    // Chance 3 means that one hit in three breaks the asteroid. The second class test makes sure
    // that the slot still holds one.
    if (o_class == CLASS_ASTEROID && aeObjectClass[o] == CLASS_ASTEROID) BreakAsteroid(o, 3);
}

// A mine goes off only where it can be seen, or when it touches the player in a view other than 0.
// Otherwise it is removed with no blast and no damage. Its owner, and anything during the arming
// delay, leaves it untouched.
void MineCollision(int s, int o) {
    if (o == acObjectOwner[s] || acObjectArmDelay[s] > 0) return;
    if (IsObjectVisible(s) || (o == 0 && eViewMode != 0))
        KillObject(s, s);
    else
        RemoveObject(s);
}

// The launcher is spared only while the arming delay runs; after that the missile can hit it too.
// No damage is dealt here directly: KillObject explodes the missile and the blast does the harm.
void MissileCollision(int s, int o) {
    if (o == acObjectOwner[s] && acObjectArmDelay[s] > 0) return;
    FixedVector lever = vTouchDelta;
    VecNegate(lever);
    FixedVector impulse;
    // Velocity times mass, so a heavier missile pushes harder at the same speed.
    VecScale(aShipVelocity[s], int32_t(asObjectMass[s]) * 256, impulse);
    ApplyHitImpulse(lever, impulse, o);
    KillObject(s, s);
    // Done after KillObject, which has made slot s an explosion. It now stays where it is instead
    // of flying on with the missile's speed.
    VecZero(aShipVelocity[s]);
}

// Handles a ship s that runs into an asteroid or another ship. Both get a push along the line of
// contact, but only fighters are turned and damaged here. The parameter relative is the unit
// direction of s as seen from o.
void ShipCollision(int s, int o, const FixedVector& relative) {
    const int32_t o_class = aeObjectClass[o];
    // An unseen field object never hits: it goes without effect.
    if (o_class == CLASS_ASTEROID || (o_class == CLASS_MINE && acObjectOwner[o] == -1)) {
        if (!IsObjectVisible(o) && (s != 0 || eViewMode == 0)) {
            RemoveObject(o);
            return;
        }
    }
    if (o_class != CLASS_ASTEROID && o_class != CLASS_FIGHTER && o_class != CLASS_CAPITAL) return;
    // A pair that stays in contact reacts once. CheckObjectCollision clears the entry when the
    // slot touches nothing, and without this test a long contact would do damage on each check.
    if (acObjectLastContact[s] == o) return;

    PlaySoundEffect(28, s, 0);
    acObjectLastContact[s] = int8_t(o);
    acObjectLastContact[o] = int8_t(s);

    FixedVector n = vTouchDelta;
    // Object o is moved out along the contact line until the two just touch: radii 300 and 500 put
    // it 800 away from s. The distance is capped at 2000, which also keeps it within int16_t.
    int32_t touch = asObjectRadius[s] + asObjectRadius[o];
    aShipPosition[o] = aShipPosition[s];
    AddAxisOffset(aShipPosition[o], n, int16_t(touch < 2000 ? touch : 2000));

    // Splits each velocity into the part along the contact line (N) and the rest (T). The
    // difference of the N parts sets the force of the impact, and the T parts later set the
    // turning.
    FixedVector sN, sT, oN, oT, rel;
    VecProject(aShipVelocity[s], n, sN);
    VecSub(aShipVelocity[s], sN, sT);
    VecProject(aShipVelocity[o], n, oN);
    VecSub(aShipVelocity[o], oN, oT);
    VecSub(sN, oN, rel);
    // The shift drops the fraction, leaving whole units of speed.
    int32_t m = VecLength(rel) >> 8;
    if (s == 0 || o == 0) joy_rumble_collision(m);
    int32_t energy = m * m / 2;
    // Impact grows with the square of the speed: 100 gives 5000, and from 256 up the result is
    // held at 32767 so that it fits int16_t.
    int16_t impact = int16_t(energy > 32767 ? 32767 : energy);
    int32_t s_mass = asObjectMass[s], o_mass = asObjectMass[o];
    int32_t total = s_mass + o_mass;
    // Guards the two divisions by the total mass below.
    if (total <= 0) total = 1;

    int32_t f = (s_mass - o_mass) * 256 / total;
    // Held between a quarter and four times, with 256 as one. Masses 300 and 100 give 200 * 256 /
    // 400 = 128, a half; a lighter s would come out negative and gets 64.
    f = f < 64 ? 64 : (f > 1024 ? 1024 : f);
    FixedVector w;
    VecScale(rel, f, w);
    VecAdd(oN, w, w);
    // The strength of the turn, with 2560 as its least value. The same j is used again for o
    // further down.
    int32_t j = FixedMul(s_mass * 1536, VecLength(w)) + 2560;
    VecAdd(aShipVelocity[s], w, aShipVelocity[s]);
    const int32_t s_class = aeObjectClass[s];
    if (s_class == CLASS_FIGHTER) {
        FixedVector turn;
        // The turn works against the sliding part of the motion, like friction. sT was taken
        // before the velocity of s changed.
        UnitOf(sT, turn);
        VecNegate(turn);
        VecScale(turn, j, turn);
        ApplyTurnImpulse(n, turn, s);
        // From the side of s the hit comes the opposite way, so the direction is reversed before
        // DamageObject picks a facing.
        FixedVector back = relative;
        VecNegate(back);
        DamageObject(o, s, impact, back);
    }

    // The share of the push for o, again with 256 as one: masses 300 and 100 give 153600 / 400 =
    // 384, one and a half times.
    int32_t g = int32_t(uint32_t(s_mass * 512) / uint32_t(total));
    g = g < 64 ? 64 : (g > 1024 ? 1024 : g);
    FixedVector w2;
    VecScale(rel, g, w2);
    VecAdd(oN, w2, w2);
    VecAdd(aShipVelocity[o], w2, aShipVelocity[o]);
    if (o_class == CLASS_FIGHTER) {
        VecNegate(n);
        FixedVector lever = n;
        VecNegate(lever);
        FixedVector turn;
        UnitOf(oT, turn);
        VecNegate(turn);
        VecScale(turn, j, turn);
        ApplyTurnImpulse(lever, turn, o);
        DamageObject(s, o, impact, relative);
    }
    if (o_class == CLASS_CAPITAL) {
        // It rides along with the capital ship.
        VecSub(aShipPosition[s], aShipVelocity[s], aShipPosition[s]);
        if (IsShipSlot(s)) anShipSpeed[s] = 0;
        // Replaces the velocity that was pushed above, so against a capital ship the rebound of s
        // does not last.
        aShipVelocity[s] = aShipVelocity[o];
    }
}

// Outcomes inside the armour that need a facing: rear-only and front-only codes.
int FitsShipFacing(int k, int facing) {
    // Facing 1 is the rear and 0 the front. The sides, 2 and 3, fit neither group, so a side hit
    // can only bring the outcomes without a facing.
    if (k == 1 || k == 2 || k == 7) return facing == 1;
    if (k == 5 || k == 6 || k == 8) return facing == 0;
    return 1;
}

// Differs from FitsShipFacing in code 7, which the player can suffer from any facing.
// DamagePlayerInside redraws until a code fits, so each row of PlayerHitTable needs at least one
// code that fits every facing it is used for.
int FitsPlayerFacing(int code, int facing) {
    if (code == 1 || code == 2) return facing == 1;
    if (code == 5 || code == 6 || code == 8) return facing == 0;
    return 1;
}

int16_t PlayerHullValue() {
    return RowOf(0).strength;
}

} // namespace

// Handles the contact from the point of view of slot s only. The handlers rely on vTouchDelta
// being a unit vector, which is why it is normalised before the switch.
void CheckObjectCollision(int s) {
    if (!IsObjectSlot(s)) return;
    int o = FindTouchingObject(s);
    if (o == -1) {
        acObjectLastContact[s] = -1;
        return;
    }
    // With player collisions off, contacts of slot 0 are dropped before a handler can change
    // either object.
    if (!nPlayerCollisions && (s == 0 || o == 0)) return;
    VecNormalize(vTouchDelta);
    FixedVector r;
    VecSub(aShipVelocity[s], aShipVelocity[o], r);
    VecNormalize(r);
    switch (aeObjectClass[s]) {
    case CLASS_GUN_SHOT:
        ShotCollision(s, o);
        break;
    case CLASS_ASTEROID:
        if (aeObjectClass[o] != CLASS_ASTEROID) break;
        // Asteroids react only to each other. One that is off screen simply goes; one on screen
        // breaks up for certain, which is what chance 0 asks for.
        if (asObjectScreenX[s] == OFF_SCREEN)
            RemoveObject(s);
        else
            BreakAsteroid(s, 0);
        break;
    case CLASS_MINE:
        MineCollision(s, o);
        break;
    case CLASS_MISSILE:
        MissileCollision(s, o);
        break;
    case CLASS_FIGHTER:
    case CLASS_CAPITAL:
        ShipCollision(s, o, r);
        break;
    default:
        break;
    }
}

// Takes the hit through shield, armour and inside in that order, each layer passing on only what
// it could not absorb. The direction is the way the hit travels, as a unit vector. Returns 1 only
// when the target was lost, and 0 when it survived or could not be hurt.
int16_t DamageObject(int attacker, int target, int16_t amount, const FixedVector& direction) {
    if (!IsShipSlot(target)) return 0;
    if (target == 0 && !nPlayerVulnerable) return 0;
    // Nothing at or below zero: a negative hit would grow the shield it hits.
    if (amount <= 0) return 0;
    if (IsDestroyed(target) || aeObjectClass[target] < CLASS_MISSILE) return 0;

    if (aeObjectClass[target] == CLASS_MISSILE) {
        asObjectDamage[target] = int16_t(asObjectDamage[target] + amount);
        int16_t hull = RowOf(target).strength;
        // Missiles have no layers, they only add up damage. A strength of -1 means that no amount
        // of it destroys them.
        if (hull != -1 && asObjectDamage[target] >= hull) return KillObject(attacker, target);
        return 0;
    }
    if (target == 0) {
        FlashSpaceOnHit();
        joy_rumble_damage(amount);
    }
    // Follows the owner chain, so a shot fired by the player counts as the player hitting the
    // wingman.
    if (target == nWingmanSlot && attacker != -1 && ResolveOwner(attacker) == 0)
        QueueShipMessage(nWingmanSlot, 10);

    const int gun = ClassOf(attacker) == CLASS_GUN_SHOT;
    // A hit travelling the way the ship points comes from behind and meets shield 1; otherwise it
    // meets the front shield, 0.
    const int shield = VecDot(direction, aShipForwardVector[target]) > 0 ? 1 : 0;
    int32_t left = amount - aasShipShield[target][shield];
    if (left <= 0) {
        // The negative remainder is the shield that is left: a shield of 100 hit for 30 gives -70
        // and is stored as 70. A hit for 130 empties it and passes 30 on to the armour.
        aasShipShield[target][shield] = int16_t(-left);
        if (gun) PlaySoundEffect(10, target, 0);
        return 0;
    }
    aasShipShield[target][shield] = 0;
    if (gun) PlaySoundEffect(9, target, 0);

    int32_t k = VecDot(direction, aShipRightVector[target]);
    // Armour has four facings where the shield has two. A sideways part of 200 gives facing 3 and
    // -200 gives 2, while 100 keeps the front or rear chosen for the shield.
    int facing = k >= 182 ? 3 : (k <= -182 ? 2 : shield);
    left -= aasShipArmor[target][facing];
    if (left <= 0) {
        aasShipArmor[target][facing] = int16_t(-left);
        return 0;
    }
    aasShipArmor[target][facing] = 0;

    // The random draw comes after the cheap tests, so it is made only for a visible target that is
    // no capital ship. Moving it would shift all later draws.
    if (IsOnScreen(target) && aeObjectClass[target] != CLASS_CAPITAL && RandomUpTo(1) == 0 &&
        IsObjectSlot(attacker))
        ThrowHitSparks(attacker, 1);

    int16_t result = 0;
    // One hit in a hundred skips the inside damage. It kills outright if the attacker is itself a
    // fighter other than the player or the wingman, and otherwise does nothing more.
    if (RandomUpTo(99) != 0) {
        result = target == 0 ? DamagePlayerInside(attacker, int16_t(left), facing)
                             : DamageShipInside(attacker, target, int16_t(left), facing);
    } else if (ClassOf(attacker) == CLASS_FIGHTER && attacker != 0 && attacker != nWingmanSlot) {
        if (SideOf(attacker) == 1) QueueShipMessage(attacker, 6);
        result = KillObject(attacker, target);
    }
    if (result == 1) {
        RadioKillReaction(attacker, target);
        return 1;
    }
    return result;
}

// Spends the damage that got past the armour. A capital ship only adds it up against its strength,
// while other ships turn it into a number of hits, each with a random outcome. Slot 0 is refused
// because the player has a separate routine.
int16_t DamageShipInside(int attacker, int target, int16_t amount, int facing) {
    if (!IsShipSlot(target) || target == 0) return 0;
    const ShipClass& row = RowOf(target);
    if (aeObjectClass[target] == CLASS_CAPITAL) {
        if (aeShipSide[target] == 1) {
            // Only a part counts, but never less than 1: an amount of 80 adds 10 on side 1 and 8
            // on the other side.
            asObjectDamage[target] = int16_t(asObjectDamage[target] + Max16(1, amount >> 3));
            if (IsShipSlot(attacker) && !FindHostileWithin(attacker, 10000))
                TurnOnAttacker(attacker);
        } else {
            asObjectDamage[target] = int16_t(asObjectDamage[target] + Max16(1, amount / 10));
            // The number is drawn even when the player is the attacker, so the sequence of draws
            // does not depend on who fired.
            int16_t call = RandomUpTo(1000);
            if (attacker != 0 && call <= 34) QueueShipMessage(target, 4);
        }
        if (asObjectDamage[target] < row.strength) {
            AddExplosionPuff(target);
            return 0;
        }
        return KillObject(attacker, target);
    }

    const int named = acShipPilot[target] != -1;
    int16_t hits;
    if (named) {
        int16_t most = RandomBetween(3, 4);
        int16_t by_amount = Max16(1, amount / 40);
        // A pilot code softens the damage: an amount of 200 gives 200 / 40 = 5, held to 3 or 4
        // hits. Without one the same amount gives 33.
        hits = by_amount < most ? by_amount : most;
    } else {
        hits = Max16(1, amount / 6);
    }
    asObjectDamage[target] = int16_t(asObjectDamage[target] + hits);

    // The loop ends as soon as the ship has really died (a destroyed ship takes no more
    // damage), so a kill draws nothing further; a pilot who shrugs the kill off goes on.
    while (hits > 0) {
        int k;
        if (hits == 1 && named) {
            k = 4; // a named pilot's last hit always goes to the hull
        } else {
            k = RandomUpTo(9);
            // An outcome that does not suit the facing is drawn again and uses no hit.
            if (!FitsShipFacing(k, facing)) continue;
        }
        switch (k) {
        case 0:
            HitPilot(target);
            break;
        case 1:
            DamageShipEngine(target, 1, 3);
            break;
        case 2:
            // Ends the damage whatever KillObject answers, whereas the hull and fuel outcomes go
            // on with the next hit if the pilot survives.
            return KillObject(attacker, target);
        case 3:
            aasShipShield[target][0] = aasShipShield[target][1] = 0;
            aasShipShieldMax[target][0] = aasShipShieldMax[target][1] = 0;
            continue; // uses no hit
        case 4:
            acShipHullHits[target] = int8_t(acShipHullHits[target] + 1);
            // The count must exceed the class strength, so a ship of strength 5 is lost at its
            // sixth hull hit.
            if (acShipHullHits[target] > row.strength && KillObject(attacker, target) == 1)
                return 1;
            break;
        case 5: {
            int count = aShipWeapons[target].count;
            // The bound is inclusive, hence count - 1; the test above keeps an empty loadout from
            // giving a bound of -1.
            if (count > 0) RemoveLoadoutMount(target, RandomUpTo(int16_t(count - 1)));
            break;
        }
        case 6:
            if (acShipSystemDamage[target] <= 4) ++acShipSystemDamage[target];
            break;
        case 7:
            BurnShipFuel(target, row.fuel / 4);
            if ((RandomUpTo(1) != 0 || anShipFuel[target] < 0) && KillObject(attacker, target) == 1)
                return 1;
            break;
        case 8:
            if (acShipSystemOut[target] != int8_t(255)) acShipSystemOut[target] = int8_t(255);
            break;
        default:
            break;
        }
        --hits;
    }
    return 0;
}

// Works like DamageShipInside, but takes its outcomes from PlayerHitTable and breaks cockpit
// components. Returns 1 once the player is lost.
int16_t DamagePlayerInside(int attacker, int16_t amount, int facing) {
    const int32_t attacker_class = ClassOf(attacker);
    int row;
    int16_t hits;
    if (attacker_class == CLASS_GUN_SHOT) {
        row = facing == 1 ? 2 : 0;
        // The shift depends on the kind of attacker: an amount of 200 makes 12 hits from a gun
        // shot, 6 from a missile or mine and 1 from a ram. Side hits use the same row as front
        // hits.
        hits = Max16(1, amount >> 4);
    } else if (attacker_class >= CLASS_FIGHTER || attacker_class == CLASS_ASTEROID) {
        row = 4;
        hits = Max16(1, amount >> 7);
    } else {
        row = facing == 1 ? 3 : 1;
        hits = Max16(1, amount >> 5);
    }
    // Drawn once for the whole call, so all hits of one call that land on code 0, 3 or 8 choose
    // the same component.
    const int16_t c = RandomUpTo(10);
    asObjectDamage[0] = int16_t(asObjectDamage[0] + hits);
    if (hits >= 2) MarkCockpitDamage(nbl_demo_running() ? RandomUpTo(2) : RandomUpTo(3));

    // As for the AI ships, the loop ends once the player's ship is lost.
    while (hits > 0) {
        int code = PlayerHitTable[row][RandomUpTo(9)];
        if (!FitsPlayerFacing(code, facing)) continue;
        int killed = 0;
        switch (code) {
        case 0:
            if (c <= 3) {
                // HitPilot sets nArcadeState itself when the pilot is dead, so there is no call to
                // KillObject.
                if (HitPilot(0) == -1) return 1;
            } else if (c <= 6) {
                DamagePlayerComponent(COMPONENT_EJECTOR, 2, 4);
            } else {
                DamagePlayerComponent(COMPONENT_ABSORBERS, 4, 4);
            }
            break;
        case 1:
            DamagePlayerComponent(COMPONENT_ION_DRIVE, 1, 3);
            DamageShipEngine(0, 1, 3);
            break;
        case 2:
            // The one-in-four instant kill is its own draw, made before the power plant.
            if (RandomUpTo(3) == 0)
                killed = 1;
            else if (DamagePlayerComponent(COMPONENT_POWER_PLANT, 1, 4) >= 4)
                killed = 1;
            break;
        case 3:
            if (c <= 8) {
                DamagePlayerComponent(COMPONENT_SHIELD_GENERATOR, 1, 4);
                ReduceShieldMax(0);
            } else {
                DamagePlayerComponent(COMPONENT_REPAIR, 2, 4);
            }
            break;
        case 4:
            acShipHullHits[0] = int8_t(acShipHullHits[0] + 1);
            if (acShipHullHits[0] == 1) {
                if (HitPilot(0) == -1) return 1;
                // This can take hits to -1 once the loop's own decrement follows, so the loop must
                // test for greater than zero.
                --hits; // the first hull hit uses two hits
            } else if (acShipHullHits[0] > PlayerHullValue()) {
                killed = 1;
            }
            break;
        case 5: {
            int count = aShipWeapons[0].count;
            if (count > 0) {
                RemoveLoadoutMount(0, RandomUpTo(int16_t(count - 1)));
                ShowLeftVduMessage("Weapon destroyed", acColorIndex[3], 8);
            }
            break;
        }
        case 6:
            if (acShipSystemDamage[0] <= 4) {
                ++acShipSystemDamage[0];
                DamageComputer();
            }
            break;
        case 7:
            BurnShipFuel(0, RowOf(0).fuel / 4);
            if (RandomUpTo(1) != 0 || anShipFuel[0] < 0)
                killed = 1;
            else
                ShowLeftVduMessage("Fuel tanks hit", acColorIndex[3], 8);
            break;
        case 8:
            if (c <= 6)
                DamagePlayerComponent(COMPONENT_INTERCOM, 2, 3);
            else
                DamagePlayerComponent(COMPONENT_TARGET_TRACKING, 4, 4);
            break;
        default:
            break;
        }
        // Lethal outcomes from the switch meet here. If KillObject refuses, the remaining hits are
        // still worked off.
        if (killed && KillObject(attacker, 0) == 1) return 1;
        --hits;
    }
    return 0;
}

// Takes a quarter of the class value off each maximum, down to zero: a front shield of 100 goes to
// 75, 50, 25 and 0. The present charge is not touched.
void ReduceShieldMax(int slot) {
    if (!IsShipSlot(slot)) return;
    const ShipClass& row = RowOf(slot);
    aasShipShieldMax[slot][0] = Max16(0, aasShipShieldMax[slot][0] - row.shield_front / 4);
    aasShipShieldMax[slot][1] = Max16(0, aasShipShieldMax[slot][1] - row.shield_rear / 4);
}

void DamageComputer() {
    DamagePlayerComponent(COMPONENT_COMPUTER, 1, 3);
}

// Returns the hit points left, or -1 when the player's pilot has none. Another ship's pilot at
// zero gives 0 and the ship is not killed here.
int16_t HitPilot(int slot) {
    if (!IsShipSlot(slot)) return 0;
    if (acPilotHitPoints[slot] > 0) --acPilotHitPoints[slot];
    if (acPilotHitPoints[slot] > 0) {
        if (slot != 0 && !PassesSkillCheck(slot, 9)) {
            // A pilot who fails the skill check tumbles with the counter at 30 to 50.
            asObjectCounter[slot] = int16_t(RandomUpTo(20) + 30);
            SetSpecialManeuver(slot, 8); // tumbles
        }
    } else if (slot == 0) {
        if (nPlayerVulnerable) nArcadeState = 4;
        return -1;
    }
    return acPilotHitPoints[slot];
}

// Returns 1 if the object was really lost and 0 if it survived, so callers must look at the result
// before treating the target as dead.
int16_t KillObject(int killer, int slot) {
    if (!IsObjectSlot(slot)) return 0;
    if (IsShipSlot(slot) && aeObjectClass[slot] >= CLASS_FIGHTER && HasNamedPilot(slot)) {
        const int pilot = acShipPilot[slot];
        const int ace = pilot - FIRST_ACE_CODE;
        if (pilot >= FIRST_ACE_CODE && TestPilotFlags(ace, ACE_FLYING)) {
            // The ace ejects and flies home instead of dying.
            ClearPilotFlags(ace, ACE_FLYING);
            acShipFear[slot] = -25;
            SetManeuver(slot, 21);
            acShipHullHits[slot] = int8_t(acShipHullHits[slot] / 2);
            QueueShipMessage(slot, 6);
            return 0;
        }
        if (RandomUpTo(1) == 0) return 0; // half of all lethal hits are shrugged off
    }
    // Keeps a ship that is already exploding from being credited and exploded a second time.
    if (slot < 12 && aeSpecialManeuver[slot] == 9 && aeObjectClass[slot] > CLASS_MISSILE) return 0;
    if (slot == 0) {
        // The player's ship never explodes here: the flight ends and the campaign shows it.
        if (!nPlayerVulnerable) return 0;
        bPlayerDied = 1;
        nArcadeState = 4;
        return 1;
    }
    if (slot == nPlayerMissileSlot) nPlayerMissileSlot = -1;
    int16_t credited = ResolveOwner(killer);
    // Comes before the explosion, because the blast can kill the wingman in turn and clear
    // nWingmanSlot, which CreditKill compares with the killer.
    if (credited != -1 && aeObjectClass[slot] >= CLASS_FIGHTER) CreditKill(credited, slot);
    ExplodeObject(slot);
    return 1;
}

// A small object turns into its own explosion in the same slot. A ship keeps its slot as a
// destroyed ship with a countdown. Returns the slot of the explosion, or the object's own slot if
// there is no separate one.
int16_t ExplodeObject(int slot) {
    if (!IsObjectSlot(slot)) return -1;
    const int32_t object_class = aeObjectClass[slot];
    int16_t result = int16_t(slot);
    if (object_class < CLASS_FIGHTER || !IsShipSlot(slot)) {
        int row = object_class == CLASS_ASTEROID || aeObjectType[slot] == ROW_FLAK_SHELL
                      ? ROW_FLAK_EXPLOSION
                      : ROW_SMALL_EXPLOSION;
        // The owner is passed on, so BlastDamage can still trace the explosion to whoever fired.
        InitObjectSlot(slot, row, acObjectOwner[slot]);
        if (object_class == CLASS_ASTEROID) asObjectDrawSize[slot] = 896;
        BlastDamage(slot, aShipClass[row].blast);
    } else {
        const ShipClass& row = RowOf(slot);
        if (HasNamedPilot(slot)) {
            QueueShipMessage(slot, 7);
        } else if (object_class == CLASS_CAPITAL && FindSlotOfMissionShip(slot) != -1 &&
                   FindSlotOfMissionShip(slot) == asShipGoalShip[slot]) {
            // The slot number stands in for the mission ship here, as the game has it.
            QueueShipMessage(slot, 7);
        } else if (RandomBelow(100) <= 2) {
            QueueShipMessage(slot, 7);
        }
        if (HasNamedPilot(slot)) MarkPilotDown(acShipPilot[slot]);
        if (slot == nWingmanSlot) {
            bWingmanKilled = 1;
            for (int i = 0; i < SHIP_SLOTS; ++i) {
                if (acShipPilot[i] >= FIRST_ACE_CODE) {
                    QueueShipMessage(i, 5); // a taunt
                    break;
                }
            }
            nWingmanSlot = -1;
        }
        // Must come before BlastDamage: ships killed by this blast explode too, and their blasts
        // then find this one destroyed and pass it by. Without the mark two ships could go on
        // killing each other.
        SetSpecialManeuver(slot, 9);
        asObjectCounter[slot] = 8;
        int mission_ship = asShipMissionShip[slot];
        if (mission_ship >= 0 && mission_ship < MISSION_SHIPS)
            aMissionShip[mission_ship].state = MISSION_SHIP_GONE;
        if (object_class == CLASS_CAPITAL) {
            for (int i = 0; i < 4; ++i)
                AddExplosionPuff(slot);
            // Larger capital ships take longer to go: a strength of 100 gives a counter of 25 + 8
            // = 33. They get puffs in place of an explosion object, and no blast.
            asObjectCounter[slot] = int16_t((row.strength >> 2) + 8);
        } else {
            int16_t e = MakeExplosionObject(slot);
            if (e != -1) result = e;
            BlastDamage(slot, RowOf(slot).blast);
        }
    }
    if (IsOnScreen(slot)) PlaySoundEffect(4, slot, 0);
    return result;
}

int16_t MakeExplosionObject(int slot) {
    // With no free slot the ship stays a destroyed ship: the lifecycle still breaks it up (and
    // counts it for the wave), it only goes without its explosion cloud.
    int e = AllocObjectSlot();
    if (e == -1) return -1;
    int type = nbl_demo_running() && aeObjectClass[slot] == CLASS_FIGHTER ? ROW_SMALL_EXPLOSION
                                                                          : ROW_SHIP_EXPLOSION;
    InitObjectSlot(e, type, slot);
    CopyShipOrientation(slot, e);
    aShipPosition[e] = aShipPosition[slot];
    aShipVelocity[e] = aShipVelocity[slot];
    // Both sizes have 256 as one, so 512 and 384 give 768. The product is formed in 32 bits
    // because it does not fit 16.
    asObjectDrawSize[e] = uint16_t((uint32_t(asObjectDrawSize[e]) * asObjectDrawSize[slot]) >> 8);
    return int16_t(e);
}

void BlastDamage(int slot, int16_t strength) {
    if (!IsObjectSlot(slot)) return;
    // Resolved once before the loop, since the damage done in it can change slots.
    const int16_t owner = ResolveOwner(slot);
    for (int ship = 0; ship < SHIP_SLOTS; ++ship) {
        if (ship == slot || aeObjectClass[ship] < CLASS_FIGHTER) continue;
        FixedVector delta;
        VecSub(aShipPosition[ship], aShipPosition[slot], delta);
        // Measured from the ship's edge rather than its centre; a blast inside the radius counts
        // as distance zero.
        int32_t gap = SaturateToShort(VecLength(delta)) - asObjectRadius[ship];
        if (gap < 0) gap = 0;
        if (gap > 1000) continue;
        // The strength is divided by e twice, and e grows from 8 at contact to 25 at 500, then
        // jumps to 30 and 40. A strength of 6400 does 100 at contact, 10 at 500, 7 at 600 and 4 at
        // 900.
        int32_t e = gap > 750 ? 40 : (gap > 500 ? 30 : 8 + 17 * gap / 500);
        int16_t d = int16_t(strength / e / e);
        // The player takes three quarters. A value of 2 becomes 1 and is then dropped by the next
        // test.
        if (ship == 0) d = Max16(1, (d * 3) >> 2);
        if (d < 2) continue;
        FixedVector unit = delta;
        VecNormalize(unit);
        FixedVector push;
        ScaledUnits(unit, d, push);
        ApplyImpulse(push, ship);
        // The push uses the full value but the damage stops at 100. The unit vector points away
        // from the blast, which is the travel direction DamageObject expects.
        DamageObject(owner, ship, int16_t(d < 100 ? d : 100), unit);
    }
}

void BreakUpShip(int slot) {
    if (!IsObjectSlot(slot)) return;
    // Copied before RemoveObject, because the first piece may be given this very slot.
    const FixedVector position = aShipPosition[slot];
    const FixedVector velocity = aShipVelocity[slot];
    RemoveObject(slot);
    // Has to follow the removal, or this ship would still count as an enemy that holds back the
    // next wave.
    StartNextWaveIfCleared();
    const int set = RandomUpTo(3);
    for (int i = 0; i < 7; ++i) {
        int piece = AllocObjectSlot();
        // A full slot table ends the break-up at once, leaving out the dust as well.
        if (piece == -1) return;
        InitObjectSlot(piece, DebrisSetTable[set][i], -1);
        asObjectCounter[piece] = PIECE_LIFE;
        ScatterPiece(piece, position, velocity);
    }
    // Sparks of dust: dust particles with a life, so they go like the debris. No row of the
    // class table is theirs; InitObjectSlot knows the dust type, the spark mark follows.
    for (int i = 0; i < DUST_SPARKS; ++i) {
        int piece = AllocObjectSlot();
        if (piece == -1) return;
        InitObjectSlot(piece, TYPE_DUST, -1);
        // Set after InitObjectSlot, which is called with the plain dust type.
        aeObjectType[piece] = TYPE_DUST_SPARK;
        acObjectOwner[piece] = -1;
        asObjectCounter[piece] = PIECE_LIFE;
        ScatterPiece(piece, position, velocity);
        asObjectScreenRoll[piece] = int16_t(16 + RandomUpTo(3));
    }
}

// Returns 1 if a slot was free and 0 if not. The puff moves with the ship, off its centre by a
// quarter to a half of the radius: 100 to 200 for a radius of 400.
int16_t AddExplosionPuff(int slot) {
    if (!IsObjectSlot(slot)) return 0;
    int p = AllocObjectSlot();
    if (p == -1) return 0;
    InitObjectSlot(p, ROW_SMALL_EXPLOSION, slot);
    asObjectDrawSize[p] = uint16_t(asObjectDrawSize[p] * 4);
    asObjectCounter[p] = 6;
    aShipVelocity[p] = aShipVelocity[slot];
    FixedVector offset;
    RandomVecRange(int16_t(asObjectRadius[slot] / 4), int16_t(asObjectRadius[slot] / 2), offset);
    VecAdd(aShipPosition[slot], offset, aShipPosition[p]);
    return 1;
}

// The sparks start at the given slot, which DamageObject sets to the attacker, so they show where
// the shot is. They get only a small random speed and none of the slot's own.
void ThrowHitSparks(int at, int count) {
    static const uint8_t kSparkRow[3] = {41, 42, 46};
    if (!IsObjectSlot(at)) return;
    for (int i = 0; i < count; ++i) {
        int p = AllocObjectSlot();
        if (p == -1) return;
        InitObjectSlot(p, kSparkRow[RandomUpTo(2)], -1);
        asObjectCounter[p] = PIECE_LIFE;
        FixedVector offset;
        RandomVec(10, offset);
        VecAdd(aShipPosition[at], offset, aShipPosition[p]);
        RandomVec(6, aShipVelocity[p]);
    }
}

// A chance of 0 always breaks the asteroid and n breaks it once in n times. When it holds, one
// time in eight a single piece still comes off in the direction of vTouchDelta.
void BreakAsteroid(int slot, int chance) {
    if (!IsObjectSlot(slot)) return;
    if (chance != 0 && RandomUpTo(int16_t(chance - 1)) != 0) {
        if (RandomUpTo(7) == 0) SpawnAsteroidPiece(slot, vTouchDelta);
        return;
    }
    int pieces = 2 + RandomUpTo(1);
    for (int i = 0; i < pieces; ++i)
        SpawnAsteroidPiece(slot, aShipVelocity[slot]);
    // The pieces are made first, while the slot is still an asteroid. Killer -1 means that nobody
    // is credited.
    KillObject(-1, slot);
}

// Climbs from owner to owner until an object owns itself or has no valid owner. An object with
// owner -1 therefore resolves to itself, not to -1.
int16_t ResolveOwner(int slot) {
    if (!IsObjectSlot(slot)) return -1;
    int current = slot;
    // The count limits the walk, so owners that point at each other cannot hang the game.
    for (int guard = 0; guard < OBJECT_SLOTS; ++guard) {
        int owner = acObjectOwner[current];
        if (owner == current || !IsObjectSlot(owner)) return int16_t(current);
        current = owner;
    }
    return int16_t(current);
}

void TurnOnAttacker(int attacker) {
    if (!IsShipSlot(attacker)) return;
    for (int ship = 0; ship < SHIP_SLOTS; ++ship) {
        if (aeObjectClass[ship] < CLASS_FIGHTER || IsDestroyed(ship)) continue;
        if (aeShipSide[ship] == aeShipSide[attacker]) continue;
        // Each living ship of another side decides for itself, with an even chance.
        if (RandomBelow(100) < 50) acShipTarget[ship] = int8_t(attacker);
    }
}

void RadioKillReaction(int killer, int victim) {
    if (!IsShipSlot(killer) || aeObjectClass[killer] < CLASS_FIGHTER) return;
    const int owner = acObjectOwner[killer];
    if (nWingmanSlot != -1 && owner == nWingmanSlot && killer != nWingmanSlot &&
        SideOf(victim) == 1) {
        if (RandomUpTo(100) <= 49 && !IsDestroyed(killer)) QueueShipMessage(nWingmanSlot, 5);
    } else if (IsShipSlot(owner) && victim == nWingmanSlot && aeShipSide[owner] == 1) {
        QueueShipMessage(owner, 5);
    }
}

// The sting plays even when no ship can be credited. Points and counts need two ships of different
// sides.
void CreditKill(int killer, int victim) {
    PlayKillSting(0, victim);
    if (!IsShipSlot(killer) || !IsShipSlot(victim)) return;
    if (aeShipSide[killer] == aeShipSide[victim]) return;
    QueueShipMessage(killer, 5);
    ScoreEnemyKill(killer, victim);
    // One kill goes to one counter only, with the player tested first and the wingman last.
    if (killer == 0)
        ++nPlayerKills;
    else if (coop_pilot_of_ship(killer) > 0)
        coop_count_kill(killer);
    else if (killer == nWingmanSlot)
        ++nWingmanKills;
}

void ScoreEnemyKill(int killer, int victim) {
    if (!IsShipSlot(victim) || aeShipSide[victim] != 1) return;
    int row = aeObjectType[victim];
    // Type 12 reads entry 2, kind 3, worth 15 points. Types outside 10 to 21 are kind 1, worth 7.
    int kind = row >= 10 && row <= 21 ? EnemyKindTable[row - 10] : 1;
    // All kinds chosen above have fixed points, so the -1 is not used.
    AddKillScore(killer, kind, -1);
}

void AddKillScore(int killer, int kind, int16_t points) {
    int32_t p;
    switch (kind) {
    case 1:
        p = 7;
        break;
    case 2:
        p = 10;
        break;
    case 3:
    case 4:
        p = 15;
        break;
    case 7:
        p = 50;
        break;
    case 8:
        p = 75;
        break;
    case 12:
        p = points * 2;
        break;
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
        p = 25;
        break;
    default:
        p = points;
        break;
    }
    nMissionScore = int16_t(nMissionScore + p);
    if (killer == 0) {
        nMedalScore = int16_t(nMedalScore + p);
        // A kind 7 kill by the player adds 50 to the mission and medal scores and 500 to the
        // arcade score.
        nArcadeScore += 10 * p;
    }
}

void MarkPilotDown(int pilot) {
    if (pilot >= 0 && pilot < SQUADRON_PILOTS) {
        // Packs series and mission into one number: series 3, mission 2 is stored as 14.
        anPilotDeath[pilot] = cSeriesNumber * 4 + cMissionNumber;
        nPromotionPoints = Max16(0, nPromotionPoints - 1);
    } else if (pilot >= FIRST_ACE_CODE) {
        PromoteAceKill(pilot - FIRST_ACE_CODE);
        ++nPromotionPoints;
        nMissionScore = int16_t(nMissionScore + 25);
    }
}

// Only 2 draws in 501 get past the first line; then one of three repairs is tried.
void RandomRepairs() {
    if (RandomUpTo(500) > 1) return;
    switch (RandomUpTo(2)) {
    case 2:
        // Helps only close to the limit: with a hull value of 10, a count of 8 or more drops by
        // one.
        if (acShipHullHits[0] > PlayerHullValue() - 3) --acShipHullHits[0];
        break;
    case 1:
        // Together with the floor of 2 this repairs damage of exactly 3. The engine damage is
        // taken back only if the component was really repaired.
        if (acPlayerComponentDamage[COMPONENT_ION_DRIVE] <= 3 &&
            RepairComponent(COMPONENT_ION_DRIVE, 2))
            DamageShipEngine(0, -1, 3);
        break;
    default:
        if (acPlayerComponentDamage[COMPONENT_SHIELD_GENERATOR] <= 3)
            RepairComponent(COMPONENT_SHIELD_GENERATOR, 1);
        break;
    }
}

// Takes one level off and reports it, but never goes below the given floor. Returns 0, with no
// message, when there was nothing to repair.
int16_t RepairComponent(int component, int floor) {
    if (component < 0 || component >= 9) return 0;
    if (acPlayerComponentDamage[component] <= floor) return 0;
    --acPlayerComponentDamage[component];
    char text[32];
    std::snprintf(text, sizeof text, "%s FIXD", kComponentName[component]);
    ShowLeftVduMessage(text, acColorIndex[3], 8);
    return 1;
}

// Does nothing when no wave set is active (-1). A destroyed enemy fighter still holds its slot and
// blocks the wave until BreakUpShip removes it.
void StartNextWaveIfCleared() {
    if (sWaveSet == -1) return;
    for (int slot = 0; slot < SHIP_SLOTS; ++slot)
        if (aeObjectClass[slot] == CLASS_FIGHTER && aeShipSide[slot] == 1) return;
    StartNextWave();
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetCollisionsState() {
    nMedalScore = 0;
    nPlayerKills = 0;
    nWingmanKills = 0;
    bWingmanKilled = 0;
    bPlayerDied = 0;
}
