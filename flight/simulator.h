// The simulator (arcade) mode: its waves, score band and high scores.
//
// Game thread only.
#pragma once

#include <cstdint>

struct TextWindow;

// 1 while the simulator runs.
extern int32_t bSimulatorMode;
// The score window on the space view.
extern TextWindow scoreTextWindow;

void ResetWaveScoreDisplay();
// Fills the high-score board with its starting names and scores.
void SeedHighScores();
// A whole simulator run (with bFromTitle set: the new pilot's run, name and call sign first).
void RunSimulator();
// After a campaign mission the rivals' board scores creep up.
void RaiseRivalScores();

// Every global of this module back to its start value (for tests that run one after another).
void ResetSimulatorState();
