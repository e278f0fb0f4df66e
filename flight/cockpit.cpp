/*
 * Holds the state that the cockpit displays share: viewports, text windows, VDU page stacks,
 * message lines, the launch animation and the pointers to loaded art. Beside it stand the screen
 * layouts for five cockpit types and the names of the components and damage levels. The few
 * functions work on that state: one draws lots to decide whether a damaged component fails now,
 * another draws a frame of art after a check that the frame exists, and a reset puts the globals
 * back to their start values.
 */
#include "flight/cockpit.h"

#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/demo_flight.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "engine/shape.h"
#include "platform/console.h"
#include "platform/events.h"
#include <algorithm>
#include <iterator>

int16_t bTargetLocked = 0;
// Starts at -1 because 0 already means a finished lock.
int16_t nLockTimer = -1;

Viewport leftVduViewport;
Viewport rightVduViewport;
Viewport gaugeViewport;
Viewport handViewport;
Viewport handWorkViewport;
Viewport handSaveViewport;
TextWindow leftVduWindow = defaultTextWindow;
TextWindow rightVduWindow = defaultTextWindow;
TextWindow cockpitWindow = defaultTextWindow;
TextWindow spaceTextWindow = defaultTextWindow;
int32_t aeVduDrawnMode[2] = {};
int16_t nDamageAnimStep = 8;

int32_t aaeVduModeStack[VDU_UNITS][VDU_STACK_ENTRIES] = {};
int8_t acVduTop[VDU_UNITS] = {};
VduMessage aVduMessage[VDU_UNITS] = {};
char szLeftVduText[LEFT_VDU_TEXT_BYTES] = {};
int16_t nMessageTimer = 0;
CockpitField aCockpitField[COCKPIT_FIELDS] = {};
// The frame starts at MISSILE_DROP_IDLE, since a zero there would count as an icon frame of a
// running animation.
MissileDrop missileDrop = {0, MISSILE_DROP_IDLE, 0, 0, 0, 0};

const char* const kComponentName[PLAYER_COMPONENTS] = {
    "Ion drive",    "Power plant",     "Shield gen'r",   "Computer sys",   "InterCom unit",
    "Target track", "Accel absorbers", "Ejector system", "Repair systems",
};
const char* const kComponentLevelName[COMPONENT_LEVELS] = {"Ok", "Light", "Moderate", "Heavy",
                                                           "Destroyed"};

uint8_t* apCockpitArt = nullptr;
uint8_t* pWeaponArt = nullptr;
uint8_t* pMissileDropSave = nullptr;
uint8_t* pRadarNavSave = nullptr;
uint8_t* pCanopyHitSave = nullptr;
uint8_t* pWeaponsPageSave = nullptr;
uint8_t* pHudArt = nullptr;
uint8_t* pHandArt = nullptr;
uint8_t* pDamageAnimArt = nullptr;
uint8_t* pTargetArt = nullptr;

// Indexed by cockpit type, then by field number less 2, then x and y. The last type has -99 for
// its final two pairs, so it prints no shield numbers.
const int16_t kCockpitFieldPosition[5][4][2] = {
    {{201, 105}, {112, 105}, {99, 130}, {99, 140}},
    {{156, 14}, {156, 19}, {227, 122}, {227, 140}},
    {{197, 145}, {105, 145}, {38, 164}, {38, 184}},
    {{262, 102}, {38, 102}, {192, 126}, {192, 136}},
    {{219, 115}, {71, 115}, {-99, -99}, {-99, -99}},
};
// Both edges belong to the rectangle: 10 to 82 is 73 pixels wide and 133 to 198 is 66 high.
const int16_t kCockpitVduRect[5][2][4] = {
    {{10, 133, 82, 198}, {236, 133, 309, 198}},  {{0, 99, 73, 165}, {246, 97, 319, 165}},
    {{6, 1, 78, 66}, {241, 1, 313, 66}},         {{11, 111, 84, 176}, {235, 111, 308, 176}},
    {{48, 126, 120, 191}, {198, 126, 270, 191}},
};
const int16_t kCockpitHandRect[5][4] = {
    {120, 152, 203, 199}, {120, 152, 205, 199}, {120, 151, 213, 199},
    {120, 152, 205, 199}, {120, 152, 203, 199},
};

// Damage level d fails when a draw of 0..15 falls below d x d: level 0 never, 4 always.
int ComponentFails(int component) {
    // The demo decides failures by its own rule, so it is asked before the range check and the
    // damage table.
    if (nbl_demo_running()) return nbl_component_fails(component);
    if (component < 0 || component >= 9) return 0;
    const int d = acPlayerComponentDamage[component];
    // Level 2 fails on draws 0 to 3, 4 cases in 16; level 3 on 0 to 8, 9 in 16; level 4 compares
    // with 16, which no draw reaches.
    return RandomBetween(0, 15) < d * d;
}

// The art whose missing frame was reported last, so that each short art is reported once.
static const uint8_t* s_short_art_reported = nullptr;

int DrawCockpitArtFrame(const Viewport* viewport, int x, int y, const uint8_t* art, int frame,
                        const char* what) {
    if (!CockpitArtHasFrame(art, frame, what)) return 0;
    DrawShape(viewport, x, y, reinterpret_cast<const Shape*>(art), frame);
    return 1;
}

int CockpitArtHasFrame(const uint8_t* art, int frame, const char* what) {
    // Absent art is not reported; the log line is for art that is loaded but too short.
    if (!art) return 0;
    const int frames = GetShapeFrameCount(reinterpret_cast<const Shape*>(art));
    if (frame >= 0 && frame < frames) return 1;
    if (s_short_art_reported != art) {
        s_short_art_reported = art;
        LogPrintf("Cockpit art %s has %d frames and no frame %d; it is not drawn\n", what, frames,
                  frame);
    }
    return 0;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetCockpitState() {
    bTargetLocked = 0;
    nLockTimer = -1;
    leftVduViewport = {};
    rightVduViewport = {};
    gaugeViewport = {};
    handViewport = {};
    handWorkViewport = {};
    handSaveViewport = {};
    leftVduWindow = defaultTextWindow;
    rightVduWindow = defaultTextWindow;
    cockpitWindow = defaultTextWindow;
    spaceTextWindow = defaultTextWindow;
    std::fill(std::begin(aeVduDrawnMode), std::end(aeVduDrawnMode), int32_t{});
    nDamageAnimStep = 8;
    // Only the pointers are dropped here. The memory behind them is not freed, so its owner must
    // have released it before the reset.
    apCockpitArt = nullptr;
    pWeaponArt = nullptr;
    pMissileDropSave = nullptr;
    pRadarNavSave = nullptr;
    pCanopyHitSave = nullptr;
    pWeaponsPageSave = nullptr;
    pHudArt = nullptr;
    pHandArt = nullptr;
    pDamageAnimArt = nullptr;
    pTargetArt = nullptr;
    for (auto& stack : aaeVduModeStack)
        std::fill(std::begin(stack), std::end(stack), int32_t{});
    std::fill(std::begin(acVduTop), std::end(acVduTop), int8_t{});
    std::fill(std::begin(aVduMessage), std::end(aVduMessage), VduMessage{});
    std::fill(std::begin(szLeftVduText), std::end(szLeftVduText), '\0');
    nMessageTimer = 0;
    std::fill(std::begin(aCockpitField), std::end(aCockpitField), CockpitField{});
    missileDrop = {0, MISSILE_DROP_IDLE, 0, 0, 0, 0};
    // Forgetting the reported art lets a later test see the log line for it again.
    s_short_art_reported = nullptr;
    pMessageText = nullptr;
}
