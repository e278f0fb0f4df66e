/*
 * Turns the command line, the option file and a registry flag into the program's global settings,
 * opens the SDL window, and takes it all down again at the end. ParseLaunchOptions gathers the
 * long options into a record that ApplyLaunchOptions later acts on, while one-letter switches
 * write the globals directly. StartPlatform comes before StartPlatformServices, which needs its
 * window. The exits here go through ExitProgram, which calls the exit hook and then
 * TeardownProgram. s_sdl_started ties both ends together: it is set once SDL is up and tells the
 * teardown whether SDL's part needs undoing.
 */
#include "platform/startup.h"

#include "platform/audio_device.h"
#include "platform/autoscript.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/crash.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/paths.h"
#include "platform/presenter.h"
#include "platform/win32.h"
#include "platform/window_fit.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

uint8_t nUseDirect3D12 = 0;
int32_t nProgramRunning = 0;
int32_t nCheatMode = 0;
// 1 is normal play. The switches here only ever clear this and nPlayerCollisions, so the order in
// which they are applied does not matter.
int32_t nPlayerVulnerable = 1;
int32_t nPlayerCollisions = 1;
int32_t nCockpitShown = 1;
int32_t nShowFrameRate = 0;
int32_t nStartedByLauncher = 0;
int32_t nWin95SoundLibrary = 1;
SDL_Window* pMainWindow = nullptr;

// Set right after SDL_Init succeeds and cleared at the end of the teardown, which makes a second
// teardown stop early.
static int s_sdl_started = 0;
// These callbacks let the teardown and the memory report reach other layers without including
// them; a null one is skipped.
static void (*s_stop_audio)() = nullptr;
static void (*s_stop_network)() = nullptr;
static void (*s_memory_counters)(int32_t*, int32_t*, int32_t*) = nullptr;

void startup_set_audio_teardown(void (*stop_audio)()) {
    s_stop_audio = stop_audio;
}

void startup_set_network_teardown(void (*stop_network)()) {
    s_stop_network = stop_network;
}

// A process started without a terminal keeps the standard error it was given; there is no
// parent console to attach to.
void AttachParentConsole() {}

// The clearing also leaves demo_directory as an empty string. The two modes are indexes into the
// joystick name tables.
void InitLaunchOptions(LaunchOptions* options) {
    std::memset(options, 0, sizeof *options);
    options->rumble = 1;
    options->controller_mode = 2; // "4button-4axis"
    options->axes_mode = 0;       // "twin-stick-roll"
}

// The letter of a one-letter switch: the first character, or the second after a leading '-'.
static char SwitchLetter(const char* word) {
    if (!word || !word[0]) return 0;
    // Only one letter counts, so "f", "-f" and "-fast" are the same switch. A lone "-" gives the
    // terminator, 0, which matches no switch.
    return word[0] == '-' ? word[1] : word[0];
}

// On a match `rest` points into `text` itself, just past the prefix; otherwise it is left
// untouched.
static int StartsWith(const char* text, const char* prefix, const char** rest) {
    size_t n = std::strlen(prefix);
    if (std::strncmp(text, prefix, n) != 0) return 0;
    *rest = text + n;
    return 1;
}

// The index of the first exact, case-sensitive match; a null name gives -1.
int FindNameInList(const char* name, const char* const* names, int count) {
    for (int i = 0; name && i < count; ++i)
        if (std::strcmp(name, names[i]) == 0) return i;
    return -1;
}

