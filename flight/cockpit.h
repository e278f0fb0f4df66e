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
// The right VDU's message line: shown unless it already shows this very text pointer; erased
// when it shows it.
void ShowNewRightVduMessage(const char* text, int colour, int blinks);
void EraseRightVduMessageIfText(const char* text);
// A number printed into the cockpit (fields 0-5).
void PrintCockpitField(int field, const char* text);
// The drawn frames left of the shared message time.
void SetMessageTimer(int frames);

// ---- Gauges, radar, hand, message line ----

// Shows a text on the message line in a colour for a number of frames.
void ShowCockpitMessage(const char* text, int colour, int frames);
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

// The layouts by cockpit type. Gauges: direction (0 value at the bottom, 1 at the top, 2 at the
// right, 3 at the left), left, top, right, bottom, full length, rest frame, value frame; left -99
// absent. Gauges 0 fuel, 1 gun energy, 2-5 armour facings, 6 front and 7 rear shield.
constexpr int COCKPIT_GAUGES = 8;
constexpr int COCKPIT_LIGHTS = 7;
constexpr int RADAR_MARKS = 16;
constexpr int RADAR_NAV_MARK = 10;
extern const int16_t kCockpitGauge[5][COCKPIT_GAUGES][8];
// Lights: x, y, off frame, on frame. 0 front shield, 1 rear shield, 2 missile warning, 3 heavy
// damage, 4 autopilot possible, 5 unused, 6 fuel.
extern const int16_t kCockpitLight[5][COCKPIT_LIGHTS][4];
// Radar: centre x, centre y, left, top, right, bottom.
extern const int16_t kCockpitRadarBox[5][6];
// Message line position, and the one used while the cockpit art is off (-99: none).
extern const int16_t kMessageLinePosition[5][2];
extern const int16_t kMessageLineArtOffPosition[5][2];
// Canopy damage-mark spots (x, y) 0-3.
extern const int16_t kCockpitDamageSpot[5][4][2];

extern int8_t acCockpitLight[COCKPIT_LIGHTS];
extern int8_t acCockpitLightDrawn[COCKPIT_LIGHTS];
extern int16_t asRadarMarkX[RADAR_MARKS]; // 0: no mark
extern int16_t asRadarMarkY[RADAR_MARKS];
extern int16_t asRadarMarkUnder[RADAR_MARKS];
extern int16_t cRadarTarget; // -1 none
extern int16_t nLockAngle;
extern int16_t bLockLostRedraw;
extern int32_t bLockJustMade;
// The message line: the text to show (null none), its colour and the text drawn last.
extern const char* pMessageText;
extern int16_t nMessageColour;
extern const char* pShownMessageText;
extern int8_t cStickFrame; // 0-16
extern int32_t anCockpitDamageMark[4];
extern int32_t bCockpitAlarmOn;

void DrawGauge(int gauge, int percent);
// Off at level 20 or more; else toggles when level is 0 or nSpaceFrame is a multiple of it.
void SetLightBlink(int light, int level);
void DrawCockpitLights();
void UpdateFuelAndEnergy();
void UpdateArmorAndShields();
void DrawSpeedReadouts();
void UpdateMissileWarning();
// value x 100 / maximum, truncating; 0 for a maximum of 0, and 0..100.
int GaugePercent(int32_t value, int32_t maximum);

void DrawRadar();
struct VectorAngles;
void PlaceRadarMark(int index, const VectorAngles& angles);
// 1 and the colour when the slot shows on the radar, else 0.
int GetRadarBlipColour(int slot, int* colour);

// Targets: the list of ships the player can target (acCandidateSlot, nearest first), the target
// key's cycling, and the per-step automatic choice.
int ListTargetableShips(int* has_enemy);
void CycleTarget();
void UpdateAutoTarget();
// The missile lock for this frame's target. Changes the lock state; its draws are unrecorded.
void TrackMissileLock(int target);
void LoseLock();
// The step's lock tracking: TrackMissileLock once per drawn front-view frame.
void StepMissileLock();
extern const char kMissileLockedText[];

// The message line. The text is cut to MESSAGE_TEXT_LIMIT characters and laid out in lines of
// chars_per_line characters into at most MESSAGE_LAID_OUT_LIMIT characters.
constexpr int MESSAGE_TEXT_LIMIT = 95;
constexpr int MESSAGE_LAID_OUT_LIMIT = 87;
void LayOutMessageLine(const char* text, int chars_per_line, char* out, int out_size_bytes);
void DrawMessageLine(const char* text, int colour);
void DrawCurrentMessage(const char* text, int colour);
void EraseMessageLine(int end_first);

// The hand on the stick.
int UpdateStickFrame();
void UpdateHand();
void DrawCockpitHand();
void RefreshHandBackground();

void AnimateDamageMark();
// Draws the running canopy-hit frame again after the space view's wipe.
void RedrawDamageAnimFrame();

// Every global of the gauges, radar, targeting and message line back to its start value.
void ResetGaugesState();
void ResetTargetingState();
void ResetMessageLineState();

// Every global of this module back to its start value (for tests that run one after another).
void ResetCockpitState();
