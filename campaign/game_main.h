// The game's main: its option words and switches, the file table INSTALL.DAT, the game's
// initialisation, the title and campaign loop, the developer's direct flight, and the game's
// orderly exit.
//
// Game thread only. The game runs inside its data folder GAMEDAT from the initialisation on:
// the loaders open the file table's names relative to it.
#pragma once

#include "engine/file_table.h"
#include "engine/memory.h"
#include "engine/text.h"
#include "engine/viewport.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* DEVELOPER_WORD = "Kzfguc";
constexpr const char* INSTALL_DATA_NAME = "install.dat";
constexpr const char* GAME_DATA_FOLDER = "gamedat";
constexpr int16_t DISPLAY_MODE_REQUESTED[4] = {19, 13, 4, 9}; // by video kind
constexpr int EXPANSION_FIRST_FILE = 72;                      // the DOS edition's four files

extern int16_t nVideoKind;         // 0 VGA, 1 EGA, 3 Tandy
// The sound mode the switches set (4; 1, 2, 3 by switch) is the music's (audio/audio_services.h).
// The version text is the flight keys' (flight/flight_keys.h), which show it in flight. The
// memory mode and the developer memory display are the engine's (engine/memory.h), the
// start nav point the mission loader's (flight/mission.h), the double-press time the pilot
// controls' (flight/pilot_controls.h).

// The option words: the option file's, then the command line's, in order.
extern std::vector<const char*> apszOptionWord;

// What the switch scan decided besides the globals it sets.
struct GameSwitches {
    int direct_flight = 0; // developer l: fly one mission and exit
    int series = 1;
    int mission = 0;
    int animation_demo = -1; // developer w: the demo's number, -1 none
};

// The game's main. `word_count` does not include the program name; `words` starts with it.
// Returns only from a direct flight whose mission cannot be loaded (1).
int GameMain(int word_count, char** words);

// The words of "SKYREACH.CFG" in the working directory, then words[1..word_count], into the
// option-word table. Returns their number.
int ReadOptionWords(int word_count, char** words);
// Applies the game's switches of the words in order (the developer word unlocks the developer
// switches for the words after it) and returns the rest of what they chose.
GameSwitches ScanGameSwitches(int count, const char* const* words);

// The file table from INSTALL.DAT in the working directory; on failure the program ends after
// the failure's lines and a key.
int LoadInstallData();
// The checked core of LoadInstallData: reads `path` into a new table and sets pFileTable.
// Returns 0, or the failing step (1 open, 2 load, 3 copy) with the reason in `problem`.
enum : int {
    INSTALL_DATA_OK = 0,
    INSTALL_DATA_NO_FILE = 1,
    INSTALL_DATA_NO_LOAD = 2,
    INSTALL_DATA_NO_COPY = 3,
};
int ReadInstallData(const char* path, std::string* problem);
// The DOS edition's four expansion files at game file indices 72..75 and an end at 76.
void install_add_expansion2_files(FileTableEntry* table);
// ".V" and ".v" in the names become 't' for kind 3, 'e' for kind 1, 'v' otherwise.
void PatchVideoFileNames(int video_kind);

// The game's initialisation; returns 0 or ends the program.
int initialize();
void StartEventManager();

// The working directory moves into the game data folder and back.
int EnterGameDataFolder();
void LeaveGameDataFolder();

// Clean-up before the game exits; 0.
int ExitCleanup();
// Ends the program after the clean-up with the message; a failure unless `status` says
// otherwise (the normal ends: "Bye!" after a direct flight, the animation demo's end).
[[noreturn]] void Exit_squadron(const char* message, int status);
[[noreturn]] void Exit_squadron(const char* message);

// Every global of this module back to its start value (for tests that run one after another).
void ResetGameMainState();
// The same for the game's initialisation (initialize.cpp).
void ResetInitializeState();
