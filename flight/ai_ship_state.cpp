/*
 * Answers the ship AI's questions about the fight (who is hostile, near, attacking or on a tail),
 * resolves mission ships to slots and positions, and carries out formation flying, resource
 * loading and scripted paths. Most searches report through shared globals as well as their return
 * value: nThreatSlot names the ship found, and nEngageGap and the other engagement measures
 * describe the last pair measured. The next search overwrites them, so a caller reads them at once
 * or brackets the call with SaveEngagementMeasures and RestoreEngagementMeasures.
 * ListHostilesWithin and ListGroup likewise share acShipList, and GroupCentre averages whatever
 * list was built last.
 */
#include "flight/ai_ship_state.h"

#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "flight/ai_maneuver.h"
#include "flight/ai_orders.h"
#include "flight/campaign_record.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "flight/weapons.h"
#include "platform/dib.h"

#include <cstdlib>
#include <algorithm>
#include <iterator>

// Slot numbers ended by -1. Slot 0 is a real ship, so entries past the -1 mean nothing even where
// they are zero. A full group is every slot plus the end mark, so the array needs at least
// SHIP_SLOTS + 1 entries.
int8_t acShipList[SHIP_LIST_ENTRIES] = {-1};
// Runs parallel to acShipList but is filled by ListHostilesWithin alone; after ListGroup it still
// holds gaps from an earlier list.
int16_t asShipListGap[SHIP_LIST_ENTRIES];
int16_t nFoundMissionShipSlot = -1;

namespace {

constexpr int16_t NEAR_PLAYER_RANGE = 16000;
constexpr int32_t MINE_CLASS_ROW = 33;

bool IsMissionShipIndex(int ms) {
    return ms >= 0 && ms < MISSION_SHIPS;
}

bool IsAceIndex(int ace) {
    return ace >= 0 && ace < ENEMY_ACES;
}

} // namespace

// ---- Ace status ----

int TestPilotFlags(int ace, int mask) {
    // Every bit of the mask must be set, not just one: status 2 tested with mask 6 gives 0. An
    // index outside the ace table reads as no flags set.
    if (!IsAceIndex(ace)) return 0;
    return (acEnemyAceStatus[ace] & mask) == mask ? 1 : 0;
}

void ClearPilotFlags(int ace, int mask) {
    if (IsAceIndex(ace)) acEnemyAceStatus[ace] = uint8_t(acEnemyAceStatus[ace] & ~mask);
}

void SetPilotFlags(int ace, int mask) {
    if (IsAceIndex(ace)) acEnemyAceStatus[ace] = uint8_t(acEnemyAceStatus[ace] | mask);
}

// Turns a fresh kill into an older one. Without ACE_KILLED it changes nothing, so a second call in
// a row has no effect.
void PromoteAceKill(int ace) {
    if (!TestPilotFlags(ace, ACE_KILLED)) return;
    ClearPilotFlags(ace, ACE_KILLED);
    SetPilotFlags(ace, ACE_KILLED_BEFORE);
}

void MarkAceFlying(int ace) {
    ClearPilotFlags(ace, ACE_KILLED_BEFORE | ACE_FIRST_CALL_MADE | ACE_CLEARED_ON_TAKE_OFF);
    SetPilotFlags(ace, ACE_FLYING);
}

// The ace number is the ship's AI level counted from PILOT_FIRST_ACE; ordinary pilots fall outside
// the table and stay silent. The flag is set after the message is queued, so it records that the
// call was made.
void AnnounceAce(int slot) {
    if (!IsShipSlot(slot)) return;
    int ace = anShipAiLevel[slot] - PILOT_FIRST_ACE;
    if (!IsAceIndex(ace)) return;
    QueueShipMessage(slot, TestPilotFlags(ace, ACE_CALL_VARIANT) ? 1 : 0);
    SetPilotFlags(ace, ACE_FIRST_CALL_MADE);
}

// ---- AI flags ----

int16_t RandomPlusMinus(int16_t n, const char* file, uint32_t line) {
    // Shifts a single draw over 0 to 2n down by n, so with n = 10 a draw of 3 gives -7. The
    // doubled range has to fit 16 bits, which limits n to 16383.
    return int16_t(RandomUpTo(int16_t(2 * n), file, line) - n);
}

