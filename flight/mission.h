// Missions: the tables of one mission loaded from the campaign module's mission file, the
// in-flight nav list built from its objectives, the set-up of the player's flight and of the
// ships placed at each nav point, the ship art each nav point needs, and the radio texts of
// the pilots who fly.
//
// File records are read field by field into the records below; the run-time pointers that go
// with them (a scripted path for a mission ship, the art of a class row) live beside them and
// are never read from a file. A loaded mission passes ValidateMissionTables before it replaces
// the tables, so every value the set-up uses as an index is in range.
//
// Game thread only.
#pragma once

#include "flight/ai_orders.h"
#include "flight/fixed_math.h"

#include <cstddef>
#include <cstdint>

constexpr int MISSION_HEADER_WORDS = 12;
constexpr int MISSION_NAV_POINTS = 16;
constexpr int MISSION_OBJECTIVES = 16;
constexpr int MISSION_SHIPS = 32; // the records a mission loads
// After the loaded records come the scenes' own: mission ships 32..45 and nav points 16..19,
// which the intro and the endings write and enter (the loader never touches them).
constexpr int MISSION_SHIP_RECORDS = 46;
constexpr int MISSION_NAV_RECORDS = 20;
constexpr int MISSION_NAV_SHIPS = 10; // mission ships placed at one nav point
constexpr int MISSION_NAV_TRIGGERS = 4;
constexpr int MISSIONS_PER_SERIES = 4;
constexpr int MISSION_SLOTS = 64; // m = series x 4 + mission, 0..63
constexpr int MISSION_SERIES = MISSION_SLOTS / MISSIONS_PER_SERIES;

// The nav point a developer flight starts at (switch n); -1: the mission's own.
extern int16_t nStartNavPoint;

// The mission file's packets and their records as stored.
enum MissionPacket : int {
    MISSION_PACKET_HEADER = 0,    // per mission: 12 int16
    MISSION_PACKET_NAV = 1,       // per mission: 16 nav points
    MISSION_PACKET_OBJECTIVE = 2, // per mission: 16 objectives
    MISSION_PACKET_SHIP = 3,      // per mission: 32 mission ships
    MISSION_PACKET_SECTOR = 4,    // per mission: the sector name
    MISSION_PACKET_SYSTEM = 5,    // per series: the star-system name
    MISSION_PACKETS = 6,
};
constexpr int MISSION_HEADER_FILE_BYTES = 24;
constexpr int MISSION_NAV_FILE_BYTES = 77;
constexpr int MISSION_OBJECTIVE_FILE_BYTES = 64;
constexpr int MISSION_SHIP_FILE_BYTES = 42;
constexpr int MISSION_NAME_FILE_BYTES = 40;
constexpr int MISSION_NAV_NAME_BYTES = 30;
constexpr int MISSION_OBJECTIVE_TEXT_BYTES = 60;

// Header words.
enum : int {
    HEADER_START_NAV = 0,   // the nav point the player's flight starts at (low byte)
    HEADER_HOME_BASE = 1,   // the mission ship ships return to
    HEADER_PLAYER_SHIP = 2, // the player's mission ship, 0..31
    HEADER_FIRST_WING = 3,  // 3..10: the ships of the player's flight, -1 none
    HEADER_LAST_WING = 10,
    HEADER_CONVERTER = 11, // read by the Nebulon converter only
};

// Mission ship types that make fields instead of ships.
constexpr int32_t TYPE_ASTEROID_FIELD = 22;
constexpr int32_t TYPE_MINE_FIELD = 23;
constexpr int32_t TYPE_HOME_CARRIER = 8;

// Nav point types.
constexpr uint8_t NAV_TYPE_AREA = 1;  // its radius tells where the player is
constexpr uint8_t NAV_TYPE_WAVES = 2; // the first of a run of wave records (simulator)
constexpr uint8_t NAV_TYPE_WAVE_USED = 255;
constexpr uint8_t NAV_TRIGGER_EMPTY = 255;

