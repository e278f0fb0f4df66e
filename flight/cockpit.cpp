#include "flight/cockpit.h"

#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "nebulon/nebulon_services.h"
#include <algorithm>
#include <iterator>

int16_t bTargetLocked = 0;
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

const int16_t kCockpitFieldPosition[5][4][2] = {
    {{201, 105}, {112, 105}, {99, 130}, {99, 140}},
    {{156, 14}, {156, 19}, {227, 122}, {227, 140}},
    {{197, 145}, {105, 145}, {38, 164}, {38, 184}},
    {{262, 102}, {38, 102}, {192, 126}, {192, 136}},
    {{219, 115}, {71, 115}, {-99, -99}, {-99, -99}},
};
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
    if (nbl_demo_running()) return nbl_component_fails(component);
    if (component < 0 || component >= 9) return 0;
    const int d = acPlayerComponentDamage[component];
    return RandomBetween(0, 15) < d * d;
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
}
