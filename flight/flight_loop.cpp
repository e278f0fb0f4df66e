/*
 * Drives space flight: it moves the world one simulation step at a time, draws it when due and
 * runs the whole loop from entering a nav point to the end state. FlySpace prepares screen, mouse
 * and nav point, then repeats RunFlightStep while nArcadeState is ARCADE_FLYING. A step reads the
 * keys, counts down object lifetimes, steers, moves objects, and then may draw. Simulation and
 * drawing are kept apart, because a replay can advance the view state without drawing. Code here
 * works on shared arrays indexed by object slot, slot 0 being the player, and changes of
 * nArcadeState end the flight.
 */
#include "flight/demo_flight.h"
#include "flight/flight_audio.h"
#include "flight/flight_loop.h"

#include "audio/audio_services.h"
#include "coop/coop_services.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/pointer.h"
#include "engine/text.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/ai_maneuver.h"
#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/coop.h"
#include "flight/coop_test_perturb.h"
#include "flight/fields.h"
#include "flight/flight_keys.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/projection.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "flight/simulator.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "flight/weapons.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/presenter.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "render/render_services.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <iterator>

uint16_t nDrawnFrames = 0;
// Simulation steps per drawn frame; the countdown below is reloaded from it after each frame that
// is due.
int16_t sFramesPerDraw = 1;
// Starts at 1 so that the first step already draws.
int16_t sFrameSkipCountdown = 1;
int16_t nCarrierSlot = -1;
int32_t nCockpitArtOff = 0;
int16_t nPlayerMissileSlot = -1;
// Kept at a tenth of what the player sees, since the score line prints an extra 0 behind it.
int32_t nArcadeScore = 0;
// Counted in drawn frames, not in simulation steps; reaching 0 ends the simulator flight.
int16_t sArcadeTime = 0;
int32_t nWaveBonus = 0;
int16_t sArcadeLevel = 0;
int16_t sArcadeWave = 0;
// Drawn frames left of the pause after a wave; while it is above 0 neither score nor time counts.
int16_t sWaveEndTimer = 0;
FlashColour aHitLampColour[HIT_LAMPS];
// Only red changes: a hit sets it to 48 and FadeSpaceFlash takes it back to 0, leaving the blue 32
// as the resting background.
FlashColour asSpaceFlashColour = {0, 0, 32};

