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

// ---- Joystick ----
// Stand-ins: the calibration does nothing, the callbacks nothing.
void LoadJoystickCalibration(int steps_x, int steps_y, int threshold_x, int threshold_y);
void JoystickButtonCallback();
extern int16_t sJoystickDoublePressScale; // a second press within time x scale is a double
