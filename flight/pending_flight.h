// Calls into flight code that is still to come (the in-flight keys, the cockpit displays,
// comms, fields, the nav computer and autopilot, the simulator): small stand-ins, replaced
// when that code lands.
#pragma once

#include "flight/fixed_math.h"

#include <cstdint>

// Shows a text on the cockpit's message line in a colour for a number of frames.
void ShowCockpitMessage(const char* text, int colour, int frames);

// ---- Used by the mission set-up ----
// Each stand-in below goes when the code it stands for lands; state that later code owns is
// defined here weakly where another folder may define it first.

// Fields of the current nav point.
struct MissionField {
    int32_t type; // 22 asteroids, 23 mines
    FixedVector centre;
    int16_t radius;
    int16_t radius_copy;
    int16_t count;
};
constexpr int MISSION_FIELDS = 7;
extern MissionField aMissionField[MISSION_FIELDS];
extern int16_t sMissionFieldCount;
void AddMissionField(int32_t type, const FixedVector& centre, int16_t radius, int16_t count);
// Stand-in: no field objects exist yet, so only the current field is left.
void ClearField();

// Comms: a ship's radio line queued (message code). The nav computer: a nav point reached by
// an AI ship (no_wait 1), and flags set on an in-flight nav point (-1 ignored).
void QueueShipMessage(int slot, int code);
// The cockpit's damage model: 1 when a damaged component of the player's ship misbehaves now.
int ComponentFails(int component);
void ReachNavPoint(int index, int no_wait);
void SetNavPointFlags(int index, int flags);
// The flight's resource group (the space scene's optional flight art) loaded within the
// budget; returns the budget left.
int32_t LoadFlightResourceGroup(int32_t budget);

// The simulator: its score band. Stand-in: nothing.
extern int32_t bSimulatorMode;
void ResetWaveScoreDisplay();

// Cockpit, nav map and autopilot state.
extern int16_t bTargetLocked;
extern int32_t bMapScaled;
extern int32_t nAutopilotState; // 4 while the autopilot jumps

// The nav computer.
int IsNavPointSkipped(int index);
int SelectNavPoint(int order);
int RefreshNavPointPosition(int index);

// Campaign: the module whose data is loaded, and the briefing room. Stand-in: nothing.
extern int16_t nCampaignModule;
void RunBriefing();

// ---- Used by the views ----
// The cockpit displays the view set-up redraws. Stand-ins: no cockpit display exists yet, so
// nothing is drawn and no message is ever showing.
void DrawCockpitDamageMarks();
void ResetCockpitLights();
void InvalidateVdu(int vdu);
void UpdateVdus();
void EraseRadarMarks();
void RedrawHand();
int IsMessageShowing();
void EndCockpitMessage();
// The camera script's step. Stand-in: no script runs, so the script ends at once.
void StepCameraScript();

// ---- Used by the projection ----
// The nav-point marker object of the nav computer. Stand-in: no marker is placed, so
// nNavMarkerSlot stays as it is.
void UpdateNavMarker();

