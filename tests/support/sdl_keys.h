// SDL's key names, key events and timer thread for the tests of layers that never see SDL's
// headers (the flight builds without them).
#pragma once

#include <cstdint>
#include <string>

// Entries of a key-state array indexed by scancode (SDL_NUM_SCANCODES).
constexpr int TEST_SCANCODE_COUNT = 512;

// SDL's scancode of the key with SDL's name ("Left Ctrl", "Up", "E").
int TestScancode(const char* name);
// Pushes the key's press or release onto SDL's event queue, as the keyboard sends it.
void TestPushKey(const char* name, bool down);

// Calls `tick` every `interval_ms` from SDL's timer thread until TestStopTimer; one at a time.
// 1 when it runs.
int TestStartTimer(uint32_t interval_ms, void (*tick)(void* user), void* user);
void TestStopTimer();

// SDL's event queue, for a test that reads the keys the code under test pushes onto it.
void TestEventsStart();
void TestEventsStop();
// SDL's queued key events as "down F2;up F2;" ..., oldest first, drained.
std::string TestTakeKeys();