// Takes the long options out of argv and closes the gaps, so later readers see only the other
// words. With "prog --ega f --cheats", "f" moves to slot 1, the null goes to slot 2 and argc
// becomes 2. A return of 0 means the program should not go on; argc is then unchanged, though argv
// may already be partly shifted.
int ParseLaunchOptions(int* argc, char** argv, int* gui, LaunchOptions* options) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* arg = argv[i];
        const char* rest = nullptr;
        if (std::strcmp(arg, "--gui") == 0) {
            *gui = 1;
        } else if (std::strcmp(arg, "--check") == 0) {
            std::fputs("The --check runtime mode has been removed.\n", stderr);
            return 0;
        } else if (std::strcmp(arg, "--nbl-demo") == 0) {
            // The length test keeps room for the terminator, so the longest directory taken has
            // 4095 characters.
            if (i + 1 >= *argc || std::strlen(argv[i + 1]) >= LAUNCH_DIR_SIZE) {
                std::fputs("--nbl-demo requires a demo directory.\n", stderr);
                return 0;
            }
            // The extra step of `i` consumes the directory, so it is not read again as a switch.
            std::strcpy(options->demo_directory, argv[++i]);
            options->demo_requested = 1;
        } else if (std::strcmp(arg, "--enhanced") == 0) {
            options->enhanced = 1;
        } else if (std::strcmp(arg, "--dx12") == 0) {
            nUseDirect3D12 = 1;
        } else if (std::strcmp(arg, "--cheats") == 0) {
            options->cheats = 1;
        } else if (std::strcmp(arg, "--joystick-debug") == 0) {
            joy_enable_debug();
        } else if (std::strcmp(arg, "--joystick-rumble") == 0) {
            options->rumble = 1;
        } else if (StartsWith(arg, "--joystick-mode=", &rest)) {
            int mode = FindNameInList(rest, kJoystickModeNames, JOYSTICK_MODE_COUNT);
            if (mode < 0) {
                std::fprintf(stderr, "Unknown joystick mode: %s\n", rest);
                return 0;
            }
            options->controller_mode = mode;
        } else if (StartsWith(arg, "--joystick-axes=", &rest)) {
            int mode = FindNameInList(rest, kJoystickAxesModeNames, JOYSTICK_AXES_MODE_COUNT);
            if (mode < 0) {
                std::fprintf(stderr, "Unknown joystick axes mode: %s\n", rest);
                return 0;
            }
            options->axes_mode = mode;
        } else if (std::strcmp(arg, "--ega") == 0) {
            options->ega = 1;
        } else {
            // The word also stays in argv, where ApplyOneLetterSwitches can still find it.
            if (SwitchLetter(arg) == 'c') options->cockpit_off = 1;
            argv[kept++] = argv[i];
        }
    }
    argv[kept] = nullptr;
    *argc = kept;
    return 1;
}

// Tests by opening, so a file that is there but cannot be read counts as missing.
int FileExists(const char* path) {
    FILE* file = OpenDataFile(path, "rb");
    if (!file) return 0;
    std::fclose(file);
    return 1;
}

// Returns 1 only when the working directory was changed. A 0 can mean that the game data is
// already reachable from here or that none was found, so it is not an error by itself.
int FindInstalledGameData() {
    if (FileExists(GAME_EXECUTABLE_NAME)) return 0;
    char* base = SDL_GetBasePath();
    if (!base) return 0;
    std::string folder = std::string(base) + INSTALLED_DATA_FOLDER;
    // The string holds its own copy by now; SDL's buffer belongs to the caller and must be
    // released with SDL_free.
    SDL_free(base);
    if (!FileExists((folder + "/" + GAME_EXECUTABLE_NAME).c_str())) return 0;
    return chdir(ResolveDataPath(folder.c_str()).c_str()) == 0 ? 1 : 0;
}

// The folder is written whole or not at all: with a `size` of 10, a 9-character path fits beside
// its terminator and a 10-character one returns 0.
size_t ProgramBaseFolder(char* folder, size_t size) {
    if (folder && size) folder[0] = 0;
    // Asked once: the program does not move while it runs, and the asset searches ask for every
    // line a scene speaks.
    static const std::string base = [] {
        // A null from SDL is kept as an empty string, so a failed lookup is not tried again
        // either.
        char* found = SDL_GetBasePath();
        std::string text = found ? found : "";
        SDL_free(found);
        return text;
    }();
    if (base.empty()) return 0;
    const size_t length = base.size();
    const bool fits = folder && length < size;
    if (fits) std::memcpy(folder, base.c_str(), length + 1);
    return fits ? length : 0;
}

