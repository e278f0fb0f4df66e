/*
 * Loads and releases what a flight's view needs: the cockpit's art, windows and save-under buffers
 * on one side, the space scene's backdrops, sprite art and star dust on the other. Each side has
 * its own flag, so opening twice or closing twice does nothing. Cockpit window records are checked
 * against the entry and the screen, then decoded into one span store that the windows point into.
 * Backdrops, dust and far stars live in the shared object slots, so the slots are cleared before
 * the backdrops are placed. UpdateStarDust then moves off-screen dust and stars back into view, at
 * most one per call.
 */
#include "flight/flight_audio.h"
#include "flight/coop.h"
#include "flight/space_scene.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "engine/file_table.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/fields.h"
#include "flight/flight_keys.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "flight/simulator.h"
#include "flight/views.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "render/render_services.h"

#include <cstdarg>
#include <cstdio>
#include <vector>
#include <algorithm>
#include <iterator>

int32_t bCockpitLoaded = 0;
int8_t cCockpitType = 0;
// The default data file for the cockpit resource groups, kept equal to COCKPIT_FILE_BASE plus the
// loaded type.
int8_t cCockpitFile = COCKPIT_FILE_BASE;
uint8_t* pCockpitWindows = nullptr;
// Each window's span pointer leads into gCockpitSpans, so the windows are valid only as long as
// that vector is neither resized nor cleared.
ViewWindow aCockpitViewWindow[COCKPIT_WINDOW_COUNT] = {};
uint8_t* apCockpitViewPicture[COCKPIT_PICTURES] = {};
uint8_t* pCockpitDamageMarkArt = nullptr;

int32_t bSpaceSceneOpen = 0;
// The object slot of each backdrop place; -1 where the place is empty or no slot was free.
int16_t asBackdropSlot[BACKDROPS_PER_SET] = {-1, -1, -1, -1};
uint8_t* pSpaceSpriteArt = nullptr;
// An offset from the camera, not a position in the world; SpawnDustParticle adds the camera's
// position itself.
FixedVector vDustCentre = {0, 0, 0};
FixedVector vLastDustCentre = {0, 0, 0};
uint8_t* pBackdropSets = nullptr;

