// The two VDUs: their mode stacks and keys, the per-frame page dispatch, the blinking lines at
// their feet, the number fields, the shared message timer, the component failures that break
// them, the info page, and the per-step cockpit update that calls every cockpit part in turn.
#include "flight/cockpit.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/campaign_record.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/coop.h"
#include "flight/demo_flight.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/nav_map.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/simulator.h"
#include "flight/space_scene.h"
#include "flight/target_display.h"
#include "flight/views.h"
#include "platform/console.h"
#include "platform/events.h"
#include "platform/xt_keys.h"

#include <cstdio>
#include <cstring>

namespace {

// Runs the two cockpit panels as small page stacks and drives the cockpit's regular update. A key
// goes through SelectVduMode, which changes the stack or acts on the page shown; UpdateVdus then
// compares the top page with aeVduDrawnMode and repaints what changed. The blinking foot lines,
// number fields and message timer live beside this, and a failing computer sets a panel to static.
// UpdateCockpit calls the simulation work before the drawing, and in co-op each call does only one
// of the two.
constexpr int SOUND_VDU_WAVE = 23;
constexpr int SOUND_VDU_BROKEN = 24;
constexpr int SOUND_VDU_KEY = 25;
constexpr int COLOUR_STATIC = 4; // entries of acColorIndex
constexpr int COLOUR_HIT = 3;
constexpr uint8_t KEY_NEXT_GUN = XT_G; // the weapons page's key for the next gun
constexpr int BLINK_PHASE_TICKS = 40;

// Guards the public functions, since vdu indexes the stack and message arrays directly.
bool IsVdu(int vdu) {
    return vdu == 0 || vdu == 1;
}
Viewport& VduViewport(int vdu) {
    return vdu == 0 ? leftVduViewport : rightVduViewport;
}
// Does no range check; callers test IsVdu first or pass a constant panel.
int16_t TopMode(int vdu) {
    return int16_t(aaeVduModeStack[vdu][acVduTop[vdu]]);
}

// Must pass clear as false: ClearVdu calls this for a static page, and ShowVduStatic with clear
// set calls ClearVdu, so true would recurse without end.
void DrawVduStatic(int vdu) {
    ShowVduStatic(vdu, 1, acColorIndex[COLOUR_STATIC], SOUND_VDU_WAVE, false);
}


void UpdateLeftVdu() {
    SetTextWindow(&leftVduWindow);
    // Asked once and kept: the call also clears the panel and marks the page as drawn, so a second
    // call would return 0.
    const int changed = VduNeedsRedraw(VDU_LEFT);
    switch (GetVduMode(VDU_LEFT)) {
    case VDU_MODE_STATIC:
        // Again when unchanged: the static keeps moving and the wave keeps playing.
        DrawVduStatic(VDU_LEFT);
        break;
    case VDU_MODE_WEAPONS:
        // With the cockpit art off, UpdateVdus has just filled the panel with black, so the page
        // is painted even when unchanged.
        if (changed || nCockpitArtOff) DrawWeaponsDisplay();
        break;
    case VDU_MODE_DAMAGE:
        if (changed) {
            // A newly shown page is only painted here; its running update starts with the next
            // call.
            DrawDamageReport();
        } else {
            if (nCockpitArtOff) DrawDamageReport();
            UpdateDamageReport();
        }
        break;
    case VDU_MODE_INFO:
        if (changed || nCockpitArtOff) DrawInfoDisplay();
        break;
    default:
        break;
    }
    // Noise covers the panel, so the foot line is dropped without being erased; on other pages it
    // takes its next blink step after the page is painted.
    if (GetVduMode(VDU_LEFT) != VDU_MODE_STATIC)
        UpdateVduMessage(aVduMessage[VDU_LEFT]);
    else
        aVduMessage[VDU_LEFT].text = nullptr;
}

// The nav computer's own per-step work runs in the simulation half of UpdateCockpit; here the
// page is only painted.
void UpdateRightVdu() {
    SetTextWindow(&rightVduWindow);
    const int changed = VduNeedsRedraw(VDU_RIGHT);
    switch (GetVduMode(VDU_RIGHT)) {
    case VDU_MODE_STATIC:
        DrawVduStatic(VDU_RIGHT);
        break;
    case VDU_MODE_TARGET:
        if (changed) {
            DrawTargetDisplay();
        } else {
            if (nCockpitArtOff) DrawTargetDisplay();
            UpdateTargetDisplay();
        }
        break;
    case VDU_MODE_COMMS_MENU:
        if (changed) {
            DrawCommsMenu();
        } else {
            if (nCockpitArtOff) DrawCommsMenu();
            RefreshCommsMenu();
        }
        break;
    case VDU_MODE_NAV_COMPUTER:
        if (changed || nCockpitArtOff) DrawNavComputer();
        break;
    case VDU_MODE_COMM_VIDEO:
        UpdateCommVideo();
        break;
    default:
        break;
    }
    // Read again after the page code has run, so a page change made there decides what happens to
    // the foot line.
    const int16_t mode = GetVduMode(VDU_RIGHT);
    if (mode == VDU_MODE_COMM_VIDEO || mode == VDU_MODE_STATIC)
        aVduMessage[VDU_RIGHT].text = nullptr;
    else
        UpdateVduMessage(aVduMessage[VDU_RIGHT]);
}

// Draws in a fixed order. With the cockpit art on, the damage mark's restore comes before the
// gauges and its animation after them, so that the gauges are painted between the two.
void DrawCockpitParts() {
    if (!nCockpitArtOff) RestoreDamageMarkBackground();
    UpdateFuelAndEnergy();
    UpdateMissileWarning();
    DrawRadar();
    DrawSpeedReadouts();
    UpdateVdus();
    if (!nCockpitArtOff) UpdateHand();
    UpdateArmorAndShields();
    DrawCockpitLights();
    if (!nCockpitArtOff) AnimateDamageMark();
}

} // namespace

