// The text console: blocking key reads outside the event manager, and the game's log.
#pragma once

struct SDL_Window;

struct TextConsole {
    SDL_Window* window;
    int columns, rows; // size in character cells
    int no_sleep;      // 1: ConsoleGetKey polls without sleeping
};
extern TextConsole* pTextConsole; // the process's console; null when none

// Makes a new console the process's console (start-up: no font, the main window, 60 x 20).
void CreateConsole(const void* font, SDL_Window* window, int columns, int rows);
void DestroyConsole();
// The virtual-key code of the next released key. Returns 27 (Escape) at once when no key can
// come: before the program runs, from inside the event pump, and under a headless video driver
// while no scripted input runs.
int ConsoleGetKey();
// 0 when no key can come: a headless display without scripted input, a read before the program
// runs or from inside the event pump.
int ConsoleKeyCanCome();
// printf to standard error; the character count.
int LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every global of this module back to its start value (for tests that run one after another).
void ResetConsoleState();