namespace {

constexpr int TYPE_CARRIER = 8;
constexpr int TYPE_JUMP_FLASH = 57;
constexpr int TYPE_TURRET_SHOT = 27;  // the capital ships' gun; its shots explode
constexpr int TYPE_ENGINE_SPARK = 60; // dust-class sparks thrown off by a break-up
constexpr int TYPE_VIRA_DF = 28;
constexpr int TYPE_ZODAREV_HS = 29;
constexpr int TYPE_RUDEZ_FF = 30;
constexpr int TYPE_DEVAZIRU_IR = 31;
constexpr int TYPE_NBL_HIT_FLASH_ROW = 49;
constexpr int FIRST_SMOKE_TYPE = 52;
constexpr int LAST_SHIP_TYPE = 21;
constexpr int32_t TACTIC_LAUNCHING = 1;
constexpr int32_t TACTIC_UNDER_WAY = 4;
constexpr int32_t MANEUVER_LEAVING = 1;
constexpr int32_t MANEUVER_ARRIVED = 0;
constexpr uint8_t MISSION_SHIP_LEFT = 2;
constexpr int16_t LANDING_GAP = 699;
constexpr int16_t LANDING_FACING = 76;
constexpr int32_t WAVE_RECENTRE_DISTANCE = 2560000; // 10000 units, 8.8
constexpr int16_t SOUND_AFTERBURNER = 12;

// A slot of the objects the step moves (not the camera or the scratch slots).
bool IsSimulatedSlot(int slot) {
    return slot >= 0 && slot <= LAST_OBJECT_SLOT;
}

// Looks the type up anew at each call, so the row changes as soon as InitObjectSlot gives the slot
// another type. A reference held across such a call still names the old row.
const ShipClass& ClassRow(int slot) {
    return aShipClass[aeObjectType[slot]];
}

// A ship of slots 1-9 that took the jump-in flash on itself for want of a free slot; it is set
// up again as itself when its counter runs out.
bool IsShipInOwnFlash(int slot) {
    // Owning itself is the mark that tells such a ship from a separate flash object, whose owner
    // is another slot. Slot 0 is excluded.
    return slot >= 1 && slot < SHIP_SLOTS && aeObjectType[slot] == TYPE_JUMP_FLASH &&
           acObjectOwner[slot] == slot;
}

void MarkMissionShipLeft(int slot) {
    // Has to run while the slot still holds the ship, because side and mission index are read from
    // it.
    if (!IsShipSlot(slot) || aeShipSide[slot] == SIDE_NONE) return;
    int ms = asShipMissionShip[slot];
    if (ms >= 0 && ms < MISSION_SHIPS) aMissionShip[ms].state = MISSION_SHIP_LEFT;
}

void SetFlashPalette(int entry, const FlashColour& colour) {
    const int16_t rgb[3] = {colour.red, colour.green, colour.blue};
    SetPaletteColor(entry, rgb);
}

int16_t FadeRed(int16_t red) {
    // Steps of 4 that stop at 0: 48 is gone after 12 calls, and a remainder such as 3 goes
    // straight to 0.
    return int16_t(red > 4 ? red - 4 : 0);
}

void FadeHitLamp(FlashColour& lamp) {
    if (lamp.red != 0) lamp.red = FadeRed(lamp.red);
    lamp.blue = 0;
    lamp.green = 0;
}

// The ship's saved class row brought back after it stood in as its own jump flash.
void RestoreShipFromFlash(int slot) {
    // ShowJumpInFlash parked the ship's type in acShipNavOrder. A value that is no fighter or
    // larger class in rows 0 to 21 cannot be brought back, so the slot is removed instead.
    int row = acShipNavOrder[slot];
    if (row < 0 || row > LAST_SHIP_TYPE || aShipClass[row].object_class < CLASS_FIGHTER) {
        RemoveObject(slot);
        return;
    }
    InitObjectSlot(slot, row, -1);
    // With -1 the ship is neither leaving nor arrived, so a later counter end in StepShipLifecycle
    // does not remove it.
    aeShipManeuver[slot] = -1;
}

void StepShipLifecycle(int slot) {
    // Heat lasts one step: it is cleared here, before MoveObject sets it again if the engine
    // works.
    acShipEngineHeat[slot] = 0;
    // One counter serves dying, leaving and arriving; which of them it times is decided by the
    // special maneuver and the maneuver below. A negative result takes neither branch and falls
    // through to the landing test.
    const int16_t counter = CountDownObject(slot);
    const bool destroyed = aeSpecialManeuver[slot] == SPECIAL_DYING;
    if (counter > 0) {
        // A leaving ship halves its drawn size in each step, for example 64, 32, 16, so that it
        // seems to vanish into the distance.
        if (aeShipManeuver[slot] == MANEUVER_LEAVING)
            asObjectDrawSize[slot] = uint16_t(asObjectDrawSize[slot] >> 1);
        if (destroyed && aeObjectClass[slot] == CLASS_CAPITAL) {
            // The big explosion and its blast damage come once, at count 7; the other counts above
            // 0 only add puffs. The loop below draws again after each puff, so one step can give
            // none or several.
            if (counter == 7) {
                MakeExplosionObject(slot);
                BlastDamage(slot, ClassRow(slot).blast);
            } else {
                // Without a free slot only the puff is skipped: the draws go on.
                while (RandomBetween(0, 100) < 50)
                    AddExplosionPuff(slot);
            }
        }
    } else if (counter == 0) {
        if (destroyed) {
            // About one time in ten the wingman comments on an enemy last hit by the player. It
            // must be asked before the slot is broken up or removed.
            if (nWingmanSlot != -1 && acShipLastAttacker[slot] == 0 &&
                aeShipSide[slot] == SIDE_ENEMY && RandomUpTo(100) <= 9)
                QueueShipMessage(nWingmanSlot, 6);
            if (aeObjectClass[slot] == CLASS_FIGHTER) {
                BreakUpShip(slot);
            } else {
                RemoveObject(slot);
                StartNextWaveIfCleared();
            }
            // The slot may no longer hold this ship, so the tests below must not look at it.
            return;
        }
        if (aeShipManeuver[slot] == MANEUVER_LEAVING) {
            // The mission record is marked first, since removal gives up the slot it is looked up
            // from.
            MarkMissionShipLeft(slot);
            RemoveObject(slot);
            return;
        }
        // Reached by an object whose arrival count is over: one that owns itself is a ship to
        // restore, any other is removed.
        if (aeShipManeuver[slot] == MANEUVER_ARRIVED && aeShipTactic[slot] != 7) {
            if (acObjectOwner[slot] == slot)
                RestoreShipFromFlash(slot);
            else
                RemoveObject(slot);
            return;
        }
    }
    // Landing: the carrier with clearance, the player's ship not on afterburner and no faster
    // than its top speed. Landing is always possible with the game's own data.
    if (aeObjectType[slot] == TYPE_CARRIER && bLandingCleared &&
        aeSpecialManeuver[0] != SPECIAL_AFTERBURNER && ShipSpeedUnits(0) <= asShipMaxSpeed[0]) {
        // Leaves its results in nEngageGap and nEngageFacing, which are shared by all callers;
        // they must be read before the next measurement.
        MeasureEngagement(0, slot);
        // The gap may be 699 at most. The demo lands without the test of facing.
        if (nEngageGap <= LANDING_GAP && (nbl_demo_running() || nEngageFacing >= LANDING_FACING)) {
            nArcadeState = ARCADE_LANDED;
            nCarrierSlot = int16_t(slot);
        }
    }
}

void StepMissileLifecycle(int slot) {
    acShipEngineHeat[slot] = 0;
    // The arming delay runs beside the life counter and stops at 0.
    if (acObjectArmDelay[slot] > 0) --acObjectArmDelay[slot];
    const int16_t counter = CountDownObject(slot);
    // The same counter is used twice: first for the launch phase, then, reloaded with the class
    // row's fuel, for the powered flight. When it runs out the second time the missile is killed
    // with itself as the cause.
    if (aeShipTactic[slot] == TACTIC_LAUNCHING) {
        if (counter <= 0) {
            aeShipTactic[slot] = TACTIC_UNDER_WAY;
            asObjectCounter[slot] = int16_t(ClassRow(slot).fuel);
            if (aeObjectType[slot] == TYPE_VIRA_DF) {
                // This type keeps just the part of its velocity that lies along its nose, dropping
                // the sideways drift of the launch.
                FixedVector along;
                VecProject(aShipVelocity[slot], aShipForwardVector[slot], along);
                aShipVelocity[slot] = along;
            }
        }
    } else if (counter <= 0) {
        KillObject(slot, slot);
    }
}

// The simulator's score line as the drawn frame began: the frame's advance counts it on before
// the line is drawn.
struct ArcadeShown {
    int32_t score;
    int16_t time, wave, wave_end_timer;
};
ArcadeShown s_arcade_shown = {};

bool AiFliesShip(int slot) {
    // A slot without a co-op pilot is flown by the AI; with AI wings enabled, the piloted ones are
    // too.
    return coop_pilot_of_ship(slot) < 0 || coop_ai_wings_enabled();
}

void DrawSpaceBufferBand(int colour) {
    FillBox(&frameViewport, 10, 10, frameViewport.right, 17, colour);
}

} // namespace

// ---- The space buffer ----

int AllocSpaceBuffer() {
    // The result is 1 only for a new allocation; 0 means the buffer is not wanted or exists
    // already. An existing buffer keeps its size, so a caller that changes the clip must free it
    // first.
    if (!nSpaceBufferWanted || frameViewport.pixels) return 0;
    if (!alloc_viewport(&frameViewport, acColorIndex[COLOR_SPACE_CLEAR], 0))
        FatalOutOfMemory("SPACE BUFFER");
    return 1;
}

void FreeSpaceBuffer() {
    // A message still showing is ended while the buffer has its pixels.
    if (IsMessageShowing()) EndCockpitMessage();
    free_viewport(&frameViewport);
}

void ClearSpaceBuffer() {
    FillViewport(&frameViewport, acColorIndex[COLOR_SPACE_CLEAR]);
}

void FatalOutOfMemory(const char* what) {
    ReportError("ERROR: Out of memory for %s", what);
    FatalError("You do not have enough memory to play Skyreach.\nRefer to your reference guide "
               "for assistance.");
}

void CopySpaceToScreen() {
    present_end_space_frame();
    // Without pixels of its own the space view has nothing to copy.
    if (frameViewport.pixels) {
        // Three ways to copy: the whole view without cockpit art or in full screen, a band of
        // rows, or the spans of the window's shape. Without a shape nothing is copied.
        if (nCockpitArtOff > 0 || cViewWindowIndex == VIEW_WINDOW_FULL_SCREEN) {
            CopyViewport(&frameViewport, &dibViewport);
        } else if (cViewWindowIndex == VIEW_WINDOW_BAND) {
            // The band is made by narrowing the target's clip to rows 24 to 152 for one copy.
            // Afterwards top goes back to 0 and bottom to its saved value, so top is expected to
            // be 0 on entry.
            const int16_t bottom = dibViewport.bottom;
            dibViewport.top = 24;
            dibViewport.bottom = 152;
            CopyViewport(&frameViewport, &dibViewport);
            dibViewport.top = 0;
            dibViewport.bottom = bottom;
        } else if (pViewWindow) {
            CopyViewportSpans(&frameViewport, &dibViewport, pViewWindow);
        }
    }
    DrawMemoryStats();
}

