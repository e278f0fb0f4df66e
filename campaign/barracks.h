// The barracks: the bunks that hold the saved games, the doors to the hangar and the bar, the
// airlock that quits and the medal locker.
//
// Art: file 5 entry 12 (frame 0 the room, 1..8 the sleeping pilots of bunks 0..7, 9 and 10 a
// bunk's light occupied and empty, 11..24 the blinking lights, 25 and 36 fixed details, 26 and
// 49 the lamp off and on, 27 and up the falling drop by height, 35 the tap, 37..48 the splash,
// 50 the hint strip).
//
// Game thread only.
#pragma once

#include "campaign/saved_games.h"

#include <cstdint>

struct Shape;
struct HotSpot;

constexpr int BARRACKS_ART_FILE = 5;
constexpr int BARRACKS_ART_ENTRY = 12;
constexpr int BARRACKS_MUSIC = 35;
constexpr int BARRACKS_DRIP_SOUND = 35;
constexpr int BARRACKS_HOT_SPOTS = 20;
// Hot spots: 0..15 the bunks (even loads, odd saves), then the doors, airlock and locker.
constexpr int BARRACKS_SPOT_HANGAR = 16;
constexpr int BARRACKS_SPOT_BAR = 17;
constexpr int BARRACKS_SPOT_AIRLOCK = 18;
constexpr int BARRACKS_SPOT_LOCKER = 19;
// RunBarracks' results.
constexpr int16_t BARRACKS_TO_HANGAR = 7;
constexpr int16_t BARRACKS_TO_BAR = 8;

constexpr int16_t BARRACKS_NO_DROP = -99;
constexpr int16_t BARRACKS_NO_SPLASH = 49;
constexpr int16_t BARRACKS_DROP_STEPS = 20; // 3-tick steps between two drops
constexpr int BARRACKS_VIDEO_ROWS = 187;

struct BarracksState {
    int32_t abSlotUsed[SAVE_SLOTS];
    int16_t asLightPhase[SAVE_SLOTS];
    int16_t asLightPeriod[SAVE_SLOTS]; // 13..25
    int32_t anLastTwelveTicks[SAVE_SLOTS];
    int16_t nDropHeight; // BARRACKS_NO_DROP while none falls
    int16_t nDropSpeed;
    int16_t nDropCountdown; // 3-tick steps until the next drop
    int16_t nSplashFrame;   // BARRACKS_NO_SPLASH while none shows
    int16_t bLampOn;
    int16_t nFlicker; // lamp frames left to flicker
    int32_t nLastThreeTicks;
    const char* pszLastHint;
};

// 1 while the room video shows the room.
extern int32_t bBarracksVideo;
// The hints of the 20 hot spots: the bunks' slot labels, then the doors', airlock's, locker's.
extern const char* apszBarracksHint[BARRACKS_HOT_SPOTS];

// 7 to fly the next sortie (the hangar door or a lobby sortie), 8 back to the bar. Quitting
// does not return.
int16_t RunBarracks();

// The room's start: lights at random phases and periods, no drop, no splash, the lamp on.
void InitBarracksState(BarracksState* state);
// The room with its sleeping pilots and bunk lights on the back buffer, then on the screen.
void DrawBarracks(const Shape* art, BarracksState* state);
// One animation frame (every 2 ticks): details, lights, the drop and its splash, the lamp, the
// hint. With the room video only the counters, draws and sound run.
void AnimateBarracksFrame(const Shape* art, BarracksState* state);
// A click on bunk hot spot 0..15: saves, or loads after the question.
void BunkClicked(const Shape* art, BarracksState* state, int hot_spot);
// "Quit Skyreach? (Y/N)": 1 for yes.
int ConfirmQuit();
// The 20 rectangles (from the room video when it defines them), ended by id -1.
const HotSpot* BarracksHotSpots();
// Points the bunks' hints at the slot labels.
void SetBarracksHints();

// Every global of this module back to its start value (for tests that run one after another).
void ResetBarracksState();
