/*
 * Flies the computer-controlled ships as a state machine. ManeuverDriver measures the ship against
 * its target into the shared nEngage values, then runs the handler that the ship's state number
 * selects in ManeuverHandlerTable. Handlers don't move the ship: they leave turn amounts, a speed
 * to steer for and a special manoeuvre in the per-ship arrays, and advance a step byte and a timer
 * between calls. SetManeuver zeroes that step and timer, so a caller that wants other values must
 * store them afterwards. Collision avoidance is a second path, entered through AvoidCollisions,
 * that writes the same turns, speeds and special manoeuvres and also overwrites the nEngage
 * values.
 */
#include "flight/ai_maneuver.h"

#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/comms.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "flight/weapons.h"

#include <algorithm>
#include <iterator>

// Calls counted in the current state. Most states count it up from the 0 that SetManeuver leaves;
// states 4, 5 and 38 count it down, so whoever starts 4 or 5 must store the length after
// SetManeuver.
int16_t asShipManeuverTimer[16];
int16_t nThreatSlot = -1;
// Worked out again by ManeuverDriver for the ship it is handling, so it holds good only during
// that ship's handler; state 2 reads it there.
int16_t nManeuverMinGap;
uint8_t nManeuverBreakOff;

namespace {

// Per-ship arrays are ten or twelve long; a slot outside them has no manoeuvre.
// The step byte is unsigned: state 11 counts it up through 255 and back to 0.
uint8_t Step(int slot) {
    // The array is signed, so without the cast a step of 200 would read back as -56 and the modulo
    // tests of the weaving states would go wrong.
    return uint8_t(acShipManeuverStep[slot]);
}

void SetStep(int slot, uint8_t step) {
    acShipManeuverStep[slot] = int8_t(step);
}

int16_t Radius(int slot) {
    return asObjectRadius[slot];
}

const ShipClass& ClassOf(int slot) {
    return aShipClass[aeObjectType[slot]];
}

int16_t CruiseSpeed(int slot) {
    int32_t type = aeObjectType[slot];
    // ClassOf indexes the class table unchecked, so a type outside it must be caught here; the 0
    // makes the cruise calls steer for a standstill.
    if (type < 0 || type >= SHIP_CLASS_ROWS) return 0;
    return ClassOf(slot).cruise_speed;
}

// Turn amounts are int16: the stores narrow explicitly.
void SetYaw(int slot, int32_t degrees) {
    asShipYawToTurn[slot] = int16_t(degrees);
}
void SetPitch(int slot, int32_t degrees) {
    asShipPitchToTurn[slot] = int16_t(degrees);
}
void SetRoll(int slot, int32_t degrees) {
    asShipRollToTurn[slot] = int16_t(degrees);
}

int16_t TimerUp(int slot) {
    return ++asShipManeuverTimer[slot];
}

// ---- The states ----

void StateIdle(int, int) {}

void StateEnd(int slot, int) {
    EndManeuver(slot);
}

// Close pass.
void State2(int slot, int target) {
    if (Step(slot) == 0) {
        // A target near the nose (facing 81 or more) needs a wide turn of 40 to get past;
        // otherwise 10 is enough.
        TurnPastShip(slot, target, nEngageFacing >= 81 ? 40 : 10);
        NextManeuverStep(slot);
        return;
    }
    // Far enough past: one last jink, and the pass is over (no speed change on that step).
    if (3 * int32_t(Radius(target)) < nEngageGap) {
        // EndManeuver leaves turn amounts alone, so this jink is still flown after the state has
        // ended. The exit distance depends on the target's size: with a radius of 40 the pass is
        // over once the gap exceeds 120.
        RandomJink(slot, 8);
        EndManeuver(slot);
        return;
    }
    if (IsTurnDone(slot)) {
        if (nEngageFacing >= 81)
            TurnPastShip(slot, target, 40);
        else if (nEngageFacing < -65 || RandomUpTo(100) <= 3)
            RandomJink(slot, 16);
    }
    if ((nManeuverMinGap >= nEngageGap || RandomUpTo(100) <= 9) && CanAfterburn(slot))
        EngageAfterburner(slot, 10);
    else
        FlyAtMaxSpeed(slot);
}

void State4(int slot, int) {
    FlyAtMaxSpeed(slot);
    // The value before the decrement is tested: a timer of 3 ends the state on the fourth call,
    // and a timer of 0 on the first.
    int16_t before = asShipManeuverTimer[slot]--;
    if (before <= 0) EndManeuver(slot);
}

void State5(int slot, int) {
    FlyAtCruise(slot);
    // The decremented value is tested here, unlike in state 4: a timer of 3 ends the state on the
    // second call, while 0 and 1 both end it at once.
    if (asShipManeuverTimer[slot] == 0) {
        asShipManeuverTimer[slot] = 1;
        EndManeuver(slot);
    } else if (--asShipManeuverTimer[slot] <= 1) {
        EndManeuver(slot);
    }
}

// Missile shot.
void State6(int slot, int target) {
    FlyAtMaxSpeed(slot);
    // Aims again only when the last turn is used up; a turn still being flown is left to finish.
    // The same test guards the aiming in most attack states.
    if (IsTurnDone(slot)) TurnTowardShip(slot, target);
    if (nEngageFacing >= 76 && nEngageGap <= 5999) {
        FireMissile(slot);
        EndManeuver(slot);
    }
}

// Steps 0 and 1 of a break: a jink of up to `degrees`, then, once turned, the afterburner (at
// full speed until then). True from step 2 on, while the afterburner burns or has burnt out.
bool JinkThenBurn(int slot, int16_t degrees) {
    switch (Step(slot)) {
    case 0:
        RandomJink(slot, degrees);
        NextManeuverStep(slot);
        return false;
    case 1:
        if (IsTurnDone(slot)) {
            EngageAfterburner(slot, 10);
            NextManeuverStep(slot);
        } else {
            FlyAtMaxSpeed(slot);
        }
        return false;
    default:
        return true;
    }
}

// Break and burn.
void State7(int slot, int) {
    // JinkThenBurn is still false on the call that lights the afterburner, so the burnt-out test
    // starts one call later. If EngageAfterburner refused, no special manoeuvre is set and the
    // state ends on that next call.
    if (JinkThenBurn(slot, 90) && aeSpecialManeuver[slot] == SPECIAL_NONE) EndManeuver(slot);
}

// Loop.
void State8(int slot, int) {
    FlyAtCruise(slot);
    switch (Step(slot)) {
    case 0:
    case 2:
        // Steps 0 and 2 each order half a circle and the step after each waits for it, which gives
        // 360 degrees in two parts.
        SetPitch(slot, 180);
        NextManeuverStep(slot);
        break;
    case 1:
        if (IsTurnDone(slot)) NextManeuverStep(slot);
        break;
    case 3:
        if (IsTurnDone(slot)) EndManeuver(slot);
        break;
    default:
        EndManeuver(slot);
        break;
    }
}

// Slide and brake.
void State9(int slot, int) {
    switch (Step(slot)) {
    case 0:
        SetSpecialManeuver(slot, SPECIAL_SLIDING);
        NextManeuverStep(slot);
        break;
    case 1:
        if (TimerUp(slot) >= 4) {
            // Step 1 leaves the timer at 4; without the reset the last step would end on its first
            // call and not hold the braking for four.
            asShipManeuverTimer[slot] = 0;
            NextManeuverStep(slot);
        }
        break;
    case 2:
        StartBraking(slot);
        NextManeuverStep(slot);
        break;
    default:
        if (TimerUp(slot) >= 4) EndManeuver(slot);
        break;
    }
}

// Pursuit.
void State10(int slot, int target) {
    switch (Step(slot)) {
    case 0:
        if (TimerUp(slot) > 3) {
            asShipManeuverTimer[slot] = 0;
            NextManeuverStep(slot);
        } else {
            SteerShipSpeed(slot, anShipSpeed[target]);
            // For three calls the ship matches the target's speed while steering for a point ahead
            // of it on its forward vector; the fourth call resets the timer, which step 7 uses
            // again.
            FixedVector ahead, point;
            VecScale(aShipForwardVector[target], 2 * int32_t(nEngageGap), ahead);
            VecAdd(aShipPosition[target], ahead, point);
            TurnTowardPoint(slot, point);
        }
        break;
    case 1:
        ClearTurns(slot);
        if (IsCloseBehindTarget(1000)) {
            NextManeuverStep(slot);
        } else {
            // Catch up in formation first; state 43 comes back to this state at step 0.
            SetManeuver(slot, 43);
            // Must follow SetManeuver, which zeroes the step. State 43 does not count steps: it
            // reads this byte as the number of the state to return to.
            SetStep(slot, 10);
        }
        break;
    case 2:
        NextManeuverStep(slot);
        break;
    case 3:
        if (AbsOf(anShipSpeed[slot] - anShipSpeed[target]) > 511)
            NextManeuverStep(slot);
        else
            SteerShipSpeed(slot, anShipSpeed[target]);
        break;
    case 4:
        SetSpecialManeuver(slot, SPECIAL_SLIDING);
        NextManeuverStep(slot);
        break;
    case 5:
        ClearTurns(slot);
        TurnTowardShip(slot, target);
        NextManeuverStep(slot);
        break;
    case 6:
    case 9:
        if (IsTurnDone(slot)) NextManeuverStep(slot);
        break;
    case 7:
        // Six calls are spent here whether or not a shot is possible; the guns are tried only on
        // those where the target is almost dead ahead.
        if (nEngageFacing >= 86) AiShootAt(slot, target);
        if (TimerUp(slot) >= 6) NextManeuverStep(slot);
        break;
    case 8:
        RandomJink(slot, 35);
        NextManeuverStep(slot);
        break;
    case 10:
        SetSpecialManeuver(slot, SPECIAL_NONE);
        SetManeuver(slot, 14);
        NextManeuverStep(slot);
        break;
    default:
        break;
    }
}

void State11(int slot, int target) {
    switch (Step(slot)) {
    case 0:
        RandomJink(slot, 90);
        NextManeuverStep(slot);
        break;
    case 1:
        // Counted with >= so a timer left high by an earlier round cannot hold the step.
        if (TimerUp(slot) >= 3) NextManeuverStep(slot);
        break;
    case 2:
        if (nEngageTargetFacing > 80) {
            EndManeuver(slot);
        } else {
            SetSpecialManeuver(slot, SPECIAL_SLIDING);
            TurnTowardShip(slot, target);
            NextManeuverStep(slot);
        }
        break;
    case 3:
        // When this ends the state, the NextManeuverStep below does nothing, because it ignores a
        // ship in MANEUVER_NONE. A turn not yet finished sends the state into the idle steps
        // instead.
        if (IsTurnDone(slot)) EndManeuver(slot);
        NextManeuverStep(slot);
        break;
    default:
        NextManeuverStep(slot); // idles up to 255, wraps to 0 and starts again
        break;
    }
}

void State12(int slot, int) {
    switch (Step(slot)) {
    case 0:
        EngageAfterburner(slot, 10);
        NextManeuverStep(slot);
        break;
    case 1:
        // Waits for the afterburner to burn out before ordering the half turn; if it was refused
        // in step 0 this holds at once.
        if (aeSpecialManeuver[slot] == SPECIAL_NONE) {
            SetYaw(slot, 180);
            NextManeuverStep(slot);
        }
        break;
    default:
        if (IsTurnDone(slot)) EndManeuver(slot);
        break;
    }
}

// Random weave.
void State13(int slot, int) {
    // The timer counts every call, turning or not, so the weave stops on the 21st call even in the
    // middle of a turn.
    if (TimerUp(slot) >= 21) {
        EndManeuver(slot);
        return;
    }
    FlyAtMaxSpeed(slot);
    if (!IsTurnDone(slot)) return;
    switch (RandomUpTo(2)) {
    case 1:
        SetPitch(slot, RandomPlusMinus(6) * 5);
        break;
    case 2:
        SetRoll(slot, RandomPlusMinus(10) * 5);
        break;
    default:
        SetYaw(slot, RandomPlusMinus(6) * 5);
        break;
    }
}

// Roll.
void State14(int slot, int) {
    if (Step(slot) == 0) {
        NextManeuverStep(slot);
        SetRoll(slot, RandomUpTo(2) * 360 - 180);
    } else if (asShipRollToTurn[slot] != 0) {
        FlyAtMaxSpeed(slot);
    } else {
        EndManeuver(slot);
    }
}

// Reversal.
void State15(int slot, int) {
    FlyAtMaxSpeed(slot);
    if (Step(slot) == 0) {
        SetYaw(slot, RandomUpTo(2) * 360 - 180);
        NextManeuverStep(slot);
    } else if (IsTurnDone(slot)) {
        EndManeuver(slot);
    }
}

// Evasive burn.
void State16(int slot, int) {
    switch (Step(slot)) {
    case 0:
        SetYaw(slot, RandomUpTo(2) * 240 - 120);
        EngageAfterburner(slot, 5);
        NextManeuverStep(slot);
        break;
    case 1:
        FlyAtMaxSpeed(slot);
        if (IsTurnDone(slot)) NextManeuverStep(slot);
        break;
    case 2:
        StartBraking(slot);
        SetYaw(slot, RandomUpTo(2) * 90 - 45);
        NextManeuverStep(slot);
        break;
    case 3:
        // Holds until the braking has brought the ship down to its cruise speed.
        if (CruiseSpeed(slot) >= ShipSpeedUnits(slot)) NextManeuverStep(slot);
        break;
    case 4:
        if (IsTurnDone(slot)) NextManeuverStep(slot);
        break;
    case 5:
        EngageAfterburner(slot, 10);
        NextManeuverStep(slot);
        break;
    default:
        // Waits until the afterburner is off and the speed is back within the ship's maximum. The
        // step keeps rising meanwhile; if it passes 255 it wraps to 0 and the whole evasion starts
        // again.
        if (CanAfterburn(slot)) EndManeuver(slot);
        NextManeuverStep(slot);
        break;
    }
}

void TurnOnceThenEnd(int slot, int16_t yaw) {
    if (Step(slot) == 0) {
        SetYaw(slot, yaw);
        NextManeuverStep(slot);
    } else if (IsTurnDone(slot)) {
        EndManeuver(slot);
    }
}

void State17(int slot, int) {
    TurnOnceThenEnd(slot, 90);
}

void State23(int slot, int) {
    TurnOnceThenEnd(slot, -90);
}

void State29(int slot, int target);
void State40(int slot, int target);

// The choice is made afresh on each call and the state number is not changed: while the target's
// nose points at this ship it works round to the tail, otherwise it attacks with guns.
void State27(int slot, int target) {
    if (nEngageTargetFacing > 79)
        State40(slot, target);
    else
        State29(slot, target);
}

void State18(int slot, int target) {
    // Capital ships are handed to the state 27 logic, since the code below halts the ship inside a
    // gap of 3001 and fires from there.
    if (aeObjectClass[target] == CLASS_CAPITAL) {
        State27(slot, target); // as state 30
        return;
    }
    if (IsTurnDone(slot)) TurnTowardShip(slot, target);
    if (nEngageGap >= 3001)
        FlyAtCruise(slot);
    else
        StopShip(slot);
    AiFireGuns(slot, 0);
}

void State19(int slot, int) {
    if (Step(slot) == 0) {
        EngageAfterburner(slot, 10);
        NextManeuverStep(slot);
    } else if (aeSpecialManeuver[slot] == SPECIAL_NONE) {
        EndManeuver(slot);
    }
}

// Head home.
void State21(int slot, int) {
    // A haven is a living capital ship of the same side, and in the simulator one is taken as
    // given. With a haven the fear is cleared and the state ends; without one the ship is given
    // goal 5.
    bool haven = bSimulatorMode != 0;
    for (int i = 0; i < SHIP_SLOTS && !haven; ++i) {
        if (aeObjectClass[i] == CLASS_CAPITAL && aeSpecialManeuver[i] != SPECIAL_DYING &&
            aeShipSide[i] == aeShipSide[slot])
            haven = true;
    }
    if (haven) {
        acShipFear[slot] = 0;
        EndManeuver(slot);
        return;
    }
    SetShipGoal(slot, 5);
    if (slot == nWingmanSlot) QueueShipMessage(slot, 9);
}

void State22(int slot, int) {
    if (nEngageGap >= 1501) {
        // A one-call state: it fires if the gap is large enough and a mount was found (-1 means
        // none), then ends either way.
        int mount = PickMissileMount(slot);
        if (mount != -1) FireMount(slot, mount);
    }
    FlyAtMaxSpeed(slot);
    EndManeuver(slot);
}

// Scissors, pitching by P on each turn.
void Scissors(int slot, int16_t pitch) {
    FlyAtMaxSpeed(slot);
    uint8_t step = Step(slot);
    bool advance = false;
    // Six steps make one weave: turn left or right by 35, wait for the turn, hold for four calls,
    // then the same with both signs reversed. Twelve steps are two weaves. The waiting steps zero
    // the timer so that each hold counts from 0.
    switch (step % 6) {
    case 0:
        SetYaw(slot, -35);
        SetPitch(slot, pitch);
        advance = true;
        break;
    case 1:
    case 4:
        asShipManeuverTimer[slot] = 0;
        advance = IsTurnDone(slot) != 0;
        break;
    case 2:
    case 5:
        advance = TimerUp(slot) >= 4;
        break;
    default:
        SetYaw(slot, 35);
        SetPitch(slot, -pitch);
        advance = true;
        break;
    }
    // Step 12 has already run case 0 above, so the ship leaves the state with a yaw of -35 still
    // to turn.
    if (step >= 12)
        EndManeuver(slot);
    else if (advance)
        NextManeuverStep(slot);
}

void State24(int slot, int) {
    Scissors(slot, 0);
}

void State34(int slot, int) {
    Scissors(slot, 35);
}

// Pitch weave.
void State25(int slot, int) {
    switch (Step(slot)) {
    case 0:
        SetSpecialManeuver(slot, SPECIAL_SLIDING);
        NextManeuverStep(slot);
        break;
    case 1:
        SetPitch(slot, 15);
        // Each call has an even chance of moving on, so the length of each half varies; until then
        // the same pitch is ordered again.
        if (RandomBelow(100) <= 49) NextManeuverStep(slot);
        break;
    default:
        SetPitch(slot, -30);
        if (RandomBelow(100) <= 49) {
            // The timer counts swings, not calls, because it is raised only when a downward half
            // finishes: the tenth one ends the state and the earlier ones go back to step 1. Step
            // 0 is skipped so the slide is not ordered again.
            if (TimerUp(slot) > 9)
                EndManeuver(slot);
            else
                SetStep(slot, 1);
        }
        break;
    }
}

// Close in.
void State26(int slot, int target) {
    if (IsTurnDone(slot)) TurnTowardShip(slot, target);
    // The gap to hold is half of the target's radius plus six of the ship's own: radii of 100 and
    // 20 give (100 + 120) / 2 = 110.
    uint32_t sum = uint32_t(int32_t(Radius(target)) + 6 * int32_t(Radius(slot)));
    KeepGap(slot, int16_t(sum >> 1));
    AiFireGuns(slot, 0);
}

// Missile run.
void State28(int slot, int target) {
    if (IsTurnDone(slot)) TurnTowardShip(slot, target);
    FlyAtCruise(slot);
    // One missile at a time: while one of this ship's own is in flight the ship changes to the gun
    // attack.
    for (int i = 0; i < SHIP_SLOTS; ++i) {
        if (aeObjectClass[i] == CLASS_MISSILE && acObjectOwner[i] == slot) {
            SetManeuver(slot, 29);
            return;
        }
    }
    // Besides range and aim, the target must show its nose or its tail (beyond 80 either way), and
    // a random draw spreads the shots over several calls.
    if (nEngageFacing >= 86 && nEngageGap <= 5999 &&
        (nEngageTargetFacing < -80 || nEngageTargetFacing > 80) && RandomUpTo(5) == 0) {
        FireMissile(slot);
        EndManeuver(slot);
    }
}

// Gun attack.
void State29(int slot, int target) {
    FlyAtCruise(slot);
    // Roll is left out of this test, so a roll still to turn, such as the 45 that state 31 orders,
    // does not hold up the aiming.
    if (asShipPitchToTurn[slot] == 0 && asShipYawToTurn[slot] == 0) {
        MeasureEngagement(slot, target);
        TurnTowardShip(slot, target);
    }
    AiFireGuns(slot, 0);
}

void State31(int slot, int target) {
    if (asObjectCounter[slot] <= 0)
        State29(slot, target);
    else
        SetRoll(slot, 45);
}

// Missile evasion, against the slot the last threat search left.
void State32(int slot, int target) {
    if (!IsTargetOfMissile(slot)) {
        EndManeuver(slot);
        return;
    }
    int threat = nThreatSlot;
    // The search may have found nothing (or another ship's search left -1): with nothing to
    // measure against there is nothing to evade, so the state ends.
    if (!IsObjectSlot(threat)) {
        EndManeuver(slot);
        return;
    }
    // Replaces the target's figures in the nEngage values with the missile's, so all tests below
    // are about the missile.
    MeasureEngagement(slot, threat);
    if (nEngageFacing < 0) {
        // The new state's handler is called directly so that its step 0 runs now and the evasion
        // does not wait for the next driver call.
        SetManeuver(slot, 16);
        State16(slot, target);
    } else if (nEngageFacing < 80) {
        SetManeuver(slot, 12);
        State12(slot, target);
    } else {
        TurnTowardShip(slot, threat);
        if (nEngageGap <= 7999 && IsObjectSlot(acShipTarget[slot]))
            AiShootAt(slot, acShipTarget[slot]);
    }
}

void State33(int slot, int target) {
    FlyAtMaxSpeed(slot);
    if (IsTurnDone(slot)) TurnTowardShip(slot, target);
}

void State35(int slot, int) {
    switch (Step(slot)) {
    case 0:
        // The timer is raised only while the gap is 750 or more, because the first test
        // short-circuits. The step therefore lasts until the target is near or for at most eleven
        // calls.
        if (nEngageGap >= 750 && TimerUp(slot) < 11) break;
        asShipManeuverTimer[slot] = 0;
        NextManeuverStep(slot);
        break;
    case 1:
        RandomJink(slot, 45);
        NextManeuverStep(slot);
        break;
    case 2:
        if (TimerUp(slot) >= 6) {
            SetStep(slot, 0);
            asShipManeuverTimer[slot] = 0;
        }
        if (nEngageTargetFacing <= 74) NextManeuverStep(slot);
        break;
    default:
        TurnTowardVector(slot, 0, vEngageDelta);
        SteerShipSpeed(slot, 1280);
        if (nEngageFacing >= 11) SetManeuver(slot, 26);
        // Tested last, so it overrides a change to state 26 made on the line above.
        if (nEngageGap > 1500 || nEngageTargetFacing >= 81) EndManeuver(slot);
        break;
    }
}

// Break off close.
void State37(int slot, int target) {
    if (nEngageGap >= 2001) {
        EndManeuver(slot);
        return;
    }
    if (nEngageGap <= 699 && CanAfterburn(slot))
        EngageAfterburner(slot, 10);
    else
        FlyAtMaxSpeed(slot);
    // The angle follows the facing up to 20: a target at facing 8 gets a turn of 8, one at 60 a
    // turn of 20. One at 0 or below is already abeam or behind and needs none.
    if (nEngageFacing > 0 && IsTurnDone(slot))
        TurnPastShip(slot, target, int16_t(MinOf(20, nEngageFacing)));
}

// Jinking run. The step-9 end is tested after the step's own advance, so the step that reaches
// 9 ends the state.
void State38(int slot, int) {
    FlyAtMaxSpeed(slot);
    // The timer counts only calls with no turn left. It starts at 0, so the first leg is ordered
    // at once; later legs come on the fourth such call.
    if (IsTurnDone(slot) && --asShipManeuverTimer[slot] <= 0) {
        switch (Step(slot) % 4) {
        case 0:
            SetYaw(slot, -20);
            break;
        case 2:
            SetYaw(slot, 20);
            break;
        default:
            SetRoll(slot, 20);
            break;
        }
        asShipManeuverTimer[slot] = 4;
        NextManeuverStep(slot);
    }
    if (aeShipManeuver[slot] == 38 && Step(slot) >= 9) EndManeuver(slot);
}

void State39(int slot, int target) {
    if (IsShipOutOfAction(target)) {
        EndManeuver(slot);
        return;
    }
    FlyAtMaxSpeed(slot);
    if (IsTurnDone(slot)) TurnTowardShip(slot, target);
    if (RandomUpTo(100) <= 3) RandomJink(slot, 5);
}

// Get on the tail.
void State40(int slot, int target) {
    if (IsShipOutOfAction(target)) {
        EndManeuver(slot);
        return;
    }
    // Once behind the target it flies state 26's logic but keeps its own state number, so it goes
    // back to chasing the tail as soon as the position is lost.
    if (IsCloseBehindTarget(int16_t(Radius(target) + 2000))) {
        State26(slot, target);
        return;
    }
    FlyAtMaxSpeed(slot);
    if (IsTurnDone(slot)) {
        if (nEngageTargetFacing >= 81)
            TurnTowardTop(slot, target);
        else
            TurnTowardTail(slot, target);
    }
}

void State41(int slot, int) {
    if (!JinkThenBurn(slot, 10)) return;
    if (aeSpecialManeuver[slot] == SPECIAL_NONE)
        EndManeuver(slot);
    else if (nEngageFacing >= 96)
        RandomJink(slot, 10);
}

void State42(int slot, int target) {
    // Roll counts as a turn, so the ship aims again only after the full 360 roll is done. The
    // state has no end of its own; it stops through the driver's break-off draw or its minimum
    // gap.
    if (IsTurnDone(slot)) {
        TurnTowardShip(slot, target);
        SetRoll(slot, 360);
    }
}

// Formation catch-up: back to the state kept in the step byte once close behind.
void State43(int slot, int target) {
    FixedVector point;
    PointAheadOfShip(target, 900, point);
    FlyToFormationPoint(slot, point, target);
    // The step byte holds a state number here, so NextManeuverStep must not be called in this
    // state. Entered with SetManeuver alone it holds 0, and the ship goes to the idle state 0.
    if (IsCloseBehindTarget(1000)) SetManeuver(slot, int32_t(Step(slot)));
}

void State44(int slot, int) {
    acShipFear[slot] = 0;
    EndManeuver(slot);
}

} // namespace

