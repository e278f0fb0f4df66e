// The platform's time source and the waits built on it. By default the clock is SDL's and a wait
// sleeps until its deadline, an event or a quit signal. With SR1_PRISM_TEST_CLOCK=1 the clock is
// virtual: it moves only when the game waits, a wait moves it to its deadline at once, and timers
// run on the game thread when the clock reaches them, so a scripted run has one outcome and runs
// as fast as the machine allows.
#pragma once

#include "platform/clock_state.h"

#include <cstdint>
#include <SDL.h>

constexpr int CLOCK_VIRTUAL_TIMERS = 64;
// With a display, a key wait wakes this often to let the pump read the system's input.
constexpr uint32_t CLOCK_INPUT_SLICE_MS = 16;

// Milliseconds, as SDL_GetTicks counts them (virtual: from 0 at the first reading).
uint32_t clock_now_ms();
uint64_t clock_now_ms64();

// SDL_AddTimer and SDL_RemoveTimer on this clock; on the virtual clock the callbacks run on the
// game thread in the order of their due times (then of their arming).
SDL_TimerID clock_add_timer(uint32_t delay_ms, SDL_TimerCallback callback, void* param);
void clock_remove_timer(SDL_TimerID id);
// Game thread: runs the virtual timers that are due (nothing on SDL's clock).
void clock_run_due_timers();

// Sleeps until the clock reads `deadline_ms` or a quit signal came (virtual: the clock moves
// there at once).
void clock_sleep_until(uint32_t deadline_ms);
// Sleeps until `deadline_ms` (or for ever when `has_deadline` is 0), or until an event was
// posted, input may have come or a quit signal came. Virtual: the clock moves to the next timer
// or the deadline, whichever is first; 0 when there is neither, so nothing can ever come.
int clock_wait_input(uint32_t deadline_ms, int has_deadline);

// Ends the current wait early; safe from any thread and from a signal handler.
void clock_wake();
// SIGTERM and SIGINT set the quit request and wake the waits; the game quits at its next wait or
// pump through the normal quit path.
void clock_install_quit_signals();
int clock_quit_requested();
