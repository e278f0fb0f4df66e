#include "flight/nav_computer.h"

#include "flight/ai_ship_state.h"
#include "flight/mission.h"
#include "flight/objects.h"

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

int IsNavPointSkipped(int index) {
    const NavPoint& point = aNavPoint[index];
    if ((point.name && point.name[0] == '.') || (point.text && point.text[0] == '.')) return 1;
    if (point.kind >= 1 && point.kind <= 4 && point.reference >= 0 &&
        aMissionShip[point.reference].state != 0)
        return 1;
    return 0;
}

int RefreshNavPointPosition(int index) {
    NavPoint& point = aNavPoint[index];
    if (point.kind < 1 || point.kind > 4) return -1;
    FixedVector position;
    if (!GetMissionShipPosition(point.reference, position)) return 0;
    point.position = position;
    return 1;
}

int SelectNavPoint(int order) {
    if (order < 0) {
        order = 0;
        while (order + 1 < NAV_POINT_ENTRIES && acNavOrder[order + 1] != NAV_ORDER_END)
            ++order;
    }
    if (order > cNavPointCount || order >= NAV_POINT_ENTRIES || acNavOrder[order] == NAV_ORDER_END)
        order = 0;
    cNavOrderPos = int8_t(order);
    uint8_t index = acNavOrder[order];
    if (index == NAV_ORDER_END || IsNavPointSkipped(index)) return 0;
    cCurrentNavPoint = int8_t(index);
    aeShipObjective[0] = aNavPoint[index].kind;
    UpdateNavBearing(0);
    return 1;
}
