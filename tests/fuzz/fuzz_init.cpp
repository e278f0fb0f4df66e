#include "tests/fuzz/fuzz_init.h"

#include "platform/clock_state.h"
#include "platform/dib.h"
#include "platform/startup.h"
#include "programs/game_hooks.h"
#include "tests/support/audio_recorder.h"

#include <cstdio>

namespace {

struct ProgramExit {
    int status;
};

[[noreturn]] void LeaveInput(int status) {
    throw ProgramExit{status};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The code under test calls up through the game's hooks, as in the game.
    RegisterGameHooks();
    // No fuzz input may end the run for want of the effect files or the streams.
    audio_recorder_install();
    SetProgramExitHook(LeaveInput);
    return 0;
}

int FuzzCatchingExit(int (*one)(const uint8_t* data, size_t size), const uint8_t* data,
                     size_t size) {
    // Each input starts on a fresh clock, as a run of the program does: carried on, the test
    // clock of many inputs would pass the 32-bit milliseconds the game's waits count in. The
    // frame wait's deadline belongs to the old clock and goes with it.
    ResetClockState();
    SetDefaultFramePeriod();
    try {
        return one(data, size);
    } catch (const ProgramExit&) {
        std::fflush(stderr);
        return 0;
    }
}
