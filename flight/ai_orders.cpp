/*
 * Decides what a computer-flown ship does at its decision ticks, working down through four levels:
 * goal, objective, tactic and manoeuvre. RunFighterAi passes the tick gate and hands the ship to
 * the function of its goal, which switches on the objective or tactic and steers, or fights
 * through AttackTarget. A fight step picks a target, rates the situation, updates fear, chooses a
 * manoeuvre from both and then runs the driver. Setting a higher level resets the ones below it to
 * -1, and the -1 case of a goal is where it starts afresh. Searches and measurements leave their
 * results in shared globals such as nThreatSlot and nEngageGap, so these must be read before the
 * next search or measurement.
 */
#include "flight/ai_orders.h"

#include "flight/ai_maneuver.h"
#include "flight/ai_ship_state.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/views.h"

// Shared by the friendly wing: once set, FlyAsWingman sends a ship at the attacker found near its
// leader instead of asking first.
int32_t bWingmanEngage = 0;
// Above -1 it counts down to the decision in WingmanDecides; below -1 it counts up through the
// pause after a refusal. At -1 the wingman is free to ask.
int16_t nWingmanAskTimer = -1;

namespace {

constexpr int16_t PATROL_SIGHT = 14000;
// Serves as the search range for new targets and also as the distance from slot 0 beyond which
// leaving ships and a straggling wingman are removed.
constexpr int16_t ENGAGE_RANGE = 16000;
constexpr int8_t FEAR_LIMIT = 127;

// The decision count read unsigned, so the periodic checks keep their rhythm when it wraps.
uint8_t DecisionCount(int slot) {
    return uint8_t(acShipDecisionCount[slot]);
}

// Levels outside 0..hi are pulled to the nearest end, so the result can index a table of hi + 1
// rows.
int ClampedLevel(int slot, int hi) {
    int32_t level = anShipAiLevel[slot];
    return level < 0 ? 0 : level > hi ? hi : int(level);
}

bool IsEnemy(int slot) {
    return aeShipSide[slot] == SIDE_ENEMY;
}

// Condition above which a ship presses on against its goal ship.
int GoalCourageThreshold(int slot) {
    // Higher levels press on with more damage: level 0 needs a condition above 70, level 2 above
    // 40, and level 4 or more above 10.
    return 70 - 15 * ClampedLevel(slot, 4);
}

// Fear moves on the signed byte, but saturates instead of wrapping: a badly damaged ship's
// fear would otherwise climb past 127 to a negative value and be reset to 0.
int8_t SaturateFear(int value) {
    return int8_t(value > FEAR_LIMIT ? FEAR_LIMIT : value < -128 ? -128 : value);
}

// The in-flight nav point of the ship's place in the flying order, -1 none.
int RouteNavPoint(int slot) {
    // Before the first waypoint the position is -1, so the range check has to come before the
    // lookup in acNavOrder.
    int position = acShipNavOrder[slot];
    if (position < 0 || position >= NAV_POINT_ENTRIES) return -1;
    int index = acNavOrder[position];
    return index < NAV_POINT_ENTRIES ? index : -1;
}

void BecomeTargetWithIntercept(int slot, int hostile) {
    // The target is stored after the tactic change, and the variant that keeps the old target is
    // enough because the next line overwrites it.
    SetShipTacticKeepTarget(slot, 11);
    acShipTarget[slot] = int8_t(hostile);
}

// Objective 9: fly out along the scatter destination, then go back to the fight.
void ScatterStep(int slot) {
    FlyAtMaxSpeed(slot);
    // The stored destination point is turned toward as if it were a direction.
    if (IsTurnDone(slot)) TurnTowardVector(slot, 0, aShipDestination[slot]);
    // The present target is read as an argument before AssignObjective clears it, so it survives
    // the change of objective. An attack goal resumes with objective 4, which prefers the goal
    // ship; other goals resume with 6.
    if (++asShipManeuverTimer[slot] == 10)
        AssignObjective(slot, acShipTarget[slot], aeShipGoal[slot] == GOAL_ATTACK ? 4 : 6);
}

void AttackSelected(int slot) {
    AttackTarget(slot, SelectTarget(slot));
}

// Tactics 8 and 10 form a loop with a wide dead band: the ship returns until it is closer than
// 3000 to its formation point, then loiters until it has drifted to 8001 or more. The gap between
// the two limits stops it from switching back and forth. A hostile in sight breaks either one off
// into tactic 11.
void PatrolTactic(int slot) {
    switch (aeShipTactic[slot]) {
    case 8: { // return to the formation point
        FlyAtCruise(slot);
        int hostile = FindNearestHostile(slot, PATROL_SIGHT);
        if (hostile != -1) {
            BecomeTargetWithIntercept(slot, hostile);
            return;
        }
        MeasureToPoint(slot, aShipFormationPoint[slot]);
        if (nEngageGap < 3000) {
            SetShipTactic(slot, 10);
        } else {
            TurnTowardPoint(slot, aShipFormationPoint[slot]);
            ClampTurn(slot, 7);
        }
        return;
    }
    case 10: { // loiter
        FlyAtCruise(slot);
        int hostile = FindNearestHostile(slot, PATROL_SIGHT);
        if (hostile != -1) {
            BecomeTargetWithIntercept(slot, hostile);
            return;
        }
        if (DistanceToPoint(slot, aShipFormationPoint[slot]) >= 8001) SetShipTactic(slot, 8);
        return;
    }
    case 11: { // intercept
        FlyAtMaxSpeed(slot);
        int target = acShipTarget[slot];
        if (!IsShipOutOfAction(target)) {
            MeasureEngagement(slot, target);
            // Closing to 9999 or less scatters the whole group, which moves this ship to objective
            // 9 and so ends the patrol tactics. Farther out a new turn is ordered only when the
            // last one is done.
            if (nEngageGap <= 9999)
                ScatterGroup(slot);
            else if (IsTurnDone(slot))
                TurnTowardShip(slot, target);
            return;
        }
        int hostile = FindNearestHostile(slot, PATROL_SIGHT);
        if (hostile != -1)
            BecomeTargetWithIntercept(slot, hostile);
        else
            SetShipTacticKeepTarget(slot, 10);
        return;
    }
    case -1:
        // Written directly so that the target stays. If that target is unusable, the intercept
        // step searches for another and falls back to loitering.
        aeShipTactic[slot] = 11;
        return;
    default:
        // An unknown tactic is cleared together with the objective, so the next decision enters
        // the goal through its -1 case.
        SetShipObjective(slot, -1);
        return;
    }
}

// With no slot flying the goal ship the step ends once the goal has fallen back: only an
// attack under way goes on, since it needs no goal ship. Nothing may measure slot -1.
bool LostGoalShip(int slot, int goal_slot) {
    if (goal_slot != -1) return false;
    if (aeShipObjective[slot] == 6) AttackSelected(slot);
    return true;
}

} // namespace

