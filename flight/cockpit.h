// The cockpit displays: the two VDUs and their pages, the gauges, lights and radar, the pilot's
// hand, the damage marks on the canopy, the message line and the target and damage displays;
// the player's component damage; the layouts and art they draw with.
//
// Game thread only.
#pragma once

#include "flight/cockpit_layout.h"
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

// Draws a frame of cockpit art on a viewport: 1, or 0 when the art is null or lacks the frame
// (reported once per art, naming it as `what`).
int DrawCockpitArtFrame(const Viewport* viewport, int x, int y, const uint8_t* art, int frame,
                        const char* what);
int CockpitArtHasFrame(const uint8_t* art, int frame, const char* what);

// ---- Damage ----

// The player ship's components, as acPlayerComponentDamage counts them, and their damage levels.
constexpr int PLAYER_COMPONENTS = 9;
enum : int {
    COMPONENT_ION_DRIVE = 0,
    COMPONENT_POWER_PLANT = 1,
    COMPONENT_SHIELD_GENERATOR = 2,
    COMPONENT_COMPUTER = 3, // breaks both VDUs
    COMPONENT_INTERCOM = 4, // breaks the comms menu
    COMPONENT_TARGET_TRACKING = 5,
    COMPONENT_ABSORBERS = 6,
    COMPONENT_EJECTOR = 7,
    COMPONENT_REPAIR = 8,
};
constexpr int COMPONENT_LEVELS = 5;
extern const char* const kComponentName[PLAYER_COMPONENTS];
extern const char* const kComponentLevelName[COMPONENT_LEVELS];

// 1 when a damaged component of the player's ship misbehaves now (one draw).
int ComponentFails(int component);
// level := min(level + amount, cap), then one failure draw: a failing computer breaks both
// VDUs; the weapons or damage page names the hit component. Returns the new level.
int16_t DamagePlayerComponent(int component, int amount, int cap);
void MarkCockpitDamage(int spot);
void DrawCockpitDamageMarks();
void ClearCockpitDamageMarks();
void RestoreDamageMarkBackground();

// ---- VDUs ----

// The VDUs and the pages (modes) they show.
constexpr int VDU_LEFT = 0;
constexpr int VDU_RIGHT = 1;
constexpr int VDU_UNITS = 2;
enum : int32_t {
    VDU_MODE_STATIC = 0,       // no page: static noise with the VDU wave
    VDU_MODE_WEAPONS = 1,      // left
    VDU_MODE_DAMAGE = 2,       // left
    VDU_MODE_TARGET = 3,       // right
    VDU_MODE_COMMS_MENU = 4,   // right
    VDU_MODE_NAV_COMPUTER = 5, // right
    VDU_MODE_COMM_VIDEO = 6,   // right
    VDU_MODE_INFO = 8,         // left
};
// A stack per VDU: entry 0 the base page, above it pages pushed over it; the top one shows.
constexpr int VDU_STACK_ENTRIES = 4;
extern int32_t aaeVduModeStack[VDU_UNITS][VDU_STACK_ENTRIES];
extern int8_t acVduTop[VDU_UNITS];

// The line that blinks at the foot of each VDU.
struct VduMessage {
    TextWindow* window;
    int16_t x, y;         // screen coordinates
    int16_t colour;       // palette index
    int16_t shown_colour; // the colour drawn last
    int8_t blinks;        // blinks left; -1 blinks until replaced or erased
    const char* text;     // null: no message
};
extern VduMessage aVduMessage[VDU_UNITS];
// The left line's own copy of its text (cut to fit).
constexpr int LEFT_VDU_TEXT_BYTES = 40;
extern char szLeftVduText[LEFT_VDU_TEXT_BYTES];

// Drawn frames left of the cockpit message line or the comm video; 0 nothing showing.
extern int16_t nMessageTimer;

// The numbers printed into the cockpit: 0 nav range, 1 target range, 2 set speed, 3 actual
// speed, 4 and 5 front and rear shields. x -99: the cockpit has no such field.
constexpr int COCKPIT_FIELDS = 6;
constexpr int16_t COCKPIT_FIELD_ABSENT = -99;
struct CockpitField {
    TextWindow* window;
    int16_t x, y;
    int16_t right_end; // the cursor x after the text printed last
};
extern CockpitField aCockpitField[COCKPIT_FIELDS];