namespace {

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int32_t SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;
constexpr int COCKPIT_FONT = 2;
constexpr int32_t UNIT = 256;
constexpr int TYPE_SHARED_MISSILE_ART = 29;
constexpr int MISSILE_ART_SLOT = 3;
constexpr int FIELD_OF_SPEED_SET = 2; // the first of the cockpit's number fields 2-5

// The decoded windows' spans, terminators included.
std::vector<ViewSpan> gCockpitSpans;
// The art of each backdrop place, so that it is freed even if its slot was taken over.
uint8_t* apBackdropArt[BACKDROPS_PER_SET] = {};
// The pending-line buffer both VDU windows share.
char szVduPendingLine[80];

// Formats the reason for a failure into the caller's buffer. A null or zero-sized buffer is
// accepted, so callers that want only the result can leave it out; a longer text is cut off and
// still terminated.
void Why(char* why, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Why(char* why, size_t size, const char* format, ...) {
    if (!why || size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, size, format, args);
    va_end(args);
}

const char* FileName(int file) {
    const FileTableEntry* record = FileTableRecord(file);
    return record ? record->szName : "(unlisted)";
}

// The cockpit group (may fail) and the cockpit essentials (must load); the default file is
// the cockpit's.
const ResourceGroupEntry aCockpitGroup[] = {
    {&pCockpitDamageMarkArt, -1, COCKPIT_ENTRY_DAMAGE_MARKS},
    {&apCockpitArt, -1, COCKPIT_ENTRY_ART},
    {&pWeaponArt, -1, COCKPIT_ENTRY_WEAPONS},
    {&apCockpitViewPicture[0], -1, 0},
    {&apCockpitViewPicture[1], -1, 1},
    {&apCockpitViewPicture[2], -1, 2},
    {&apCockpitViewPicture[3], -1, 3},
    {nullptr, 0, 0},
};
const ResourceGroupEntry aCockpitEssentials[] = {
    {&apCockpitArt, -1, COCKPIT_ENTRY_ART},
    {&pWeaponArt, -1, COCKPIT_ENTRY_WEAPONS},
    {&pTargetArt, 8, 4},
    {&pHudArt, 8, 0},
    {nullptr, 0, 0},
};

// Space art into the class rows' sprite art.
const ResourceGroupEntry aSpaceArtGroup[] = {
    {&apShipClassArt[55], SPACE_ART_FILE, 0},  {&apShipClassArt[48], SPACE_ART_FILE, 1},
    {&apShipClassArt[24], SPACE_ART_FILE, 6},  {&apShipClassArt[26], SPACE_ART_FILE, 7},
    {&apShipClassArt[25], SPACE_ART_FILE, 8},  {&apShipClassArt[51], SPACE_ART_FILE, 9},
    {&apShipClassArt[47], SPACE_ART_FILE, 4},  {&apShipClassArt[53], SPACE_ART_FILE, 10},
    {&apShipClassArt[52], SPACE_ART_FILE, 11}, {&apShipClassArt[54], SPACE_ART_FILE, 12},
    {&apShipClassArt[33], SPACE_ART_FILE, 15}, {nullptr, 0, 0},
};
} // namespace

// Loaded apart from LoadSpaceArt, under a memory budget, but released with it in FreeSpaceArt.
const ResourceGroupEntry aFlightArtGroup[] = {
    {&apShipClassArt[57], SPACE_ART_FILE, 14},
    {&apShipClassArt[49], SPACE_ART_FILE, 2},
    {&apShipClassArt[50], SPACE_ART_FILE, 3},
    {&apShipClassArt[43], SPACE_ART_FILE, 5},
    {nullptr, 0, 0},
};

int32_t LoadFlightResourceGroup(int32_t budget) {
    return LoadResourceGroupWithin(aFlightArtGroup, PACKET_MAY_FAIL, budget);
}

namespace {

// Both ends of the frame range count. A range with no pixels gives 0, which SaveBuffer turns into
// a null buffer.
int32_t LargestFramePixels(const uint8_t* shape, int first, int last) {
    int32_t most = 0;
    for (int frame = first; frame <= last; ++frame)
        most = MaxOf(most, CountShapeFramePixels(reinterpret_cast<const Shape*>(shape), frame));
    return most;
}

// A save-under buffer for `pixels`, or null when there is nothing to save.
uint8_t* SaveBuffer(int32_t pixels) {
    if (pixels <= 0) return nullptr;
    return static_cast<uint8_t*>(AllocMem(uint32_t(pixels), 0));
}

void BindTextWindow(TextWindow& window, Viewport* viewport) {
    SetWindowFont(&window, COCKPIT_FONT, acColorIndex[5], cBackgroundColour);
    window.viewport = viewport;
}

void SetClip(Viewport& viewport, const int16_t rect[4]) {
    SetViewportClip(&viewport, rect[0], rect[1], rect[2], rect[3]);
}

// Hand work and save viewports: buffers of the hand rectangle's size.
void AllocHandViewport(Viewport& viewport, const int16_t rect[4]) {
    // Starts from the screen's viewport for its other settings, then drops the three buffer
    // pointers so that the copy does not share the screen's memory. The rectangle is moved to the
    // origin: one from (100, 50) to (140, 90) gives right 40 and bottom 40.
    viewport = dibViewport;
    viewport.pixels = nullptr;
    viewport.row_offsets = nullptr;
    viewport.owned_buffer = nullptr;
    viewport.left = 0;
    viewport.top = 0;
    viewport.right = int16_t(rect[2] - rect[0]);
    viewport.bottom = int16_t(rect[3] - rect[1]);
    alloc_viewport(&viewport, cBackgroundColour, 0);
}

// Turns the loaded window entry into aCockpitViewWindow and its spans. A bad entry ends the
// program with the reason, since the cockpit cannot be drawn without its windows.
void LoadCockpitWindows() {
    const int file = cCockpitFile;
    int32_t size = int32_t(MemBytesAvailable(pCockpitWindows));
    // A missing entry or a negative size counts as 0 bytes, so the reader reports it as too short
    // instead of receiving a huge unsigned size.
    if (!pCockpitWindows || size < 0) size = 0;
    // Sized once, before decoding, because the windows keep raw pointers into it and growth would
    // move the spans. The entry's size divided by the size of a span bounds what distinct records
    // can hold; the added window count leaves room for one more per window.
    gCockpitSpans.assign(size_t(size) / COCKPIT_SPAN_BYTES + COCKPIT_WINDOW_COUNT, ViewSpan{});
    char why[160];
    if (!ReadCockpitWindows(pCockpitWindows, size_t(size), aCockpitViewWindow, gCockpitSpans.data(),
                            gCockpitSpans.size(), why, sizeof why))
        FatalError("Cockpit file %s (data file %d), entry %d: %s", FileName(file), file,
                   COCKPIT_ENTRY_WINDOWS, why);
}

void ForgetCockpitWindows() {
    // The windows are reset first, because their span pointers would otherwise outlive the vector
    // emptied below.
    for (ViewWindow& window : aCockpitViewWindow)
        window = ViewWindow{};
    gCockpitSpans.clear();
    gCockpitSpans.shrink_to_fit();
}

} // namespace

// ---- Cockpit ----

const ViewWindow* GetCockpitViewWindow(int index) {
    // Null for an index out of range and while no cockpit is loaded, so callers must check the
    // result.
    if (!bCockpitLoaded || !pCockpitWindows || index < 0 || index >= COCKPIT_WINDOW_COUNT)
        return nullptr;
    return &aCockpitViewWindow[index];
}

// Decodes the window table: two bytes that are skipped, then one 16-bit offset per window, counted
// from the start of the entry. Each offset leads to a header of width, height, left and top,
// followed by spans up to one whose x is -1. Returns 1 on success. On 0 the reason is in `why`,
// and `out` and `spans` may be partly filled and must not be used.
int ReadCockpitWindows(const uint8_t* entry, size_t size, ViewWindow out[COCKPIT_WINDOW_COUNT],
                       ViewSpan* spans, size_t span_capacity, char* why, size_t why_size) {
    const size_t table_bytes = 2 + 2 * COCKPIT_WINDOW_COUNT;
    if (!entry || size < table_bytes) {
        Why(why, why_size, "%zu bytes, too short for the window table of %zu", size, table_bytes);
        return 0;
    }
    size_t used = 0;
    for (int index = 0; index < COCKPIT_WINDOW_COUNT; ++index) {
        const int32_t offset = read_le16s(entry + 2 + 2 * index);
        // The offset is read as signed, so it is tested for below zero before the conversion to
        // size_t, and the whole header must fit before it is read.
        if (offset < 0 || size_t(offset) + COCKPIT_WINDOW_HEADER_BYTES > size) {
            Why(why, why_size, "window %d at offset %d lies outside the entry's %zu bytes", index,
                int(offset), size);
            return 0;
        }
        const uint8_t* record = entry + offset;
        ViewWindow& window = out[index];
        window.width = read_le16s(record);
        window.height = read_le16s(record + 2);
        window.left = read_le16s(record + 4);
        window.top = read_le16s(record + 6);
        // The right and bottom edges may touch the screen's limits but not pass them: a window 320
        // wide fits at left 0, while left 1 makes 321 and is refused.
        if (window.width <= 0 || window.height <= 0 || window.left < 0 || window.top < 0 ||
            window.left + window.width > SCREEN_WIDTH ||
            window.top + window.height > SCREEN_HEIGHT) {
            Why(why, why_size, "window %d (%d x %d at %d, %d) is not on the screen", index,
                window.width, window.height, window.left, window.top);
            return 0;
        }
        // The spans of all windows follow one another in the caller's array; this window's begin
        // where the last one's terminator ended.
        window.spans = spans + used;
        window.span_count = 0;
        size_t at = size_t(offset) + COCKPIT_WINDOW_HEADER_BYTES;
        for (;;) {
            // Tested before every read, the terminator's included, so a list without one ends in
            // an error at the end of the entry.
            if (at + COCKPIT_SPAN_BYTES > size) {
                Why(why, why_size, "the spans of window %d run past the entry's %zu bytes", index,
                    size);
                return 0;
            }
            // Terminators take up room too, so the capacity must cover them as well as the visible
            // spans.
            if (used >= span_capacity) {
                Why(why, why_size, "window %d has more spans than %zu", index, span_capacity);
                return 0;
            }
            ViewSpan span;
            span.x = read_le16s(entry + at);
            span.y = read_le16s(entry + at + 2);
            span.length = read_le16(entry + at + 4);
            at += COCKPIT_SPAN_BYTES;
            // The terminator is stored but not counted: a window with three runs fills four places
            // and has a span_count of 3.
            spans[used++] = span;
            if (span.x == -1) break;
            // A span is a run of the 320-pixel rows; it must stay on the screen, and the
            // pixels it copies from the space view, which starts at the window's corner, too.
            const int32_t screen = int32_t(span.y) * SCREEN_WIDTH + span.x;
            // The run's start relative to the window's corner. For a window at left 10, top 20 and
            // a span at x 12, y 21, the screen index is 21 * 320 + 12 = 6732 and the source index
            // is 1 * 320 + 2 = 322.
            const int32_t source =
                int32_t(span.y - window.top) * SCREEN_WIDTH + span.x - window.left;
            if (span.x < 0 || span.y < 0 || screen + span.length > SCREEN_PIXELS || source < 0 ||
                source + span.length > SCREEN_PIXELS) {
                Why(why, why_size, "span %d of window %d (x %d, y %d, length %u) is off the screen",
                    int(window.span_count), index, span.x, span.y, unsigned(span.length));
                return 0;
            }
            ++window.span_count;
        }
    }
    return 1;
}

// Gives both displays a fresh copy of the whole screen's viewport, so any earlier clip is lost and
// LoadCockpit must set the clips afterwards. The text windows keep pointers to the viewports and
// therefore follow those later clips.
void SetupVduWindows() {
    leftVduViewport = dibViewport;
    rightVduViewport = dibViewport;
    BindTextWindow(leftVduWindow, &leftVduViewport);
    leftVduWindow.buffer_start = szVduPendingLine;
    leftVduWindow.write_position = szVduPendingLine;
    leftVduWindow.buffer_size_bytes = sizeof szVduPendingLine;
    SetVduMode(VDU_LEFT, VDU_MODE_WEAPONS);
    // Set after SetVduMode, so that the drawn mode is 0 at the end whatever that call did to it.
    aeVduDrawnMode[VDU_LEFT] = 0;
    BindTextWindow(rightVduWindow, &rightVduViewport);
    rightVduWindow.buffer_start = szVduPendingLine;
    rightVduWindow.write_position = szVduPendingLine;
    rightVduWindow.buffer_size_bytes = sizeof szVduPendingLine;
    SetVduMode(VDU_RIGHT, bSimulatorMode ? VDU_MODE_TARGET : VDU_MODE_NAV_COMPUTER);
    aeVduDrawnMode[VDU_RIGHT] = 0;
}

// Switches to cockpit `type` and returns 0. The type already loaded is left untouched, another one
// is freed first, and a type out of range is fatal.
int LoadCockpit(int type) {
    if (type < 0 || type >= COCKPIT_TYPES)
        FatalError("Cockpit type %d does not exist (0 to %d)", type, COCKPIT_TYPES - 1);
    if (bCockpitLoaded) {
        if (type == cCockpitType) return 0;
        FreeCockpit();
    }
    // Flag, type and file are set before anything loads, because the resource groups below take
    // their default file from cCockpitFile.
    bCockpitLoaded = 1;
    cCockpitType = int8_t(type);
    cCockpitFile = int8_t(COCKPIT_FILE_BASE + type);

    ClearCockpitDamageMarks();
    ForgetVduMessages();
    ResetCockpitLights();
    FreeSpaceBuffer();

    // This group may fail, so its pointers can still be null after the call. The window entry that
    // follows is loaded separately and must decode.
    LoadResourceGroup(aCockpitGroup, PACKET_MAY_FAIL, cCockpitFile);
    pCockpitWindows = static_cast<uint8_t*>(LoadPacketPushed(cCockpitFile, COCKPIT_ENTRY_WINDOWS));
    LoadCockpitWindows();

    gaugeViewport = dibViewport;
    SetupVduWindows();

    BindTextWindow(cockpitWindow, &dibViewport);
    SetTextWindow(&cockpitWindow);
    // Field numbers start at 2 but the position table starts at 0, so field 4 takes row 2 of the
    // table and field 2 takes row 0.
    for (int field : {4, 5, 2, 3}) {
        cockpitWindow.x = kCockpitFieldPosition[type][field - FIELD_OF_SPEED_SET][0];
        cockpitWindow.y = kCockpitFieldPosition[type][field - FIELD_OF_SPEED_SET][1];
        BindCockpitField(field, &cockpitWindow);
    }

    // Must come after SetupVduWindows, which overwrites both viewports with the full screen.
    SetClip(leftVduViewport, kCockpitVduRect[type][0]);
    SetClip(rightVduViewport, kCockpitVduRect[type][1]);

    // Without hand art there is nothing to draw, so the work and save buffers are not allocated.
    if (pHandArt) {
        const int16_t* rect = kCockpitHandRect[type];
        handViewport = dibViewport;
        SetClip(handViewport, rect);
        AllocHandViewport(handWorkViewport, rect);
        AllocHandViewport(handSaveViewport, rect);
    }

    // Loaded without PACKET_MAY_FAIL, and before the buffers below, which are sized by measuring
    // frames of the HUD and weapon art.
    LoadResourceGroup(aCockpitEssentials, 0, cCockpitFile);

    // Raised to at least one pixel, so this buffer is requested even for an empty frame, unlike
    // those made through SaveBuffer.
    pRadarNavSave =
        static_cast<uint8_t*>(AllocMem(uint32_t(MaxOf(1, LargestFramePixels(pHudArt, 2, 2))), 0));
    // The drop animation runs for mines as well as missiles, so their icons size it too.
    int32_t drop = 0;
    const WeaponLoadout& loadout = aShipWeapons[0];
    // Bounded by the array as well as by the loadout's own count; mounts whose type is not a class
    // row are skipped before the class table is read.
    for (int m = 0; m < loadout.count && m < LOADOUT_MOUNTS; ++m) {
        int32_t row = loadout.mounts[m].type;
        if (row < 0 || row >= SHIP_CLASS_ROWS) continue;
        int32_t object_class = aShipClass[row].object_class;
        if (object_class != CLASS_MISSILE && object_class != CLASS_MINE) continue;
        // The icon's frame follows from the class row: row 29 gives 2 * 29 - 47 = 11. The largest
        // icon sets the size, because one buffer serves whichever weapon drops.
        drop = MaxOf(drop, LargestFramePixels(pWeaponArt, 2 * row - 47, 2 * row - 47));
    }
    // Stays null when the loadout carries no missile or mine.
    pMissileDropSave = SaveBuffer(drop);
    if (pDamageAnimArt) pCanopyHitSave = SaveBuffer(LargestFramePixels(pDamageAnimArt, 0, 7));
    pWeaponsPageSave = SaveBuffer(LargestFramePixels(pWeaponArt, 0, 8));

    ClearRadarMarks();
    LoadFlightSpeech();

    // One past frames 0 to 7, the range measured for pCanopyHitSave above.
    nDamageAnimStep = 8;
    bRadioSilence = 0;
    // Memory mode 2 is enough by itself; in other modes more than 23000 must be left, and exactly
    // 23000 does not count.
    bCommVideoAvailable = (nMemoryMode == 2 || nArtMemoryLeft > 23000) ? 1 : 0;
    return 0;
}

// Undoes LoadCockpit and does nothing when no cockpit is loaded. The flag is cleared first, so
// GetCockpitViewWindow returns null from then on.
void FreeCockpit() {
    if (!bCockpitLoaded) return;
    bCockpitLoaded = 0;
    FreeSpaceBuffer();
    FreeAndClear(&pCockpitWindows);
    ForgetCockpitWindows();
    FreeFont(COCKPIT_FONT);
    // Released whether or not the hand art is still loaded, so that nothing leaks.
    free_viewport(&handWorkViewport);
    free_viewport(&handSaveViewport);
    // Worked out again from the loaded type, so that the file matches the groups about to be
    // released even if it was changed meanwhile.
    cCockpitFile = int8_t(COCKPIT_FILE_BASE + cCockpitType);
    FreeResourceGroup(aCockpitGroup, 0);
    FreeResourceGroup(aCockpitEssentials, 0);
    FreeAndClear(&pCockpitDamageMarkArt);
    FreeAndClear(&pMissileDropSave);
    FreeAndClear(&pCanopyHitSave);
    FreeAndClear(&pWeaponsPageSave);
    FreeCommVideo();
    FreeAndClear(&pRadarNavSave);
}

// ---- Space scene ----

void ClearAllSlots() {
    ClearAllObjectSlots();
}

// Starts an empty scene with the given backdrop set. While a scene is open the call is ignored,
// even for another set; CloseSpaceScene must come first.
void OpenSpaceScene(int backdrop_set) {
    if (bSpaceSceneOpen) return;
    bSpaceSceneOpen = 1;
    cViewWindowIndex = VIEW_WINDOW_REBUILD;
    // Has to precede LoadBackdrops, which puts its objects into slots that this call would wipe.
    ClearAllSlots();
    nPlayerMissileSlot = -1;
    nDrawnFrames = 0;
    bCameraScriptRunning = 0;
    nSpaceFrame = 0;
    bMissileCamera = 0;
    nCarrierSlot = -1;
    // Marks all ship art places empty before LoadSpaceArt puts the shared missile art into one of
    // them.
    for (ShipArtSlot& slot : aShipArtSlot)
        slot.type = -1;
    LoadBackdrops(backdrop_set);
    LoadSpaceArt();
}

void CloseSpaceScene() {
    if (!bSpaceSceneOpen) return;
    bSpaceSceneOpen = 0;
    FreeSpaceBuffer();
    nSpaceBufferWanted = 0;
    // Done while the slots are still filled, because FreeBackdrops looks at each slot's class and
    // art to tell whether the backdrop is still there.
    FreeBackdrops();
    ClearField();
    ClearAllSlots();
    FreeSpaceArt();
}

// Loads the art that has its own file entries, then lends it to class rows that have none. The
// borrowing rows copy plain pointers, so each owner must be loaded before the copy and the art
// must be released only through the owner.
void LoadSpaceArt() {
    LoadResourceGroup(aSpaceArtGroup, 0, -1);
    for (int row : {46, 45, 42, 41})
        apShipClassArt[row] = apShipClassArt[47];
    apShipClassArt[27] = apShipClassArt[24];
    apShipClassFrameTable[27] = apShipClassFrameTable[24];
    // Row 29 is the owner for rows 28, 30 and 31, which take its art, frame table and flares
    // below.
    LoadShipArt(TYPE_SHARED_MISSILE_ART, MISSILE_ART_SLOT);
    for (int row : {28, 31, 30}) {
        apShipClassArt[row] = apShipClassArt[TYPE_SHARED_MISSILE_ART];
        apShipClassFrameTable[row] = apShipClassFrameTable[TYPE_SHARED_MISSILE_ART];
        ShareClassFlares(row, TYPE_SHARED_MISSILE_ART);
    }
}

// Releases the owners' art and then clears or refreshes the borrowing rows, so that no row keeps a
// pointer to freed art. Freeing a borrowing row as well would release the same memory twice.
void FreeSpaceArt() {
    FreeResourceGroup(aSpaceArtGroup, 0);
    FreeResourceGroup(aFlightArtGroup, 0);
    for (int row : {28, 31, 30}) {
        apShipClassArt[row] = nullptr;
        apShipClassFrameTable[row] = nullptr;
        ClearClassFlares(row);
    }
    FreeShipArt(MISSILE_ART_SLOT);
    // Copied again after the release, so these rows follow row 47 instead of keeping the pointer
    // they borrowed.
    for (int row : {46, 45, 42, 41})
        apShipClassArt[row] = apShipClassArt[47];
    apShipClassArt[44] = apShipClassArt[43];
    // Row 27 borrowed row 24's art, which is gone now.
    apShipClassArt[27] = nullptr;
    apShipClassFrameTable[27] = nullptr;
}

// Reads one record of four signed 16-bit values. Sets count from 1 and entries from 0, so set 2,
// entry 1 lies one whole set plus one entry into the table. On failure it returns 0 and leaves
// `out` untouched.
int ReadBackdropEntry(int set, int index, BackdropEntry* out, char* why, size_t why_size) {
    if (!pBackdropSets) {
        Why(why, why_size, "no backdrop set table is loaded");
        return 0;
    }
    if (set < 1 || index < 0 || index >= BACKDROPS_PER_SET) {
        Why(why, why_size, "backdrop set %d, entry %d does not exist", set, index);
        return 0;
    }
    const int64_t size = MemBytesAvailable(pBackdropSets);
    // Computed in 64 bits, so that a large set number cannot overflow and slip past the size
    // check.
    const int64_t at =
        int64_t(set - 1) * BACKDROP_SET_BYTES + int64_t(index) * BACKDROP_ENTRY_BYTES;
    if (size < 0 || at + BACKDROP_ENTRY_BYTES > size) {
        Why(why, why_size, "backdrop set %d, entry %d lies outside the table's %lld bytes", set,
            index, static_cast<long long>(size < 0 ? 0 : size));
        return 0;
    }
    const uint8_t* record = pBackdropSets + at;
    out->art = read_le16s(record);
    out->yaw = read_le16s(record + 2);
    out->pitch = read_le16s(record + 4);
    out->roll = read_le16s(record + 6);
    return 1;
}

// The sprite art doubles as the guard against a second load. With no set, or in the simulator,
// only that art is loaded and no backdrop is placed.
void LoadBackdrops(int set) {
    if (pSpaceSpriteArt) return;
    pSpaceSpriteArt = static_cast<uint8_t*>(GetPacket(SPACE_SPRITE_FILE, 0, 0));
    if (set <= 0 || bSimulatorMode) return;
    for (int i = 0; i < BACKDROPS_PER_SET; ++i) {
        // Set before the entry is read, so an entry that is skipped leaves its place empty. An
        // unreadable entry ends the loop, while an empty or bad art number costs only its own
        // place.
        asBackdropSlot[i] = -1;
        BackdropEntry entry;
        char why[120];
        if (!ReadBackdropEntry(set, i, &entry, why, sizeof why)) {
            LogPrintf("Backdrop sets (campaign file entry 0): %s; no backdrops\n", why);
            break;
        }
        if (entry.art == -1) continue;
        if (entry.art < -1) {
            LogPrintf("Backdrop sets (campaign file entry 0): set %d, entry %d names art %d; "
                      "left out\n",
                      set, i, entry.art);
            continue;
        }
        int slot = AllocObjectSlot();
        if (slot != -1) {
            PlaceBackdrop(entry, slot);
            // A second record of the art pointer, by which FreeBackdrops later recognises its own
            // object or frees art whose slot has gone to something else.
            apBackdropArt[i] = apObjectArt[slot];
        }
        asBackdropSlot[i] = int16_t(slot);
    }
}

// Finds the backdrop's direction by turning the scratch slot's axes, then places the object
// BACKDROP_DISTANCE along the forward one. Whatever orientation the scratch slot held is lost.
void PlaceBackdrop(const BackdropEntry& entry, int slot) {
    if (slot < 0 || slot >= OBJECT_SLOTS) return;
    aeObjectClass[slot] = CLASS_BACKDROP;
    ResetShipOrientation(SCRATCH_SLOT);
    YawShip(int16_t(-entry.yaw), SCRATCH_SLOT);
    PitchShip(int16_t(-entry.pitch), SCRATCH_SLOT);
    RollShip(entry.roll, SCRATCH_SLOT);
    VecScale(aShipForwardVector[SCRATCH_SLOT], BACKDROP_DISTANCE, aShipPosition[slot]);
    asObjectScreenScale[slot] = 255;
    asObjectScreenRoll[slot] = 0;
    asObjectSpriteFrame[slot] = 0;
    aeObjectType[slot] = 0;
    // Packet 0 of this file is the general sprite art from LoadBackdrops, so art number 0 means
    // packet 1. The renderer is given the same shifted number.
    apObjectArt[slot] = static_cast<uint8_t*>(GetPacket(SPACE_SPRITE_FILE, entry.art + 1, 0));
    space3d_register_object_art(slot, entry.art + 1,
                                reinterpret_cast<const Shape*>(apObjectArt[slot]));
}

void FreeBackdrop(int slot) {
    if (slot < 0 || slot >= OBJECT_SLOTS) return;
    FreeAndClear(&apObjectArt[slot]);
    RemoveObject(slot);
}

void FreeBackdrops() {
    FreeAndClear(&pSpaceSpriteArt);
    for (int i = 0; i < BACKDROPS_PER_SET; ++i) {
        int slot = asBackdropSlot[i];
        // A slot that no longer shows this backdrop keeps its object; the art goes either way.
        if (slot != -1 && aeObjectClass[slot] == CLASS_BACKDROP &&
            apObjectArt[slot] == apBackdropArt[i])
            FreeBackdrop(slot);
        else
            FreeAndClear(&apBackdropArt[i]);
        // FreeBackdrop clears only the slot's own pointer, so this copy must be cleared here or it
        // would point to freed art.
        apBackdropArt[i] = nullptr;
        asBackdropSlot[i] = -1;
    }
}

// ---- Star dust ----

void SpawnDustParticle(int slot, const FixedVector& base, int32_t forward, int32_t right,
                       int32_t up) {
    // Places a particle at `base` plus steps along the camera's axes, relative to the camera's
    // position. The scales differ: `forward` is in whole units and is multiplied by 256 here, so
    // 100 becomes 25600, while `right` and `up` must arrive already scaled.
    InitObjectSlot(slot, TYPE_DUST, -1);
    FixedVector point = base, step;
    VecScale(aShipForwardVector[CAMERA_SLOT], forward * UNIT, step);
    VecAdd(point, step, point);
    VecScale(aShipRightVector[CAMERA_SLOT], right, step);
    VecAdd(point, step, point);
    VecScale(aShipUpVector[CAMERA_SLOT], up, step);
    VecAdd(point, step, point);
    VecAdd(point, aShipPosition[CAMERA_SLOT], aShipPosition[slot]);
    RandomVec(2, aShipVelocity[slot]);
    // A first draw of 0 adds 16 to the second, so the stored value is 0 to 3 or 16 to 19.
    int f = RandomBetween(0, 3) == 0 ? 1 : 0;
    asObjectScreenRoll[slot] = int16_t(RandomBetween(0, 3) + 16 * f);
}

namespace {

// Turns a copy of the camera's axes and puts the star far along the resulting forward axis. The
// position is a direction from the origin without the camera's position added. Turns do not
// commute, so `pitch_first` changes where the star ends up.
void PlaceFarStar(int slot, int16_t pitch, int16_t yaw, bool pitch_first) {
    CopyShipOrientation(CAMERA_SLOT, SCRATCH_SLOT);
    if (pitch_first) {
        PitchAxes(pitch, aShipUpVector[SCRATCH_SLOT], aShipForwardVector[SCRATCH_SLOT]);
        YawAxes(yaw, aShipRightVector[SCRATCH_SLOT], aShipForwardVector[SCRATCH_SLOT]);
    } else {
        YawAxes(yaw, aShipRightVector[SCRATCH_SLOT], aShipForwardVector[SCRATCH_SLOT]);
        PitchAxes(pitch, aShipUpVector[SCRATCH_SLOT], aShipForwardVector[SCRATCH_SLOT]);
    }
    VecScale(aShipForwardVector[SCRATCH_SLOT], FAR_STAR_DISTANCE, aShipPosition[slot]);
    asObjectSpriteFrame[slot] = int16_t(RandomBetween(0, 5) + FAR_STAR_FIRST_FRAME);
}

void RespawnDust(int slot, const FixedVector& drift) {
    FixedVector v;
    // The camera's velocity in its own axes decides where new dust appears: z tells forward from
    // backward flight, and x and y shift the particle towards the sideways motion.
    VecToShipFrame(aShipVelocity[CAMERA_SLOT], v, CAMERA_SLOT);
    VecScale(v, 2560, v);
    // Forward flight spreads dust further ahead the faster the camera moves; backward flight
    // starts it close by. With a radius of 20, v.z of 25600 and draws of 50 and 100, the distance
    // is 2 * (20 + 50) + 100 = 240.
    const int32_t near_plane = asObjectRadius[CAMERA_SLOT];
    int32_t f;
    if (v.z >= 0)
        f = 2 * (near_plane + RandomBetween(0, int16_t(SaturateToShort(v.z >> 8)))) +
            RandomBetween(0, 350);
    else
        f = near_plane + RandomBetween(0, 40);
    // The sideways spread is half the distance, so a distance of 240 allows 120 either way. It is
    // saturated because the random call takes a 16-bit value.
    const int16_t h = SaturateToShort(f >> 1);
    const int32_t a = RandomPlusMinus(h);
    const int32_t b = RandomPlusMinus(h);
    // A shift of 8 turns units into the 256 scale SpawnDustParticle expects; 9 doubles the spread.
    // A v.z of exactly 0 uses the forward distance above but the wider spread here.
    const int s = v.z <= 0 ? 9 : 8;
    SpawnDustParticle(slot, drift, f, a * (1 << s) + v.x, b * (1 << s) + v.y);
}

} // namespace

// Fills all dust and far star slots at once. Every random draw lies between the Begin and End
// calls, which must stay paired, so a return added in between would leave the unrecorded mode on.
void InitStarDust() {
    BeginUnrecordedRandom();
    const FixedVector zero = {0, 0, 0};
    for (int slot = FIRST_DUST_SLOT; slot <= LAST_DUST_SLOT; ++slot) {
        // The distance also limits the sideways offsets, so dust stays within 45 degrees of
        // straight ahead on each axis: at 700 units it lies at most 700 to the right or up.
        int16_t a = RandomBetween(0, 1400);
        int16_t u = RandomPlusMinus(a);
        int16_t r = RandomPlusMinus(a);
        SpawnDustParticle(slot, zero, a, r * UNIT, u * UNIT);
    }
    for (int slot = FIRST_FAR_STAR_SLOT; slot <= LAST_FAR_STAR_SLOT; ++slot) {
        aeObjectClass[slot] = CLASS_FAR_STAR;
        int16_t p = RandomPlusMinus(45);
        int16_t y = RandomPlusMinus(45);
        PlaceFarStar(slot, p, y, false);
    }
    EndUnrecordedRandom();
}

// Called to keep the dust field around the moving camera. It recomputes the dust centre, from the
// view direction and the velocity, and hands the change since the last call to new particles as
// their base.
void UpdateStarDust() {
    vLastDustCentre = vDustCentre;
    FixedVector ahead, trail;
    VecScale(aShipForwardVector[CAMERA_SLOT], 200 * UNIT, ahead);
    VecScale(aShipVelocity[CAMERA_SLOT], 5120, trail);
    VecAdd(ahead, trail, vDustCentre);
    FixedVector drift;
    VecSub(vDustCentre, vLastDustCentre, drift);

    const bool field = pCurrentField != nullptr;
    // One loop covers dust and far stars and leaves objects on screen alone. It stops after the
    // first object it places, so the field fills up over several calls.
    for (int slot = FIRST_DUST_SLOT; slot <= LAST_FAR_STAR_SLOT; ++slot) {
        if (asObjectScreenX[slot] != OFF_SCREEN) continue;
        // One draw from 0 to 7 decides for the slot: a far star moves only on 0, dust on 0 or 1,
        // so stars change places less often.
        int16_t k = RandomBetween(0, 7);
        if (field) {
            if (slot <= LAST_DUST_SLOT) FreeDustSlot(slot);
        } else if (aeObjectClass[slot] == CLASS_FREE || aeObjectClass[slot] == CLASS_ASTEROID) {
            // Free slots and leftover asteroids become dust when no field is active. Setting k to
            // 0 skips the chance, so the new particle is placed in this same call.
            InitObjectSlot(slot, TYPE_DUST, -1);
            k = 0;
        }
        if (aeObjectClass[slot] == CLASS_FAR_STAR && k == 0) {
            // Stars come back at the edge the ship is turning towards. Without any turn they stay
            // where they are, and the loop goes on to the next slot.
            const int16_t pitch_rate = anObjectPitchRotation[0];
            const int16_t yaw_rate = anObjectYawRotation[0];
            if (pitch_rate == 0 && yaw_rate == 0) continue;
            int16_t p = 0, y = 0;
            if (pitch_rate != 0) {
                p = pitch_rate < 0 ? -45 : 45;
                y = RandomPlusMinus(45);
            }
            // When the ship pitches and yaws together, a draw picks which edge is used. With pitch
            // only, a rate of -3 gives p = -45 and a random y; if yaw is chosen, y becomes the
            // fixed edge and p is drawn anew.
            if (yaw_rate != 0 && (pitch_rate == 0 || RandomBetween(0, 1) == 1)) {
                y = yaw_rate < 0 ? -45 : 45;
                p = RandomPlusMinus(45);
            }
            PlaceFarStar(slot, p, y, true);
            break;
        }
        if (aeObjectClass[slot] == CLASS_DUST && k < 2) {
            RespawnDust(slot, drift);
            break;
        }
    }
    // Reached after a break as well, so the field is updated whether or not a star was moved. In
    // co-op this call is left out.
    if (field && !coop_is_on()) UpdateField();
}

// ---- Flight music ----

void StartFlightMusic() {
    nBattleMusic = 0;
    nFlightMusicControl = 1;
    nFlightMusicFirstChoice = 1;
}

void StopFlightMusic() {
    RequestMusicStop();
    nFlightMusicControl = 0;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetSpaceSceneState() {
    // Pointers are only set to null here, not freed, so the cockpit and the scene must be closed
    // beforehand or their memory is lost.
    bCockpitLoaded = 0;
    cCockpitType = 0;
    cCockpitFile = COCKPIT_FILE_BASE;
    pCockpitWindows = nullptr;
    std::fill(std::begin(aCockpitViewWindow), std::end(aCockpitViewWindow), ViewWindow{});
    std::fill(std::begin(apCockpitViewPicture), std::end(apCockpitViewPicture), nullptr);
    pCockpitDamageMarkArt = nullptr;
    bSpaceSceneOpen = 0;
    std::fill(std::begin(asBackdropSlot), std::end(asBackdropSlot), int16_t{-1});
    pSpaceSpriteArt = nullptr;
    vDustCentre = FixedVector{0, 0, 0};
    vLastDustCentre = FixedVector{0, 0, 0};
    gCockpitSpans = {};
    std::fill(std::begin(apBackdropArt), std::end(apBackdropArt), nullptr);
    std::fill(std::begin(szVduPendingLine), std::end(szVduPendingLine), char{});
}
