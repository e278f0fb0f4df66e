/*
 * Builds the nav map by gathering entries in world units and then fitting them to a screen box.
 * nbl_layout_nav_map first moves ship-bound nav points to their ships, then takes the extents,
 * adds fields, nav points and, for the computer's map, the player, and calls Place last, because
 * the scale needs the final extents. Entry order matters: earlier entries get first choice of
 * label rows. The shared state is the game's global nav and ship tables, and aNavPoint is written
 * as well as read.
 */
#include "nebulon/nbl_navmap.h"

#include "flight/ai_ship_state.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"

#include <algorithm>
#include <cstdio>

namespace {

// Keeps the scale well above zero even when all points coincide: a span of 0 in the 138-high box
// gives 10000 / 138 = 72 units per pixel.
constexpr int32_t kRangeMargin = 10000; // whole units added to each span

// Clamped to the table's size, so loops over aNavPoint stay in bounds whatever the global count
// says.
int NavCount() {
    return std::clamp<int>(cNavPointCount, 0, NAV_POINT_ENTRIES);
}

// Drops the 8 fraction bits, rounding down: 384 gives 1 and -1 gives -1.
int32_t Whole(int32_t fixed) {
    return fixed >> 8;
}

void Extend(NavMapLayout* l, const FixedVector& p) {
    l->min_x = std::min(l->min_x, Whole(p.x));
    l->max_x = std::max(l->max_x, Whole(p.x));
    l->min_z = std::min(l->min_z, Whole(p.z));
    l->max_z = std::max(l->max_z, Whole(p.z));
}

// The next entry, or null when the table is full (it holds every entry a mission can give).
NavMapEntry* Add(NavMapLayout* l, const FixedVector& position, int32_t icon, int32_t colour,
                 const char* name, int32_t nav) {
    if (l->count >= NBL_NAV_MAP_ENTRIES) return nullptr;
    NavMapEntry& e = l->entries[l->count++];
    e = NavMapEntry{};
    e.position = position;
    e.icon = icon;
    e.colour = colour;
    e.nav = nav;
    std::snprintf(e.name, sizeof e.name, "%s", name ? name : "");
    return &e;
}

bool IsMissionShip(int ref) {
    return ref >= 0 && ref < MISSION_SHIPS;
}

} // namespace

void nbl_follow_nav_ships() {
    for (int i = 0; i < NavCount(); ++i) {
        if (!IsShipNavPoint(i) || !IsMissionShip(aNavPoint[i].reference)) continue;
        const int slot = FindSlotOfMissionShip(aNavPoint[i].reference);
        // With any other slot the point keeps the position it already had.
        if (slot >= 0 && slot <= 9) aNavPoint[i].position = aShipPosition[slot];
    }
}

