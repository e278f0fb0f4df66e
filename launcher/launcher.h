// Play Skyreach Prism: makes sure the game's data is installed beside it (from the user's disc
// image when needed), offers once to build the HD ship models, then starts sr1-prism. It has no
// window of its own and shares only files with the game.
#pragma once

#include <string>

// The ship-model installer's interpreter: a build setting, absolute or relative to the
// launcher's folder. It runs the script with -I (isolated from the user's environment).
#ifndef PRISM_SHIPS_INTERPRETER
#define PRISM_SHIPS_INTERPRETER "/usr/bin/python3"
#endif

// Every path the launcher uses, built from its own folder.
struct LauncherPaths {
    std::string folder;       // the launcher's own folder
    std::string data;         // data/SR1: the install target and the game's working directory
    std::string setup_log;    // setup.log
    std::string interpreter;  // runs the ship-model installer
    std::string ships_script; // tools/install_ships.py
    std::string models;       // models
    std::string ship_model;   // models/type00.srm, there once the HD ships are built
    std::string ships_marker; // models/ships-not-now: the user declined the ship models
    std::string game;         // bin/sr1-prism
};

extern LauncherPaths launcher_paths;
// The interpreter setting the paths are made from; tests point it elsewhere.
extern std::string launcher_ships_interpreter;

// Builds `launcher_paths` from the launcher's folder. 0 with a message when a path would be
// longer than the system takes (paths are never cut short).
int launcher_set_folder(const std::string& folder, std::string* error);
// The folder of the running executable (/proc/self/exe).
int launcher_find_own_folder(std::string* folder, std::string* error);

struct LauncherOptions {
    int setup = 0;      // --setup: install even when the data is there
    int no_play = 0;    // --no-play: don't start the game at the end
    int setup_from = 0; // --setup-from PATH: install from that image, no dialogs or progress
    std::string setup_from_path;
    int ships = 0;     // --ships: ask about the ship models again
    int ships_yes = 0; // --ships-yes: build them without asking, no window or failure box
};

// Reads the options (argv[0] is the program). Other arguments are ignored. 0 with a message
// when "--setup-from" has no path after it.
int launcher_parse_options(int argc, const char* const* argv, LauncherOptions* options,
                           std::string* error);

// 1 when the data folder holds a "GAMEDAT" folder (any case) with at least 20 entries that
// are not folders, and the mark that the last install completed.
int launcher_data_installed();

// The ship-model step: asks (unless told), runs the installer up to twice, logs its lines.
void launcher_ship_models(const LauncherOptions& options);

// Starts the game from the data folder with "--dx12" and returns without waiting. 1 when it
// started.
int launcher_start_game();

// The whole flow with `launcher_paths` set and `launcher_ui()` to talk through. Returns the
// exit status: 0 after starting the game or with "--no-play", 1 when setup was needed and not
// done or the game couldn't start.
int launcher_run(int argc, const char* const* argv);

// The program: finds its folder, runs the flow on the desktop.
int launcher_main(int argc, char** argv);