// Indexed by state number, so the order is fixed. Several numbers share a handler: 7 and 20 the
// break and burn; 27, 30, 36 and 45 the same attack; 3 and 46 end at once.
const ManeuverHandler ManeuverHandlerTable[MANEUVER_STATES] = {
    StateIdle, StateIdle, State2,  StateEnd, State4,  State5,  State6,   State7,  State8,  State9,
    State10,   State11,   State12, State13,  State14, State15, State16,  State17, State18, State19,
    State7,    State21,   State22, State23,  State24, State25, State26,  State27, State28, State29,
    State27,   State31,   State32, State33,  State34, State35, State27,  State37, State38, State39,
    State40,   State41,   State42, State43,  State44, State27, StateEnd,
};

// ---- The driver ----

void ManeuverDriver(int slot) {
    if (!IsShipSlot(slot)) return;
    int target = acShipTarget[slot];
    int32_t state = aeShipManeuver[slot];
    bool known = state >= 0 && state < MANEUVER_STATES;
    nManeuverBreakOff = known ? ManeuverBreakOffTable[state] : 0;
    if (!IsObjectSlot(target)) {
        EndManeuver(slot);
        return;
    }
    MeasureEngagement(slot, target);
    // Keeps a larger distance from a target that faces the ship: with both radii 40 the minimum is
    // (240 + 40) / 2 = 140, against (160 + 40) / 2 = 100 when it faces away.
    int32_t own = nEngageTargetFacing < 0 ? int32_t(Radius(slot)) * 4 : int32_t(Radius(slot)) * 6;
    nManeuverMinGap = int16_t(uint32_t(own + Radius(target)) >> 1);
    // Kept because a handler may measure again, even against another object, as state 32 and
    // AiFireGuns do; the check below needs the gap to the target.
    int16_t gap0 = nEngageGap;
    if (IsShipOutOfAction(target)) {
        // These three states carry on against a target that is out of action; every other one
        // ends.
        if (state == 42 || state == 25 || state == 2)
            ManeuverHandlerTable[state](slot, target);
        else
            EndManeuver(slot);
    } else if (!known) {
        EndManeuver(slot);
    } else {
        ManeuverHandlerTable[state](slot, target);
    }
    // Too close overrides whatever the handler has just chosen. ChangeManeuver does nothing in
    // state 2, so a pass already under way is not restarted.
    if (nManeuverMinGap > gap0) {
        ChangeManeuver(slot, 2);
        return;
    }
    // A handler that changed the state skips the draw, since the break-off chance was read for the
    // old state.
    if (aeShipManeuver[slot] != state) return;
    int16_t r = RandomUpTo(100); // drawn whatever the state's chance, also when it is 0
    if (r < nManeuverBreakOff) EndManeuver(slot);
}

