/*
 * Readies the flight code for the demo's missions: it lends the flight a second ship class table,
 * and it clears, fills and starts a mission's state. The table is a copy of the game's with
 * altered rows; a swap points aShipClass at it until the restore puts the earlier pointer back. A
 * mission start runs ResetFlightForDemoMission, BeginDemoPlacement, PlaceDemoShip for the ships,
 * then FinishDemoMissionStart, since later steps read what earlier ones set. The nbl_ functions
 * pass calls on to registered hooks and give a fixed answer when a hook is null.
 */
#include "flight/demo_flight.h"

#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/fields.h"
#include "flight/flight_audio.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/projection.h"
#include "flight/simulator.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/startup.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// ResetFlightForDemoMission and FinishDemoMissionStart leave these four alone, so code that needs
// them at zero for a new mission must clear them itself.
int32_t nNblGunPanelTimer = 0;
int32_t nNblMissilePanelTimer = 0;
int32_t bNblHitFlashLocked = 0;
int32_t nNblHitFlash = 0;

namespace {

// Static, so the hooks are null until some are registered, and the wrappers test for that before
// calling.
DemoFlightHooks s_hooks;

// One static table serves all swaps: the pointer handed out stays valid for the whole run while
// the rows behind it are rewritten in place.
ShipClass gDemoTable[SHIP_CLASS_ROWS];
bool gDemoTableBuilt = false;
// What aShipClass pointed at before the swap; null means no swap is in force.
const ShipClass* gKeptTable = nullptr;

// kDemoLoadouts fills this by position, so the field order matters: {28, 3, 1} is type 28 at mount
// point 3 with ready 1.
struct DemoMount {
    int32_t type;
    int16_t mount_point;
    uint8_t ready;
};
// The count is written by hand, not taken from the list, so adding a mount means changing both.
// Entries left out of the list are zero: row 0 lists five mounts, and the rest have type 0.
struct DemoLoadout {
    int row;
    int32_t fuel;
    int8_t count;
    DemoMount mounts[LOADOUT_MOUNTS];
};

// Written over the demo rows at every swap, with the afterburner fuel.
// clang-format off
const DemoLoadout kDemoLoadouts[] = {
    {0, 200000, 5, {{24, 0, 0}, {24, 1, 0}, {28, 2, 0}, {28, 3, 1}, {29, 4, 1}}},
    {1, 250000, 9, {{24, 14, 1}, {24, 18, 1}, {25, 12, 0}, {25, 20, 0}, {31, 16, 1}, {30, 15, 0},
                    {30, 17, 1}, {28, 13, 1}, {28, 19, 1}}},
    {2, 280000, 7, {{26, 6, 0}, {26, 11, 0}, {28, 5, 0}, {28, 10, 1}, {29, 7, 1}, {29, 8, 1},
                    {29, 9, 1}}},
    {3, 300000, 10, {{25, 23, 0}, {25, 28, 0}, {26, 21, 1}, {26, 30, 1}, {29, 22, 0}, {29, 29, 1},
                     {31, 24, 1}, {31, 27, 1}, {30, 26, 1}, {33, 0, 0}}},
    {4, 200000, 2, {{27, 51, 0}, {27, 50, 0}}},
    {5, 200000, 1, {{27, 54, 0}}},
    {6, 200000, 1, {{27, 54, 0}}},
    {7, 200000, 5, {{31, 47, 0}, {27, 48, 0}, {27, 49, 0}, {27, 50, 0}, {27, 51, 0}}},
    {8, 200000, 8, {{27, 56, 0}, {27, 57, 0}, {27, 58, 0}, {27, 59, 0}, {27, 60, 0}, {27, 61, 0},
                    {27, 62, 0}, {27, 40, 0}}},
    {9, 200000, 3, {{24, 0, 0}, {24, 1, 0}, {28, 31, 1}}},
    {10, 280000, 7, {{24, 0, 0}, {24, 1, 0}, {33, 32, 0}, {33, 32, 1}, {33, 32, 1}, {29, 31, 0},
                     {29, 31, 1}}},
    {11, 200000, 6, {{24, 0, 0}, {24, 1, 0}, {30, 31, 1}, {29, 31, 0}, {29, 31, 1}, {29, 31, 1}}},
    {12, 200000, 1, {{24, 0, 0}}},
    {13, 200000, 8, {{25, 41, 0}, {25, 44, 0}, {24, 42, 0}, {24, 43, 0}, {24, 45, 0}, {24, 46, 0},
                     {30, 31, 1}, {29, 31, 0}}},
    {14, 280000, 8, {{25, 41, 0}, {25, 44, 0}, {26, 42, 0}, {26, 43, 0}, {31, 31, 1}, {29, 31, 0}}},
    {15, 200000, 4, {{27, 54, 0}, {33, 55, 1}, {33, 55, 1}, {33, 55, 1}}},
    {16, 200000, 4, {{27, 54, 0}, {33, 55, 1}, {33, 55, 1}, {33, 55, 1}}},
    {17, 200000, 7, {{31, 47, 0}, {27, 48, 0}, {27, 49, 0}, {27, 50, 0}, {27, 51, 0}, {27, 52, 0},
                     {27, 53, 0}}},
    {18, 200000, 8, {{31, 47, 0}, {31, 47, 0}, {27, 48, 0}, {27, 49, 0}, {27, 50, 0}, {27, 51, 0},
                     {27, 52, 0}, {27, 53, 0}}},
    {19, 200000, 8, {{31, 47, 0}, {31, 47, 0}, {27, 48, 0}, {27, 49, 0}, {27, 50, 0}, {27, 51, 0},
                     {27, 52, 0}, {27, 53, 0}}},
    {20, 200000, 8, {{31, 47, 0}, {31, 47, 0}, {27, 48, 0}, {27, 49, 0}, {27, 50, 0}, {27, 51, 0},
                     {27, 52, 0}, {27, 53, 0}}},
    {21, 200000, 8, {{27, 56, 0}, {27, 59, 0}, {27, 60, 0}, {27, 40, 0}, {30, 56, 0}, {30, 59, 0},
                     {30, 60, 0}, {30, 40, 0}}},
};
// clang-format on

// The demo's frame sequences of its guns, mines, asteroids, debris, explosions, smoke and the
// ejected pilot: every frame lies within the frame set the demo keeps for the row (the guns 4, 6
// and 3 frames, the mine 14, each asteroid set 12, the debris sets 33 and 29, the explosions 15,
// 20 and 22, the hit flash 6, the smoke 4, 4 and 8, the pilot 13). The ship explosion's step 19
// is its last frame, where the cockpit's long flash starts.
constexpr int32_t kFlip32 = 0x80;
// The class row holds only a pointer to its sequence and no length, so a sequence must close with
// a marker: SEQUENCE_LOOP + 0 for those that repeat, SEQUENCE_END for those that play once.
const int32_t kDemoLaser[] = {0, 1, 2, 3, SEQUENCE_LOOP + 0};
const int32_t kDemoNeutron[] = {0, 1, 2, 3, 4, 5, SEQUENCE_LOOP + 0};
const int32_t kDemoMassDriver[] = {0, 1, 2, SEQUENCE_LOOP + 0};
const int32_t kDemoMine[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, SEQUENCE_LOOP + 0};
const int32_t kDemoTumble[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, SEQUENCE_LOOP + 0};
// The same twelve frames in falling order, so rows 36 and 37 turn the other way from rows 34 and
// 35.
const int32_t kDemoTumbleBack[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, SEQUENCE_LOOP + 0};
// Starts six of the twelve frames on, so at the step where kDemoTumble shows frame 0 this shows
// frame 6, and rocks made together don't turn in step.
const int32_t kDemoTumbleHalf[] = {6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, SEQUENCE_LOOP + 0};
const int32_t kDemoTumbleHalfBack[] = {5, 4, 3, 2, 1, 0, 11, 10, 9, 8, 7, 6, SEQUENCE_LOOP + 0};
// Five sequences share the set of 33 frames without overlapping: 0 to 5, 6 to 11, 12 to 20 (the
// spar), 21 to 26 (the shard) and 27 to 32 (the panel).
const int32_t kDemoDebrisA[] = {0, 1, 2, 3, 4, 5, SEQUENCE_LOOP + 0};
const int32_t kDemoDebrisB[] = {6, 7, 8, 9, 10, 11, SEQUENCE_LOOP + 0};
// The two hull sequences split the set of 29 frames: 0 to 12 here, 13 to 28 in the next.
const int32_t kDemoHullA[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, SEQUENCE_LOOP + 0};
const int32_t kDemoHullB[] = {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                              SEQUENCE_LOOP + 0};
// Runs up from 12 to 19, then back from 18 to 12 with kFlip32 added to the frame number (18
// becomes 146), and shows frame 20 once before it repeats.
const int32_t kDemoSpar[] = {12, 13, 14, 15, 16, 17, 18, 19, kFlip32 + 18, kFlip32 + 17,
                             kFlip32 + 16, kFlip32 + 15, kFlip32 + 14, kFlip32 + 13,
                             kFlip32 + 12, 20, SEQUENCE_LOOP + 0};
const int32_t kDemoShard[] = {21, 22, 23, 24, 25, 26, SEQUENCE_LOOP + 0};
const int32_t kDemoPanel[] = {27, 28, 29, 30, 31, 32, SEQUENCE_LOOP + 0};
const int32_t kDemoFlakBurst[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, SEQUENCE_END};
const int32_t kDemoShipBlast[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                  11, 12, 13, 14, 15, 16, 17, 18, 19, SEQUENCE_END};
const int32_t kDemoSmallBlast[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                   12, 13, 14, 15, 16, 17, 18, 19, 20, 21, SEQUENCE_END};
const int32_t kDemoHitFlash[] = {0, 1, 2, 3, 4, 5, SEQUENCE_END};
const int32_t kDemoPuff[] = {0, 1, 2, 3, SEQUENCE_END};
const int32_t kDemoLongPuff[] = {0, 1, 2, 3, 4, 5, 6, 7, SEQUENCE_END};
const int32_t kDemoPilot[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, SEQUENCE_LOOP + 0};

struct DemoSequence {
    int row;
    const int32_t* sequence;
};
// Rows 55 (the engine flare, never drawn) and 57 (the jump flash, which the demo has no art
// for) keep the game's sequences: theirs time the objects' lives and sizes.
const DemoSequence kDemoSequences[] = {
    {24, kDemoLaser},      {25, kDemoNeutron},    {26, kDemoMassDriver},     {33, kDemoMine},
    {34, kDemoTumble},     {35, kDemoTumble},     {36, kDemoTumbleBack},     {37, kDemoTumbleBack},
    {38, kDemoTumbleHalf}, {39, kDemoTumbleHalfBack}, {40, kDemoTumble},     {41, kDemoDebrisA},
    {42, kDemoDebrisB},    {43, kDemoHullA},      {44, kDemoHullB},          {45, kDemoSpar},
    {46, kDemoShard},      {47, kDemoPanel},      {48, kDemoFlakBurst},      {49, kDemoShipBlast},
    {50, kDemoSmallBlast}, {51, kDemoHitFlash},   {52, kDemoPuff},           {53, kDemoPuff},
    {54, kDemoLongPuff},   {56, kDemoPilot},
};

// The order is yaw, pitch, roll. All three have the same type, so a swapped pair would compile
// unnoticed: row 14's 12, 10, 15 means yaw 12 and pitch 10.
void SetTurns(ShipClass& row, int16_t yaw, int16_t pitch, int16_t roll) {
    row.max_yaw = yaw;
    row.max_pitch = pitch;
    row.max_roll = roll;
}
void SetShields(ShipClass& row, int16_t front, int16_t rear, int16_t a0, int16_t a1, int16_t a2,
                int16_t a3) {
    row.shield_front = front;
    row.shield_rear = rear;
    row.armor[0] = a0;
    row.armor[1] = a1;
    row.armor[2] = a2;
    row.armor[3] = a3;
}

// The demo's differences from the game's rows; the loadouts of rows 0..21 come at every swap.
void BuildDemoTable() {
    // The copy must come first: the lines below change single fields, and whatever they don't name
    // keeps the game's value.
    std::copy(kShipClassTable, kShipClassTable + SHIP_CLASS_ROWS, gDemoTable);
    ShipClass* t = gDemoTable;
    t[0].draw_size = 768;
    t[2].radius = 140;
    t[2].acceleration = 716;
    SetTurns(t[2], 8, 8, 9);
    t[2].inertia = 1200;
    SetTurns(t[3], 8, 7, 8);
    t[3].loadout.mounts[9].mount_point = 0;
    t[3].loadout.mounts[9].ready = 0;
    t[8].draw_size = 3328;
    // Mounts 0 to 6 get points 56 to 62, as in row 8 of kDemoLoadouts. To change a mount in rows 0
    // to 21, edit that list: WriteDemoLoadouts replaces these loadouts before the table is handed
    // out.
    for (int m = 0; m < 7; ++m)
        t[8].loadout.mounts[m].mount_point = int16_t(56 + m);
    t[9].draw_size = 896;
    t[10].draw_size = 896;
    t[10].fuel = 280000;
    SetShields(t[10], 60, 50, 75, 70, 55, 55);
    t[12].loadout = WeaponLoadout{};
    t[12].loadout.count = 1;
    t[12].loadout.mounts[0].type = 24;
    SetTurns(t[13], 7, 7, 7);
    // Turns row 14 into another fighter field by field; a field not set here still comes from the
    // game's row 14.
    ShipClass& r14 = t[14];
    r14.name = "Rodivo";
    r14.object_class = CLASS_FIGHTER;
    r14.radius = 160;
    r14.mass = 180;
    r14.draw_size = 1024;
    r14.fuel = 280000;
    r14.strength = 7;
    r14.blast = 8000;
    r14.top_speed = 38;
    r14.cruise_speed = 30;
    r14.acceleration = 844;
    SetTurns(r14, 12, 10, 15);
    r14.inertia = 1400;
    SetShields(r14, 150, 180, 180, 140, 170, 170);
    t[17].radius = 425;
    t[17].draw_size = 3072;
    t[17].strength = 120;
    t[18].radius = 550;
    t[19].mass = 15000;
    t[19].draw_size = 4096;
    t[19].inertia = 15000;
    SetShields(t[19], 370, 370, 280, 240, 360, 360);
    t[20].radius = 500;
    t[21].radius = 500;
    // The two lists are read in pairs and skip mounts 3 and 7: mounts 0, 1 and 2 get points 56, 59
    // and 60, and mounts 4, 5 and 6 get the same three.
    const int outpost_mounts[] = {0, 1, 2, 4, 5, 6};
    const int16_t outpost_points[] = {56, 59, 60, 56, 59, 60};
    for (int k = 0; k < 6; ++k)
        t[21].loadout.mounts[outpost_mounts[k]].mount_point = outpost_points[k];
    t[22].name = "";
    t[23].name = "";
    for (int row : {24, 25, 26})
        t[row].max_pitch = 2;
    t[27].blast = 4000;
    t[33].radius = 40;
    t[33].draw_size = 512;
    t[33].strength = 30;
    t[33].blast = 18000;
    for (int row : {34, 35, 36, 37, 38, 39, 40, 48, 49, 50})
        t[row].strength = 255;
    t[49].draw_size = 512;
    t[50].draw_size = 1024;
    t[57].draw_size = 2048;
    // Stores a pointer, not a copy, which holds because the sequences are static constants.
    for (const DemoSequence& d : kDemoSequences)
        t[d.row].sequence = d.sequence;
}

// Overwrites fuel as well as weapons, so a fuel set in BuildDemoTable for rows 0 to 21 gives way
// to the one in kDemoLoadouts.
void WriteDemoLoadouts() {
    for (const DemoLoadout& l : kDemoLoadouts) {
        ShipClass& row = gDemoTable[l.row];
        row.fuel = l.fuel;
        row.loadout = WeaponLoadout{};
        row.loadout.count = l.count;
        // Goes through all LOADOUT_MOUNTS entries, not just the counted ones, so the unlisted
        // mounts are written as zeros too.
        for (int m = 0; m < LOADOUT_MOUNTS; ++m)
            row.loadout.mounts[m] = {l.mounts[m].type, l.mounts[m].mount_point, l.mounts[m].ready};
    }
}

} // namespace