// ---- Mode stacks ----

int16_t GetVduMode(int vdu) {
    // An invalid panel number reads as static, so callers can compare the result without a check
    // of their own.
    if (!IsVdu(vdu)) return VDU_MODE_STATIC;
    return TopMode(vdu);
}

// Replaces the whole stack: pushed pages are dropped, and the new mode becomes the base page. The
// foot line survives only when the top page stays the same.
void SetVduMode(int vdu, int32_t mode) {
    if (!IsVdu(vdu)) return;
    if (TopMode(vdu) != int16_t(mode)) EraseVduMessage(aVduMessage[vdu]);
    acVduTop[vdu] = 0;
    aaeVduModeStack[vdu][0] = mode;
}

int GetVduDepth(int vdu) {
    return IsVdu(vdu) ? acVduTop[vdu] : 0;
}

void PushVduMode(int vdu, int32_t mode) {
    if (!IsVdu(vdu)) return;
    // acVduTop is the index of the top page, so the last usable value is VDU_STACK_ENTRIES - 1. A
    // refused push leaves the stack and the foot line as they were.
    if (acVduTop[vdu] >= VDU_STACK_ENTRIES - 1) {
        LogPrintf("VDU %d: its page stack is full (%d pages); page %d is not shown\n", vdu,
                  VDU_STACK_ENTRIES, int(mode));
        return;
    }
    EraseVduMessage(aVduMessage[vdu]);
    ++acVduTop[vdu];
    aaeVduModeStack[vdu][acVduTop[vdu]] = mode;
}

// Removes one pushed page and never the base page, so the index stays at 0 or above.
void PopVduMode(int vdu) {
    if (!IsVdu(vdu)) return;
    if (acVduTop[vdu] <= 0) {
        LogPrintf("VDU %d: no page is pushed over its base page %d; nothing to pop\n", vdu,
                  int(aaeVduModeStack[vdu][0]));
        return;
    }
    EraseVduMessage(aVduMessage[vdu]);
    --acVduTop[vdu];
}

// Ending the message pops a comm video only on the right VDU; whatever stays on top is popped
// here, so each pass lowers the stack.
void PopAllVduModes(int vdu) {
    if (!IsVdu(vdu)) return;
    while (acVduTop[vdu] > 0) {
        const int depth = acVduTop[vdu];
        if (TopMode(vdu) == VDU_MODE_COMM_VIDEO) EndCockpitMessage();
        // With the depth at 2, a message end that has already popped to 1 skips this pop;
        // otherwise one page would be lost unprocessed.
        if (acVduTop[vdu] >= depth) PopVduMode(vdu);
    }
}