// ---- State changes ----

void SetManeuver(int slot, int32_t state) {
    if (!IsShipSlot(slot)) return;
    aeShipManeuver[slot] = state;
    acShipManeuverStep[slot] = 0;
    asShipManeuverTimer[slot] = 0;
}

// Unlike SetManeuver it leaves a ship already in that state alone and drops the turns still to be
// flown.
void ChangeManeuver(int slot, int32_t state) {
    if (!IsShipSlot(slot) || aeShipManeuver[slot] == state) return;
    SetManeuver(slot, state);
    ClearTurns(slot);
}

void EndManeuver(int slot) {
    SetSpecialManeuver(slot, SPECIAL_NONE);
    SetManeuver(slot, MANEUVER_NONE);
}

void NextManeuverStep(int slot) {
    if (!IsShipSlot(slot) || aeShipManeuver[slot] == MANEUVER_NONE) return;
    SetStep(slot, uint8_t(Step(slot) + 1));
}

void SetSpecialManeuver(int slot, int32_t kind) {
    if (slot < 0 || slot >= 12) return;
    int32_t current = aeSpecialManeuver[slot];
    // From SPECIAL_STICKY up, a special manoeuvre gives way only to a greater kind. A request may
    // thus be ignored, so callers that depend on it must read the array back, as EngageAfterburner
    // does.
    if (current >= SPECIAL_STICKY && current >= kind) return;
    aeSpecialManeuver[slot] = kind;
    if (kind == SPECIAL_TUMBLE && (anShipAiFlags[slot] & AI_FLAG_AVOIDING))
        aeSpecialManeuver[slot] = SPECIAL_NONE;
}