// The build runs on the first call only, but the loadouts are written on each call, so asking for
// the table again also resets fuel and mounts for whoever already uses it.
const ShipClass* DemoShipClassTable() {
    if (!gDemoTableBuilt) {
        BuildDemoTable();
        gDemoTableBuilt = true;
    }
    WriteDemoLoadouts();
    return gDemoTable;
}

void SwapInDemoShipClasses() {
    // Only the first swap records the table. A second swap before a restore would otherwise keep
    // the demo's own table, and the game's pointer would be lost.
    if (!gKeptTable) gKeptTable = aShipClass;
    aShipClass = DemoShipClassTable();
}

void RestoreKeptShipClasses() {
    // With no swap in force this does nothing, so an extra restore can't set aShipClass to null.
    if (!gKeptTable) return;
    aShipClass = gKeptTable;
    gKeptTable = nullptr;
}

void ResetFlightForDemoMission() {
    for (int slot = 0; slot < OBJECT_SLOTS; ++slot) {
        aeObjectClass[slot] = 0;
        asObjectCounter[slot] = -1;
        anObjectPitchRotation[slot] = 0;
        anObjectYawRotation[slot] = 0;
        anObjectRollRotation[slot] = 0;
        // Drops the pointer without freeing anything, so no slot goes on showing the art of an
        // earlier scene.
        apObjectArt[slot] = nullptr;
    }
    std::memset(acPlayerComponentDamage, 0, sizeof acPlayerComponentDamage);
    std::memset(acCockpitLight, 0, sizeof acCockpitLight);
    std::fill(std::begin(asShipMissionShip), std::end(asShipMissionShip), int16_t(-1));
    // The array is unsigned, so 255 marks an entry without a slot where the signed arrays use -1.
    std::fill(std::begin(acFieldObjectSlot), std::end(acFieldObjectSlot), uint8_t(255));
    std::fill(std::begin(acShipThinkCountdown), std::end(acShipThinkCountdown), int8_t(0));
    sMissionFieldCount = 0;
    sFieldObjectCount = 0;
    pCurrentField = nullptr;
    // PlaceDemoShip picks a wingman only while this is -1, so the reset has to come before the
    // ships are placed.
    nWingmanSlot = -1;
    nPlayerKills = 0;
    nWingmanKills = 0;
    bWingmanKilled = 0;
    bRadioSilence = 0;
    ClearMessageTimer();
    bTargetLocked = 0;
    nCommSender = -1;
    bWingmanEngage = 0;
    nWingmanAskTimer = -1;
}

