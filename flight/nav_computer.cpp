/*
 * Keeps the player's current nav point, notices when it is reached, moves the selection on, and
 * shows the point on the right VDU and as a marker in space. The selection is a pair: cNavOrderPos
 * is a place in acNavOrder, a list of nav point indices closed by NAV_ORDER_END, and
 * cCurrentNavPoint is the index chosen there. While the page shows, UpdateNavComputer runs
 * CheckNavPointArrival on the current point, which leads to ReachNavPoint when the player is close
 * enough and from there to AdvanceNavPoint. UpdateNavBearing measures nNavRange, which is printed
 * again when it differs from nShownNavRange.
 */
#include "flight/nav_computer.h"

#include "engine/colors.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/ai_maneuver.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/coop.h"
#include "flight/demo_flight.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "flight/views.h"
#include "platform/console.h"
#include "platform/events.h"

#include <cstdio>

int32_t nNavRange = 0;
// Differs from nNavRange's start of 0, so the first comparison in UpdateNavComputer finds a
// change.
int32_t nShownNavRange = 40000;
// The fixed words take 9 bytes and the closing zero 1, which leaves 18 of the 28 for a class name;
// snprintf cuts a longer one.
char szNavWaitText[NAV_WAIT_TEXT_BYTES] = "Wait for ??????????????????";

namespace {

constexpr int COLOUR_VDU_MESSAGE = 2; // entry of acColorIndex
constexpr int ARRIVAL_BLINKS = 4;
constexpr int RADIO_REACHED_NAV = 6;
constexpr int NAV_MARKER_FRAME = 3;
constexpr int32_t NAV_MARKER_DISTANCE = 19000;
constexpr int32_t NAV_MARKER_CONE = 148; // cosine x 256: about 55 degrees off the view axis
constexpr int32_t GOAL_WAIT = 1;         // the player's goal: wait for the goal ship

const char kObjectiveReached[] = "Objective Reached";
const char kAlreadyVisited[] = "Already Visited";

// Indices taken from mission data: outside their tables they name nothing.
bool IsListedNavPoint(int index) {
    return index >= 0 && index < cNavPointCount && index < NAV_POINT_ENTRIES;
}
bool IsMissionShipRef(int v) {
    return v >= 0 && v < MISSION_SHIPS;
}
bool IsMissionNavRef(int v) {
    return v >= 0 && v < MISSION_NAV_POINTS;
}

bool IsGroupKind(int32_t kind) {
    return kind >= 1 && kind <= 4;
}

// The mission ship the player's goal names, -1 none.
int PlayerGoalShip() {
    const int goal = asShipGoalShip[0];
    return IsMissionShipRef(goal) ? goal : -1;
}

// Falls back to an empty string, so the result can go straight to a %s.
const char* ClassNameOfSlot(int slot) {
    if (!IsShipSlot(slot)) return "";
    const int32_t type = aeObjectType[slot];
    if (type < 0 || type >= SHIP_CLASS_ROWS || !aShipClass[type].name) return "";
    return aShipClass[type].name;
}

// A repeat is told by the text's address, not its letters, so callers pass texts that stay in one
// place: the two constants and szNavWaitText.
void ShowArrivalText(int index, const char* text) {
    // A point reached again step after step keeps its line: logged once.
    if (aVduMessage[VDU_RIGHT].text != text) LogPrintf("Nav point %d: \"%s\"\n", index, text);
    ShowNewRightVduMessage(text, acColorIndex[COLOUR_VDU_MESSAGE], ARRIVAL_BLINKS);
}

} // namespace

// Checks against the table size rather than cNavPointCount, and turns the masked bit into 0 or 1.
static int NavPointFlag(int index, int flag) {
    if (index < 0 || index >= NAV_POINT_ENTRIES) return 0;
    return (aNavPoint[index].flags & flag) != 0;
}
int IsNavPointVisited(int index) {
    return NavPointFlag(index, NAV_FLAG_VISITED);
}
int IsNavPointDone(int index) {
    return NavPointFlag(index, NAV_FLAG_DONE);
}
int IsNavPointIdentified(int index) {
    return NavPointFlag(index, NAV_FLAG_IDENTIFIED);
}

void SetNavPointFlags(int index, int flags) {
    if (index < 0 || index >= NAV_POINT_ENTRIES) return;
    aNavPoint[index].flags = uint8_t(aNavPoint[index].flags | flags);
}

int IsShipNavPoint(int index) {
    return IsListedNavPoint(index) && IsGroupKind(aNavPoint[index].kind) ? 1 : 0;
}