// ---- Entry point and decision tick ----

void RunFighterAi(int slot) {
    // The slot test comes first because AiThinkTick indexes the ship arrays. A result of 1 means
    // the ship takes no decision on this call.
    if (!IsShipSlot(slot) || AiThinkTick(slot)) return;
    switch (aeShipGoal[slot]) {
    case GOAL_PATROL:
        PatrolGoal(slot);
        break;
    case GOAL_ESCORT:
        EscortGoal(slot);
        break;
    case GOAL_ATTACK:
        AttackGoal(slot);
        break;
    case GOAL_GUARD:
        GuardGoal(slot);
        break;
    case GOAL_WING:
        WingGoal(slot);
        break;
    case GOAL_LEAVE:
        LeaveGoal(slot);
        break;
    case GOAL_ROUTE_STOP:
        RouteStopGoal(slot);
        break;
    case GOAL_JUMP_IN:
        JumpInGoal(slot);
        break;
    case GOAL_JOIN_GUARD:
        JoinGuardGoal(slot);
        break;
    case GOAL_ROUTE:
        RouteGoal(slot);
        break;
    case GOAL_ADOPT_LEADER:
        AdoptLeaderGoal(slot);
        break;
    default:
        SetShipObjective(slot, -1);
        break;
    }
    // Counted down after the goal has run, so an alert of 1 still counts as a hit in this
    // decision's AssessSituation.
    if (acShipHitAlert[slot] > 0) --acShipHitAlert[slot];
}

// Returns 0 when the ship should decide now. A dying ship and one busy avoiding a collision leave
// before the countdown, so it stands still meanwhile. With a think period of 5 the ship otherwise
// decides on every fifth call.
int AiThinkTick(int slot) {
    if (aeSpecialManeuver[slot] == SPECIAL_DYING) return 1;
    if (aeObjectClass[slot] != CLASS_CAPITAL && AvoidCollisions(slot)) return 1;
    if (--acShipThinkCountdown[slot] > 0) return 1;
    acShipDecisionCount[slot] = int8_t(DecisionCount(slot) + 1);
    acShipThinkCountdown[slot] = acShipThinkPeriod[slot];
    return 0;
}

// The order matters: AssessSituation may replace the target or the manoeuvre, and ManeuverDriver
// then runs one step with whatever was settled.
void AttackTarget(int slot, int target) {
    acShipTarget[slot] = int8_t(target);
    AssessSituation(slot);
    ManeuverDriver(slot);
}

// ---- Goals ----

void PatrolGoal(int slot) {
    switch (aeShipObjective[slot]) {
    case 5:
    case 8:
        PatrolTactic(slot);
        break;
    case 6:
        AttackSelected(slot);
        break;
    case 9:
        ScatterStep(slot);
        break;
    case -1:
        // The fields are set directly rather than through SetShipObjective, which would clear the
        // target that tactic 11 can still use.
        aeShipObjective[slot] = 5;
        aeShipTactic[slot] = 11;
        break;
    default:
        SetShipObjective(slot, -1);
        break;
    }
}

void EscortGoal(int slot) {
    int g = FindSlotOfMissionShip(asShipGoalShip[slot]);
    // A missing goal ship counts as out of action too. If its slot still exists, the step carries
    // on below with the objective that is now set.
    if (IsShipOutOfAction(g)) SetGoalUnlessAttacking(slot, GOAL_PATROL);
    if (LostGoalShip(slot, g)) return;
    uint8_t count = DecisionCount(slot);
    // On every fourth decision an attacker within 2999 of the goal ship becomes the target. The
    // search on the goal ship leaves both nThreatSlot and nEngageGap, which is why the gap is
    // tested right after it.
    if ((count & 3) == 0 && FindNearestAttacker(g) && nEngageGap <= 2999)
        AssignObjective(slot, nThreatSlot, 6);
    // A count ending in 4 modulo 8 also passes the test above, so a ship just sent to attack is
    // still called back when it is more than 5000 from its charge.
    if (aeShipObjective[slot] != 1 && (count & 7) == 4 && DistanceBetween(slot, g) > 5000)
        SetShipObjective(slot, 1);
    switch (aeShipObjective[slot]) {
    case 1: // join
        FlyAtCruise(slot);
        if (IsTurnDone(slot)) TurnTowardShip(slot, g);
        if (DistanceBetween(slot, g) <= 999) {
            // SetShipObjective clears the turns, so the turn to the goal ship's heading has to be
            // ordered after it.
            SetShipObjective(slot, 5);
            TurnToHeadingOf(slot, g);
        }
        break;
    case 5: // fly beside
        MatchShipSpeed(slot, g);
        if (IsTurnDone(slot)) TurnToHeadingOf(slot, g);
        break;
    case 6:
        AttackSelected(slot);
        break;
    case -1:
        SetShipObjective(slot, 5);
        break;
    default:
        SetShipObjective(slot, -1);
        break;
    }
}

// Steers only when the previous turn is finished, and about one time in twenty jinks by up to 20
// degrees instead, so the approach is not a straight line. The afterburner is used only beyond
// 2000.
void ApproachShip(int slot, int goal_slot, int16_t gap) {
    if (IsTurnDone(slot)) {
        if (RandomBelow(100) > 94)
            RandomJink(slot, 20);
        else
            TurnTowardShip(slot, goal_slot);
    }
    if (gap > 2000 && CanAfterburn(slot))
        EngageAfterburner(slot, 10);
    else
        FlyAtMaxSpeed(slot);
}

