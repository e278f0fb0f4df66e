// Saved games: the eight slots of SAVEGAME.WLD in the game data folder, each holding the pilot
// roster, the campaign record and the mission's nav points under a name; the barracks' save,
// load and their questions; the bunks' labels.
//
// SAVEGAME.WLD: 8 slots of 828 bytes, little-endian, 16-bit values signed. Slot layout: name
// (17, NUL-terminated), in use (1), roster (9 x 38), player-pilot placeholder (2), ship type
// (2), decorations (17), mission (1), series (1), history count (1), history (8), pilot deaths
// (8 x 2), enemy aces (4), date (2 x 2), mission time (2), ejections, promotion points, mission
// score, series score, campaign set (2 each), nav points (16 x 25: map x, map y, spare byte,
// kind (2), reference, flags, name and text placeholders (2 each), position (3 x 4)). Values
// wider in memory are sign-extended when read and cut to their low 16 bits when written.
//
// The file is only ever replaced whole (a temporary file beside it, synced, renamed over it),
// so a slot is never left half written; a file of another length is kept as SAVEGAME.WLD.bad.
//
// Game thread only.
#pragma once

#include "campaign/pilot_roster.h"
#include "flight/mission.h"

#include <cstddef>
#include <cstdint>

constexpr const char* SAVE_FILE_NAME = "SAVEGAME.WLD";
constexpr const char* SAVE_FILE_TEMPORARY_NAME = "SAVEGAME.WLD.tmp";
constexpr const char* SAVE_FILE_KEPT_NAME = "SAVEGAME.WLD.bad";
constexpr int SAVE_DISK_FILE = 16; // the data disk the file lives with
constexpr int SAVE_SLOTS = 8;
constexpr int SAVE_SLOT_BYTES = 828;
constexpr int SAVE_FILE_BYTES = SAVE_SLOTS * SAVE_SLOT_BYTES; // 6624
constexpr int SAVE_NAME_BYTES = 17;
constexpr int SAVE_NAME_LENGTH = 16;
constexpr int SAVE_NAV_POINTS = 16;
constexpr int SAVE_NAV_POINT_BYTES = 25;
constexpr int SAVE_PILOT_BYTES = 38;
// Where the fields lie in a slot.
constexpr int SAVE_AT_IN_USE = 17;
constexpr int SAVE_AT_ROSTER = 18;
constexpr int SAVE_AT_PLAYER_PILOT = 360;
constexpr int SAVE_AT_SHIP_TYPE = 362;
constexpr int SAVE_AT_DECORATIONS = 364;
constexpr int SAVE_AT_MISSION = 381;
constexpr int SAVE_AT_SERIES = 382;
constexpr int SAVE_AT_HISTORY_COUNT = 383;
constexpr int SAVE_AT_HISTORY = 384;
constexpr int SAVE_AT_PILOT_DEATHS = 392;
constexpr int SAVE_AT_ACES = 408;
constexpr int SAVE_AT_DATE = 412;
constexpr int SAVE_AT_TIME = 416;
constexpr int SAVE_AT_EJECTIONS = 418;
constexpr int SAVE_AT_PROMOTION = 420;
constexpr int SAVE_AT_MISSION_SCORE = 422;
constexpr int SAVE_AT_SERIES_SCORE = 424;
constexpr int SAVE_AT_CAMPAIGN_SET = 426;
constexpr int SAVE_AT_NAV_POINTS = 428;

// The values the game writes; a slot holding anything else is refused as damaged (the checks are
// the campaign record's, flight/campaign_record.h, and a host's campaign state is held to them).
constexpr int SAVE_CAMPAIGN_SETS = CAMPAIGN_SETS;
constexpr int SAVE_SHIP_TYPES = PLAYER_SHIP_TYPES;
constexpr int SAVE_RANKS = PILOT_RANKS;
constexpr int SAVE_LAST_SERIES = LAST_SERIES;
constexpr int SAVE_MISSIONS_PER_SERIES = MISSIONS_PER_SERIES;

// A slot in memory.
struct SaveSlot {
    char szName[SAVE_NAME_BYTES];
    uint8_t cInUse;
    PilotRecord aRoster[ROSTER_PILOTS];
    int32_t nPlayerPilotPlaceholder;
    int32_t ePlayerShipType;
    uint8_t acDecorations[DECORATION_COUNT];
    uint8_t cMissionNumber;
    int8_t cSeriesNumber;
    uint8_t cSeriesHistoryCount;
    uint8_t acSeriesHistory[SERIES_HISTORY_SIZE];
    int32_t anPilotDeath[SQUADRON_PILOTS];
    uint8_t acEnemyAceStatus[ENEMY_ACES];
    int16_t asCampaignDate[2];
    uint8_t acMissionTime[2];
    int16_t nEjectionCount;
    int16_t nPromotionPoints;
    int16_t nMissionScore;
    int16_t nSeriesScore;
    int16_t nCampaignSet;
    NavPoint aNavPoint[SAVE_NAV_POINTS]; // loaded: an empty name and no text
};

// The stored form and back. Unpacking always leaves a NUL-terminated name.
void PackSaveSlot(const SaveSlot& slot, uint8_t out[SAVE_SLOT_BYTES]);
void UnpackSaveSlot(const uint8_t in[SAVE_SLOT_BYTES], SaveSlot* slot);
// Null when the stored slot holds only what the game writes, else the field that does not.
const char* CheckSaveSlot(const uint8_t in[SAVE_SLOT_BYTES]);
// The eight empty slots "game 1".."game 8" of a new file.
void BuildEmptySaveFile(uint8_t out[SAVE_FILE_BYTES]);

// The live campaign (roster, record, nav points) into a slot and back.
void CaptureSaveSlot(SaveSlot* slot);
void RestoreSaveSlot(const SaveSlot& slot);

// Rebuilds the file unless it exists with exactly 6624 bytes; a file of another length is kept
// as SAVEGAME.WLD.bad first. 1 when the file is there afterwards.
int EnsureSaveFile();
// 1 when the file opened, the slot was read whole, is in use and holds only what the game
// writes; the record is filled as far as it was read.
int ReadSaveSlot(int slot, SaveSlot* record);
// 1 when the file was replaced with the slot written into it.
int WriteSaveSlot(int slot, const SaveSlot& record);
// 1 when any of the 8 slots reads as in use.
int AnySavedGame();

// The barracks' save and load with their dialogs: 1 when the game was saved or loaded.
int SaveGame(int slot);
int LoadGame(int slot);
// The Y/N questions: 1 for yes.
int ConfirmAwaken(int slot);
int ConfirmReplace(int slot);
// "Load a game first." until a key; the key.
int LoadGameFirst();

// The bunks: per slot whether it holds a game and its two hot-spot labels.
extern int32_t abSlotInUse[SAVE_SLOTS];
extern const char* apszSlotLabel[SAVE_SLOTS][2];
extern const char* const pszSaveLabel; // "Save this campaign  ", shared and never freed
// Reads every slot and sets its flag and labels; `in_use` (null for none) gets the flags too.
void RefreshSlotLabels(int32_t* in_use);
void FreeSlotLabels();

// Every global of this module back to its start value (for tests that run one after another).
void ResetSavedGamesState();
