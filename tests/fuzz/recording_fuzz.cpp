// A recording of any bytes replayed through the recorder's hooks over two flights of a small
// step: every header and step is read, checked and applied or refused, nothing hangs, and no
// step applied from the file feeds the flight an input that live input could not, nor a co-op
// flight's commands for the host's slot.
#include "coop/coop_services.h"
#include "coop/recorder.h"
#include "flight/coop.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/fuzz/fuzz_init.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void CountStep() {
    nSpaceFrame = int16_t(nSpaceFrame + 1);
}

void InRangeOrAbort() {
    for (int16_t axis : asPilotInput)
        if (axis < -STEP_AXIS_LIMIT || axis > STEP_AXIS_LIMIT) std::abort();
    for (int16_t axis : asPilotInputExtra)
        if (axis < -STEP_AXIS_LIMIT || axis > STEP_AXIS_LIMIT) std::abort();
}

} // namespace

FUZZ_TARGET(data, size) {
    static const ReplayFlight game = *replay_flight();
    const std::string& path = FuzzInputPath("recording", ".rec");
    if (!WriteFuzzInput(path, data, size)) std::abort();
    ReplayFlight flight = game;
    flight.simulate_step = CountStep;
    replay_set_flight(flight);
    setenv("SR1_PRISM_FLIGHT_REPLAY", path.c_str(), 1);
    replay_reset_state();
    // The replay's messages are not the point here.
    std::fflush(stderr);
    const int saved_stderr = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
    for (int flight_number = 0; flight_number < 2; ++flight_number) {
        ClearAllObjectSlots();
        aeObjectClass[0] = CLASS_FIGHTER;
        nSpaceFrame = 0;
        std::memset(asPilotInput, 0, sizeof asPilotInput);
        std::memset(asPilotInputExtra, 0, sizeof asPilotInputExtra);
        replay_choose_flight_seed();
        replay_begin_flight();
        for (int step = 0; step < 24; ++step) {
            if (!replay_step_input()) {
                StepRecord live;
                FillStepInput(&live);
                replay_live_step(live);
            }
            InRangeOrAbort();
            if (const StepCommands* commands = replay_recorded_commands())
                if (commands->mask & 1) std::abort();
            CountStep();
            replay_end_step();
        }
        replay_end_flight();
    }
    replay_reset_state();
    ResetCoopState(); // a co-op flight's seats, which its replay set
    std::fflush(stderr);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    replay_set_flight(game);
    unsetenv("SR1_PRISM_FLIGHT_REPLAY");
    return 0;
}