// ---- Turns ----

int IsTurnDone(int slot) {
    return asShipYawToTurn[slot] == 0 && asShipPitchToTurn[slot] == 0 &&
           asShipRollToTurn[slot] == 0;
}

// Limits yaw and pitch but not roll: with a limit of 20 a yaw of -45 becomes -20.
void ClampTurn(int slot, int16_t limit) {
    asShipYawToTurn[slot] = int16_t(MaxOf(-limit, MinOf(limit, asShipYawToTurn[slot])));
    asShipPitchToTurn[slot] = int16_t(MaxOf(-limit, MinOf(limit, asShipPitchToTurn[slot])));
}

// Sets one axis, picked at random with its sign; the other axis keeps whatever it still had to
// turn.
void RandomJink(int slot, int16_t degrees) {
    switch (RandomUpTo(3)) {
    case 0:
        SetYaw(slot, degrees);
        break;
    case 1:
        SetYaw(slot, -degrees);
        break;
    case 2:
        SetPitch(slot, degrees);
        break;
    default:
        SetPitch(slot, -degrees);
        break;
    }
}

void TurnPastShip(int slot, int other, int16_t degrees) {
    SetRoll(slot, 0);
    FixedVector point, delta, local;
    // Aims at where the other ship will be after one more step of its velocity, seen in this
    // ship's own frame. The turn goes on the axis with the smaller offset: at x 200, y 900 it is a
    // yaw.
    VecAdd(aShipPosition[other], aShipVelocity[other], point);
    VecDelta(aShipPosition[slot], point, delta);
    VecToShipFrame(delta, local, slot);
    if (AbsOf(local.x) < AbsOf(local.y))
        SetYaw(slot, local.x < 1 ? degrees : -degrees);
    else
        SetPitch(slot, local.y < 1 ? degrees : -degrees);
}

