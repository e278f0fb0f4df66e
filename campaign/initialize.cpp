// The game's initialisation: drivers, joystick, pointer, memory figures, the art the flight keeps
// resident, the display mode, the palette, the text windows and the campaign tables.
#include "campaign/game_main.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/joystick_calibration.h"

#include "campaign/pilot_roster.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/palette.h"
#include "engine/pointer.h"
#include "engine/shape.h"
#include "flight/ai_ship_state.h"
#include "flight/flight_loop.h"
#include "flight/pilot_controls.h"
#include "flight/projection.h"
#include "flight/ship_class.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"

namespace {

constexpr int DISK_CHECK_FILE = 56;
constexpr int POINTER_FILE = 14;
constexpr uint32_t POINTER_LOAD_FLAGS = 16;
constexpr int SPACE_ART_FILE = 3;
constexpr int CAMPAIGN_FILE = 58; // the first module's
constexpr int DOS_SERVICE = 8;

// The retired driver load for the video kind; it always succeeds.
int LoadKestrelFxDrivers(int) {
    return 1;
}

// The event manager's initialiser: the double-press time and the pointer.
void SetupPointer(int) {
    nDoublePressTicks = DOUBLE_PRESS_TICKS;
    const Shape* pointer =
        static_cast<const Shape*>(GetPacket(POINTER_FILE, 0, POINTER_LOAD_FLAGS));
    SetMouseShape(pointer, 0);
    mouseCursor.viewport = &dibViewport;
}

// Gives the address of the row's pointer, not the art, so that LoadResourceGroup can store the
// loaded art in the table.
uint8_t** ClassArt(int row) {
    return &apShipClassArt[row];
}

void LoadResidentArt() {
    // The list ends with a null entry, as do the two below; without it the loader would not know
    // where to stop.
    const ResourceGroupEntry space_art[] = {
        {ClassArt(55), SPACE_ART_FILE, 0},  {ClassArt(48), SPACE_ART_FILE, 1},
        {ClassArt(24), SPACE_ART_FILE, 6},  {ClassArt(26), SPACE_ART_FILE, 7},
        {ClassArt(25), SPACE_ART_FILE, 8},  {ClassArt(51), SPACE_ART_FILE, 9},
        {ClassArt(47), SPACE_ART_FILE, 4},  {ClassArt(53), SPACE_ART_FILE, 10},
        {ClassArt(52), SPACE_ART_FILE, 11}, {ClassArt(54), SPACE_ART_FILE, 12},
        {ClassArt(33), SPACE_ART_FILE, 15}, {nullptr, 0, 0},
    };
    // If this first group does not load, the other two are not tried. Their own results are not
    // checked, so flight and common art may be absent after this function.
    if (!LoadResourceGroup(space_art, PACKET_MAY_FAIL, -1)) return;

    const ResourceGroupEntry flight_art[] = {
        {ClassArt(57), SPACE_ART_FILE, 14},
        {ClassArt(49), SPACE_ART_FILE, 2},
        {ClassArt(50), SPACE_ART_FILE, 3},
        {ClassArt(43), SPACE_ART_FILE, 5},
        {nullptr, 0, 0},
    };
    LoadResourceGroup(flight_art, PACKET_MAY_FAIL, -1);
    // Row 44 uses row 43's art, and rows 46, 45, 42 and 41 use row 47's. They share one block, so
    // freeing it through one row would leave the others pointing at freed memory. The copies must
    // follow the loads that fill rows 43 and 47.
    apShipClassArt[44] = apShipClassArt[43];
    for (int row : {46, 45, 42, 41})
        apShipClassArt[row] = apShipClassArt[47];

    const ResourceGroupEntry common_art[] = {
        {&pHudArt, 8, 0},
        {&pHandArt, 2, 3},
        {&pCommBackground, 11, 0},
        {&pCommStaticFrames, 11, 11},
        {&pCommBackgroundOther, 11, 9},
        {&pDamageAnimArt, 8, 5},
        {&pTargetArt, 8, 4},
        {&apFramePicture[0], 8, 6},
        {&apFramePicture[1], 8, 7},
        {&apCommFace[0], 11, 1},
        {&apCommFace[1], 11, 2},
        {&apCommFace[2], 11, 3},
        {&apCommFace[3], 11, 4},
        {&apCommFace[4], 11, 5},
        {&apCommFace[5], 11, 6},
        {&apCommFace[6], 11, 7},
        {&apCommFace[7], 11, 8},
        {nullptr, 0, 0},
    };
    LoadResourceGroup(common_art, PACKET_MAY_FAIL, -1);
}

// The text windows every screen starts from.
void SetupTextWindows() {
    // Comes first because dibViewport is copied for the screen text further down.
    alloc_screen(&dibViewport);
    spaceTextWindow = defaultTextWindow;
    spaceTextWindow.viewport = &frameViewport;
    spaceTextWindow.justification = TEXT_CENTRED;
    SetWindowFont(&spaceTextWindow, 1, acColorIndex[3], TEXT_UNPAINTED);

    // A copy, so that changing the text's viewport leaves dibViewport as it is.
    screenTextViewport = dibViewport;
    screenTextWindow = defaultTextWindow;
    screenTextWindow.viewport = &screenTextViewport;
    SetWindowFont(&screenTextWindow, 1, acColorIndex[5], 0);
    SetTextWindow(&screenTextWindow);
}

} // namespace

