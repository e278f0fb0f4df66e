// The text console: blocking key reads outside the event manager, and the game's log.
#pragma once

#include <SDL.h>

struct TextConsole;
extern TextConsole* pTextConsole;

void CreateConsole(const void* font, SDL_Window* window, int columns, int rows);
void DestroyConsole();
int ConsoleGetKey();
int LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
