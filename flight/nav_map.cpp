/*
 * Draws a map of the mission's nav points with a column of text beside it, as a still briefing
 * page or as a scan in flight where the player picks the current point. OpenCanvas turns
 * sceneViewport into a small canvas, DrawNavMapPage paints it and copies it to dibViewport, and
 * CloseCanvas must follow to give the record back. Within a page, FitNavMap sets centre and scale
 * before anything is placed, and markers and labels reserve rectangles so that later labels avoid
 * them. The scan loop finds the point under the pointer from the positions the last drawing left
 * behind, and draws the page again when cNavOrderPos changes.
 */
#include "flight/nav_map.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/pointer.h"
#include "engine/shape.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/flight_loop.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/views.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/xt_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

int32_t bMapScaled = 0;
int32_t bNavMapOpen = 0;
// Bounds and centre are in raw map units, one for 100 whole world units, before any scaling to
// pixels.
int16_t sMapMinX = 0, sMapMinY = 0, sMapMaxX = 0, sMapMaxY = 0;
int16_t sMapCentreX = 0, sMapCentreY = 0;
// Raw map units to one canvas pixel; ScaleMapPoint reads 0 as 100.
int16_t nMapScale = 100;
// Labels hold the text's pointer, not a copy, so a text must last as long as its label can be
// printed or picked.
MapLabel aMapLabel[MAP_LABELS];
int16_t nMapLabelCount = 0;
MapRect aMapReserved[MAP_RESERVED_RECTS];
int16_t nMapReservedCount = 0;
// From nav point index to entry of aMapLabel, -1 for none; points of one group share an entry.
int16_t anMapLabelOf[NAV_POINT_ENTRIES];
TextWindow navMapWindow = {};
TextWindow navTextWindow = {};
const Shape* pNavMapArt = nullptr;