// ---- The step ----

void FadeSpaceFlash() {
    // Once red is 0 the palette is left alone, which also keeps other users of that entry
    // undisturbed.
    if (asSpaceFlashColour.red == 0) return;
    if (display_mode == DISPLAY_MODE_VGA) {
        // In VGA the flash is a palette change of the clear colour, so the empty space itself
        // lights up and fades over several steps without redrawing.
        asSpaceFlashColour.red = FadeRed(asSpaceFlashColour.red);
        SetFlashPalette(acColorIndex[COLOR_SPACE_CLEAR], asSpaceFlashColour);
    } else if (display_mode == 13 || display_mode == 9) {
        // These modes get a single filled frame instead of a fade, so red drops to 0 at once.
        FillViewport(&frameViewport, acColorIndex[3]);
        asSpaceFlashColour.red = 0;
    }
}

void RunPeriodicFlightChecks() {
    if (!bSimulatorMode && nAutopilotState == 0) {
        // Taken as unsigned because the step counter wraps into negative numbers. The masks then
        // hit every 32nd step for nav points (0, 32, 64) and every 16th for fields.
        const uint16_t frame = uint16_t(nSpaceFrame);
        if ((frame & 31) == 0) UpdateCurrentMissionNavPoint();
        if (sMissionFieldCount > 0 && (frame & 15) == 0) CheckFieldEntry();
    }
    // The lamps fade only while the front view is up; in other views they keep their colour and
    // the alarm is stopped.
    if (eViewMode == VIEW_FRONT) {
        for (int lamp = 0; lamp < HIT_LAMPS; ++lamp) {
            FadeHitLamp(aHitLampColour[lamp]);
            SetFlashPalette(HIT_LAMP_FIRST_ENTRY + lamp, aHitLampColour[lamp]);
        }
    } else {
        StopCockpitAlarm();
    }
}

void UpdateObjectLifecycles() {
    // Runs ahead of SimulateObjects, so a slot removed here takes no part in the rest of the step.
    // The class decides what a run-out counter means.
    for (int slot = 0; slot <= LAST_OBJECT_SLOT; ++slot) {
        switch (aeObjectClass[slot]) {
        case CLASS_DUST:
            // Break-up sparks count down and go like the debris; uncounted they held slots.
            if (aeObjectType[slot] == TYPE_ENGINE_SPARK && CountDownObject(slot) == -1)
                RemoveObject(slot);
            break;
        case 5:
            // A ship standing in as its own jump flash counts down to its return.
            if (IsShipInOwnFlash(slot) && CountDownObject(slot) <= 0) RestoreShipFromFlash(slot);
            break;
        case 6:
            if (CountDownObject(slot) == -1) RemoveObject(slot);
            break;
        case 7:
            // These two types are cleared on every pass, so they last no longer than until the
            // next step.
            if (aeObjectType[slot] == TYPE_ENGINE_FLARE || aeObjectType[slot] == TYPE_TURRET_SHOT)
                RemoveObject(slot);
            break;
        case CLASS_GUN_SHOT:
            if (CountDownObject(slot) == 0) {
                // A turret shot ends through KillObject with its owner as the cause, while other
                // shots just disappear.
                if (aeObjectType[slot] == TYPE_TURRET_SHOT)
                    KillObject(acObjectOwner[slot], slot);
                else
                    RemoveObject(slot);
            }
            break;
        case CLASS_MINE:
            if (acObjectArmDelay[slot] > 0) --acObjectArmDelay[slot];
            // A mine whose time is up goes through KillObject too, naming itself as the cause.
            if (CountDownObject(slot) == 0) KillObject(slot, slot);
            break;
        case CLASS_MISSILE:
            if (IsShipSlot(slot)) StepMissileLifecycle(slot);
            break;
        case CLASS_FIGHTER:
        case CLASS_CAPITAL:
            if (IsShipSlot(slot)) StepShipLifecycle(slot);
            break;
        default:
            break;
        }
    }
}

void SimulateObjects() {
    // Threats are worked out afresh in each step, so last step's entries must not survive.
    for (int16_t& threat : asShipThreat)
        threat = -1;

    // The player first.
    if (aeObjectClass[0] == CLASS_DORMANT) WakeDormantShip(0);
    if (aeObjectClass[0] >= CLASS_DUST) StepObjectEffects(0);
    if (aeObjectClass[0] >= CLASS_GUN_SHOT) {
        CheckObjectCollision(0);
        ApplyRotationRates(0);
        // A dying ship still turns at its last rates but is no longer steered and recharges
        // nothing.
        if (aeSpecialManeuver[0] != SPECIAL_DYING) {
            if (IsDemoChaseOn()) {
                ChaseTargetForPlayer();
                if (aeObjectClass[0] >= CLASS_MISSILE) SteerShipTurns(0);
            }
            if (aeObjectClass[0] == CLASS_FIGHTER) RechargeGunEnergy(0);
        }
    }

    for (int slot = 1; slot <= LAST_OBJECT_SLOT; ++slot) {
        if (aeObjectClass[slot] == CLASS_DORMANT) WakeDormantShip(slot);
        if (aeObjectClass[slot] >= CLASS_DUST) StepObjectEffects(slot);
        if (aeObjectClass[slot] < CLASS_GUN_SHOT) continue;
        CheckObjectCollision(slot);
        ApplyRotationRates(slot);
        const bool ship_slot = IsShipSlot(slot);
        if (ship_slot && aeSpecialManeuver[slot] == SPECIAL_DYING) continue;
        // Asked once per slot, so that the AI run and the steering after it agree on who flies.
        const bool ai_flies = AiFliesShip(slot);
        if (ai_flies)
            RunObjectAi(slot);
        else if (IsDemoChaseOn())
            ChaseTargetForPlayer();
        if (!ship_slot) continue;
        if (aeObjectClass[slot] >= CLASS_MISSILE && (ai_flies || IsDemoChaseOn()))
            SteerShipTurns(slot);
        if (aeObjectClass[slot] == CLASS_FIGHTER) RechargeGunEnergy(slot);
    }

    // Moving is a pass of its own: while the loops above steer and test collisions, MoveObject has
    // not yet run for any slot, so low and high slots are judged at the same moment.
    for (int slot = 0; slot <= LAST_OBJECT_SLOT; ++slot) {
        if (aeObjectClass[slot] >= CLASS_DUST) MoveObject(slot);
        // Only fighters and capital ships in ship slots have shields and engine fuel to keep up.
        if (aeObjectClass[slot] >= CLASS_FIGHTER && IsShipSlot(slot)) {
            RegenerateShields(slot);
            BurnEngineFuel(slot);
        }
    }
}