int ApplyLaunchOptions(const LaunchOptions* options) {
    // Both values index the name tables below, so they are checked before use and before any
    // setting changes.
    if (options->controller_mode < 0 || options->controller_mode >= JOYSTICK_MODE_COUNT ||
        options->axes_mode < 0 || options->axes_mode >= JOYSTICK_AXES_MODE_COUNT) {
        std::fputs("Invalid launcher joystick options.\n", stderr);
        return 0;
    }
    joy_set_controller_mode(kJoystickModeNames[options->controller_mode]);
    joy_set_axes_mode(kJoystickAxesModeNames[options->axes_mode]);
    if (options->rumble) joy_enable_rumble();
    // The EGA palette is left off when a demo was asked for, even if --ega was given.
    if (options->ega && !options->demo_requested) present_use_ega_palette();
    if (options->cheats) {
        nCheatMode = 1;
        nPlayerVulnerable = 0;
        nPlayerCollisions = 0;
    }
    return 1;
}

// Letters are case-sensitive and unknown ones are ignored. The marker word is compared whole and
// handled before the letter is looked at.
void ApplyOneLetterSwitch(const char* word) {
    if (!word) return;
    if (std::strcmp(word, LAUNCHER_MARKER_WORD) == 0) {
        nStartedByLauncher = 1;
        return;
    }
    switch (SwitchLetter(word)) {
    case 'b':
        nPlayerCollisions = 0;
        break;
    case 'c':
        nCockpitShown = 0;
        break;
    case 'f':
        nShowFrameRate = 1;
        break;
    case 'k':
        nPlayerVulnerable = 0;
        break;
    default:
        break;
    }
}

void ApplyOneLetterSwitches(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        ApplyOneLetterSwitch(argv[i]);
}

// Gives 0 when the key is missing, the query fails, or the stored value is not exactly four bytes
// long. The size check matters because `size` comes back from the query and a shorter value would
// fill only part of `value`.
uint32_t ReadCheaterFlag() {
    PrefsKey* key = nullptr;
    uint32_t value = 0;
    if (win32_reg_open_key(nullptr, "Software\\Kestrel Systems\\SR: Zhorani Chronicle", 0, 0,
                           &key) == WIN32_ERROR_SUCCESS) {
        uint32_t size = sizeof value;
        if (win32_reg_query_value(key, "Cheater", nullptr, nullptr, &value, &size) !=
                WIN32_ERROR_SUCCESS ||
            size != sizeof value)
            value = 0;
        win32_reg_close_key(key);
    }
    win32_output_debug_string(value ? "reg cheating\n" : "reg not cheating\n");
    return value;
}

// The registry flag counts even when there is no option file. No switch in the file can undo it,
// as none turns cheat mode off or sets the two player flags back to 1.
void ApplyOptionFileSwitches() {
    if (ReadCheaterFlag()) {
        nCheatMode = 1;
        nPlayerVulnerable = 0;
        nPlayerCollisions = 0;
    }
    FILE* file = OpenDataFile(OPTION_FILE_NAME, "r");
    if (!file) return;
    char word[256];
    // The limit of 255 leaves room for the terminator. Words are split at any white space, so
    // several switches may share a line.
    while (std::fscanf(file, "%255s", word) == 1)
        ApplyOneLetterSwitch(word);
    std::fclose(file);
}

// -1 means not yet known; 0 and 1 are remembered answers.
static int s_dos_edition = -1;

void ResetDataEditionCache() {
    s_dos_edition = -1;
}

int gamedata_is_dos_edition() {
    if (s_dos_edition >= 0) return s_dos_edition;
    FILE* file = OpenDataFile("GAMEDAT/MODULE.000", "rb");
    if (!file) file = OpenDataFile("MODULE.000", "rb");
    // Not remembered, so a later call looks again, for instance once the working directory has
    // changed to the game data.
    if (!file) return 0;
    unsigned char head[8];
    size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // The eighth byte is the kind of the first entry's descriptor: 1 = LZW-packed.
    s_dos_edition = (got == sizeof head && head[7] == 1) ? 1 : 0;
    return s_dos_edition;
}