namespace {

// The canvas and its areas.
constexpr int CANVAS_RIGHT = 259, CANVAS_BOTTOM = 155;
constexpr int MAP_LEFT = 1, MAP_TOP = 1, MAP_RIGHT = 153, MAP_BOTTOM = 138;
constexpr int MAP_CLIP_LEFT = 2, MAP_CLIP_TOP = 2, MAP_CLIP_RIGHT = 152, MAP_CLIP_BOTTOM = 137;
constexpr int COLUMN_LEFT = 155, COLUMN_TOP = 2;
// Half of the spans below, rounded down: the middle of the map area in canvas pixels.
constexpr int MAP_CENTRE_X = 75, MAP_CENTRE_Y = 67;
constexpr int MAP_SPAN_X = 150, MAP_SPAN_Y = 135;
constexpr int16_t DEFAULT_SCALE = 100;

// Where the scan puts the canvas on the screen, and the pointer's box.
constexpr int SCAN_LEFT = 30, SCAN_TOP = 22, SCAN_RIGHT = 289, SCAN_BOTTOM = 177;
// The scan's corner plus the map's clip edges: 30 + 2 and 22 + 2 here, 30 + 152 and 22 + 137 for
// the pointer's far corner.
constexpr int SCAN_MAP_LEFT = 32, SCAN_MAP_TOP = 24;
constexpr int POINTER_RIGHT = 182, POINTER_BOTTOM = 159;
constexpr int PICK_DISTANCE = 6;
constexpr int BRIEFING_SCREEN_TOP = 4;

constexpr int LABEL_HEIGHT = 6;
constexpr int LABEL_PASSES = 13;

constexpr int FONT_LABELS = 2;
constexpr int FONT_TEXT = 1;
constexpr int TEXT_LEFT = 0;

constexpr int COLOUR_TEXT = 5;       // the windows' colour
constexpr int COLOUR_PAGE = 11;      // the column's text
constexpr int COLOUR_CURRENT = 2;    // the current point's label, the flight-path lines
constexpr int COLOUR_PLAYER = 0;     // the player's mark
constexpr int COLOUR_PLAYER_DIM = 8; // its other blink
constexpr int COLOUR_CALL_SIGN = 9;  // the player's label
constexpr int COLOUR_MINES = 3;
constexpr int COLOUR_ASTEROIDS = 13;

constexpr int32_t TYPE_ASTEROID_FIELD = 22;
constexpr int32_t TYPE_MINE_FIELD = 23;
constexpr int32_t FIELD_RADIUS_BASE = 3000; // a field record's speed is its radius less this

constexpr int SOUND_MAP = 25;
constexpr int DONE_WAIT_TICKS = 20;

constexpr const char* kSectorLine = "Zorva XR-231.3";
constexpr const char* kMissionTypes[] = {"Patrol",  "Escort", "Strike",   "Defend",
                                         "Wingman", "Flee",   "Goto Warp"};

enum MarkerStyle { MARKER_SQUARE, MARKER_TRIANGLE, MARKER_CROSS, MARKER_CIRCLE };
struct MarkerKind {
    MarkerStyle style;
    int size;
    int dot;    // entry of acColorIndex, -1 palette colour 0
    int marker; // entry of acColorIndex
    int label;
};
// The row is the nav point's kind, 0 to 4, so a new kind needs a row here or DrawNavPoints leaves
// it out.
constexpr MarkerKind kMarkers[] = {
    {MARKER_SQUARE, 2, 5, 11, 11},  {MARKER_TRIANGLE, 2, -1, 0, 11}, {MARKER_CROSS, 2, 10, 10, 11},
    {MARKER_CIRCLE, 3, 10, 11, 11}, {MARKER_CIRCLE, 3, 3, 3, 11},
};

char g_text_buffer[256];
char g_label_buffer[64];

int Colour(int entry) {
    return entry < 0 ? 0 : acColorIndex[entry];
}

bool IsListedPoint(int index) {
    return index >= 0 && index < cNavPointCount && index < NAV_POINT_ENTRIES;
}
bool IsGroupKind(int32_t kind) {
    return kind >= 1 && kind <= 4;
}
bool IsMissionShipRef(int v) {
    return v >= 0 && v < MISSION_SHIPS;
}

// The game's 16-bit narrowing and arithmetic shift.
int16_t LowWord(int32_t v) {
    // Keeps the low 16 bits, so 70000 becomes 4464.
    return int16_t(uint16_t(uint32_t(v)));
}
int32_t ShiftDown(int32_t v, int n) {
    // Shifts the complement of a negative value, which rounds down without relying on how the
    // compiler shifts negatives: -257 by 8 gives -2.
    return v < 0 ? ~(~v >> n) : v >> n;
}

// The division by 100 comes before the 8 fraction bits are dropped: 2560000, which is 10000 whole
// units, becomes 25600 and then 100.
void RawMapPoint(int16_t* x, int16_t* y, int32_t world_x, int32_t world_z) {
    *x = LowWord(ShiftDown(world_x / 100, 8));
    *y = LowWord(ShiftDown(world_z / 100, 8));
}

void Grow(int16_t x, int16_t y) {
    sMapMinX = std::min(sMapMinX, x);
    sMapMaxX = std::max(sMapMaxX, x);
    sMapMinY = std::min(sMapMinY, y);
    sMapMaxY = std::max(sMapMaxY, y);
}

// Uses the map_x and map_y stored by FitNavMap, so it is right only after a fit.
void ScaledNavPoint(int index, int16_t* x, int16_t* y) {
    ScaleMapPoint(x, y, aNavPoint[index].map_x, aNavPoint[index].map_y);
}

// Edges are inclusive: rectangles that share one row or column of pixels overlap.
bool Overlaps(int left, int top, int right, int bottom, const MapRect& r) {
    return !(right < r.left || left > r.right || bottom < r.top || top > r.bottom);
}

// The limits are strict: a label 22 wide may start at 127 at most, since 128 + 22 reaches 150.
bool InsideMap(int left, int top, int width) {
    return left > 0 && top > 0 && left + width < MAP_SPAN_X && top + LABEL_HEIGHT < MAP_SPAN_Y;
}

bool IsFree(int left, int top, int width) {
    const int right = left + width - 1, bottom = top + LABEL_HEIGHT - 1;
    for (int i = 0; i < nMapReservedCount; ++i)
        if (Overlaps(left, top, right, bottom, aMapReserved[i])) return false;
    return true;
}

// Draws centred on (x, y), with s as the half size; size 0 is a block of two by two pixels
// instead.
void DrawMarker(const Viewport* v, MarkerStyle style, int x, int y, int s, int colour,
                int reserve) {
    switch (style) {
    case MARKER_SQUARE:
        if (s == 0) {
            PlotPixel(v, x, y, colour);
            PlotPixel(v, x + 1, y, colour);
            PlotPixel(v, x, y + 1, colour);
            PlotPixel(v, x + 1, y + 1, colour);
        } else {
            DrawBox(v, x - s, y - s, x + s, y + s, colour);
        }
        break;
    case MARKER_CIRCLE:
        // The height is cut to seven eighths in whole numbers: a size of 3 gives 2.
        DrawEllipse(v, x, y, s, s * 7 / 8, colour);
        break;
    case MARKER_TRIANGLE:
        DrawLine(v, x, y - s, x + s, y + s, colour);
        DrawLine(v, x + s, y + s, x - s, y + s, colour);
        DrawLine(v, x - s, y + s, x, y - s, colour);
        break;
    case MARKER_CROSS:
        DrawLine(v, x - s, y - s, x + s, y + s, colour);
        DrawLine(v, x - s, y + s, x + s, y - s, colour);
        break;
    }
    // Large markers reserve nothing, so a wide field circle does not drive labels away from the
    // points inside it.
    if (reserve && s < 5) ReserveMapRect(x - s, y - s, x + s, y + s);
}

// The goal code of the player's mission ship; -1 when the header names none.
int32_t PlayerMissionGoal() {
    const int ship = asMissionHeader[HEADER_PLAYER_SHIP];
    return IsMissionShipRef(ship) ? aMissionShip[ship].goal : -1;
}

// Gives nullptr without a lookup, on a failed lookup or for an empty call sign; DrawNavMap then
// leaves the label out.
const char* PlayerCallSign() {
    CommsPilot player{};
    if (!pfnGetCommsPilot || !pfnGetCommsPilot(COMMS_PLAYER_PILOT, &player)) return nullptr;
    return player.call_sign && player.call_sign[0] ? player.call_sign : nullptr;
}

void DrawFields() {
    const Viewport* canvas = &sceneViewport;
    for (const MissionNavPoint& nav : aMissionNavPoint) {
        // The first nav point of type 0 ends the table.
        if (nav.type == 0) break;
        for (int16_t ref : nav.ships) {
            if (!IsMissionShipRef(ref)) continue;
            const MissionShip& ship = aMissionShip[ref];
            int entry;
            const char* name;
            if (ship.type == TYPE_MINE_FIELD) {
                entry = COLOUR_MINES;
                name = "Mines";
            } else if (ship.type == TYPE_ASTEROID_FIELD) {
                entry = COLOUR_ASTEROIDS;
                name = "Asteroids";
            } else {
                continue;
            }
            FixedVector centre;
            // A field lies at its nav point's position plus its own offset.
            VecAdd(nav.position, ship.offset, centre);
            int16_t x, y;
            WorldToMap(&x, &y, centre.x, centre.z);
            // With a speed of 2000 and a scale of 10, the radius is 5000 / 1000, or 5 pixels.
            const int radius = ScaleMapLength(int32_t(ship.speed) + FIELD_RADIUS_BASE);
            DrawMarker(canvas, MARKER_CIRCLE, x, y, radius, Colour(entry), 1);
            AddMapLabel(x, y, Colour(entry), name);
        }
    }
}

// The earlier point drawn for the same group or mission nav point, or -1.
int EarlierOfGroup(int index, const bool* drawn) {
    const NavPoint& point = aNavPoint[index];
    for (int j = 0; j < index; ++j) {
        if (!drawn[j]) continue;
        const NavPoint& other = aNavPoint[j];
        // The same reference number can mean a mission ship or a mission nav point, so the two
        // points must also agree on being a group.
        if (other.reference == point.reference &&
            IsGroupKind(other.kind) == IsGroupKind(point.kind))
            return j;
    }
    return -1;
}

void DrawNavPoints() {
    const Viewport* canvas = &sceneViewport;
    bool drawn[NAV_POINT_ENTRIES] = {};
    for (int i = 0; i < cNavPointCount && i < NAV_POINT_ENTRIES; ++i) {
        const NavPoint& point = aNavPoint[i];
        // Groups with a state other than 0, or whose objective is done, leave the map.
        if (IsGroupKind(point.kind) && IsMissionShipRef(point.reference) &&
            (aMissionShip[point.reference].state != 0 || IsNavPointDone(i)))
            continue;
        if (IsNavPointSkipped(i)) continue;
        // The kind indexes kMarkers below, so one outside the table is passed over.
        if (point.kind < 0 || point.kind >= int32_t(std::size(kMarkers))) continue;
        const MarkerKind& kind = kMarkers[point.kind];
        int16_t x, y;
        ScaledNavPoint(i, &x, &y);
        // The dot in the middle marks a point not yet visited.
        if (!IsNavPointVisited(i)) PlotPixel(canvas, x, y, Colour(kind.dot));
        DrawMarker(canvas, kind.style, x, y, kind.size, Colour(kind.marker), 1);
        // Set only for points that reach the drawing, so a point left out cannot lend its missing
        // label to a later one.
        drawn[i] = true;
        const int earlier = EarlierOfGroup(i, drawn);
        // A second point of the same group gets its marker but shares the first one's label, so
        // the name is printed once and picking by label works for both.
        if (earlier >= 0) {
            anMapLabelOf[i] = anMapLabelOf[earlier];
            continue;
        }
        const int colour = Colour(i == cCurrentNavPoint ? COLOUR_CURRENT : kind.label);
        anMapLabelOf[i] = int16_t(AddMapLabel(x, y, colour, GetNavPointName(i)));
    }
}

void DrawFlightPathLabels() {
    int first = -1;
    for (int i = 0; i < cNavPointCount && i < NAV_POINT_ENTRIES; ++i)
        if (!IsNavPointVisited(i) && !IsNavPointSkipped(i)) {
            first = i;
            break;
        }
    navTextWindow.x = COLUMN_LEFT;
    navTextWindow.y = 120;
    if (first == cNavOrderPos)
        PrintMapText(TEXT_LEFT, Colour(COLOUR_CURRENT), "MISSION FLIGHT PATH\n");
    if (cNavPointCount - 1 == cNavOrderPos)
        PrintMapText(TEXT_LEFT, Colour(COLOUR_CURRENT), "HOME BASE\n");
}

// Gives both windows a text buffer, which PrintMapTextArgs formats into and prints from, so this
// must run before the column or the labels are printed.
void SetUpWindows() {
    SetWindowFont(&navMapWindow, FONT_LABELS, Colour(COLOUR_TEXT), TEXT_UNPAINTED);
    navMapWindow.justification = TEXT_LEFT;
    SetWindowBuffer(&navMapWindow, g_label_buffer, sizeof g_label_buffer);
    SetWindowFont(&navTextWindow, FONT_TEXT, Colour(COLOUR_TEXT), 0);
    navTextWindow.justification = TEXT_LEFT;
    SetWindowBuffer(&navTextWindow, g_text_buffer, sizeof g_text_buffer);
    navMapWindow.viewport = &sceneViewport;
    navTextWindow.viewport = &sceneViewport;
}

// The canvas for a map: the scene buffer's record is kept and its pixels made anew for the
// canvas; the map picture loaded; the groups' positions taken.
Viewport g_kept_canvas = {};

void OpenCanvas() {
    // Copied before the pixels are freed, since the record is what CloseCanvas puts back. There is
    // one place to keep it, so open and close must pair and cannot nest.
    g_kept_canvas = sceneViewport;
    free_viewport(&sceneViewport);
    pNavMapArt =
        static_cast<const Shape*>(GetPacket(NAV_ART_FILE, NAV_MAP_ART_ENTRY, PACKET_MAY_FAIL));
    // The bounds come before the allocation, which is given no size of its own.
    SetViewportClip(&sceneViewport, 0, 0, CANVAS_RIGHT, CANVAS_BOTTOM);
    if (!alloc_viewport(&sceneViewport, 0, 0)) FatalOutOfMemory("VSCREEN");
    for (int i = 0; i < cNavPointCount && i < NAV_POINT_ENTRIES; ++i)
        RefreshNavPointPosition(i);
}

// Frees the canvas and the picture; the scene buffer's record comes back without pixels.
void CloseCanvas() {
    free_viewport(&sceneViewport);
    FreeMem(const_cast<Shape*>(pNavMapArt));
    pNavMapArt = nullptr;
    // The copied pointers name memory that OpenCanvas has freed, so they are cleared; the caller
    // allocates pixels again if it needs them.
    Viewport kept = g_kept_canvas;
    kept.pixels = nullptr;
    kept.owned_buffer = nullptr;
    kept.row_offsets = nullptr;
    sceneViewport = kept;
}

// Narrows the screen to the scan's box, 260 by 156 pixels like the canvas, so that the page's copy
// lands there, then opens it to the full frame again. The pointer is hidden meanwhile so the copy
// does not paint over it.
void DrawNavScan() {
    SetViewportClip(&dibViewport, SCAN_LEFT, SCAN_TOP, SCAN_RIGHT, SCAN_BOTTOM);
    HideMouse();
    DrawNavMapPage("ZevOro Nav Scan", 1);
    ShowMouse();
    SetViewportClip(&dibViewport, 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
}

// Prints clock[3] and clock[2] as two digits each, with a colon while clock[1] is odd and a space
// while it is even: 9 and 5 give 09:05 or 09 05.
void DrawNavClock(const Viewport* screen, const uint8_t clock[4]) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d%c%02d  ", int(clock[3]), (clock[1] & 1) ? ':' : ' ',
                  int(clock[2]));
    PrintText("%X%YStandard time %s", screen->left + 150, screen->top + 140, time);
}

