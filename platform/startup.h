// Program start-up, launch options, the quit path and the fatal exits of sr1-prism (its main,
// sr1_main, is in programs/).
#pragma once

#include <cstddef>
#include <cstdint>
struct SDL_Window;

constexpr size_t LAUNCH_DIR_SIZE = 4096;

struct LaunchOptions {
    char demo_directory[LAUNCH_DIR_SIZE];
    int32_t enhanced;
    int32_t ega;
    int32_t cockpit_off;
    int32_t cheats;
    int32_t rumble;
    int32_t controller_mode;
    int32_t axes_mode;
    int32_t demo_requested;
};

// Exit statuses. Every fatal path ends with EXIT_STATUS_FATAL; only the normal quit is 0.
constexpr int EXIT_STATUS_OK = 0;
constexpr int EXIT_STATUS_FATAL = 1;

// Names the game data and the disc launcher use.
constexpr const char* GAME_EXECUTABLE_NAME = "SR1.EXE";
constexpr const char* INSTALLED_DATA_FOLDER = "../data/SR1";
constexpr const char* OPTION_FILE_NAME = "SKYREACH.CFG";
constexpr const char* LAUNCHER_MARKER_WORD = "$#CHRONICLE.EXE";
constexpr const char* NBL_DEMO_DATA_FILE = "CMFs/Data.CMF";
constexpr const char* WINDOW_TITLE = "Skyreach Prism (alpha)";
constexpr int DEFAULT_WINDOW_WIDTH = 960;
constexpr int DEFAULT_WINDOW_HEIGHT = 600;

extern uint8_t nUseDirect3D12;
extern int32_t nProgramRunning;
extern int32_t nCheatMode;
extern int32_t nPlayerVulnerable;
extern int32_t nPlayerCollisions;
extern int32_t nCockpitShown;
extern int32_t nShowFrameRate;
extern int32_t nStartedByLauncher;
extern int32_t nWin95SoundLibrary;
extern SDL_Window* pMainWindow;

void AttachParentConsole();
void InitLaunchOptions(LaunchOptions* options);
int ParseLaunchOptions(int* argc, char** argv, int* gui, LaunchOptions* options);
int FindNameInList(const char* name, const char* const* names, int count);
int FileExists(const char* path);
// With `demo_requested` set the working directory stays where the demo directory put it.
int FindInstalledGameData();
// The program's own folder as SDL gives it, ending in a separator; "" when SDL gives none.
// Returns the length written, 0 when none or it does not fit in `size` bytes.
size_t ProgramBaseFolder(char* folder, size_t size);
int ApplyLaunchOptions(const LaunchOptions* options);
// The preference Cheater (0 when unset); the option-file switches read it first.
uint32_t ReadCheaterFlag();
void ApplyOptionFileSwitches();
void ApplyOneLetterSwitches(int argc, char** argv);
void ApplyOneLetterSwitch(const char* word);
int gamedata_is_dos_edition();
void ResetDataEditionCache();
int nbl_demo_data_present(char* buffer, size_t size);

// The window the program opens: SR1_PRISM_WINDOW "WxH" gives a window of that size, else
// 960 x 600; full-screen desktop unless a size is set or SR1_PRISM_WINDOWED is nonzero.
struct WindowChoice {
    int width, height, fullscreen;
};
WindowChoice ChooseWindowSize(const char* window_env, const char* windowed_env);
// A window of any size up to MAX_SERVED_WINDOW_WIDTH x MAX_SERVED_WINDOW_HEIGHT is served; a
// larger one only as far as the display (`display_width` x `display_height`, 0 when unknown)
// reaches. A larger ask is scaled down, keeping its shape, to fit: each frame of a window the
// display cannot show would cost the presenters seconds and hundreds of megabytes.
constexpr int MAX_SERVED_WINDOW_WIDTH = 3840;
constexpr int MAX_SERVED_WINDOW_HEIGHT = 2160;
WindowChoice BoundWindowSize(WindowChoice asked, int display_width, int display_height);

// The quit path: tears everything down and exits with status 0.
[[noreturn]] void QuitProgram();
// Tears everything down in the program's fixed order and exits with `status`.
[[noreturn]] void ExitProgram(int status);
// Heard first by every exit of the program (ExitProgram, the sound library's fatal end) with its
// status. Only the fuzz drivers set one, which leaves by a C++ exception so that a fatal path
// ends the one input rather than the fuzzer; unset (the game), the exits are as they were.
void SetProgramExitHook(void (*hook)(int status));
void RunProgramExitHook(int status);
// Tears down what start-up brought up; safe to call more than once.
void TeardownProgram();
// Shows the text in a "NOTICE" box and ends the program as a failure.
[[noreturn]] void FatalNotice(const char* text);
// The game heap's counters the memory report prints; the engine registers them at start-up.
void SetMemoryInfoSource(void (*counters)(int32_t* current, int32_t* max, int32_t* total));
int PrintMemoryInfo();

// Starts SDL and opens the main window the launch options ask for, starts the scripted input
// and the frame layer: the program is running. On a failure it says why on standard error,
// tears down what it started and returns null.
SDL_Window* StartPlatform(const LaunchOptions* options);
// After the sound system: the random seed, the tick clock, the text console, no system cursor.
void StartPlatformServices(SDL_Window* window);
// The audio service's shutdown, which the teardown runs between the console and the frame layer;
// registered at start-up.
void startup_set_audio_teardown(void (*stop_audio)());
// Run first by TeardownProgram, whichever way the program ends: a higher layer's service whose
// threads must be joined before the end (the co-op network). Null: none.
void startup_set_network_teardown(void (*stop_network)());

// Every global of this module back to its start value (for tests that run one after another).
void ResetStartupState();
