// The built-in ship class table, the mount points, frame sequences and object creation.
#pragma once

#include "flight/fixed_math.h"
#include "flight/loadout.h"

#include <cstdint>

constexpr int SHIP_CLASS_ROWS = 58;
constexpr int MOUNT_POINT_ROWS = 56;
constexpr int TYPE_DUST = 59;  // the dust particle has no row of its own

// One row of the class table. The art pointers the ship art loader fills at run time live
// beside the table (apShipClassArt and friends), not in the row.
struct ShipClass {
    const char* name;  // null for nameless types
    int32_t object_class;
    int16_t radius;  // whole units
    int16_t mass;
    uint16_t draw_size;  // 8.8
    int16_t shield_recharge;
    int32_t fuel;  // ships: fuel; shots, missiles, mines: life in steps
    int16_t strength;  // -1 cannot be destroyed
    int16_t blast;
    int16_t top_speed;
    int16_t cruise_speed;
    const int32_t* sequence;  // classes below 11; null = a still frame
    int32_t acceleration;     // 8.8 units of set speed per step
    int16_t max_yaw;
    int16_t max_pitch;  // classes below 11: steps per sequence entry, or the still frame
    int16_t max_roll;
    int16_t inertia;
    WeaponLoadout loadout;
    int16_t shield_front;
    int16_t shield_rear;
    int16_t armor[4];
};

extern const ShipClass kShipClassTable[SHIP_CLASS_ROWS];
// The table in force: the game's own, or the Nebulon demo's while it runs.
extern const ShipClass* aShipClass;
extern uint8_t* apShipClassArt[SHIP_CLASS_ROWS];         // sprite art
extern uint8_t* apShipClassTargetArt[SHIP_CLASS_ROWS];   // target-display picture
extern const uint8_t* apShipClassFrameTable[SHIP_CLASS_ROWS];  // fighters, missiles
extern const int16_t kMountPoint[MOUNT_POINT_ROWS][3];
extern const int16_t (*aMountPoint)[3];

// Frame-sequence entries (low 16 bits read).
constexpr int32_t SEQUENCE_LOOP = 0x9000;  // + entry to continue at
constexpr int32_t SEQUENCE_END = 0xA000;
constexpr int32_t SEQUENCE_GROW = 0x400;    // + f: size += f x (size >> 6)
constexpr int32_t SEQUENCE_SHRINK = 0x800;  // + f: size -= f x (size >> 6)

extern int32_t nSelectedGunClass;
extern int32_t nSelectedMissile;

// The candidate list the target choices fill and sort.
constexpr int CANDIDATE_LIST_SIZE = 16;
extern int8_t acCandidateSlot[CANDIDATE_LIST_SIZE];
extern int16_t asCandidateKey[CANDIDATE_LIST_SIZE];
extern int8_t cCandidateCount;

void InitObjectSlot(int slot, int type, int owner);
int CreateObjectInSlot(int slot, int type, int owner);
int CreateObject(int type, int owner);
int FindDustSlot();
int CreateShip(int type, int owner);
int LoadoutHasReady(const WeaponLoadout& loadout, int32_t object_class);
void RemoveLoadoutMount(int slot, int mount);
void ChangeShipSpeed(int slot, int32_t delta);
void SteerShipSpeed(int slot, int32_t target);
void SetVelocityFromSpeed(int slot);
int16_t ShipSpeedUnits(int slot);
void ClearTurns(int slot);
void TurnRateToward(int16_t& rate, int16_t& to_turn, int16_t total, int16_t max_rate);
void SteerShipTurns(int slot);
void CheckSpinOut(int slot);
void SortCandidateList();

// Speeds and mounts by class.
int16_t GetShipTopSpeed(int slot);
void UpdateShipMaxSpeed(int slot);
void BurnShipFuel(int slot, int32_t amount);
void DamageShipEngine(int slot, int delta, int limit);
int32_t GetShipAcceleration(int slot);
void MountPointToWorld(int slot, int mount, FixedVector& out);
void PlaceAtMount(int mount, int object_slot, int ship_slot);

// Frees a capital ship's view art with its slot.
void FreeShipViewArt(int slot);

// Every global of this module back to its start value (for tests that run one after another).
void ResetShipClassState();