// Adds the scan's corner to go from canvas to screen: (75, 67) becomes (105, 89).
void PointerOntoCurrentPoint() {
    if (!IsListedPoint(cCurrentNavPoint)) return;
    int16_t x, y;
    ScaledNavPoint(cCurrentNavPoint, &x, &y);
    SetPointerPos(x + SCAN_LEFT, y + SCAN_TOP);
}

// RunNavScan asks this first, because a scan with nothing to select just waits for a key.
bool HasUsablePoint() {
    for (int i = 0; i < cNavPointCount && i < NAV_POINT_ENTRIES; ++i)
        if (!IsNavPointSkipped(i)) return true;
    return false;
}

// The scan's loop; returns when a key, a click or Escape ends it.
void RunScanLoop(int8_t opened_at) {
    // The pointer's box is a local that mouseCursor points to, so RunNavScan must put the old
    // viewport back after this returns.
    Viewport pointer_view = dibViewport;
    SetViewportClip(&pointer_view, SCAN_MAP_LEFT, SCAN_MAP_TOP, POINTER_RIGHT, POINTER_BOTTOM);
    mouseCursor.viewport = &pointer_view;
    ShowMouse();
    PointerOntoCurrentPoint();
    int8_t drawn_at = cNavOrderPos;
    bool done = false;
    while (!done) {
        // Compares positions rather than watching for input, so a change by key or by pointer
        // leads to the same sound and redraw.
        if (cNavOrderPos != drawn_at) {
            PlaySoundEffect(SOUND_MAP, -1, 0);
            DrawNavScan();
            drawn_at = cNavOrderPos;
        }
        Viewport screen = dibViewport;
        // Starts at the map's clip corner, as DrawPlayerOnMap adds the viewport's left and top: a
        // map x of 75 lands at 107, where the canvas drawing (75 + 2, copied to 30) also puts it.
        SetViewportClip(&screen, SCAN_MAP_LEFT, SCAN_MAP_TOP, SCAN_RIGHT, SCAN_BOTTOM);
        ResetPointerFrame();
        uint8_t clock[4];
        GetClockTime(clock);
        // Asked before the poll, so an event that is already waiting is still handled before the
        // loop gives up.
        const bool input_can_come = InputCanCome();
        // The colour changes every 15 ticks: dim for ticks 0 to 14, bright for 15 to 29. Nothing
        // is reserved, as the labels are already placed.
        DrawPlayerOnMap(&screen, Colour((nTimerTicks / 15) & 1 ? COLOUR_PLAYER : COLOUR_PLAYER_DIM),
                        0);
        navTextWindow.viewport = &screen;
        SetTextWindow(&navTextWindow);
        DrawNavClock(&screen, clock);
        // The window must not keep pointing at screen, which ends with this turn of the loop.
        navTextWindow.viewport = &sceneViewport;

        EventRecord record{};
        const int type = PollEvent(&record);
        // With no event, no source of input and no Escape pending, the loop could not end by
        // itself.
        if (type == 0 && !input_can_come && !cEscapePressed) QuitForNoInput("Nav scan");
        if (type == GAME_EVENT_BUTTON_DOWN) {
            done = true;
        } else if (type == GAME_EVENT_KEY_DOWN) {
            const int key = record.data;
            if (key == XT_RETURN || key == XT_SPACE) {
                done = true;
            } else if (key == XT_N) {
                SelectNextNavPoint();
                // The pointer follows the new point; left where it was, the pick below could take
                // the selection back to the point under it.
                PointerOntoCurrentPoint();
            } else {
                MovePointerByKey(&record);
            }
        }
        // Runs after the input, also in the turn that ends the loop, so a click selects the point
        // under it.
        PickNavPointAt(mouseCursor.x, mouseCursor.y);
        DIBmarkDirty();
        DIBslamReal();
        // Comes last, so Escape also undoes a pick made in this same turn and restores the
        // position the scan opened with.
        if (cEscapePressed) {
            cEscapePressed = 0;
            SelectNavPoint(opened_at);
            done = true;
        }
    }
}

} // namespace

