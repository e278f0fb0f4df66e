/*
 * Keeps the mission field list, the cockpit display state and the nav point selection that flight
 * code shares, and answers many cockpit, radio and joystick calls with an empty body or a fixed
 * value. Nav selection runs from AdvanceNavPoint into SelectNavPoint, which turns a place in
 * acNavOrder into an index in aNavPoint, asks IsNavPointSkipped about it and has
 * RefreshNavPointPosition update its position. Component damage meets in acPlayerComponentDamage,
 * raised by DamagePlayerComponent and read by ComponentFails. The state is plain globals, so
 * ResetPendingFlightState has to repeat their start values.
 */
#include "flight/pending_flight.h"

#include "audio/audio_services.h"
#include "campaign/pilot_roster.h"
#include "engine/packet.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/standin_log.h"

#include <algorithm>
#include <iterator>

// ---- Used by the mission set-up ----

#define PENDING_WEAK __attribute__((weak))

// Campaign state the campaign loop and the kill bookkeeping define when they land.
PENDING_WEAK int16_t nCampaignModule = 0;

int32_t bSimulatorMode = 0;
int16_t bTargetLocked = 0;
int32_t bMapScaled = 0;
int32_t nAutopilotState = 0;
MissionField aMissionField[MISSION_FIELDS];
int16_t sMissionFieldCount = 0;

// Appends at sMissionFieldCount, which is both the number of fields and the next free index. With
// seven entries in use, a further call returns without a change and without telling the caller.
void AddMissionField(int32_t type, const FixedVector& centre, int16_t radius, int16_t count) {
    if (sMissionFieldCount > MISSION_FIELDS - 1) return;
    MissionField& field = aMissionField[sMissionFieldCount++];
    field.type = type;
    field.centre = centre;
    field.radius = radius;
    field.radius_copy = radius;
    field.count = count;
}

// Removes the objects listed in acFieldObjectSlot and marks each entry empty, so a second call
// removes nothing. The 255 test keeps the empty marker from reaching RemoveObject as a slot
// number. aMissionField and pCurrentField stay as they are.
void ClearField() {
    for (uint8_t& entry : acFieldObjectSlot) {
        if (entry != 255) RemoveObject(entry);
        entry = 255;
    }
}

// Comms and the nav computer are still to come: no radio line is queued or spoken, and a nav
// point reached by an AI ship is only marked visited.
void QueueShipMessage(int, int) {}
// Stand-in until the cockpit displays land: the failure roll without the demo's answer (damage
// level d fails when a draw of 0..15 falls below d x d).
int ComponentFails(int component) {
    if (component < 0 || component >= 9) return 0;
    int d = acPlayerComponentDamage[component];
    // Squaring makes the risk climb quickly: level 0 never fails, level 2 fails on draws 0 to 3,
    // and from level 4 on (16) every draw fails.
    return RandomBetween(0, 15) < d * d;
}
void ReachNavPoint(int index, int) {
    SetNavPointFlags(index, NAV_FLAG_VISITED);
}
void SetNavPointFlags(int index, int flags) {
    if (index < 0 || index >= NAV_POINT_ENTRIES) return;
    // Flags are only ever added here; the OR keeps those set earlier, so this call cannot clear
    // one.
    aNavPoint[index].flags = uint8_t(aNavPoint[index].flags | flags);
}

int32_t LoadFlightResourceGroup(int32_t budget) {
    return LoadResourceGroupWithin(aFlightArtGroup, PACKET_MAY_FAIL, budget);
}

void ResetWaveScoreDisplay() {}

// Reads aNavPoint without a range check, so the caller must pass a valid index. A name or text
// that starts with a dot marks the point as skipped.
int IsNavPointSkipped(int index) {
    const NavPoint& point = aNavPoint[index];
    if ((point.name && point.name[0] == '.') || (point.text && point.text[0] == '.')) return 1;
    // For kinds 1 to 4 the reference is an index into aMissionShip, and a nonzero state there
    // skips the point. The test for a negative reference must come before the array read.
    if (point.kind >= 1 && point.kind <= 4 && point.reference >= 0 &&
        aMissionShip[point.reference].state != 0)
        return 1;
    return 0;
}

