// The event pump: every wait loop of the game calls PumpEvents. It drains SDL's queue, lets the
// modern layers see each event first, and turns keys, mouse and window events into the game's
// own input (platform/event_queue.h).
#pragma once

#include <atomic>
#include <cstdint>
struct SDL_Window;
union SDL_Event;

#include "platform/xt_keys.h"

extern int32_t nTimerTicks;       // the game's clock in 1/60 s
extern void (*pfnIdleCallback)(); // run at the start of every PumpEvents
extern int32_t nConsoleLastKey;   // virtual-key code of the last released key

struct PointerState {
    int32_t x, y;        // 0..319, 0..199
    int32_t left, right; // button states
};
extern PointerState lastPointerState;           // the last mouse position and buttons seen
extern int32_t bSkipNextPointerMotion;          // set after a warp: the next motion is dropped
extern int32_t nAltKey;                         // virtual key pressed with Alt, 0 when released
extern int32_t bF1Down;                         // the recorder writes it back while replaying
extern int32_t bVirtualKeyMode;                 // key events also carry virtual-key codes
extern std::atomic<int32_t> bDelayTimerRunning; // cleared on SDL's timer thread

// 1 when called re-entrantly (it does nothing then), else nProgramRunning.
int PumpEvents();
// 1 while PumpEvents is running (its re-entry guard is set).
int IsPumpBusy();
// (ms x 60, kept to 32 bits) / 1000: the tick count PumpEvents stores.
int32_t TimerTicksFromMs(uint32_t ms);

// The layers above that share the pump, registered at start-up; an unset hook does nothing.
// While the Nebulon demo runs its own pump the game's pump takes no events. Otherwise every pump
// starts with the audio service's music update and the voice chat's update, and each SDL event
// is offered to push-to-talk, then the controller bindings, then the co-op lobby's key (a
// consumer that returns 1 took the event).
void events_set_demo_hook(int (*demo_running)());
void events_set_audio_hook(void (*update)());
// Runs the audio service's music update (nothing when unset): loops of their own keep the music
// going with it.
void events_update_audio();
// 1 while the Nebulon demo runs (its hook answers; unset: 0): the question the game's code asks
// wherever the demo changes its behaviour.
int nbl_demo_running();
void events_set_coop_hooks(void (*chat_update)(), int (*push_to_talk)(const SDL_Event*),
                           int (*lobby_key)(const SDL_Event*));

void sdl_poll_game_events();
// The Nebulon demo's event hook: 1 when the event was consumed.
int sdl_filter_demo_event(SDL_Window* window, SDL_Event* event, int in_flight);

void sdl_set_mouse_grab(int wanted);
void sdl_suspend_mouse_grab();
void sdl_resume_mouse_grab();
// Releases the grab for good; the teardown calls it.
void sdl_release_mouse_grab();

int IsF1Down();

// The one-shot delay timer in 1/60 s; 0 stops it.
void StartDelayTimer(int ticks);
void DelayTimerExpired(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t r1, uintptr_t r2);
// 1 while the delay timer runs (also ends a timer that SDL refused to arm, on time).
int DelayTimerIsRunning();
// When the running delay timer ends, on the platform clock.
uint32_t DelayTimerDeadlineMs();


// Every global of this module back to its start value (for tests that run one after another).
void ResetEventsState();