// ---- Presence and searches ----

int IsLiveShip(int slot) {
    return IsShipSlot(slot) && aeObjectClass[slot] >= CLASS_FIGHTER &&
                   aeSpecialManeuver[slot] != SPECIAL_DYING
               ? 1
               : 0;
}

// The asking ship need only hold a valid slot, not be alive; the other must be live. Any
// difference of side counts, so a SIDE_NONE ship is hostile to friendly and enemy ships alike.
int IsHostileShip(int slot, int other) {
    return other != slot && IsShipSlot(slot) && IsLiveShip(other) &&
                   aeShipSide[other] != aeShipSide[slot]
               ? 1
               : 0;
}

// Kind 0 asks for any live enemy, kind 1 for one near ship 0 that is not leaving, and kind 2 for
// one whose objective is 4 or 6. Kind 1 is not a pure question, because its failure path can start
// a wave.
int CheckEnemyPresence(int kind) {
    switch (kind) {
    case 0:
        for (int i = 0; i < SHIP_SLOTS; ++i)
            if (IsLiveShip(i) && aeShipSide[i] == SIDE_ENEMY) return 1;
        return 0;
    case 1:
        for (int i = 0; i < SHIP_SLOTS; ++i)
            if (IsLiveShip(i) && aeShipSide[i] == SIDE_ENEMY && aeShipGoal[i] != GOAL_LEAVE &&
                DistanceBetween(0, i) < NEAR_PLAYER_RANGE)
                return 1;
        // Reached only when no enemy is near. The answer stays 0 even if a wave starts here; new
        // ships are seen by the next call.
        if (sWaveSet != -1) StartNextWaveIfCleared();
        return 0;
    case 2:
        for (int i = 0; i < SHIP_SLOTS; ++i)
            if (IsLiveShip(i) && aeShipSide[i] == SIDE_ENEMY &&
                (aeShipObjective[i] == 4 || aeShipObjective[i] == 6))
                return 1;
        return 0;
    default:
        return 0;
    }
}

// Dormant ships count as found although IsLiveShip rejects them. The result is also left in
// nFoundMissionShipSlot. The early exit for -1 keeps "no mission ship" from matching a slot that
// carries -1 itself.
int FindSlotOfMissionShip(int mission_ship) {
    nFoundMissionShipSlot = -1;
    if (mission_ship == -1) return -1;
    for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
        bool flying = aeObjectClass[slot] == CLASS_DORMANT || IsLiveShip(slot);
        if (flying && asShipMissionShip[slot] == mission_ship) {
            nFoundMissionShipSlot = int16_t(slot);
            break;
        }
    }
    return nFoundMissionShipSlot;
}

// The slot comes back as the return value; nThreatSlot is only cleared. The range is exclusive,
// and on equal gaps the lower slot wins because the comparison is strict.
int FindNearestHostile(int slot, int16_t range) {
    nThreatSlot = -1;
    nEngageGap = 0;
    if (!IsShipSlot(slot)) return -1;
    int best = -1;
    int16_t best_gap = range;
    for (int i = 0; i < SHIP_SLOTS; ++i) {
        if (!IsHostileShip(slot, i)) continue;
        // Measured from the candidate: the ship's own radius is left out of the ranking.
        int16_t gap = DistanceToPoint(i, aShipPosition[slot]);
        if (gap < best_gap) {
            best = i;
            best_gap = gap;
        }
    }
    if (best != -1) {
        MeasureEngagement(slot, best);
        // Stored after MeasureEngagement so that callers get the DistanceBetween figure, which can
        // differ from the gap used for ranking.
        nEngageGap = DistanceBetween(slot, best);
    }
    return best;
}

// Takes the first hostile in slot order inside the range, not the nearest, and stops there. On
// failure nThreatSlot is -1 but nEngageGap keeps its earlier value.
int FindHostileWithin(int slot, int16_t range) {
    nThreatSlot = -1;
    if (!IsShipSlot(slot)) return 0;
    for (int i = 0; i < SHIP_SLOTS; ++i) {
        if (!IsHostileShip(slot, i)) continue;
        int16_t gap = DistanceBetween(slot, i);
        if (gap < range) {
            nThreatSlot = int16_t(i);
            nEngageGap = gap;
            return 1;
        }
    }
    return 0;
}

