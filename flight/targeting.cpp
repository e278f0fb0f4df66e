// The player's target (the automatic choice, the target key's cycling, the held target), the
// missile lock, and the markers drawn into the space view around the target and the speaker.
#include "flight/cockpit.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "engine/pointer.h"
#include "engine/shape.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/comms.h"
#include "flight/coop.h"
#include "flight/fixed_math.h"
#include "flight/flight_loop.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/console.h"
#include "platform/event_queue.h"
#include "render/render_services.h"

#include <utility>

// Picks the player's target each step, advances the missile lock on it, and draws and removes the
// markers over the space view. UpdateAutoTarget first steps the lock against the present target,
// then keeps that target or takes one from ListTargetableShips; CycleTarget walks the same list
// for the key. acShipTarget[0], bTargetLocked and nLockTimer carry the result to DrawHudOverlay.
// What was painted is remembered in the marker records, so ClearHudOverlay has to run before the
// next DrawHudOverlay overwrites them.
const char kMissileLockedText[] = "MISSILE LOCKED ";

int16_t nLockAngle = 0;
int16_t bLockLostRedraw = 0;
int32_t bLockJustMade = 0;

namespace {

// Shares the off-screen sentinel, so a marker's left edge or the lock mark's x can itself say that
// nothing is on the screen.
constexpr int16_t NOTHING_DRAWN = OFF_SCREEN; // 0x8001
constexpr uint8_t NO_SPEAKER = 255;
constexpr int16_t TARGET_RANGE = 11999;
constexpr int OUT_OF_ACTION = 9;
constexpr int ROW_ZODAREV = 29;
constexpr int ROW_DEVAZIRU = 31;

// The box as last painted, margin included. Erasing goes by this and not by the ship, which may
// have moved, vanished or stopped being the target since; left holding NOTHING_DRAWN means there
// is nothing to erase.
struct MarkerRecord {
    int16_t left = NOTHING_DRAWN, top = 0, right = 0, bottom = 0;
};

MarkerRecord s_target_marker;
MarkerRecord s_speaker_marker;
uint8_t s_speaker_slot = NO_SPEAKER;
int16_t s_lock_mark_x = NOTHING_DRAWN, s_lock_mark_y = 0;
uint8_t s_locked_blink = 0;
bool s_pointer_drawn = false;
// The drawn frame the lock was last tracked for (the count starts at 0 when space opens).
uint16_t s_lock_tracked_frame = 0;

// Callers test pHudArt first; a null pointer would pass straight through the cast.
const Shape* HudShape() {
    return reinterpret_cast<const Shape*>(pHudArt);
}

bool OnScreen(int slot) {
    return asObjectScreenX[slot] != OFF_SCREEN;
}

bool OtherSide(int slot) {
    return aeShipSide[slot] != aeShipSide[0];
}

bool IsShipTarget(int slot) {
    return IsShipSlot(slot) && aeObjectClass[slot] > CLASS_MISSILE;
}

// -1 stands for no target; the slot is narrowed to int8_t.
void SetPlayerTarget(int slot) {
    acShipTarget[0] = int8_t(slot);
}

// An erased line is not passed to hdtext_capture_line, so only visible marker lines are captured.
void MarkerLine(int x0, int y0, int x1, int y1, int colour, bool erase) {
    DrawLine(&frameViewport, x0, y0, x1, y1, colour);
    if (!erase) hdtext_capture_line(x0, y0, x1, y1, colour, acColorIndex[COLOR_SPACE_CLEAR], 1);
}

// Passing the clear colour turns the call into an erase: slot and margin are then ignored and the
// box comes from the record. Any other colour measures the sprite as it appears now, draws around
// it and stores the box. box_style nonzero gives a full rectangle, zero only the corners;
// with_lock adds the circling lock mark.
void DrawTargetMarker(int colour, int slot, int box_style, int with_lock, int margin,
                      MarkerRecord& record) {
    const int clear = acColorIndex[COLOR_SPACE_CLEAR];
    const bool erase = colour == clear;
    ScreenRect box{};
    int centre_x = 0, centre_y = 0;
    if (erase) {
        if (record.left == NOTHING_DRAWN) return;
        box = {record.left, record.top, record.right, record.bottom};
    } else {
        // Reset before the early returns, so a target that is off screen or has no art leaves no
        // stale box for the next erase.
        record.left = NOTHING_DRAWN;
        if (!IsObjectSlot(slot) || !OnScreen(slot) || !apObjectArt[slot]) return;
        centre_x = asObjectScreenX[slot] + sViewCentreX;
        centre_y = asObjectScreenY[slot] + sViewCentreY;
        if (!GetTransformedShapeRect(&frameViewport, centre_x, centre_y,
                                     reinterpret_cast<const Shape*>(apObjectArt[slot]),
                                     asObjectSpriteFrame[slot], asObjectScreenRoll[slot],
                                     asObjectScreenScale[slot], asObjectSpriteFlip[slot], &box))
            return;
        box.left = int16_t(box.left - margin);
        box.top = int16_t(box.top - margin);
        box.right = int16_t(box.right + margin);
        box.bottom = int16_t(box.bottom + margin);
        // Only the target colour is swapped for a ship on the player's side; the speaker's marker
        // comes in with entry 2 and keeps it.
        if (colour == acColorIndex[3] && IsShipSlot(slot) && !OtherSide(slot))
            colour = acColorIndex[1];
    }
    const int l = box.left, t = box.top, r = box.right, b = box.bottom;
    if (box_style) {
        MarkerLine(l, t, r, t, colour, erase);
        MarkerLine(r, t, r, b, colour, erase);
        MarkerLine(r, b, l, b, colour, erase);
        MarkerLine(l, b, l, t, colour, erase);
    } else {
        // Each corner arm is a sixth of the side: a box 60 wide and 30 high gets arms of 10 and 5
        // pixels. Below 6 pixels the division gives 0 and the arms shrink to points.
        const int dx = (r - l) / 6, dy = (b - t) / 6;
        MarkerLine(l, t, l + dx, t, colour, erase);
        MarkerLine(l, t, l, t + dy, colour, erase);
        MarkerLine(r, t, r - dx, t, colour, erase);
        MarkerLine(r, t, r, t + dy, colour, erase);
        MarkerLine(l, b, l + dx, b, colour, erase);
        MarkerLine(l, b, l, b - dy, colour, erase);
        MarkerLine(r, b, r - dx, b, colour, erase);
        MarkerLine(r, b, r, b - dy, colour, erase);
    }
    if (with_lock) {
        if (erase) {
            // The mark is wiped at its stored position, since nLockAngle and nLockTimer may have
            // changed after it was drawn.
            if (s_lock_mark_x != NOTHING_DRAWN && pHudArt)
                DrawShapeSilhouette(&frameViewport, s_lock_mark_x, s_lock_mark_y, HudShape(), 1,
                                    clear);
            s_lock_mark_x = NOTHING_DRAWN;
        } else if (nLockTimer >= 0 && pHudArt) {
            // The player's own roll and pitch turn the mark around the target. Its distance from
            // the centre is proportional to nLockTimer, so it closes in during the countdown and
            // sits on the target at 0. A negative timer draws no mark.
            nLockAngle = NormalizeAngle(
                int16_t(nLockAngle + anObjectRollRotation[0] + anObjectPitchRotation[0]));
            const int x = centre_x + CosDeg(nLockAngle) * nLockTimer / 128;
            const int y = centre_y + SinDeg(nLockAngle) * nLockTimer / 128;
            DrawShape(&frameViewport, x, y, HudShape(), 1);
            hdtext_capture_symbol(HudShape(), 1, 2, x, y, clear, 1);
            s_lock_mark_x = int16_t(x);
            s_lock_mark_y = int16_t(y);
        }
    }
    if (erase)
        record.left = NOTHING_DRAWN;
    else
        record = {box.left, box.top, box.right, box.bottom};
}

} // namespace

