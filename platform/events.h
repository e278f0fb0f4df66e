// The event pump: every wait loop of the game calls PumpEvents.
#pragma once

#include <cstdint>
#include <SDL.h>

extern int32_t nTimerTicks;              // the game's clock in 1/60 s
extern void (*pfnIdleCallback)();        // run at the start of every PumpEvents
extern int32_t nConsoleLastKey;          // virtual-key code of the last released key

// 1 when called re-entrantly (it does nothing then), else nProgramRunning.
int PumpEvents();
// 1 while PumpEvents is running (its re-entry guard is set).
int IsPumpBusy();

void sdl_set_mouse_grab(int wanted);
void sdl_suspend_mouse_grab();
void sdl_resume_mouse_grab();
// Releases the grab for good; the teardown calls it.
void sdl_release_mouse_grab();