void AttackGoal(int slot) {
    int goal_ship = asShipGoalShip[slot];
    int g = FindSlotOfMissionShip(goal_ship);
    if (g == -1) {
        // With the goal ship gone from flight, its mission record decides: done means the ship
        // leaves, otherwise it goes on patrol.
        SetShipGoal(slot,
                    IsMissionShipDone(goal_ship) ? int32_t(GOAL_LEAVE) : int32_t(GOAL_PATROL));
        // The new goal cleared the objective; of the steps below only that of objective -1
        // runs, and it needs no goal ship.
        if (aeShipObjective[slot] == -1) SetShipObjective(slot, 1);
        return;
    }
    switch (aeShipObjective[slot]) {
    case 1:
    case 8: { // approach
        int16_t a = DistanceBetween(slot, g);
        bool dormant = aeObjectClass[g] == CLASS_DORMANT;
        // A ship in good enough condition flies straight on to a goal ship farther than 5000 away
        // and does not look for hostiles on the way.
        if (!dormant && GetShipConditionPercent(slot) > GoalCourageThreshold(slot) && a > 5000) {
            ApproachShip(slot, g, a);
            break;
        }
        int b = FindNearestHostile(slot, 10000);
        // A hostile is worth a detour only when it is less than a third as far as the goal ship.
        // With the goal ship at 9000, one at 3000 is ignored and one at 2900 scatters the group.
        // For a dormant goal ship a hostile within the search range suffices.
        if (b == -1 || (3 * nEngageGap >= a && !dormant)) {
            if (a > 4999)
                ApproachShip(slot, g, a);
            else
                AssignObjective(slot, g, 4);
        } else {
            ScatterGroup(slot);
            // ScatterGroup resets the targets of the ships it lists, so the hostile has to be
            // stored afterwards for ScatterStep to hand on.
            acShipTarget[slot] = int8_t(b);
        }
        break;
    }
    case 4:
    case 6:
        AttackTarget(slot, SelectGoalTarget(slot));
        break;
    case 9:
        ScatterStep(slot);
        break;
    case -1:
        SetShipObjective(slot, 1);
        break;
    default:
        SetShipObjective(slot, -1);
        break;
    }
}

void GuardGoal(int slot) {
    int g = FindSlotOfMissionShip(asShipGoalShip[slot]);
    // Unlike escort, guarding gives up only when no slot flies the goal ship; one that is merely
    // out of action is still guarded.
    if (g == -1) SetGoalUnlessAttacking(slot, GOAL_PATROL);
    if (LostGoalShip(slot, g)) return;
    uint8_t count = DecisionCount(slot);
    // A ship already attacking is left alone here, so its target is not swapped in mid-fight. The
    // count wraps from 255 to 0, so the checks at 250 and 0 are six decisions apart instead of
    // ten.
    if (count % 10 == 0 && FindNearestAttacker(g) && nEngageGap <= 5999 &&
        aeShipObjective[slot] != 6)
        AssignObjective(slot, nThreatSlot, 6);
    // The recall distance of 10000 is twice the arrival distance, which keeps the ship from
    // flipping between joining and circling. It also pulls the ship out of a fight.
    if (aeShipObjective[slot] != 1 && (count & 7) == 4 && DistanceBetween(slot, g) > 10000)
        SetShipObjective(slot, 1);
    switch (aeShipObjective[slot]) {
    case 1: {
        int16_t gap = DistanceBetween(slot, g);
        ApproachShip(slot, g, gap);
        if (gap <= 4999) {
            SetShipObjective(slot, 5);
            // Ordered after the objective change, which wipes the turn that ApproachShip has just
            // set.
            TurnAcrossShip(slot, g);
        }
        break;
    }
    case 5: { // circle the goal ship
        int b = FindNearestHostile(slot, 7000);
        acShipTarget[slot] = int8_t(b);
        // The hostile found near the guarding ship itself is attacked; the check above this switch
        // looks for attackers of the goal ship instead.
        if (b != -1) {
            AssignObjective(slot, b, 6);
        } else {
            FlyAtHalfCruise(slot);
            if (IsTurnDone(slot)) TurnAcrossShip(slot, g);
        }
        break;
    }
    case 6:
        AttackSelected(slot);
        break;
    case -1:
        SetShipObjective(slot, 5);
        break;
    default:
        SetShipObjective(slot, -1);
        break;
    }
}

// Ships that are not friendly copy their leader's attack objectives, while friendly ones stay in
// formation until FlyAsWingman sends them to fight.
void WingGoal(int slot) {
    if (aeShipSide[slot] != SIDE_FRIENDLY) {
        int leader = asShipLeader[slot];
        if (leader == -1) {
            SetGoalUnlessAttacking(slot, GOAL_PATROL);
        } else {
            if (IsShipOutOfAction(leader)) PromoteLeader(slot);
            // Read again because PromoteLeader may have put another ship in charge.
            leader = asShipLeader[slot];
            if (IsShipSlot(leader)) {
                int32_t objective = aeShipObjective[leader];
                // Just the attack objectives 4 and 6 are copied, and not the leader's target: the
                // ship passes its own, which SelectTarget then checks or replaces. A ship still
                // scattering is pulled into the attack as well.
                if ((objective == 4 || objective == 6) && objective != aeShipObjective[slot])
                    AssignObjective(slot, acShipTarget[slot], objective);
            }
        }
        switch (aeShipObjective[slot]) {
        case 4:
        case 6:
            AttackSelected(slot);
            break;
        case 8:
            FlyInFormation(slot);
            break;
        case 9:
            ScatterStep(slot);
            break;
        case -1:
            SetShipObjective(slot, 8);
            break;
        default:
            SetShipObjective(slot, -1);
            break;
        }
        return;
    }
    switch (aeShipObjective[slot]) {
    case 4:
        AttackTarget(slot, SelectGoalTarget(slot));
        break;
    case 6:
        AttackSelected(slot);
        break;
    case 8:
        FlyAsWingman(slot);
        break;
    case 9: // break turn, staged in the step byte
        // Step 0 loads one combined yaw, roll and pitch turn, and step 1 waits for it to finish
        // before attacking the kept target. Another value is brought back to 0 so the turn starts
        // properly.
        if (acShipManeuverStep[slot] == 0) {
            ClearTurns(slot);
            asShipYawToTurn[slot] = -30;
            asShipRollToTurn[slot] = -45;
            asShipPitchToTurn[slot] = -20;
            acShipManeuverStep[slot] = 1;
        } else if (acShipManeuverStep[slot] == 1) {
            if (IsTurnDone(slot)) AssignObjective(slot, acShipTarget[slot], 6);
        } else {
            acShipManeuverStep[slot] = 0;
        }
        break;
    case -1:
        SetShipObjective(slot, 8);
        break;
    default:
        SetShipObjective(slot, -1);
        break;
    }
}