int SelectNavPoint(int order) {
    // A negative order asks for the last entry: with acNavOrder holding 3, 5, NAV_ORDER_END the
    // walk stops at position 1 and picks nav point 5.
    if (order < 0) {
        order = 0;
        while (order + 1 < NAV_POINT_ENTRIES && acNavOrder[order + 1] != NAV_ORDER_END)
            ++order;
    }
    if (order > cNavPointCount || order >= NAV_POINT_ENTRIES || acNavOrder[order] == NAV_ORDER_END)
        order = 0;
    // The position is stored before the skip test. When a skipped point returns 0,
    // cCurrentNavPoint keeps its old value but cNavOrderPos has moved, so the next AdvanceNavPoint
    // carries on from there.
    cNavOrderPos = int8_t(order);
    uint8_t index = acNavOrder[order];
    if (index == NAV_ORDER_END || IsNavPointSkipped(index)) return 0;
    cCurrentNavPoint = int8_t(index);
    aeShipObjective[0] = aNavPoint[index].kind;
    RefreshNavPointPosition(index);
    return 1;
}

// Returns -1 for a kind that follows no mission ship, 0 when the ship's position cannot be had,
// and 1 after an update. The local variable keeps the old point position intact when the lookup
// fails.
int RefreshNavPointPosition(int index) {
    NavPoint& point = aNavPoint[index];
    if (point.kind < 1 || point.kind > 4) return -1;
    FixedVector position;
    if (!GetMissionShipPosition(point.reference, position)) return 0;
    point.position = position;
    return 1;
}

void RunBriefing() {
    standin_note("RunBriefing");
}

// ---- Used by the views ----

void DrawCockpitDamageMarks() {}
void ResetCockpitLights() {}
void InvalidateVdu(int) {}
void UpdateVdus() {}
void EraseRadarMarks() {}
void RedrawHand() {}
int IsMessageShowing() {
    return 0;
}
void EndCockpitMessage() {}

void StepCameraScript() {
    standin_note("StepCameraScript");
    bCameraScriptRunning = 0;
}

// ---- Used by the projection ----

void UpdateNavMarker() {}

// ---- Used by the cockpit loading and the star dust ----

Viewport leftVduViewport;
Viewport rightVduViewport;
Viewport gaugeViewport;
Viewport handViewport;
Viewport handWorkViewport;
Viewport handSaveViewport;
TextWindow leftVduWindow = defaultTextWindow;
TextWindow rightVduWindow = defaultTextWindow;
TextWindow cockpitWindow = defaultTextWindow;
int32_t aeVduDrawnMode[2] = {};
int16_t nDamageAnimStep = 8;
int8_t bRadioSilence = 0;
int32_t bCommVideoAvailable = 0;
uint8_t* apCockpitArt = nullptr;
uint8_t* pWeaponArt = nullptr;
uint8_t* pMissileDropSave = nullptr;
uint8_t* pRadarNavSave = nullptr;
uint8_t* pCanopyHitSave = nullptr;
uint8_t* pWeaponsPageSave = nullptr;

// The first index is the cockpit type and the second the field number less 2, so field 4 is at
// index 2.
const int16_t kCockpitFieldPosition[5][4][2] = {
    {{201, 105}, {112, 105}, {99, 130}, {99, 140}},
    {{156, 14}, {156, 19}, {227, 122}, {227, 140}},
    {{197, 145}, {105, 145}, {38, 164}, {38, 184}},
    {{262, 102}, {38, 102}, {192, 126}, {192, 136}},
    {{219, 115}, {71, 115}, {-99, -99}, {-99, -99}},
};
// Each rectangle is left, top, right, bottom. Both edges count, so 10, 133, 82, 198 is 73 pixels
// wide and 66 high.
const int16_t kCockpitVduRect[5][2][4] = {
    {{10, 133, 82, 198}, {236, 133, 309, 198}},  {{0, 99, 73, 165}, {246, 97, 319, 165}},
    {{6, 1, 78, 66}, {241, 1, 313, 66}},         {{11, 111, 84, 176}, {235, 111, 308, 176}},
    {{48, 126, 120, 191}, {198, 126, 270, 191}},
};
const int16_t kCockpitHandRect[5][4] = {
    {120, 152, 203, 199}, {120, 152, 205, 199}, {120, 151, 213, 199},
    {120, 152, 205, 199}, {120, 152, 203, 199},
};

