// The cockpit displays: the two VDUs and their pages, the gauges, lights and radar, the pilot's
// hand, the damage marks on the canopy, the message line and the target and damage displays;
// the player's component damage; the layouts and art they draw with.
//
// Game thread only.
#pragma once

#include <cstdint>

struct TextWindow;
struct Viewport;

// ---- State ----

extern int16_t bTargetLocked;
// The missile lock: -1 idle, above 0 counting down, 0 locked, below -1 cooling down.
extern int16_t nLockTimer;

// The displays' viewports and windows, set up by the cockpit loading.
extern Viewport leftVduViewport;
extern Viewport rightVduViewport;
extern Viewport gaugeViewport;
extern Viewport handViewport;
extern Viewport handWorkViewport;
extern Viewport handSaveViewport;
extern TextWindow leftVduWindow;
extern TextWindow rightVduWindow;
extern TextWindow cockpitWindow;
// The message line's window on frameViewport.
extern TextWindow spaceTextWindow;
extern int32_t aeVduDrawnMode[2];
extern int16_t nDamageAnimStep; // 8 or more: idle

// Art: the cockpit's gauges and lights, the weapons page, the save-unders of the cockpit
// animations, and the art the flight keeps resident.
extern uint8_t* apCockpitArt;
extern uint8_t* pWeaponArt;
extern uint8_t* pMissileDropSave;
extern uint8_t* pRadarNavSave;
extern uint8_t* pCanopyHitSave;
extern uint8_t* pWeaponsPageSave;
extern uint8_t* pHudArt;
extern uint8_t* pHandArt;
extern uint8_t* pDamageAnimArt;
extern uint8_t* pTargetArt;

// The per-cockpit-type layouts: the number fields 2-5 (x, y; -99 absent), the VDU rectangles
// (left, right) and the hand rectangle, inclusive screen pixels.
extern const int16_t kCockpitFieldPosition[5][4][2];
extern const int16_t kCockpitVduRect[5][2][4];
extern const int16_t kCockpitHandRect[5][4];

// ---- Damage ----

// 1 when a damaged component of the player's ship misbehaves now.
int ComponentFails(int component);
// level := min(level + amount, cap); returns the new level.
int16_t DamagePlayerComponent(int component, int amount, int cap);
void MarkCockpitDamage(int spot);
void DrawCockpitDamageMarks();
void ClearCockpitDamageMarks();
void RestoreDamageMarkBackground();

// ---- VDUs ----

int16_t GetVduMode(int vdu);
void SetVduMode(int vdu, int32_t mode);
void SelectVduMode(int vdu, int32_t mode);
void InvalidateVdu(int vdu);
void UpdateVdus();
void ForgetVduMessages();
void BindCockpitField(int field, TextWindow* window);
void ShowLeftVduMessage(const char* text, int colour, int blinks);
// The weapons page's launch animation; the launched mount leaves the player's loadout.
void StartMissileDrop(int mount);

// ---- Gauges, radar, hand, message line ----

// Shows a text on the message line in a colour for a number of frames.
void ShowCockpitMessage(const char* text, int colour, int frames);
// Wipes the message line; end_first: the message or comm video in progress ends first.
void EraseMessageLine(int end_first);
// Makes the text the message line's current one and draws it at once.
void DrawCurrentMessage(const char* text, int colour);
int IsMessageShowing();
void EndCockpitMessage();
void TickMessageTimer();
void ResetCockpitLights();
void EraseRadarMarks();
void ClearRadarMarks();
void RedrawHand();
// The per-step cockpit update and drawing.
void UpdateCockpit();
// The space-view overlays.
void DrawHudOverlay();
void ClearHudOverlay();
// The looping alarm sound stopped and forgotten.
void StopCockpitAlarm();
// Ends the flight (nArcadeState 3) when the home carrier is destroyed and no hostile is near.
void CheckCarrierLost();

// Every global of this module back to its start value (for tests that run one after another).
void ResetCockpitState();
