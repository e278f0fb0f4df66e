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
// Stand-in: the launch as if skipped with Escape: only the front view is set up.
void PlayLaunchScene();

// ---- Simulator score board ----
// Stand-in: nothing.
void SeedHighScores();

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
extern int16_t sJoystickDoublePressScale; // a second press within time x scale is a double

// Every global of this module back to its start value (for tests that run one after another).
void ResetPendingCampaignState();