// Mission ship goals the set-up acts on.
enum : int32_t {
    GOAL_LEAVE = 5,
    GOAL_ROUTE_STOP = 6,
    GOAL_JUMP_IN = 7,
    GOAL_SCRIPTED = 8,
    GOAL_ROUTE = 10,
};
constexpr uint8_t MISSION_SHIP_GONE = 3; // state: never spawned again
constexpr uint8_t NAV_OF_PLAYER_FLIGHT = 255;

// Pilot codes: 0-4 generic (the number is their skill), 5-12 the squadron's named pilots,
// 13 the player, 14-17 the enemy aces.
constexpr int32_t PILOT_FIRST_SQUADRON = 5;
constexpr int32_t PILOT_LAST_SQUADRON = 12;
constexpr int32_t PILOT_PLAYER = 13;
constexpr int32_t PILOT_FIRST_ACE = 14;
constexpr int32_t PILOT_LAST_ACE = 17;
constexpr int32_t PILOT_CODES = 18;
constexpr int32_t PILOT_STAND_IN = 3; // flies for a dead ace

struct MissionNavPoint {
    char name[MISSION_NAV_NAME_BYTES + 1]; // always NUL-terminated; '.' first hides the point
    uint8_t type;
    FixedVector position;                     // 8.8
    int16_t radius;                           // whole units
    uint8_t trigger[MISSION_NAV_TRIGGERS][2]; // {new type, nav point}; 255 empty
    int32_t art_type[2];                      // ship types whose art it needs, -1 none
    int16_t ships[MISSION_NAV_SHIPS];         // mission ships placed there, -1 none
};

struct Objective {
    int32_t kind;      // 0 fly to a nav point, 1-4 meet a ship group, -1 end of the list
    int16_t reference; // kind 0: the mission nav point; kinds 1-4: the mission ship
    char text[MISSION_OBJECTIVE_TEXT_BYTES + 1]; // '?' first: "UNKNOWN" until identified;
                                                 // '.' first: the nav computer skips it
};

struct MissionShip {
    int32_t type; // aShipClass row; 22 an asteroid field, 23 a mine field
    int32_t side;
    uint8_t file_byte4; // carried as loaded (meaning not settled)
    uint8_t file_byte5;
    int32_t goal;
    uint8_t nav;        // the nav point it is placed at; set again when it is spawned
    FixedVector offset; // from that nav point, 8.8
    int16_t yaw, pitch, roll;
    uint8_t spot;  // place in the formation, 0..7
    int16_t speed; // whole units; fields: their radius less 3000
    int32_t file_word30;
    int32_t pilot; // pilot code 0..17; fields: the number of field objects
    int16_t file_word34;
    int32_t file_word36;
    uint8_t state;    // 3 = gone
    int8_t leader;    // mission ship leading its formation, -1 none
    int8_t formation; // formation table row, -1 none
    int8_t goal_ship; // the mission ship its goal names (goal 6: a mission nav point)
};

extern int16_t asMissionHeader[MISSION_HEADER_WORDS];
extern MissionNavPoint aMissionNavPoint[MISSION_NAV_RECORDS];
extern Objective aObjective[MISSION_OBJECTIVES];
extern MissionShip aMissionShip[MISSION_SHIP_RECORDS];
// The scripted path of a goal-8 mission ship, filled by the Nebulon converter; cleared by
// every load from the mission file, which never holds one.
extern const int16_t* apMissionShipScript[MISSION_SHIP_RECORDS];
extern char szSectorName[MISSION_NAME_FILE_BYTES + 1];
extern char szSystemName[MISSION_NAME_FILE_BYTES + 1];

// Formations: 5 x 8 places of (right, up, forward) whole units.
constexpr int FORMATIONS = 5;
constexpr int FORMATION_PLACES = 8;
extern const int16_t kFormationTable[FORMATIONS][FORMATION_PLACES][3];
// The AI decision period by pilot code, ThinkPeriodTable, is the AI's (flight/ai_orders.h).

