// Child processes of the launcher: started through posix_spawn with argument arrays (never a
// shell). Every descriptor the launcher opens is close-on-exec, so a child gets only what is
// set up here.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A running child whose standard output and standard error go into one pipe.
struct LauncherChild {
    pid_t pid = -1;
    int output_fd = -1; // read end, non-blocking
};

enum LauncherSpawnResult {
    LAUNCHER_SPAWN_OK = 0,
    LAUNCHER_SPAWN_NO_PIPE = 1,
    LAUNCHER_SPAWN_NOT_STARTED = 2,
};

// Starts `argv[0]` (a path) in `cwd` with standard input from /dev/null and standard output
// and error joined into a pipe.
LauncherSpawnResult launcher_spawn_piped(const std::vector<std::string>& argv, const char* cwd,
                                         LauncherChild* child);

// Waits up to `timeout_ms` for the child to end (-1: for good). 1 when it has ended; its
// exit status (or 128 + signal) goes to `status`.
int launcher_wait_child(LauncherChild* child, int timeout_ms, int* status);
// Closes the pipe.
void launcher_close_child(LauncherChild* child);

// Starts `argv[0]` (a path) in `cwd` without handing over any descriptor beyond the standard
// three, and does not wait for it. 1 when it started.
int launcher_spawn_detached(const std::vector<std::string>& argv, const char* cwd);

// Runs `argv[0]` (looked up on PATH when it has no '/') to its end with standard error
// discarded, collecting its standard output. 1 when it ran, with its exit status; 0 when it
// couldn't be started.
int launcher_run_collect(const std::vector<std::string>& argv, std::string* output,
                         int* exit_status);
