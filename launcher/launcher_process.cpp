/*
 * Starts child processes through posix_spawn and gathers their output and exit status. The piped
 * way hands its caller a LauncherChild: the caller reads the pipe, launcher_wait_child collects
 * the process and launcher_close_child gives the read end back, the last two in either order. The
 * detached way keeps nothing of the child, while launcher_run_collect does start, read and wait in
 * one call. The three starters share the same argument array and signal setup.
 */
#include "launcher/launcher_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// Argument array for posix_spawn; the strings stay owned by the caller's vector.
std::vector<char*> make_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    // By reference: a copy of each string would die with its turn of the loop and leave its
    // pointer dangling.
    for (const std::string& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of the arguments by this null.
    out.push_back(nullptr);
    return out;
}

// Children start with the default signal handling and nothing blocked, whatever the
// launcher (or a test around it) has set.
struct CleanSignals {
    posix_spawnattr_t attr;
    CleanSignals() {
        posix_spawnattr_init(&attr);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
        // Without these flags the two sets above are stored but ignored by the spawn.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~CleanSignals() { posix_spawnattr_destroy(&attr); }
};

// exit(3) gives 3; a child killed by signal 9 gives 128 + 9 = 137.
int exit_status_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

LauncherSpawnResult launcher_spawn_piped(const std::vector<std::string>& argv, const char* cwd,
                                         LauncherChild* child) {
    *child = LauncherChild{};
    int pipe_fds[2];
    // The child was reset first, so after a failed start both fields are -1 and waiting or closing
    // does nothing.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return LAUNCHER_SPAWN_NO_PIPE;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 clears close-on-exec on the copies only.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    // Runs in the child before the exec, so a relative argv[0] is looked up from `cwd`.
    if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd);
    CleanSignals signals;
    std::vector<char*> args = make_argv(argv);
    pid_t pid = -1;
    // The error comes back as the result, not through errno.
    int rc = posix_spawn(&pid, args[0], &actions, &signals.attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies; with this one left open the reader would never see the end of
    // the output.
    close(pipe_fds[1]);
    if (rc != 0) {
        close(pipe_fds[0]);
        return LAUNCHER_SPAWN_NOT_STARTED;
    }
    // Affects the read end alone: the child's writes still block when the pipe is full.
    fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
    child->pid = pid;
    child->output_fd = pipe_fds[0];
    return LAUNCHER_SPAWN_OK;
}

// A negative timeout blocks in waitpid; otherwise the child is polled about every 2 ms, and 0
// means one look without sleeping. The pipe isn't read here, so a child that has filled it can't
// end until the caller drains it.
int launcher_wait_child(LauncherChild* child, int timeout_ms, int* status) {
    // Already collected: `status` is left untouched.
    if (child->pid < 0) return 1;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int raw = 0;
        pid_t r = waitpid(child->pid, &raw, timeout_ms < 0 ? 0 : WNOHANG);
        if (r == child->pid) {
            if (status) *status = exit_status_of(raw);
            // Once collected, the number may go to another process, so it is forgotten.
            child->pid = -1;
            return 1;
        }
        // No such child to wait for counts as ended, with status -1.
        if (r < 0 && errno != EINTR) {
            if (status) *status = -1;
            child->pid = -1;
            return 1;
        }
        if (timeout_ms < 0) continue;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 1.900 s to 2.150 s is 1000 - 750 = 250 ms.
        long elapsed_ms =
            (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed_ms >= timeout_ms) return 0;
        timespec pause{0, 2 * 1000000};
        nanosleep(&pause, nullptr);
    }
}

// Leaves `pid` alone; calling it twice is harmless.
void launcher_close_child(LauncherChild* child) {
    if (child->output_fd >= 0) close(child->output_fd);
    child->output_fd = -1;
}

int launcher_spawn_detached(const std::vector<std::string>& argv, const char* cwd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd);
    // Nothing but the standard three, even a descriptor someone else left inheritable.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    CleanSignals signals;
    std::vector<char*> args = make_argv(argv);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, &signals.attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

int launcher_run_collect(const std::vector<std::string>& argv, std::string* output,
                         int* exit_status) {
    output->clear();
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    CleanSignals signals;
    std::vector<char*> args = make_argv(argv);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, &signals.attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The read loop below ends when the last write end closes, so this one has to go first.
    close(pipe_fds[1]);
    if (rc != 0) {
        close(pipe_fds[0]);
        return 0;
    }
    char buffer[4096];
    // Reads to the end before waiting: a child blocked on a full pipe would never exit.
    for (;;) {
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output->append(buffer, size_t(n));
    }
    close(pipe_fds[0]);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    *exit_status = exit_status_of(raw);
    return 1;
}