int FindAttackerWithin(int slot, int16_t range) {
    nThreatSlot = -1;
    if (!IsShipSlot(slot)) return 0;
    for (int i = 0; i < SHIP_SLOTS; ++i) {
        if (!IsHostileShip(slot, i) || acShipTarget[i] != slot) continue;
        // Written for each attacker examined, so after a return of 0 it may hold the gap of one
        // that was too far away. Check the return value before using it.
        nEngageGap = DistanceBetween(slot, i);
        if (nEngageGap < range) {
            nThreatSlot = int16_t(i);
            return 1;
        }
    }
    return 0;
}

int FindNearestAttacker(int slot) {
    nThreatSlot = -1;
    if (!IsShipSlot(slot)) return 0;
    int16_t best_gap = 0;
    for (int i = 0; i < SHIP_SLOTS; ++i) {
        if (!IsHostileShip(slot, i) || acShipTarget[i] != slot) continue;
        int16_t gap = DistanceBetween(slot, i);
        // The -1 test accepts the first attacker whatever its gap; without it the starting
        // best_gap of 0 would turn everyone away.
        if (nThreatSlot == -1 || gap < best_gap) {
            nThreatSlot = int16_t(i);
            best_gap = gap;
        }
    }
    if (nThreatSlot == -1) return 0;
    nEngageGap = best_gap;
    return 1;
}

EngagementMeasures SaveEngagementMeasures() {
    // The values go in by position, so their order here has to follow the field order of
    // EngagementMeasures.
    return {vEngageDelta,  vEngageDirection,    nEngageGap,
            nEngageFacing, nEngageTargetFacing, nThreatSlot};
}

void RestoreEngagementMeasures(const EngagementMeasures& m) {
    vEngageDelta = m.delta;
    vEngageDirection = m.direction;
    nEngageGap = m.gap;
    nEngageFacing = m.facing;
    nEngageTargetFacing = m.target_facing;
    nThreatSlot = m.threat_slot;
}

// Asks whether other sits behind slot: other must point at slot (above 85), slot must point away
// (below -60), and the gap must be under 7000. Facings of 90 and -70 at 5000 pass, while -60
// exactly fails. The shared measures are overwritten even when the answer is 0.
int IsOnTail(int slot, int other) {
    if (!IsShipSlot(slot) || other < 0 || other >= OBJECT_SLOTS) return 0;
    MeasureEngagement(slot, other);
    return nEngageTargetFacing > 85 && nEngageFacing < -60 && nEngageGap < 7000 ? 1 : 0;
}

int FindEnemyOnTail(int slot) {
    nThreatSlot = -1;
    if (!IsShipSlot(slot)) return 0;
    for (int i = 0; i < SHIP_SLOTS; ++i) {
        if (!IsHostileShip(slot, i) || acShipTarget[i] != slot) continue;
        if (IsOnTail(slot, i)) {
            nThreatSlot = int16_t(i);
            return 1;
        }
    }
    return 0;
}

int FindTailAttacker(int slot) {
    return FindEnemyOnTail(slot) ? nThreatSlot : -1;
}

// The roles are swapped in the call: the target of ship 0 is the one being followed, and slot is
// the possible follower.
int IsOnPlayerTargetTail(int slot) {
    int target = acShipTarget[0];
    if (IsShipOutOfAction(target)) return 0;
    return IsOnTail(target, slot);
}

// Missiles occupy ship slots and use acShipTarget as ships do, so one scan of the slots finds
// them.
int IsTargetOfMissile(int slot) {
    for (int i = 0; i < SHIP_SLOTS; ++i)
        if (aeObjectClass[i] == CLASS_MISSILE && acShipTarget[i] == slot) return 1;
    return 0;
}

int HasLiveHostileTarget(int slot) {
    if (!IsShipSlot(slot)) return 0;
    int target = acShipTarget[slot];
    if (IsShipOutOfAction(target) || !IsShipSlot(target)) return 0;
    return aeShipSide[target] != aeShipSide[slot] ? 1 : 0;
}