// ---- Targets ----

int ListTargetableShips(int* has_enemy) {
    // Fills acCandidateSlot and asCandidateKey, nearest ship first, and returns the count. The
    // scan starts at 1 because slot 0 is the player. has_enemy may be null.
    int enemy = 0;
    int count = 0;
    for (int slot = 1; slot < SHIP_SLOTS; ++slot) {
        if (aeObjectClass[slot] <= CLASS_MISSILE || aeSpecialManeuver[slot] == OUT_OF_ACTION)
            continue;
        if (!OnScreen(slot) || anObjectDistance[slot] > TARGET_RANGE) continue;
        acCandidateSlot[count] = int8_t(slot);
        // The range test above limits the distance to 11999, so it fits in int16_t.
        asCandidateKey[count] = int16_t(anObjectDistance[slot]);
        ++count;
        if (OtherSide(slot)) enemy = 1;
    }
    // Exchange sort that moves both arrays together, so a slot stays paired with its distance.
    // Distances 900, 300, 500 become 300, 900, 500 in the first pass and 300, 500, 900 in the
    // second.
    for (int i = 0; i + 1 < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (asCandidateKey[j] < asCandidateKey[i]) {
                std::swap(asCandidateKey[i], asCandidateKey[j]);
                std::swap(acCandidateSlot[i], acCandidateSlot[j]);
            }
    cCandidateCount = int8_t(count);
    if (has_enemy) *has_enemy = enemy;
    return count;
}

void CycleTarget() {
    const int old = acShipTarget[0];
    int has_enemy = 0;
    const int count = ListTargetableShips(&has_enemy);
    if (count == 0) {
        SetPlayerTarget(-1);
    } else {
        // count means that the old target is not in the list; the modulo below brings it back into
        // range.
        int c = count;
        for (int i = 0; i < count; ++i)
            if (acCandidateSlot[i] == old) c = i;
        // With an enemy listed, friendly ships are skipped. The loop ends because has_enemy
        // guarantees at least one match, and a lone enemy is simply chosen again.
        if (has_enemy) {
            do
                c = (c + 1) % count;
            while (!OtherSide(acCandidateSlot[c]));
        } else {
            c = (c + 1) % count;
        }
        SetPlayerTarget(acCandidateSlot[c]);
    }
    // Lock progress belongs to one ship, so a new target starts again from -1.
    if (acShipTarget[0] != old) nLockTimer = -1;
    LogPrintf("Target: slot %d (was %d)\n", int(acShipTarget[0]), old);
}

void ToggleTargetLock() {
    bTargetLocked = int16_t(!bTargetLocked);
}

void UpdateAutoTarget() {
    // Runs before the target can change, so this step's lock tracking still applies to the target
    // chosen earlier.
    StepMissileLock();
    const int old = acShipTarget[0];
    int target = old;
    if (IsShipSlot(target) && aeSpecialManeuver[target] == OUT_OF_ACTION) target = -1;
    if (bTargetLocked) {
        // The failure test comes up on one frame number in eight. Co-op goes by the space step
        // counter instead of the frames drawn on this machine.
        const int frame = coop_is_on() ? uint16_t(nSpaceFrame) : nDrawnFrames;
        if (frame % 8 == 0 && ComponentFails(COMPONENT_TARGET_TRACKING)) {
            bTargetLocked = 0;
            PlaySoundEffect(31, -1, 0);
        }
    }
    bool keep = false;
    if (!IsShipSlot(target)) {
        bTargetLocked = 0;
    } else {
        // A held target stays even when friendly or off screen; without the hold only an enemy on
        // the screen is kept.
        keep = bTargetLocked || (OnScreen(target) && OtherSide(target));
    }
    if (!keep) {
        int has_enemy = 0;
        const int count = ListTargetableShips(&has_enemy);
        if (count == 0) {
            target = -1;
        } else if (!has_enemy && IsShipTarget(target) && !OtherSide(target) && OnScreen(target)) {
            // A friendly ship on screen stays the target while there is no enemy to take.
        } else {
            // The list is sorted, so the first enemy found is the nearest one; with no enemy the
            // nearest ship of any kind is taken.
            int pick = acCandidateSlot[0];
            for (int i = 0; i < count; ++i)
                if (OtherSide(acCandidateSlot[i])) {
                    pick = acCandidateSlot[i];
                    break;
                }
            target = pick;
        }
    }
    SetPlayerTarget(target);
    if (target != old) {
        nLockTimer = -1;
        if (target == -1) bTargetLocked = 0;
    }
}

// ---- The missile lock ----

void LoseLock() {
    // Only a running countdown (above 0) or a finished lock (0) asks for the redraw; -1 and below
    // had nothing to lose.
    if (nLockTimer >= 0) bLockLostRedraw = 1;
    EraseRightVduMessageIfText(kMissileLockedText);
    nLockTimer = -1;
}

// nLockTimer is the whole state: below -1 a pause counts up, -1 is ready to start, above 0 counts
// down, and 0 is locked. The conditions are checked again at 0 too, so a finished lock can still
// be lost.
void TrackMissileLock(int target) {
    if (!IsShipSlot(target) || !OtherSide(target) ||
        acPlayerComponentDamage[COMPONENT_TARGET_TRACKING] > 3) {
        LoseLock();
        return;
    }
    // Off screen the state is frozen, neither lost nor advanced.
    if (!OnScreen(target)) return;
    if (nLockTimer < -1) {
        ++nLockTimer;
        return;
    }
    const int32_t dx = asObjectScreenX[target], dy = asObjectScreenY[target];
    const WeaponLoadout& loadout = aShipWeapons[0];
    // Screen positions are relative to the view centre, so the target must lie within 60 pixels of
    // it: (60, 0) gives 3600 and passes, (50, 40) gives 4100 and loses the lock.
    if (dx * dx + dy * dy >= 3601 || nSelectedMissile < 0 || nSelectedMissile >= loadout.count ||
        nSelectedMissile >= LOADOUT_MOUNTS) {
        LoseLock();
        return;
    }
    int frames = 0;
    switch (loadout.mounts[nSelectedMissile].type) {
    case ROW_ZODAREV:
        // A heat seeker needs the target's tail toward the player.
        MeasureEngagement(0, target);
        if (nEngageTargetFacing >= -64) {
            LoseLock();
            return;
        }
        frames = 18;
        break;
    case ROW_DEVAZIRU:
        frames = 32;
        break;
    default:
        LoseLock();
        return;
    }
    // The starting frame only loads the timer. A count of 18 therefore needs 18 further tracked
    // frames, and more when the tracking component fails.
    if (nLockTimer == -1) {
        nLockTimer = int16_t(frames);
        bLockLostRedraw = 0;
        nLockAngle = RandomUpTo(359);
        return;
    }
    if (nLockTimer <= 0) return;
    // A failed component test holds the countdown for this frame rather than ending the lock.
    if (!ComponentFails(COMPONENT_TARGET_TRACKING)) --nLockTimer;
    // Becomes 1 when the countdown reaches 0; later frames with the lock held return above and
    // leave it as it is.
    bLockJustMade = nLockTimer == 0 ? 1 : 0;
    if (nLockTimer != 0) {
        PlaySoundEffect(21, -1, 0);
        return;
    }
    if (ComponentFails(COMPONENT_TARGET_TRACKING)) {
        LoseLock();
        // The value below -1 delays the next attempt: from -10 it takes nine tracked frames with
        // the target on screen to climb back to -1.
        nLockTimer = int16_t(-10 - RandomUpTo(30));
        PlaySoundEffect(7, -1, 0);
    } else {
        PlaySoundEffect(22, -1, 0);
    }
    ShowNewRightVduMessage(kMissileLockedText, acColorIndex[3], 2);
    LogPrintf("Missile lock on slot %d: \"%s\"\n", target, kMissileLockedText);
}

// The lock follows what the pilot sees, so it is tracked once for each front-view frame drawn,
// here in the step rather than in the drawing. Its draws stay off the recorded sequence, as
// they always were; but its countdown gates the lock missiles, so they come from the flight's
// side generator, which follows the flight's seed: a replay tracks the same lock.
void StepMissileLock() {
    if (eViewMode != VIEW_FRONT) return;
    // Several steps may pass between two drawn frames; without this test each of them would
    // shorten the countdown.
    if (s_lock_tracked_frame == nDrawnFrames) return;
    s_lock_tracked_frame = nDrawnFrames;
    BeginFlightSideRandom();
    TrackMissileLock(acShipTarget[0]);
    EndFlightSideRandom();
}

// ---- The space-view overlay ----

void DrawHudOverlay() {
    if (IsMessageShowing() && nCommSender != -1) {
        s_speaker_slot = uint8_t(nCommSender);
        DrawTargetMarker(acColorIndex[2], nCommSender, 0, 0, 2, s_speaker_marker);
    }
    bool draw_target = true;
    // A finished lock makes the marker blink: the flag flips on even frames only, so the marker
    // shows for two frames and is missing for two.
    if (nLockTimer == 0) {
        if (nDrawnFrames % 2 == 0) s_locked_blink = uint8_t(!s_locked_blink);
        draw_target = s_locked_blink != 0;
    }
    if (draw_target)
        DrawTargetMarker(acColorIndex[3], acShipTarget[0], bTargetLocked, 1, 1, s_target_marker);
    if (pHudArt) {
        // The shift moves only this centre symbol; the target markers keep using the unshifted
        // view centre.
        int y = sViewCentreY;
        if (nCockpitArtOff && cCockpitType == 1) y -= 1;
        if (nCockpitArtOff && cCockpitType == 3) y += 14;
        DrawShape(&frameViewport, sViewCentreX, y, HudShape(), 0);
        hdtext_capture_symbol(HudShape(), 0, 1, sViewCentreX, y, acColorIndex[COLOR_SPACE_CLEAR],
                              1);
    }
    if (pDrawnMessageText) DrawMessageLine(pDrawnMessageText, nMessageColour);
    s_pointer_drawn = false;
    if (bMouseFlight == 1) {
        // The pointer goes on last, so the saved background already contains the markers beneath
        // it.
        SaveUnderPointer();
        DrawPointer();
        s_pointer_drawn = true;
        if (mouseCursor.viewport == &frameViewport && mouseCursor.shape)
            hdtext_capture_symbol(mouseCursor.shape, mouseCursor.frame, 4, mouseCursor.x,
                                  mouseCursor.y, acColorIndex[COLOR_SPACE_CLEAR], 1);
    }
}

void ClearHudOverlay() {
    const int clear = acColorIndex[COLOR_SPACE_CLEAR];
    // Undoes the overlay with the pointer first: its saved background includes marker pixels, and
    // restoring it after the erases would bring them back.
    if (s_pointer_drawn) {
        RestoreUnderPointer();
        s_pointer_drawn = false;
    }
    if (s_speaker_slot != NO_SPEAKER) {
        DrawTargetMarker(clear, s_speaker_slot, 0, 0, 2, s_speaker_marker);
        s_speaker_slot = NO_SPEAKER;
    }
    DrawTargetMarker(clear, acShipTarget[0], bTargetLocked, 1, 1, s_target_marker);
    // The line stays while its text is still the current message, and goes once pMessageText
    // points elsewhere or is null.
    if (pShownMessageText != pMessageText) EraseMessageLine(0);
    RedrawDamageAnimFrame();
}

// Restores only the lock and marker state held here; acShipTarget, bTargetLocked and nLockTimer
// keep their values.
void ResetTargetingState() {
    nLockAngle = 0;
    bLockLostRedraw = 0;
    bLockJustMade = 0;
    s_target_marker = {};
    s_speaker_marker = {};
    s_speaker_slot = NO_SPEAKER;
    s_lock_mark_x = NOTHING_DRAWN;
    s_lock_mark_y = 0;
    s_locked_blink = 0;
    s_pointer_drawn = false;
    s_lock_tracked_frame = 0;
}