// The weapons page: icon offsets from the page's anchor by mount point.
constexpr int WEAPON_ICON_PLACES = 31;
extern const int16_t kWeaponIconOffset[WEAPON_ICON_PLACES][2];
// The launch animation on the weapons page.
constexpr uint8_t MISSILE_DROP_IDLE = 255;
struct MissileDrop {
    int32_t type;  // the launched class row
    uint8_t frame; // icon frame; MISSILE_DROP_IDLE: no animation
    int16_t x, y;
    int8_t step;  // pixels of the next move
    int8_t drawn; // 1 while the icon is on the screen
};
extern MissileDrop missileDrop;

int16_t GetVduMode(int vdu);
// The stack then holds this mode alone.
void SetVduMode(int vdu, int32_t mode);
int GetVduDepth(int vdu);
// A push onto a full stack or a pop of the base is refused (and logged).
void PushVduMode(int vdu, int32_t mode);
void PopVduMode(int vdu);
// Pops every pushed page (the comm video ends through EndCockpitMessage).
void PopAllVduModes(int vdu);
// The VDU key of a page: shows it, or acts on it when it shows already.
void SelectVduMode(int vdu, int32_t mode);
// The panel cleared for its top page (static noise for mode 0).
void ClearVdu(int vdu);
// sound: -1 none, 23 the VDU wave, else that sound effect; clear: ClearVdu after the noise.
void ShowVduStatic(int vdu, int level, int colour, int sound, bool clear);
// 1 after clearing the panel when its top page is not the one drawn last.
int VduNeedsRedraw(int vdu);
// The next update clears and redraws the page.
void InvalidateVdu(int vdu);
// The click of a VDU key.
void PlayVduKeySound();
// Static and mode 0 (the static only in the front view and outside the demo).
void BreakVdu(int vdu, int sound);
// Draws both VDUs for this frame.
void UpdateVdus();

void ForgetVduMessages();
void ShowLeftVduMessage(const char* text, int colour, int blinks);
// The right line keeps the caller's pointer: the text must stay valid while it shows.
void ShowRightVduMessage(const char* text, int colour, int blinks);
// The same unless the right line shows this very pointer already (its blinking goes on).
void ShowNewRightVduMessage(const char* text, int colour, int blinks);
void EraseRightVduMessageIfText(const char* text);
void SetVduMessage(VduMessage& message, TextWindow* window, int x, int y, const char* text,
                   int colour, int blinks);
void EraseVduMessage(VduMessage& message);
// Draws the line in its blink phase (nTimerTicks): 1 when it is blank now.
int DrawVduMessage(VduMessage& message);
void UpdateVduMessage(VduMessage& message);

// The field takes the window's cursor as its place.
void BindCockpitField(int field, TextWindow* window);
// Prints at the field's place and blanks what is left of a longer text printed before.
void PrintCockpitField(int field, const char* text);
// Fills the rectangle (inclusive; nothing when empty) through a copy of the viewport.
void FillViewportRect(const Viewport* viewport, int left, int top, int right, int bottom,
                      int colour);

void ClearMessageTimer();
void SetMessageTimer(int frames);

// The weapons page (left VDU mode 1).
void DrawWeaponsDisplay();
// The weapons page's launch animation; the launched mount leaves the player's loadout.
void StartMissileDrop(int mount);
// One move of the launch animation, drawn when the weapons page shows.
void AnimateMissileDrop();
// The info page (left VDU mode 8): version, the campaign's counters and the nav points.
void DrawInfoDisplay();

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
// The text the message line shows; null none.
extern const char* pMessageText;
// The cockpit parts UpdateCockpit calls in turn.
void UpdateAutoTarget();
void UpdateFuelAndEnergy();
void UpdateMissileWarning();
void DrawRadar();
void DrawSpeedReadouts();
void UpdateHand();
void UpdateArmorAndShields();
void DrawCockpitLights();
void AnimateDamageMark();
// The simulator's hand background, from UpdateVdus.
void RefreshHandBackground();
// The next target in the list (the target key, or the target page's key).
void CycleTarget();
// The space-view overlays.
void DrawHudOverlay();
void ClearHudOverlay();
// The looping alarm sound stopped and forgotten.
void StopCockpitAlarm();
// Ends the flight (nArcadeState 3) when the home carrier is destroyed and no hostile is near.
void CheckCarrierLost();

// The layouts by cockpit type: the gauges and lights (kCockpitGauge, kCockpitLight) are in
// flight/cockpit_layout.h.
constexpr int RADAR_MARKS = 16;
constexpr int RADAR_NAV_MARK = 10;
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
// The text the drawn frame shows: the message as the frame began, before its timer ran on.
extern const char* pDrawnMessageText;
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
// The target lock switched on or off (the lock key; the Nebulon demo's too).
void ToggleTargetLock();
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
