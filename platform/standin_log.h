// A record of the calls made to the stand-ins of subsystems not yet in this build, so tests
// can check which services their code asked for and in what order. Thread-safe: the audio
// services are called from the timer and device threads too.
#pragma once

#include <string>
#include <vector>

// Opens a fresh log; calls are recorded until standin_log_end.
void standin_log_begin();
// Closes the log; what it holds stays readable until the next begin.
void standin_log_end();
std::vector<std::string> standin_log_calls();
// Every stand-in calls this with its own name; nothing is kept while no log is open.
void standin_note(const char* call);
// A service that has replaced its stand-in notes the calls the game's tests watch in the same
// log, so those tests see the same calls in the same order whether it is built or not.
void service_note(const char* call);

// Every global of this module back to its start value (for tests that run one after another).
void standin_log_reset_state();