void TurnPastPoint(int slot, int other, int16_t units, int16_t degrees) {
    SetRoll(slot, 0);
    FixedVector ahead, point, delta, local;
    // The scale factor has eight fraction bits, so units * 256 looks that many velocity steps
    // ahead, where TurnPastShip looks one.
    VecScale(aShipVelocity[other], int32_t(units) * 256, ahead);
    VecAdd(aShipPosition[other], ahead, point);
    VecDelta(aShipPosition[slot], point, delta);
    VecToShipFrame(delta, local, slot);
    if (AbsOf(local.x) < AbsOf(local.y))
        SetYaw(slot, local.x >= 0 ? degrees : -degrees);
    else
        SetPitch(slot, local.y <= 0 ? degrees : -degrees);
}

// ---- Speeds ----

void StopShip(int slot) {
    SteerShipSpeed(slot, 0);
}

void CrawlShip(int slot) {
    SteerShipSpeed(slot, 1280);
}

void FlyAtHalfCruise(int slot) {
    // Speeds have eight fraction bits. Clearing the low bit first keeps the half in whole units: a
    // cruise speed of 25 gives 24 * 128 = 3072, which is 12 units.
    SteerShipSpeed(slot, int32_t(CruiseSpeed(slot) & ~1) * 128);
}

