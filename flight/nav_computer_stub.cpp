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
void UpdateNavMarker() {
    standin_note("UpdateNavMarker");
}