// Must run before the first PlaceDemoShip, which reads sCurrentMissionNav. The flag
// bSpawningFlight stays set until FinishDemoMissionStart.
void BeginDemoPlacement(int entry_nav, int player_class) {
    sCurrentMissionNav = int16_t(entry_nav);
    ePlayerShipType = player_class;
    bSpawningFlight = 1;
}

// The slot is the ship's place among the flight's objects, mission_ship its index in aMissionShip;
// the two numbers are independent.
void PlaceDemoShip(int slot, int mission_ship) {
    const MissionShip& ship = aMissionShip[mission_ship];
    InitObjectSlot(slot, ship.type, 0xFFFF);
    // Ships of the player's wing are set up with NAV_OF_PLAYER_FLIGHT, the others with the entry
    // nav point given to BeginDemoPlacement.
    SetupShipFromMission(slot, mission_ship,
                         IsPlayerWingShip(mission_ship) ? NAV_OF_PLAYER_FLIGHT
                                                        : sCurrentMissionNav);
    // Slot 0 is left out: it gets no AI think timer and can't become its own wingman.
    if (slot >= 1) {
        SeedAiThinkTimer(slot);
        // The first ship that fits wins, so with two wing pilots in range the order of placement
        // decides which is the wingman.
        if (nWingmanSlot == -1 && IsPlayerWingShip(mission_ship) &&
            ship.pilot >= PILOT_FIRST_SQUADRON && ship.pilot <= PILOT_PLAYER)
            nWingmanSlot = int16_t(slot);
    }
    asObjectScreenX[slot] = int16_t(0x8001); // not on screen
    // Keeps the mission ship's index, not the object slot.
    if (ship.type == TYPE_HOME_CARRIER) nHomeBaseShip = int16_t(mission_ship);
}