void SetMapScaled(int on) {
    bMapScaled = on;
}

// Map y grows upward and canvas y downward, hence the swapped subtraction. With centre 200 and
// scale 10, a map x of 500 gives 300 / 10 + 75 = 105.
void ScaleMapPoint(int16_t* x, int16_t* y, int map_x, int map_y) {
    const int scale = nMapScale ? nMapScale : DEFAULT_SCALE;
    *x = int16_t((map_x - sMapCentreX) / scale + MAP_CENTRE_X);
    *y = int16_t((sMapCentreY - map_y) / scale + MAP_CENTRE_Y);
}

// Gives raw map units while scaling is off and canvas pixels while it is on. The raw values are
// passed on by value, so the outputs can serve as inputs too.
void WorldToMap(int16_t* x, int16_t* y, int32_t world_x, int32_t world_z) {
    RawMapPoint(x, y, world_x, world_z);
    if (bMapScaled) ScaleMapPoint(x, y, *x, *y);
}

// Scaling is off while positions are measured and on when this returns, so later WorldToMap calls
// give pixels.
void FitNavMap() {
    SetMapScaled(0);
    int16_t player_x, player_y;
    WorldToMap(&player_x, &player_y, aShipPosition[0].x, aShipPosition[0].z);
    if (cNavPointCount > 0) {
        sMapMinX = sMapMaxX = aNavPoint[0].map_x;
        sMapMinY = sMapMaxY = aNavPoint[0].map_y;
    } else {
        sMapMinX = sMapMaxX = player_x;
        sMapMinY = sMapMaxY = player_y;
    }
    for (int i = 0; i < cNavPointCount && i < NAV_POINT_ENTRIES; ++i) {
        NavPoint& point = aNavPoint[i];
        if (IsGroupKind(point.kind) && IsMissionShipRef(point.reference)) {
            // A group with a ship in a slot is drawn where that ship is now; without one, the
            // stored position stands.
            const int slot = FindSlotOfMissionShip(point.reference);
            if (slot >= 0) point.position = aShipPosition[slot];
        }
        WorldToMap(&point.map_x, &point.map_y, point.position.x, point.position.z);
        Grow(point.map_x, point.map_y);
    }
    // The player widens the bounds like a nav point, so the ship is on the map too.
    Grow(player_x, player_y);
    // Taken in 32 bits, since the distance between two 16-bit bounds can pass the 16-bit range.
    const int32_t dx = int32_t(sMapMaxX) - sMapMinX, dy = int32_t(sMapMaxY) - sMapMinY;
    sMapCentreX = int16_t(sMapMinX + dx / 2);
    sMapCentreY = int16_t(sMapMinY + dy / 2);
    // Scales for one and a half times the spread, which leaves a margin: a dx of 3000 gives 4500 /
    // 150 = 30, so the points span 100 of the 150 pixels. The larger of the two scales fits both
    // directions.
    const int32_t scale = std::max((dx + dx / 2) / MAP_SPAN_X, (dy + dy / 2) / MAP_SPAN_Y);
    // A spread under 100 by 90 units rounds to 0, which cannot be divided by, so the default
    // stands in.
    nMapScale = scale == 0 ? DEFAULT_SCALE : int16_t(std::min<int32_t>(scale, INT16_MAX));
    SetMapScaled(1);
}