int ListHostilesWithin(int slot, int16_t range) {
    int count = 0;
    if (IsShipSlot(slot)) {
        for (int i = 0; i < SHIP_SLOTS; ++i) {
            if (!IsHostileShip(slot, i)) continue;
            int16_t gap = DistanceBetween(slot, i);
            if (gap >= range) continue;
            acShipList[count] = int8_t(i);
            asShipListGap[count] = gap;
            ++count;
        }
    }
    acShipList[count] = -1;
    return count;
}

// The leader comes first, then direct followers in slot order. Membership rests on asShipLeader
// alone: nobody is tested for being alive, and followers of followers are not gathered.
int ListGroup(int leader) {
    int count = 0;
    if (IsShipSlot(leader)) {
        acShipList[count++] = int8_t(leader);
        for (int i = 0; i < SHIP_SLOTS; ++i)
            if (asShipLeader[i] == leader && i != leader) acShipList[count++] = int8_t(i);
    }
    acShipList[count] = -1;
    return count;
}

void GroupCentre(FixedVector& out) {
    // Sums are 64-bit because a few 32-bit coordinates can overflow: two ships at x = 2000000000
    // already total 4000000000. The division brings the mean back into range.
    int64_t x = 0, y = 0, z = 0;
    int count = 0;
    for (; count < SHIP_LIST_ENTRIES && acShipList[count] != -1; ++count) {
        const FixedVector& p = aShipPosition[acShipList[count]];
        x += p.x;
        y += p.y;
        z += p.z;
    }
    if (count == 0) {
        VecZero(out);
        return;
    }
    out.x = int32_t(x / count);
    out.y = int32_t(y / count);
    out.z = int32_t(z / count);
}

// ---- Mission ships and goals ----

int IsMissionShipGone(int mission_ship) {
    // An index outside the mission table counts as gone. IsShipGoalMet relies on this: an attack
    // goal with no valid ship is met, and an escort goal with none is not.
    if (!IsMissionShipIndex(mission_ship)) return 1;
    return aMissionShip[mission_ship].state == 3 ? 1 : 0;
}

int IsMissionShipDone(int mission_ship) {
    if (!IsMissionShipIndex(mission_ship)) return 1;
    uint8_t state = aMissionShip[mission_ship].state;
    return state == 2 || state == 3 ? 1 : 0;
}

static bool NavHoldsShip(const MissionNavPoint& nav, int mission_ship) {
    for (int16_t ship : nav.ships)
        if (ship == mission_ship) return true;
    return false;
}

// An area that lists the ship itself is preferred. Otherwise the first point listing it is taken
// and the search walks back to the closest earlier point of type NAV_TYPE_AREA or lower. If the
// ship is listed at point 5 and points 5 and 4 have higher types, an area at point 3 is the
// answer.
int FindMissionNavPointOfShip(int mission_ship) {
    if (mission_ship == -1) return -1;
    for (int i = 0; i < MISSION_NAV_POINTS; ++i)
        if (aMissionNavPoint[i].type == NAV_TYPE_AREA &&
            NavHoldsShip(aMissionNavPoint[i], mission_ship))
            return i;
    for (int i = 0; i < MISSION_NAV_POINTS; ++i) {
        if (!NavHoldsShip(aMissionNavPoint[i], mission_ship)) continue;
        for (int j = i; j >= 0; --j)
            if (aMissionNavPoint[j].type <= NAV_TYPE_AREA) return j;
        return -1;
    }
    return -1;
}

// A ship in a slot gives its real position; one not yet flying gives its nav point plus its
// offset. The two failures differ: a ship that is gone leaves out untouched, while one with no nav
// point sets it to zero.
int GetMissionShipPosition(int mission_ship, FixedVector& out) {
    int slot = FindSlotOfMissionShip(mission_ship);
    if (slot != -1) {
        out = aShipPosition[slot];
        return 1;
    }
    // Also rejects indexes outside the table, which protects the aMissionShip access below.
    if (IsMissionShipGone(mission_ship)) return 0;
    int nav = FindMissionNavPointOfShip(mission_ship);
    if (nav == -1) {
        VecZero(out);
        return 0;
    }
    VecAdd(aMissionNavPoint[nav].position, aMissionShip[mission_ship].offset, out);
    return 1;
}

