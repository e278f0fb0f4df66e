/*
 * Carries the program from start-up through the title and campaign loop to its exit. GameMain
 * gathers the option words, loads the file table, lets the switches set globals and a GameSwitches
 * record, and then calls initialize, which reads those globals; the switches must therefore be
 * scanned first. The result picks an animation demo, one direct flight or the endless title loop.
 * The working directory is shared state: the option file is read outside the data folder and
 * INSTALL.DAT inside it, with the enter and leave functions remembering the way back.
 * Exit_squadron cleans up before it ends the program.
 */
#include "campaign/game_main.h"

#include "audio/audio_services.h"
#include "campaign/campaign.h"
#include "campaign/cinematics.h"
#include "campaign/coop_sortie.h"
#include "campaign/funeral.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_player.h"
#include "campaign/title.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "flight/cockpit.h"
#include "flight/flight_keys.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/views.h"
#include "platform/autoscript.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "render/render_services.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int16_t nVideoKind = 0;

// The pointers lead into g_word_pool and hold until the words are next stored or the pool is
// emptied.
std::vector<const char*> apszOptionWord;

namespace {

constexpr int DOS_VECTOR = 0x21;
// Has to equal the constant of the same name in initialize.cpp: initialize starts this service and
// ExitCleanup shuts it down.
constexpr int DOS_SERVICE = 8;

std::vector<char> g_word_pool;
DosInterruptHandler g_saved_vector = nullptr;
// Kept apart from pFileTable, which takes the start that BuildFileTable returns, because the block
// must be freed by its own address.
FileTableEntry* g_file_table_block = nullptr; // the table's first record, slot 0

// Where the game stood before it entered its data folder; empty while outside.
std::string g_outside_data_folder;
std::string g_data_folder_parent; // the folder that holds GAMEDAT, for messages

// Packs the words into one pool and points the table at them.
void StoreOptionWords(const std::vector<std::string>& words) {
    // The pool is filled completely before any pointer is taken, since a growing vector may move
    // its characters. The words "a" and "bc" lie as a, 0, b, c, 0, and the table points at offsets
    // 0 and 2.
    g_word_pool.clear();
    for (const std::string& word : words)
        g_word_pool.insert(g_word_pool.end(), word.c_str(), word.c_str() + word.size() + 1);
    apszOptionWord.clear();
    size_t at = 0;
    for (const std::string& word : words) {
        apszOptionWord.push_back(g_word_pool.data() + at);
        at += word.size() + 1;
    }
}

// One white-space separated word of any length, as "%s" reads them; false at the end.
bool ReadWord(FILE* file, std::string* word) {
    word->clear();
    // An int, not a char, so that EOF stays distinct from every byte value.
    int c;
    while ((c = std::fgetc(file)) != EOF && std::isspace(c)) {
    }
    // A word cut off by the end of the file still counts; the next call then finds nothing and
    // returns false.
    while (c != EOF && !std::isspace(c)) {
        word->push_back(char(c));
        c = std::fgetc(file);
    }
    return !word->empty();
}

// The number after a switch's letters, as the standard conversion reads it (no digits: 0),
// kept within int.
int SwitchNumber(const char* text) {
    // Where long is wider than int, 3000000000 is read whole and then held at 2147483647; a plain
    // cast would turn it negative.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

// Empty when the folder cannot be read. EnterGameDataFolder then refuses to move, because it could
// not find its way back.
std::string CurrentFolder() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

[[noreturn]] void InstallDataFatal(const char* line, const std::string& problem) {
    LogPrintf("%s", line);
    if (!problem.empty()) LogPrintf("%s\n", problem.c_str());
    LogPrintf("[SYSTEM]: Exiting Prematurely (LoadInstallData)\n");
    // Drops a key pressed earlier, so that the wait below needs a new one and the message can be
    // read.
    ClearLastKey();
    ConsoleGetKey();
    ExitProgram(EXIT_STATUS_FATAL);
}

// No data at all: nothing a key could mend. A person at a desktop reads why in a box; headless
// nobody can answer (scripted input included), so the program ends at once.
[[noreturn]] void NoGameDataFatal(const std::string& problem) {
    LogPrintf("Unable to open INSTALL.DAT\n");
    LogPrintf("%s\n", problem.c_str());
    LogPrintf("[SYSTEM]: Exiting Prematurely (LoadInstallData)\n");
    if (!sdl_video_is_headless()) FatalNotice(problem.c_str());
    ExitProgram(EXIT_STATUS_FATAL);
}

} // namespace

// ---- Option words and switches ----

int ReadOptionWords(int word_count, char** words) {
    std::vector<std::string> found;
    // A missing option file is no error; the command line's words are then the whole list.
    if (FILE* file = OpenDataFile(OPTION_FILE_NAME, "r")) {
        std::string word;
        while (ReadWord(file, &word))
            found.push_back(word);
        std::fclose(file);
    }
    // words[0] is the program's name, so the count runs from 1 up to and including word_count, and
    // a null ends it early. These words come after the file's, so where both set the same switch
    // the command line wins.
    for (int i = 1; i <= word_count && words && words[i]; ++i)
        found.push_back(words[i]);
    StoreOptionWords(found);
    return int(apszOptionWord.size());
}

GameSwitches ScanGameSwitches(int count, const char* const* words) {
    GameSwitches chosen;
    for (int i = 0; i < count; ++i) {
        const char* word = words[i];
        if (!word || !word[0]) continue;
        if (std::strcmp(word, DEVELOPER_WORD) == 0) nCheatMode = 1;
        // Worked out anew for each word, so order matters: "m3" before the developer word is
        // ignored, after it mission 3 is chosen. The flag is a global that this scan does not
        // clear.
        const bool developer = nCheatMode != 0;
        char first = word[0];
        // A question mark prints the version and then acts as a dash, so "?m" also turns on the
        // memory figures.
        if (first == '?') {
            LogPrintf("Version %s.\n", pszVersion);
            first = '-';
        }
        // The first letter alone picks most switches, and the rest of the word is ignored: any
        // word that begins with e selects video kind 1. The developer's l, m, s and w work in
        // lower case only.
        switch (first) {
        case '-':
            if (word[1] == 'm') bShowMemoryStats = 1;
            if (developer && word[1] == 'b') nPlayerCollisions = 0;
            if (developer && word[1] == 'f') nShowFrameRate = 1;
            if (developer && word[1] == 'k') nPlayerVulnerable = 0;
            break;
        case 'A':
        case 'a':
            // "as3" sets the start nav point to 3 and leaves the sound alone; any other word with
            // a first letter a sets sound mode 2.
            if (word[1] == 'S' || word[1] == 's')
                nStartNavPoint = int16_t(SwitchNumber(word + 2));
            else
                nSoundMode = 2;
            break;
        case 'E':
        case 'e':
            nVideoKind = 1;
            break;
        case 'T':
        case 't':
            nVideoKind = 3;
            break;
        case 'V':
        case 'v':
            nVideoKind = 0;
            break;
        case 'P':
        case 'p':
            nSoundMode = 3;
            break;
        case 'R':
        case 'r':
            nSoundMode = 1;
            break;
        case 'l':
            if (developer) chosen.direct_flight = 1;
            break;
        case 'm':
            if (developer) chosen.mission = SwitchNumber(word + 1);
            break;
        case 's':
            if (developer) {
                chosen.series = SwitchNumber(word + 1);
                bCampaignActive = 1;
            }
            break;
        case 'w':
            // GameMain runs a demo for numbers from 0 up, so a plain "w" runs demo 0 and a
            // negative number runs none.
            if (developer) chosen.animation_demo = SwitchNumber(word + 1);
            break;
        default:
            break;
        }
    }
    return chosen;
}

// ---- INSTALL.DAT ----

int ReadInstallData(const char* path, std::string* problem) {
    // Checks the whole list before it allocates a table, and replaces the current table as the
    // last step. A failure therefore leaves pFileTable as it was, and each way out releases the
    // file and the memory taken so far.
    problem->clear();
    FILE* file = OpenDataFile(path, "rb");
    if (!file) return INSTALL_DATA_NO_FILE;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    // The length stays -1 when the first seek fails. The upper limit keeps the size within the
    // 32-bit count AllocMem takes.
    if (length < 0 || length > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        *problem = "INSTALL.DAT: its length cannot be read";
        return INSTALL_DATA_NO_LOAD;
    }
    const size_t size = size_t(length);
    uint8_t* data = static_cast<uint8_t*>(AllocMem(uint32_t(size), 0));
    // An empty file is let through without memory; the loop below then reports that the end record
    // is missing. When memory runs out, the problem text stays empty and the caller prints its
    // general line alone.
    if (!data && size > 0) {
        std::fclose(file);
        return INSTALL_DATA_NO_LOAD;
    }
    const size_t got = size > 0 ? std::fread(data, 1, size, file) : 0;
    std::fclose(file);
    if (got != size) {
        FreeMem(data);
        *problem = "INSTALL.DAT: the file could not be read to its end";
        return INSTALL_DATA_NO_LOAD;
    }

    // The list must end inside the file, in a record whose name starts with 0; every record
    // before it must be whole and name a slot inside the table.
    size_t records = 0;
    int highest = 0;
    for (;; ++records) {
        const size_t at = records * FILE_TABLE_RECORD_BYTES;
        // Tested before the record's first byte is read, so a list without an end cannot run past
        // the data.
        if (at >= size) {
            FreeMem(data);
            *problem = "INSTALL.DAT: the list of " + std::to_string(records) +
                       " records has no end record";
            return INSTALL_DATA_NO_LOAD;
        }
        // The end record needs no more than this one byte, which is why the test for a whole
        // record comes after it.
        if (data[at] == 0) break;
        if (at + FILE_TABLE_RECORD_BYTES > size) {
            FreeMem(data);
            *problem = "INSTALL.DAT: record " + std::to_string(records) + " is cut short";
            return INSTALL_DATA_NO_LOAD;
        }
        const uint8_t slot = data[at + 15];
        // A record that is not placed takes no slot, so it skips the range test and does not end
        // the list.
        if (slot == FILE_SLOT_NOT_PLACED) continue;
        if (slot > FILE_TABLE_HIGHEST_SLOT) {
            FreeMem(data);
            *problem = "INSTALL.DAT: record " + std::to_string(records) + " names slot " +
                       std::to_string(slot) + "; the file table ends at slot " +
                       std::to_string(FILE_TABLE_HIGHEST_SLOT);
            return INSTALL_DATA_NO_COPY;
        }
        if (slot > highest) highest = slot;
    }

    auto* table = static_cast<FileTableEntry*>(
        AllocMem(uint32_t(sizeof(FileTableEntry) * FILE_TABLE_RECORDS), 0));
    if (!table) {
        FreeMem(data);
        return INSTALL_DATA_NO_COPY;
    }
    // Just the records before the end record are passed on, so the byte count leaves the end
    // record out.
    FileTableEntry* start = BuildFileTable(data, records * FILE_TABLE_RECORD_BYTES, table);
    FreeMem(data);
    if (!start) {
        FreeMem(table);
        *problem = "INSTALL.DAT: a slot lies past the file table";
        return INSTALL_DATA_NO_COPY;
    }
    // The former table goes only now that the new one is complete, so a second load neither loses
    // memory nor leaves the game without a table.
    if (g_file_table_block) FreeMem(g_file_table_block);
    g_file_table_block = table;
    pFileTable = start;
    if (gamedata_is_dos_edition()) install_add_expansion2_files(pFileTable);
    return INSTALL_DATA_OK;
}

int LoadInstallData() {
    LogPrintf("Loading INSTALL.DAT\n");
    std::string problem;
    switch (ReadInstallData(INSTALL_DATA_NAME, &problem)) {
    case INSTALL_DATA_OK:
        return 0;
    case INSTALL_DATA_NO_FILE: {
        // The remembered parent is preferred because the game may already stand inside its data
        // folder, which would be the wrong folder to name.
        std::string folder = g_data_folder_parent.empty() ? CurrentFolder() : g_data_folder_parent;
        NoGameDataFatal("No game data in " + folder +
                        ": start sr1-prism in the game's SR1 folder, or install the data from "
                        "the disc image with Play Skyreach Prism.");
    }
    case INSTALL_DATA_NO_LOAD:
        // There is no break because the fatal functions never return.
        InstallDataFatal("Unable to load INSTALL.DAT\n", problem);
    default:
        InstallDataFatal("Unable to copy INSTALL.DAT\n", problem);
    }
}

void install_add_expansion2_files(FileTableEntry* table) {
    static const struct {
        const char* name;
        uint8_t extra;
    } kFiles[] = {{"MODULE.002", 7}, {"BRIEFING.002", 2}, {"CAMP.002", 2}, {"TITLE1.VGA", 2}};
    // Indices 72 to 75 get slots 73 to 76, one more than the index. The table must have room for
    // the end record at index 76 as well.
    int index = EXPANSION_FIRST_FILE;
    for (const auto& file : kFiles) {
        FileTableEntry& record = table[index];
        std::memset(&record, 0, sizeof record);
        std::snprintf(record.szName, sizeof record.szName, "%s", file.name);
        record.cDisk = 1;
        record.cExtra = file.extra;
        record.cSlot = uint8_t(index + 1);
        ++index;
    }
    // The zeroed record has an empty name, which is where PatchVideoFileNames stops.
    std::memset(&table[index], 0, sizeof table[index]);
}

void PatchVideoFileNames(int video_kind) {
    if (!pFileTable) return;
    const char letter = video_kind == 3 ? 't' : video_kind == 1 ? 'e' : 'v';
    // Goes by the first dot and changes one letter: with kind 1, TITLE1.VGA becomes TITLE1.eGA.
    // That name no longer matches, so a later call with another kind would not change it.
    for (int file = 0; file < FILE_TABLE_FILES && pFileTable[file].szName[0]; ++file) {
        char* dot = std::strchr(pFileTable[file].szName, '.');
        if (dot && (dot[1] == 'V' || dot[1] == 'v')) dot[1] = letter;
    }
}

// ---- The data folder ----

int EnterGameDataFolder() {
    // A second call must not store the data folder as the way back, so it reports success and
    // changes nothing.
    if (!g_outside_data_folder.empty()) return 1;
    std::string outside = CurrentFolder();
    std::string folder = ResolveDataPath(GAME_DATA_FOLDER);
    // Nothing is remembered until the move has worked, so LeaveGameDataFolder does nothing after a
    // failure.
    if (outside.empty() || chdir(folder.c_str()) != 0) return 0;
    g_outside_data_folder = outside;
    g_data_folder_parent = outside;
    return 1;
}

void LeaveGameDataFolder() {
    if (g_outside_data_folder.empty()) return;
    if (chdir(g_outside_data_folder.c_str()) != 0)
        LogPrintf("Cannot return to %s: %s\n", g_outside_data_folder.c_str(), std::strerror(errno));
    // Cleared even when the return failed, so the game counts as outside and the next enter starts
    // afresh.
    g_outside_data_folder.clear();
}

// ---- Exit ----

int ExitCleanup() {
    // Gives back the vector GameMain saved at its start. StartEventManager also registers this
    // function as the event manager's exit routine, and the running flag and the folder check let
    // it work before those parts have started.
    DosSetVector(DOS_VECTOR, g_saved_vector);
    if (bEventManagerRunning) EMShutDown();
    LeaveGameDataFolder();
    SetVideoMode(3);
    if (nCheatMode)
        LogPrintf("Initial FMem %lu  Current FMem %lu  Current NMem %u\n",
                  (unsigned long)uint32_t(nInitialFreeMemory),
                  (unsigned long)uint32_t(DosFreeMemory(0)), unsigned(NEAR_MEMORY_BYTES));
    DosExitHook();
    DosServiceShutdown(DOS_SERVICE);
    return 0;
}

void Exit_squadron(const char* message, int status) {
    // The message goes to "%s" and to the debug output, so a null becomes an empty text first.
    if (!message) message = "";
    // The clean-up, with its change of video mode, comes before the message is printed.
    ExitCleanup();
    // Printed as text: a message may hold '%'.
    LogPrintf("%s", message);
    LogPrintf("[SYSTEM]: Exit_squadron\n");
    win32_output_debug_string("[SYSTEM] exit_squadron");
    win32_output_debug_string(message);
    ClearLastKey();
    PrintMemoryInfo();
    ExitProgram(status);
}

void Exit_squadron(const char* message) {
    Exit_squadron(message, EXIT_STATUS_FATAL);
}

// ---- The game's main ----

int GameMain(int word_count, char** words) {
    // The retired DOS start-up.
    DosStartupInit(nullptr);
    DosStartupHook();
    DosSetErrorHandler(DosErrorReturn);
    // The old vector has to be read before the next line replaces it, or ExitCleanup could not
    // restore it.
    g_saved_vector = DosGetVector(DOS_VECTOR);
    DosSetVector(DOS_VECTOR, DosVectorHandler);

    // Read before the data folder is entered, because the option file is looked for in the
    // starting folder.
    const int count = ReadOptionWords(word_count, words);

    // Stored even if entering the folder fails, so that LoadInstallData can name the right place
    // in its message.
    g_data_folder_parent = CurrentFolder();
    EnterGameDataFolder();
    LoadInstallData();
    LeaveGameDataFolder();

    bInstalledToDisk = int16_t(gamedata_is_dos_edition());

    LogPrintf("Loading SKYREACH.  Please wait...\n");
    bExpandedMemory = 1;
    // The default must be set before the scan, which would otherwise have its sound switch
    // overwritten.
    nSoundMode = 4;
    ResetPilotRoster();

    const GameSwitches chosen = ScanGameSwitches(count, apszOptionWord.data());

    SetDefaultFramePeriod();
    cSeriesNumber = int8_t(chosen.series);
    cMissionNumber = uint8_t(chosen.mission);

    // initialize loads the palette for this display mode alone, so it is set before the call.
    display_mode = DISPLAY_MODE_VGA;
    initialize();
    display_mode = DISPLAY_MODE_VGA;

    if (chosen.animation_demo >= 0) {
        // The variable's presence is what counts, not its value.
        const bool no_wait = std::getenv("SR1_PRISM_DEMO_NOWAIT") != nullptr;
        LogPrintf("Pre animation: %lu.\n", (unsigned long)uint32_t(DosFreeMemory(0)));
        if (!no_wait) WaitForFreshKey(0);
        // Does not return, so a demo never reaches the volume settings or the title.
        AnimationDemo(chosen.animation_demo);
    }

    LoadVolumeSettings();
    // Two neighbouring settings share a level: 4 and 5 both give entry 2.
    SetSfxVolume(anVolumeLevel[nSFXVolume / 2]);
    SetMusicVolume(uint16_t(anVolumeLevel[nMusicVolume / 2] & 0xFFFF));

    if (chosen.direct_flight) {
        if (StartMission(chosen.series, chosen.mission) != 0) {
            std::fprintf(stderr, "Mission SERIES=%d MISSION=%d is absent or invalid.\n",
                         chosen.series, chosen.mission);
            return EXIT_STATUS_FATAL;
        }
        if (nCockpitShown) PlayLaunchScene();
        // Nobody can fly at a headless display without scripted input: the flight would never end.
        if (sdl_video_is_headless() && !autoscript_is_running())
            LogPrintf("Direct flight: no input can come; not flying.\n");
        else
            FlySpace(nStartNavPoint);
        Exit_squadron("Bye!", EXIT_STATUS_OK);
    }

    script_dump_run();
    PlayOpeningLogo();
    // An Escape that cut the logo short must not carry over to the title.
    cEscapePressed = 0;

    for (;;) {
        DosLoopHook(0);
        bFromTitle = 1;
        // A result of 0 from the title starts a new campaign; otherwise the steps go on with the
        // state the menu left. CampaignStep repeats until it returns 0, and then the title comes
        // back.
        if (TitleMenu() == 0) NewCampaign(0);
        while (CampaignStep() != 0) {
        }
        coop_campaign_over();
    }
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetGameMainState() {
    nSoundMode = 4;
    nVideoKind = 0;
    g_word_pool = {};
    g_saved_vector = nullptr;
    // Forgets the block without freeing it, so the next ReadInstallData has no old table to
    // release.
    g_file_table_block = nullptr;
    g_outside_data_folder = {};
    g_data_folder_parent = {};
}
