// Stand-ins for the nav computer's page, arrival and marker: a nav point reached is only marked
// visited, the next point is the next in nav order, and no marker is placed.
#include "flight/nav_computer.h"

#include "flight/mission.h"
#include "platform/standin_log.h"

// Only the position is brought up to date; the range is not measured.
void UpdateNavBearing(int) {
    standin_note("UpdateNavBearing");
    RefreshNavPointPosition(cCurrentNavPoint);
}
void ReachNavPoint(int index, int) {
    standin_note("ReachNavPoint");
    SetNavPointFlags(index, NAV_FLAG_VISITED);
}
void AdvanceNavPoint() {
    standin_note("AdvanceNavPoint");
    if (cNavOrderPos + 1 < NAV_POINT_ENTRIES && acNavOrder[cNavOrderPos + 1] != NAV_ORDER_END)
        SelectNavPoint(cNavOrderPos + 1);
}
// Only the point's position is brought up to date.
void CheckNavPointArrival(int index) {
    standin_note("CheckNavPointArrival");
    RefreshNavPointPosition(index);
}
void DrawNavComputer() {
    standin_note("DrawNavComputer");
}
void UpdateNavComputer() {
    standin_note("UpdateNavComputer");
}
void UpdateNavMarker() {
    standin_note("UpdateNavMarker");
}
