#include "platform/console.h"

#include "platform/autoscript.h"
#include "platform/events.h"
#include "platform/win32.h"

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

int ConsoleGetKey() {
    if (nConsoleLastKey != 0) return TakeLastKey();
    // No key can ever arrive: nobody sits at a headless display, and a read nested inside the
    // pump would find PumpEvents doing nothing, so it answers Escape instead of waiting for ever.
    if (sdl_video_is_headless() && !autoscript_is_running()) return 27;
    if (IsPumpBusy()) return 27;
    for (;;) {
        if (!PumpEvents()) {
            int key = TakeLastKey();
            return key != 0 ? key : 27;
        }
        if (!pTextConsole || !pTextConsole->no_sleep) SDL_Delay(1);
        if (nConsoleLastKey != 0) return TakeLastKey();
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