namespace {

// The mission list ends at the first nav point of type 0. A field's position is its nav point's
// plus the ship record's offset, and it widens the extents only if it got an entry.
void AddFields(NavMapLayout* l) {
    for (int i = 0; i < MISSION_NAV_POINTS; ++i) {
        const MissionNavPoint& nav = aMissionNavPoint[i];
        if (nav.type == 0) break;
        for (int16_t ref : nav.ships) {
            if (!IsMissionShip(ref)) continue;
            const int32_t type = aMissionShip[ref].type;
            if (type != TYPE_ASTEROID_FIELD && type != TYPE_MINE_FIELD) continue;
            FixedVector at;
            VecAdd(nav.position, aMissionShip[ref].offset, at);
            const bool rocks = type == TYPE_ASTEROID_FIELD;
            if (Add(l, at, rocks ? NBL_NAV_ICON_ASTEROIDS : NBL_NAV_ICON_MINES,
                    rocks ? NBL_NAV_COLOUR_ASTEROIDS : NBL_NAV_COLOUR_MINES,
                    rocks ? "Asteroids" : "Mines", -1))
                Extend(l, at);
        }
    }
}

int32_t NavColour(int index, int32_t kind) {
    switch (kind) {
    case 0:
        return IsNavPointVisited(index) ? NBL_NAV_COLOUR_VISITED : NBL_NAV_COLOUR_UNVISITED;
    case 1:
        return NBL_NAV_COLOUR_GROUP;
    case 4:
        return NBL_NAV_COLOUR_KIND4;
    default:
        return NBL_NAV_COLOUR_CAPITAL;
    }
}

// The nav points shown; a ship group's point moves to where its mission placed the group.
void AddNavPoints(NavMapLayout* l) {
    for (int i = 0; i < NavCount(); ++i) {
        // A reference, so a moved position lands in the game's table and not in a copy.
        NavPoint& point = aNavPoint[i];
        if (point.kind < 0 || point.kind > 4 || IsNavPointSkipped(i)) continue;
        const bool bound = IsShipNavPoint(i) != 0;
        if (bound && IsNavPointGroupGone(i)) continue;
        if (bound && IsMissionShip(point.reference)) {
            const int nav = FindMissionNavPointOfShip(point.reference);
            if (nav >= 0 && nav < MISSION_NAV_RECORDS)
                VecAdd(aMissionNavPoint[nav].position, aMissionShip[point.reference].offset,
                       point.position);
        }
        // Kinds 2 to 4 share one icon, but NavColour gets the uncapped kind, so kind 4 keeps its
        // own colour.
        Add(l, point.position, std::min<int32_t>(point.kind, NBL_NAV_ICON_CAPITAL),
            NavColour(i, point.kind), point.name, i);
    }
}

void Place(NavMapLayout* l, const NblFont* font, const NavMapBox& box) {
    const int64_t centre_x = box.x0 + box.shift_x + box.width / 2;
    const int64_t centre_y = box.y0 + box.height / 2 + box.shift_y;
    const int64_t right = box.x0 + box.shift_x + box.width;
    const int64_t range_x = int64_t(l->max_x) - l->min_x + kRangeMargin;
    const int64_t range_z = int64_t(l->max_z) - l->min_z + kRangeMargin;
    // Whole units per pixel, one scale for both axes; the larger need wins so that the longer span
    // decides.
    int64_t scale = std::max(range_z / box.height, range_x / box.width);
    if (scale < 2) scale = 1;
    const int32_t row_height = box.height / NBL_NAV_LABEL_ROWS + 1;
    bool taken[NBL_NAV_LABEL_ROWS] = {};
    for (int i = 0; i < l->count; ++i) {
        NavMapEntry& e = l->entries[i];
        const int64_t x = Whole(e.position.x), z = Whole(e.position.z);
        e.screen_x = int32_t(centre_x + (x - l->min_x - range_x / 2) / scale);
        // Screen y grows downwards, so z is subtracted and a larger z appears higher up.
        e.screen_y = int32_t(centre_y - (z + range_z / 2 - l->max_z) / scale);
        // Rows count from y0 without shift_y. In the briefing box rows are 124 / 17 + 1 = 8 pixels
        // high, so screen_y 180 gives (180 - 20) / 8 = 20, clamped to row 16.
        const int64_t w = (int64_t(e.screen_y) - box.y0) / row_height;
        int row = int(std::clamp<int64_t>(w, 0, NBL_NAV_LABEL_ROWS - 1));
        if (taken[row]) {
            // Tries one row down, one up, two down, two up. The tests on w keep each tried row
            // within 0..16; if none is free the label stays in its first row.
            const struct {
                bool allowed;
                int row;
            } near[] = {
                {w <= 15, row + 1}, {w >= 1, row - 1}, {w <= 14, row + 2}, {w >= 2, row - 2}};
            for (const auto& n : near)
                if (n.allowed && !taken[n.row]) {
                    row = n.row;
                    break;
                }
        }
        taken[row] = true;
        const int64_t width = font ? nbl_text_width(font, e.name) : 0;
        // Moves a long label left so that its text ends before the box's right edge.
        e.label_x = int32_t(std::min<int64_t>(e.screen_x, right - width) - 1);
        e.label_y = row * row_height + box.y0 + 8;
    }
}

} // namespace

NavMapBox nbl_nav_map_box(int with_player) {
    if (with_player) return {41, 43, 137, 138, 0, 0};
    return {40, 20, 125, 124, 54, 45};
}

void nbl_layout_nav_map(NavMapLayout* layout, const NblFont* font, int with_player) {
    NavMapLayout& l = *layout;
    l.count = 0;
    nbl_follow_nav_ships();
    // The extents start from a real position; starting from zero would pull the world origin into
    // the map.
    const FixedVector& first = NavCount() > 0 ? aNavPoint[0].position : aShipPosition[0];
    l.min_x = l.max_x = Whole(first.x);
    l.min_z = l.max_z = Whole(first.z);
    Extend(&l, aShipPosition[0]);
    // Nav points that AddNavPoints later hides still count towards the scale.
    for (int i = 0; i < NavCount(); ++i)
        Extend(&l, aNavPoint[i].position);
    AddFields(&l);
    AddNavPoints(&l);
    if (with_player)
        Add(&l, aShipPosition[0], NBL_NAV_ICON_CAPITAL, NBL_NAV_COLOUR_VISITED, szSectorName, -1);
    Place(&l, font, nbl_nav_map_box(with_player));
}
