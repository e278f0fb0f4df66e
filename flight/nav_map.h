// The nav maps: the in-flight map of the mission's nav points and the briefing's map.
//
// The map is drawn on the scene buffer (sceneViewport, 260 x 156 while a map shows): the map
// picture at 1,1-153,138 with the points, fields and labels clipped to 2,2-152,137, the text
// column at 155,2-259,155. Map units are a world position's (x / 100) >> 8 and (z / 100) >> 8;
// once fitted, a map point (x, y) lies on the canvas at ((x - centre x) / scale + 75,
// (centre y - y) / scale + 67), north up.
//
// Game thread only.
#pragma once

#include "engine/text.h"
#include "flight/mission.h"

#include <cstdint>

struct Shape;
struct Viewport;

// The map shows its scaled view.
extern int32_t bMapScaled;
// 1 while the in-flight nav map runs; the cockpit message line takes no new messages then.
extern int32_t bNavMapOpen;

// The fit: bounds and centre in map units, and map units per pixel.
extern int16_t sMapMinX, sMapMinY, sMapMaxX, sMapMaxY;
extern int16_t sMapCentreX, sMapCentreY;
extern int16_t nMapScale;

// Placed labels (top-left on the canvas, 4 pixels a character plus 2 wide, 6 high) and the
// rectangles already taken by markers and labels (inclusive).
constexpr int MAP_LABELS = 20;
constexpr int MAP_RESERVED_RECTS = 21;
struct MapLabel {
    int16_t x, y;
    int16_t colour;
    const char* text;
};
struct MapRect {
    int16_t left, top, right, bottom;
};
extern MapLabel aMapLabel[MAP_LABELS];
extern int16_t nMapLabelCount;
extern MapRect aMapReserved[MAP_RESERVED_RECTS];
extern int16_t nMapReservedCount;
// Per nav point, the label that names it; -1 none.
extern int16_t anMapLabelOf[NAV_POINT_ENTRIES];

// The windows on the canvas: labels (font 2) and the text column, location and clock (font 1).
extern TextWindow navMapWindow;
extern TextWindow navTextWindow;
// The map picture (data file 8, entry 2) while a map shows.
extern const Shape* pNavMapArt;

constexpr int NAV_ART_FILE = 8;
constexpr int NAV_SCAN_FRAME_ENTRY = 1;
constexpr int NAV_MAP_ART_ENTRY = 2;

// The in-flight nav map, until a key, a click or Escape (the nav computer page's key).
void RunNavScan();
// The briefing's nav map of the mission loaded; 1 when the scene buffer could be made again.
int ShowBriefingNavMap();

// Off, positions come out in map units; on, as canvas pixels of the last fit.
void SetMapScaled(int on);
void WorldToMap(int16_t* x, int16_t* y, int32_t world_x, int32_t world_z);
// A map point as a canvas pixel of the last fit.
void ScaleMapPoint(int16_t* x, int16_t* y, int map_x, int map_y);
// Bounds, centre and scale over the nav points (a flying group at its ship) and the player.
void FitNavMap();
// A world length (whole units) in pixels of the last fit.
int ScaleMapLength(int32_t length);
// The point's objective text without a leading '?' ("" outside the list).
const char* GetNavPointNote(int index);
// The name of a mission type by goal code; "err" for codes without one.
const char* GetMissionTypeName(int32_t goal);

// Sets the current text window's colour and justification, formats into its pending line and
// prints it word-wrapped.
void PrintMapTextArgs(int justification, int colour, const char* format, TextArgList args);
template <class... A>
void PrintMapText(int justification, int colour, const char* format, const A&... args) {
    const TextArg list[] = {TextArg(args)..., TextArg()};
    PrintMapTextArgs(justification, colour, format, TextArgList{list, int(sizeof...(A))});
}

// Places a label near (x, y) where it covers no taken rectangle: its index, or -1 when the
// table is full or no place was found (such a label is not drawn).
int AddMapLabel(int x, int y, int colour, const char* text);
// Takes a rectangle; ignored once the table is full.
void ReserveMapRect(int left, int top, int right, int bottom);
// The map on the canvas: picture, fields, points, labels; with_player the player's mark too.
void DrawNavMap(int with_player);
// The whole canvas (text column and map), copied to the screen and presented.
void DrawNavMapPage(const char* title, int in_flight);
// The player's mark at its fitted position plus the top-left of the viewport's clip.
void DrawPlayerOnMap(const Viewport* viewport, int colour, int reserve);
// Selects the first order position whose point lies under the screen pointer (x, y) of the
// nav scan (near its marker or inside its label), unless the current point lies under it. 1
// when another was selected.
int PickNavPointAt(int x, int y);

// Every global of this module back to its start value (for tests that run one after another).
void ResetNavMapState();