void ClearCockpitDamageMarks() {}
void ForgetVduMessages() {}
void ClearRadarMarks() {}
void FreeCommVideo() {}
void SetVduMode(int, int32_t) {}
void BindCockpitField(int, TextWindow*) {}

int32_t bMissileCamera = 0;
MissionField* pCurrentField = nullptr;

void FreeDustSlot(int slot) {
    // The class test protects a slot that now holds something other than dust.
    if (aeObjectClass[slot] == CLASS_DUST) aeObjectClass[slot] = CLASS_FREE;
}

void UpdateField() {}

// ---- Used by the pilot controls ----

int16_t GetVduMode(int) {
    return 0;
}
void SelectVduMode(int, int32_t) {}
int16_t ShowFlightMessage(int, int, const char*, ...) {
    return 0;
}
void joy_poll_flight() {}
void ReadJoystickButtons(int) {}
int JoystickDoublePressed(int) {
    return 0;
}

// ---- Used by the weapons and the damage step ----

int16_t nLockTimer = -1;
void ShowLeftVduMessage(const char*, int, int) {}
void StartMissileDrop(int mount) {
    RemoveLoadoutMount(0, mount);
}
int16_t DamagePlayerComponent(int component, int amount, int cap) {
    if (component < 0 || component >= 9) return 0;
    // Summed as int and capped before narrowing to int8_t: level 2 plus 3 with cap 4 stores and
    // returns 4.
    int level = acPlayerComponentDamage[component] + amount;
    if (level > cap) level = cap;
    acPlayerComponentDamage[component] = int8_t(level);
    return int16_t(level);
}
void MarkCockpitDamage(int) {}
void joy_rumble_weapon(int) {}
void joy_rumble_damage(int) {}
void joy_rumble_collision(int) {}
int16_t IsObjectVisible(int slot) {
    return asObjectScreenX[slot] != OFF_SCREEN ? 1 : 0;
}
void SpawnAsteroidPiece(int, FixedVector) {}

// ---- Used by the flight loop ----

void UpdateCockpit() {}
void TickMessageTimer() {}
void DrawHudOverlay() {}
void RestoreDamageMarkBackground() {}
void ClearHudOverlay() {}
void StopCockpitAlarm() {}
void CheckFieldEntry() {}
void AdvanceNavPoint() {
    // Stops at the last entry. Without this test SelectNavPoint would meet NAV_ORDER_END and fall
    // back to position 0.
    if (cNavOrderPos + 1 < NAV_POINT_ENTRIES && acNavOrder[cNavOrderPos + 1] != NAV_ORDER_END)
        SelectNavPoint(cNavOrderPos + 1);
}
TextWindow scoreTextWindow = {&frameViewport, 0, 0, nullptr, 0, 255, nullptr, nullptr, 0, 0};

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetPendingFlightState() {
    // These values must match the initialisers above, including the nonzero ones such as
    // nDamageAnimStep and nLockTimer. Pointers are only set to null, with nothing freed, and nav
    // state such as cNavOrderPos is not touched.
    nCampaignModule = 0;
    bSimulatorMode = 0;
    bTargetLocked = 0;
    bMapScaled = 0;
    nAutopilotState = 0;
    std::fill(std::begin(aMissionField), std::end(aMissionField), MissionField{});
    sMissionFieldCount = 0;
    leftVduViewport = {};
    rightVduViewport = {};
    gaugeViewport = {};
    handViewport = {};
    handWorkViewport = {};
    handSaveViewport = {};
    leftVduWindow = defaultTextWindow;
    rightVduWindow = defaultTextWindow;
    cockpitWindow = defaultTextWindow;
    std::fill(std::begin(aeVduDrawnMode), std::end(aeVduDrawnMode), int32_t{});
    nDamageAnimStep = 8;
    bRadioSilence = 0;
    bCommVideoAvailable = 0;
    apCockpitArt = nullptr;
    pWeaponArt = nullptr;
    pMissileDropSave = nullptr;
    pRadarNavSave = nullptr;
    pCanopyHitSave = nullptr;
    pWeaponsPageSave = nullptr;
    bMissileCamera = 0;
    pCurrentField = nullptr;
    nLockTimer = -1;
    scoreTextWindow = TextWindow{&frameViewport, 0, 0, nullptr, 0, 255, nullptr, nullptr, 0, 0};
}