void FlyAtCruise(int slot) {
    SteerShipSpeed(slot, int32_t(CruiseSpeed(slot)) * 256);
}

void FlyAtMaxSpeed(int slot) {
    SteerShipSpeed(slot, int32_t(asShipMaxSpeed[slot]) * 256);
}

void MatchShipSpeed(int slot, int other) {
    if (!IsObjectSlot(other)) return;
    SteerShipSpeed(slot, anShipSpeed[other]);
}

void EngageAfterburner(int slot, int16_t ticks) {
    if (VecLength(aShipVelocity[slot]) >= 1280 * int32_t(GetShipTopSpeed(slot))) return;
    SetSpecialManeuver(slot, SPECIAL_AFTERBURNER);
    // A sticky special manoeuvre may have refused the afterburner; the timer is then zeroed so
    // that it does not run for a burn that never started.
    asShipAfterburnerTimer[slot] = aeSpecialManeuver[slot] == SPECIAL_AFTERBURNER ? ticks : 0;
}

void StartBraking(int slot) {
    // Braking runs on the afterburner's timer, so the two cannot be timed independently.
    asShipAfterburnerTimer[slot] = 10;
    SetSpecialManeuver(slot, SPECIAL_BRAKING);
}

int CanAfterburn(int slot) {
    return aeSpecialManeuver[slot] != SPECIAL_AFTERBURNER &&
           ShipSpeedUnits(slot) <= asShipMaxSpeed[slot];
}