// The buffer needs 14 bytes for the name and its terminator. It receives the plain name even if
// the file turns out to be absent; only the return value tells whether it is there.
int nbl_demo_data_present(char* buffer, size_t size) {
    if (!buffer || std::strlen(NBL_DEMO_DATA_FILE) + 1 > size) return 0;
    std::strcpy(buffer, NBL_DEMO_DATA_FILE);
    std::string path = ResolveDataPath(buffer);
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) return 0;
    SDL_RWclose(file);
    return 1;
}

// "1280x720" gives a window of that size. "300x200" is too narrow and falls back to 960 x 600, yet
// still as a window, because any value in `window_env` rules out full screen.
WindowChoice ChooseWindowSize(const char* window_env, const char* windowed_env) {
    WindowChoice choice = {DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT, 0};
    int w = 0, h = 0;
    if (window_env && std::sscanf(window_env, "%dx%d", &w, &h) == 2 && w >= 320 && h >= 200) {
        choice.width = w;
        choice.height = h;
    }
    choice.fullscreen = !window_env && (!windowed_env || std::atoi(windowed_env) == 0);
    return choice;
}

WindowChoice BoundWindowSize(WindowChoice asked, int display_width, int display_height) {
    // 64-bit values keep the products below from overflowing for very large requests.
    const int64_t max_w = std::max(MAX_SERVED_WINDOW_WIDTH, display_width);
    const int64_t max_h = std::max(MAX_SERVED_WINDOW_HEIGHT, display_height);
    const int64_t w = asked.width, h = asked.height;
    if (w <= max_w && h <= max_h) return asked;
    WindowChoice used = asked;
    // Compares w / max_w with h / max_h without dividing; the side that overshoots more sets the
    // scale. For 7680 x 2160 on a 1920 x 1080 display the limit is 3840 x 2160, so the width
    // becomes 3840 and the height 2160 * 3840 / 7680 = 1080.
    if (w * max_h >= h * max_w) {
        used.width = int(max_w);
        used.height = int(h * max_w / w);
    } else {
        used.width = int(w * max_h / h);
        used.height = int(max_h);
    }
    // The minimum wins over the shape: 38400 x 200 scales to 3840 x 20 and ends as 3840 x 200.
    used.width = std::max(used.width, 320);
    used.height = std::max(used.height, 200);
    return used;
}

// A failed StartPlatform also comes through here before the console or the frame layer exists, so
// the steps below must cope with parts that were never set up.
void TeardownProgram() {
    nProgramRunning = 0;
    // Runs before the SDL check, so it is called on each teardown, even if SDL never started.
    if (s_stop_network) s_stop_network();
    if (!s_sdl_started) return;
    sdl_release_mouse_grab();
    SDL_ShowCursor(SDL_ENABLE);
    DestroyConsole();
    // Only the process's end comes after this: a silent device need not be waited for.
    audio_device_set_process_ending(1);
    if (s_stop_audio) s_stop_audio();
    // DIBinstall was given the window, so its removal comes before the window is destroyed.
    DIBremove();
    joy_shutdown();
    if (pMainWindow) {
        SDL_DestroyWindow(pMainWindow);
        pMainWindow = nullptr;
    }
    // SDL_Quit would close the devices left running, waiting for each.
    if (audio_device_left_running())
        SDL_QuitSubSystem(SDL_WasInit(SDL_INIT_EVERYTHING) & ~SDL_INIT_AUDIO);
    else
        SDL_Quit();
    s_sdl_started = 0;
}

namespace {

void (*s_exit_hook)(int) = nullptr;

} // namespace

void SetProgramExitHook(void (*hook)(int status)) {
    s_exit_hook = hook;
}

void RunProgramExitHook(int status) {
    if (s_exit_hook) s_exit_hook(status);
}