// A leading '?' in the text hides the name until CheckNavPointArrival sets the identified flag.
const char* GetNavPointName(int index) {
    if (!IsListedNavPoint(index)) return "NONE";
    const NavPoint& point = aNavPoint[index];
    if (point.text && point.text[0] == '?' && !IsNavPointIdentified(index)) return "UNKNOWN";
    return point.name ? point.name : "";
}

// An index outside the list counts as skipped, so SelectNavPoint and AdvanceNavPoint refuse it
// without a case of their own.
int IsNavPointSkipped(int index) {
    if (!IsListedNavPoint(index)) return 1;
    const NavPoint& point = aNavPoint[index];
    if ((point.name && point.name[0] == '.') || (point.text && point.text[0] == '.')) return 1;
    if (IsGroupKind(point.kind) && IsMissionShipRef(point.reference) &&
        aMissionShip[point.reference].state != 0)
        return 1;
    return 0;
}

// A point of kind 1 gives 0 whatever its ship's state, although IsNavPointSkipped refuses it once
// that state is not 0.
int IsNavPointGroupGone(int index) {
    if (!IsListedNavPoint(index)) return 0;
    const NavPoint& point = aNavPoint[index];
    if (!IsGroupKind(point.kind) || !IsMissionShipRef(point.reference)) return 0;
    const uint8_t state = aMissionShip[point.reference].state;
    if (point.kind == 2 || point.kind == 3) return state != 0;
    if (point.kind == 4) return state == MISSION_SHIP_GONE;
    return 0;
}

int RefreshNavPointPosition(int index) {
    if (!IsListedNavPoint(index)) return -1;
    NavPoint& point = aNavPoint[index];
    if (!IsGroupKind(point.kind)) return -1;
    if (!IsMissionShipRef(point.reference)) return 0;
    // Read into a local first, so a group without a position leaves the point at its last known
    // place.
    FixedVector position;
    if (!GetMissionShipPosition(point.reference, position)) return 0;
    point.position = position;
    return 1;
}

// A negative order walks to the entry before the end mark: with {4, 7, end} it stops at position
// 1.
int SelectNavPoint(int order) {
    if (order < 0) {
        order = 0;
        while (order + 1 < NAV_POINT_ENTRIES && acNavOrder[order + 1] != NAV_ORDER_END)
            ++order;
    }
    // Running past the end wraps to the start; SelectNextNavPoint relies on this to go round the
    // list.
    if (order > cNavPointCount || order >= NAV_POINT_ENTRIES || acNavOrder[order] == NAV_ORDER_END)
        order = 0;
    // The position moves before the skip test, so a refused point still advances it.
    // SelectNextNavPoint would try the same place for ever otherwise.
    cNavOrderPos = int8_t(order);
    const uint8_t index = acNavOrder[order];
    // An empty order holds only its end: nothing becomes current.
    if (!IsListedNavPoint(index) || IsNavPointSkipped(index)) return 0;
    cCurrentNavPoint = int8_t(index);
    aeShipObjective[0] = aNavPoint[index].kind;
    UpdateNavBearing(0);
    return 1;
}

// With {2, 5, end}, both skipped, and a start at position 0, the tries go 1, 0, 1, 0, 1, 0; the
// third arrival at 0 ends the loop. The count is what stops a list with nothing to select.
int SelectNextNavPoint() {
    int returns = 0;
    while (returns < 3) {
        if (SelectNavPoint(cNavOrderPos + 1)) return 1;
        if (cNavOrderPos == 0) ++returns;
    }
    // The first entry becomes current here even if it is skipped, and the range is not measured
    // anew.
    cNavOrderPos = 0;
    if (IsListedNavPoint(acNavOrder[0])) cCurrentNavPoint = int8_t(acNavOrder[0]);
    return 0;
}

// Searches from the start of the order, not from the current position, so an earlier point that
// was passed by is taken up again.
void AdvanceNavPoint() {
    bool selected = false;
    for (int order = 0; order < NAV_POINT_ENTRIES && acNavOrder[order] != NAV_ORDER_END; ++order) {
        const int index = acNavOrder[order];
        if (!IsNavPointSkipped(index) && !IsNavPointVisited(index)) {
            selected = SelectNavPoint(order) != 0;
            if (selected) break;
        }
    }
    // With nothing left to visit, the position is put to 0 and the search goes on from there, so
    // position 1 is tried first.
    if (!selected) {
        SelectNavPoint(0);
        SelectNextNavPoint();
    }
    InvalidateVdu(VDU_RIGHT);
}

