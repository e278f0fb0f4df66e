// The game's random numbers. During a flight the simulation's draws come from one recorded
// generator whose sequence depends only on the flight's seed, so recorded flights replay
// exactly and co-op PCs stay in lock-step; every other draw comes from a per-thread generator
// (the simulation thread's started from the flight's seed as well, so that a replay draws alike).
// The order of draws is behaviour.
#pragma once

#include <cstdint>

// Where a draw was asked for; one call site is one caller.
struct RandomCaller {
    const char* file;
    uint32_t line;
};

// Each draw takes its call site through default arguments.
#define RANDOM_SITE const char *file = __builtin_FILE(), uint32_t line = __builtin_LINE()

int16_t RandomBetween(int16_t lo, int16_t hi, RANDOM_SITE);
int16_t RandomUpTo(int16_t n, RANDOM_SITE);
int16_t RandomBelow(int16_t n, RANDOM_SITE);
int16_t RandomRaw(RANDOM_SITE);

int SimRandomNext(RandomCaller caller);
int ThreadRandomNext();
int StepRandomLcg(uint32_t* state);
void StartSimRandom(uint32_t seed);
uint32_t GetSimRandomState();
uint32_t MakeSimRandomSeed();
// The seed a test fixed with SR1_PRISM_FLIGHT_SEED (decimal or 0x...): false when none is set.
bool FixedFlightSeed(uint32_t* seed);
void BeginUnrecordedRandom();
void EndUnrecordedRandom();
// Draws on the game thread between these come from the flight's side generator: off the
// recorded sequence, yet started from the flight's seed, so that what they decide replays.
void BeginFlightSideRandom();
void EndFlightSideRandom();
void CountRandomCaller(RandomCaller caller);
int DrainRandomCallerCounts(RandomCaller* out_callers, uint32_t* out_counts, int max);

constexpr int RANDOM_CALLER_TABLE_SIZE = 64;

// For tests: forgets the bound thread and the trace switch; the recorded state goes back to 1.
void ResetSimRandomForTest();

// Every global of this module back to its start value (for tests that run one after another).
void ResetRandomState();