// Takes whole world units: with scaling off the result is in raw map units, with it on in pixels.
int ScaleMapLength(int32_t length) {
    const int32_t scale = bMapScaled && nMapScale ? nMapScale : 1;
    return int(length / (scale * 100));
}

// Drops the '?' mark that GetNavPointName reads, and returns the note whether or not the point is
// identified.
const char* GetNavPointNote(int index) {
    if (!IsListedPoint(index) || !aNavPoint[index].text) return "";
    const char* text = aNavPoint[index].text;
    return text[0] == '?' ? text + 1 : text;
}

const char* GetMissionTypeName(int32_t goal) {
    // Goal codes reach past the named ones (and below 0): those print as an error mark.
    if (goal < 0 || goal >= int32_t(std::size(kMissionTypes))) return "err";
    return kMissionTypes[goal];
}

// Formats into the current window's buffer, then prints the result wrapped from its start. The
// colour and justification stay set in the window afterwards.
void PrintMapTextArgs(int justification, int colour, const char* format, TextArgList args) {
    TextWindow* window = pCurrentTextWindow;
    if (!window) return;
    window->foreground = uint8_t(colour);
    window->justification = uint8_t(justification);
    PrintBufferedArgs(format, args);
    if (window->buffer_start) PrintWrapped(window->buffer_start);
}