// ---- Panels ----

void ClearVdu(int vdu) {
    // Also records the top page as drawn, so whoever calls this has to paint the page itself; the
    // next VduNeedsRedraw will not ask for it.
    if (!IsVdu(vdu)) return;
    if (TopMode(vdu) != VDU_MODE_STATIC)
        FillViewport(&VduViewport(vdu), 0);
    else
        DrawVduStatic(vdu);
    aeVduDrawnMode[vdu] = TopMode(vdu);
}

// The wave sound goes through PlayVduWave, -1 is silent, and any other number is played as an
// effect. With clear set the noise is replaced at once by the cleared panel, or by fresh static if
// the page is static.
void ShowVduStatic(int vdu, int level, int colour, int sound, bool clear) {
    if (!IsVdu(vdu)) return;
    if (sound == SOUND_VDU_WAVE)
        PlayVduWave();
    else if (sound != -1)
        PlaySoundEffect(sound, -1, 0);
    FillViewportNoise(&VduViewport(vdu), level, colour);
    if (clear) ClearVdu(vdu);
}

void PlayVduKeySound() {
    PlaySoundEffect(SOUND_VDU_KEY, -1, 0);
}

// Returns 1 once per page change, with the panel already cleared; the caller must paint the page
// in response.
int VduNeedsRedraw(int vdu) {
    if (!IsVdu(vdu) || TopMode(vdu) == int16_t(aeVduDrawnMode[vdu])) return 0;
    ClearVdu(vdu);
    return 1;
}

void InvalidateVdu(int vdu) {
    if (IsVdu(vdu)) aeVduDrawnMode[vdu] = 0;
}

void BreakVdu(int vdu, int sound) {
    if (!IsVdu(vdu)) return;
    // Noise appears at once only in the front view and outside the demo; the page becomes static
    // in any case, and pushed pages are dropped.
    if (eViewMode == VIEW_FRONT && !nbl_demo_running())
        ShowVduStatic(vdu, 1, acColorIndex[COLOUR_STATIC], sound, false);
    SetVduMode(vdu, VDU_MODE_STATIC);
}

// Handles a page key. The demo only sets the mode; otherwise the key works in the front view
// alone, and a component failure turns the panel to static instead of changing the page.
void SelectVduMode(int vdu, int32_t mode) {
    if (!IsVdu(vdu)) return;
    if (nbl_demo_running()) {
        SetVduMode(vdu, mode);
        return;
    }
    if (eViewMode != VIEW_FRONT) return;
    // Drawn anew at every key press: the intercom only for the comms key.
    if (ComponentFails(COMPONENT_COMPUTER) ||
        (mode == VDU_MODE_COMMS_MENU && ComponentFails(COMPONENT_INTERCOM))) {
        BreakVdu(vdu, SOUND_VDU_WAVE);
        return;
    }
    PlayVduKeySound();
    if (int16_t(mode) != GetVduMode(vdu)) {
        // Pushed pages are closed while they are still on the stack, so that a comm video gets its
        // message ended; SetVduMode alone would just discard them.
        PopAllVduModes(vdu);
        InvalidateVdu(vdu);
        if (mode == VDU_MODE_COMMS_MENU)
            DrawCommsMenu(); // pushes its page itself
        else
            SetVduMode(vdu, mode);
        // Paints the new page now instead of waiting for the next cockpit update.
        UpdateVdus();
        return;
    }
    // The key of the page shown acts on the page.
    switch (mode) {
    case VDU_MODE_WEAPONS:
        // Two keys lead to the weapons page, so the key itself decides whether the gun or the
        // missile advances.
        if (cFlightKey == KEY_NEXT_GUN)
            SelectNextGun();
        else
            SelectNextMissile(-1);
        break;
    case VDU_MODE_DAMAGE:
        nDamagePageTimer = 0;
        break;
    case VDU_MODE_TARGET:
        CycleTarget();
        break;
    case VDU_MODE_COMMS_MENU:
        RefreshCommsMenu();
        break;
    case VDU_MODE_NAV_COMPUTER:
        RunNavScan();
        break;
    default:
        break;
    }
}

