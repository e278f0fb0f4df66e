// What the AI, the flight loop, the cockpit and the campaign ask about ships: the named aces'
// status bits, enemy presence, where a mission ship flies, which hostile is nearest or
// attacking, who sits on whose tail, how damaged a ship is, leaders and formation flying, the
// pilots' skill roll, groups of packets loaded together, the flight palette reset and the
// scripted paths that fly ships in scripted scenes.
//
// A live ship is one of ship slots 0..9 of class 12 or more whose special manoeuvre is not 9
// (being destroyed); a hostile is a live ship of another side. Every search leaves its result in
// nThreatSlot and nEngageGap, which callers read afterwards.
//
// Game thread only, inside the simulation step.
#pragma once

#include "flight/fixed_math.h"
#include "flight/random.h"

#include <cstddef>
#include <cstdint>

// acEnemyAceStatus bits (the aces are pilot codes 9..12, index 0..3).
enum : int {
    ACE_KILLED = 1,
    ACE_KILLED_BEFORE = 2,
    ACE_CALL_VARIANT = 4,
    ACE_FIRST_CALL_MADE = 8,
    ACE_CLEARED_ON_TAKE_OFF = 16,
    ACE_FLYING = 32,
};

// The shared results the searches and measures leave (nThreatSlot and the nEngage values):
// what asks a question outside the step keeps them as they were, since the AI reads them.
struct EngagementMeasures {
    FixedVector delta, direction;
    int16_t gap, facing, target_facing, threat_slot;
};
EngagementMeasures SaveEngagementMeasures();
void RestoreEngagementMeasures(const EngagementMeasures& measures);

// Scratch list of ship slots ended by -1, with the gap of each beside it.
constexpr int SHIP_LIST_ENTRIES = 16;
extern int8_t acShipList[SHIP_LIST_ENTRIES];
extern int16_t asShipListGap[SHIP_LIST_ENTRIES];
extern int16_t nFoundMissionShipSlot;

// Scripted-path command codes (16-bit words: the code, then its arguments).
enum : int16_t {
    SCRIPT_WAIT = 0,       // steps
    SCRIPT_TURN_SPEED = 1, // yaw, pitch, roll still to turn (degrees), set speed (whole units)
    SCRIPT_DESTROY = 2,
    SCRIPT_FIRE_GUNS = 3,
    SCRIPT_AFTERBURNER = 4,
};

// Ace status.
int TestPilotFlags(int ace, int mask);
void ClearPilotFlags(int ace, int mask);
void SetPilotFlags(int ace, int mask);
void PromoteAceKill(int ace);
void MarkAceFlying(int ace);
void AnnounceAce(int slot);

// RandomUpTo(2n) - n, drawn at the caller's site.
int16_t RandomPlusMinus(int16_t n, RANDOM_SITE);

// Presence and searches over ship slots 0..9.
int IsLiveShip(int slot);
int IsHostileShip(int slot, int other);
int CheckEnemyPresence(int kind);
int FindSlotOfMissionShip(int mission_ship);
int FindNearestHostile(int slot, int16_t range);
int FindHostileWithin(int slot, int16_t range);
int FindAttackerWithin(int slot, int16_t range);
int FindNearestAttacker(int slot);
int IsOnTail(int slot, int other);
int FindEnemyOnTail(int slot);
int FindTailAttacker(int slot);
int IsOnPlayerTargetTail(int slot);
int IsTargetOfMissile(int slot);
int HasLiveHostileTarget(int slot);
int ListHostilesWithin(int slot, int16_t range);
int ListGroup(int leader);
void GroupCentre(FixedVector& out);

// Mission ships and goals.
int IsMissionShipGone(int mission_ship);
int IsMissionShipDone(int mission_ship);
int FindMissionNavPointOfShip(int mission_ship);
int GetMissionShipPosition(int mission_ship, FixedVector& out);
int MissionNavHoldsOtherSide(int slot, int nav);
int IsShipGoalMet(int slot);
void AdoptLeaderGoal(int slot);
void PromoteLeader(int slot);

// Condition and skill.
int GetShipConditionPercent(int slot);
int PilotSkill(int slot);
int PassesSkillCheck(int slot, int n, RANDOM_SITE);
int PickMissileMount(int slot);

// Formation flying. An offset is right, up, forward in whole units.
void FormationPoint(int leader, const int16_t offset[3], FixedVector& out);
void FormationPointAhead(int leader, const int16_t offset[3], FixedVector& out);
void FlyInFormation(int slot);
void FlyToFormationSlot(int slot, const FixedVector& point, int leader);
void FlyToFormationPoint(int slot, const FixedVector& point, int leader);
void SpeedForGap(int slot, int16_t gap, int32_t speed);

// The collision-threat cache of every ship back to none.
void ResetThreatList();

// Packets loaded together. A table ends with an entry whose slot is null.
struct ResourceGroupEntry {
    uint8_t** slot; // the block pointer to fill
    int16_t file;   // data file, -1 the group's default
    int16_t entry;  // entry within the file

    // Any block pointer variable may be named: every loaded block is a byte block.
    template <class T>
    ResourceGroupEntry(T** block, int file_index, int entry_index)
        : slot(reinterpret_cast<uint8_t**>(block)), file(int16_t(file_index)),
          entry(int16_t(entry_index)) {}
    ResourceGroupEntry(std::nullptr_t, int file_index, int entry_index)
        : slot(nullptr), file(int16_t(file_index)), entry(int16_t(entry_index)) {}
};
// Loads every entry whose pointer is still null; 0 at the first failure, else 1.
int LoadResourceGroup(const ResourceGroupEntry* table, uint32_t flags, int default_file);
void FreeResourceGroup(const ResourceGroupEntry* table, uint32_t flags);
// Loads the empty entries whose size is below the budget left; a failed load stops the walk.
// Returns the budget left.
int32_t LoadResourceGroupWithin(const ResourceGroupEntry* table, uint32_t flags, int32_t budget);

// Palette entries 185..190 black and the space clear colour dark blue.
void ResetFlightPalette();

// Scripted paths.
void RunShipScriptCommand(int slot);
void StepShipScript(int slot);

// Every global of this module back to its start value (for tests that run one after another).
void ResetAiShipState();
