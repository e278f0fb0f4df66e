// Stand-ins for the simulator: it never runs, so nothing is scored or shown.
#include "flight/simulator.h"

#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/standin_log.h"

int32_t bSimulatorMode = 0;
// A window on the space view with the message font.
TextWindow scoreTextWindow = {&frameViewport, 0, 0, nullptr, 0, 255, nullptr, nullptr, 0, 0};

void ResetWaveScoreDisplay() {
    standin_note("ResetWaveScoreDisplay");
}
void SeedHighScores() {
    standin_note("SeedHighScores");
}
void RunSimulator() {
    standin_note("RunSimulator");
}
void RaiseRivalScores() {
    standin_note("RaiseRivalScores");
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetSimulatorState() {
    bSimulatorMode = 0;
    scoreTextWindow = TextWindow{&frameViewport, 0, 0, nullptr, 0, 255, nullptr, nullptr, 0, 0};
}
