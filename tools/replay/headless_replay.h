// The flight recorder's replays in this process, for the tests and the benchmarks: the game on a
// data set with its frame in memory, a recording's flight started as a direct flight
// starts it (the mission, the launch, the flight's set-up), then its steps run one after another
// without the flight's drawing or pacing: the recorded input, the simulation step, the share of
// the frame that moves the game on, the cockpit's logic, and the sums compared.
#pragma once

#include <cstdint>
#include <string>

struct HeadlessReplay {
    bool started = false; // the recording named a mission that started
    int32_t series = -1, mission = -1;
    uint32_t steps = 0;    // steps run
    uint32_t recorded = 0; // steps the recording holds for the flight
    uint32_t matched = 0, differed = 0;
    int32_t arcade_state = -1; // how the flight stood at the end
    double cpu_seconds = 0;    // of the steps alone, this thread's
    std::string error;         // why nothing was replayed
};

struct SDL_Window;

// Enters the data set in `folder` (the one that holds GAMEDAT; the working directory stays in
// GAMEDAT) and sets up the game once for the replays that follow, as a direct flight's start-up
// does: the hooks, the file table, the roster, the resident art, the developer switches, the
// virtual test clock, the game's initialisation. `window` is a hidden window of the caller's
// (SDL's offscreen driver): only the scenes before a flight and the palette show there, never
// the flight. False with `error` set when the data cannot be used.
bool headless_replay_enter(const std::string& folder, SDL_Window* window, std::string* error);

// Replays the first flight of `recording` (its seed, mission and steps). The game's flight
// state is started afresh for it; run each replay in a fresh process (or child) when the flights
// must start exactly as they start in a fresh run of the program.
HeadlessReplay headless_replay_flight(const std::string& recording);
