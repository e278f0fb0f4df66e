// Calls into flight code that is still to come (the flight loop, weapon selection, the
// cockpit displays, the AI): small stand-ins, replaced when that code lands.
#pragma once

#include "flight/fixed_math.h"

#include <cstdint>

// One step of an object's frame sequence.
void StepAnimation(int slot);
// The player's gun and missile selection.
void SelectNextGun();
void SelectNextMissile(int32_t type);
// Redraws the left cockpit display when it shows the weapons page.
void RedrawWeaponsPageIfShown();
// The AI's special manoeuvre and its skill roll.
void SetSpecialManeuver(int slot, int32_t kind);
int PilotSkill(int slot);
int PassesSkillCheck(int slot, int n);
// Shows a text on the cockpit's message line in a colour for a number of frames.
void ShowCockpitMessage(const char* text, int colour, int frames);

// ---- Used by the mission set-up ----
// Each stand-in below goes when the code it stands for lands; state that a later Part owns is
// defined here weakly where another folder may define it first.

// The flight loop: the space buffer and the player's target.
void FreeSpaceBuffer();
int AllocSpaceBuffer();
void ClearPlayerTarget();
extern int16_t sWaveEndTimer; // drawn frames of the pause after a wave

// Kills: a ship destroyed by a killer (-1 none). Stand-in: the ship is removed.
void KillObject(int killer, int slot);
extern int16_t nMedalScore;
extern int16_t nPlayerKills;
extern int16_t nWingmanKills;
extern int32_t bWingmanKilled;
extern int32_t bPlayerDied;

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

// The AI's orders and ship queries.
void SetShipGoal(int slot, int32_t goal);
extern int16_t nFoundMissionShipSlot;
int FindSlotOfMissionShip(int mission_ship);
int FindMissionNavPointOfShip(int mission_ship);
int GetMissionShipPosition(int mission_ship, FixedVector& out);
int TestPilotFlags(int ace, int mask);
void MarkAceFlying(int ace);
// Stand-in: records the command code and moves past it; nothing is carried out yet.
void RunShipScriptCommand(int slot);
// The flight's resource group loaded within the budget; returns the budget left. Stand-in:
// the group is the resident art, which the game's initialisation already holds.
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

// The space scene and the cockpit. Stand-ins: nothing.
void OpenSpaceScene(int backdrop_set);
void LoadCockpit(int cockpit);

// Campaign: the module whose data is loaded, and the briefing room. Stand-in: nothing.
extern int16_t nCampaignModule;
void RunBriefing();