int MissionNavHoldsOtherSide(int slot, int nav) {
    if (!IsShipSlot(slot) || nav < 0 || nav >= MISSION_NAV_POINTS) return 0;
    for (int16_t ms : aMissionNavPoint[nav].ships)
        if (IsMissionShipIndex(ms) && aMissionShip[ms].side != aeShipSide[slot]) return 1;
    return 0;
}

// Attack is met once its ship is gone. Escort, guard and wing are met as long as theirs is not, so
// that answer can still change later.
int IsShipGoalMet(int slot) {
    switch (aeShipGoal[slot]) {
    case GOAL_PATROL:
        return 1;
    case GOAL_ATTACK:
        return IsMissionShipGone(asShipGoalShip[slot]);
    case GOAL_ESCORT:
    case GOAL_GUARD:
    case GOAL_WING:
        return IsMissionShipGone(asShipGoalShip[slot]) ? 0 : 1;
    default:
        return 0;
    }
}

// Copies the leader's goal, goal ship and formation point, then cuts the tie so that the ship acts
// for itself.
void AdoptLeaderGoal(int slot) {
    int leader = asShipLeader[slot];
    if (!IsShipSlot(leader) || aeObjectClass[slot] < CLASS_FIGHTER) return;
    aeShipGoal[slot] = aeShipGoal[leader];
    asShipGoalShip[slot] = asShipGoalShip[leader];
    aShipFormationPoint[slot] = aShipFormationPoint[leader];
    asShipLeader[slot] = -1;
}

// Puts the ship in its leader's place: with 3 and 4 both following 2, promoting 3 makes 4 follow
// 3. The old leader's number is saved first because AdoptLeaderGoal clears it.
void PromoteLeader(int slot) {
    int old_leader = asShipLeader[slot];
    if (!IsShipSlot(old_leader) || aeObjectClass[slot] < CLASS_FIGHTER) return;
    AdoptLeaderGoal(slot);
    // Has to follow AdoptLeaderGoal, which sets this field to -1; the ship now reports to whoever
    // its old leader followed.
    asShipLeader[slot] = asShipLeader[old_leader];
    for (int i = 0; i < SHIP_SLOTS; ++i)
        if (i != slot && asShipLeader[i] == old_leader) asShipLeader[i] = int16_t(slot);
}

// ---- Condition and skill ----

// One weighted share of the condition; a class with no maximum has nothing to lose there.
static int ArmourTerm(int16_t value, int weight, int16_t maximum) {
    return maximum > 0 ? value * weight / maximum : weight;
}

// The weights 26, 27, 23, 12 and 12 add up to 100. Hull hits count up from zero and are
// subtracted, while armour counts what is left. With strength 100, 50 hits, armour[1] at 50 of 100
// and the rest full, the result is 26 - 13 + 13 + 23 + 12 + 12 = 73. A slot without a ship reads
// as undamaged.
int GetShipConditionPercent(int slot) {
    if (!IsShipSlot(slot) || aeObjectClass[slot] < CLASS_FIGHTER) return 100;
    const ShipClass& row = aShipClass[aeObjectType[slot]];
    const int16_t* armour = aasShipArmor[slot];
    int hull = row.strength > 0 ? acShipHullHits[slot] * -26 / row.strength : 0;
    return 26 + hull + ArmourTerm(armour[1], 27, row.armor[1]) +
           ArmourTerm(armour[0], 23, row.armor[0]) + ArmourTerm(armour[2], 12, row.armor[2]) +
           ArmourTerm(armour[3], 12, row.armor[3]);
}

// Skill does not rise steadily with level. Levels 0 and 1 give 2, levels 2 to 4 give themselves, 5
// to 12 climb from 4 to 7 in pairs, 13 gives 5, and 14 to 17 run from 4 to 7.
int PilotSkill(int slot) {
    int level = anShipAiLevel[slot];
    if (level <= 4) return level < 2 ? 2 : level;
    if (level <= 12) return (level - 5) / 2 + 4;
    if (level == 13) return 5;
    return level - 10;
}

