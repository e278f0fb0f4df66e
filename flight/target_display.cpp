// The left VDU's damage report, which cycles through the player's damaged components with a mark
// on the ship's outline, and the right VDU's target page: the target's name and range and a
// small picture of its shields and armour.
#include "flight/target_display.h"

#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/ai_maneuver.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/flight_loop.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "platform/console.h"

#include <algorithm>
#include <cstdio>

// Updates left in the current phase of the damage cycle. UpdateDamageReport counts it down only
// while something is damaged.
int16_t nDamagePageTimer = 0;
// The damaged count the page was last built for. A different count in UpdateDamageReport has the
// left VDU redrawn.
int8_t cDamagedUnits = 0;
// Index of the component on show. A redraw of the page leaves it alone, so the cycle goes on from
// the same place.
int8_t cDamageShown = 0;
// Copied from the component's damage when it is chosen. Damage that grows while it is on show
// appears the next time it is chosen.
int8_t cDamageLevel = 0;
// Nonzero during the blank phase: the next expiry of the timer then shows a component, otherwise
// it hides one.
int16_t bDamageBlink = 0;
// The slot the target page was last drawn for. At -1 it differs from a held target, which forces a
// redraw.
int8_t cShownTarget = -1;

// The offsets of each component's mark from the page's anchor.
const int16_t kDamageMarkOffset[PLAYER_COMPONENTS][2] = {
    {36, 37}, {36, 28}, {36, 30}, {36, 23}, {36, 19}, {36, 15}, {36, 24}, {36, 16}, {36, 22},
};

// The armour facings' rectangles on the target page (left, top, right, bottom), relative to the
// VDU's top-left corner.
const int16_t kTargetFacingRect[4][4] = {
    {49, 18, 66, 58},
    {26, 39, 48, 58},
    {26, 18, 48, 38},
    {8, 18, 25, 58},
};

