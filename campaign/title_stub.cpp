// Stand-ins for the opening logo and the title menu: no logo plays; the menu shows that it is
// reached and waits for Enter (a new campaign), C (continue, while a game is saved: the
// barracks), or Escape or the quit event, which leave through the quit path. Headless without
// scripted input it leaves at once.
#include "campaign/title.h"

#include "campaign/saved_games.h"

#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/autoscript.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/standin_log.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"

constexpr int XT_C = 46; // the C key's make code

void PlayOpeningLogo() {
    standin_note("PlayOpeningLogo");
}

int TitleMenu() {
    standin_note("TitleMenu");
    const int saved = AnySavedGame();
    LogPrintf("Title menu reached: press Enter for a new campaign, %sEscape to quit.\n",
              saved ? "C to continue, " : "");
    FillViewport(&dibViewport, 0);
    PrintText("%X%YSkyreach Prism", 8, 8);
    PrintText("%X%YEnter: a new campaign", 8, 24);
    PrintText("%X%YEscape: quit", 8, 40);
    if (saved) PrintText("%X%YC: continue", 8, 56);
    DIBmarkDirty();
    DIBslamReal();
    // Nobody can press a key at a headless display without scripted input.
    if (sdl_video_is_headless() && !autoscript_is_running()) {
        LogPrintf("Title menu: no input can come; quitting.\n");
        QuitProgram();
    }
    for (;;) {
        if (!PumpEvents()) QuitProgram();
        EventRecord record;
        for (int type = DequeueEvent(&record); type != 0; type = DequeueEvent(&record)) {
            if (type != GAME_EVENT_KEY_DOWN) continue;
            if ((record.data & 0xFF) == XT_ESCAPE) cEscapePressed = 1;
            if ((record.data & 0xFF) == XT_RETURN && !cEscapePressed) {
                LogPrintf("Title menu: Enter; a new campaign.\n");
                return 0;
            }
            if ((record.data & 0xFF) == XT_C && saved && !cEscapePressed) {
                LogPrintf("Title menu: C; continue.\n");
                return 1;
            }
        }
        if (cEscapePressed) {
            LogPrintf("Title menu: Escape; quitting.\n");
            QuitProgram();
        }
        DIBslamReal();
    }
}