// A larger n makes the check harder. Values under 8 are raised to 8, above the best skill of 7 for
// levels up to 17. Each call costs one random draw whatever the outcome.
int PassesSkillCheck(int slot, int n, const char* file, uint32_t line) {
    return RandomUpTo(int16_t(n < 8 ? n : 8), file, line) < PilotSkill(slot) ? 1 : 0;
}

int PickMissileMount(int slot) {
    if (!IsShipSlot(slot)) return -1;
    const WeaponLoadout& loadout = aShipWeapons[slot];
    // Capped so that a loadout count larger than the array cannot lead the loop past its last
    // mount.
    int count = loadout.count < LOADOUT_MOUNTS ? loadout.count : LOADOUT_MOUNTS;
    for (int m = 0; m < count; ++m)
        if (loadout.mounts[m].type == MINE_CLASS_ROW) return m;
    return -1;
}

// ---- Formation flying ----

void FormationPoint(int leader, const int16_t offset[3], FixedVector& out) {
    // The offset is held as right, up, forward and laid along the leader's own axes, so the place
    // swings round as the leader turns.
    out = aShipPosition[leader];
    AddAxisOffset(out, aShipForwardVector[leader], offset[2]);
    AddAxisOffset(out, aShipUpVector[leader], offset[1]);
    AddAxisOffset(out, aShipRightVector[leader], offset[0]);
}

// Shifts the place along the leader's velocity, so a follower steers for where it is going to be
// rather than trailing behind it.
void FormationPointAhead(int leader, const int16_t offset[3], FixedVector& out) {
    FormationPoint(leader, offset, out);
    FixedVector ahead;
    VecScale(aShipVelocity[leader], 3 * 256, ahead);
    VecAdd(out, ahead, out);
}

void FlyInFormation(int slot) {
    int leader = asShipLeader[slot];
    // Without a leader there is no place to keep.
    if (leader < 0 || leader >= OBJECT_SLOTS || leader == slot) return;
    FixedVector point;
    FormationPointAhead(leader, asShipFormationOffset[slot], point);
    aShipDestination[slot] = point;
    FlyToFormationSlot(slot, point, leader);
}

void FlyToFormationSlot(int slot, const FixedVector& point, int leader) {
    // A point one leader-forward vector from the ship's own position: the facing towards it tells
    // how closely the two headings agree, wherever the ship is.
    FixedVector ahead;
    VecAdd(aShipPosition[slot], aShipForwardVector[leader], ahead);
    MeasureToPoint(slot, ahead);
    int16_t heading_match = nEngageFacing;
    // Measured second on purpose, since the turn further down takes its direction from
    // vEngageDelta, which must describe the formation point.
    MeasureToPoint(slot, point);
    int16_t gap = nEngageGap;
    int16_t facing = nEngageFacing;

    // Speed is raised only when the place lies roughly ahead. At a gap of 2500 and facing 80 the
    // ship flies at full speed without afterburner; that needs more than 3000 and a facing above
    // 70.
    if (facing >= 40) {
        if (gap <= 200) {
            MatchShipSpeed(slot, leader);
        } else if (gap <= 2000) {
            SpeedForGap(slot, gap, anShipSpeed[leader]);
        } else {
            FlyAtMaxSpeed(slot);
            if (gap > 3000 && facing > 70 && CanAfterburn(slot)) EngageAfterburner(slot, 5);
        }
    } else {
        CrawlShip(slot);
    }

    if (gap < 200) {
        ClearTurns(slot);
        // Close in and nearly parallel, the leader's orientation is copied outright, which ends
        // the small corrections that turning would go on making.
        if (heading_match > 90) {
            CopyShipOrientation(leader, slot);
            return;
        }
        TurnToHeadingOf(slot, leader);
    } else if (IsTurnDone(slot)) {
        FixedVector toward = vEngageDelta;
        TurnTowardVector(slot, 0, toward);
    }

    if (gap < 700) {
        ClampTurn(slot, 10);
        if (heading_match > 90) asShipRollToTurn[slot] = GetRelativeRoll(slot, leader);
    }
}