// The answer depends on the AI level: some levels agree, level 5 does so about half the time and
// the rest refuse. Agreement sets the shared flag and frees the timer. Refusal sets the timer to
// -40, so FlyAsWingman needs 39 steps with an attacker near the leader before it reaches -1 and he
// can ask again.
void WingmanDecides(int slot) {
    switch (anShipAiLevel[slot]) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
    case 11:
        bWingmanEngage = 1;
        nWingmanAskTimer = -1;
        break;
    case 5:
        if (RandomUpTo(100) < 50) {
            bWingmanEngage = 1;
            nWingmanAskTimer = -1;
        } else {
            nWingmanAskTimer = -40;
        }
        break;
    default:
        nWingmanAskTimer = -40;
        break;
    }
}

void FlyAsWingman(int slot) {
    // A ship without a leader acts as its own, so the threat search and distances below are taken
    // from itself.
    int leader = asShipLeader[slot] == -1 ? slot : asShipLeader[slot];
    if (leader < 0 || leader >= SHIP_SLOTS) return;
    FlyInFormation(slot);
    if (FindAttackerWithin(leader, 12000)) {
        // One ship drives the shared timer, so the count does not run faster with several wingmen;
        // with no wingman slot set, whichever ship comes here does it.
        if (slot == nWingmanSlot || nWingmanSlot == -1) {
            int16_t before = nWingmanAskTimer;
            if (nWingmanAskTimer < -1)
                ++nWingmanAskTimer;
            else if (nWingmanAskTimer > -1)
                --nWingmanAskTimer;
            // The old value is checked so that the decision falls exactly on the step from 1 to 0.
            // WingmanDecides then moves the timer off 0 whatever it decides.
            if (before == 1 && nWingmanAskTimer == 0) WingmanDecides(slot);
        }
        if (bWingmanEngage) {
            // nThreatSlot still holds the attacker that FindAttackerWithin found near the leader.
            AssignObjective(slot, nThreatSlot, 6);
        } else if (slot == nWingmanSlot && nWingmanAskTimer == -1) {
            // Message 3 opens the request, and 40 steps later the countdown reaches
            // WingmanDecides.
            QueueShipMessage(slot, 3);
            nWingmanAskTimer = 40;
        }
    } else if (slot == nWingmanSlot && sWaveSet != sAnnouncedWaveSet &&
               FindHostileWithin(slot, ENGAGE_RANGE) && !IsMessageShowing() &&
               eViewMode == VIEW_FRONT) {
        QueueShipMessage(slot, 2);
        // Recorded only once the message is queued. If another message is showing or the view is
        // not to the front, the announcement waits for a later decision instead of being lost.
        sAnnouncedWaveSet = sWaveSet;
    }
    if (aeSpecialManeuver[slot] == SPECIAL_NONE && DistanceBetween(slot, leader) > 9000) {
        // A straggler more than 9000 behind burns only when it already points at the leader and is
        // slow; otherwise it turns toward the leader and matches speed first.
        if (FacingPercentToPoint(slot, aShipPosition[leader]) > 85 && ShipSpeedUnits(slot) < 110) {
            EngageAfterburner(slot, 10);
        } else {
            TurnTowardShip(slot, leader);
            MatchShipSpeed(slot, leader);
        }
    }
}

void LeaveGoal(int slot) {
    int leader = asShipLeader[slot];
    // A follower keeps formation only while its leader is also leaving and still in action;
    // otherwise it finds its own way out.
    if (IsShipSlot(leader) && !IsShipOutOfAction(leader) && aeShipGoal[leader] == GOAL_LEAVE) {
        FlyInFormation(slot);
        return;
    }
    if (aeShipSide[slot] == SIDE_FRIENDLY) {
        RouteGoal(slot);
        return;
    }
    // Even slots climb, odd slots dive, along the world's vertical axis.
    FixedVector out = {0, (slot & 1) ? -256 : 256, 0};
    TurnTowardVector(slot, 0, out);
    if (CanAfterburn(slot) && (RandomBelow(100) < 50 || FindHostileWithin(slot, ENGAGE_RANGE)))
        EngageAfterburner(slot, 40);
    else
        FlyAtMaxSpeed(slot);
    // Distance is taken from slot 0, so the ship vanishes only when it is more than 16000 away
    // from it.
    if (DistanceBetween(0, slot) > ENGAGE_RANGE) RemoveObject(slot);
}

// The tactics run in the order 0, 1, 6: fly the route, wait at its end, jump out. The -1 case
// loads the first destination before the flight begins.
void RouteStopGoal(int slot) {
    switch (aeShipTactic[slot]) {
    case 0:
        FlyRouteAndStop(slot);
        break;
    case 1:
        WaitAtRouteEnd(slot);
        break;
    case 6:
        JumpOut(slot);
        break;
    case -1:
        SetShipTactic(slot, 0);
        RestartRoute(slot, aShipDestination[slot]);
        break;
    default:
        SetShipObjective(slot, -1);
        break;
    }
}

void FlyRouteAndStop(int slot) {
    // A result of 1 means the ship has just been killed, so nothing more may be done with the
    // slot.
    if (LoseOffScreen(slot, 0)) return;
    // The low three bits spread the work over eight decisions: the loss check on 0, steering and
    // arrival on 2, the target search on 6. Speed is set on each decision.
    uint8_t bits = DecisionCount(slot) & 7;
    if (bits == 6) acShipTarget[slot] = int8_t(FindNearestHostile(slot, 15000));
    int target = acShipTarget[slot];
    if (target < 0) {
        FlyAtCruise(slot);
    } else {
        MeasureEngagement(slot, target);
        if (nEngageFacing < 66)
            FlyAtMaxSpeed(slot);
        else
            FlyAtHalfCruise(slot);
    }
    if (bits != 2) return;
    if (IsTurnDone(slot)) TurnTowardPoint(slot, aShipDestination[slot]);
    if (DistanceToPoint(slot, aShipDestination[slot]) > 1499) return;
    if (aeShipSide[slot] == SIDE_FRIENDLY) {
        // The nav point must be looked up before NextRoutePoint moves the ship's place in the
        // flying order.
        int nav = RouteNavPoint(slot);
        if (nav != -1) ReachNavPoint(nav, 1);
    }
    // The formation point doubles as the end of the route: when the destination equals it, there
    // is no further waypoint to fly to.
    if (VecEqual(aShipDestination[slot], aShipFormationPoint[slot])) {
        SetShipTactic(slot, 1);
        SetSpecialManeuver(slot, SPECIAL_SLIDING);
    } else {
        NextRoutePoint(slot, aShipDestination[slot]);
    }
}

