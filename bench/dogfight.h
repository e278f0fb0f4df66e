// The flight benchmarks' dogfight: the player and four wingmen against five enemies among
// asteroids and debris, over the sample data set's art on a screen in memory.
#pragma once

#include "engine/file_table.h"
#include "engine/viewport.h"
#include "flight/ai_orders.h"
#include "flight/cockpit.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/projection.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "bench/sample_game.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dogfight {

constexpr int32_t U = 256;
constexpr int VUZEDA = 0;
constexpr int DIDADE = 9;
constexpr int ASTEROID_ROWS[] = {34, 35, 36, 37};
constexpr int DEBRIS_ROWS[] = {41, 42, 43, 44, 45};

inline bool EnterSampleData() {
    char folder[] = "/tmp/prism-flight-bench.XXXXXX";
    return mkdtemp(folder) && EnterSampleGame(folder, false, "flight bench");
}

// The art of the dogfight through the flight's own loaders: the space scene's art (dust, far
// stars, shots, missiles, debris), the flight's art group, the player's type in art slot 0,
// and the nav point's other types (the enemy fighters and the asteroid field).
inline void LoadDogfightArt() {
    OpenSpaceScene(0);
    LoadFlightResourceGroup(INT32_MAX);
    LoadShipArt(VUZEDA, 0);
    MissionNavPoint nav{};
    nav.art_type[0] = DIDADE;
    nav.art_type[1] = TYPE_ASTEROID_FIELD;
    PrepareNavPointArt(nav);
}

// The screen without a window: the frame in memory, mode 19, the space buffer over it, and
// the sample art loaded.
inline void StartScreen() {
    static bool started = false;
    if (started) return;
    started = true;
    if (!EnterSampleData()) std::fputs("flight bench: drawing without the sample art\n", stderr);
    StartBenchScreen();
    BuildSpriteViewTable();
    if (pFileTable) LoadDogfightArt();
    cViewWindowIndex = VIEW_WINDOW_FULL_SCREEN;
}

// The player and four wingmen against five enemies, 2000 units apart, among 25 asteroids and
// 15 pieces of debris.
inline void SetUpDogfight() {
    ClearAllObjectSlots();
    StartSimRandom(12345);
    nSpaceFrame = 0;
    nArcadeState = 0;
    nCockpitArtOff = 1;
    eViewMode = VIEW_FRONT;
    sFramesPerDraw = 1;
    sFrameSkipCountdown = 1;
    std::memset(aMissionNavPoint, 0, sizeof aMissionNavPoint);
    sCurrentMissionNav = 0;
    for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
        const bool enemy = slot >= 5;
        InitObjectSlot(slot, enemy ? DIDADE : VUZEDA, -1);
        aeShipSide[slot] = enemy ? 1 : 0;
        aShipPosition[slot] = {(slot % 5) * 300 * U, 0, enemy ? 2000 * U : 0};
        if (enemy) YawShip(180, slot);
        anShipSpeed[slot] = 25 * U;
        SetVelocityFromSpeed(slot);
        anShipAiLevel[slot] = 2;
        acShipThinkPeriod[slot] = 2;
        acShipThinkCountdown[slot] = int8_t(1 + slot % 2);
        acShipPilot[slot] = -1;
        asShipMissionShip[slot] = -1;
        asShipLeader[slot] = -1;
        aeSpecialManeuver[slot] = -1;
        asObjectCounter[slot] = -1;
        if (slot > 0) SetShipGoal(slot, GOAL_PATROL);
    }
    for (int i = 0; i < 40; ++i) {
        const int slot = FIRST_OTHER_SLOT + i;
        const int row = i < 25 ? ASTEROID_ROWS[i % 4] : DEBRIS_ROWS[i % 5];
        InitObjectSlot(slot, row, -1);
        aShipPosition[slot] = {((i * 37) % 11 - 5) * 400 * U, ((i * 13) % 7 - 3) * 300 * U,
                               ((i * 29) % 9) * 500 * U};
        aShipVelocity[slot] = {(i % 3 - 1) * U, 0, (i % 5 - 2) * U};
        asObjectCounter[slot] = i < 25 ? -1 : 400;
    }
    CopyShipOrientation(0, CAMERA_SLOT);
    aShipPosition[CAMERA_SLOT] = aShipPosition[0];
    asObjectRadius[CAMERA_SLOT] = 1;
    InitStarDust();
}

// The dogfight seen from the cockpit of the player's type: the cockpit loaded once, the front
// view set up in its window, both VDUs on a page.
inline void SetUpCockpitFight() {
    static bool loaded = false;
    if (!loaded && pFileTable) {
        aShipWeapons[0] = aShipClass[VUZEDA].loadout;
        if (LoadCockpit(0) != 0) std::fputs("flight bench: no cockpit\n", stderr);
        loaded = true;
    }
    SetUpDogfight();
    nCockpitArtOff = 0;
    acShipTarget[0] = 5;
    FreeSpaceBuffer();
    cViewWindowIndex = VIEW_WINDOW_REBUILD;
    SetView(VIEW_FRONT, 0);
    if (!frameViewport.pixels) AllocSpaceBuffer();
    SetVduMode(VDU_LEFT, VDU_MODE_WEAPONS);
    SetVduMode(VDU_RIGHT, VDU_MODE_TARGET);
}

// The full-screen view the other benchmarks draw into, after one drawn in the cockpit.
inline void RestoreFullScreenView() {
    FreeSpaceBuffer();
    nCockpitArtOff = 1;
    cViewWindowIndex = VIEW_WINDOW_FULL_SCREEN;
    nViewWidth = 320;
    nViewHeight = 200;
    SetViewportClip(&frameViewport, 0, 0, 319, 199);
    AllocSpaceBuffer();
}

} // namespace dogfight