namespace {

constexpr int ANCHOR_DY = 16; // the weapons page's anchor, which the damage page shares
constexpr int FIRST_MARK_FRAME = 21;
constexpr int MARK_LINE_COLOUR = 169;
constexpr int MARK_LINE_DX = 36;
constexpr int MARK_LINE_DY = 22;
constexpr int SHOW_PHASE_UPDATES = 50;
constexpr int BLANK_PHASE_UPDATES = 2;
constexpr int PICTURE_DX = 37;
constexpr int PICTURE_DY = 38;
constexpr int SILHOUETTE_INTACT = 0;
constexpr int SILHOUETTE_DAMAGED = 1;
constexpr int SILHOUETTE_OUTLINE = 2;
constexpr int RANGE_LIMIT = 30000;
constexpr const char* kWeaponArtName = "of the damage report";
constexpr const char* kTargetArtName = "of the target display";
constexpr const char* kSilhouetteName = "of a target silhouette";

// What the damage cycle has on the screen: the shown line, and the mark with its place.
char s_damage_text[64];
// HideDamagedComponent erases with these same values, so they must not change between showing and
// hiding a mark.
int s_mark_frame = FIRST_MARK_FRAME;
int s_mark_x = 0, s_mark_y = 0;
bool s_mark_saved = false;
// The last component and level logged, so the log names each new sight once.
int s_logged_component = -1, s_logged_level = -1;

int CountDamagedComponents() {
    int n = 0;
    for (int c = 0; c < PLAYER_COMPONENTS; ++c)
        if (acPlayerComponentDamage[c] > 0) ++n;
    return n;
}

int AnchorX() {
    return leftVduViewport.left;
}
int AnchorY() {
    return leftVduViewport.top + ANCHOR_DY;
}

const char* LevelName(int level) {
    if (level < 0 || level >= COMPONENT_LEVELS) return "";
    return kComponentLevelName[level];
}

// A zero or negative answer becomes 0, since a negative number cast to size_t would turn into a
// huge buffer size.
size_t MarkSaveBytes() {
    const int64_t bytes = MemBytesAvailable(pWeaponsPageSave);
    return bytes > 0 ? size_t(bytes) : 0;
}

const Shape* WeaponShape() {
    return reinterpret_cast<const Shape*>(pWeaponArt);
}

// The first damaged component after the shown one, in cyclic order, the shown one last.
void ChooseNextComponent() {
    // The last step comes back to the shown component, so a lone damaged one is picked again. With
    // 2 shown and only 1 and 2 damaged, the search runs from 3 upwards, wraps to 0 and stops at 1.
    // With nothing damaged the choice stays as it was.
    for (int step = 1; step <= PLAYER_COMPONENTS; ++step) {
        const int c = (cDamageShown + step) % PLAYER_COMPONENTS;
        if (acPlayerComponentDamage[c] >= 1) {
            cDamageShown = int8_t(c);
            cDamageLevel = acPlayerComponentDamage[c];
            return;
        }
    }
}

// Printing the unchanged s_damage_text again in colour 0 is how the line gets erased. The window's
// own foreground is put back afterwards because other text on the page uses it.
void PrintDamageLine(int colour) {
    const Viewport& vdu = leftVduViewport;
    const uint8_t foreground = leftVduWindow.foreground;
    leftVduWindow.foreground = uint8_t(colour);
    PrintWrappedAt(&leftVduWindow, vdu.left + 1, vdu.top + 7, s_damage_text, TEXT_CENTRED);
    leftVduWindow.foreground = foreground;
}

void DrawMarkLine(int colour) {
    const Viewport& vdu = leftVduViewport;
    DrawLine(&vdu, vdu.left + MARK_LINE_DX, vdu.top + MARK_LINE_DY, s_mark_x, s_mark_y, colour);
}

void ShowDamagedComponent() {
    const int c = cDamageShown;
    std::snprintf(s_damage_text, sizeof s_damage_text, "%s\nDamage: %s", kComponentName[c],
                  LevelName(cDamageLevel));
    PrintDamageLine(leftVduWindow.foreground);
    // Component 3 has mark frame 24 and, from its offsets of 36 and 23, sits 36 right of and 39
    // below the VDU's top-left corner, as the anchor is itself 16 down.
    s_mark_frame = FIRST_MARK_FRAME + c;
    s_mark_x = AnchorX() + kDamageMarkOffset[c][0];
    s_mark_y = AnchorY() + kDamageMarkOffset[c][1];
    const Viewport& vdu = leftVduViewport;
    // The pixels under the mark must be saved before the line and the mark are drawn, or restoring
    // them would bring both back. The flag stays false if the buffer or the frame is missing or
    // the save fails, and hiding then skips the restore.
    s_mark_saved = pWeaponsPageSave &&
                   CockpitArtHasFrame(pWeaponArt, s_mark_frame, kWeaponArtName) &&
                   SaveUnderShape(&vdu, pWeaponsPageSave, MarkSaveBytes(), s_mark_x, s_mark_y,
                                  WeaponShape(), s_mark_frame) >= 0;
    DrawMarkLine(MARK_LINE_COLOUR);
    DrawCockpitArtFrame(&vdu, s_mark_x, s_mark_y, pWeaponArt, s_mark_frame, kWeaponArtName);
    if (c != s_logged_component || cDamageLevel != s_logged_level) {
        s_logged_component = c;
        s_logged_level = cDamageLevel;
        LogPrintf("Damage report: %s, %s\n", kComponentName[c], LevelName(cDamageLevel));
    }
}

// Undoes ShowDamagedComponent: the saved pixels go back first, then the text and the line are
// drawn over in colour 0. Clearing the flag keeps the same pixels from being restored twice.
void HideDamagedComponent() {
    if (s_mark_saved)
        RestoreUnderShape(&leftVduViewport, pWeaponsPageSave, MarkSaveBytes(), s_mark_x, s_mark_y,
                          WeaponShape(), s_mark_frame);
    s_mark_saved = false;
    PrintDamageLine(0);
    DrawMarkLine(0);
}

// A live ship is one of the ship slots, of a ship's class, and not out of action.
bool IsLiveShip(int slot) {
    // The slot test comes first because it guards the two array reads after it.
    return IsShipSlot(slot) && aeObjectClass[slot] > CLASS_MISSILE &&
           aeSpecialManeuver[slot] != SPECIAL_DYING;
}

// Null when the object's type is not a row of the class table. DrawTargetPicture then takes every
// maximum as 0 and uses no silhouette.
const ShipClass* ClassOf(int slot) {
    const int32_t row = aeObjectType[slot];
    if (row < 0 || row >= SHIP_CLASS_ROWS) return nullptr;
    return &aShipClass[row];
}

// 0..3 of the arc's strength; 0 for a class without that shield.
int ShieldStrength(int shield, int maximum) {
    if (maximum <= 0) return 0;
    // Full strength is reached at half the maximum. With a maximum of 60, a shield of 30 or more
    // gives 3, 20 gives 2, 10 gives 1 and 9 gives 0, as the division drops the remainder.
    return std::min(6 * shield / maximum, 3);
}

// The damaged frame when the facing's armour is at most half its maximum; a class without
// armour on the facing shows it intact.
int FacingFrame(int armour, int maximum) {
    if (maximum <= 0) return SILHOUETTE_INTACT;
    // The half is rounded down: with a maximum of 25, armour of 12 shows as damaged and 13 as
    // intact.
    return armour <= maximum / 2 ? SILHOUETTE_DAMAGED : SILHOUETTE_INTACT;
}

// Paints in layers at one common anchor: rear shield arc, the four armour facings, the outline,
// then the front shield arc.
void DrawTargetPicture(int slot) {
    const Viewport& vdu = rightVduViewport;
    const int x = vdu.left + PICTURE_DX, y = vdu.top + PICTURE_DY;
    const ShipClass* cls = ClassOf(slot);
    const int front_max = cls ? cls->shield_front : 0, rear_max = cls ? cls->shield_rear : 0;

    const int rear = ShieldStrength(aasShipShield[slot][1], rear_max);
    // Rear arcs use the even frames: strength 1, 2 and 3 give 4, 2 and 0. Strength 0 would give 6,
    // which the test leaves undrawn. Front arcs use the odd frames 5, 3 and 1 in the same way.
    if (6 - 2 * rear <= 5)
        DrawCockpitArtFrame(&vdu, x, y, pTargetArt, 6 - 2 * rear, kTargetArtName);

    const int32_t row = aeObjectType[slot];
    const uint8_t* silhouette = cls ? apShipClassTargetArt[row] : nullptr;
    for (int facing = 0; facing < 4; ++facing) {
        const int16_t* r = kTargetFacingRect[facing];
        const int left = std::max<int>(vdu.left + r[0], vdu.left);
        const int top = std::max<int>(vdu.top + r[1], vdu.top);
        const int right = std::min<int>(vdu.left + r[2], vdu.right);
        const int bottom = std::min<int>(vdu.top + r[3], vdu.bottom);
        if (right < left || bottom < top) continue;
        // The whole silhouette is drawn for each facing, and the clip lets only that facing's
        // rectangle through, so one picture can mix intact and damaged parts. Clipping a copy
        // leaves the VDU's own viewport whole for the outline and front arc.
        Viewport part = vdu;
        SetViewportClip(&part, left, top, right, bottom);
        const int frame = FacingFrame(aasShipArmor[slot][facing], cls ? cls->armor[facing] : 0);
        DrawCockpitArtFrame(&part, x, y, silhouette, frame, kSilhouetteName);
    }
    DrawCockpitArtFrame(&vdu, x, y, silhouette, SILHOUETTE_OUTLINE, kSilhouetteName);

    const int front = ShieldStrength(aasShipShield[slot][0], front_max);
    if (front > 0) DrawCockpitArtFrame(&vdu, x, y, pTargetArt, 7 - 2 * front, kTargetArtName);
}

void LogShownTarget(int slot) {
    const char* name = ShipSpeakerName(slot);
    LogPrintf("Target: %s range %d\n", name ? name : "", int(anObjectDistance[slot]));
}

} // namespace