void WaitAtRouteEnd(int slot) {
    if (anShipSpeed[slot] != 0) SetSpecialManeuver(slot, 6);
    bool enemy = IsEnemy(slot);
    int16_t timer = ++asShipManeuverTimer[slot];
    // Enemies wait through 250 decisions and others through 25 before they think of leaving.
    if (timer <= (enemy ? 250 : 25)) return;
    MeasureEngagement(slot, 0);
    // If the ship points almost straight at slot 0 it first yaws by a random amount, and this
    // comes before the time limit. Otherwise it jumps once slot 0 is looking its way within 5999,
    // or without that after 270 decisions for an enemy and 45 for others.
    if (nEngageFacing > 90 && IsTurnDone(slot)) {
        asShipYawToTurn[slot] = RandomPlusMinus(30);
    } else if (timer > (enemy ? 270 : 45) || (nEngageTargetFacing > 80 && nEngageGap <= 5999)) {
        SetShipTactic(slot, 6);
        EngageAfterburner(slot, 10);
    }
}

void JumpOut(int slot) {
    FlyAtMaxSpeed(slot);
    // The flash comes at the step on which the timer moves on from 4.
    if (asShipManeuverTimer[slot]++ == 4) ShowJumpOutFlash(slot);
}

void JumpInGoal(int slot) {
    // The first decision only enters tactic 7; JumpShipIn takes over from the next one.
    if (aeShipTactic[slot] == 7)
        JumpShipIn(slot);
    else
        SetShipTactic(slot, 7);
}

void JoinGuardGoal(int slot) {
    int g = FindSlotOfMissionShip(asShipGoalShip[slot]);
    if (IsShipOutOfAction(g)) SetGoalUnlessAttacking(slot, GOAL_PATROL);
    if (LostGoalShip(slot, g)) return;
    int32_t objective = aeShipObjective[slot];
    if (objective == 6) {
        // The branches are exclusive, so a decision does one thing: go on fighting, start the join
        // flight, answer an attacker within 3500, switch to guarding on arrival, or fly on.
        AttackSelected(slot);
    } else if (objective != 3) {
        SetShipObjective(slot, 3);
    } else if (FindAttackerWithin(slot, 3500)) {
        AssignObjective(slot, nThreatSlot, 6);
    } else if (DistanceBetween(slot, g) < 2500) {
        // The new goal starts with objective -1, which GuardGoal turns into circling.
        SetShipGoal(slot, GOAL_GUARD);
    } else {
        if (FindAttackerWithin(g, 9000))
            FlyAtMaxSpeed(slot);
        else
            FlyAtCruise(slot);
        if (IsTurnDone(slot)) TurnTowardShip(slot, g);
    }
}

void RouteGoal(int slot) {
    switch (aeShipTactic[slot]) {
    case 8: {
        // At the end of the route the ship lines up with the player's ship, and holds its heading
        // when no slot flies that ship.
        int player_ship = FindSlotOfMissionShip(asMissionHeader[HEADER_PLAYER_SHIP]);
        if (player_ship != -1 && IsTurnDone(slot)) TurnToHeadingOf(slot, player_ship);
        break;
    }
    case 0:
        FlyRoute(slot);
        break;
    case -1:
        SetShipTactic(slot, 0);
        if (aeShipSide[slot] == SIDE_FRIENDLY && aeShipGoal[slot] == GOAL_LEAVE) {
            // A friendly ship that is leaving heads straight for a nav point of kind 1 instead of
            // resuming its route. If there is none, its destination stays as it was.
            int nav = FindNavPointByKind(1, -1);
            if (nav >= 0 && nav < NAV_POINT_ENTRIES)
                aShipDestination[slot] = aNavPoint[nav].position;
        } else {
            RestartRoute(slot, aShipDestination[slot]);
        }
        break;
    default:
        SetShipObjective(slot, -1);
        break;
    }
}

void FlyRoute(int slot) {
    if (LoseOffScreen(slot, 0)) return;
    // The rest runs on one decision in eight, away from the count of 0 on which LoseOffScreen
    // acts.
    if ((DecisionCount(slot) & 7) != 5) return;
    if (slot == nWingmanSlot && DistanceBetween(0, slot) > ENGAGE_RANGE) {
        RemoveObject(slot);
        return;
    }
    if (aeObjectClass[slot] == CLASS_CAPITAL)
        FlyAtCruise(slot);
    else if (CanAfterburn(slot))
        EngageAfterburner(slot, 10);
    if (IsTurnDone(slot)) TurnTowardPoint(slot, aShipDestination[slot]);
    int16_t d = DistanceToPoint(slot, aShipDestination[slot]);
    // The last point is accepted from farther out, 4999 against 1499 for a waypoint, and the ship
    // is stopped there by zeroing its velocity.
    if (VecEqual(aShipDestination[slot], aShipFormationPoint[slot])) {
        if (d <= 4999) {
            SetShipTactic(slot, 8);
            SetSpecialManeuver(slot, SPECIAL_SLIDING);
            VecZero(aShipVelocity[slot]);
        }
    } else if (d <= 1499) {
        int nav = RouteNavPoint(slot);
        // Points of kind 1 are passed without being marked as visited. The lookup above uses the
        // flying order before NextRoutePoint advances it.
        if (nav != -1 && aNavPoint[nav].kind != 1) SetNavPointFlags(nav, NAV_FLAG_VISITED);
        NextRoutePoint(slot, aShipDestination[slot]);
    }
}