// Both panels are blanked before either is painted, and the hand's background is refreshed last so
// that it is taken from the finished pages.
void UpdateVdus() {
    SetTextWindow(&leftVduWindow);
    if (nCockpitArtOff) {
        // The space view was drawn under them.
        for (const int16_t* rect : kCockpitVduRect[cCockpitType])
            FillBox(&dibViewport, rect[0], rect[1], rect[2], rect[3], 0);
    }
    UpdateLeftVdu();
    UpdateRightVdu();
    if (bSimulatorMode && pHandArt) RefreshHandBackground();
}

// ---- Message lines ----

void ForgetVduMessages() {
    // Drops the lines without painting over them, unlike EraseVduMessage, so their pixels stay
    // until something else covers them.
    for (VduMessage& message : aVduMessage) {
        message.text = nullptr;
        message.blinks = 0;
    }
}

// Keeps the text pointer and makes no copy, so the text must outlive the line. A blinks value of
// -1 keeps it blinking until it is erased or replaced.
void SetVduMessage(VduMessage& message, TextWindow* window, int x, int y, const char* text,
                   int colour, int blinks) {
    // The old line goes first, because erasing needs its own window, position and text.
    if (message.text) EraseVduMessage(message);
    message.window = window;
    message.x = int16_t(x);
    message.y = int16_t(y);
    message.colour = int16_t(colour);
    message.shown_colour = int16_t(colour);
    message.text = text;
    message.blinks = int8_t(blinks);
}

void EraseVduMessage(VduMessage& message) {
    // Has to be 0 before the draw: that is what makes DrawVduMessage print the text in colour 0.
    message.blinks = 0;
    if (message.text) DrawVduMessage(message); // blinks 0 draws it in colour 0
    message.text = nullptr;
}

// The phases come from the clock: shown for 80 ticks, blank for 40; a blink is spent on each
// step from shown to blank.
int DrawVduMessage(VduMessage& message) {
    if (eViewMode != VIEW_FRONT) return 1;
    // Three phases of 40 ticks make a cycle of 120; phase 0 is the blank one.
    const int phase = (nTimerTicks / BLINK_PHASE_TICKS) % 3;
    const int16_t wanted = phase == 0 ? int16_t(0) : message.colour;
    const int16_t previous = message.shown_colour;
    message.shown_colour = wanted;
    if (message.blinks != -1) {
        // Counts only the change from shown to blank, so repeated calls within one blank phase
        // spend a single blink.
        if (previous == message.colour && wanted == 0)
            message.blinks = int8_t(message.blinks > 1 ? message.blinks - 1 : 0);
        if (message.blinks == 0) message.shown_colour = 0;
    }
    const int blank = message.shown_colour == 0 ? 1 : 0;
    if (nbl_demo_running() || !message.window || !message.text) return blank;
    // The window's colour is borrowed for this print and put back, since the page's own text uses
    // the same window.
    const uint8_t own = message.window->foreground;
    message.window->foreground = uint8_t(message.shown_colour);
    PrintWrappedAt(message.window, message.x, message.y, message.text, TEXT_CENTRED);
    message.window->foreground = own;
    return blank;
}

void UpdateVduMessage(VduMessage& message) {
    if (!message.text) return;
    const int blank = DrawVduMessage(message);
    // The last blink ends in a blank phase, and the line is released there; with -1 the count
    // never reaches 0.
    if (message.blinks == 0 && blank == 1) EraseVduMessage(message);
}

void ShowLeftVduMessage(const char* text, int colour, int blinks) {
    if (bSimulatorMode || GetVduMode(VDU_LEFT) == VDU_MODE_STATIC || !text) return;
    // Cut to the line's buffer; copied first, since the text may be the line's own.
    char copy[LEFT_VDU_TEXT_BYTES];
    std::snprintf(copy, sizeof copy, "%s", text);
    // Must come before the copy into szLeftVduText: erasing prints the old text again in colour 0,
    // and the buffer still has to hold it.
    if (aVduMessage[VDU_LEFT].text) EraseVduMessage(aVduMessage[VDU_LEFT]);
    std::memcpy(szLeftVduText, copy, sizeof szLeftVduText);
    SetVduMessage(aVduMessage[VDU_LEFT], &leftVduWindow, leftVduViewport.left,
                  leftVduViewport.bottom - 6, szLeftVduText, colour, blinks);
}