void ExitProgram(int status) {
    // The hook hears the status before anything is torn down. If it throws, the steps below do not
    // run.
    RunProgramExitHook(status);
    TeardownProgram();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

void QuitProgram() {
    ExitProgram(EXIT_STATUS_OK);
}

// The message is shown before the exit hook and the teardown run.
void FatalNotice(const char* text) {
    DIBleaveForMessage();
    win32_message_box(nullptr, text, "NOTICE", WIN32_MB_ICONERROR);
    ExitProgram(EXIT_STATUS_FATAL);
}

void SetMemoryInfoSource(void (*counters)(int32_t* current, int32_t* max, int32_t* total)) {
    s_memory_counters = counters;
}

// Without a registered source the report prints three zeros.
int PrintMemoryInfo() {
    int32_t current = 0, max = 0, total = 0;
    if (s_memory_counters) s_memory_counters(&current, &max, &total);
    char text[160];
    std::snprintf(text, sizeof text, "Current: %i\nMax    : %i\nTotal : %i\n", int(current),
                  int(max), int(total));
    win32_output_debug_string("Memory Info:\n");
    win32_output_debug_string(text);
    return 0;
}

SDL_Window* StartPlatform(const LaunchOptions* options) {
    // Tells SDL that the program has its own main; SDL expects this before SDL_Init when its main
    // wrapper is not used.
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER |
                 SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL initialization failed: %s\n", SDL_GetError());
        return nullptr;
    }
    // From here on a failure must go through TeardownProgram; before this there was nothing to
    // undo.
    s_sdl_started = 1;
    // In place of SDL's own handlers, which act only when the pump runs.
    clock_install_quit_signals();
    // SDL starts text input by default; the game reads raw keys only.
    SDL_StopTextInput();

    uint32_t flags = SDL_WINDOW_RESIZABLE;
    // GL attributes affect only windows created afterwards, and the call may change `flags`, so it
    // has to precede SDL_CreateWindow.
    if (!display_set_gl_attributes(&flags)) {
        std::fprintf(stderr, "SDL video configuration failed: %s\n", SDL_GetError());
        TeardownProgram();
        return nullptr;
    }
    WindowChoice size =
        ChooseWindowSize(std::getenv("SR1_PRISM_WINDOW"), std::getenv("SR1_PRISM_WINDOWED"));
    if (!size.fullscreen) {
        SDL_Rect display = {};
        // If the display cannot be measured it counts as 0 x 0, which leaves the built-in maximum
        // as the limit.
        if (SDL_GetDisplayBounds(0, &display) != 0) display = {};
        const WindowChoice used = BoundWindowSize(size, display.w, display.h);
        if (used.width != size.width || used.height != size.height)
            std::fprintf(stderr,
                         "window: %d x %d asked, %d x %d used: larger than both %d x %d and "
                         "the display (%d x %d)\n",
                         size.width, size.height, used.width, used.height, MAX_SERVED_WINDOW_WIDTH,
                         MAX_SERVED_WINDOW_HEIGHT, display.w, display.h);
        size = used;
    }
    if (size.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
    if (!window) {
        std::fprintf(stderr, "SDL window creation failed: %s\n", SDL_GetError());
        TeardownProgram();
        return nullptr;
    }
    window_match_native_size(window);
    if (options->enhanced)
        std::fputs("Experimental enhanced rendering enabled (GL sharp bilinear).\n", stderr);

    autoscript_start(SDL_GetWindowID(window));
    DIBinstall(window);
    // Published last, so the globals show a running program only once the window and the frame
    // layer are in place.
    pMainWindow = window;
    nProgramRunning = 1;
    return window;
}

void StartPlatformServices(SDL_Window* window) {
    // The seed changes once a second, so two starts within the same second get the same sequence.
    std::srand(unsigned(std::time(nullptr)));
    StartTickClock();
    CreateConsole(nullptr, window, 60, 20);
    pfnIdleCallback = nullptr;
    // TeardownProgram shows the cursor again.
    SDL_ShowCursor(SDL_DISABLE);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetStartupState() {
    // These repeat the initial values at the top; a changed default has to be changed in both
    // places.
    nUseDirect3D12 = 0;
    nProgramRunning = 0;
    nCheatMode = 0;
    nPlayerVulnerable = 1;
    nPlayerCollisions = 1;
    nCockpitShown = 1;
    nShowFrameRate = 0;
    nStartedByLauncher = 0;
    nWin95SoundLibrary = 1;
    pMainWindow = nullptr;
    // s_sdl_started stays: it mirrors whether SDL itself is up, which lasts for the process.
    ResetDataEditionCache();
}
