// The clock's reset apart from its SDL-typed calls, so that tests of the layers above can run
// it without SDL's header.
#pragma once

// Every global of the clock back to its start value (for tests that run one after another).
void ResetClockState();