// The text is not copied as on the left panel, so a caller's local buffer must not be passed here.
void ShowRightVduMessage(const char* text, int colour, int blinks) {
    SetVduMessage(aVduMessage[VDU_RIGHT], &rightVduWindow, rightVduViewport.left,
                  rightVduViewport.bottom - 6, text, colour, blinks);
}

void ShowNewRightVduMessage(const char* text, int colour, int blinks) {
    // Compares pointers, not characters. Asking again with the same constant leaves the running
    // blinks alone instead of restarting them.
    if (aVduMessage[VDU_RIGHT].text == text) return;
    ShowRightVduMessage(text, colour, blinks);
}

// Matches by pointer too, so a caller can remove its own line without wiping one that has since
// replaced it.
void EraseRightVduMessageIfText(const char* text) {
    if (aVduMessage[VDU_RIGHT].text == text) EraseVduMessage(aVduMessage[VDU_RIGHT]);
}

// ---- Components ----

int16_t DamagePlayerComponent(int component, int amount, int cap) {
    if (component < 0 || component >= PLAYER_COMPONENTS) return 0;
    // Adds the damage and limits the level to cap: level 2 plus 3 with a cap of 4 stores and
    // returns 4. An unknown component returns 0 and changes nothing.
    int level = acPlayerComponentDamage[component] + amount;
    if (level > cap) level = cap;
    acPlayerComponentDamage[component] = int8_t(level);
    const int fails = ComponentFails(component);
    if (component == COMPONENT_COMPUTER && fails) {
        BreakVdu(VDU_LEFT, SOUND_VDU_BROKEN);
        BreakVdu(VDU_RIGHT, SOUND_VDU_BROKEN);
    }
    // Read after a possible computer failure: the panel is then static, so no hit line is put on
    // it.
    const int16_t left = GetVduMode(VDU_LEFT);
    if (left == VDU_MODE_WEAPONS || left == VDU_MODE_DAMAGE) {
        char text[LEFT_VDU_TEXT_BYTES];
        std::snprintf(text, sizeof text, "%s HIT", kComponentName[component]);
        ShowLeftVduMessage(text, acColorIndex[COLOUR_HIT], 5);
    }
    return int16_t(level);
}

// ---- Number fields ----

void BindCockpitField(int field, TextWindow* window) {
    if (field < 0 || field >= COCKPIT_FIELDS || !window) return;
    CockpitField& f = aCockpitField[field];
    f.window = window;
    // The window's cursor at the time of binding becomes the field's fixed starting point, so the
    // cursor must be set before this call.
    f.x = window->x;
    f.y = window->y;
    f.right_end = 0;
}

void PrintCockpitField(int field, const char* text) {
    if (field < 0 || field >= COCKPIT_FIELDS || !text) return;
    if (nbl_demo_running()) {
        nbl_print_speed(field, text);
        return;
    }
    CockpitField& f = aCockpitField[field];
    if (f.x == COCKPIT_FIELD_ABSENT || !f.window) return;
    SetTextWindow(f.window);
    // The cursor returns to the field's start each time, so the new text is printed over the old
    // one.
    f.window->x = f.x;
    f.window->y = f.y;
    PrintText("%s", text);
    // What is left of a longer text printed before.
    const int height = f.window->font ? GetFontHeight(f.window->font) : 0;
    // Blanks from the new end to the old one: if the last text ended at x 60 and this one ends at
    // 52, columns 52 to 60 are filled. When the new text is longer, right lies before left and
    // nothing is filled.
    FillViewportRect(&dibViewport, f.window->x, f.y, f.right_end, f.y + height - 1, 0);
    f.right_end = f.window->x;
}

void FillViewportRect(const Viewport* viewport, int left, int top, int right, int bottom,
                      int colour) {
    if (!viewport || right < left || bottom < top) return;
    // Never past the viewport's own clip.
    left = left > viewport->left ? left : viewport->left;
    top = top > viewport->top ? top : viewport->top;
    right = right < viewport->right ? right : viewport->right;
    bottom = bottom < viewport->bottom ? bottom : viewport->bottom;
    // A rectangle wholly outside the viewport turns inside out after clipping and is dropped here.
    if (right < left || bottom < top) return;
    // The clip is set on a copy, so the caller's viewport keeps its own bounds.
    Viewport rect = *viewport;
    SetViewportClip(&rect, left, top, right, bottom);
    FillViewport(&rect, colour);
}

