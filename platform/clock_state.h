// The clock's reset and test mode apart from its SDL-typed calls, so that the layers above (and
// their tests) can ask which clock runs and reset it without SDL's header.
#pragma once

#include <cstdint>

// 1 under the virtual clock (SR1_PRISM_TEST_CLOCK=1, read once).
int clock_is_virtual();
// The clock's time in milliseconds with a fraction: SDL's performance counter on SDL's clock
// (from the millisecond reading at the first call), the virtual time on the virtual clock.
double clock_now_fine_ms();

// Real time, whichever clock runs: the monotonic milliseconds and a sleep (ended early by a wake
// or a quit signal) that never move the virtual clock. For waits on another process, which the
// game's timeline must not see: under the virtual clock it stands still through them.
uint64_t clock_real_ms64();
void clock_real_sleep_ms(uint32_t ms);
// While held (holds nest), a pump runs the timers due by now but leaves the virtual clock where
// it stands instead of moving it a millisecond.
void clock_hold_virtual(int hold);

// Every global of the clock back to its start value (for tests that run one after another).
void ResetClockState();
// Tests: puts the clock in the given mode from now on, the virtual one at `start_ms`, with no
// timers and no quit request.
void clock_reset_for_test(int virtual_clock, uint32_t start_ms);