// A full table drops the rectangle, and later labels may then cover that place.
void ReserveMapRect(int left, int top, int right, int bottom) {
    if (nMapReservedCount >= MAP_RESERVED_RECTS) return;
    aMapReserved[nMapReservedCount++] = {int16_t(left), int16_t(top), int16_t(right),
                                         int16_t(bottom)};
}

// Tries five places round the point: right, centred below, left, below from x, centred above. Each
// pass moves them one pixel farther out. "Mines" is 4 * 5 + 2 = 22 wide, so at (75, 67) the first
// try covers x 79 to 100 and y 67 to 72. Returns the label's index, or -1 when the table is full,
// the text is null or nothing fits.
int AddMapLabel(int x, int y, int colour, const char* text) {
    if (nMapLabelCount >= MAP_LABELS || !text) return -1;
    const int length = int(std::strlen(text));
    const int w = 4 * length + 2;
    for (int k = 0; k < LABEL_PASSES; ++k) {
        const int tries[5][2] = {
            {x + 4 + k, y}, {x - w / 2, y + 5 + k}, {x - 4 * length - 5 - k, y},
            {x, y + 5 + k}, {x - w / 2, y - 9 - k},
        };
        for (int t = 0; t < 5; ++t) {
            const int left = tries[t][0], top = tries[t][1];
            if (!InsideMap(left, top, w)) continue;
            // The last pass takes any place inside the map for its later tries.
            if (!IsFree(left, top, w) && !(k == LABEL_PASSES - 1 && t > 0)) continue;
            const int index = nMapLabelCount++;
            aMapLabel[index] = {int16_t(left), int16_t(top), int16_t(colour), text};
            // A label reserves its own place, so the order of the calls decides who gets the
            // nearest spot.
            ReserveMapRect(left, top, left + w - 1, top + LABEL_HEIGHT - 1);
            return index;
        }
    }
    // Nowhere to go: the label is left out rather than drawn at a made-up place.
    return -1;
}

void DrawPlayerOnMap(const Viewport* viewport, int colour, int reserve) {
    if (!viewport) return;
    int16_t x, y;
    WorldToMap(&x, &y, aShipPosition[0].x, aShipPosition[0].z);
    const int px = x + viewport->left, py = y + viewport->top;
    PlotPixel(viewport, px, py, colour);
    DrawMarker(viewport, MARKER_SQUARE, px, py, 0, colour, reserve);
}