// The in-flight nav list.
constexpr int NAV_POINT_ENTRIES = 16; // at most 15 real ones, then kind -1
constexpr uint8_t NAV_ORDER_END = 255;
enum : uint8_t {
    NAV_FLAG_VISITED = 1,
    NAV_FLAG_DONE = 2,
    NAV_FLAG_IDENTIFIED = 4,
};
struct NavPoint {
    int16_t map_x; // position x / 100 >> 8
    int16_t map_y; // position z / 100 >> 8
    uint8_t spare; // not set here; saved games keep it
    int32_t kind;  // the objective's kind; -1 ends the list
    int8_t reference;
    uint8_t flags;
    const char* name; // kind 0: the mission nav point's name; kinds 1-4: the type's display name
    const char* text; // the objective's text
    FixedVector position;
};
extern NavPoint aNavPoint[NAV_POINT_ENTRIES];
extern uint8_t acNavOrder[NAV_POINT_ENTRIES]; // nav-list indices in flying order, 255 ends
extern int8_t cNavOrderPos;
extern int8_t cCurrentNavPoint;
extern int8_t cNavPointCount;

// Flight state.
extern int16_t sCurrentMissionNav;
extern int16_t nHomeBaseShip; // the first mission ship of type 8; 48 when there is none
extern int32_t bSpawningFlight;
extern int16_t sWaveSet; // -1 no waves at this nav point
extern int16_t sAnnouncedWaveSet;
extern int16_t bLandingCleared;
extern int32_t nArtMemoryLeft;
constexpr int16_t NO_HOME_BASE = 48;

// Ship art: slot 0 the player's type, the others taken by nav points.
constexpr int SHIP_ART_SLOTS = 4;
constexpr int SHIP_ART_VIEWS = 37; // a capital ship's view pictures
constexpr int SHIP_ART_TARGET_PACKET = 37;
constexpr int SHIP_ART_FILE_BASE = 22; // a type's art file is data file type + 22
struct ShipArtSlot {
    int8_t type; // -1 free
    uint8_t* sprite;
    uint8_t* frame_table;
    uint8_t* target;
};
extern ShipArtSlot aShipArtSlot[SHIP_ART_SLOTS];
extern uint8_t* aapShipArtCache[SHIP_ART_SLOTS][SHIP_ART_VIEWS];

// Pilot speech: 14 speakers (0-7 the squadron, 8-11 the aces, 12 a generic friend, 13 a
// generic enemy), 11 texts of up to 80 bytes each, from data file 13.
constexpr int SPEECH_SPEAKERS = 14;
constexpr int SPEECH_TEXTS = 11;
constexpr int SPEECH_TEXT_BYTES = 80;
constexpr int SPEECH_FILE = 13;
constexpr int PORTRAIT_FILE = 11;
constexpr int SPEAKER_GENERIC_FRIEND = 12;
constexpr int SPEAKER_GENERIC_ENEMY = 13;
extern char* apPilotSpeech[SPEECH_SPEAKERS][SPEECH_TEXTS];

// The mission's scene block: ten offsets from its start, then the scripts.
enum : int {
    SCENE_BRIEFING_RECORDS = 0,
    SCENE_BRIEFING_STRINGS = 1,
    SCENE_DEBRIEFING_RECORDS = 2,
    SCENE_DEBRIEFING_STRINGS = 3,
    SCENE_BAR0_RECORDS = 4,
    SCENE_BAR0_STRINGS = 5,
    SCENE_BAR2_RECORDS = 6,
    SCENE_BAR2_STRINGS = 7,
    SCENE_BAR1_RECORDS = 8,
    SCENE_BAR1_STRINGS = 9,
    MISSION_SCENE_POINTERS = 10,
};
extern uint8_t* pMissionSceneBlock;
extern int32_t nMissionSceneBlockBytes;
extern const uint8_t* apMissionScene[MISSION_SCENE_POINTERS]; // null: none, or out of the block