void DrawDamageReport() {
    const int n = CountDamagedComponents();
    // Recording the count here stops the next UpdateDamageReport from asking for another redraw.
    cDamagedUnits = int8_t(n);
    ClearVdu(VDU_LEFT);
    // The saved pixels belong to the page just cleared, so they must not be restored onto the new
    // one.
    s_mark_saved = false;
    const Viewport& vdu = leftVduViewport;
    PrintWrappedAt(&leftVduWindow, vdu.left, vdu.top, "DAMAGE REPORT", TEXT_CENTRED);
    DrawLine(&vdu, vdu.left + 2, vdu.top + 6, vdu.right - 2, vdu.top + 6, acColorIndex[5]);
    if (n > 0) {
        DrawCockpitArtFrame(&vdu, AnchorX(), AnchorY(), pWeaponArt, 0, kWeaponArtName);
        char line[32];
        // The singular gets a space in place of the s, so the line has the same length either way.
        std::snprintf(line, sizeof line, "%d Unit%c Damaged", n, n == 1 ? ' ' : 's');
        ShowLeftVduMessage(line, acColorIndex[5], -1);
    } else {
        PrintWrappedAt(&leftVduWindow, vdu.left, vdu.top + 20, "NO INTERNAL\n\nDAMAGE",
                       TEXT_CENTRED);
    }
}