void StepObjectEffects(int slot) {
    switch (aeObjectClass[slot]) {
    case 5:
    case 6:
    case 7:
    case CLASS_ASTEROID:
    case CLASS_MINE:
        StepAnimation(slot);
        break;
    case CLASS_FIGHTER: {
        if (asObjectScreenX[slot] == OFF_SCREEN) break;
        // Smoke comes every fourth count. In co-op that is the step counter, which advances alike
        // whatever is drawn; the drawn-frame count depends on the frame skip.
        const uint16_t cadence = coop_is_on() ? uint16_t(nSpaceFrame) : nDrawnFrames;
        if ((cadence & 3) != 0) break;
        // Smoke starts just below half the class strength: with strength 40 the limit is 20 - 1,
        // so damage of 19 already smokes.
        if (asObjectDamage[slot] < (ClassRow(slot).strength >> 1) - 1) break;
        const int puff = AllocObjectSlot();
        // With no free slot the puff is simply left out.
        if (puff == -1) break;
        const int16_t radius = asObjectRadius[slot];
        const FixedVector& forward = aShipForwardVector[slot];
        // The tail lies one radius behind the centre. In 8.8 a forward part of 256 and a radius of
        // 3 give 768, which is 3 units.
        FixedVector tail = {aShipPosition[slot].x - forward.x * radius,
                            aShipPosition[slot].y - forward.y * radius,
                            aShipPosition[slot].z - forward.z * radius};
        FixedVector jitter;
        RandomVec(20, jitter);
        VecAdd(tail, jitter, aShipPosition[puff]);
        VecZero(aShipVelocity[puff]);
        InitObjectSlot(puff, FIRST_SMOKE_TYPE + RandomBetween(0, 2), slot);
        // Copies the ship's drawn size so that the puff has its scale from the start.
        asObjectDrawSize[puff] = asObjectDrawSize[slot];
        if (RandomBetween(0, 3) == 0) PlaySoundEffect(7, slot, 0);
        break;
    }
    default:
        break;
    }
}

void StepAnimation(int slot) {
    const ShipClass& row = ClassRow(slot);
    // A script is a row of words. The top four bits can mark an end or a loop with a 12-bit
    // target; otherwise bits 10 and 11 choose shrink, grow or frame, bits 6 and 7 the flip, and
    // the low six bits hold the number.
    const int32_t* script = row.sequence;
    if (!script) return;
    if (--asObjectFrameTimer[slot] > 0) return;
    // For animated classes the max_pitch field holds the number of steps each script word stays
    // up.
    asObjectFrameTimer[slot] = row.max_pitch;
    int32_t w = script[asObjectAnimStep[slot]] & 0xFFFF;
    if (nbl_demo_running() && aeObjectType[slot] == TYPE_NBL_HIT_FLASH_ROW &&
        asObjectScreenX[slot] != OFF_SCREEN && asObjectAnimStep[slot] == 19) {
        // The lock keeps FlashSpaceOnHit from replacing this longer flash of 8 with its own 4.
        bNblHitFlashLocked = 1;
        nNblHitFlash = 8;
    }
    if ((w & 0xF000) == SEQUENCE_END) {
        // A ship inside its own jump flash holds the last frame until it comes back.
        if (!IsShipInOwnFlash(slot)) RemoveObject(slot);
        return;
    }
    if ((w & 0xF000) == SEQUENCE_LOOP) {
        // The target word is carried out in this same step: a loop to 4 runs word 4 now and leaves
        // the index at 5. It is not tested for end or loop again, so a loop must lead to an
        // ordinary command.
        asObjectAnimStep[slot] = int16_t(w & 0xFFF);
        w = script[w & 0xFFF] & 0xFFFF;
        const int type = aeObjectType[slot];
        if ((type == 43 || type == 44) && asObjectScreenX[slot] != OFF_SCREEN)
            PlaySoundEffect(13, slot, 0);
    }
    const int n = w & 0x3F;
    const uint16_t size = asObjectDrawSize[slot];
    if ((w & 0xC00) == SEQUENCE_SHRINK) {
        // Changes by n 64ths of the present size: size 640 with n = 8 loses 8 * 10 and becomes
        // 560. Below 64 the shift gives 0 and the size stays.
        asObjectDrawSize[slot] = uint16_t(size - n * (size >> 6));
    } else if ((w & 0xC00) == SEQUENCE_GROW) {
        asObjectDrawSize[slot] = uint16_t(size + n * (size >> 6));
    } else {
        asObjectSpriteFrame[slot] = int16_t(n);
        w = n; // a frame command clears the flip
    }
    // Moves bits 6 and 7 of the word down to bits 4 and 5, the places the sprite flip uses.
    asObjectSpriteFlip[slot] = int16_t((w >> 2) & 0x30);
    ++asObjectAnimStep[slot];
}

void RunObjectAi(int slot) {
    if (!IsSimulatedSlot(slot)) return;
    const int32_t object_class = aeObjectClass[slot];
    // In autopilot state 2 ships follow their script while mines and missiles still think for
    // themselves; in state 4 no object does.
    if (nAutopilotState == 2 && object_class >= CLASS_FIGHTER) {
        StepShipScript(slot);
        return;
    }
    if (nAutopilotState == 4) return;
    switch (object_class) {
    case CLASS_MINE:
        RunMineStep(slot);
        break;
    case CLASS_MISSILE: {
        if (!IsShipSlot(slot)) break;
        // Missiles think every fourth step, except the one in nPlayerMissileSlot, which is guided
        // in each step.
        if (slot != nPlayerMissileSlot && (uint16_t(nSpaceFrame) & 3) != 0) break;
        const int target = acShipTarget[slot];
        const bool has_target = IsSimulatedSlot(target);
        // Fills the shared engagement values, among them vEngageDelta, which the guidance below
        // turns toward.
        if (has_target) MeasureEngagement(slot, target);
        switch (aeObjectType[slot]) {
        case TYPE_ZODAREV_HS:
            GuideHeatSeeker(slot);
            break;
        case TYPE_RUDEZ_FF:
            GuideFriendOrFoe(slot);
            break;
        case TYPE_DEVAZIRU_IR:
            // Only a measured target gives a direction to fly at.
            if (has_target) TurnTowardVector(slot, 0, vEngageDelta);
            // Ten units above the top speed in 8.8: a top speed of 40 gives 10240 + 2560 = 12800,
            // or 50 units.
            anShipSpeed[slot] = int32_t(GetShipTopSpeed(slot)) * 256 + 2560;
            break;
        case TYPE_VIRA_DF:
            anShipSpeed[slot] = int32_t(GetShipTopSpeed(slot)) * 256 + 2560;
            break;
        default:
            break;
        }
        break;
    }
    case CLASS_FIGHTER:
        if (IsShipSlot(slot)) RunFighterAi(slot);
        break;
    case CLASS_CAPITAL:
        if (IsShipSlot(slot)) RunCapitalShipAi(slot);
        break;
    default:
        break;
    }
}