// ---- Message timer ----

void ClearMessageTimer() {
    nMessageTimer = 0;
}

void SetMessageTimer(int frames) {
    nMessageTimer = int16_t(frames);
}

int IsMessageShowing() {
    // During the demo the timer is not consulted; the demo's own comm state answers.
    if (nbl_demo_running()) return nbl_comm_in_progress();
    return nMessageTimer > 0;
}

void TickMessageTimer() {
    if (!IsMessageShowing()) return;
    const int16_t before = nMessageTimer;
    --nMessageTimer;
    // Ends the message on the very tick that reaches 0: a timer of 3 goes to 2, then 1, and the
    // third tick ends it.
    if (before == 1) EndCockpitMessage();
}

// Ends the message at once, whatever time is left. The video is closed only while it is the right
// panel's top page, and the null pMessageText makes ClearHudOverlay erase a line still shown.
void EndCockpitMessage() {
    ClearMessageTimer();
    if (GetVduMode(VDU_RIGHT) == VDU_MODE_COMM_VIDEO) EndCommVideo();
    pMessageText = nullptr;
}

// ---- Info page ----

void DrawInfoDisplay() {
    ClearVdu(VDU_LEFT);
    PrintWrappedAt(&leftVduWindow, leftVduViewport.left, leftVduViewport.top, " INFO DISPLAY \n",
                   0);
    PrintText("Version: %s\n", "1.03F-95");
    PrintText("Series %d Misn %d\n", int16_t(cSeriesNumber), int16_t(cMissionNumber));
    PrintText("PC Kills   =%d\nWing Kills =%d\n", nPlayerKills, nWingmanKills);
    PrintText("Series Score   =%d\n", nSeriesScore);
    PrintText("Miss Score %d, Medal %d\n", nMissionScore, nMedalScore);
    PrintText("Promotion Score=%d\n", nPromotionPoints);
    PrintText("OBJECTIVES\n");
    char line[NAV_POINT_ENTRIES + 1];
    // One character for each nav point entry, where the first match wins: a point both done and
    // visited shows A. Entries past cNavPointCount are blank, so the line keeps its length.
    for (int i = 0; i < NAV_POINT_ENTRIES; ++i) {
        if (i >= cNavPointCount)
            line[i] = ' ';
        else if (IsNavPointDone(i))
            line[i] = 'A';
        else if (IsNavPointVisited(i))
            line[i] = 'V';
        else if (IsNavPointIdentified(i))
            line[i] = 'S';
        else
            line[i] = char('1' + i % 10);
    }
    line[NAV_POINT_ENTRIES] = '\0';
    PrintText("%s\n", line);
}

// ---- The per-step update ----

// The simulation's share runs in the step (also in co-op, inside its lock-step bracket); the
// drawing, only in the front view, changes nothing the simulation reads.
void UpdateCockpit() {
    const bool coop = coop_is_on() != 0;
    const bool in_step = coop && coop_in_sim_step();
    // Outside co-op one call does everything. In co-op the call inside the simulation step does
    // this share and returns below, while a call outside it only draws.
    if (!coop || in_step) {
        UpdateAutoTarget();
        RandomRepairs();
        // One nav point per step, each in turn; the step counter wraps as unsigned.
        if (cNavPointCount > 0) CheckNavPointArrival(uint16_t(nSpaceFrame) % cNavPointCount);
        // Arrival at the current point and its selection are the simulation's, whatever the
        // view shows.
        if (GetVduMode(VDU_RIGHT) == VDU_MODE_NAV_COMPUTER) UpdateNavComputer();
    }
    if (in_step) {
        PickRadioMessage();
        AnimateMissileDrop();
        CheckCarrierLost();
        return;
    }
    // The bracket encloses all co-op drawing, and the return after it keeps the three calls at the
    // end from running a second time outside the step.
    if (coop) coop_draw_begin(0);
    if (eViewMode == VIEW_FRONT) DrawCockpitParts();
    if (coop) {
        coop_draw_end();
        return;
    }
    PickRadioMessage();
    AnimateMissileDrop();
    CheckCarrierLost();
}
