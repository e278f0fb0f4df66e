#include "platform/console.h"

#include "platform/autoscript.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/xt_keys.h"
#include "platform/startup.h"
#include "platform/win32.h"

#include <SDL.h>
#include <cstdarg>
#include <cstdio>

TextConsole* pTextConsole = nullptr;

void CreateConsole(const void*, SDL_Window* window, int columns, int rows) {
    DestroyConsole();
    pTextConsole = new TextConsole{window, columns, rows, 0};
}

void DestroyConsole() {
    delete pTextConsole;
    pTextConsole = nullptr;
}

static int TakeLastKey() {
    int key = nConsoleLastKey;
    nConsoleLastKey = 0;
    return key;
}

// Nobody sits at a headless display, and a read nested inside the pump would find PumpEvents
// doing nothing.
static int NoKeyCanArrive() {
    return (sdl_video_is_headless() && !autoscript_is_running()) || IsPumpBusy();
}

int ConsoleKeyCanCome() {
    // Before the program runs the read answers after one pump.
    return !NoKeyCanArrive() && nProgramRunning != 0;
}

int ConsoleGetKey() {
    if (nConsoleLastKey != 0) return TakeLastKey();
    // No key can ever arrive: Escape instead of waiting for ever.
    if (NoKeyCanArrive()) return VK_ESCAPE;
    for (;;) {
        if (!PumpEvents()) {
            int key = TakeLastKey();
            return key != 0 ? key : VK_ESCAPE;
        }
        if (nConsoleLastKey != 0) return TakeLastKey();
        if (!pTextConsole || !pTextConsole->no_sleep) clock_wait_input(0, 0);
    }
}

int LogPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int count = std::vfprintf(stderr, format, args);
    va_end(args);
    return count;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetConsoleState() {
    DestroyConsole();
}