void MoveObject(int slot) {
    if (aeObjectClass[slot] >= CLASS_MISSILE && IsShipSlot(slot)) {
        // Kept in a local and read again after each SetSpecialManeuver, so that the stages below
        // act on the new state within the same step.
        int32_t sm = aeSpecialManeuver[slot];
        if (sm == 6) {
            StopShip(slot);
            // The direction of flight is kept and only its length follows the falling speed; at 0
            // the maneuver is over.
            VecSetLength8(aShipVelocity[slot], anShipSpeed[slot]);
            if (anShipSpeed[slot] == 0) SetSpecialManeuver(slot, SPECIAL_NONE);
            sm = aeSpecialManeuver[slot];
        }
        if (sm == SPECIAL_SLIDING) {
            acShipEngineHeat[slot] = 0;
            // A slide has no timer: each step has roughly one chance in ten of ending it.
            if (RandomUpTo(100) < 10) SetSpecialManeuver(slot, SPECIAL_NONE);
            sm = aeSpecialManeuver[slot];
        }
        // A missile being launched is not accelerated and coasts on the velocity it was given
        // until StepMissileLifecycle puts it under way.
        const bool launching =
            aeObjectClass[slot] == CLASS_MISSILE && aeShipTactic[slot] == TACTIC_LAUNCHING;
        if (sm <= 4 && !launching) {
            const FixedVector& forward = aShipForwardVector[slot];
            FixedVector wanted;
            // Stays true when a brake or afterburner timer has just run out, so the ship goes back
            // to its set speed in the same step.
            bool cruise = true;
            if (sm == SPECIAL_BRAKING) {
                // The timer can be found at 0 already; it ends at 0 or below either way.
                if (--asShipAfterburnerTimer[slot] <= 0) {
                    sm = SPECIAL_NONE;
                    aeSpecialManeuver[slot] = sm;
                } else {
                    // Braking aims at standing still and costs fuel, as the afterburner does.
                    VecZero(wanted);
                    BurnShipFuel(slot, 140);
                    cruise = false;
                }
            } else if (sm == SPECIAL_AFTERBURNER) {
                if (--asShipAfterburnerTimer[slot] <= 0) {
                    sm = SPECIAL_NONE;
                    aeSpecialManeuver[slot] = sm;
                    StopSoundEffect(SOUND_AFTERBURNER, slot);
                } else {
                    // Twice the top speed plus 40 units: a top speed of 40 asks for 30720, which
                    // is 120 units.
                    VecScale(forward, int32_t(ClassRow(slot).top_speed) * 512 + 10240, wanted);
                    BurnShipFuel(slot, 200);
                    acShipEngineHeat[slot] = 3;
                    cruise = false;
                }
            }
            if (cruise) VecScale(forward, anShipSpeed[slot], wanted);
            FixedVector change;
            VecSub(wanted, aShipVelocity[slot], change);
            const int32_t length = VecLength(change);
            // Also guards the divisions by length below.
            if (length > 0) {
                int32_t accel = GetShipAcceleration(slot);
                if ((anShipAiFlags[slot] & AI_FLAG_AVOIDING) && accel < 1280) accel = 1280;
                if (sm == SPECIAL_AFTERBURNER || sm == SPECIAL_BRAKING) accel *= 2;
                // The cosine between the wanted change and the nose, from -256 to 256. It scales
                // the thrust: 1.5 times the acceleration straight ahead, 1 time sideways, half
                // backwards.
                const int32_t ahead = FixedDiv(VecDot(change, forward), length);
                const int32_t most = FixedMul(accel, ahead + 512) >> 1;
                // The share of the change possible in this step, capped at 256 so that the
                // velocity never overshoots its goal. With 1920 possible and 3840 wanted it is
                // 128, half the change.
                int32_t fraction = FixedDiv(most, length);
                if (fraction > 256) fraction = 256;
                FixedVector step;
                VecScale(change, fraction, step);
                VecAdd(aShipVelocity[slot], step, aShipVelocity[slot]);
                // Ordinary thrust leaves heat 2; the afterburner keeps the 3 set above.
                if (sm != SPECIAL_AFTERBURNER) acShipEngineHeat[slot] = 2;
            }
        }
    }
    // Applies to every object class, so shots and debris without steering drift on at constant
    // velocity.
    VecAdd(aShipPosition[slot], aShipVelocity[slot], aShipPosition[slot]);
}

void SimulateSpaceStep(const char* site) {
    replay_count_step_before_flight(site);
    coop_sim_step_begin();
    coop_test_perturb_step();
    RunPeriodicFlightChecks();
    // Lifetimes come first, then steering and movement, then camera and sound, which therefore see
    // the new positions.
    UpdateObjectLifecycles();
    SimulateObjects();
    if (coop_step_camera() == 0) UpdateCamera();
    UpdateFlightAudio();
    // Counted up last, so that all cadence tests of one step see the same number. The unsigned
    // addition lets 32767 wrap to -32768 without signed overflow.
    nSpaceFrame = int16_t(uint16_t(nSpaceFrame) + 1);
    coop_sim_step_end();
}

// The drawing reads what these move on (the projection, the depth order, the flares it draws)
// and changes nothing of the flight, so a replay that draws nothing calls only these and flies
// alike. Their random draws stay off the recorded sequence, in the order they always came.
int32_t AdvanceSpaceViewState() {
    FadeSpaceFlash();
    // With three steps per draw this returns 0 twice and goes on at the third. The flash above
    // fades in every step regardless.
    if (--sFrameSkipCountdown > 0) return 0;
    sFrameSkipCountdown = sFramesPerDraw;
    ++nDrawnFrames;
    // Has to be paired with the End call below; the early return stands before it for that reason.
    BeginUnrecordedRandom();
    space3d_debug_pose_ship();
    ProjectSpaceObjects();
    UpdateStarDust();
    PlaceEngineFlares();
    PositionEngineFlares();
    SortObjectsByDepth();
    EndUnrecordedRandom();
    // The drawing gets the message pointer as it is now, whatever the message line does before the
    // drawing happens.
    pDrawnMessageText = pMessageText;
    return 1;
}

void DrawSpaceView() {
    // Opens its own unrecorded stretch, because drawing is called separately from the state
    // advance and may draw random numbers as well.
    BeginUnrecordedRandom();
    coop_draw_begin(1);
    int view_x = 0, view_y = 0;
    // Finds where the view sits on the screen, so the presenter can place the frame it is about to
    // collect.
    ViewWindowOffset(pViewWindow, cViewWindowIndex, nCockpitArtOff > 0, &view_x, &view_y);
    present_begin_space_frame(view_x, view_y, nCockpitArtOff > 0);
    DrawSpaceObjects();
    if (eViewMode == VIEW_FRONT) DrawHudOverlay();
    coop_draw_end();
    EndUnrecordedRandom();
}