// Lets a ship that is not an enemy be lost in a fight nobody sees. On one decision in eight, and
// then only by a small chance, it is killed if its mission nav point is not the current one, holds
// the other side and lies more than 10000 from the reference ship. Returns 1 when the ship is
// gone.
int LoseOffScreen(int slot, int ref) {
    if ((DecisionCount(slot) & 7) != 0 || IsEnemy(slot)) return 0;
    if (RandomUpTo(8) != 0) return 0;
    int nav = FindMissionNavPointAt(slot);
    if (nav != sCurrentMissionNav && MissionNavHoldsOtherSide(slot, nav) &&
        DistanceBetween(slot, ref) > 10000) {
        KillObject(-1, slot);
        return 1;
    }
    return 0;
}

// ---- Orders ----

void SetShipGoal(int slot, int32_t goal) {
    if (goal == GOAL_LEAVE && IsEnemy(slot)) CheckEnemyPresence(1);
    SetShipObjective(slot, -1);
    aeShipGoal[slot] = goal;
}

// Resets everything below the objective: turns, tactic, manoeuvre and target. Callers therefore
// order turns and store a target after this call.
void SetShipObjective(int slot, int32_t objective) {
    ClearTurns(slot);
    SetShipTactic(slot, -1);
    aeShipObjective[slot] = objective;
}

// Drops the target as well as the manoeuvre; use the variant below when the target must survive.
void SetShipTactic(int slot, int32_t tactic) {
    SetManeuver(slot, -1);
    aeShipTactic[slot] = tactic;
    acShipTarget[slot] = -1;
}

void SetShipTacticKeepTarget(int slot, int32_t tactic) {
    SetManeuver(slot, -1);
    aeShipTactic[slot] = tactic;
}

void SetObjectiveKeepTarget(int slot, int32_t objective) {
    ClearTurns(slot);
    SetShipTacticKeepTarget(slot, -1);
    aeShipObjective[slot] = objective;
}

// During objective 6 only the goal field changes, so the fight goes on and the new goal takes over
// when it ends. Otherwise the new goal starts from a clean state.
void SetGoalUnlessAttacking(int slot, int32_t goal) {
    if (aeShipObjective[slot] == 6)
        aeShipGoal[slot] = goal;
    else
        SetShipGoal(slot, goal);
}

void AssignObjective(int slot, int target, int32_t objective) {
    // Repeating the present objective changes only the target, so the manoeuvre in progress is not
    // restarted.
    if (objective != aeShipObjective[slot]) {
        SetShipObjective(slot, objective);
        int pilot = acShipPilot[slot];
        // Pilots from 9 on are aces, with flags counted from 0, so pilot 9 uses entry 0. The
        // announcement is tried on a change of objective until the first call is flagged as made.
        if (pilot > 8 && !TestPilotFlags(pilot - 9, ACE_FIRST_CALL_MADE)) AnnounceAce(slot);
    }
    acShipTarget[slot] = int8_t(target);
}

// ---- Group and route ----

void ScatterGroup(int slot) {
    ListGroup(slot);
    FixedVector centre;
    GroupCentre(centre);
    int8_t group[SHIP_LIST_ENTRIES];
    int count = 0;
    // The shared ship list is copied first, so the loop below does not depend on acShipList
    // staying unchanged while orders are given.
    for (; count < SHIP_LIST_ENTRIES && acShipList[count] != -1; ++count)
        group[count] = acShipList[count];
    for (int k = 0; k < count; ++k) {
        int ship = group[k];
        const FixedVector& p = aShipPosition[ship];
        FixedVector& d = aShipDestination[ship];
        // Pushes the point outward from the centre by ten times the ship's offset: at 300 with the
        // centre at 200, x becomes 1300. A ship exactly at the centre gets its own position.
        d.x = p.x + 10 * (p.x - centre.x);
        d.y = p.y + 10 * (p.y - centre.y);
        d.z = p.z + 10 * (p.z - centre.z);
        ClearTurns(ship);
        SetShipObjective(ship, 9);
    }
}

void NextRoutePoint(int slot, FixedVector& out) {
    if (IsEnemy(slot)) {
        // For an enemy the goal ship field holds a mission nav point index instead of a ship. One
        // out of range leaves the destination unchanged.
        int nav = asShipGoalShip[slot];
        if (nav >= 0 && nav < MISSION_NAV_POINTS) out = aMissionNavPoint[nav].position;
        return;
    }
    int position = acShipNavOrder[slot];
    if (position < -1) position = -1;
    // Looks from the entry after the present one for a point of kind 0 or 1 and skips other kinds.
    // If the order ends first, the destination stays as it was.
    while (position < NAV_POINT_ENTRIES - 1) {
        int index = acNavOrder[position + 1];
        if (index >= NAV_POINT_ENTRIES) break; // the end of the flying order
        ++position;
        const NavPoint& point = aNavPoint[index];
        if (point.kind == 0) {
            out = point.position;
            break;
        }
        if (point.kind == 1) {
            int flying = FindSlotOfMissionShip(point.reference);
            // A point of kind 1 belongs to a ship, so the ship's present position is used while it
            // flies and the stored position otherwise.
            out = flying != -1 ? aShipPosition[flying] : point.position;
            break;
        }
    }
    acShipNavOrder[slot] = int8_t(position);
}

void RestartRoute(int slot, FixedVector& out) {
    // One place back, because NextRoutePoint looks at the entry after the stored position and so
    // begins with cNavOrderPos itself.
    if (!IsEnemy(slot)) acShipNavOrder[slot] = int8_t(cNavOrderPos - 1);
    NextRoutePoint(slot, out);
}

// ---- Target choice ----

int SelectTarget(int slot) {
    int attacker = FindTailAttacker(slot);
    // An attacker on the tail takes precedence over the present target. Without a new one, a live
    // hostile target is kept, which prevents aimless switching.
    if (attacker != -1 && attacker != acShipTarget[slot])
        acShipTarget[slot] = int8_t(attacker);
    else if (!HasLiveHostileTarget(slot))
        ChooseEnemyTarget(slot);
    return acShipTarget[slot];
}