// Slot 0 must hold its ship by now, because the camera is copied from it at the end.
void FinishDemoMissionStart() {
    bSpawningFlight = 0;
    BuildNavPoints();
    BuildSpriteViewTable();
    nNavMarkerSlot = -1;
    eViewMode = 0;
    cViewObject = 0;
    cCockpitType = 0;
    bChaseClose = 0;
    nPlayerMissileSlot = -1;
    nFlightMusicControl = 0;
    nSpaceFrame = 0;
    nDrawnFrames = 0;
    // A scene flown before the mission (the title) leaves its sequence and wave word set.
    nAutopilotState = 0;
    sWaveSet = -1;
    bPlayerDied = 0;
    bLandingCleared = 0;
    nArcadeState = 0;
    bSimulatorMode = 0;
    nLockTimer = -1; // no lock until the cockpit has counted one down
    // Any nonzero nCheatMode gives 0 here, and the next line copies the result, so the order of
    // the two matters.
    nPlayerVulnerable = nCheatMode ? 0 : 1;
    nPlayerCollisions = nPlayerVulnerable;
    pMessageText = nullptr;
    SetVduMode(VDU_LEFT, 1);
    SetVduMode(VDU_RIGHT, 3);
    ResetCommsMenu(0);
    SetCommsMenuStage(0);
    nViewWidth = 320;
    // Gives the camera slot the turn, place and radius of slot 0, so the view starts at the
    // player's ship and not where an earlier scene left it.
    CopyShipOrientation(0, CAMERA_SLOT);
    aShipPosition[CAMERA_SLOT] = aShipPosition[0];
    asObjectRadius[CAMERA_SLOT] = asObjectRadius[0];
}