int32_t RenderSpaceView() {
    if (!AdvanceSpaceViewState()) return 0;
    DrawSpaceView();
    return 1;
}

int32_t RunSpaceFrame() {
    SimulateSpaceStep();
    // The count still has to be lowered once, so 1 means this very step will draw. On skipped
    // steps the old picture stays in the buffer.
    if (sFrameSkipCountdown <= 1) ClearSpaceBuffer();
    return RenderSpaceView();
}

int32_t AdvanceDrawnFrameState() {
    if (!AdvanceSpaceViewState()) return 0;
    if (!coop_is_on()) TickMessageTimer();
    // Must be taken before CountArcadeTime and the wave change below, which move the numbers on
    // ahead of the drawing.
    s_arcade_shown = {nArcadeScore, sArcadeTime, sArcadeWave, sWaveEndTimer};
    CountArcadeTime();
    // The pause after a simulator wave runs in drawn frames of the cockpit view.
    if (nCockpitArtOff == 0 && bSimulatorMode && sWaveEndTimer != 0 && --sWaveEndTimer == 0) {
        // A player who has strayed more than 10000 units is put back at the origin, before the
        // next wave begins.
        if (VecLength(aShipPosition[0]) > WAVE_RECENTRE_DISTANCE) VecZero(aShipPosition[0]);
        nArcadeScore += nWaveBonus;
        // Without a wave set there is a single mission, so the end of the pause ends the flight;
        // FlightEndReason reports it as the mission complete.
        if (sWaveSet != -1)
            ++sArcadeWave;
        else
            nArcadeState = ARCADE_LANDED;
    }
    return 1;
}

void DrawFlightFrameLayers() {
    DrawSpaceView();
    DrawArcadeScore();
    RestoreDamageMarkBackground();
    // Score and overlay have to be in the buffer by now. What follows prepares the empty buffer
    // for the next frame and no longer shows on this one.
    CopySpaceToScreen();
    if (eViewMode == VIEW_FRONT) ClearHudOverlay();
    if (nCockpitArtOff == 0 && bSimulatorMode) DrawSpaceBufferBand(acColorIndex[COLOR_SPACE_CLEAR]);
    ClearSpaceBuffer();
}

int32_t DrawFlightFrame() {
    if (!AdvanceDrawnFrameState()) return 0;
    DrawFlightFrameLayers();
    return 1;
}

// ---- The flight ----

int32_t RunFlightStep(int32_t (*draw_frame)()) {
    // Keys come first: if they end the flight, this step neither simulates nor draws.
    if (HandleFlightKeys() == -1) nArcadeState = ARCADE_LEFT;
    int32_t drawn = 0;
    if (nArcadeState == ARCADE_FLYING) {
        SimulateSpaceStep("FlySpace");
        drawn = draw_frame();
        UpdateCockpit();
    }
    // The nav marker shows this PC's own choices (its right VDU, its view) and keeps what its
    // slot held before: in co-op it leaves the object slots once drawn, so that neither the
    // step's sums nor the next step's simulation see it.
    if (coop_is_on()) RemoveNavMarker();
    // Also reached by the step that ends the flight, so every step is closed for the replay.
    replay_end_step();
    return drawn;
}