int ChooseEnemyTarget(int slot) {
    // About half the time an enemy closer than 5000 to slot 0 goes for it, provided no attacker is
    // already within range of it. Otherwise the nearest hostile is taken, or -1 when there is
    // none.
    if (IsEnemy(slot) && RandomBelow(100) <= 49 && FindAttackerWithin(0, ENGAGE_RANGE) == 0 &&
        DistanceBetween(slot, 0) < 5000)
        acShipTarget[slot] = 0;
    else
        acShipTarget[slot] = int8_t(FindNearestHostile(slot, ENGAGE_RANGE));
    return acShipTarget[slot];
}

int SelectGoalTarget(int slot) {
    int goal_ship = asShipGoalShip[slot];
    int g = FindSlotOfMissionShip(goal_ship);
    if (g == -1 || aeObjectClass[g] == CLASS_DORMANT || IsMissionShipDone(goal_ship))
        return SelectTarget(slot);
    // Above the courage threshold the ship goes for its goal ship, or for nothing if that is on
    // its own side. Below it, the ship mostly deals with the live hostile it already has, with
    // about 4 chances in 100 of turning to the goal ship anyway.
    if (GetShipConditionPercent(slot) > GoalCourageThreshold(slot)) {
        acShipTarget[slot] = int8_t(aeShipSide[g] != aeShipSide[slot] ? g : -1);
    } else if (HasLiveHostileTarget(slot) && RandomBelow(100) >= 4) {
        SelectTarget(slot);
    } else {
        acShipTarget[slot] = int8_t(g);
    }
    return acShipTarget[slot];
}

// ---- Situation and fear ----

void AssessSituation(int slot) {
    int target = acShipTarget[slot];
    // Kept from before the update so that the radio call below can tell when fear crosses a limit.
    int8_t old_fear = acShipFear[slot];
    int32_t s;
    // The first match wins: a missile outranks the state of the target, and being out of range
    // outranks a recent hit.
    if (IsTargetOfMissile(slot)) {
        s = SITUATION_MISSILE;
    } else if (IsShipOutOfAction(target)) {
        // With the target gone the ship calms down, then looks for another or ends its objective.
        // No manoeuvre is chosen in this step, since the situation is NONE.
        UpdateFear(slot, SITUATION_NONE);
        if (FindHostileWithin(slot, ENGAGE_RANGE))
            ChooseEnemyTarget(slot);
        else
            SetShipObjective(slot, -1);
        ResetFear(slot);
        s = SITUATION_NONE;
    } else if (IsShipSlot(target) && aeSpecialManeuver[target] == SPECIAL_DYING) {
        // Out of action already covers a dying target, so this stays for slots the AI's own
        // liveness test does not reach.
        s = SITUATION_TARGET_DYING;
    } else {
        MeasureEngagement(slot, target);
        if (nEngageGap > 8000)
            s = SITUATION_OUT_OF_RANGE;
        else if (acShipHitAlert[slot] > 0)
            s = SITUATION_HIT;
        else if (nEngageFacing >= 56 && nEngageTargetFacing < -55)
            s = SITUATION_BEHIND_IT;
        else if (nEngageFacing >= 76 && nEngageTargetFacing >= 76)
            s = SITUATION_HEAD_ON;
        else if (nEngageGap <= 6999 && nEngageFacing <= -61 && nEngageTargetFacing > 85)
            s = SITUATION_ON_OUR_TAIL;
        else
            s = anShipSpeed[target] < 20 ? SITUATION_SLOW_TARGET : SITUATION_NEUTRAL;
    }
    if (s != SITUATION_NONE) {
        // Fear goes first because ChooseManeuver reads its band to pick the table cell.
        UpdateFear(slot, s);
        ChooseManeuver(slot, s);
    }
    if (slot == nWingmanSlot && aeObjectClass[0] == CLASS_FIGHTER &&
        acShipRadioState[slot] == RADIO_STATE_NONE) {
        // Calls once as fear rises from 14 or less to 15 or more, the border of the middle band.
        // Without that there is a rare remark when the player's ship is below 35 percent, which
        // differs when the wingman is in better shape.
        if (old_fear <= 14 && acShipFear[slot] > 14) {
            QueueShipMessage(slot, 4);
        } else if (RandomBelow(1000) < 4) {
            int player = GetShipConditionPercent(0);
            if (player < 35) QueueShipMessage(slot, GetShipConditionPercent(slot) > player ? 8 : 4);
        }
    }
    // Stored last, because FriendlyManeuver compares the new situation with the previous one kept
    // here.
    anShipSituation[slot] = s;
}

// Applies the situation first and the ship's condition second, then the limits. In this function
// fear reaches the top band only at a condition of 39 or less and without a missile in pursuit.
void UpdateFear(int slot, int32_t situation) {
    int level = ClampedLevel(slot, AI_LEVELS - 1);
    int rise = FearRiseTable[level];
    int fall = FearFallTable[level];
    int8_t fear = acShipFear[slot];
    switch (situation) {
    case SITUATION_NONE:
    case SITUATION_OUT_OF_RANGE:
        fear = SaturateFear(fear - fall);
        break;
    case SITUATION_ON_OUR_TAIL:
    case SITUATION_HEAD_ON:
    case SITUATION_HIT:
        fear = SaturateFear(fear + rise);
        break;
    case SITUATION_BEHIND_IT:
        fear = SaturateFear(fear - rise);
        break;
    case SITUATION_MISSILE:
        fear = SaturateFear(fear + 2 * rise);
        break;
    case SITUATION_TARGET_DYING:
        fear = int8_t(fear / 2);
        break;
    default:
        break;
    }
    int condition = GetShipConditionPercent(slot);
    if (condition <= 39) {
        fear = SaturateFear(fear + 2 * rise);
    } else if (condition <= 74) {
        // Moderate damage adds to fear but caps it at 28, inside the middle band. With a rise of
        // 5, fear 20 and a hit give 25, then 30, which is cut to 28.
        fear = SaturateFear(fear + rise);
        if (fear > 28) fear = 28;
    } else if (fear > 7) {
        // A ship at 75 percent or better stays in the lowest band whatever the situation added.
        fear = 7;
    }
    if (situation == SITUATION_MISSILE && fear > 29) fear = 29;
    if (fear < 0) fear = 0;
    acShipFear[slot] = fear;
}