void UpdateNavBearing(int draw) {
    const int current = cCurrentNavPoint;
    if (!IsListedNavPoint(current)) return;
    RefreshNavPointPosition(current);
    FixedVector delta, local;
    // Slot 0 is the player's ship; the difference is turned into its frame to get the angles for
    // the radar mark.
    VecDelta(aShipPosition[0], aNavPoint[current].position, delta);
    VecToShipFrame(delta, local, 0);
    VectorAngles angles = {0, 0, 0};
    VecToAngles(local, angles);
    if (draw) PlaceRadarMark(RADAR_NAV_MARK, angles);
    // Lengths carry 8 fraction bits: 512000 becomes a range of 2000.
    nNavRange = VecLength(delta) / 256;
}

// Besides the player's own wait goal, a ship flying the route holds the player back while its
// order position is not beyond the player's: at player position 2, a ship at 2 counts and one at 3
// does not.
int MustWaitAtNavPoint() {
    if (aeShipGoal[0] == GOAL_WAIT) return 1;
    for (int slot = 0; slot < SHIP_SLOTS; ++slot)
        if (aeObjectClass[slot] >= CLASS_FIGHTER && aeShipGoal[slot] == GOAL_ROUTE &&
            acShipNavOrder[slot] <= cNavOrderPos)
            return 1;
    return 0;
}

// For the current point, the wait test comes first and returns before the visited flag is set, so
// the arrival is tried again until the wait is over. A point that is not current is flagged
// without a message on the VDU.
void ReachNavPoint(int index, int no_wait) {
    if (nbl_demo_running()) {
        nbl_reach_nav_point(index, no_wait);
        return;
    }
    if (!IsListedNavPoint(index)) return;
    const NavPoint& point = aNavPoint[index];
    const int goal = PlayerGoalShip();
    const int goal_slot = goal == -1 ? -1 : FindSlotOfMissionShip(goal);
    // The goal ship's own point is exempt from the wait: reaching the ship is what ends it.
    const bool own_group = goal != -1 && IsGroupKind(point.kind) && point.reference == goal;
    const bool current = index == cCurrentNavPoint;
    // Read before the flag is set below, because it picks the message and keeps the radio call to
    // the first visit.
    const bool was_visited = IsNavPointVisited(index) != 0;
    if (current) {
        if (!no_wait && MustWaitAtNavPoint() && goal_slot != -1 && !own_group) {
            // Here the wait goes on without a message.
            if (point.kind == 1 && aMissionShip[goal].state == 1) return;
            std::snprintf(szNavWaitText, sizeof szNavWaitText, "Wait for %s",
                          ClassNameOfSlot(goal_slot));
            ShowArrivalText(index, szNavWaitText);
            return;
        }
        ShowArrivalText(index, was_visited ? kAlreadyVisited : kObjectiveReached);
    }
    // A point of kind 1 does not get the visited flag here, so AdvanceNavPoint can choose it
    // again.
    if (point.kind != 1) {
        if (!was_visited && goal_slot != -1 && own_group &&
            aeObjectType[goal_slot] != TYPE_HOME_CARRIER)
            QueueShipMessage(goal_slot, RADIO_REACHED_NAV);
        SetNavPointFlags(index, NAV_FLAG_VISITED);
    }
    // Must follow the flag: AdvanceNavPoint takes the first unvisited point and would otherwise
    // pick this one again.
    if (current) AdvanceNavPoint();
}

void CheckNavPointArrival(int index) {
    if (!IsListedNavPoint(index)) return;
    RefreshNavPointPosition(index);
    const NavPoint& point = aNavPoint[index];
    // The current point is checked even when visited, which is how the player gets to see "Already
    // Visited".
    if (IsNavPointIdentified(index) && IsNavPointVisited(index) && index != cCurrentNavPoint)
        return;
    FixedVector delta;
    VecSub(point.position, aShipPosition[0], delta);
    const int d = SaturateToShort(VecLength(delta));
    const bool group = IsGroupKind(point.kind);
    if (d <= NAV_IDENTIFY_RANGE && !IsNavPointIdentified(index)) {
        // A plain point is identified by range alone; a group must also have its ship in a slot
        // and on the screen.
        bool seen = !group;
        if (group && IsMissionShipRef(point.reference)) {
            const int slot = FindSlotOfMissionShip(point.reference);
            seen = slot != -1 && asObjectScreenX[slot] != OFF_SCREEN;
        }
        if (seen) SetNavPointFlags(index, NAV_FLAG_IDENTIFIED);
    }
    if (!group) {
        // A plain point takes part only when its mission nav point's type is above 0.
        if (!IsMissionNavRef(point.reference) ||
            int8_t(aMissionNavPoint[point.reference].type) <= 0)
            return;
    }
    const int radius =
        (point.kind == 3 || point.kind == 4) ? NAV_GROUP_ARRIVAL_RANGE : NAV_ARRIVAL_RANGE;
    // The limit itself is outside: with radius 1500, 1499 arrives and 1500 does not.
    if (d < radius) ReachNavPoint(index, 0);
}

