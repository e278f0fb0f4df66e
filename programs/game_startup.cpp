/*
 * Takes the program from its command line to its exit status. Hooks and crash handlers come first,
 * then the options, which choose the renderer and whether the demo or the game runs. The game's
 * path opens the window, starts audio and services, runs GameMain and tears down.
 */
#include "programs/game_startup.h"

#include "audio/audio_services.h"
#include "campaign/game_main.h"
#include "nebulon/nebulon_services.h"
#include "platform/crash.h"
#include "platform/dos.h"
#include "platform/presenter.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "programs/game_hooks.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Runs the Nebulon demo player in place of the game.
static int RunNebulonDemo(const LaunchOptions& options) {
    char path[LAUNCH_DIR_SIZE];
    // This check supplies the path that nbl_demo_main receives, so it must come first.
    if (!nbl_demo_data_present(path, sizeof path)) {
        std::fputs("The NBL demo needs CMFs/Data.CMF.\n", stderr);
        return EXIT_STATUS_FATAL;
    }
    if (nbl_demo_main(path, options.cockpit_off) != 0) {
        std::fprintf(stderr, "Cannot start NBL Zede 1: %s\n", sdl_error_text());
        return EXIT_STATUS_FATAL;
    }
    return EXIT_STATUS_OK;
}

int sr1_main(int argc, char** argv) {
    RegisterGameHooks();
    AttachParentConsole();
    InstallCrashHandlers();

    LaunchOptions options;
    InitLaunchOptions(&options);
    int gui = 0;
    // argc goes by address, so the later switch handling and GameMain see the count as the parser
    // leaves it.
    if (!ParseLaunchOptions(&argc, argv, &gui, &options)) return EXIT_STATUS_FATAL;
    if (gui) {
        std::fputs("The graphical launcher is not included in this build.\n"
                   "Build it with 'make modern-gui'.\n",
                   stderr);
        return EXIT_STATUS_FATAL;
    }
    // The demo's data check is given no directory, so the working directory must be set before it.
    if (options.demo_requested && chdir(options.demo_directory) != 0) {
        std::fprintf(stderr, "Cannot open NBL demo directory: %s (%s)\n", options.demo_directory,
                     std::strerror(errno));
        return EXIT_STATUS_FATAL;
    }
    // The demo's data lie in its own directory: the installed-data probe must not move away.
    if (!options.demo_requested && FindInstalledGameData() && !options.enhanced) nUseDirect3D12 = 1;
    if (!ApplyLaunchOptions(&options)) return EXIT_STATUS_FATAL;

    if (options.enhanced) display_set_renderer_mode(RENDERER_GL);
    // Direct3D 12 wins when both are chosen; clearing enhanced also skips the intro music start
    // below, unless this is the DOS edition.
    if (nUseDirect3D12) {
        display_set_renderer_mode(RENDERER_D3D12);
        options.enhanced = 0;
    }
    if (options.demo_requested) return RunNebulonDemo(options);

    SDL_Window* window = StartPlatform(&options);
    if (!window) return EXIT_STATUS_FATAL;

    ApplyOptionFileSwitches();
    int dos_edition = gamedata_is_dos_edition();
    if (dos_edition) nWin95SoundLibrary = 0;
    // A failure here is only reported and the start goes on.
    if ((dos_edition || options.enhanced) && !StartDosAudio(dos_edition)) {
        std::fputs(dos_edition ? "DOS audio is unavailable.\n"
                               : "KestrelFX intro music is unavailable.\n",
                   stderr);
    }
    ApplyOneLetterSwitches(argc, argv);

    MonoDebug__install();
    StartSoundSystem(window);
    StartStreamMusic(window);

    StartPlatformServices(window);

    // The count leaves out the program's name while argv still begins with it: argc 3 passes 2.
    int result = GameMain(argc - 1, argv);

    TeardownProgram();
    return result;
}