// ---- Used by the cockpit loading and the star dust ----
// The cockpit displays' state that the cockpit loading sets up. Stand-ins: the state exists and
// is set, nothing reads it yet.
struct TextWindow;
struct Viewport;
extern Viewport leftVduViewport;
extern Viewport rightVduViewport;
extern Viewport gaugeViewport;
extern Viewport handViewport;
extern Viewport handWorkViewport;
extern Viewport handSaveViewport;
extern TextWindow leftVduWindow;
extern TextWindow rightVduWindow;
extern TextWindow cockpitWindow;
extern int32_t aeVduDrawnMode[2];
extern int16_t nDamageAnimStep; // 8 or more: idle
extern int8_t bRadioSilence;
extern int32_t bCommVideoAvailable;
extern uint8_t* apCockpitArt;     // the cockpit's gauges and lights
extern uint8_t* pWeaponArt;       // the weapons page
extern uint8_t* pMissileDropSave; // save-unders of the cockpit animations
extern uint8_t* pRadarNavSave;
extern uint8_t* pCanopyHitSave;
extern uint8_t* pWeaponsPageSave;
// The per-cockpit-type layouts of the cockpit displays: the number fields 2-5 (x, y; -99
// absent), the VDU rectangles (left, right) and the hand rectangle, inclusive screen pixels.
extern const int16_t kCockpitFieldPosition[5][4][2];
extern const int16_t kCockpitVduRect[5][2][4];
extern const int16_t kCockpitHandRect[5][4];
// Stand-ins: nothing.
void ClearCockpitDamageMarks();
void ForgetVduMessages();
void ClearRadarMarks();
void FreeCommVideo();
void SetVduMode(int vdu, int32_t mode);
void BindCockpitField(int field, TextWindow* window);
// The in-flight key switch of the missile camera.
extern int32_t bMissileCamera;
// Fields: the field the player is in (null none). Stand-ins: no field is ever current, so the
// star dust never hands slots to one.
extern MissionField* pCurrentField;
void FreeDustSlot(int slot);
void UpdateField();

// ---- Used by the pilot controls ----
// The VDU pages. Stand-ins: both VDUs show no page (mode 0), so no page is selected or
// redrawn.
int16_t GetVduMode(int vdu);
void SelectVduMode(int vdu, int32_t mode);
// A flight message confirming a setting: the frames it stays up. Stand-in: nothing is shown.
int16_t ShowFlightMessage(int wait, int frames, const char* format, ...);
// The joystick layer's per-frame flight work, the calibrated button read and its double-press
// flag. Stand-ins: nothing is read, so aJoystickState keeps what was last stored in it and no
// button is ever double-pressed.
void joy_poll_flight();
void ReadJoystickButtons(int raw);
int JoystickDoublePressed(int slot);

// ---- Used by the weapons and the damage step ----
// The missile lock (0 locked). Stand-in: no lock is ever made, so lock missiles are refused.
extern int16_t nLockTimer;
// The left VDU's message line and the weapons page's launch animation. Stand-ins: nothing is
// shown; the launched missile's mount is removed from the player's loadout at once.
void ShowLeftVduMessage(const char* text, int colour, int blinks);
void StartMissileDrop(int mount);
// The player's component damage: level := min(level + amount, cap), the new level. Stand-in:
// only the level (no failure roll, no message). Cockpit damage marks: nothing.
int16_t DamagePlayerComponent(int component, int amount, int cap);
void MarkCockpitDamage(int spot);
// Controller rumble. Stand-ins: nothing.
void joy_rumble_weapon(int weapon_class);
void joy_rumble_damage(int amount);
void joy_rumble_collision(int impact_speed);
// Fields: whether an object's sprite is on screen, and an asteroid's chip. Stand-ins: on screen
// is asObjectScreenX not off screen; no chip is made.
int16_t IsObjectVisible(int slot);
void SpawnAsteroidPiece(int slot, FixedVector direction);

// ---- Used by the flight loop ----
// The cockpit's per-step update, its message timer and the space-view overlays. Stand-ins:
// nothing is drawn, no message shows, so there is nothing to count down.
void UpdateCockpit();
void TickMessageTimer();
void DrawHudOverlay();
void RestoreDamageMarkBackground();
void ClearHudOverlay();
// The cockpit's looping alarm sound stopped and forgotten. Stand-in: no alarm ever plays.
void StopCockpitAlarm();
// Field entry, every 16th step while the nav point has fields. Stand-in: no field is entered.
void CheckFieldEntry();
// The nav computer moves to the next nav point. Stand-in: the nav order position moves on.
void AdvanceNavPoint();
// The simulator's score window. Stand-in: a window on the space view with the message font.
extern TextWindow scoreTextWindow;

// Every global of this module back to its start value (for tests that run one after another).
void ResetPendingFlightState();