void DrawNavComputer() {
    ClearVdu(VDU_RIGHT);
    PrintWrappedAt(&rightVduWindow, rightVduViewport.left, rightVduViewport.top, "COMP NAVIGATION",
                   TEXT_CENTRED);
    PrintText("\n\nDESTINATION\n  %s", GetNavPointName(cCurrentNavPoint));
    PrintText("\n\nRANGE\n  ");
    // Field 0 is bound right after the RANGE heading and filled last, so PrintNavRange can later
    // rewrite it without the rest of the page.
    BindCockpitField(0, &rightVduWindow);
    PrintText("\n\n(N)ew Objective");
    PrintNavRange();
}

void PrintNavRange() {
    char text[24];
    if (nNavRange < 1)
        std::snprintf(text, sizeof text, "CALCULATING");
    else
        std::snprintf(text, sizeof text, "%d km", int(nNavRange));
    PrintCockpitField(0, text);
    nShownNavRange = nNavRange;
}

void UpdateNavComputer() {
    // A lost group is replaced in this step; the new point's arrival is checked from the next step
    // on.
    if (IsNavPointGroupGone(cCurrentNavPoint)) {
        SelectNextNavPoint();
        InvalidateVdu(VDU_RIGHT);
    } else {
        CheckNavPointArrival(cCurrentNavPoint);
    }
    // The field is on the cockpit, drawn only in the front view.
    if (nShownNavRange != nNavRange && eViewMode == VIEW_FRONT) PrintNavRange();
}

void RemoveNavMarker() {
    if (nNavMarkerSlot != -1) RemoveObject(nNavMarkerSlot);
    // A slot of -1 means no marker, so a second call removes nothing.
    nNavMarkerSlot = -1;
}

void UpdateNavMarker() {
    // Bit 4 is masked out, so the front view counts with or without it.
    const int32_t view = eViewMode & ~int32_t(4);
    bool show = GetVduMode(VDU_RIGHT) == VDU_MODE_NAV_COMPUTER && nAutopilotState != 4 &&
                view == VIEW_FRONT && IsListedNavPoint(cCurrentNavPoint);
    if (coop_is_on() && coop_in_sim_step()) show = false;
    if (!show) {
        RemoveNavMarker();
        return;
    }
    // The slot is taken once and kept until the marker is removed; with no free slot the next call
    // tries again.
    if (nNavMarkerSlot == -1) {
        const int slot = AllocObjectSlot();
        if (slot == -1) return;
        nNavMarkerSlot = int16_t(slot);
        aeObjectClass[slot] = CLASS_BACKDROP;
        apObjectArt[slot] = pHudArt;
        asObjectSpriteFrame[slot] = NAV_MARKER_FRAME;
        acObjectOwner[slot] = -1;
        asObjectScreenScale[slot] = 256;
        asObjectScreenRoll[slot] = 0;
    }
    const int slot = nNavMarkerSlot;
    // Hidden first, so the early returns below leave the marker off the screen.
    asObjectScreenX[slot] = OFF_SCREEN;
    anObjectDistance[slot] = 0;
    FixedVector v, local;
    VecSub(aNavPoint[cCurrentNavPoint].position, aShipPosition[CAMERA_SLOT], v);
    const int32_t near_plane = int32_t(asObjectRadius[CAMERA_SLOT]) * 256;
    const int32_t length = VecLength(v);
    if (length <= near_plane) return;
    VecToShipFrame(v, local, CAMERA_SLOT);
    // The cosine test also refuses a z of 0 or less, which keeps the divisions below valid.
    if (local.z < near_plane || FixedDiv(local.z, length) < NAV_MARKER_CONE) return;
    // The focal length is half the view width: in a view 320 wide it is 160, and a point with x at
    // half of z lands 80 pixels from the centre.
    const int32_t focal = int32_t(nViewWidth / 2) * 256;
    asObjectScreenX[slot] = int16_t(FixedDiv(FixedMul(focal, local.x), local.z) >> 8);
    asObjectScreenY[slot] = int16_t(FixedDiv(FixedMul(focal, local.y), local.z) >> 8);
    // A fixed distance, whatever the true range to the nav point.
    anObjectDistance[slot] = NAV_MARKER_DISTANCE;
}

// The selection and the marker slot keep their values.
void ResetNavComputerState() {
    nNavRange = 0;
    nShownNavRange = 40000;
    std::snprintf(szNavWaitText, sizeof szNavWaitText, "Wait for ??????????????????");
}
