// A recording of any bytes replayed through the recorder's hooks over two flights of a small
// step: every header and step is read, checked and applied or refused, nothing hangs, and no
// step applied from the file feeds the flight an input that live input could not, nor a co-op
// flight's commands for the host's slot. A recording whose first flight has its own step input
// (version 6 or 7) is flown by a flight of that kind, whose events between steps (one of them a
// scene of steps of its own) reach it only once checked.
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

// The events flight: code 1 nudges the player, code 2 runs a scene of up to 4 steps of its own;
// anything else must have been refused before it is applied.
void ApplyEvents(const StepEvent* events, int count) {
    for (int i = 0; i < count; ++i) {
        if (events[i].code == 1) {
            aShipPosition[0].x += events[i].value;
        } else if (events[i].code == 2) {
            for (int k = 0; k < 4; ++k) {
                uint8_t block[STEP_INPUT_BLOCK_PAYLOAD_BYTES] = {};
                if (replay_begin_step(STEP_KIND_SCENE, block) < 0) break;
                CountStep();
                replay_end_step();
            }
        } else {
            std::abort();
        }
    }
}
int CheckEvents(const StepEvent* events, int count, char* why, size_t size) {
    for (int i = 0; i < count; ++i)
        if (events[i].code < 1 || events[i].code > 2) {
            std::snprintf(why, size, "event %d code %u", i, unsigned(events[i].code));
            return 1;
        }
    return 0;
}
const StepEventFlight kEvents{CheckEvents, ApplyEvents};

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
    const bool own_input = size > 4 && (data[4] == RECORDING_VERSION_STEP_INPUT ||
                                        data[4] == RECORDING_VERSION_STEP_EVENTS);
    replay_set_step_input_flight(own_input ? 1 : 0);
    replay_set_step_event_flight(own_input ? &kEvents : nullptr);
    for (int flight_number = 0; flight_number < 2; ++flight_number) {
        ClearAllObjectSlots();
        aeObjectClass[0] = CLASS_FIGHTER;
        nSpaceFrame = 0;
        std::memset(asPilotInput, 0, sizeof asPilotInput);
        std::memset(asPilotInputExtra, 0, sizeof asPilotInputExtra);
        replay_choose_flight_seed();
        replay_begin_flight();
        for (int step = 0; step < 24; ++step) {
            if (own_input) {
                uint8_t block[STEP_INPUT_BLOCK_PAYLOAD_BYTES] = {};
                if (replay_begin_step(STEP_KIND_FLIGHT, block) < 0) break;
                StepRecord live;
                FillStepInput(&live);
                replay_live_step(live);
            } else if (!replay_step_input()) {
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
    replay_set_step_event_flight(nullptr);
    replay_set_step_input_flight(0);
    replay_reset_state();
    ResetCoopState(); // a co-op flight's seats, which its replay set
    std::fflush(stderr);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    replay_set_flight(game);
    unsetenv("SR1_PRISM_FLIGHT_REPLAY");
    return 0;
}