void DrawNavMap(int with_player) {
    Viewport* canvas = &sceneViewport;
    SetViewportClip(canvas, MAP_LEFT, MAP_TOP, MAP_RIGHT, MAP_BOTTOM);
    if (pNavMapArt) DrawShape(canvas, MAP_LEFT, MAP_TOP, pNavMapArt, 0);
    SetViewportClip(canvas, MAP_CLIP_LEFT, MAP_CLIP_TOP, MAP_CLIP_RIGHT, MAP_CLIP_BOTTOM);
    SetTextWindow(&navMapWindow);
    // Labels and reservations belong to one drawing; left over, they would push the new labels
    // away from empty places.
    nMapLabelCount = 0;
    nMapReservedCount = 0;
    std::fill(std::begin(anMapLabelOf), std::end(anMapLabelOf), int16_t(-1));
    // Must come before the drawing below, which needs the new scale and map positions.
    FitNavMap();
    DrawFields();
    DrawNavPoints();
    if (with_player) {
        // The player comes last and gets what room the fields and nav points have left.
        DrawPlayerOnMap(canvas, Colour(COLOUR_PLAYER), 1);
        if (const char* call_sign = PlayerCallSign()) {
            int16_t x, y;
            WorldToMap(&x, &y, aShipPosition[0].x, aShipPosition[0].z);
            AddMapLabel(x + canvas->left, y + canvas->top, Colour(COLOUR_CALL_SIGN), call_sign);
        }
    }
    SetTextWindow(&navMapWindow);
    // AddMapLabel only stores labels, so they are printed here, on top of the markers.
    for (int i = 0; i < nMapLabelCount; ++i) {
        const MapLabel& label = aMapLabel[i];
        PrintText("%X%Y%F%s", label.x, label.y, label.colour, label.text);
    }
    SetViewportClip(canvas, 0, 0, CANVAS_RIGHT, CANVAS_BOTTOM);
}

// Paints the text column first, then the map, then copies the whole canvas to the screen. Needs an
// open canvas, and dibViewport set to where the page should appear.
void DrawNavMapPage(const char* title, int in_flight) {
    Viewport* canvas = &sceneViewport;
    SetViewportClip(canvas, 0, 0, CANVAS_RIGHT, CANVAS_BOTTOM);
    FillViewport(canvas, 0);
    SetViewportClip(canvas, COLUMN_LEFT, COLUMN_TOP, CANVAS_RIGHT, CANVAS_BOTTOM);
    SetUpWindows();
    SetTextWindow(&navTextWindow);
    navTextWindow.x = 0;
    navTextWindow.y = 0;
    const int colour = Colour(COLOUR_PAGE);
    PrintMapText(TEXT_LEFT, colour, "\n");
    PrintMapText(TEXT_CENTRED, colour, "%s\n\n", title);
    PrintMapText(TEXT_LEFT, colour, "Sector: %s\n", kSectorLine);
    PrintMapText(TEXT_LEFT, colour, "System: %s\n\n", szSystemName);
    PrintMapText(TEXT_CENTRED, colour, "* %s *\n", szSectorName);
    PrintMapText(TEXT_CENTRED, colour, "* %s *\n", GetMissionTypeName(PlayerMissionGoal()));
    PrintMapText(TEXT_CENTRED, colour, "\nNotes\n");
    PrintMapText(TEXT_LEFT, colour, "%s\n", GetNavPointNote(cCurrentNavPoint));
    if (in_flight) {
        DrawFlightPathLabels();
        DrawNavMap(1);
        SetViewportClip(canvas, 0, 0, CANVAS_RIGHT, CANVAS_BOTTOM);
        SetTextWindow(&navTextWindow);
        PrintText("%X%Y                         Location: %d.%d.%d", 8, 142, aShipPosition[0].x,
                  aShipPosition[0].y, aShipPosition[0].z);
    } else {
        DrawNavMap(0);
    }
    // Without screen pixels the page is still laid out on the canvas, just not copied.
    if (dibViewport.pixels) CopyViewport(canvas, &dibViewport);
    DIBmarkDirty();
    DIBslamReal();
}

namespace {

// 1 when the canvas point (x, y) lies near the point's marker or inside its label.
bool IsUnderPointer(int index, int x, int y) {
    if (!IsListedPoint(index) || IsNavPointSkipped(index)) return false;
    int16_t sx, sy;
    ScaledNavPoint(index, &sx, &sy);
    // Adds the two distances: 3 across and 2 down is a hit, 3 and 3 is not.
    if (std::abs(x - sx) + std::abs(y - sy) < PICK_DISTANCE) return true;
    const int label = anMapLabelOf[index];
    if (label < 0 || label >= nMapLabelCount) return false;
    const MapLabel& l = aMapLabel[label];
    // The same width as in AddMapLabel; the two must change together or the area that answers the
    // pointer no longer matches the label.
    const int w = 4 * int(std::strlen(l.text)) + 2;
    return x >= l.x && x < l.x + w && y >= l.y && y < l.y + LABEL_HEIGHT;
}

} // namespace