void UpdateDamageReport() {
    const int n = CountDamagedComponents();
    if (n != cDamagedUnits) {
        cDamagedUnits = int8_t(n);
        InvalidateVdu(VDU_LEFT);
        return;
    }
    if (n == 0) return;
    // A timer set to N expires on the Nth update after: 50 runs through 49 updates and acts on the
    // 50th, and 2 acts on the second.
    const bool running = nDamagePageTimer-- >= 2;

    if (nCockpitArtOff) {
        // The page is painted anew every update: show the component again, or move on.
        if (running) {
            ShowDamagedComponent();
        } else {
            nDamagePageTimer = SHOW_PHASE_UPDATES;
            ChooseNextComponent();
        }
        return;
    }
    if (running) return;
    // The next component is chosen only when the blank phase ends, after the old text and mark
    // have been erased with their own values.
    if (bDamageBlink) {
        nDamagePageTimer = SHOW_PHASE_UPDATES;
        ChooseNextComponent();
        ShowDamagedComponent();
    } else {
        HideDamagedComponent();
        nDamagePageTimer = BLANK_PHASE_UPDATES;
    }
    bDamageBlink = int16_t(!bDamageBlink);
}

void DrawTargetDisplay() {
    const Viewport& vdu = rightVduViewport;
    PrintWrappedAt(&rightVduWindow, vdu.left, vdu.top, "", TEXT_CENTRED);
    if (bTargetLocked)
        PrintText("%F%s%F", acColorIndex[3], "   LOCKED TARGET", acColorIndex[11]);
    else
        PrintText("%F%s", acColorIndex[11], "  AUTO TARGETTING");

    const int target = acShipTarget[0];
    if (IsLiveShip(target)) {
        const bool newly_shown = cShownTarget != target;
        cShownTarget = int8_t(target);
        const char* name = ShipSpeakerName(target);
        PrintText("\nTarget:");
        PrintText(" %s", name ? name : "");
        PrintText("\nRange : ");
        // Only the label is printed here. UpdateTargetDisplay writes the range itself through
        // field 1, so the number can change without a redraw of the page.
        BindCockpitField(1, &rightVduWindow);
        if (newly_shown) LogShownTarget(target);
        if (asObjectScreenX[target] == OFF_SCREEN) {
            // Forgetting the shown target makes every following update redraw the page, so the
            // picture appears as soon as the ship is on the screen.
            cShownTarget = -1;
            return;
        }
        DrawTargetPicture(target);
        return;
    }
    if (target != -1) acShipTarget[0] = -1;
    cShownTarget = -1;
    PrintText("\nTarget:");
    PrintText(" None");
}

void UpdateTargetDisplay() {
    int target = acShipTarget[0];
    // A dying target is dropped and the VDU invalidated, with nothing more drawn in this update.
    if (IsShipSlot(target) && aeSpecialManeuver[target] == SPECIAL_DYING) {
        acShipTarget[0] = -1;
        InvalidateVdu(VDU_RIGHT);
        return;
    }
    if (target >= 0 && (target >= OBJECT_SLOTS || aeObjectClass[target] <= CLASS_MISSILE)) {
        acShipTarget[0] = -1;
        target = -1;
    }
    // A new target redraws at once. Otherwise every eighth drawn frame refreshes the shields and
    // armour.
    if (target != cShownTarget || nDrawnFrames % 8 == 0) {
        ClearVdu(VDU_RIGHT);
        DrawTargetDisplay();
        // DrawTargetDisplay may have dropped the target, so the slot is read again before it is
        // used as an index below.
        target = acShipTarget[0];
    }
    if (target >= 0) {
        char range[16];
        // An off-screen target shows dashes whatever its distance. Otherwise 30000 still prints as
        // a number and 30001 as TOO FAR.
        if (asObjectScreenX[target] == OFF_SCREEN)
            std::snprintf(range, sizeof range, "----- m");
        else if (anObjectDistance[target] <= RANGE_LIMIT)
            std::snprintf(range, sizeof range, "%d m", int(anObjectDistance[target]));
        else
            std::snprintf(range, sizeof range, "TOO FAR");
        PrintCockpitField(1, range);
    }
    // The flag makes this a single wipe of the VDU's bottom rows, done while the lock timer is not
    // zero.
    if (nLockTimer != 0 && bLockLostRedraw) {
        const Viewport& vdu = rightVduViewport;
        FillViewportRect(&vdu, vdu.left, vdu.bottom - 6, vdu.right, vdu.bottom, 0);
        bLockLostRedraw = 0;
    }
    if (nLockTimer == 0 && bLockJustMade) bLockJustMade = 0;
}

void ResetTargetDisplayState() {
    nDamagePageTimer = 0;
    cDamagedUnits = 0;
    cDamageShown = 0;
    cDamageLevel = 0;
    bDamageBlink = 0;
    cShownTarget = -1;
    s_damage_text[0] = 0;
    s_mark_frame = FIRST_MARK_FRAME;
    s_mark_x = s_mark_y = 0;
    s_mark_saved = false;
    // With -1 in both, the first component shown after a reset is logged again.
    s_logged_component = s_logged_level = -1;
}