// Compares the steps left before the gap closes with the speed change still needed. At own speed
// 2560 (10 units a step) a gap of 500 is 50 steps; with acceleration 64 that allows a change of
// 3200. A wanted speed of 5120 needs 2560, leaving room 640, so speed goes up by the gentle 256.
void SpeedForGap(int slot, int16_t gap, int32_t speed) {
    int32_t own = anShipSpeed[slot];
    int32_t units = own / 256;
    // Keeps a ship that is standing still from causing a division by zero.
    if (units < 1) units = 1;
    int32_t steps = gap / units;
    int32_t acceleration = GetShipAcceleration(slot);
    int32_t room = steps * acceleration - std::abs(speed - own);
    // No room left means the change has to begin now to be finished on arrival.
    if (room <= 0)
        SteerShipSpeed(slot, speed);
    else if (room > 12799)
        ChangeShipSpeed(slot, acceleration);
    else
        ChangeShipSpeed(slot, 256);
}

// Beyond the place itself it measures a second point further along the leader's heading; the
// facing to that point, d, decides when the ship is lined up well enough to lock on.
void FlyToFormationPoint(int slot, const FixedVector& point, int leader) {
    int32_t s = anShipSpeed[leader];
    FixedVector lead;
    VecScale(aShipForwardVector[leader], s * 15, lead);
    FixedVector aim;
    VecAdd(point, lead, aim);
    MeasureToPoint(slot, aim);
    int16_t d = nEngageFacing;
    MeasureToPoint(slot, point);
    int16_t gap = nEngageGap;
    int16_t facing = nEngageFacing;

    bool may_turn;
    if (facing < 0) {
        StopShip(slot);
        int32_t units = s / 256;
        if (units < 1) units = 1;
        // With the place behind, a turn is worth starting only if the leader would need at least
        // 50 steps to cover the gap: at speed 2560 that means a gap of 500 or more.
        may_turn = gap / units >= 50;
    } else {
        may_turn = gap >= 176 && IsTurnDone(slot);
    }
    // Aims for 512 less than the leader's speed, but never below zero: 2560 becomes 2048, and 512
    // or less becomes 0.
    SpeedForGap(slot, gap, s <= 512 ? 0 : s - 512);
    if (facing > 85 && gap >= 176) asShipRollToTurn[slot] = GetRelativeRoll(slot, leader);
    if (may_turn) {
        FixedVector toward = vEngageDelta;
        TurnTowardVector(slot, 0, toward);
    }
    if (gap <= 174) {
        if (d > 90) {
            CopyShipOrientation(leader, slot);
            ClearTurns(slot);
            SteerShipSpeed(slot, s);
            return;
        }
        // Lead points along the leader's heading, so this close the ship turns parallel instead of
        // chasing the point.
        TurnTowardVector(slot, 0, lead);
    }
    if (gap <= 599) ClampTurn(slot, 10);
}

void ResetThreatList() {
    for (int16_t& threat : asShipThreat)
        threat = -1;
}

// ---- Resource groups ----

int LoadResourceGroup(const ResourceGroupEntry* table, uint32_t flags, int default_file) {
    // The table ends at an entry with a null slot. Entries already loaded are skipped, so a
    // repeated call carries on where a failed one stopped. On failure the earlier packets stay
    // loaded and remain the caller's to free.
    for (const ResourceGroupEntry* entry = table; entry && entry->slot; ++entry) {
        if (*entry->slot) continue;
        int file = entry->file == -1 ? default_file : entry->file;
        *entry->slot = static_cast<uint8_t*>(GetPacket(file, entry->entry, flags));
        if (!*entry->slot) return 0;
    }
    return 1;
}

void FreeResourceGroup(const ResourceGroupEntry* table, uint32_t) {
    for (const ResourceGroupEntry* entry = table; entry && entry->slot; ++entry)
        FreeAndClear(entry->slot);
}