int32_t FlySpace(int16_t startNav) {
    nCockpitArtOff = (!nCockpitShown && !bSimulatorMode) ? 1 : 0;
    sFrameSkipCountdown = 1;
    bEventManagerOn = 1;

    sdl_set_mouse_grab(1);
    SetIdleCallback(FlightJoystickHandler);
    // The pointer belongs to the space buffer during the flight; its former viewport is put back
    // at the end.
    Viewport* const pointer_viewport = mouseCursor.viewport;
    mouseCursor.viewport = &frameViewport;
    StartFlightMusic();

    // -1 asks for the nav point of the player's own mission ship. If the header names no valid
    // ship, -1 is passed on.
    if (startNav == -1) {
        const int player_ship = asMissionHeader[HEADER_PLAYER_SHIP];
        if (player_ship >= 0 && player_ship < MISSION_SHIPS)
            startNav = aMissionShip[player_ship].nav;
    }
    replay_begin_flight();
    EnterMissionNavPoint(startNav);

    if (nCockpitArtOff) {
        // AllocSpaceBuffer does nothing while pixels exist, so the buffer is freed before each
        // change of clip: first the full view for SetView, later the normal frame size.
        FreeSpaceBuffer();
        SetViewportClip(&frameViewport, 0, 0, nViewWidth - 1, nViewHeight - 1);
        AllocSpaceBuffer();
        SetView(VIEW_FRONT, 0);
        FreeSpaceBuffer();
        SetViewportClip(&frameViewport, 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
        const uint8_t old_index = cViewWindowIndex;
        // Moves the stored index off its value, so that SetCockpitView finds a current index
        // different from the one it is asked for.
        cViewWindowIndex = uint8_t(old_index + 1);
        SetCockpitView(old_index);
        WarpMouse((frameViewport.right - frameViewport.left) / 2 + 1, sViewCentreY);
        nMouseRollMode = 0;
        bMouseFlight = 0;
        AllocSpaceBuffer();
        FlushEvents();
    }

    CopyShipOrientation(0, 62);
    SetMousePosition((frameViewport.left + frameViewport.right) / 2,
                     (frameViewport.top + frameViewport.bottom) / 2);
    // Drops the events queued so far, including any from centring the mouse, before they could
    // steer the ship.
    FlushEvents();
    nMouseRollMode = 0;
    bMouseFlight = 0;
    // Set after the nav point is entered, so a state left by an earlier flight or by the setup
    // cannot end the loop before it starts.
    nArcadeState = ARCADE_FLYING;

    DIBmarkDirty();
    DIBslamReal();
    SetFlightFramePeriod();
    FlushEvents();
    ClearLastKey();
    bMouseFlight = 0;

    uint32_t steps = 0;
    while (nArcadeState == ARCADE_FLYING) {
        ++steps;
        // The screen is updated only for steps that drew; skipped steps cost simulation time
        // alone.
        if (RunFlightStep(DrawFlightFrame)) {
            DIBmarkDirty();
            DIBslamReal();
        }
    }

    // Every flight says why it ended: the campaign goes on from here without a word.
    LogPrintf("flight: ended at step %u: %s\n", steps, FlightEndReason(nArcadeState));
    if (coop_is_on()) coop_end_flight();
    replay_end_flight();
    sdl_set_mouse_grab(0);
    present_leave_flight();
    if (gamedata_is_dos_edition()) StopDosSoundEffects();
    SetDefaultFramePeriod();
    // From here the setup is undone: clip, cockpit art flag, palette, pointer viewport, music and
    // idle callback must not stay in flight mode for the screens that follow.
    SetViewportClip(&frameViewport, 0, 0, nViewWidth - 1, nViewHeight - 1);
    nCockpitArtOff = 0;
    if (nArcadeState == ARCADE_LANDED) SetNavPointFlags(FindNavPointByKind(1, -1), NAV_FLAG_DONE);
    ResetFlightPalette();
    mouseCursor.viewport = pointer_viewport;
    StopFlightMusic();
    SetIdleCallback(nullptr);
    bMouseFlight = 0;
    PostEvent(GAME_EVENT_POINTER_MOTION, 160, 100, 0, 0, 0);
    SetMouseShape(mouseCursor.shape, 0);
    if (nCheatMode)
        LogPrintf("Flight over: state %d, kills %d\n", int(nArcadeState), int(nPlayerKills));
    return nArcadeState;
}

const char* FlightEndReason(int32_t state) {
    // Reads the simulator flag, the time left and the player's death flag as well, so it has to be
    // asked before these are reset.
    switch (state) {
    case ARCADE_LANDED:
        return bSimulatorMode ? "the simulator's mission is complete" : "landed on the carrier";
    case ARCADE_EJECTED:
        return "the player ejected";
    case ARCADE_CARRIER_LOST:
        return "the home carrier is lost";
    case ARCADE_DEAD:
        // CountArcadeTime ends the flight with the same state as a death; only the used-up time
        // tells the two apart.
        if (bSimulatorMode && sArcadeTime <= 0) return "the simulator's time ran out";
        return bPlayerDied ? "the player's ship was destroyed" : "the pilot was killed";
    case ARCADE_LEFT:
        return bSimulatorMode ? "Escape left the simulator" : "the flight was left by input";
    default:
        return "an unknown end state";
    }
}

// ---- The player's ship ----

int16_t RatePlayerDamage() {
    const ShipClass& row = ClassRow(0);
    int32_t facings = 0;
    for (int f = 0; f < 4; ++f) {
        // Counts lost quarters in whole numbers: armour 20 of 40 gives 2, while 31 of 40 gives 0.
        const int32_t full = row.armor[f];
        // A class row without armour or hull (foreign tables) rates that part undamaged.
        if (full != 0) facings += 4 * (full - aasShipArmor[0][f]) / full;
    }
    int32_t hull = 0;
    if (row.strength > 0) hull = 30 * acShipHullHits[0] / row.strength;
    // Example: 2 lost quarters, 10 hull hits at strength 30 and one point of damage give 4 + 10 +
    // 5 = 19, which rates 1. The result runs from 0 for nearly undamaged to 3.
    const int16_t s = int16_t(2 * facings + hull + 5 * asObjectDamage[0]);
    if (s < 5) return 0;
    if (s < 40) return 1;
    if (s < 70) return 2;
    return 3;
}

void ClearPlayerTarget() {
    // The lock goes with the target, and a wingman in a valid ship slot loses its target too, so
    // it does not go on attacking what the player gave up.
    acShipTarget[0] = -1;
    bTargetLocked = 0;
    if (IsShipSlot(nWingmanSlot)) {
        acShipTarget[nWingmanSlot] = -1;
        SetShipObjective(nWingmanSlot, 8);
    }
    ForgetVduMessages();
}

int IsDemoChaseOn() {
    // The environment is read at the first call only; a later change has no effect. Any value that
    // begins with 1 turns the chase on.
    static const int on = [] {
        const char* value = std::getenv("SR1_PRISM_DEMO_CHASE");
        return value && value[0] == '1' ? 1 : 0;
    }();
    return on;
}

void ChaseTargetForPlayer() {
    if (AiThinkTick(0)) return;
    int target = acShipTarget[0];
    // A live hostile target is kept; a new one is sought only when there is none. If the search
    // gives -1 the ship does nothing new.
    if (target == -1 || !HasLiveHostileTarget(0)) target = SelectTarget(0);
    if (target != -1) AttackTarget(0, target);
}

void FlashSpaceOnHit() {
    const bool cockpit_view = eViewMode >= VIEW_FRONT && eViewMode <= VIEW_REAR;
    if (nbl_demo_running()) {
        // The demo uses its own counter and leaves the palette flash untouched.
        if (cockpit_view && !bNblHitFlashLocked) nNblHitFlash = 4;
        return;
    }
    // Starts the flash again at full strength, even if an earlier one is still fading.
    if (cockpit_view) asSpaceFlashColour.red = 48;
}

// ---- Nav points ----

void UpdateCurrentMissionNavPoint() {
    const int16_t nav = FindMissionNavPointAt(0);
    // Outside every area the search returns the current nav point, so nothing is entered again.
    if (nav != sCurrentMissionNav) EnterMissionNavPoint(nav);
}

int16_t FindMissionNavPointAt(int slot) {
    // Where areas overlap, the lowest index wins. A ship exactly on the radius counts as outside.
    for (int nav = 0; nav < MISSION_NAV_POINTS; ++nav)
        if (aMissionNavPoint[nav].type == NAV_TYPE_AREA &&
            aMissionNavPoint[nav].radius > DistanceToMissionNavPoint(slot, nav))
            return int16_t(nav);
    return sCurrentMissionNav;
}

int16_t DistanceToMissionNavPoint(int slot, int nav) {
    FixedVector d;
    VecSub(aMissionNavPoint[nav].position, aShipPosition[slot], d);
    return SaturateToShort(VecLength(d));
}

int16_t FindNavPointByKind(int32_t kind, int16_t missionNav) {
    // The stored count is held to the table's size before it is used as a limit.
    const int count = cNavPointCount < NAV_POINT_ENTRIES ? cNavPointCount : NAV_POINT_ENTRIES;
    // Gives the first match in table order; a missionNav of -1 accepts any reference, and -1 comes
    // back if nothing fits.
    for (int i = 0; i < count; ++i)
        if (aNavPoint[i].kind == kind && (missionNav == -1 || aNavPoint[i].reference == missionNav))
            return int16_t(i);
    return -1;
}

// ---- Jumps ----

void JumpShipIn(int slot) {
    if (!IsShipSlot(slot)) return;
    // Looks for the route entry of the nav point just reached, marks it visited unless the entry
    // named in its order is of kind 1, and moves on if it is the current one.
    const int16_t i = FindNavPointByKind(0, sCurrentMissionNav);
    if (i != -1) {
        const uint8_t named = acNavOrder[i];
        if (named < NAV_POINT_ENTRIES && aNavPoint[named].kind != 1)
            SetNavPointFlags(i, NAV_FLAG_VISITED);
        if (i == cCurrentNavPoint) AdvanceNavPoint();
    }
    // Comes before the new speed is set, so a separate flash object keeps the velocity the ship
    // had until now.
    ShowJumpInFlash(slot);
    // The ship arrives at full speed along its nose at once, without accelerating: a maximum of 40
    // becomes 10240 in 8.8.
    anShipSpeed[slot] = int32_t(asShipMaxSpeed[slot]) * 256;
    VecScale(aShipForwardVector[slot], anShipSpeed[slot], aShipVelocity[slot]);
    SetShipGoal(slot,
                aeShipSide[slot] == SIDE_FRIENDLY ? int32_t(GOAL_ROUTE) : int32_t(GOAL_PATROL));
}

void ShowJumpInFlash(int slot) {
    if (!IsShipSlot(slot)) return;
    FillViewport(&frameViewport, acColorIndex[0]);
    const int flash = AllocObjectSlot();
    if (flash != -1) {
        InitObjectSlot(flash, TYPE_JUMP_FLASH, slot);
        aShipPosition[flash] = aShipPosition[slot];
        aShipVelocity[flash] = aShipVelocity[slot];
        aeShipManeuver[slot] = -1;
        asObjectCounter[slot] = 6;
        return;
    }
    // No free slot: the ship itself shows the flash and is set up again as its saved class row
    // when its counter runs out.
    acShipNavOrder[slot] = int8_t(aeObjectType[slot]);
    // Naming the slot as its own owner is what IsShipInOwnFlash and the restoring code look for.
    InitObjectSlot(slot, TYPE_JUMP_FLASH, slot);
    asObjectCounter[slot] = 6;
}

void ShowJumpOutFlash(int slot) {
    if (!IsShipSlot(slot)) return;
    FillViewport(&frameViewport, acColorIndex[0]);
    // Read first, because InitObjectSlot replaces the owner when the ship's own slot is used.
    const int owner = acObjectOwner[slot];
    const int flash = AllocObjectSlot();
    if (flash != -1) {
        InitObjectSlot(flash, TYPE_JUMP_FLASH, owner);
        aShipPosition[flash] = aShipPosition[slot];
        aShipVelocity[flash] = aShipVelocity[slot];
        // The ship stays for its count of 6, shrinking, and StepShipLifecycle then marks it as
        // left and removes it.
        aeShipManeuver[slot] = MANEUVER_LEAVING;
        asObjectCounter[slot] = 6;
        return;
    }
    // No free slot: the ship itself becomes the flash and is gone with it, so it has left now.
    // It must not own itself, or it would be taken for an arriving ship.
    MarkMissionShipLeft(slot);
    InitObjectSlot(slot, TYPE_JUMP_FLASH, owner == slot ? -1 : owner);
}

// ---- Simulator ----

void ResetWaveTime() {
    // Later waves get more time: wave 0 has 2400 drawn frames, wave 3 has 3600.
    sArcadeTime = int16_t(400 * sArcadeWave + 2400);
}

void ComputeWaveBonus() {
    // Example: wave 1, level 2 and 1000 frames left give 2 * (500 + 100 + 3000) + 1000 = 8200,
    // shown as 82000.
    nWaveBonus =
        2 * (500 * sArcadeWave + 50 * sArcadeLevel + sArcadeTime * (sArcadeLevel + 1)) + 1000;
}

static void PrintArcadeScoreLine(int x, int y) {
    char score[16];
    std::snprintf(score, sizeof score, "%d", int(s_arcade_shown.score));
    // The 0 behind %s multiplies the shown score by ten, so 123 reads 1230. %X and %Y take their
    // positions from the arguments in order.
    PrintText("%X%YScore: %s0 %XTime: %u %X1 UP", x, y, static_cast<const char*>(score), x + 130,
              int(s_arcade_shown.time), x + 190);
}

void DrawArcadeScore() {
    if (!bSimulatorMode) return;
    SetTextWindow(&scoreTextWindow);
    PrintArcadeScoreLine(10, 10);
    // Uses the saved timer and wave number, because the live ones may already belong to the next
    // wave; the bonus is still the one being awarded.
    if (s_arcade_shown.wave_end_timer > 0) {
        char bonus[16];
        std::snprintf(bonus, sizeof bonus, "%d", int(nWaveBonus));
        const Viewport* view = pCurrentTextWindow->viewport;
        if (view) SetTextPosition(view->left, (view->top + view->bottom) / 2 - 5);
        // Levels and waves count from 0, so the text adds 1.
        if (sWaveSet == -1)
            PrintBuffered("Mission %d complete.\n\nBonus Points: %s0%P", int(sArcadeLevel + 1),
                          static_cast<const char*>(bonus));
        else
            PrintBuffered("Wave %d complete.\n\nBonus Points: %s0%P", int(s_arcade_shown.wave + 1),
                          static_cast<const char*>(bonus));
    }
}

void CountArcadeTime() {
    if (!bSimulatorMode || sWaveEndTimer > 0) return;
    // One point for each drawn frame survived, paid for with one frame of time; at 0 the flight
    // ends.
    ++nArcadeScore;
    --sArcadeTime;
    if (sArcadeTime <= 0) nArcadeState = ARCADE_DEAD;
}

void ShowHotSpotPointer() {
    struct HotSpot {
        int16_t left, top, right, bottom;
    };
    // Edges belong to the spots, so each is 21 pixels square; inside one the pointer shows frame
    // 1.
    static constexpr HotSpot kHotSpots[4] = {
        {47, 29, 67, 49}, {47, 89, 67, 109}, {251, 29, 271, 49}, {251, 89, 271, 109}};
    int frame = 0;
    for (const HotSpot& spot : kHotSpots)
        if (mouseCursor.x >= spot.left && mouseCursor.x <= spot.right &&
            mouseCursor.y >= spot.top && mouseCursor.y <= spot.bottom)
            frame = 1;
    SetMouseShape(mouseCursor.shape, frame);
}

void ResetPointerFrame() {
    SetMouseShape(mouseCursor.shape, 0);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetFlightLoopState() {
    // These values have to match the initialisers at the top; three of them start at 1 or -1
    // rather than 0, and the flash colour keeps its blue.
    nDrawnFrames = 0;
    sFramesPerDraw = 1;
    sFrameSkipCountdown = 1;
    nCarrierSlot = -1;
    nCockpitArtOff = 0;
    nPlayerMissileSlot = -1;
    nArcadeScore = 0;
    sArcadeTime = 0;
    nWaveBonus = 0;
    sArcadeLevel = 0;
    sArcadeWave = 0;
    sWaveEndTimer = 0;
    s_arcade_shown = {};
    std::fill(std::begin(aHitLampColour), std::end(aHitLampColour), FlashColour{});
    asSpaceFlashColour = FlashColour{0, 0, 32};
}
