// Calls and state of code still to come that the game's main and its initialisation use: small
// stand-ins, each replaced (and removed here) when the code it stands for lands.
#pragma once

#include "engine/text.h"

#include <cstdint>

// ---- Opening logo and title menu ----
// Stand-in: nothing (the logo plays only with DOS-edition data or the OpenGL presenter).
void PlayOpeningLogo();
// Stand-in: shows that the title menu is reached and waits for Escape or the quit event, then
// leaves through the quit path. Headless without scripted input it leaves at once.
int TitleMenu();

// ---- Campaign loop ----
// Stand-in: marks the campaign active.
void NewCampaign(int set);
// Stand-in: 0, back to the title menu.
int16_t CampaignStep();

// ---- Animation demo ----
// Stand-in: ends the program with "Animation demo over.".
[[noreturn]] void AnimationDemo(int n);

// ---- Launch cinematic ----
// Stand-in: nothing.
void PlayLaunchScene();

// ---- Simulator score board ----
// Stand-in: nothing.
void SeedHighScores();

// ---- Flight loop ----
extern int16_t sFramesPerDraw; // 1..5: one simulation step in this many is drawn
// Stand-in: logs the ships the mission placed and returns 5 (left by input) without flying.
int32_t FlySpace(int32_t arg);

// ---- Resource groups ----
// One entry of a group: the block pointer to fill, its data file (-1 = the group's default
// file) and entry. A table ends with an entry whose slot is null.
struct ResourceGroupEntry {
    uint8_t** slot;
    int16_t file;
    int16_t entry;
};
// Loads every entry whose pointer is still null with GetPacket and the flags; 0 at the first
// failure, else 1.
int LoadResourceGroup(const ResourceGroupEntry* table, uint32_t flags, int default_file);
// Palette entries 185..190 black, the space clear colour dark blue.
void ResetFlightPalette();

// ---- Space view ----
// Stand-in: nothing (the 62 viewing directions of the ship sprites).
void BuildSpriteViewTable();

// ---- Art the flight keeps resident ----
extern uint8_t* pHudArt;
extern uint8_t* pHandArt;
extern uint8_t* pDamageAnimArt;
extern uint8_t* pTargetArt;
constexpr int COMM_FACES = 14;
extern uint8_t* apCommFace[COMM_FACES];
extern uint8_t* pCommBackground;      // the speaker's background frame, side 0
extern uint8_t* pCommBackgroundOther; // the same for the other sides
extern uint8_t* pCommStaticFrames;    // the static and dying frames
extern uint8_t* apFramePicture[2];    // the frame pictures of cockpit views 4 and 7
extern TextWindow spaceTextWindow;    // the message line's window on frameViewport
extern uint8_t* pBackdropSets;        // entry 0 of the module's campaign file

// ---- Joystick ----
// Stand-ins: the calibration does nothing, the callbacks nothing.
void LoadJoystickCalibration(int steps_x, int steps_y, int threshold_x, int threshold_y);
void JoystickButtonCallback();
void FlightJoystickHandler();
extern int16_t sJoystickDoublePressScale; // a second press within time x scale is a double