void KeepGap(int slot, int16_t gap) {
    // Full speed when too far, a stop when too near; only at exactly the wanted gap does the ship
    // take over its target's speed.
    if (gap < nEngageGap) {
        FlyAtMaxSpeed(slot);
    } else if (nEngageGap < gap) {
        StopShip(slot);
    } else {
        int target = acShipTarget[slot];
        if (IsObjectSlot(target)) SteerShipSpeed(slot, anShipSpeed[target]);
    }
}

// ---- Geometry and firing ----

void PointAheadOfShip(int slot, int16_t units, FixedVector& out) {
    FixedVector ahead;
    VecScale(aShipForwardVector[slot], int32_t(units) * 256, ahead);
    VecAdd(aShipPosition[slot], ahead, out);
}

int IsCloseBehindTarget(int16_t range) {
    // Reads the last measurement, so MeasureEngagement must have been run for this ship and its
    // target first.
    return nEngageGap < range && nEngageTargetFacing < -50;
}

void AiFireGuns(int slot, int) {
    if (slot == nWingmanSlot && anShipAiLevel[slot] != 11) {
        // Leaves the nEngage values describing slot 0, not the target, so a caller must finish its
        // own tests on them before firing.
        MeasureEngagement(slot, 0);
        if (nEngageFacing > 80) return; // the player is inside the wingman's nose cone
    }
    int target = acShipTarget[slot];
    if (IsObjectSlot(target)) AiShootAt(slot, target);
}

// Out of action is a ship being destroyed (special manoeuvre 9), as every other liveness test
// of the AI reads it; manoeuvre 9 is a short slide-and-brake evasion of a live ship.
int IsShipOutOfAction(int slot) {
    if (!IsObjectSlot(slot)) return 1;
    if (aeObjectClass[slot] < CLASS_FIGHTER) return 1;
    // The special manoeuvre array has twelve entries, so objects in higher slots cannot be looked
    // up in it and count as in action.
    if (slot >= 12) return 0;
    return aeSpecialManeuver[slot] == SPECIAL_DYING;
}

// ---- Collision avoidance ----

int AvoidCollisions(int slot) {
    if (!IsShipSlot(slot)) return 0;
    int threat = FindCollisionThreat(slot);
    if (threat != -1) StartAvoiding(slot, threat);
    // The flag outlives the threat: with no threat found this time the ship still steers until
    // SteerAroundThreat has counted the avoidance down, possibly within this call.
    if (anShipAiFlags[slot] & AI_FLAG_AVOIDING) SteerAroundThreat(slot);
    return anShipAiFlags[slot] & AI_FLAG_AVOIDING;
}

int FindCollisionThreat(int slot) {
    int16_t best = COLLISION_LOOKAHEAD_STEPS;
    int result = -1;
    for (int i = 0; i <= LAST_OBJECT_SLOT; ++i) {
        if (i == slot) continue;
        int32_t c = aeObjectClass[i];
        if (c != CLASS_ASTEROID && c != CLASS_MINE && c != CLASS_FIGHTER && c != CLASS_CAPITAL)
            continue;
        int16_t t = TimeToCollision(slot, i);
        // Starting from the lookahead limit drops anything later than that, and the strict
        // comparison gives a tie to the lower slot. The stored threat changes only when one is
        // found.
        if (t < best) {
            result = i;
            best = t;
        }
    }
    if (result != -1) {
        asShipThreat[slot] = int16_t(result);
        asShipThreatTime[slot] = best;
    }
    return result;
}

