// The demo's nav map: the mission's nav points, ship groups and asteroid and mine fields laid
// out in a screen box with label rows that do not overlap. The in-flight computer's map shows
// the player too; the carrier's briefing map does not. The layout reads the first game's nav
// tables and writes the positions of ship-bound nav points back into them, so the nav readouts
// that follow use the positions the map shows.
#pragma once

#include "flight/fixed_math.h"
#include "nebulon/nbl_font.h"

#include <cstdint>

constexpr int NBL_NAV_NAME_BYTES = 32;
// 16 mission nav points with 10 field references each, 16 nav points and the player.
constexpr int NBL_NAV_MAP_ENTRIES = 177;
constexpr int NBL_NAV_LABEL_ROWS = 17;

// Icon kinds (nav points carry their kind capped at 2).
enum : int32_t {
    NBL_NAV_ICON_POINT = 0,
    NBL_NAV_ICON_GROUP = 1,
    NBL_NAV_ICON_CAPITAL = 2, // ship groups of kinds 2..4, and the player
    NBL_NAV_ICON_ASTEROIDS = 3,
    NBL_NAV_ICON_MINES = 4,
    NBL_NAV_ICON_KINDS = 5,
};

// Palette indices of the map.
enum : int32_t {
    NBL_NAV_COLOUR_ASTEROIDS = 245,
    NBL_NAV_COLOUR_MINES = 246,
    NBL_NAV_COLOUR_VISITED = 248, // also the player
    NBL_NAV_COLOUR_UNVISITED = 249,
    NBL_NAV_COLOUR_GROUP = 250,
    NBL_NAV_COLOUR_KIND4 = 251,
    NBL_NAV_COLOUR_CAPITAL = 252,
};

struct NavMapEntry {
    FixedVector position{}; // 8.8 world units
    int32_t screen_x = 0, screen_y = 0;
    int32_t label_x = 0, label_y = 0;
    char name[NBL_NAV_NAME_BYTES] = {};
    int32_t icon = 0;
    int32_t colour = 0;
    int32_t nav = -1; // the aNavPoint index; -1 for fields and the player
};

struct NavMapLayout {
    NavMapEntry entries[NBL_NAV_MAP_ENTRIES];
    int32_t count = 0;
    // Whole units (the 8.8 components shifted right by 8).
    int32_t min_x = 0, max_x = 0, min_z = 0, max_z = 0;
};

// The screen box of one form of the map.
struct NavMapBox {
    int32_t x0, y0, width, height, shift_x, shift_y;
};
NavMapBox nbl_nav_map_box(int with_player);

// A ship-bound nav point moves to its ship while the ship flies in one of the first ten slots
// (the layout does this first: it changes the flight's nav list).
void nbl_follow_nav_ships();
// Clears the layout and fills it from the game's nav tables; `font` measures the labels (null:
// labels of no width). With the player it is the computer's map, else the briefing map's.
void nbl_layout_nav_map(NavMapLayout* layout, const NblFont* font, int with_player);
