// Crash reports with symbolised stack walks, and the watchdog.
#pragma once

// The crash log, appended to beside the program.
constexpr const char* CRASH_LOG_NAME = "sr1-prism-crash.txt";
// Frames kept by one stack walk.
constexpr int CRASH_MAX_FRAMES = 40;
// Threads the watchdog walks at most.
constexpr int WATCHDOG_MAX_THREADS = 256;
// Longest the watchdog waits for one thread to record its stack.
constexpr int WATCHDOG_THREAD_WAIT_MS = 500;

// Installs the reports for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (standard error and the
// crash log; the process still dies by its signal), and starts the watchdog thread when
// SR1_PRISM_WATCHDOG_S holds a number of seconds above 0. Call once, on the first thread,
// before other threads exist; later calls do nothing.
void InstallCrashHandlers();