// Takes screen coordinates and returns 1 when another point's marker or label lies under them. The
// scan loop ignores the result and notices the change through cNavOrderPos.
int PickNavPointAt(int x, int y) {
    const int px = x - SCAN_LEFT, py = y - SCAN_TOP;
    // The current point keeps the pointer while it is under it, so that an earlier point close
    // by (a group beside its nav point) does not take the pick back from N or a click.
    if (cNavOrderPos >= 0 && cNavOrderPos < NAV_POINT_ENTRIES &&
        IsUnderPointer(acNavOrder[cNavOrderPos], px, py))
        return 0;
    // Goes by nav order, so where markers or labels lie close together the earlier point wins.
    for (int order = 0; order < NAV_POINT_ENTRIES && acNavOrder[order] != NAV_ORDER_END; ++order) {
        if (!IsUnderPointer(acNavOrder[order], px, py)) continue;
        SelectNavPoint(order);
        return 1;
    }
    return 0;
}

int ShowBriefingNavMap() {
    // Buffers exist only in the game's display mode; without it (a scene played with no screen)
    // there is no canvas to draw on.
    if (display_mode != DISPLAY_MODE_MCGA) return 0;
    TextWindow* window = pCurrentTextWindow;
    OpenCanvas();
    dibViewport.top = BRIEFING_SCREEN_TOP;
    DrawNavMapPage("Briefing Nav Map", 0);
    CloseCanvas();
    // These are the two fonts SetUpWindows gave the windows.
    FreeFont(FONT_LABELS);
    FreeFont(FONT_TEXT);
    SetTextWindow(window);
    // CloseCanvas left the record without pixels, so they are made again here, and the outcome is
    // the return value.
    return alloc_viewport(&sceneViewport, cBackgroundColour, 0);
}

// Saves the pointer, text window and idle callback, runs the scan, and puts them back in reverse
// of the set-up before the front view is reset. bNavMapOpen is set for the whole stay.
void RunNavScan() {
    const int8_t opened_at = cNavOrderPos;
    const MouseCursor cursor = mouseCursor;
    const int32_t mouse_visible = nMouseVisible;
    void (*idle)() = pfnIdleCallback;
    TextWindow* window = pCurrentTextWindow;
    bNavMapOpen = 1;
    if (IsMessageShowing()) EndCockpitMessage();
    FreeSpaceBuffer();
    cViewWindowIndex = VIEW_WINDOW_REBUILD;

    FillViewport(&dibViewport, 0);
    // The frame picture is optional and freed once drawn, as it is painted a single time outside
    // the scan's box updates.
    if (void* frame = GetPacket(NAV_ART_FILE, NAV_SCAN_FRAME_ENTRY, PACKET_MAY_FAIL)) {
        DrawShape(&dibViewport, 0, 0, static_cast<const Shape*>(frame), 0);
        FreeMem(frame);
    }
    // Read before OpenCanvas frees the pixels; it decides whether the scene buffer is allocated
    // again at the end.
    const bool had_pixels = sceneViewport.pixels != nullptr;
    OpenCanvas();
    DrawNavScan();

    if (!HasUsablePoint()) {
        WaitForKey();
        DelayTicks(DONE_WAIT_TICKS);
    } else {
        RunScanLoop(opened_at);
    }
    LogPrintf("Nav scan closed on nav point %d\n", int(cCurrentNavPoint));

    CloseCanvas();
    if (had_pixels) alloc_viewport(&sceneViewport, cBackgroundColour, 0);
    // Restored field by field, while the position goes through SetPointerPos further down.
    mouseCursor.viewport = cursor.viewport;
    mouseCursor.shape = cursor.shape;
    mouseCursor.frame = cursor.frame;
    nMouseVisible = mouse_visible;
    pfnIdleCallback = idle;
    PlaySoundEffect(SOUND_MAP, -1, 0);
    SetPointerPos(cursor.x, cursor.y);
    SetTextWindow(window);

    if (nCockpitArtOff) {
        SetViewportClip(&frameViewport, 0, 0, nViewWidth - 1, nViewHeight - 1);
        AllocSpaceBuffer();
        nCockpitArtOff = 1;
    }
    ResetView(VIEW_FRONT, 0);
    bNavMapOpen = 0;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetNavMapState() {
    bMapScaled = 0;
    bNavMapOpen = 0;
    sMapMinX = sMapMinY = sMapMaxX = sMapMaxY = 0;
    sMapCentreX = sMapCentreY = 0;
    nMapScale = DEFAULT_SCALE;
    std::fill(std::begin(aMapLabel), std::end(aMapLabel), MapLabel{});
    nMapLabelCount = 0;
    std::fill(std::begin(aMapReserved), std::end(aMapReserved), MapRect{});
    nMapReservedCount = 0;
    std::fill(std::begin(anMapLabelOf), std::end(anMapLabelOf), int16_t(-1));
    navMapWindow = {};
    navTextWindow = {};
    pNavMapArt = nullptr;
    g_kept_canvas = {};
    g_text_buffer[0] = 0;
    g_label_buffer[0] = 0;
}