// The campaign module whose missions and scenes are loaded (0 the base game, 1 and 2 the
// expansions). The campaign loop chooses it; it lives here, with the loading that reads it.
extern int16_t nCampaignModule;
// Data files by campaign module (0 the base game, 1 and 2 the expansions); -1 for others.
int MissionFileOfModule(int module);
int SceneFileOfModule(int module);

// One mission as read from the file, before it replaces the tables.
struct MissionData {
    int16_t header[MISSION_HEADER_WORDS];
    MissionNavPoint nav[MISSION_NAV_POINTS];
    Objective objectives[MISSION_OBJECTIVES];
    MissionShip ships[MISSION_SHIPS];
    char sector[MISSION_NAME_FILE_BYTES + 1];
    char system[MISSION_NAME_FILE_BYTES + 1];
};
// The bytes of the six packets of a mission file.
struct MissionPacketBytes {
    const uint8_t* data[MISSION_PACKETS];
    size_t size[MISSION_PACKETS];
};
// Reads mission m = series x 4 + mission out of the packets. 0 on success; 1 when m is not
// 0..63, a packet is too short to hold it, or its player ship is not 0..31, with the reason.
int ReadMissionPackets(const MissionPacketBytes& packets, int series, int mission, MissionData* out,
                       char* why, size_t why_size);
// The check every loaded mission passes before it is flown: 0 when every value the game uses
// as an index is in range, else 1 with the first problem named in `why`.
int ValidateMissionTables(const int16_t* header, const MissionNavPoint* nav,
                          const Objective* objectives, const MissionShip* ships, char* why,
                          size_t why_size);
int ValidateMission(const MissionData& data, char* why, size_t why_size);
// The loaded tables, as the Nebulon converter fills them.
int ValidateLoadedMission(char* why, size_t why_size);
// Makes the mission current: the tables, the names, and no scripted paths.
void InstallMission(const MissionData& data);

// Mission loading.
int StartMission(int series, int mission);
void RunMissionBriefing(int series, int mission);
// The briefing room that RunMissionBriefing opens; the scene player registers it at start-up.
// While none is registered no briefing is shown.
extern void (*pfnRunBriefing)();
int LoadMissionRecord(int series, int mission);
void LoadMissionScenes(int series, int mission);
void FreeMissionScenes();
void BuildNavPoints();

// Ship set-up.
void SetupPlayerFlight();
int SpawnMissionShip(int mission_ship, int nav);
void SetupShipFromMission(int slot, int mission_ship, int nav);
void MissionShipPosition(const MissionShip& ship, FixedVector& out);
int IsPilotAlive(int32_t pilot_code);
int IsPlayerWingShip(int mission_ship);
void FormationPlace(int slot, const MissionShip& ship);
void SetupShipAi(int slot);
void SeedAiThinkTimer(int slot);
void HoldIfDormant(int slot);
// Nav points 0..19: the loaded ones and the scenes' own.
void EnterMissionNavPoint(int nav);
void StartNextWave();
void ClearShipSlots();

// Ship art.
void LoadShipArt(int type, int art_slot);
void FreeShipArt(int art_slot);
void FreeAllShipArt();
void ReloadAllShipArt();
void PrepareNavPointArt(const MissionNavPoint& nav);
int FindFreeArtSlot();
int IsTypeArtLoaded(int type);
int NavPointUsesType(const MissionNavPoint& nav, int type);
void ReleaseCapitalViews();
void ReleaseCapitalViewsOfType(int type);

// Pilot speech.
void LoadPilotSpeech(int speaker);
void ReleasePilotSpeech(int speaker);
void ReleaseAllPilotSpeech();
void LoadFlightSpeech();

// Every global of this module back to its start value (for tests that run one after another).
void ResetMissionState();
