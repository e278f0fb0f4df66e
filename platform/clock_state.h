// The clock's reset and test mode apart from its SDL-typed calls, so that the layers above (and
// their tests) can ask which clock runs and reset it without SDL's header.
#pragma once

#include <cstdint>

// 1 under the virtual clock (SR1_PRISM_TEST_CLOCK=1, read once).
int clock_is_virtual();
// The clock's time in milliseconds with a fraction: SDL's performance counter on SDL's clock
// (from the millisecond reading at the first call), the virtual time on the virtual clock.
double clock_now_fine_ms();

// Every global of the clock back to its start value (for tests that run one after another).
void ResetClockState();
// Tests: puts the clock in the given mode from now on, the virtual one at `start_ms`, with no
// timers and no quit request.
void clock_reset_for_test(int virtual_clock, uint32_t start_ms);