void StartEventManager() {
    EnsureDiskPresent(0);
    // Registered before the manager starts, so the clean-up is in place from its first moment.
    EMSetExitRoutine([] { ExitCleanup(); });
    EMStartUp(0, SetupPointer, 0);
    EMSetCursor(mouseCursor.shape, 0);
    // Serves during the loading; initialize replaces it with JoystickButtonCallback once the
    // resident art is in.
    SetIdleCallback(FlightJoystickHandler);
}

int initialize() {
    // The game stays in this folder from here on; ExitCleanup leaves it.
    EnterGameDataFolder();
    DosServiceInit(DOS_SERVICE);
    LogPrintf("%sExpanded Memory Detected.\n", bExpandedMemory ? "" : "No ");

    bDiskPromptReady = 0;
    EnsureDiskPresent(DISK_CHECK_FILE);
    LoadKestrelFxDrivers(nVideoKind);
    // Must come before the pointer and the resident art are loaded, since their files are found
    // through the names changed here.
    PatchVideoFileNames(nVideoKind);

    LoadJoystickCalibration(9, 9, 1, 1);
    sJoystickDoublePressScale = 2;
    StartEventManager();

    // Measured before the resident art is loaded, so it serves as the starting figure that
    // ExitCleanup prints beside the current one.
    nInitialFreeMemory = DosFreeMemory(0);
    nMemoryLeft = nInitialFreeMemory - VGA_MEMORY_BUDGET_BYTES;
    nMemoryMode = 2;
    LogPrintf("Expanded Memory fully used.\n");
    StartTimer(120);

    if (bExpandedMemory) LoadResidentArt();

    SetIdleCallback(JoystickButtonCallback);
    EnsureDiskPresent(0);
    // A kind outside 0 to 3 falls back to 0, which keeps the index inside the four modes. Kind 1
    // asks for mode 13 and kind 3 for mode 9.
    const int kind = nVideoKind >= 0 && nVideoKind < 4 ? nVideoKind : 0;
    const int wanted = DISPLAY_MODE_REQUESTED[kind];
    SetVideoMode(wanted);
    // Does not return, so everything below can rely on the requested mode.
    if (GetDisplayMode() != wanted) Exit_squadron("Requested graphics display mode not available.");

    if (display_mode == DISPLAY_MODE_VGA) {
        LoadPaletteFile("game.pal");
        ResetFlightPalette();
        // Saved last, so that the saved palette includes both the file's colours and the flight
        // reset.
        SavePalette();
    }

    SetupTextWindows();
    SetupDiskPromptWindow();

    DosInitHook();
    sFramesPerDraw = 1;
    BuildSpriteViewTable();

    // Entries 0 and 1 of the first module's file hold the backdrop sets and the series table; both
    // pointers are set before GameMain starts a mission or the campaign.
    pBackdropSets = static_cast<uint8_t*>(LoadPacketPushed(CAMPAIGN_FILE, 0));
    pSeriesTable = static_cast<uint8_t*>(LoadPacketPushed(CAMPAIGN_FILE, 1));

    LogPrintf("\n[SYSTEM] : Exiting initialize()\n");
    return 0;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetInitializeState() {
    screenTextWindow = {};
    screenTextViewport = {};
}