// Linear between the two ends and held at them outside; an empty range returns at_lo and so avoids
// a division by zero. Interpolate(30, 74, 52, 29, 15) gives 29 - 14 * 22 / 44 = 22.
int32_t Interpolate(int32_t lo, int32_t hi, int32_t value, int32_t at_lo, int32_t at_hi) {
    if (value < lo || hi <= lo) return at_lo;
    if (value > hi) return at_hi;
    return at_lo + (at_hi - at_lo) * (value - lo) / (hi - lo);
}

void ResetFear(int slot) {
    if (slot < 0 || slot >= 12) return;
    // A level whose fear does not rise is kept at 0, however damaged the ship is.
    if (FearRiseTable[ClampedLevel(slot, AI_LEVELS - 1)] == 0) {
        acShipFear[slot] = 0;
        return;
    }
    int condition = GetShipConditionPercent(slot);
    int32_t fear;
    // The pieces meet the limits in FearBand: below 30 percent gives the top band, 30 to 74 gives
    // 29 down to 15, and 75 to 100 gives 14 down to 0.
    if (condition < 30)
        fear = 30;
    else if (condition < 75)
        fear = Interpolate(30, 74, condition, 29, 15);
    else
        fear = Interpolate(75, 100, condition, 14, 0);
    acShipFear[slot] = int8_t(fear);
}

int FearBand(int slot) {
    int8_t fear = acShipFear[slot];
    return fear < 15 ? 0 : fear < 30 ? 1 : 2;
}

void ChooseManeuver(int slot, int32_t situation) {
    if (situation < 0 || situation >= SITUATIONS) return;
    int pilot = acShipPilot[slot];
    int32_t result;
    // A pilot number selects that pilot's own table row; ships with -1 go by side, enemies through
    // the level table and others through FriendlyManeuver. A pilot beyond the table leaves the
    // manoeuvre alone.
    if (pilot != -1) {
        if (pilot < 0 || pilot >= PILOT_MANEUVER_ROWS) return;
        result = PickFromCell(PilotManeuverTable[pilot][situation][FearBand(slot)], slot);
    } else if (IsEnemy(slot)) {
        result = LevelManeuver(slot, situation);
    } else {
        result = FriendlyManeuver(slot, situation);
    }
    // Set only on a change, so a manoeuvre chosen again runs on instead of starting over.
    if (result != aeShipManeuver[slot]) SetManeuver(slot, result);
}

// A cell holds a threshold and two choices: with 70, 29 and 40, draws below 70 give 29 and the
// rest 40. The running manoeuvre is usually kept, even when it is not one of the two, so that
// ships do not change their minds at each decision. With none running, a choice is made at once.
int32_t PickFromCell(const int8_t* cell, int slot) {
    int32_t current = aeShipManeuver[slot];
    int32_t threshold = cell[0], a = cell[1], b = cell[2];
    bool choose = false;
    if (current != a && current != b) {
        // One chance in ten to go straight to a fresh choice.
        if (RandomBelow(100) < 10 && a <= 44 && (current == -1 || b < 45)) choose = true;
    }
    if (!choose && current != -1) {
        if (RandomUpTo(100) > 4) return current;
    }
    return RandomUpTo(100) < threshold ? a : b;
}

int32_t LevelManeuver(int slot, int32_t situation) {
    int level = ClampedLevel(slot, LEVEL_MANEUVER_ROWS - 1);
    int32_t result = PickFromCell(LevelManeuverTable[level][situation][FearBand(slot)], slot);
    // A cell can hold markers in place of states, which must be turned into real states before
    // SetManeuver gets them.
    if (result == CELL_MARK_GUN_ATTACK) return 29;
    if (result == CELL_MARK_RANDOM) return RandomListManeuver(slot);
    return result;
}

int32_t RandomListManeuver(int slot) {
    // Levels beyond the last list share it.
    const int8_t* list = RandomManeuverLists[ClampedLevel(slot, RANDOM_MANEUVER_LISTS - 1)];
    int16_t n = 0;
    while (list[n] != -1)
        ++n;
    return list[RandomUpTo(n)];
}

int32_t FriendlyManeuver(int slot, int32_t situation) {
    int16_t r = RandomUpTo(100);
    // In the highest fear band nothing else counts and the ship flies manoeuvre 21.
    if (FearBand(slot) == 2) return 21;
    bool same = situation == anShipSituation[slot];
    int16_t second = same ? 0 : RandomUpTo(100);
    int32_t current = aeShipManeuver[slot];
    bool holds = situation == 0 || situation == 3 || situation == 4 || situation == 7;
    // In the situations that hold, an unchanged one nearly always keeps the present manoeuvre,
    // while a new one does so about one time in five. A ship without a manoeuvre goes on to
    // choose.
    if ((same || second < 20) && holds && r > 2 && current != -1) return current;
    int level = ClampedLevel(slot, AI_LEVELS - 1);
    switch (situation) {
    case SITUATION_NEUTRAL: {
        int target = acShipTarget[slot];
        if (IsShipSlot(target) && aeObjectClass[target] == CLASS_CAPITAL) return 29;
        // Skill raises the odds of manoeuvre 40: level 0 takes it about 60 times in 100 and level
        // 2 about 70.
        if (RandomBelow(100) < level * 5 + 60) return 40;
        return RandomListManeuver(slot);
    }
    case SITUATION_OUT_OF_RANGE:
        return 39;
    case SITUATION_ON_OUR_TAIL:
        // Manoeuvre 22 is considered only when a missile mount can be picked, and then about one
        // time in ten.
        if (PickMissileMount(slot) != -1 && RandomBelow(100) < 10) return 22;
        return RandomListManeuver(slot);
    case SITUATION_HIT:
        return RandomListManeuver(slot);
    case SITUATION_HEAD_ON:
        // Better pilots more often hold the head-on pass: level 0 gives about 30 chances in 100
        // and level 2 about 70.
        if (RandomUpTo(100) < level * 20 + 30) return 29;
        return RandomListManeuver(slot);
    case SITUATION_BEHIND_IT:
        return 26;
    case SITUATION_MISSILE:
        return level < 2 ? 13 : 15;
    case SITUATION_TARGET_DYING:
        return 42;
    default:
        return 14;
    }
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetAiOrdersState() {
    bWingmanEngage = 0;
    nWingmanAskTimer = -1;
}