int16_t TimeToCollision(int slot, int other) {
    // A pair's time is the same from either side, so a value stored by this ship or by the other
    // one saves a prediction. It is returned as stored, without being counted down.
    if (asShipThreat[slot] == other) return asShipThreatTime[slot];
    if (other >= 0 && other < SHIP_SLOTS && asShipThreat[other] == slot)
        return asShipThreatTime[other];
    if (aeObjectClass[other] == CLASS_ASTEROID &&
        (asObjectScreenX[other] == OFF_SCREEN || asObjectScreenX[slot] == OFF_SCREEN))
        return COLLISION_FAR;
    return PredictCollision(slot, other);
}

int16_t PredictCollision(int a, int b) {
    int32_t contact = int32_t(Radius(a)) + Radius(b) + 30;
    FixedVector d, v;
    VecDelta(aShipPosition[a], aShipPosition[b], d);
    int32_t distance = VecLength(d);
    // Positions have eight fraction bits, so 384000 is 1500 units. With radii 20 and 40 the
    // contact distance is 90 and anything farther than 1590 is left out before the costlier steps.
    if (contact * 256 + 384000 < distance) return COLLISION_FAR;
    VecDelta(aShipVelocity[a], aShipVelocity[b], v);
    int32_t closing = VecLength(v);
    // Equal velocities keep the distance constant, and the division below would be by zero.
    if (closing == 0) return COLLISION_STILL;
    // The time to cover the distance if the two flew straight at each other. Relative speed says
    // nothing about direction, so a time of up to 29 is checked against the actual paths below.
    int16_t t = SaturateToShort(FixedDiv(distance, closing));
    if (t > 29) return t;
    auto separation_after = [&](int16_t steps) {
        FixedVector travel, apart;
        VecScale(v, int32_t(steps) * 256, travel);
        VecAdd(d, travel, apart);
        return int32_t(SaturateToShort(VecLength(apart)));
    };
    if (separation_after(t) > contact) return COLLISION_MISS;
    int16_t n = 0;
    while (n < t) {
        // Halves the remaining time and moves by at least one step: for t = 20 it tries 10, 15,
        // 17, 18, 19, 20. Contact at t is already known, so the loop ends there at the latest;
        // steps it jumps over are not tested.
        n = int16_t(n + MaxOf(1, (t - n) / 2));
        if (separation_after(n) <= contact) break;
    }
    return n;
}

void StartAvoiding(int slot, int other) {
    // Turns are dropped only for a new threat; clearing them on every call would restart the
    // avoiding turn each time.
    if (acShipAvoidSlot[slot] != other) {
        acShipAvoidSlot[slot] = int8_t(other);
        ClearTurns(slot);
    }
    asShipAvoidTimer[slot] = 3;
    anShipAiFlags[slot] |= AI_FLAG_AVOIDING;
    asShipAfterburnerTimer[slot] = 0;
    SetSpecialManeuver(slot, SPECIAL_NONE);
}

void SteerAroundThreat(int slot) {
    int a = acShipAvoidSlot[slot];
    if (!IsObjectSlot(a)) {
        StopAvoiding(slot);
        return;
    }
    int16_t b = TimeToCollision(slot, a);
    // No collision is near any more: the ship flies on at full speed and the avoidance runs out
    // over the next calls.
    if (b >= COLLISION_LOOKAHEAD_STEPS) {
        FlyAtMaxSpeed(slot);
        CountDownAvoiding(slot);
        return;
    }
    MeasureToPoint(slot, aShipPosition[a]);
    // The threat is ahead and flying away, so full speed would run into its tail; stopping lets it
    // draw off.
    if (nEngageFacing >= 76 && nEngageTargetFacing <= -71)
        StopShip(slot);
    else if (nEngageFacing >= 76)
        FlyAtMaxSpeed(slot);
    else if (nEngageFacing <= -71 && CanAfterburn(slot))
        EngageAfterburner(slot, 8);
    else
        FlyAtMaxSpeed(slot);
    // Further turns wait for the last one. The angle is the facing held to 0..25: facing 60 gives
    // 25, 10 gives 10, and a threat behind gives 0, no turn. With 10 steps to the collision the
    // turn is planned for the threat's place 5 steps on.
    if (!IsTurnDone(slot)) return;
    if (nEngageFacing <= -61 && nEngageTargetFacing >= 61)
        RandomJink(slot, 14);
    else
        TurnPastPoint(slot, a, int16_t(b / 2), int16_t(MaxOf(0, MinOf(25, nEngageFacing))));
}

void CountDownAvoiding(int slot) {
    // The old value is tested: from the 3 that StartAvoiding stores, two calls mark the run-down
    // and the third stops. A threat found again in between refills the timer.
    if (asShipAvoidTimer[slot]-- <= 1)
        StopAvoiding(slot);
    else
        anShipAiFlags[slot] |= AI_FLAG_AVOID_RUNDOWN;
}

void StopAvoiding(int slot) {
    asShipAvoidTimer[slot] = 0;
    anShipAiFlags[slot] = 0;
    acShipAvoidSlot[slot] = -1;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetAiManeuverState() {
    std::fill(std::begin(asShipManeuverTimer), std::end(asShipManeuverTimer), int16_t{});
    nThreatSlot = -1;
    nManeuverMinGap = {};
    nManeuverBreakOff = {};
}