// Copies the whole set, so the caller's struct need not outlive the call. A later call replaces
// all hooks together: one left null goes back to its fallback.
void demo_flight_register_hooks(const DemoFlightHooks& hooks) {
    s_hooks = hooks;
}

void nbl_sim_step() {
    if (s_hooks.sim_step) s_hooks.sim_step();
}
void nbl_print_speed(int field, const char* text) {
    if (s_hooks.print_speed) s_hooks.print_speed(field, text);
}
// Without a hook the answer is 0, so no component fails.
int nbl_component_fails(int component) {
    return s_hooks.component_fails ? s_hooks.component_fails(component) : 0;
}
void nbl_cockpit_damage_effect(int spot) {
    if (s_hooks.cockpit_damage_effect) s_hooks.cockpit_damage_effect(spot);
}
void nbl_send_comm_message(int slot, int code) {
    if (s_hooks.send_comm_message) s_hooks.send_comm_message(slot, code);
}
int nbl_comm_in_progress() {
    return s_hooks.comm_in_progress ? s_hooks.comm_in_progress() : 0;
}
void nbl_reach_nav_point(int index, int no_wait) {
    if (s_hooks.reach_nav_point) s_hooks.reach_nav_point(index, no_wait);
}
int nbl_check_autopilot(int show_reason) {
    return s_hooks.check_autopilot ? s_hooks.check_autopilot(show_reason) : 0;
}
// Without the demo there is no fly-by to run.
int nbl_run_autopilot_camera(int view, int object, int frames) {
    // The fallback is 1 here, unlike the 0 of the other wrappers that return a value.
    return s_hooks.run_autopilot_camera ? s_hooks.run_autopilot_camera(view, object, frames) : 1;
}