// Loads what fits and returns the budget left. A packet must be smaller than the budget, not
// equal: with 100 left, size 100 is passed over and size 99 leaves 1. A packet that is too big
// does not end the search, so smaller ones after it can still load; a failed load does.
int32_t LoadResourceGroupWithin(const ResourceGroupEntry* table, uint32_t flags, int32_t budget) {
    for (const ResourceGroupEntry* entry = table; entry && entry->slot; ++entry) {
        if (*entry->slot) continue;
        // Such a group names every entry's file; an entry without one is passed over.
        const FileTableEntry* record = FileTableRecord(entry->file);
        if (!record) continue;
        int32_t size = PacketSize(record->szName, entry->entry);
        if (size < 0 || size >= budget) continue;
        *entry->slot = static_cast<uint8_t*>(GetPacket(entry->file, entry->entry, flags));
        if (!*entry->slot) break;
        budget -= size;
    }
    return budget;
}

void ResetFlightPalette() {
    static const int16_t kBlack[3] = {0, 0, 0};
    static const int16_t kSpaceBlue[3] = {0, 0, 32};
    for (int n = 185; n <= 190; ++n)
        SetPaletteColor(n, kBlack);
    SetPaletteColor(acColorIndex[COLOR_SPACE_CLEAR], kSpaceBlue);
}

// ---- Scripted paths ----

void RunShipScriptCommand(int slot) {
    if (!IsShipSlot(slot)) return;
    // A script is a run of 16-bit words, a code followed by its arguments. Each case moves the
    // pointer past its own words, so a new command must advance by exactly one plus its argument
    // count.
    const int16_t* script = apShipScript[slot];
    if (!script) return;
    int16_t code = script[0];
    // Remembered so that StepShipScript knows which condition to wait for before running the next
    // command.
    asShipScriptCommand[slot] = code;
    switch (code) {
    case SCRIPT_WAIT:
        asShipScriptWait[slot] = script[1];
        apShipScript[slot] = script + 2;
        break;
    case SCRIPT_TURN_SPEED:
        asShipYawToTurn[slot] = script[1];
        asShipPitchToTurn[slot] = script[2];
        asShipRollToTurn[slot] = script[3];
        // Scripts give speed in whole units while ships hold it in 256ths, so 12 becomes 3072.
        anShipSpeed[slot] = int32_t(script[4]) * 256;
        apShipScript[slot] = script + 5;
        break;
    case SCRIPT_DESTROY:
        apShipScript[slot] = script + 1;
        KillObject(-1, slot);
        break;
    case SCRIPT_FIRE_GUNS:
        apShipScript[slot] = script + 1;
        FireGuns(slot);
        break;
    case SCRIPT_AFTERBURNER:
        apShipScript[slot] = script + 1;
        aeSpecialManeuver[slot] = SPECIAL_AFTERBURNER;
        break;
    default:
        apShipScript[slot] = script + 1;
        break;
    }
}

// Runs at most one command per call, judging by the last one run, so a path must first be started
// through RunShipScriptCommand. Guns and afterburner move on at the next call.
void StepShipScript(int slot) {
    if (!IsShipSlot(slot) || !apShipScript[slot]) return;
    switch (asShipScriptCommand[slot]) {
    case SCRIPT_FIRE_GUNS:
    case SCRIPT_AFTERBURNER:
        RunShipScriptCommand(slot);
        break;
    case SCRIPT_TURN_SPEED: {
        if (asShipYawToTurn[slot] != 0 || asShipPitchToTurn[slot] != 0 ||
            asShipRollToTurn[slot] != 0)
            break;
        int32_t speed = VecLength(aShipVelocity[slot]);
        int32_t set = anShipSpeed[slot];
        // Exact equality is not required: with 3072 set, any speed from 2049 to 4095 lets the path
        // go on, once all three turns have reached zero.
        if (speed > set - 1024 && speed < set + 1024) RunShipScriptCommand(slot);
        break;
    }
    case SCRIPT_WAIT:
        // A wait of 0 or less moves on at once rather than counting round the 16 bits.
        if (--asShipScriptWait[slot] <= 0) RunShipScriptCommand(slot);
        break;
    default:
        break; // destroyed, or a code that stops the path
    }
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetAiShipState() {
    std::fill(std::begin(acShipList), std::end(acShipList), int8_t{});
    // Follows the fill, which would otherwise leave a list that appears to start with ship 0.
    acShipList[0] = -1;
    std::fill(std::begin(asShipListGap), std::end(asShipListGap), int16_t{});
    nFoundMissionShipSlot = -1;
}
